// What command buffers' compute commands reach (setting values, textures and buffers, dispatching):
// the compute shader of the recorded instance ID, through the resolver the class installs, and the
// built-in compute shaders the device layer asks for by file name.
#include <cstdint>

#include "Runtime/GfxDevice/Programs/DeviceComputeShader.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferComputeTarget.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"

namespace
{
// The resolver's answer is used at once and never kept, so one adapter serves every execution.
class ComputeShaderCommandTarget final : public CommandBufferComputeTarget
{
public:
    ComputeShader* m_Shader = nullptr;

    void SetValueParam(int32_t nameID, uint32_t byteCount, const uint8_t* bytes) override
    {
        // The command walker bounds the count by the payload; above INT32_MAX it cannot be one.
        if (byteCount <= uint32_t(INT32_MAX))
            m_Shader->SetValueParam(nameID, int32_t(byteCount), bytes);
    }
    void SetTextureParam(int32_t kernel, int32_t nameID, TextureID texture, int32_t dimension) override
    {
        m_Shader->SetTextureParam(uint32_t(kernel), nameID, texture, dimension);
    }
    void SetBufferParam(int32_t kernel, int32_t nameID, ComputeBufferID buffer) override
    {
        m_Shader->SetBufferParam(uint32_t(kernel), nameID, buffer);
    }
    void Dispatch(int32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override
    {
        m_Shader->Dispatch(uint32_t(kernel), groupsX, groupsY, groupsZ);
    }
    void DispatchIndirect(int32_t kernel, ComputeBufferID arguments, uint32_t offset) override
    {
        m_Shader->DispatchIndirect(uint32_t(kernel), arguments, offset);
    }
};

ComputeShaderCommandTarget s_ComputeShaderCommandTarget;

CommandBufferComputeTarget* ResolveComputeShaderCommandTarget(int32_t instanceID)
{
    auto* shader = static_cast<ComputeShader*>(ResolveReferenceOfClass(instanceID, ComputeShader::GetClassTypeRecord()));
    if (shader == nullptr)
        return nullptr;
    s_ComputeShaderCommandTarget.m_Shader = shader;
    return &s_ComputeShaderCommandTarget;
}

DeviceComputeShader* FindBuiltinComputeShaderAsset(const char* name)
{
    auto* shader = static_cast<ComputeShader*>(
        GetBuiltinResourceByPath(ComputeShader::GetClassTypeRecord(), core::string(name)));
    return shader != nullptr ? &shader->GetDeviceFacing() : nullptr;
}
} // namespace

void ComputeShader::InitializeClass()
{
    SetBuiltinComputeShaderHook(&FindBuiltinComputeShaderAsset);
    SetCommandBufferComputeResolver(&ResolveComputeShaderCommandTarget);
}

void ComputeShader::CleanupClass()
{
    SetCommandBufferComputeResolver(nullptr);
    SetBuiltinComputeShaderHook(nullptr);
}
