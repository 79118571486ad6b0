// A block-compressed texture uploaded to a Vulkan device that cannot sample its format: the image
// manager converts every level through the graphics-format conversion, which decodes with the
// textures subsystem's block decoders, and each level reads back as that decoder's output. It
// needs both the Vulkan device and the textures subsystem, so it lives with the scene harness,
// the one place allowed to reach both, and joins the Vulkan runner. The validation layer is on.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanImageTestSupport.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/TextureImageConversion.h"

namespace
{
constexpr int32_t kDXT5 = 12;
constexpr int32_t kRGBA32 = 4;

// The destination sizes the decoder was asked for, in call order.
std::vector<std::pair<int32_t, int32_t>> g_DecodedSizes;

bool RecordingDecode(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height, const void* source,
    int32_t destinationWidth, int32_t destinationHeight, void* destination)
{
    g_DecodedSizes.emplace_back(destinationWidth, destinationHeight);
    return GetTextureImageConversionServices().decodeCompressedBlocksToRGBA(sourceFormat, destinationFormat, width,
        height, source, destinationWidth, destinationHeight, destination);
}

// The textures subsystem's converters, with the decoder's calls written down.
ImageConversionServices RecordingServices()
{
    ImageConversionServices services = GetTextureImageConversionServices();
    services.decodeCompressedBlocksToRGBA = &RecordingDecode;
    return services;
}

// Random blocks, so both alpha palettes (six and four interpolated values) and every index occur.
std::vector<uint8_t> RandomBlocks(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (uint8_t& byte : data)
    {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return data;
}

// The decoder's own output for one level: whole blocks decoded, the level's texels kept.
std::vector<uint8_t> DecodeLevel(const uint8_t* blocks, int32_t width, int32_t height)
{
    const int32_t roundedWidth = (width + 3) / 4 * 4;
    const int32_t roundedHeight = (height + 3) / 4 * 4;
    std::vector<uint8_t> whole(size_t(roundedWidth) * roundedHeight * 4);
    EXPECT_TRUE(DecodeCompressedBlocksToPixels(kDXT5, kRGBA32, width, height, blocks, roundedWidth, roundedHeight, whole.data()));
    std::vector<uint8_t> level(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&level[size_t(y) * width * 4], &whole[size_t(y) * roundedWidth * 4], size_t(width) * 4);
    return level;
}

class VKCompressedUploadConversionTest : public VulkanImageTest
{
protected:
    void SetUp() override
    {
        VulkanImageTest::SetUp();
        m_Saved = &GetImageConversionServices();
        SetImageConversionServices(&m_Recording);
        g_DecodedSizes.clear();
    }

    void TearDown() override
    {
        SetImageConversionServices(m_Saved);
        VulkanImageTest::TearDown();
    }

private:
    const ImageConversionServices* m_Saved = nullptr;
    ImageConversionServices m_Recording = RecordingServices();
};

TEST_F(VKCompressedUploadConversionTest, EveryLevelOfADXT5TextureWithoutBC3ReadsBackAsTheDecodersOutput)
{
    // 8 x 12 with 4 levels: 8 x 12, 4 x 6 (half a block row past the grid), 2 x 3 and 1 x 1 (both
    // below one block).
    struct Level
    {
        int32_t width, height;
    };
    const Level levels[] = {{8, 12}, {4, 6}, {2, 3}, {1, 1}};
    std::vector<size_t> offsets;
    size_t bytes = 0;
    for (const Level& level : levels)
    {
        offsets.push_back(bytes);
        bytes += size_t((level.width + 3) / 4) * size_t((level.height + 3) / 4) * 16;
    }
    ASSERT_EQ(bytes, 96u + 32 + 16 + 16);

    struct ColorSpaceCase
    {
        int32_t sRGB;
        VkFormat compressed;
        VkFormat held;
    };
    const ColorSpaceCase cases[] = {
        {0, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM},
        {1, VK_FORMAT_BC3_SRGB_BLOCK, VK_FORMAT_R8G8B8A8_SRGB},
    };
    for (const ColorSpaceCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sRGB " << c.sRGB);
        const VkFormatFeatureFlags features = GetVulkanFormatDesc(c.compressed).properties.optimalTilingFeatures;
        ScopedFormatFeatures noBC3(c.compressed, features & ~VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
        const std::vector<uint8_t> source = RandomBlocks(bytes, 77u + uint32_t(c.sRGB));
        g_DecodedSizes.clear();
        VKImage* texture = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {source.data(), source.size(), 1},
            {8, 12, 1}, kDXT5, c.sRGB, 4, 0));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->m_Format, c.held);
        // Decoded through the graphics-format conversion: each level into whole blocks.
        const std::vector<std::pair<int32_t, int32_t>> blockSizes = {{8, 12}, {4, 8}, {4, 4}, {4, 4}};
        EXPECT_EQ(g_DecodedSizes, blockSizes);
        SubmitAndWait();
        for (size_t mip = 0; mip < std::size(levels); ++mip)
        {
            SCOPED_TRACE(testing::Message() << "mip " << mip << ", " << levels[mip].width << " x " << levels[mip].height);
            const std::vector<uint8_t> expected = DecodeLevel(source.data() + offsets[mip], levels[mip].width, levels[mip].height);
            EXPECT_EQ(ReadLevel(*texture, 0, int32_t(mip)), expected);
        }
    }
}
} // namespace
