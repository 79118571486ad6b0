#pragma once
// The complete contents of one descriptor set, as the binding state builds it: one 24-byte
// descriptor per binding 0-15, then the set's layout, the binding mask, the key length
// (24 x (highest binding + 1)), a hash cache and one VkDescriptorType byte per binding. Only the
// first key-length bytes name the contents; the rest follows from the layout. Those bytes and
// everything from the layout on are zero where nothing is written; the records past the key
// length are never read.
//
//     VKDescriptorSetKey key = {};
//     key.descriptors[0].image = {sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
//     key.bindingMask = 1; key.types[0] = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
//     WriteDescriptorSet(set, key, device);
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

constexpr int kVKDescriptorSetBindings = 16;

/// One binding's descriptor: image info for sampled, storage and input-attachment images, buffer
/// info for uniform and storage buffers, a buffer view (the rest zero) for texel buffers.
union VKDescriptorRecord
{
    VkDescriptorImageInfo image;
    VkDescriptorBufferInfo buffer;
    VkBufferView texelView;
    uint8_t bytes[24];
};
static_assert(sizeof(VKDescriptorRecord) == 24, "a descriptor record is 24 bytes");

struct VKDescriptorSetKey
{
    VKDescriptorRecord descriptors[kVKDescriptorSetBindings];
    VkDescriptorSetLayout layout;
    uint16_t bindingMask;
    uint16_t keyLength;
    uint32_t hash;
    uint8_t types[kVKDescriptorSetBindings];
};
static_assert(sizeof(VKDescriptorSetKey) == 416, "the descriptor-set key is 416 bytes");

/// Writes every binding of the mask into the set, one vkUpdateDescriptorSets call per binding,
/// with the descriptor pointer its type reads (none for types that take no descriptor here).
void WriteDescriptorSet(VkDescriptorSet set, const VKDescriptorSetKey& key, VkDevice device);
