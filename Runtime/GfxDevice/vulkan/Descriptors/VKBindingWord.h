#pragma once
// The 32-bit word a parameter description, the program builder and the binding state name one
// descriptor binding by:
//
//     bits  0-15  binding number within the set
//     bits 16-22  descriptor set number
//     bits 23-24  texel-buffer view kind (0: not a texel buffer)
//     bit  25     storage flag
//     bits 26-30  stages that use the binding: vertex, fragment, hull, domain, geometry
//                 (none: a compute program)
//     bit  31     carried unchanged into the framebuffer-input records
//
// The storage flag means "storage texel buffer" next to a view kind and "structured buffer" on a
// random-write target without one, so the word alone cannot say which descriptor a buffer takes.
// The set layout made from the program decides: the writers ask ResolveBufferDescriptorType with
// the layout's type, and fall back to the word only where no layout type is known yet (a compute
// program's layouts are made at its first dispatch from what was written).
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

constexpr uint32_t kBindingWordNone = 0xFFFFFFFFu;
constexpr uint32_t kBindingWordStorageFlag = 1u << 25;
constexpr uint32_t kBindingWordStageShift = 26;
constexpr uint32_t kBindingWordStageMask = 0x1Fu << kBindingWordStageShift;
constexpr uint32_t kBindingWordRecordFlag = 1u << 31;
/// Sets and bindings the program tables hold; the word can name more.
constexpr uint32_t kMaxDescriptorSets = 4;
constexpr uint32_t kMaxSetBindings = 16;

/// Shader stages of the word, engine order: bit 0 vertex ... bit 4 geometry.
enum BindingWordStage : uint32_t
{
    kBindingStageVertex = 1u << 0,
    kBindingStageFragment = 1u << 1,
    kBindingStageHull = 1u << 2,
    kBindingStageDomain = 1u << 3,
    kBindingStageGeometry = 1u << 4,
};

inline uint32_t BindingWordBinding(uint32_t word) { return word & 0xFFFFu; }
inline uint32_t BindingWordSet(uint32_t word) { return (word >> 16) & 0x7Fu; }
inline uint32_t BindingWordTexelKind(uint32_t word) { return (word >> 23) & 0x3u; }
inline bool BindingWordHasStorageFlag(uint32_t word) { return (word & kBindingWordStorageFlag) != 0; }
/// Engine stage bits (BindingWordStage); 0 for a compute program.
inline uint32_t BindingWordStages(uint32_t word) { return (word >> kBindingWordStageShift) & 0x1Fu; }
/// Binding and set fit the program's 4 x 16 tables.
inline bool BindingWordFitsTables(uint32_t word)
{
    return BindingWordBinding(word) < kMaxSetBindings && BindingWordSet(word) < kMaxDescriptorSets;
}
inline uint32_t MakeBindingWord(uint32_t set, uint32_t binding, uint32_t stages, uint32_t texelKind = 0, bool storage = false)
{
    return (binding & 0xFFFFu) | ((set & 0x7Fu) << 16) | ((texelKind & 0x3u) << 23) | (storage ? kBindingWordStorageFlag : 0u) |
        ((stages & 0x1Fu) << kBindingWordStageShift);
}

/// Stage bits of the word as VkShaderStageFlags (push constants, layout bindings); compute when
/// the word has none.
VkShaderStageFlags BindingWordShaderStages(uint32_t word);
/// The same as pipeline stages (image layouts, barriers).
VkPipelineStageFlags BindingWordPipelineStages(uint32_t word);

/// The descriptor a buffer bound at `word` is written as: the set layout's type (`layoutType`)
/// when it is one of the buffer types 4, 5, 6, 7 or 8; otherwise, with no layout type known
/// (-1), the word's: a view kind gives a texel buffer (storage texel with the storage flag,
/// uniform texel without), no view kind a storage buffer.
VkDescriptorType ResolveBufferDescriptorType(uint32_t word, int32_t layoutType);

/// The 16-bit record form of the word's flags used by per-set operations and the
/// framebuffer-input table: bit 0 the word's bit 31, bits 1-5 the stages, bit 6 the storage flag,
/// bits 7-8 the view kind, bits 9-15 the set.
uint16_t BindingWordRecordFlags(uint32_t word);
