#pragma once
// Pass-state tests run on the tracing device (as the calling thread's device) with the tag
// registry and the process's global shader state; each test leaves the previous device, the
// capabilities and the registry as it found them.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

class PassStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGfxDevice();
        m_Device = new TracingGfxDevice();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device->SetCaps(caps);
        SetThreadGfxDevice(m_Device);
        m_OwnsTagRegistry = !GetShaderTagRegistry().IsCreated();
        if (m_OwnsTagRegistry)
            CreateShaderTagRegistry();
    }
    void TearDown() override
    {
        if (m_OwnsTagRegistry)
            DestroyShaderTagRegistry();
        SetThreadGfxDevice(m_Previous);
        delete m_Device;
    }

    TracingGfxDevice* m_Device = nullptr;
    GfxDevice* m_Previous = nullptr;
    bool m_OwnsTagRegistry = false;
};
