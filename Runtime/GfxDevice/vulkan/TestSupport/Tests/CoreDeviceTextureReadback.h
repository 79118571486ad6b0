#pragma once
// Test support: mip 0 of layer 0 of a texture on the Vulkan core device (every slice of a 3D
// texture), tightly packed, read through a host-visible buffer the image's copy fills;
// FinishRendering waits for the copy. Empty when the texture has no image or nothing could be
// recorded.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

inline std::vector<uint8_t> ReadTextureMip0(VulkanCoreDevice& device, TextureID id)
{
    TextureVK* texture = FindTexture<TextureVK>(id);
    VKImage* image = texture != nullptr ? texture->PeekImage() : nullptr;
    if (image == nullptr)
        return {};
    VKCommandBuffer* recorder = device.EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return {};
    VKBufferResource* buffer = image->ReadBack(*recorder, *device.GetBufferAllocator(), {0, 0, 0}, image->m_Extent);
    if (buffer == nullptr)
        return {};
    device.FinishRendering();
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMapped());
    std::vector<uint8_t> out(bytes, bytes + buffer->GetSize());
    Release(buffer, false);
    return out;
}
