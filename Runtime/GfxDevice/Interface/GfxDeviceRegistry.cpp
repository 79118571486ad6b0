#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"

#include <atomic>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"

namespace
{
thread_local GfxDevice* t_ThreadDevice = nullptr;
std::atomic<GfxDevice*> g_MainDevice{nullptr};
std::atomic<GfxDevice*> g_ExecutingDevice{nullptr};
std::atomic<int32_t> g_ThreadingMode{0};

// The graphics execution thread starts as the thread that runs the static initialisers.
struct GfxExecutionThread
{
    GfxExecutionThread() : m_Thread(CurrentThread::GetID()) {}
    std::atomic<ThreadId> m_Thread;
};

GfxExecutionThread& GetGfxExecutionThread()
{
    static GfxExecutionThread thread;
    return thread;
}

[[maybe_unused]] const bool g_ExecutionThreadRecorded = (GetGfxExecutionThread(), true);
} // namespace

GfxDevice* GetGfxDevice()
{
    return t_ThreadDevice;
}

GfxDevice* GetGfxDeviceOrMainDevice()
{
    GfxDevice* device = t_ThreadDevice;
    return device != nullptr ? device : g_MainDevice.load(std::memory_order_acquire);
}

void SetGfxDevice(GfxDevice* device)
{
    g_MainDevice.store(device, std::memory_order_release);
    t_ThreadDevice = device;
}

void SetThreadGfxDevice(GfxDevice* device)
{
    t_ThreadDevice = device;
}

bool HasGfxDevice()
{
    return g_MainDevice.load(std::memory_order_acquire) != nullptr;
}

GfxDevice* GetMainGfxDevice()
{
    return g_MainDevice.load(std::memory_order_acquire);
}

void DestroyMainGfxDevice()
{
    if (g_MainDevice.load(std::memory_order_acquire) == nullptr)
        return;
    // Holders give back what they keep of the device while it can still delete it.
    ReleaseDeviceObjects();
    GfxDevice* device = g_MainDevice.exchange(nullptr, std::memory_order_acq_rel);
    if (device == nullptr)
        return;
    if (t_ThreadDevice == device)
        t_ThreadDevice = nullptr;
    // Not threaded, the executing device is the main device itself.
    GfxDevice* expected = device;
    g_ExecutingDevice.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    delete device;
}

GfxDevice* GetExecutingGfxDevice()
{
    return g_ExecutingDevice.load(std::memory_order_acquire);
}

void SetExecutingGfxDevice(GfxDevice* device)
{
    g_ExecutingDevice.store(device, std::memory_order_release);
}

void DestroyExecutingGfxDevice()
{
    GfxDevice* device = g_ExecutingDevice.exchange(nullptr, std::memory_order_acq_rel);
    if (device == nullptr)
        return;
    if (t_ThreadDevice == device)
        t_ThreadDevice = nullptr;
    GfxDevice* expected = device;
    g_MainDevice.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    delete device;
}

void SetGfxExecutionThreadId(ThreadId thread)
{
    GetGfxExecutionThread().m_Thread.store(thread, std::memory_order_release);
}

ThreadId GetGfxExecutionThreadId()
{
    return GetGfxExecutionThread().m_Thread.load(std::memory_order_acquire);
}

bool IsGfxExecutionThread()
{
    return pthread_equal(GetGfxExecutionThreadId(), CurrentThread::GetID()) != 0;
}

void SetGfxThreadingMode(int32_t mode)
{
    g_ThreadingMode.store(mode, std::memory_order_relaxed);
}

int32_t GetGfxThreadingMode()
{
    return g_ThreadingMode.load(std::memory_order_relaxed);
}

void ReloadGraphicsResources(uint32_t flags)
{
    // Textures and render textures re-upload and re-create themselves on next use; neither
    // subsystem is part of the player yet, so their bits have nothing to reach.
    if ((flags & kReloadShaders) != 0)
        ReportError("Cannot reload shaders on this platform");
}

void SyncThreadDeviceRenderJobs()
{
    if (GfxDevice* device = GetGfxDevice())
        device->EndAsyncJobFrame();
}

void AdvanceDeviceFrame()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->CanAdvanceFrame())
        return;
    device->EndAsyncJobFrame();
    // The main thread's transient frame ends with the device's: its chunk ids restart.
    device->BeginTransientGeometryFrame(AdvanceMainThreadFrame());
}
