#include "Runtime/GfxDevice/vulkan/Descriptors/VKDeviceBindingServices.h"

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKAttachmentBinding.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"

namespace
{
VKCommandBuffer* RecordingCommandBuffer()
{
    GfxDeviceVK* device = GetVulkanRecordingDevice();
    return device != nullptr ? device->GetCurrentCommandBuffer() : nullptr;
}

// An id without a texture or without an image (not uploaded yet, released, reserved) samples the
// device's blank texture, as a GL unit without a texture does; the slot must not keep the texture
// an earlier draw bound there.
bool TextureDescriptor(uint32_t textureId, uint32_t bindingWord, VkDescriptorImageInfo& out)
{
    GfxDeviceVK* device = GetVulkanRecordingDevice();
    VKCommandBuffer* recorder = RecordingCommandBuffer();
    if (recorder == nullptr)
        return false;
    const VkPipelineStageFlags stages = BindingWordPipelineStages(bindingWord);
    if (TextureVK* texture = FindTexture<TextureVK>(textureId))
    {
        out = BindForSampling(*texture, *recorder, stages, nullptr);
        if (out.imageView != VK_NULL_HANDLE)
            return true;
    }
    TextureVK* blank = device != nullptr ? device->GetBlankTexture() : nullptr;
    if (blank == nullptr)
        return false;
    out = BindForSampling(*blank, *recorder, stages, nullptr);
    return out.imageView != VK_NULL_HANDLE;
}

bool StorageImageDescriptor(const void* texture, uint32_t bindingWord, VkDescriptorImageInfo& out)
{
    VKCommandBuffer* recorder = RecordingCommandBuffer();
    if (texture == nullptr || recorder == nullptr)
        return false;
    out = BindForStorage(*static_cast<TextureVK*>(const_cast<void*>(texture)), *recorder,
        BindingWordPipelineStages(bindingWord));
    return out.imageView != VK_NULL_HANDLE;
}

// A buffer of the stream's buffer section, by its parameter: the bound program's parameters name
// the binding.
void BindStreamBuffer(VKRenderStateBlock& block, int32_t parameterIndex, uint32_t handle)
{
    GfxDeviceVK* device = GetVulkanRecordingDevice();
    const GraphicsProgramVK* program = block.GetProgram();
    if (device == nullptr || program == nullptr || program->m_Parameters == nullptr)
        return;
    const GpuProgramParameters& parameters = *program->m_Parameters;
    if (parameterIndex < 0 || size_t(parameterIndex) >= parameters.m_BufferParams.size())
        return;
    const uint32_t word = uint32_t(parameters.m_BufferParams[size_t(parameterIndex)].m_Index);
    device->BindGpuBuffer(0, handle, word);
}

const VKRenderStateBindingServices kServices = {&TextureDescriptor, &BindStreamBuffer, nullptr, &StorageImageDescriptor};
} // namespace

void InstallVKDeviceBindingServices(bool installed)
{
    SetVKRenderStateBindingServices(installed ? &kServices : nullptr);
}
