#pragma once
// Test support for programs made from blobs: parameter descriptions built with the real tables,
// the vertex and fragment test programs, and scoped changes of the device facts creation reads.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

inline int32_t Intern(const std::string& text)
{
    int32_t id = -1;
    InternPropertyName(id, text.c_str());
    return id;
}

/// A parameter description built with the real tables: constant buffers with members, textures,
/// buffers, random-write targets and expressions.
struct TestParameters
{
    GpuProgramParameters tables;

    int32_t AddConstantBuffer(const char* name, int32_t size, uint32_t word)
    {
        ConstantBuffer buffer;
        buffer.m_NameID = Intern(name);
        buffer.m_Size = size;
        buffer.m_BindIndex = int32_t(word);
        tables.m_ConstantBuffers.push_back(buffer);
        return int32_t(tables.m_ConstantBuffers.size()) - 1;
    }
    void AddMember(int32_t buffer, const char* name, int32_t offset, int32_t type, int32_t columns)
    {
        tables.AddVectorParam(name, offset, 0, type, columns, buffer, nullptr);
    }
    void AddTexture(const char* name, uint32_t word, int32_t dimension = 2)
    {
        tables.AddTextureParam(name, int32_t(word), -1, dimension, nullptr);
    }
    void AddExpression(const std::string& source, uint32_t slot, uint32_t stages)
    {
        ShaderExpressionParameter expression;
        expression.m_NameID = Intern(EncodeExpressionText(source));
        expression.m_Word = slot | (stages << kBindingWordStageShift);
        tables.m_ExpressionParams.push_back(expression);
    }
};

/// The vertex and fragment test programs: VertexParams (16 bytes) in set 0 for the vertex stage,
/// FragmentParams (tint, threshold: 20 bytes) in set 2 for the fragment stage.
inline TestParameters VertexFragmentParameters()
{
    TestParameters p;
    const int32_t vertex = p.AddConstantBuffer("VertexParams", 16, MakeBindingWord(0, 0, kBindingStageVertex));
    p.AddMember(vertex, "offset", 0, kShaderParamDataFloat, 4);
    const int32_t fragment = p.AddConstantBuffer("FragmentParams", 20, MakeBindingWord(2, 0, kBindingStageFragment));
    p.AddMember(fragment, "tint", 0, kShaderParamDataFloat, 4);
    p.AddMember(fragment, "threshold", 16, kShaderParamDataFloat, 1);
    return p;
}

inline ProgramBlobStages VertexFragmentStages()
{
    ProgramBlobStages stages;
    stages[0] = LoadTestShaderModule("ProgramVertex.vert");
    stages[1] = LoadTestShaderModule("ProgramFragment.frag");
    return stages;
}

/// Sets the device's push-constant mode for the object's lifetime.
class ScopedPushConstantMode
{
public:
    explicit ScopedPushConstantMode(int mode) : m_Saved(GetVulkanCapabilities().pushConstantMode)
    {
        GetVulkanCapabilities().pushConstantMode = mode;
    }
    ~ScopedPushConstantMode() { GetVulkanCapabilities().pushConstantMode = m_Saved; }

private:
    int m_Saved;
};

/// Clears capability bits of the shader caps (and the clip-distance flag) for the object's lifetime.
class ScopedMissingFeatures
{
public:
    ScopedMissingFeatures(uint32_t shaderCapsCleared, bool noClipDistance)
        : m_Caps(GetGpuCapabilities().shaderCaps), m_Clip(GetVulkanCapabilities().clipDistance)
    {
        GetGpuCapabilities().shaderCaps &= ~shaderCapsCleared;
        if (noClipDistance)
            GetVulkanCapabilities().clipDistance = false;
    }
    ~ScopedMissingFeatures()
    {
        GetGpuCapabilities().shaderCaps = m_Caps;
        GetVulkanCapabilities().clipDistance = m_Clip;
    }

private:
    uint32_t m_Caps;
    bool m_Clip;
};

