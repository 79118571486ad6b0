/*
 * Translates the packed binding word into Vulkan flags, a descriptor type and a 16-bit record,
 * reading its fields through the header's inline accessors. The functions are pure and keep no
 * state, so call order does not matter.
 */
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"

VkShaderStageFlags BindingWordShaderStages(uint32_t word)
{
    const uint32_t stages = BindingWordStages(word);
    // An empty stage field marks a compute program, so the result is never an empty mask.
    if (stages == 0)
        return VK_SHADER_STAGE_COMPUTE_BIT;
    VkShaderStageFlags flags = 0;
    if (stages & kBindingStageVertex)
        flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (stages & kBindingStageFragment)
        flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (stages & kBindingStageHull)
        flags |= VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    if (stages & kBindingStageDomain)
        flags |= VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    if (stages & kBindingStageGeometry)
        flags |= VK_SHADER_STAGE_GEOMETRY_BIT;
    return flags;
}

VkPipelineStageFlags BindingWordPipelineStages(uint32_t word)
{
    const uint32_t stages = BindingWordStages(word);
    if (stages == 0)
        return VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    VkPipelineStageFlags flags = 0;
    if (stages & kBindingStageVertex)
        flags |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
    if (stages & kBindingStageFragment)
        flags |= VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    if (stages & kBindingStageHull)
        flags |= VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT;
    if (stages & kBindingStageDomain)
        flags |= VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT;
    if (stages & kBindingStageGeometry)
        flags |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    return flags;
}

// A buffer type in the layout wins over the word, since a written descriptor must match its set
// layout. Anything else, -1 included, falls through to the word.
VkDescriptorType ResolveBufferDescriptorType(uint32_t word, int32_t layoutType)
{
    switch (layoutType)
    {
        case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
        case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
        case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
            return VkDescriptorType(layoutType);
        default:
            break;
    }
    // The storage flag counts only beside a view kind; without one the answer is a storage buffer
    // either way.
    if (BindingWordTexelKind(word) != 0)
        return BindingWordHasStorageFlag(word) ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

// Drops the binding number and packs the rest. Set 2, vertex and fragment, kind 1 with storage
// gives 6 + 64 + 128 + 1024 = 0x4C6. The seven set bits end at bit 15, so the cast loses nothing.
uint16_t BindingWordRecordFlags(uint32_t word)
{
    uint32_t flags = (word >> 31) & 1u;
    flags |= BindingWordStages(word) << 1;
    flags |= (BindingWordHasStorageFlag(word) ? 1u : 0u) << 6;
    flags |= BindingWordTexelKind(word) << 7;
    flags |= BindingWordSet(word) << 9;
    return uint16_t(flags);
}
