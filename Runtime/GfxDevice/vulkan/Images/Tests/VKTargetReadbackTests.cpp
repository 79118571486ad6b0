/*
 * These tests run recorded commands on a Vulkan device and compare the resulting bytes with values
 * worked out by hand. The fixture makes a patterned or a cleared image, and its read helper
 * records a read-back, waits for the submission and converts the result to RGBA bytes. The grab
 * tests instead record a transfer into a second image and check the whole of that image, so pixels
 * that must stay untouched are covered too. Scoped entry counters check which Vulkan commands were
 * recorded, and are created after the images so that setup calls do not count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanImageTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTargetReadback.h"

namespace
{
constexpr int32_t kRGBA32 = 4;
constexpr VkImageUsageFlags kTransferUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

class VKTargetReadbackTest : public VulkanImageTest
{
protected:
    // A 16 x 16 RGBA8 texture of distinct texels; its rows as uploaded (top row first).
    VKImage* MakePattern(std::vector<uint8_t>& texels)
    {
        texels.resize(kSize * kSize * 4);
        // A row is 64 bytes, so i >> 6 is the row number. i * 7 alone repeats modulo 256 after
        // four rows; the row term keeps them apart: row 4 starts with 256 * 7 + 4 * 13, which is
        // 52 as a byte, while row 0 starts with 0.
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(i * 7 + (i >> 6) * 13);
        const VKTextureSourceData source = {texels.data(), texels.size(), 1};
        VKImage* image = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, kVKImageDimension2D, source, {kSize, kSize, 1},
            kRGBA32, 0, 1, 0));
        SubmitAndWait();
        return image;
    }
    VKImage* MakeCleared(VkFormat format, VkSampleCountFlagBits samples, const VkClearColorValue& color)
    {
        VKImage* image = Keep(m_Manager->CreatePlainImage(format, kVKImageDimension2D, 1, {8, 8, 1}, false,
            kTransferUsage | (samples > 1 ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT : 0), samples));
        // The clear is only recorded here. It runs with the next submission, ahead of whatever the
        // test records after it.
        if (image != nullptr)
            image->ClearColor(*m_CommandBuffer, color);
        return image;
    }
    // The whole read-back: record, run, convert into RGBA32 pixels of the rectangle.
    bool Read(VKImage& target, int32_t x, int32_t y, int32_t width, int32_t height, bool copyFirst, std::vector<uint8_t>& out)
    {
        // Negative sizes count as zero, since a cast to size_t would ask for an enormous buffer.
        // The 0xEE filler makes bytes that the read-back never wrote stand out in a comparison.
        out.assign(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4, 0xEE);
        VKPendingReadback pending;
        // A refusal returns before anything is submitted, so earlier commands, such as the
        // target's clear, stay in the command buffer.
        if (!RecordTargetReadback(*m_CommandBuffer, *m_Manager, *m_Allocator, target, x, y, width, height, copyFirst, pending))
            return false;
        // The copy has to finish on the device before its bytes can be converted below.
        SubmitAndWait();
        ImageView destination;
        destination.format = kRGBA32;
        destination.width = width;
        destination.height = height;
        destination.rowBytes = width * 4;
        destination.data = out.data();
        return FinishTargetReadback(pending, destination, 0, 0);
    }
    static constexpr uint32_t kSize = 16;
};

TEST_F(VKTargetReadbackTest, ARectangleCountedFromTheBottomReadsThoseRowsTopDown)
{
    std::vector<uint8_t> texels;
    VKImage* pattern = MakePattern(texels);
    ASSERT_NE(pattern, nullptr);
    // Both routes must give the same bytes; only the number of image copies differs.
    for (bool copyFirst : {false, true})
    {
        SCOPED_TRACE(copyFirst ? "through a copy of the region" : "straight from the target");
        std::vector<uint8_t> read;
        ScopedVulkanEntry<vkCmdCopyImage> copies;
        // The y coordinate counts up from the bottom edge, so the first image row read is 16 - 2 -
        // 4 = 10. The first texel is column 3 of that row, at byte (10 * 16 + 3) * 4 = 652.
        ASSERT_TRUE(Read(*pattern, 3, 2, 5, 4, copyFirst, read));
        EXPECT_EQ(copies.Calls(), copyFirst ? 1 : 0);
        // Rows 2-5 from the bottom are rows 10-13 from the top.
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t column = 0; column < 5; ++column)
                for (uint32_t c = 0; c < 4; ++c)
                    ASSERT_EQ(read[(row * 5 + column) * 4 + c], texels[((10 + row) * kSize + 3 + column) * 4 + c])
                        << row << ", " << column;
    }
}

TEST_F(VKTargetReadbackTest, FourTargetFormatsReadBackAndOthersAreRefused)
{
    // One target to clear and read, and whether the read-back must accept it.
    struct Case
    {
        VkFormat format;
        VkSampleCountFlagBits samples;
        bool readable;
    };
    const Case cases[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, true},
        {VK_FORMAT_B8G8R8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, true},
        {VK_FORMAT_R16G16B16A16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, true},
        {VK_FORMAT_R32G32B32A32_SFLOAT, VK_SAMPLE_COUNT_1_BIT, true},
        {VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_4_BIT, true},
        {VK_FORMAT_R8_UNORM, VK_SAMPLE_COUNT_1_BIT, false},
        {VK_FORMAT_R16G16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << ", " << int(c.samples) << " samples");
        // Four different channel values show up a wrong channel order, for instance a BGRA target
        // read without swapping red and blue.
        VKImage* target = MakeCleared(c.format, c.samples, {{0.2f, 0.4f, 0.6f, 1.0f}});
        ASSERT_NE(target, nullptr);
        std::vector<uint8_t> read;
        ScopedVulkanEntry<vkCmdCopyImageToBuffer> readBacks;
        ASSERT_EQ(Read(*target, 1, 1, 4, 3, false, read), c.readable);
        EXPECT_EQ(readBacks.Calls(), c.readable ? 1 : 0) << "a refused read-back records nothing";
        if (!c.readable)
            continue;
        // The clear colour times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153. One step of
        // difference is allowed because a half float holds 0.2 as about 0.19995, which comes to
        // 50.99 and may end up as 50.
        const int expected[4] = {51, 102, 153, 255};
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_LE(std::abs(int(read[i]) - expected[i % 4]), 1) << "byte " << i;
    }
}

// A read-back rectangle is never clipped: the first case has one of its two rows inside the 8 x 8
// target and is still refused whole. Grabs differ, as they keep the part inside.
TEST_F(VKTargetReadbackTest, RectanglesPastTheTargetAreRefusedWithoutACopy)
{
    VKImage* target = MakeCleared(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, {{1.0f, 0.0f, 0.0f, 1.0f}});
    ASSERT_NE(target, nullptr);
    struct Case
    {
        const char* name;
        int32_t x, y, width, height;
    };
    // Each case breaks one bound where it can. On the right, 6 + 4 = 10 exceeds 8; below, the
    // first row from the top would be 8 + 2 - 2 = 8, already past the last row, 7.
    const Case cases[] = {
        {"above the top: y' = 8 - 7 - 2 = -1", 0, 7, 4, 2},
        {"past the right edge", 6, 0, 4, 2},
        {"left of the target", -1, 0, 4, 2},
        {"below the target", 0, -2, 4, 2},
        {"larger than the target", 0, 0, 9, 9},
        {"empty", 0, 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> read;
        ScopedVulkanEntry<vkCmdCopyImageToBuffer> readBacks;
        EXPECT_FALSE(Read(*target, c.x, c.y, c.width, c.height, true, read));
        EXPECT_EQ(readBacks.Calls(), 0);
    }
}

// The destination, a render texture, holds its rows bottom first: a back buffer's rows (top first)
// arrive turned over, a texture's as they are.
TEST_F(VKTargetReadbackTest, GrabsCopyThePartInsideTheTargetToTheDestinationsOriginTurningTopFirstRowsOver)
{
    std::vector<uint8_t> texels;
    VKImage* pattern = MakePattern(texels);
    ASSERT_NE(pattern, nullptr);
    // A grab rectangle and the part of it that should arrive. For top-first rows, fromY is 16 - y
    // - height, raised to 0 when the rectangle passes the top; otherwise it is y itself.
    struct Case
    {
        const char* name;
        bool rowsTopFirst;
        int32_t x, y, width, height;
        // The first image row and column of the part kept, and its rows and columns.
        uint32_t fromX, fromY, rows, columns;
    };
    // In the second case rows 12 to 19 are asked for and only 12 to 15 exist, so 4 rows arrive,
    // and these are image rows 0 to 3 counted from the top.
    const Case cases[] = {
        {"inside", true, 2, 3, 8, 8, 2, 5, 8, 8},
        {"reaching past the top keeps the rows inside", true, 1, 12, 8, 8, 1, 0, 4, 8},
        {"larger than the destination keeps its top-left part", true, 0, 0, 16, 16, 0, 0, 8, 8},
        {"inside a texture", false, 2, 3, 8, 8, 2, 3, 8, 8},
        {"reaching past a texture's top", false, 1, 12, 8, 8, 1, 12, 4, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A BGRA destination: the copy is a blit across formats.
        VKImage* destination = MakeCleared(VK_FORMAT_B8G8R8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, {{0.0f, 1.0f, 0.0f, 1.0f}});
        ASSERT_NE(destination, nullptr);
        ASSERT_TRUE(RecordGrabIntoImage(*m_CommandBuffer, *m_Manager, *pattern, c.x, c.y, c.width, c.height, *destination,
            c.rowsTopFirst));
        const std::vector<uint8_t> grabbed = ReadLevel(*destination, 0, 0);
        ASSERT_EQ(grabbed.size(), 8u * 8u * 4u);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
            {
                // The green the destination was cleared to, expected wherever the grab does not
                // reach. Its bytes read the same in BGRA and RGBA order.
                std::vector<uint8_t> expected = {0, 255, 0, 255};
                if (y < c.rows && x < c.columns)
                {
                    // When turned over, destination row 0 takes the lowest image row kept. In the
                    // first case that is 5 + 8 - 1 - 0 = 12, and destination row 7 takes image row
                    // 5.
                    const uint32_t row = c.rowsTopFirst ? c.fromY + c.rows - 1 - y : c.fromY + y;
                    const uint8_t* from = &texels[(row * kSize + c.fromX + x) * 4];
                    // The pattern is RGBA and the destination BGRA, so red and blue change places.
                    expected = {from[2], from[1], from[0], from[3]};
                }
                ASSERT_EQ(std::vector<uint8_t>(grabbed.begin() + (y * 8 + x) * 4, grabbed.begin() + (y * 8 + x) * 4 + 4),
                    expected)
                    << x << ", " << y;
            }
    }
    // This destination is RGBA8 rather than BGRA, because the counter below watches plain image
    // copies and not blits.
    VKImage* destination = MakeCleared(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, {{0.0f, 1.0f, 0.0f, 1.0f}});
    ASSERT_NE(destination, nullptr);
    ScopedVulkanEntry<vkCmdCopyImage> copies;
    // Column 16 is the first one past the 16-wide pattern, so nothing is left after clipping. The
    // next call covers rows -8 to -5, which are all below it.
    EXPECT_FALSE(RecordGrabIntoImage(*m_CommandBuffer, *m_Manager, *pattern, 16, 0, 4, 4, *destination)) << "wholly outside";
    EXPECT_FALSE(RecordGrabIntoImage(*m_CommandBuffer, *m_Manager, *pattern, 0, -8, 4, 4, *destination)) << "wholly below";
    EXPECT_EQ(copies.Calls(), 0);
}

TEST_F(VKTargetReadbackTest, AMultisampledTargetIsResolvedBeforeItIsGrabbed)
{
    VKImage* target = MakeCleared(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_4_BIT, {{0.2f, 0.4f, 0.6f, 1.0f}});
    VKImage* destination = MakeCleared(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, {{0.0f, 0.0f, 0.0f, 0.0f}});
    ASSERT_NE(target, nullptr);
    ASSERT_NE(destination, nullptr);
    ScopedVulkanEntry<vkCmdResolveImage> resolves;
    // The grab fills only a 4 x 4 corner of the 8 x 8 destination, so the loop can also check that
    // the other pixels keep their cleared zeros.
    ASSERT_TRUE(RecordGrabIntoImage(*m_CommandBuffer, *m_Manager, *target, 0, 0, 4, 4, *destination));
    EXPECT_EQ(resolves.Calls(), 1);
    const std::vector<uint8_t> grabbed = ReadLevel(*destination, 0, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            const std::vector<uint8_t> expected = x < 4 && y < 4 ? std::vector<uint8_t> {51, 102, 153, 255} : std::vector<uint8_t>(4, 0);
            ASSERT_EQ(std::vector<uint8_t>(grabbed.begin() + (y * 8 + x) * 4, grabbed.begin() + (y * 8 + x) * 4 + 4), expected)
                << x << ", " << y;
        }
}
} // namespace
