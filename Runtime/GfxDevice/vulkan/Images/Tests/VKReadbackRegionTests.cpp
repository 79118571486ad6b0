/*
 * Checks how rectangles measured from a bottom-left origin land on a 64 x 32 target, which Vulkan
 * formats can be read back, and when an indirect argument record fits its buffer. Each test walks
 * a table, names the row with a scoped trace and compares one call's result with it. The two
 * rectangle tests differ in policy: the first expects a rectangle that leaves the target to be
 * refused whole, the second expects it to be trimmed. No state is shared and no device is made, so
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/GfxDevice/vulkan/Memory/VKIndirectArguments.h"
#include "Runtime/GfxDevice/vulkan/Images/VKReadbackRegion.h"

// A back buffer counts its rows from the top; a render texture, drawn as GL draws, from the bottom.
TEST(VKReadbackRegion, RectanglesInsideTheTargetAreCountedFromTheTopOfABackBufferAndTheBottomOfATexture)
{
    // rowsTopFirst comes last and has a default, so back buffer rows leave it out and only the
    // texture rows spell out false.
    struct Case
    {
        const char* name;
        int32_t x, y, width, height;
        bool inside;
        VKImageRegion region;
        bool rowsTopFirst = true;
    };
    // A 64 x 32 target.
    const Case cases[] = {
        {"whole target", 0, 0, 64, 32, true, {0, 0, 64, 32}},
        {"bottom rows", 4, 0, 8, 2, true, {4, 30, 8, 2}},
        {"top rows", 0, 30, 64, 2, true, {0, 0, 64, 2}},
        {"one row too high: y' would be -1", 0, 31, 8, 2, false, {}},
        {"past the right edge", 60, 0, 8, 2, false, {}},
        {"negative x", -1, 0, 8, 2, false, {}},
        {"negative y", 0, -1, 8, 2, false, {}},
        {"empty", 0, 0, 0, 2, false, {}},
        {"a width that wraps in 32 bits", 8, 0, INT_MAX, 2, false, {}},
        {"bottom rows of a texture", 4, 0, 8, 2, true, {4, 0, 8, 2}, false},
        {"top rows of a texture", 0, 30, 64, 2, true, {0, 30, 64, 2}, false},
        {"one row too high in a texture", 0, 31, 8, 2, false, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VKImageRegion region;
        // With rows counted from the top, the expected y is 32 - y - height: the bottom rows give
        // 32 - 0 - 2 = 30, the top rows 32 - 30 - 2 = 0. For a texture y passes through unchanged.
        // The INT_MAX row must be refused although 8 + INT_MAX does not fit in an int32_t, so the
        // bounds check cannot rest on a plain 32-bit sum.
        ASSERT_EQ(ReadbackRegionInTarget(c.x, c.y, c.width, c.height, 64, 32, region, c.rowsTopFirst), c.inside);
        if (!c.inside)
            continue;
        EXPECT_EQ(region.x, c.region.x);
        EXPECT_EQ(region.y, c.region.y);
        EXPECT_EQ(region.width, c.region.width);
        EXPECT_EQ(region.height, c.region.height);
    }
}

TEST(VKReadbackRegion, GrabsKeepThePartInsideTheTargetAndTheDestination)
{
    struct Case
    {
        const char* name;
        int32_t x, y, width, height, maxWidth, maxHeight;
        bool kept;
        VKImageRegion region;
        bool rowsTopFirst = true;
    };
    // A 64 x 32 target.
    const Case cases[] = {
        {"inside", 2, 3, 10, 5, 64, 64, true, {2, 24, 10, 5}},
        {"reaching past the top", 0, 28, 8, 8, 64, 64, true, {0, 0, 8, 4}},
        {"starting left of and below the target", -4, -4, 8, 8, 64, 64, true, {0, 28, 4, 4}},
        {"larger than the destination keeps its top-left part", 0, 0, 64, 32, 16, 8, true, {0, 0, 16, 8}},
        {"wholly outside", 64, 0, 8, 8, 64, 64, false, {}},
        {"wholly above", 0, 40, 8, 8, 64, 64, false, {}},
        {"empty", 0, 0, 8, 0, 64, 64, false, {}},
        {"no destination", 0, 0, 8, 8, 0, 8, false, {}},
        {"inside a texture", 2, 3, 10, 5, 64, 64, true, {2, 3, 10, 5}, false},
        {"reaching past a texture's top", 0, 28, 8, 8, 64, 64, true, {0, 28, 8, 4}, false},
        {"below a texture's bottom", -4, -4, 8, 8, 64, 64, true, {0, 0, 4, 4}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VKImageRegion region;
        // Reaching past the top, y 28 with height 8 keeps rows 28 to 31, so the height is 4 and y
        // is 32 - 28 - 4 = 0. Starting at -4, -4 with 8 x 8 keeps 4 x 4, whose top-first y is 32 -
        // 0 - 4 = 28.
        ASSERT_EQ(ClipGrabRegionToTarget(c.x, c.y, c.width, c.height, 64, 32, c.maxWidth, c.maxHeight, region, c.rowsTopFirst),
            c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(region.x, c.region.x);
        EXPECT_EQ(region.y, c.region.y);
        EXPECT_EQ(region.width, c.region.width);
        EXPECT_EQ(region.height, c.region.height);
        // These bounds do not use the table's region, so a mistyped expectation cannot let a
        // region outside the 32 rows pass.
        EXPECT_GE(region.y, 0);
        EXPECT_LE(region.y + region.height, 32);
    }
}

TEST(VKReadbackRegion, OnlyFourColourFormatsCanBeReadBack)
{
    struct Case
    {
        VkFormat format;
        int32_t textureFormat;
    };
    // Six Vulkan formats give four non-zero results, because the UNORM and SRGB variants of one
    // layout share a number. 0 means the format cannot be read back.
    const Case cases[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, 4},
        {VK_FORMAT_R8G8B8A8_SRGB, 4},
        {VK_FORMAT_B8G8R8A8_UNORM, 14},
        {VK_FORMAT_B8G8R8A8_SRGB, 14},
        {VK_FORMAT_R16G16B16A16_SFLOAT, 17},
        {VK_FORMAT_R32G32B32A32_SFLOAT, 20},
        {VK_FORMAT_R8_UNORM, 0},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 0},
        {VK_FORMAT_D32_SFLOAT, 0},
        {VK_FORMAT_UNDEFINED, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        EXPECT_EQ(ReadbackTextureFormat(c.format), c.textureFormat);
    }
}

TEST(VKIndirectArguments, OffsetsMustBeAlignedAndLeaveRoomForTheRecord)
{
    struct Case
    {
        const char* name;
        uint64_t bufferSize;
        uint64_t offset;
        uint32_t bytes;
        bool valid;
    };
    // The draw, indexed and dispatch records take 16, 20 and 12 bytes. From offset 16, a 36-byte
    // buffer leaves exactly 20 and a 35-byte one only 19. ~uint64_t(3) is a multiple of 4, so
    // alignment does not refuse it, and adding 16 wraps round to 12, which a naive end check
    // against 64 would accept.
    const Case cases[] = {
        {"at the start", 16, 0, kVKDrawIndirectBytes, true},
        {"ending at the end", 36, 16, kVKDrawIndexedIndirectBytes, true},
        {"one byte short", 35, 16, kVKDrawIndexedIndirectBytes, false},
        {"misaligned", 64, 2, kVKDispatchIndirectBytes, false},
        {"at the end", 12, 12, kVKDispatchIndirectBytes, false},
        {"past the end", 12, 64, kVKDispatchIndirectBytes, false},
        {"an offset near the top of 64 bits", 64, ~uint64_t(3), kVKDrawIndirectBytes, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsIndirectArgumentRangeValid(c.bufferSize, c.offset, c.bytes), c.valid);
    }
}
