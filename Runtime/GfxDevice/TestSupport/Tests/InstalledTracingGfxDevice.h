#pragma once
// A tracing device that is the main and the calling thread's device while it lives, with clears
// taking the device's own Clear (the clear shader's quad needs shaders such tests do not load).
// The previous device and the capability flag come back when it is destroyed. Test thread.
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

class InstalledTracingGfxDevice : public TracingGfxDevice
{
public:
    InstalledTracingGfxDevice() : m_PreviousDevice(GetMainGfxDevice()), m_SavedHonourViewport(GetGpuCapabilities().clearsHonourViewport)
    {
        SetGfxDevice(this);
        GetGpuCapabilities().clearsHonourViewport = true;
    }
    ~InstalledTracingGfxDevice() override
    {
        GetGpuCapabilities().clearsHonourViewport = m_SavedHonourViewport;
        SetGfxDevice(m_PreviousDevice);
    }

private:
    GfxDevice* m_PreviousDevice;
    bool m_SavedHonourViewport;
};
