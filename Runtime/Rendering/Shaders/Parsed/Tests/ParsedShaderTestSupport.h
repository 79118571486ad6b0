#pragma once
// Test helpers of the parsed-shader tests: the recording device with the llvmpipe capabilities
// installed as the main device, and passes and sub-shaders made by hand: grab passes (supported
// wherever non-power-of-two textures are) and normal passes without programs (never supported,
// with the "no vertex shader" message), each with an optional "LIGHTMODE" value.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/Tests/TracingGfxDevice.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

class ParsedShaderTestBase : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Device);
        SetExecutingGfxDevice(&m_Device);
        UseCaps(GpuCapabilitiesPreset::kLlvmpipeLike);
    }
    void TearDown() override
    {
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }

    void UseCaps(GpuCapabilitiesPreset preset)
    {
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(preset, caps);
        m_Device.SetCaps(caps);
    }

    /// A pass of `kind` named `name` with "LIGHTMODE" = `lightMode` (none for null), tags read.
    static ShaderPass* MakeParsedTestPass(int32_t kind, const char* lightMode, const char* name = "P")
    {
        ShaderPass* pass = new ShaderPass(kind);
        pass->GetName() = name;
        if (lightMode != nullptr)
            pass->GetTags()[kShaderTagLightMode] = GetShaderTagID(lightMode);
        pass->ReadTags();
        return pass;
    }
    static ShaderPass* GrabPass(const char* lightMode, const char* name = "P")
    {
        return MakeParsedTestPass(kShaderPassGrab, lightMode, name);
    }
    static ShaderPass* ProgramlessPass(const char* lightMode, const char* name = "P")
    {
        return MakeParsedTestPass(kShaderPassNormal, lightMode, name);
    }

    /// A sub-shader taking over `passes`, with `tags` (name, value texts) and `lod`.
    static SubShader* MakeParsedTestSubShader(std::initializer_list<ShaderPass*> passes,
        std::initializer_list<std::pair<const char*, const char*>> tags = {}, int32_t lod = 0)
    {
        SubShader* subShader = CreateSubShader();
        for (ShaderPass* pass : passes)
            subShader->AppendPass(pass);
        ShaderTagMap tagMap;
        for (const auto& tag : tags)
            tagMap[GetShaderTagID(tag.first)] = GetShaderTagID(tag.second);
        subShader->SetTags(tagMap);
        subShader->SetLOD(lod);
        return subShader;
    }

    TracingGfxDevice m_Device;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};
