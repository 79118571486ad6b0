/*
 * Translates between three encodings of how a shader sees a buffer: access flags become a
 * selector, a selector is decoded into a kind and a write flag, and that choice is merged into a
 * binding word. The kind table is the shared reference for formats and for which kinds are valid.
 */
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferViewKinds.h"

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"

namespace
{
// Indexed directly by kind, so row order must follow the enum values.
constexpr VKTexelViewKindInfo kTexelViewKinds[] = {
    {kVKTexelViewNone, VK_FORMAT_UNDEFINED, 0},
    {kVKTexelViewFloat, VK_FORMAT_R32_SFLOAT, 1u << kVKBufferViewKindShift},
    {kVKTexelViewSint, VK_FORMAT_R32_SINT, 2u << kVKBufferViewKindShift},
    {kVKTexelViewUint, VK_FORMAT_R32_UINT, 3u << kVKBufferViewKindShift},
};
static_assert(sizeof(kTexelViewKinds) / sizeof(kTexelViewKinds[0]) == kVKTexelViewCount + 1);

constexpr uint32_t kAccessTypedBit = 1u << 26;
constexpr uint32_t kAccessWritableBit = 1u << 27;
constexpr uint32_t kAccessKindShift = 28;
constexpr uint32_t kAccessViewBits = 0x1Fu << 26;
constexpr uint32_t kWordKindShift = 23;
constexpr uint32_t kWordKindMask = 0x3u << kWordKindShift;
} // namespace

const VKTexelViewKindInfo& GetTexelViewKindInfo(uint32_t kind)
{
    return kTexelViewKinds[kind <= kVKTexelViewCount ? kind : 0];
}

uint32_t BufferViewSelectorForAccess(uint32_t accessFlags)
{
    if ((accessFlags & kAccessViewBits) == 0)
        return kVKBufferViewWholeBuffer;
    // The parts occupy separate bits, so adding equals or-ing. Flags 0x3C000000 (typed, writable,
    // kind 3) give 48 + 8 + 128 = 184.
    uint32_t selector = ((accessFlags >> kAccessKindShift) & 0x7u) << kVKBufferViewKindShift;
    if (accessFlags & kAccessTypedBit)
        selector += kVKBufferViewTyped;
    if (accessFlags & kAccessWritableBit)
        selector += kVKBufferViewWritable;
    return selector;
}

VKBufferViewChoice DecodeBufferViewSelector(uint32_t selector)
{
    VKBufferViewChoice choice;
    // The whole-buffer bit overrides all others and yields kind 0, not writable.
    if (selector & kVKBufferViewWholeBuffer)
        return choice;
    const uint32_t kind = (selector & kVKBufferViewKindMask) >> kVKBufferViewKindShift;
    // The field can hold 0-7; the table lookup turns 4-7 into kind 0, so the result fits the two
    // bits of a binding word.
    choice.texelKind = GetTexelViewKindInfo(kind).kind;
    choice.writable = (selector & kVKBufferViewWritable) != 0;
    return choice;
}

uint32_t ApplyBufferViewSelector(uint32_t bindingWord, uint32_t selector)
{
    const VKBufferViewChoice choice = DecodeBufferViewSelector(selector);
    uint32_t word = bindingWord & ~kWordKindMask;
    if (choice.texelKind == kVKTexelViewNone)
        return choice.writable ? word | kBindingWordStorageFlag : word;
    word |= choice.texelKind << kWordKindShift;
    // With a texel view the selector alone decides the storage flag: 184 sets bits 23-25, while 24
    // (kind 1, read) sets bit 23 and clears bit 25.
    return choice.writable ? word | kBindingWordStorageFlag : word & ~kBindingWordStorageFlag;
}
