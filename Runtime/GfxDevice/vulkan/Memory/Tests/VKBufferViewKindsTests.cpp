/*
 * Pins the numbers that carry a buffer view from access bits to a descriptor type. Access bits
 * become a selector, the selector is applied to a binding word, and the word then decides the
 * descriptor. A selector is the kind times 16, plus 8 when typed and 128 when writable; 2048 means
 * the whole buffer.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferViewKinds.h"

namespace
{
constexpr uint32_t kViewTypedAccess = 1u << 26;
constexpr uint32_t kViewWritableAccess = 1u << 27;
// The kind sits above the two access flags, in bits 28 to 30, so 7 is the highest kind.
constexpr uint32_t ViewKindBits(uint32_t kind) { return kind << 28; }
} // namespace

TEST(VKBufferViewKinds, EachKindHasItsFormatSlotAndSelector)
{
    struct Case
    {
        uint32_t kind;
        VkFormat format;
        int32_t slot;
    };
    const Case cases[] = {
        {kVKTexelViewNone, VK_FORMAT_UNDEFINED, -1},
        {kVKTexelViewFloat, VK_FORMAT_R32_SFLOAT, 0},
        {kVKTexelViewSint, VK_FORMAT_R32_SINT, 1},
        {kVKTexelViewUint, VK_FORMAT_R32_UINT, 2},
        {4, VK_FORMAT_UNDEFINED, -1},
        {7, VK_FORMAT_UNDEFINED, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(TexelViewFormat(c.kind), c.format);
        EXPECT_EQ(TexelViewSlot(c.kind), c.slot);
        // A typed selector of the kind names that kind again (unknown kinds name the buffer).
        const uint32_t selector = BufferViewSelectorForAccess(kViewTypedAccess | ViewKindBits(c.kind));
        // Kind 3 gives 3 * 16 + 8 = 56. Unknown kinds are encoded the same way: 4 gives 72, and
        // only decoding turns it into kind 0.
        EXPECT_EQ(selector, c.kind * 16 + 8);
        EXPECT_EQ(DecodeBufferViewSelector(selector).texelKind, c.slot >= 0 ? c.kind : 0u);
        EXPECT_FALSE(DecodeBufferViewSelector(selector).writable);
    }
}

TEST(VKBufferViewKinds, SelectorsFollowTheAccessBits)
{
    struct Case
    {
        const char* name;
        uint32_t access;
        uint32_t selector;
    };
    // 2048 appears only when bits 26 to 30 are all clear. The typed bit alone gives 8, and a kind
    // without it still counts: 2 * 16 = 32.
    const Case cases[] = {
        {"no view bits: the whole buffer", 0, 2048},
        {"bits outside 26-30 do not count", 0x03FFFFFFu & ~kViewTypedAccess, 2048},
        {"typed", kViewTypedAccess, 8},
        {"writable", kViewWritableAccess, 128},
        {"typed writable uint", kViewTypedAccess | kViewWritableAccess | ViewKindBits(3), 3 * 16 + 8 + 128},
        {"kind without the typed bit", ViewKindBits(2), 32},
        {"highest kind number", ViewKindBits(7), 112},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BufferViewSelectorForAccess(c.access), c.selector);
    }
}

TEST(VKBufferViewKinds, SelectorsSetTheBindingWordsViewAndStorageFlag)
{
    const uint32_t word = MakeBindingWord(2, 5, kBindingStageFragment);
    struct Case
    {
        const char* name;
        uint32_t inputWord;
        uint32_t selector;
        uint32_t kind;
        bool storage;
    };
    // The whole-buffer selector clears the kind but leaves the storage flag alone. Other selectors
    // set the flag from their writable bit, so 2 * 16 + 8 = 40 drops a flag the word already had.
    const Case cases[] = {
        {"whole buffer keeps a plain word", word, 2048, 0, false},
        {"whole buffer keeps the storage flag a structured target carries", word | kBindingWordStorageFlag, 2048, 0, true},
        {"a word's old kind is cleared by the whole buffer", MakeBindingWord(2, 5, kBindingStageFragment, 3), 2048, 0, false},
        {"float texels read", word, 1 * 16 + 8, 1, false},
        {"sint texels read, storage flag dropped", word | kBindingWordStorageFlag, 2 * 16 + 8, 2, false},
        {"uint texels written", word, 3 * 16 + 8 + 128, 3, true},
        {"writable buffer without a view", word, 128, 0, true},
        {"unknown kind binds the buffer", word, 5 * 16 + 8, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t result = ApplyBufferViewSelector(c.inputWord, c.selector);
        EXPECT_EQ(BindingWordTexelKind(result), c.kind);
        EXPECT_EQ(BindingWordHasStorageFlag(result), c.storage);
        // Only the kind and the storage flag may change; binding, set and stages must come through
        // untouched.
        EXPECT_EQ(BindingWordBinding(result), 5u);
        EXPECT_EQ(BindingWordSet(result), 2u);
        EXPECT_EQ(BindingWordStages(result), uint32_t(kBindingStageFragment));
        // The descriptor the word then asks for, without a layout to decide.
        const VkDescriptorType type = ResolveBufferDescriptorType(result, -1);
        // Without a texel kind the result is a storage buffer whether or not the flag is set. With
        // one, the flag chooses between a storage and a uniform texel buffer.
        if (c.kind == 0)
            EXPECT_EQ(type, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
        else
            EXPECT_EQ(type, c.storage ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
    }
}
