#pragma once
// Test support for program variants: the tracing device as the main, calling-thread and executing
// device, with the llvmpipe capabilities, one accepted GLSL program type and a GL program hook
// that makes plain device programs (unusable ones for code starting "unsupported"), so that
// variants get real device programs without a GL context; and small makers of keyword sets and
// variants.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"

/// The GLSL program type the test device accepts.
constexpr int32_t kProgramTestGpuProgramType = 4;
/// Device slots the program tests count.
constexpr int32_t kProgramTestCreateGpuProgramSlot = 61;
constexpr int32_t kProgramTestDestroySubProgramSlot = 64;
constexpr int32_t kProgramTestDestroyGpuProgramSlot = 65;
constexpr int32_t kProgramTestUpdateConstantBufferSlot = 66;
constexpr int32_t kProgramTestSetGpuProgramNameSlot = 185;

inline GpuProgram* MakeProgramTestGpuProgram(int32_t, const void* data, size_t size, GpuProgramParameters*, const char*, void*)
{
    static const char kUnsupported[] = "unsupported";
    const bool unusable = size >= sizeof(kUnsupported) - 1 && std::memcmp(data, kUnsupported, sizeof(kUnsupported) - 1) == 0;
    return new GpuProgram(unusable);
}

inline ShaderKeywordBits ProgramTestKeywords(std::initializer_list<int32_t> indices)
{
    ShaderKeywordBits keywords;
    for (int32_t index : indices)
        keywords.Enable(index);
    return keywords;
}

/// A variant named "Test/Program" of the accepted type with `code`.
inline ShaderProgram* MakeProgramTestVariant(const ShaderKeywordBits& keywords, const std::string& code = "void main(){}")
{
    return new ShaderProgram("Test/Program", kProgramTestGpuProgramType, reinterpret_cast<const uint8_t*>(code.data()),
        code.size(), nullptr, keywords);
}

class ShaderProgramDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.supportedGpuProgramTypes[0] = kProgramTestGpuProgramType;
        caps.supportedGpuProgramTypeCount = 1;
        m_Device.SetCaps(caps);
        SetGfxDevice(&m_Device);
        SetExecutingGfxDevice(&m_Device);
        SetGLGpuProgramCreation(&MakeProgramTestGpuProgram);
    }
    void TearDown() override
    {
        SetGLGpuProgramCreation(nullptr);
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }

    int CountCalls(int32_t slot) { return m_Device.GetTrace().CountCalls(slot); }
    GpuCapabilities& Caps() { return GetGpuCapabilities(); }

    TracingGfxDevice m_Device {kGfxRendererOpenGLCore};

private:
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};
