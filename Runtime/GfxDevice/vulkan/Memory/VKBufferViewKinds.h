#pragma once
// The one table of how a GPU buffer is seen by a shader: the three texel views every compute
// buffer resource carries (kinds 1-3; kind 0 is the buffer itself) and the view selector the
// device's compute and binding operations derive from a buffer's access flags.
//
//     access flags bit 26       -> selector + 8    (a typed view is asked for)
//     access flags bit 27       -> selector + 128  (the shader writes)
//     access flags bits 28-30   -> selector + n*16 (n: the texel-view kind)
//     none of bits 26-30        -> selector 2048   (the whole buffer, structured)
//
// The resource creates its views in table order, GetTexelView reads them by kind, and binding
// words (VKBindingWord.h) carry the same kind in their bits 23-24, so the three never disagree.
// Pure functions, any thread.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

enum VKTexelViewKind : uint32_t
{
    kVKTexelViewNone = 0,
    kVKTexelViewFloat = 1,
    kVKTexelViewSint = 2,
    kVKTexelViewUint = 3,
};
/// Texel views a buffer resource holds (kinds 1-3).
constexpr uint32_t kVKTexelViewCount = 3;

constexpr uint32_t kVKBufferViewTyped = 8;
constexpr uint32_t kVKBufferViewWritable = 128;
constexpr uint32_t kVKBufferViewWholeBuffer = 2048;
constexpr uint32_t kVKBufferViewKindShift = 4;
constexpr uint32_t kVKBufferViewKindMask = 0x7u << kVKBufferViewKindShift;

/// One row of the table: the kind, the format of its view, and its part of a selector.
struct VKTexelViewKindInfo
{
    VKTexelViewKind kind;
    VkFormat format;
    uint32_t selectorBits;
};

/// The row of a kind; kinds past 3 give the row of kind 0.
const VKTexelViewKindInfo& GetTexelViewKindInfo(uint32_t kind);
/// The view format of kind 1-3; VK_FORMAT_UNDEFINED for kind 0 and unknown kinds.
inline VkFormat TexelViewFormat(uint32_t kind) { return GetTexelViewKindInfo(kind).format; }
/// Index of kind 1-3 in a resource's block of views; -1 for kind 0 and unknown kinds.
inline int32_t TexelViewSlot(uint32_t kind) { return kind >= 1 && kind <= kVKTexelViewCount ? int32_t(kind) - 1 : -1; }

/// The selector of a buffer's access flags (rule above).
uint32_t BufferViewSelectorForAccess(uint32_t accessFlags);

/// What a selector asks of the binding.
struct VKBufferViewChoice
{
    /// 1-3 a texel view of that kind; 0 the buffer itself (also for numbers past 3).
    uint32_t texelKind = 0;
    /// The shader writes: a storage binding (storage texel buffer or storage buffer).
    bool writable = false;
};
VKBufferViewChoice DecodeBufferViewSelector(uint32_t selector);

/// The binding word with its view kind (bits 23-24) and storage flag (bit 25) taken from the
/// selector; binding, set and stages stay. A selector without a texel view (2048 among them)
/// clears the kind; unless it asks for writes the word keeps its storage flag, since the set
/// layout decides what a structured buffer binds as.
uint32_t ApplyBufferViewSelector(uint32_t bindingWord, uint32_t selector);
