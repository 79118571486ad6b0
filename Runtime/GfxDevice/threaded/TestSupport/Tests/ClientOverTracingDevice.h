#pragma once
// Test fixture: a recording client in front of a tracing device, unthreaded (flags 0) or with its
// worker thread (kRecordingGfxDeviceThreadedFlag). The client is the test thread's device while
// it lives. Finish() destroys the client, which waits for the worker to replay everything queued
// and destroys the real device; the trace outlives both.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

class ClientOverTracingDevice
{
public:
    /// `real` (made with this fixture's trace, or null for a plain tracing device) is taken over.
    explicit ClientOverTracingDevice(uint32_t flags, TracingGfxDevice* real = nullptr,
        uint32_t queueSize = kRecordingGfxDeviceMainQueueSize)
    {
        m_Real = real != nullptr ? real : new TracingGfxDevice(kGfxRendererOpenGLCore, &m_Trace);
        m_Client = new RecordingGfxDevice(kMemGfxDevice, flags, queueSize);
        m_Client->SetWorker(new GfxDeviceWorker(m_Client->GetMainQueue()), false);
        m_Client->GetWorker()->SetRealDevice(m_Real);
        m_Client->SetRealDevice(m_Real);
        m_Previous = GetGfxDevice();
        SetThreadGfxDevice(m_Client);
        if ((flags & kRecordingGfxDeviceThreadedFlag) != 0)
            m_Client->GetWorker()->StartThread();
    }
    ~ClientOverTracingDevice() { Finish(); }
    ClientOverTracingDevice(const ClientOverTracingDevice&) = delete;
    ClientOverTracingDevice& operator=(const ClientOverTracingDevice&) = delete;

    void Finish()
    {
        if (m_Client == nullptr)
            return;
        delete m_Client;
        m_Client = nullptr;
        m_Real = nullptr;
        SetThreadGfxDevice(m_Previous);
    }

    RecordingGfxDevice& Client() { return *m_Client; }
    GfxCallTrace& Trace() { return m_Trace; }

private:
    GfxCallTrace m_Trace;
    TracingGfxDevice* m_Real = nullptr;
    RecordingGfxDevice* m_Client = nullptr;
    GfxDevice* m_Previous = nullptr;
};
