#pragma once
// The GL device the benchmarks share on the program's offscreen context, made on first use and
// kept for the rest of the program: its teardown would take the master context with it, which the
// other benchmarks still use. One device per process, since the device state is process-wide.
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

inline GfxDeviceGLES* GetGLBenchmarkDevice()
{
    static GfxDeviceGLES* s_Device = [] {
        CreateTextureIdMap();
        GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
        // Program creation and the device's own look-ups find it as the executing device.
        if (device != nullptr)
        {
            SetExecutingGfxDevice(device);
            SetThreadGfxDevice(device);
        }
        return device;
    }();
    if (s_Device != nullptr)
        gGL = &s_Device->GetApi();
    return s_Device;
}
