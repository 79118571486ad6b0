/*
 * Turns a key into Vulkan descriptor writes, going through the bindings in ascending order and
 * letting each one's type choose which view of its 24-byte record Vulkan reads.
 */
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetKey.h"

void WriteDescriptorSet(VkDescriptorSet set, const VKDescriptorSetKey& key, VkDevice device)
{
    // The shift ends the loop after the highest binding in use: mask 5 writes bindings 0 and 2,
    // skips 1 and stops at 3.
    for (uint32_t binding = 0; binding < kVKDescriptorSetBindings && (key.bindingMask >> binding) != 0; ++binding)
    {
        if ((key.bindingMask & (1u << binding)) == 0)
            continue;
        VkWriteDescriptorSet write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = binding;
        write.dstArrayElement = 0;
        write.descriptorCount = 1;
        write.descriptorType = static_cast<VkDescriptorType>(key.types[binding]);
        const VKDescriptorRecord& record = key.descriptors[binding];
        // The pointers lead into the caller's key, which only has to live until
        // vkUpdateDescriptorSets returns.
        switch (write.descriptorType)
        {
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT: write.pImageInfo = &record.image; break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: write.pBufferInfo = &record.buffer; break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: write.pTexelBufferView = &record.texelView; break;
            default: break;
        }
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    }
}
