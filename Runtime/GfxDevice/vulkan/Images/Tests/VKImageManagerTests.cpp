/*
 * Drives the image manager on a real device: it creates textures, render targets and copies,
 * uploads data through staging buffers, submits the command buffer and reads the levels back to
 * compare bytes. Vulkan entry points are wrapped for short scopes to record their arguments, count
 * calls or inject failures, and format features are masked to force conversions. The recorders
 * append to file-level vectors, which have to be cleared between uses. Uploads and copies are only
 * recorded into the command buffer, so results exist on the GPU after it has been submitted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Formats/BuiltinImageConversion.h"
#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanImageTestSupport.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
// The observers are plain functions without a user pointer, so what they see goes into these
// shared lists. The fixture clears the first three before each test; the view mappings are cleared
// by the test that uses them.
std::vector<VkImageCreateInfo> g_CreatedImages;
std::vector<VkBufferImageCopy> g_UploadRegions;
std::vector<uint32_t> g_ImageCopyLayers;
std::vector<VkComponentMapping> g_ViewMappings;

// Only notes the mapping and leaves the output handle alone.
VkResult ObserveCreateImageView(VkDevice, const VkImageViewCreateInfo* info, const VkAllocationCallbacks*, VkImageView*)
{
    g_ViewMappings.push_back(info->components);
    return VK_SUCCESS;
}

// Accepts both spellings of an unswizzled channel, IDENTITY or the channel's own name, since
// Vulkan treats them alike.
bool IsIdentityMapping(const VkComponentMapping& mapping)
{
    auto identity = [](VkComponentSwizzle swizzle, VkComponentSwizzle own) {
        return swizzle == VK_COMPONENT_SWIZZLE_IDENTITY || swizzle == own;
    };
    return identity(mapping.r, VK_COMPONENT_SWIZZLE_R) && identity(mapping.g, VK_COMPONENT_SWIZZLE_G) &&
        identity(mapping.b, VK_COMPONENT_SWIZZLE_B) && identity(mapping.a, VK_COMPONENT_SWIZZLE_A);
}

// The create info is copied by value but the pointers inside it are not followed, so after the
// call only its plain members, such as format, flags and extent, may be read.
VkResult ObserveCreateImage(VkDevice, const VkImageCreateInfo* info, const VkAllocationCallbacks*, VkImage*)
{
    g_CreatedImages.push_back(*info);
    return VK_SUCCESS;
}

// Regions of successive calls are appended, so the list is the same whether an upload is recorded
// as one command or several.
void ObserveUpload(VkCommandBuffer, VkBuffer, VkImage, VkImageLayout, uint32_t count, const VkBufferImageCopy* regions)
{
    g_UploadRegions.insert(g_UploadRegions.end(), regions, regions + count);
}

// Adds one entry per region, so the length of the list gives the number of regions and the values
// give the layers each one covers.
void ObserveImageCopy(VkCommandBuffer, VkImage, VkImageLayout, VkImage, VkImageLayout, uint32_t count, const VkImageCopy* regions)
{
    for (uint32_t i = 0; i < count; ++i)
        g_ImageCopyLayers.push_back(regions[i].dstSubresource.layerCount);
}

/// Every layer's every level, tightly packed, layer after layer, with distinct bytes.
std::vector<uint8_t> MakeLevels(uint64_t bytesPerLayer, uint32_t layers, uint8_t seed)
{
    std::vector<uint8_t> data(bytesPerLayer * layers);
    // The factor 7 is odd, so 256 consecutive bytes are all different. The second term shifts the
    // next run of 256, otherwise byte 256 would equal byte 0 and a level read from an offset wrong
    // by a multiple of 256 would pass unnoticed.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(seed + i * 7 + (i >> 8) * 13);
    return data;
}

// Adds up the tightly packed levels of one layer, without any staging padding. The helper sizes a
// single slice, so the depth of the level is multiplied in, halved per mip and never below 1: 8 x
// 4 x 4 RGBA32 with 3 mips is 512 + 64 + 8 = 584 bytes.
uint64_t LayerBytes(VkExtent3D extent, int32_t mips, int32_t textureFormat)
{
    uint64_t bytes = 0;
    for (int32_t mip = 0; mip < mips; ++mip)
        bytes += ComputeMipLevelByteSize(int32_t(extent.width), int32_t(extent.height), textureFormat, mip) *
            std::max(extent.depth >> mip, 1u);
    return bytes;
}

class VKImageManagerTest : public VulkanImageTest
{
protected:
    // Runs once per test, not once per table row, so tests that loop over cases clear the lists
    // again themselves.
    void SetUp() override
    {
        VulkanImageTest::SetUp();
        g_CreatedImages.clear();
        g_UploadRegions.clear();
        g_ImageCopyLayers.clear();
    }

    /// Reads every layer and mip and expects the bytes of the source, level by level.
    void ExpectLevels(VKImage& image, const std::vector<uint8_t>& source, uint64_t bytesPerLayer, int32_t textureFormat)
    {
        for (int32_t layer = 0; layer < image.m_LayerCount; ++layer)
        {
            // Each layer starts at a multiple of the layer size and the offset then walks through
            // its mips, the same order in which MakeLevels and the uploads lay out the data.
            uint64_t offset = uint64_t(layer) * bytesPerLayer;
            for (int32_t mip = 0; mip < image.m_MipCount; ++mip)
            {
                SCOPED_TRACE(testing::Message() << "layer " << layer << " mip " << mip);
                const VkExtent3D extent = image.GetMipExtent(mip);
                // Sized by the texture format of the source, which rounds partial blocks up: a 2 x
                // 2 level of a DXT1 texture is still 8 bytes.
                const uint64_t size = ComputeImageByteSize(int32_t(extent.width), int32_t(extent.height), textureFormat) * extent.depth;
                const std::vector<uint8_t> expected(source.begin() + offset, source.begin() + offset + size);
                const std::vector<uint8_t> read = ReadLevel(image, layer, mip);
                if (textureFormat == 4)
                    EXPECT_TRUE(SameRGBA8(read, expected, extent.width, extent.height));
                else
                    EXPECT_EQ(read, expected);
                offset += size;
            }
        }
    }

    /// Reads mip 0 of layer 0 of a texture held as RGBAHalf and expects each float of the source
    /// converted to a half.
    void ExpectHalvesOf(VKImage& image, const std::vector<float>& floats)
    {
        const std::vector<uint8_t> read = ReadLevel(image, 0, 0);
        // Two bytes are expected for each source float. A wrong size ends this helper before the
        // loop could read past the end, but the calling test carries on.
        ASSERT_EQ(read.size(), floats.size() * 2);
        for (size_t i = 0; i < floats.size(); ++i)
        {
            uint16_t half;
            // Copied out byte by byte, because a pointer into a byte vector may not be read as a
            // uint16_t.
            std::memcpy(&half, &read[i * 2], 2);
            EXPECT_EQ(half, FloatToHalf(floats[i])) << "value " << i << ": " << floats[i];
        }
    }
};

// One texture to upload and read back. The alignment is the number by which every staging offset
// must be divisible.
struct UploadCase
{
    const char* name;
    int32_t dimension;
    uint32_t layers;
    VkExtent3D extent;
    int32_t mips;
    int32_t textureFormat;
    uint64_t alignment;
};

TEST_F(VKImageManagerTest, UploadedTexturesReadBackEqualToTheirSourcesAtAlignedStagingOffsets)
{
    // The alignment is the larger of 4 and the texel size: 8 for RGBAHalf and 16 for RGBAFloat.
    // The Alpha8 row is where padding matters: levels of 15, 2 and 1 bytes packed tightly would
    // start at 0, 15 and 17, while multiples of 4 need 0, 16 and 20.
    const UploadCase cases[] = {
        {"2D RGBA32 with a full mip chain", 2, 1, {64, 64, 1}, 7, 4, 4},
        {"cube RGBA32", 4, 6, {16, 16, 1}, 3, 4, 4},
        {"2D array RGBA32", 5, 4, {8, 4, 1}, 2, 4, 4},
        {"2D RGBAHalf", 2, 1, {8, 8, 1}, 2, 17, 8},
        {"2D RGBAFloat", 2, 1, {4, 4, 1}, 1, 20, 16},
        {"2D Alpha8 of one-byte texels, levels of 15, 2 and 1 bytes", 2, 1, {5, 3, 1}, 3, 1, 4},
    };
    for (const UploadCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const VKTextureFormatMapping held = TextureFormatToVulkan(test.textureFormat, 0);
        // If the device could not sample the format, the manager would convert the data and the
        // byte comparison below would no longer apply.
        ASSERT_TRUE(FormatSupports(held.format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
        g_CreatedImages.clear();
        g_UploadRegions.clear();
        const uint64_t perLayer = LayerBytes(test.extent, test.mips, test.textureFormat);
        const std::vector<uint8_t> source = MakeLevels(perLayer, test.layers, uint8_t(test.textureFormat));
        VKImage* image = nullptr;
        {
            // The hooks live only for the creation, so image and copy calls made while reading
            // back are not recorded.
            ScopedVulkanEntry<vkCreateImage> creates;
            ScopedVulkanEntry<vkCmdCopyBufferToImage> uploads;
            ScopedVulkanEntry<vkCreateImage>::Observe(&ObserveCreateImage);
            ScopedVulkanEntry<vkCmdCopyBufferToImage>::Observe(&ObserveUpload);
            // The source is given as pointer, bytes per layer and layer count. After the extent
            // come the texture format, the colour space, the mip count and additional usage flags.
            image = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, test.dimension, {source.data(), perLayer, test.layers},
                test.extent, test.textureFormat, 0, test.mips, 0));
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->m_Format, held.format);
        EXPECT_EQ(image->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        EXPECT_EQ(image->m_LayerCount, int32_t(test.layers));
        ASSERT_EQ(g_CreatedImages.size(), 1u);
        EXPECT_EQ(g_CreatedImages[0].arrayLayers, test.layers);
        EXPECT_EQ((g_CreatedImages[0].flags & VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT) != 0, test.dimension == 4);
        // One region per layer and mip: the cube with 3 mips needs 18.
        ASSERT_EQ(g_UploadRegions.size(), size_t(test.layers) * test.mips);
        for (size_t i = 0; i < g_UploadRegions.size(); ++i)
        {
            EXPECT_EQ(g_UploadRegions[i].bufferOffset % test.alignment, 0u) << "region " << i;
            if (i > 0)
            {
                // Strictly rising offsets mean that no two levels start at the same place in the
                // staging buffer.
                EXPECT_GT(g_UploadRegions[i].bufferOffset, g_UploadRegions[i - 1].bufferOffset);
            }
        }
        // The copy is only recorded until here; the image has no contents before the submission
        // has finished.
        SubmitAndWait();
        ExpectLevels(*image, source, perLayer, test.textureFormat);
    }
}

TEST_F(VKImageManagerTest, AFormatTheDeviceLacksIsConvertedToTheNextOnItsChain)
{
    // BGRA32 is held as RGBA8 with a swizzle, which an attachment may not have: the attachment
    // takes four 8-bit channels in RGBA order, converted.
    const std::vector<uint8_t> bgra = MakeLevels(4 * 4 * 4, 1, 3);
    // Texture format 14 is BGRA32. The attachment usage is what rules out a swizzled view and
    // forces the conversion.
    VKImage* attachment = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {bgra.data(), bgra.size(), 1}, {4, 4, 1},
        14, 0, 1, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->m_Format, VK_FORMAT_R8G8B8A8_UNORM);
    std::vector<uint8_t> rgba = bgra;
    // The expected result swaps bytes 0 and 2 of each texel, blue with red, and leaves green and
    // alpha in place.
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    SubmitAndWait();
    EXPECT_TRUE(SameRGBA8(ReadLevel(*attachment, 0, 0), rgba, 4, 4));

    // A device that cannot sample 32-bit floats gets RGBAFloat as halves.
    const std::vector<float> floats = {0.0f, 0.5f, -2.0f, 1024.0f, 0.25f, 1.0f, -0.125f, 65504.0f,
        3.0f, 0.75f, -1.0f, 8.0f, 0.0625f, 2.5f, -16.0f, 1.5f};
    // The values above can be held exactly by a half, 65504 being the largest finite one, so
    // rounding plays no part in the comparison.
    std::vector<uint8_t> twoByTwo(floats.size() * 4);
    std::memcpy(twoByTwo.data(), floats.data(), twoByTwo.size());
    VkFormatFeatureFlags floatFeatures = GetVulkanFormatDesc(VK_FORMAT_R32G32B32A32_SFLOAT).properties.optimalTilingFeatures;
    // Removes just the sampled bit and keeps the device's other features, so format 20 is passed
    // over and the chain goes on to the RGBA half format. The mask applies to the shared table for
    // the life of this object.
    ScopedFormatFeatures noFloats(VK_FORMAT_R32G32B32A32_SFLOAT, floatFeatures & ~VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    VKImage* halves = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {twoByTwo.data(), twoByTwo.size(), 1}, {2, 2, 1},
        20, 0, 1, 0));
    ASSERT_NE(halves, nullptr);
    EXPECT_EQ(halves->m_Format, VK_FORMAT_R16G16B16A16_SFLOAT);
    SubmitAndWait();
    ExpectHalvesOf(*halves, floats);
}

TEST_F(VKImageManagerTest, DXT1OnADeviceWithoutBC1IsDecodedToEightBitRGBA)
{
    const VkFormatFeatureFlags bc1 = GetVulkanFormatDesc(VK_FORMAT_BC1_RGB_UNORM_BLOCK).properties.optimalTilingFeatures;
    // Without the sampled bit, texture format 10 falls through its chain to four 8-bit channels,
    // which means the blocks have to be decoded on the CPU.
    ScopedFormatFeatures noBC1(VK_FORMAT_BC1_RGB_UNORM_BLOCK, bc1 & ~VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    // 6 x 4 texels: two blocks across, the second cut at the level's edge.
    const std::vector<uint8_t> blocks = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4, 0x1F, 0x00, 0x00, 0xF8, 0x1B, 0x6C, 0xB1, 0xC6};
    VKImage* texture = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {blocks.data(), blocks.size(), 1}, {6, 4, 1}, 10, 0, 1, 0));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->m_Format, VK_FORMAT_R8G8B8A8_UNORM);
    std::vector<uint8_t> expected(6 * 4 * 4);
    // A decoded block is 4 x 4 texels of 4 bytes, 64 bytes in rows of 16. The decoder itself
    // supplies the expected texels, so the test is about where they land in the image.
    uint8_t decoded[2][64];
    DecodeDXT1Block(blocks.data(), decoded[0]);
    DecodeDXT1Block(blocks.data() + 8, decoded[1]);
    // x / 4 selects the block and x % 4 the column inside it: texel 5 comes from column 1 of the
    // second block. Columns 2 and 3 of that block lie beyond the width of 6 and must be dropped,
    // not wrapped into the next row.
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 6; ++x)
            std::memcpy(&expected[(y * 6 + x) * 4], &decoded[x / 4][(y * 4 + x % 4) * 4], 4);
    SubmitAndWait();
    EXPECT_TRUE(SameRGBA8(ReadLevel(*texture, 0, 0), expected, 6, 4));
}

TEST_F(VKImageManagerTest, FormatsAndDataThatCannotBeUploadedGiveNoImage)
{
    struct RefusedCase
    {
        const char* name;
        int32_t textureFormat;
        uint64_t bytesPerLayer;
        const char* message;
    };
    // 256 bytes are enough for a 4 x 4 level even at 16 bytes a texel, so the first three cases
    // are refused for their format and not for lack of data.
    const std::vector<uint8_t> pixels(4 * 4 * 16, 1);
    const VkFormatFeatureFlags bc3 = GetVulkanFormatDesc(VK_FORMAT_BC3_UNORM_BLOCK).properties.optimalTilingFeatures;
    // A block format the device lacks falls back to four 8-bit channels, which the built-in
    // converters decode only from DXT1: DXT5 is refused. The runner may link the textures
    // subsystem, whose start-up installs full decoders, so the built-in ones are put in place.
    const ImageConversionServices* installed = &GetImageConversionServices();
    // Passing null selects the built-in converters. The pointer to the installed ones has to be
    // taken first.
    SetImageConversionServices(nullptr);
    // Puts the converters back when the test's scope ends, however it is left; they are shared by
    // the whole process.
    struct Reinstall
    {
        const ImageConversionServices* services;
        ~Reinstall() { SetImageConversionServices(services); }
    } reinstall = {installed};
    ScopedFormatFeatures noBC3(VK_FORMAT_BC3_UNORM_BLOCK, bc3 & ~VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    // The log text is compared in full. The two numbers in the format warning are the texture
    // format and the colour space, and a 4 x 4 RGBA32 level needs 64 bytes, so 63 is one short.
    const RefusedCase cases[] = {
        {"a format without a Vulkan row", 21, pixels.size(), "Warning: Unsupported format 21 0, will likely crash!\n"},
        {"a number outside the table", 99, pixels.size(), "Warning: Unsupported format 99 0, will likely crash!\n"},
        {"a block format without a decoder", 12, pixels.size(), "Warning: Unsupported format 12 0, will likely crash!\n"},
        {"a layer shorter than its levels", 4, 63, "Texture upload refused: 63 bytes per layer given, 64 needed.\n"},
    };
    for (const RefusedCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        ConsoleCapture console;
        // Nothing is observed or injected here; the object just counts the calls.
        ScopedVulkanEntry<vkCreateImage> creates;
        EXPECT_EQ(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {pixels.data(), test.bytesPerLayer, 1}, {4, 4, 1},
                      test.textureFormat, 0, 1, 0),
            nullptr);
        EXPECT_EQ(console.Text(), test.message);
        EXPECT_EQ(creates.Calls(), 0) << "refused before an image is made";
    }

    // Without a staging buffer the image made for the contents goes again.
    ScopedVulkanEntry<vkCreateBuffer> buffers;
    ScopedVulkanEntry<vkDestroyImage> destroys;
    // The uploads refused above never got as far as staging, so there is no idle buffer to reuse
    // and this upload has to create one and meets the injected error.
    ScopedVulkanEntry<vkCreateBuffer>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {pixels.data(), 64, 1}, {4, 4, 1}, 4, 0, 1, 0), nullptr);
    // Exactly one destroy: the image was created before the staging buffer was asked for, and
    // returning null without destroying it would leak it.
    EXPECT_EQ(destroys.Calls(), 1);
}

TEST_F(VKImageManagerTest, StagingBuffersAreReusedOnlyOnceTheGPUHasReadThem)
{
    const VkExtent3D extent = {32, 32, 1};
    const uint64_t bytes = 32 * 32 * 4;
    const std::vector<uint8_t> first = MakeLevels(bytes, 1, 1);
    const std::vector<uint8_t> second = MakeLevels(bytes, 1, 2);
    const std::vector<uint8_t> third = MakeLevels(bytes, 1, 3);
    VKImage* images[3] = {};
    {
        // Counts buffer creations across both uploads, so the 2 below means that the second did
        // not take the first one's buffer. Had it done so, both copies would read the second
        // texture's bytes when the commands run.
        ScopedVulkanEntry<vkCreateBuffer> buffers;
        images[0] = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {first.data(), bytes, 1}, extent, 4, 0, 1, 0));
        // Not submitted yet: the first staging buffer is still to be read and must not be refilled.
        images[1] = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {second.data(), bytes, 1}, extent, 4, 0, 1, 0));
        EXPECT_EQ(buffers.Calls(), 2);
    }
    // Submitting and waiting is what makes both staging buffers free for reuse.
    SubmitAndWait();
    {
        ScopedVulkanEntry<vkCreateBuffer> buffers;
        images[2] = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {third.data(), bytes, 1}, extent, 4, 0, 1, 0));
        const std::vector<uint8_t> patch(4 * 4 * 4, 0x5A);
        ASSERT_NE(images[0], nullptr);
        // The patch needs 64 bytes and takes one of the 4096-byte buffers, so a buffer may serve a
        // smaller upload than the one it was made for.
        EXPECT_TRUE(m_Manager->UploadSubImage(*m_CommandBuffer, *images[0], {patch.data(), patch.size(), 1}, 0, {0, 0}, {4, 4, 1}));
        EXPECT_EQ(buffers.Calls(), 0) << "both staging buffers were read: each upload takes one";
    }
    SubmitAndWait();
    ASSERT_NE(images[1], nullptr);
    ASSERT_NE(images[2], nullptr);
    EXPECT_TRUE(SameRGBA8(ReadLevel(*images[1], 0, 0), second, 32, 32));
    EXPECT_TRUE(SameRGBA8(ReadLevel(*images[2], 0, 0), third, 32, 32));
    // The patch covers texels 0 to 3 of rows 0 to 3. A row is 32 x 4 = 128 bytes, of which the
    // first 16 change; the remaining bytes must still be those of the first texture.
    std::vector<uint8_t> patched = first;
    for (uint32_t y = 0; y < 4; ++y)
        std::fill_n(patched.begin() + y * 32 * 4, 4 * 4, uint8_t{0x5A});
    EXPECT_TRUE(SameRGBA8(ReadLevel(*images[0], 0, 0), patched, 32, 32));
}

TEST_F(VKImageManagerTest, AnImageWhoseMemoryFailsTwiceIsDestroyedAndNotReturned)
{
    {
        ScopedVulkanEntry<vkAllocateMemory> allocations;
        ScopedVulkanEntry<vkDestroyImage> destroys;
        // The error stays in force for the retry, so neither the device-local attempt nor the one
        // with any memory type can succeed.
        ScopedVulkanEntry<vkAllocateMemory>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        EXPECT_EQ(m_Manager->CreateImage(2, 1, {64, 64, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1, VK_IMAGE_USAGE_SAMPLED_BIT,
                      VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED),
            nullptr);
        EXPECT_GE(allocations.Calls(), 2) << "device-local first, then any memory";
        EXPECT_EQ(destroys.Calls(), 1) << "the VkImage made before the memory went with it";
        // The texture and render target paths build on the same allocation and must pass the
        // failure on as null, not hand back an image without memory.
        std::vector<uint8_t> pixels(16 * 16 * 4, 5);
        EXPECT_EQ(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {pixels.data(), pixels.size(), 1}, {16, 16, 1}, 4, 0, 1, 0), nullptr);
        EXPECT_EQ(m_Manager->CreateRenderColorImage(2, 1, {16, 16, 1}, 0, 0, 1, 0, VK_SAMPLE_COUNT_1_BIT), nullptr);
    }
    // The injection ended with the scope above. The manager must have kept no trace of the
    // failure, so the call that failed first now works.
    VKImage* image = Keep(m_Manager->CreateImage(2, 1, {64, 64, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1, VK_IMAGE_USAGE_SAMPLED_BIT,
        VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED));
    ASSERT_NE(image, nullptr) << "once memory is there again";
    EXPECT_NE(image->m_Memory.memory, VK_NULL_HANDLE);
    // The manager's sampler cache came up with its default sampler, released at its shutdown.
    ASSERT_NE(m_Manager->GetSamplerCache().GetDefaultSampler(), nullptr);
    EXPECT_NE(m_Manager->GetSamplerCache().GetDefaultSampler()->GetHandle(), VK_NULL_HANDLE);
}

TEST_F(VKImageManagerTest, SizesTheDeviceCannotHoldGiveNoImageAndNoVulkanCall)
{
    const VkPhysicalDeviceLimits* limits = GetVulkanCapabilities().limits;
    ASSERT_NE(limits, nullptr);
    struct SizeCase
    {
        const char* name;
        int32_t dimension;
        int32_t layers;
        VkExtent3D extent;
        int32_t mips;
    };
    // Each row breaks one rule in otherwise acceptable arguments. The limits come from the device,
    // so the rows past a limit use limit + 1 and not a fixed number. 64 x 16 has the mips 64, 32,
    // 16, 8, 4, 2 and 1 wide, seven in all, so 8 is one too many.
    const SizeCase cases[] = {
        {"no width", 2, 1, {0, 16, 1}, 1},
        {"no depth", 3, 1, {16, 16, 0}, 1},
        {"wider than the device's 2D images", 2, 1, {limits->maxImageDimension2D + 1, 16, 1}, 1},
        {"deeper than the device's 3D images", 3, 1, {16, 16, limits->maxImageDimension3D + 1}, 1},
        {"a cube larger than the device's cubes", 4, 6, {limits->maxImageDimensionCube + 1, limits->maxImageDimensionCube + 1, 1}, 1},
        {"more layers than the device has", 5, int32_t(limits->maxImageArrayLayers) + 1, {16, 16, 1}, 1},
        {"a 2D image of some depth", 2, 1, {16, 16, 2}, 1},
        {"a 3D image of several layers", 3, 2, {16, 16, 4}, 1},
        {"mips past the chain of 64 x 16", 2, 1, {64, 16, 1}, 8},
        {"a cube that is not square", 4, 6, {16, 8, 1}, 1},
        {"a cube of five faces", 4, 5, {16, 16, 1}, 1},
    };
    for (const SizeCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        ConsoleCapture console;
        ScopedVulkanEntry<vkCreateImage> creates;
        EXPECT_EQ(m_Manager->CreateImage(test.dimension, test.layers, test.extent, VK_FORMAT_R8G8B8A8_UNORM, test.mips,
                      VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED),
            nullptr);
        // Vulkan makes it invalid usage to ask for an image beyond these limits, so the sizes must
        // be rejected before the driver sees them.
        EXPECT_EQ(creates.Calls(), 0);
        EXPECT_NE(console.Text().find("Image refused"), std::string::npos) << console.Text();
    }
    // A texture's layer count comes from its file: a huge one is refused before any staging
    // layout is laid out for it.
    {
        ConsoleCapture console;
        const std::vector<uint8_t> pixels(4 * 4 * 4, 1);
        // The claimed layer count is the largest int32_t while the data holds a single layer of 64
        // bytes. Working out regions for that many layers would exhaust memory long before any
        // copy.
        EXPECT_EQ(m_Manager->CreateTextureImage(*m_CommandBuffer, 5, {pixels.data(), pixels.size(), 0x7FFFFFFFu}, {4, 4, 1}, 4, 0, 1, 0),
            nullptr);
        EXPECT_NE(console.Text().find("Image refused"), std::string::npos) << console.Text();
    }
    // The largest the device allows of each kind is made.
    VKImage* full = Keep(m_Manager->CreateImage(2, 1, {64, 16, 1}, VK_FORMAT_R8G8B8A8_UNORM, 7, VK_IMAGE_USAGE_SAMPLED_BIT,
        VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED));
    EXPECT_NE(full, nullptr) << "64 x 16 has 7 mips";
    // Dimension 6 is a cube array, which needs a multiple of six layers; 12 make two cubes. Four
    // mips are the full chain of 8 x 8.
    VKImage* cubes = Keep(m_Manager->CreateImage(6, 12, {8, 8, 1}, VK_FORMAT_R8G8B8A8_UNORM, 4, VK_IMAGE_USAGE_SAMPLED_BIT,
        VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED));
    EXPECT_NE(cubes, nullptr) << "two cubes of 8 x 8";
}

TEST_F(VKImageManagerTest, ACopyOnWriteCopyHoldsTheSourceAndTakesSubUploadsInsideItsLevels)
{
    const VkExtent3D extent = {8, 8, 1};
    // 256 + 64 + 16 = 336 bytes for each face.
    const uint64_t perLayer = LayerBytes(extent, 3, 4);
    const std::vector<uint8_t> source = MakeLevels(perLayer, 6, 40);
    VKImage* cube = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 4, {source.data(), perLayer, 6}, extent, 4, 0, 3, 0));
    ASSERT_NE(cube, nullptr);
    VKImage* copy = nullptr;
    {
        ScopedVulkanEntry<vkCmdCopyImage> copies;
        ScopedVulkanEntry<vkCmdCopyImage>::Observe(&ObserveImageCopy);
        // The copy takes its extent, mips and layers from the source image; the caller names the
        // dimension and the texture format.
        copy = Keep(m_Manager->CopyToNewImage(*m_CommandBuffer, *cube, 4, 4, 0));
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(g_ImageCopyLayers, (std::vector<uint32_t>{6, 6, 6})) << "one region per mip over all six faces";
    EXPECT_EQ(copy->m_Layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) << "ready for the upload that follows";
    // The source goes through a transfer layout for the copy and must come back to the one it is
    // sampled in, as it stays in use.
    EXPECT_EQ(cube->m_Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    SubmitAndWait();
    ExpectLevels(*copy, source, perLayer, 4);

    // A 2 x 2 patch into mip 1 of the first face at (1, 2).
    const std::vector<uint8_t> patch(2 * 2 * 4, 0xAB);
    // Mip 1 is 4 x 4, so a 2 x 2 box at (1, 2) ends exactly at the lower edge and is still inside.
    ASSERT_TRUE(m_Manager->UploadSubImage(*m_CommandBuffer, *copy, {patch.data(), patch.size(), 1}, 1, {1, 2}, {2, 2, 1}));
    EXPECT_EQ(copy->m_Layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Mip 1 of the first face follows the 256 bytes of mip 0 and is 64 bytes long. Within it,
    // texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    std::vector<uint8_t> expected(source.begin() + 8 * 8 * 4, source.begin() + 8 * 8 * 4 + 4 * 4 * 4);
    for (uint32_t y = 2; y < 4; ++y)
        for (uint32_t x = 1; x < 3; ++x)
            std::fill_n(expected.begin() + (y * 4 + x) * 4, 4, uint8_t{0xAB});
    EXPECT_TRUE(SameRGBA8(ReadLevel(*copy, 0, 1), expected, 4, 4));

    // A texture held in another format than its own (BGRA32 of an attachment is held converted
    // to RGBA, without the swizzle): the copy takes the format and mapping the source holds. A
    // format the source's texels cannot be copied into gives no copy and records nothing.
    const std::vector<uint8_t> bgra = MakeLevels(4 * 4 * 4, 1, 21);
    VKImage* converted = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {bgra.data(), bgra.size(), 1}, {4, 4, 1}, 14, 0,
        1, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->m_Format, VK_FORMAT_R8G8B8A8_UNORM);
    VKImage* convertedCopy = nullptr;
    {
        ScopedVulkanEntry<vkCreateImageView> views;
        ScopedVulkanEntry<vkCreateImageView>::Observe(&ObserveCreateImageView);
        // The fixture does not clear this list, so views recorded earlier have to be removed here.
        g_ViewMappings.clear();
        convertedCopy = Keep(m_Manager->CopyToNewImage(*m_CommandBuffer, *converted, 2, 14, 0));
    }
    ASSERT_NE(convertedCopy, nullptr);
    EXPECT_EQ(convertedCopy->m_Format, converted->m_Format);
    // Without this check the loop below would pass even if no view had been recorded.
    ASSERT_FALSE(g_ViewMappings.empty());
    for (const VkComponentMapping& mapping : g_ViewMappings)
        EXPECT_TRUE(IsIdentityMapping(mapping)) << "the copy's texels are in RGBA order already";
    SubmitAndWait();
    EXPECT_EQ(ReadLevel(*convertedCopy, 0, 0), ReadLevel(*converted, 0, 0));
    {
        ScopedVulkanEntry<vkCmdCopyImage> copies;
        ScopedVulkanEntry<vkCreateImage> creates;
        // Vulkan can copy between images only when their texels have the same size, and the
        // source's are 4 bytes. Neither a copy nor an image creation may be seen, so the formats
        // have to be compared first.
        EXPECT_EQ(m_Manager->CopyToNewImage(*m_CommandBuffer, *converted, 2, 20, 0), nullptr) << "RGBAFloat texels are 16 bytes";
        EXPECT_EQ(copies.Calls(), 0);
        EXPECT_EQ(creates.Calls(), 0);
    }

    struct RefusedUpload
    {
        const char* name;
        int32_t mip;
        VkOffset2D offset;
        VkExtent3D extent;
        uint64_t bytes;
    };
    // The copy has mips 0 to 2, and mip 1 is 4 wide, so a box from 3 to 5 passes its edge. A 2 x 2
    // box of RGBA8 needs 16 bytes, which makes 15 one short.
    const RefusedUpload refused[] = {
        {"a mip past the chain", 3, {0, 0}, {1, 1, 1}, 4},
        {"a box past the level's edge", 1, {3, 0}, {2, 2, 1}, 16},
        {"a negative offset", 0, {-1, 0}, {2, 2, 1}, 16},
        {"data shorter than the box", 0, {0, 0}, {2, 2, 1}, 15},
    };
    for (const RefusedUpload& test : refused)
    {
        SCOPED_TRACE(test.name);
        ScopedVulkanEntry<vkCmdCopyBufferToImage> uploads;
        EXPECT_FALSE(m_Manager->UploadSubImage(*m_CommandBuffer, *copy, {patch.data(), test.bytes, 1}, test.mip, test.offset, test.extent));
        // A refused upload must leave the command buffer without a copy, not just report false.
        EXPECT_EQ(uploads.Calls(), 0);
    }
}

TEST_F(VKImageManagerTest, SubUploadsIntoABlockFormatTakeWholeBlocksOnly)
{
    const VKTextureFormatMapping held = TextureFormatToVulkan(10, 0);
    // The cases below are laid out for 4 x 4 blocks held as blocks; on a device that decodes the
    // texture their offsets would be ordinary texel positions.
    ASSERT_EQ(FormatBlockSize(held.format).width, 4u);
    ASSERT_TRUE(FormatSupports(held.format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
    // 12 x 8 texels: 3 x 2 blocks of 8 bytes; the last column ends at the level's edge.
    const std::vector<uint8_t> blocks = MakeLevels(6 * 8, 1, 9);
    VKImage* texture = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {blocks.data(), blocks.size(), 1}, {12, 8, 1}, 10, 0, 1, 0));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->m_Format, held.format);
    // Four blocks of data, more than the two that the largest case needs, so no case is refused
    // for its size.
    const std::vector<uint8_t> patch(4 * 8, 0x77);
    struct BlockUpload
    {
        const char* name;
        VkOffset2D offset;
        VkExtent3D extent;
        bool accepted;
    };
    // Offsets have to lie on a block corner, and width and height have to be multiples of 4 unless
    // the box ends at the level's edge. A box 3 high starting at row 0 ends at row 3 of 8, which
    // is neither.
    const BlockUpload uploads[] = {
        {"one block at a block corner", {4, 4}, {4, 4, 1}, true},
        {"two blocks across", {0, 0}, {8, 4, 1}, true},
        {"an offset inside a block", {1, 0}, {4, 4, 1}, false},
        {"an offset inside a block row", {0, 2}, {4, 4, 1}, false},
        {"part of a block inside the level", {0, 0}, {2, 4, 1}, false},
        {"part of a block inside the level, vertically", {4, 0}, {4, 3, 1}, false},
    };
    for (const BlockUpload& test : uploads)
    {
        SCOPED_TRACE(test.name);
        ScopedVulkanEntry<vkCmdCopyBufferToImage> copies;
        EXPECT_EQ(m_Manager->UploadSubImage(*m_CommandBuffer, *texture, {patch.data(), patch.size(), 1}, 0, test.offset, test.extent),
            test.accepted);
        EXPECT_EQ(copies.Calls(), test.accepted ? 1 : 0);
    }
    // Runs the two accepted copies on the device, so they are executed and not merely recorded.
    SubmitAndWait();
}

TEST_F(VKImageManagerTest, RenderTargetsTakeTheirFormatsUsageAndSamples)
{
    // Depth format 1 asks for sixteen bits, which is D16 without a stencil part, so the aspect
    // mask must hold depth alone.
    VKImage* depth16 = Keep(m_Manager->CreateRenderDepthImage(2, 1, {8, 8, 1}, 1, 1, VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(depth16, nullptr);
    EXPECT_EQ(depth16->m_Format, VK_FORMAT_D16_UNORM);
    EXPECT_EQ(depth16->m_AspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    // Masking first demands that all bits of the constant are set while allowing further ones.
    EXPECT_EQ(depth16->m_Usage & 0xa3, 0xa3u);
    {
        ConsoleCapture console;
        // Depth format 0 and colour format 27 both resolve to no Vulkan format, so there is
        // nothing to create. The console is captured to keep the expected messages out of the test
        // output.
        EXPECT_EQ(m_Manager->CreateRenderDepthImage(2, 1, {8, 8, 1}, 0, 1, 0, VK_SAMPLE_COUNT_1_BIT), nullptr) << "no depth";
        EXPECT_EQ(m_Manager->CreateRenderColorImage(2, 1, {8, 8, 1}, 27, 0, 1, 0, VK_SAMPLE_COUNT_1_BIT), nullptr) << "no Vulkan format";
    }

    // Vulkan lets a transient attachment be combined with attachment usages only, so the transfer
    // bits that other render targets get have to be left out here.
    VKImage* transient = Keep(m_Manager->CreateRenderColorImage(2, 1, {8, 8, 1}, 0, 0, 1, VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT,
        VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(transient, nullptr) << "a device without lazily allocated memory still gives transient attachments memory";
    EXPECT_EQ(transient->m_Usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 0u);

    VKImage* color = Keep(m_Manager->CreateRenderColorImage(2, 2, {16, 8, 1}, 0, 0, 1, 0, VK_SAMPLE_COUNT_1_BIT));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->m_Usage & 0x93, 0x93u);
    // Takes everything but the sample count from the given image: extent, layer count and
    // dimension must match. The dimension stays 2D even with two layers.
    VKImage* multisampled = Keep(m_Manager->CreateImageLike(*color, VK_SAMPLE_COUNT_4_BIT, 0));
    ASSERT_NE(multisampled, nullptr);
    EXPECT_EQ(multisampled->m_Samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(multisampled->m_LayerCount, 2);
    EXPECT_EQ(multisampled->m_Dimension, kVKImageDimension2D);
    EXPECT_EQ(multisampled->m_Extent.width, 16u);
    EXPECT_NE(multisampled->m_MainView, VK_NULL_HANDLE);

    // The extent passed in wins over the source's 16 x 8. The usage is compared as a whole, so a
    // resolve image must carry the two transfer bits and no others.
    VKImage* resolve = Keep(m_Manager->CreateResolveImage(*color, {4, 4, 1}, false));
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(resolve->m_Extent.width, 4u);
    EXPECT_EQ(resolve->m_Usage, VkImageUsageFlags(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    // Clears the optimal features of a format that the images above need, so it has to come after
    // them.
    ScopedFormatFeatures noAttachment(VK_FORMAT_R8G8B8A8_UNORM, 0);
    EXPECT_EQ(m_Manager->CreateResolveImage(*color, {0, 0, 0}, false), nullptr) << "the format cannot be a colour attachment";
}

// The sRGB views of a linear storage image need the device extension that lets a view narrow its usage.
class VKImageManagerMaintenance2Test : public VKImageManagerTest
{
protected:
    void SetUp() override
    {
        // The list of extensions is read when the device is created, so the request has to come
        // before the base SetUp, which brings the context up.
        VKContext::AddDeviceExtension(VK_KHR_MAINTENANCE_2_EXTENSION_NAME);
        VKImageManagerTest::SetUp();
    }
};

TEST_F(VKImageManagerMaintenance2Test, AStorageSRGBRenderTextureIsLinearWithAnSRGBMainView)
{
    ASSERT_TRUE(VKContext::IsDeviceExtensionEnabled(VK_KHR_MAINTENANCE_2_EXTENSION_NAME));
    VKImage* image = nullptr;
    {
        ScopedVulkanEntry<vkCreateImage> creates;
        ScopedVulkanEntry<vkCreateImage>::Observe(&ObserveCreateImage);
        // Render format 0 in colour space 1 asks for sRGB, which storage images commonly do not
        // support. So the image is created in the linear format, marked mutable so that views may
        // use another format, and its main view reads it as sRGB.
        image = Keep(m_Manager->CreateRenderColorImage(2, 1, {8, 8, 1}, 0, 1, 1, VK_IMAGE_USAGE_STORAGE_BIT, VK_SAMPLE_COUNT_1_BIT));
    }
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(g_CreatedImages.size(), 1u);
    EXPECT_EQ(g_CreatedImages[0].format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(g_CreatedImages[0].flags & VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT, 0u);
    // m_Format names the sRGB format seen through the main view and not the linear one the image
    // was created with.
    EXPECT_EQ(image->m_Format, VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_NE(image->m_StorageView, VK_NULL_HANDLE);
    // Asking for the storage view of the first mip and layer must give the one already made, not a
    // second view.
    EXPECT_EQ(image->GetView(kVKImageViewStorage, 0, 0, 0), image->m_StorageView);
}
} // namespace

namespace
{
TEST_F(VKImageManagerTest, SRGBTexturesAreHeldInTheirSRGBFormatAndFormatsWithoutOneIgnoreTheFlag)
{
    struct ColourSpaceCase
    {
        const char* name;
        int32_t textureFormat;
        VkFormat held;
    };
    // For Alpha8 the table lookup with colour space 1 finds nothing, so the manager has to retry
    // with the linear format instead of refusing the texture. Only RGBA32 has an sRGB form among
    // these rows.
    const ColourSpaceCase cases[] = {
        {"RGBA32 in sRGB", 4, VK_FORMAT_R8G8B8A8_SRGB},
        {"Alpha8 has no sRGB form", 1, VK_FORMAT_R8_UNORM},
        {"RGBAHalf has no sRGB form", 17, VK_FORMAT_R16G16B16A16_SFLOAT},
        {"RGBAFloat has no sRGB form", 20, VK_FORMAT_R32G32B32A32_SFLOAT},
    };
    const VkExtent3D extent = {4, 4, 1};
    for (const ColourSpaceCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const uint64_t bytes = LayerBytes(extent, 1, test.textureFormat);
        const std::vector<uint8_t> source = MakeLevels(bytes, 1, uint8_t(test.textureFormat));
        // Captured so that a failure below can show what the manager logged.
        ConsoleCapture console;
        VKImage* image = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {source.data(), bytes, 1}, extent,
            test.textureFormat, 1, 1, 0));
        ASSERT_NE(image, nullptr) << console.Text();
        EXPECT_EQ(image->m_Format, test.held);
        SubmitAndWait();
        EXPECT_EQ(ReadLevel(*image, 0, 0), source) << "copied as they are: the colour space is the sampler's business";
    }
}

TEST_F(VKImageManagerTest, BlockLevelsSmallerThanABlockAreCopiedByTheirOwnSizeAsOneBlock)
{
    // DXT1 8 x 8 with 4 mips: 2 x 2 blocks, then one 8-byte block for each of 4 x 4, 2 x 2 and 1 x 1,
    // which Vulkan addresses by the level's size in texels (a block-sized box would pass its edge).
    const VKTextureFormatMapping held = TextureFormatToVulkan(10, 0);
    // The block sizes and offsets checked below hold only if the texture is kept as BC1 and not
    // decoded to RGBA8.
    ASSERT_TRUE(FormatSupports(held.format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
    const VkExtent3D extent = {8, 8, 1};
    const uint64_t perLayer = LayerBytes(extent, 4, 10);
    // 8 x 8 is four blocks of 8 bytes, and each smaller level still takes a whole block, 56 bytes
    // in all.
    ASSERT_EQ(perLayer, 32u + 8 + 8 + 8);
    const std::vector<uint8_t> source = MakeLevels(perLayer, 1, 17);
    VKImage* texture = nullptr;
    {
        ScopedVulkanEntry<vkCmdCopyBufferToImage> uploads;
        ScopedVulkanEntry<vkCmdCopyBufferToImage>::Observe(&ObserveUpload);
        texture = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 2, {source.data(), perLayer, 1}, extent, 10, 0, 4, 0));
    }
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(g_UploadRegions.size(), 4u);
    const VkExtent3D extents[4] = {{8, 8, 1}, {4, 4, 1}, {2, 2, 1}, {1, 1, 1}};
    // The level sizes are multiples of the 8-byte block, so the levels follow each other without
    // padding.
    const VkDeviceSize offsets[4] = {0, 32, 40, 48};
    for (size_t mip = 0; mip < 4; ++mip)
    {
        SCOPED_TRACE(testing::Message() << "mip " << mip);
        EXPECT_EQ(g_UploadRegions[mip].imageSubresource.mipLevel, mip);
        EXPECT_EQ(g_UploadRegions[mip].bufferOffset, offsets[mip]);
        // The region must name 2 x 2 and 1 x 1 for the last two mips although the buffer holds a
        // full block for each.
        EXPECT_EQ(g_UploadRegions[mip].imageExtent.width, extents[mip].width);
        EXPECT_EQ(g_UploadRegions[mip].imageExtent.height, extents[mip].height);
    }
    SubmitAndWait();
    ExpectLevels(*texture, source, perLayer, 10);

    // Its copy-on-write copy and a sub-upload of the whole 2 x 2 level take the same sizes.
    VKImage* copy = Keep(m_Manager->CopyToNewImage(*m_CommandBuffer, *texture, 2, 10, 0));
    ASSERT_NE(copy, nullptr);
    const std::vector<uint8_t> block(8, 0x3C);
    // A box of 2 x 2 is no multiple of the block, yet it is accepted because it reaches the edge
    // of mip 2 on both axes.
    EXPECT_TRUE(m_Manager->UploadSubImage(*m_CommandBuffer, *copy, {block.data(), block.size(), 1}, 2, {0, 0}, {2, 2, 1}));
    EXPECT_FALSE(m_Manager->UploadSubImage(*m_CommandBuffer, *copy, {block.data(), block.size(), 1}, 2, {0, 0}, {4, 4, 1}))
        << "a block-sized box passes the level's edge";
    SubmitAndWait();
    std::vector<uint8_t> expected = source;
    // Mip 2 starts at byte 40, after 32 bytes for mip 0 and 8 for mip 1. The levels around it must
    // be unchanged.
    std::fill_n(expected.begin() + 40, 8, uint8_t{0x3C});
    ExpectLevels(*copy, expected, perLayer, 10);

    // A region named by the mip-0 size 8 x 8 is the whole 2 x 2 level at mip 2.
    {
        ScopedVulkanEntry<vkCmdCopyImage> copies;
        // Offsets and extent are given in mip-0 texels and scaled down to the mip: 8 >> 2 = 2.
        // Copying the source's block back replaces the 0x3C bytes written above.
        VKImage::CopyRegion(*m_CommandBuffer, *texture, 0, 2, {0, 0, 0}, {8, 8, 1}, *copy, 0, 2, {0, 0, 0});
        EXPECT_EQ(copies.Calls(), 1);
    }
    EXPECT_EQ(ReadLevel(*copy, 0, 2), std::vector<uint8_t>(source.begin() + 40, source.begin() + 48));
}
} // namespace

namespace
{
TEST_F(VKImageManagerTest, AVolumeTextureUploadsEveryDepthSliceOfEveryLevelAsItIsOrConverted)
{
    // 8 x 4 x 4 with 3 mips: levels of depth 4, 2 and 1.
    const VkExtent3D extent = {8, 4, 4};
    const uint64_t perLayer = LayerBytes(extent, 3, 4);
    // 512 bytes for the first level, 64 for the second and 8 for the third, since depth is halved
    // along with width and height.
    ASSERT_EQ(perLayer, 8u * 4 * 4 * 4 + 4 * 2 * 2 * 4 + 2 * 1 * 1 * 4);
    const std::vector<uint8_t> source = MakeLevels(perLayer, 1, 61);
    VKImage* volume = nullptr;
    {
        ScopedVulkanEntry<vkCreateImage> creates;
        ScopedVulkanEntry<vkCreateImage>::Observe(&ObserveCreateImage);
        // A volume has one layer; its slices belong to the extent, so the bytes per layer cover
        // all slices of all levels.
        volume = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 3, {source.data(), perLayer, 1}, extent, 4, 0, 3, 0));
    }
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(g_CreatedImages.size(), 1u);
    EXPECT_EQ(g_CreatedImages[0].imageType, VK_IMAGE_TYPE_3D);
    EXPECT_EQ(g_CreatedImages[0].extent.depth, 4u);
    EXPECT_EQ(volume->m_ImageType, VK_IMAGE_TYPE_3D);
    SubmitAndWait();
    uint64_t offset = 0;
    for (int32_t mip = 0; mip < 3; ++mip)
    {
        const VkExtent3D level = volume->GetMipExtent(mip);
        // Counted from the extent directly and not through the size helpers, so this loop does not
        // repeat their arithmetic.
        const uint64_t size = uint64_t(level.width) * level.height * level.depth * 4;
        EXPECT_EQ(ReadLevel(*volume, 0, mip), std::vector<uint8_t>(source.begin() + offset, source.begin() + offset + size))
            << "mip " << mip << " of depth " << level.depth;
        offset += size;
    }

    // RGBAFloat on a device without 32-bit float sampling: each slice of 2 x 1 x 2 converted to halves.
    const std::vector<float> floats = {0.5f, 1.0f, -2.0f, 4.0f, 0.25f, 8.0f, -0.5f, 1.5f,
        3.0f, -1.0f, 0.125f, 2.0f, 16.0f, 0.75f, -4.0f, 1.25f};
    std::vector<uint8_t> bytes(floats.size() * 4);
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    const VkFormatFeatureFlags floatFeatures = GetVulkanFormatDesc(VK_FORMAT_R32G32B32A32_SFLOAT).properties.optimalTilingFeatures;
    ScopedFormatFeatures noFloats(VK_FORMAT_R32G32B32A32_SFLOAT, floatFeatures & ~VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    // 2 x 1 x 2 texels of 4 floats are the 16 values above, 8 to a slice. Reading the level back
    // returns both slices, so a conversion that stopped after the first would be noticed.
    VKImage* halves = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, 3, {bytes.data(), bytes.size(), 1}, {2, 1, 2}, 20, 0, 1, 0));
    ASSERT_NE(halves, nullptr);
    EXPECT_EQ(halves->m_Format, VK_FORMAT_R16G16B16A16_SFLOAT);
    SubmitAndWait();
    ExpectHalvesOf(*halves, floats);
}
} // namespace

namespace
{
// Not cleared by the fixture, so the loop that uses it clears it for each case.
std::vector<VkImageViewType> g_ViewTypes;

// Records the type of each view in creation order, so the list also shows how many views were
// made.
VkResult ObserveViewType(VkDevice, const VkImageViewCreateInfo* info, const VkAllocationCallbacks*, VkImageView*)
{
    g_ViewTypes.push_back(info->viewType);
    return VK_SUCCESS;
}

TEST_F(VKImageManagerTest, EachDimensionGetsItsImageKindAndMainViewTypeAndHoldsItsLayers)
{
    struct DimensionCase
    {
        const char* name;
        int32_t dimension;
        uint32_t layers;
        VkExtent3D extent;
        VkImageType type;
        bool cubeCompatible;
        VkImageViewType view;
    };
    // Cubes are 2D images to Vulkan, with six layers per cube and the cube-compatible flag; a 2D
    // array has the same image type but must not carry that flag. The view type is what tells the
    // kinds apart for a shader.
    const DimensionCase cases[] = {
        {"2D", 2, 1, {8, 8, 1}, VK_IMAGE_TYPE_2D, false, VK_IMAGE_VIEW_TYPE_2D},
        {"3D", 3, 1, {8, 8, 2}, VK_IMAGE_TYPE_3D, false, VK_IMAGE_VIEW_TYPE_3D},
        {"cube", 4, 6, {8, 8, 1}, VK_IMAGE_TYPE_2D, true, VK_IMAGE_VIEW_TYPE_CUBE},
        {"2D array", 5, 3, {8, 8, 1}, VK_IMAGE_TYPE_2D, false, VK_IMAGE_VIEW_TYPE_2D_ARRAY},
        {"cube array", 6, 12, {8, 8, 1}, VK_IMAGE_TYPE_2D, true, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY},
    };
    for (const DimensionCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const uint64_t perLayer = LayerBytes(test.extent, 1, 4);
        // The seed depends on the dimension, 58 for 2D and 87 for 3D, so contents left over from
        // the previous case would not pass for this one's.
        const std::vector<uint8_t> source = MakeLevels(perLayer, test.layers, uint8_t(test.dimension * 29));
        g_CreatedImages.clear();
        g_ViewTypes.clear();
        VKImage* image = nullptr;
        {
            ScopedVulkanEntry<vkCreateImage> creates;
            ScopedVulkanEntry<vkCreateImage>::Observe(&ObserveCreateImage);
            ScopedVulkanEntry<vkCreateImageView> views;
            ScopedVulkanEntry<vkCreateImageView>::Observe(&ObserveViewType);
            image = Keep(m_Manager->CreateTextureImage(*m_CommandBuffer, test.dimension, {source.data(), perLayer, test.layers},
                test.extent, 4, 0, 1, 0));
        }
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(g_CreatedImages.size(), 1u);
        EXPECT_EQ(g_CreatedImages[0].imageType, test.type);
        EXPECT_EQ(g_CreatedImages[0].arrayLayers, test.layers);
        EXPECT_EQ((g_CreatedImages[0].flags & VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT) != 0, test.cubeCompatible);
        // Comparing whole lists checks the type and the number of views at once.
        EXPECT_EQ(g_ViewTypes, std::vector<VkImageViewType>{test.view}) << "one main view, no sub-views for a texture";
        SubmitAndWait();
        // Layers are read one by one because swapped or repeated layers would not show in the
        // creation arguments checked above. With a single mip, layer n starts at n times the layer
        // size.
        for (uint32_t layer = 0; layer < test.layers; ++layer)
            EXPECT_EQ(ReadLevel(*image, int32_t(layer), 0),
                std::vector<uint8_t>(source.begin() + layer * perLayer, source.begin() + (layer + 1) * perLayer))
                << "layer " << layer;
    }
}
} // namespace
