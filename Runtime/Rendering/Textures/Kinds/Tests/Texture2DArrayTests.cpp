// Texture2DArray at run time: the creation limits and what a refused creation keeps, the pixel
// calls with their element, mip and count checks, mip rebuilds, uploads and the release rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

using Texture2DArrayTest = TextureTestBase;

// Each row gets a new texture under its own capability preset, so nothing left by an earlier row
// can reach a later one. The message field drives the checks: null means creation must succeed
// without a log entry, anything else is the exact text of the one entry expected.
TEST_F(Texture2DArrayTest, CreationRefusesWhatTheDeviceCannotHoldWithItsMessage)
{
    struct Row
    {
        const char* what;
        GpuCapabilitiesPreset preset;
        int32_t width, height, depth, format;
        const char* message;
    };
    // The slice rows sit on both sides of the limit: 2048 passes and 2049 fails, and 0 is refused
    // with the same wording as too many. The last row keeps width and height at 16384, the largest
    // allowed, so that it gets past the side checks and fails on its total bytes.
    const Row rows[] = {
        {"the most slices", GpuCapabilitiesPreset::kLlvmpipeLike, 4, 4, 2048, 4, nullptr},
        {"one slice more", GpuCapabilitiesPreset::kLlvmpipeLike, 4, 4, 2049, 4,
            "Texture2DArray has out of range depth (got 2049 max supported 2048)"},
        {"no slices", GpuCapabilitiesPreset::kLlvmpipeLike, 4, 4, 0, 4,
            "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {"no array textures", GpuCapabilitiesPreset::kNoArrayTextures, 4, 4, 2, 4,
            "Texture2DArray is not supported on this platform/GPU"},
        {"invalid format", GpuCapabilitiesPreset::kLlvmpipeLike, 4, 4, 2, 37, "Invalid texture format (37) for Texture2DArray"},
        {"too wide", GpuCapabilitiesPreset::kLlvmpipeLike, 16385, 4, 2, 4,
            "Texture2DArray has out of range width (got 16385 max supported 16384)"},
        {"no height", GpuCapabilitiesPreset::kLlvmpipeLike, 4, 0, 2, 4,
            "Texture2DArray has out of range height (got 0 max supported 16384)"},
        // 1 GiB an element: two reach 0x80000000 bytes.
        {"2 GB", GpuCapabilitiesPreset::kLlvmpipeLike, 16384, 16384, 2, 4,
            "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        UseCaps(row.preset);
        Texture2DArray* texture = MakeTexture<Texture2DArray>();
        LogCapture capture;
        const bool created = texture->CreatePixelStorage(row.width, row.height, row.depth, row.format, false);
        EXPECT_EQ(created, row.message == nullptr);
        if (row.message == nullptr)
        {
            EXPECT_TRUE(capture.Empty());
            // A slice here is 4 x 4 texels of 4 bytes without mips, 64 bytes, so 2048 slices take
            // 131072. The 64 fits only this size and format; a passing row with others needs its
            // own figure.
            EXPECT_EQ(texture->GetStorage().dataSize, uint64_t(row.depth) * 64);
            continue;
        }
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, row.message);
        EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());
        EXPECT_EQ(texture->GetStorage().data, nullptr);
    }
}

// Creation has to finish its checks before it touches the texture. The old 4 x 2 array has levels
// of 8, 2 and 1 texels, 44 bytes an element; both refusals must leave that layout and the written
// colours readable.
TEST_F(Texture2DArrayTest, ARefusedCreationKeepsTheOldGeometryAndBlock)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 2, 3, 4, true));
    const std::vector<ColorRGBA32> colors(8, ColorRGBA32(1, 2, 3, 4));
    texture->SetPixels32(8, colors.data(), 2, 0);
    struct Row
    {
        int32_t width, height, depth;
    };
    // Two refusals at different checks: the first size stays within the limit of each side but is
    // too many bytes, the second asks for more slices than the 2048 allowed.
    for (const Row& row : {Row {16384, 16384, 2}, Row {8, 8, 5000}})
    {
        SCOPED_TRACE(row.depth);
        LogCapture capture;
        EXPECT_FALSE(texture->CreatePixelStorage(row.width, row.height, row.depth, 4, true));
        // Had the refused sizes been stored first, these would report them, and a later pixel call
        // would compute offsets past the old block.
        EXPECT_EQ(texture->GetWidth(), 4);
        EXPECT_EQ(texture->GetDepth(), 3);
        EXPECT_EQ(texture->GetMipmapCount(), 3);
        // The last element's last level is where the old geometry ends: still inside the block.
        std::vector<ColorRGBA32> read(8);
        EXPECT_TRUE(texture->GetPixels32(8, read.data(), 2, 0));
        EXPECT_EQ(read[7].a, 4);
        // Level 2 of element 2 is the single texel at byte 2 * 44 + 40 = 128, the last 4 of the
        // block's 132 bytes.
        EXPECT_TRUE(texture->GetPixels32(1, read.data(), 2, 2));
    }
}

TEST_F(Texture2DArrayTest, NewStorageIsWhiteAndTheLoadedStateUploadsItWhole)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 4, 3, 4, true));
    // The offset of level 4, one past the last level, is the size of the whole chain: 32 + 8 + 2 +
    // 1 = 43 texels, 172 bytes. Three elements then reserve 516.
    const uint64_t elementSize = ComputeMipLevelOffset(8, 4, 4, 4);
    EXPECT_EQ(texture->GetMipmapCount(), 4);
    EXPECT_EQ(texture->GetStorage().layerSize, elementSize);
    EXPECT_EQ(texture->GetReservedSize(), int64_t(elementSize * 3));
    texture->ApplyLoadedState(4);
    ASSERT_EQ(m_Device.arrayUploads.size(), 1u);
    const RecordedArrayUpload& upload = m_Device.arrayUploads[0];
    EXPECT_EQ(upload.texture, texture->GetTextureID());
    EXPECT_EQ(upload.layerSize, elementSize);
    EXPECT_EQ(upload.layers, 3);
    EXPECT_EQ(upload.mipCount, 4);
    EXPECT_EQ(upload.bytes, std::vector<uint8_t>(size_t(elementSize * 3), 0xFF));
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture::LookupByTextureID(texture->GetTextureID()), texture);
    // A new texture without storage applies nothing.
    MakeTexture<Texture2DArray>()->ApplyLoadedState(4);
    EXPECT_EQ(m_Device.arrayUploads.size(), 1u);
}

TEST_F(Texture2DArrayTest, PixelCallsAddressTheirElementAndLevelAndCheckIndicesAndCounts)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 2, 4, true));
    // Element 1, level 1 (2 x 2) starts after element 0 and level 0 of element 1.
    const std::vector<ColorRGBA32> colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    texture->SetPixels32(4, colors.data(), 1, 1);
    // An element is 64 + 16 + 4 = 84 bytes, so this points at byte 84 + 64 = 148.
    const uint8_t* level = texture->GetStorage().data + texture->GetStorage().layerSize + 64;
    EXPECT_EQ(std::memcmp(level, colors.data(), 16), 0);
    // Byte 16 belongs to the 1 x 1 level behind, which must still hold its initial white.
    EXPECT_EQ(level[16], 0xFF);

    // A larger buffer is filled up to the level's size and left alone past it.
    std::vector<ColorRGBA32> read(6, ColorRGBA32(0xAA, 0xAA, 0xAA, 0xAA));
    EXPECT_TRUE(texture->GetPixels32(6, read.data(), 1, 1));
    EXPECT_EQ(read[3].r, 13);
    EXPECT_EQ(read[4].r, 0xAA);
    std::vector<ColorRGBAf> floats(4);
    EXPECT_TRUE(texture->GetPixels(4, floats.data(), 1, 1));
    EXPECT_FLOAT_EQ(floats[1].r, 5.0f / 255.0f);

    const ColorRGBAf white(1, 1, 1, 1);
    const std::vector<ColorRGBAf> whites(16, white);
    struct Row
    {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // A write needs exactly the level's count, so 5 colours for 4 texels are refused, while a read
    // needs at least that many. The negative element also passes too few pixels, yet only the
    // element is reported, so that check comes first. The float row claims 15 entries for a buffer
    // of 4, which works only because the call is refused before it writes.
    const Row rows[] = {
        {"element equal to depth", [&] { texture->SetPixels32(4, colors.data(), 2, 1); },
            "Invalid Texture2DArray array element (has 2 elements, got index 2)"},
        {"negative element", [&] { texture->GetPixels32(4, read.data(), -1, 0); },
            "Invalid Texture2DArray array element (has 2 elements, got index -1)"},
        {"mip equal to the mip count", [&] { texture->SetPixels(16, whites.data(), 0, 3); },
            "Invalid Texture2DArray mip level (has 3 mips, got mip 3)"},
        {"one colour too many", [&] { texture->SetPixels32(5, read.data(), 1, 1); },
            "SetPixels32 called with invalid number of pixels in the array"},
        {"short buffer", [&] { texture->GetPixels32(3, read.data(), 1, 1); },
            "GetPixels32 called with insufficient pixel buffer size (3), must be at least 2x2"},
        {"short float buffer", [&] { texture->GetPixels(15, floats.data(), 0, 0); },
            "GetPixels called with insufficient pixel buffer size (15), must be at least 4x4"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        row.call();
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.message});
    }
    EXPECT_EQ(std::memcmp(level, colors.data(), 16), 0) << "a refused call wrote";

    Texture2DArray* empty = MakeTexture<Texture2DArray>();
    LogCapture capture;
    EXPECT_FALSE(empty->GetPixels32(4, read.data(), 0, 0));
    empty->SetPixels32(0, colors.data(), 0, 0);
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Texture2DArray has no data"});
}

TEST_F(Texture2DArrayTest, ApplyRebuildsMipsOfEveryElementButNotOfCompressedFormats)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(2, 2, 2, 4, true));
    // Only element 1 is coloured, so a rebuild that mixed elements or stopped at the first would
    // show in the levels read below. Four equal texels average to exactly themselves, which leaves
    // no rounding to allow for.
    const std::vector<ColorRGBA32> level0(4, ColorRGBA32(40, 80, 120, 160));
    texture->SetPixels32(4, level0.data(), 1, 0);
    texture->UpdateImageData(true);
    ColorRGBA32 top;
    ASSERT_TRUE(texture->GetPixels32(1, &top, 1, 1));
    EXPECT_EQ(top.g, 80);
    ASSERT_TRUE(texture->GetPixels32(1, &top, 0, 1));
    EXPECT_EQ(top.g, 0xFF);
    ASSERT_EQ(m_Device.arrayUploads.size(), 1u);

    // One level gives nothing to rebuild.
    Texture2DArray* single = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(single->CreatePixelStorage(1, 1, 1, 4, true));
    EXPECT_EQ(single->GetMipmapCount(), 1);

    Texture2DArray* compressed = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(compressed->CreatePixelStorage(8, 8, 2, 10, true));
    LogCapture capture;
    compressed->UpdateImageData(true);
    // The refusal covers only the rebuild: the same call still uploads, and the bytes it sends are
    // the initial 0xFF throughout.
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Rebuilding mipmaps of compressed 2DArray textures is not supported"});
    ASSERT_EQ(m_Device.arrayUploads.size(), 2u);
    EXPECT_EQ(m_Device.arrayUploads[1].bytes, std::vector<uint8_t>(m_Device.arrayUploads[1].bytes.size(), 0xFF));
}

TEST_F(Texture2DArrayTest, ADeviceCopyOnlyTextureGivesUpItsPixelsAndKeepsTheDeviceTextureUnlessForced)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 2, 4, false));
    // Marked before the update, because the update is what uploads the pixels and then frees the
    // block. The sizes outlive it: layerSize stays 4 * 4 * 4 = 64.
    texture->MakeDeviceCopyOnly();
    texture->UpdateImageData(false);
    EXPECT_EQ(texture->GetStorage().data, nullptr);
    EXPECT_EQ(texture->GetStorage().layerSize, 64u);
    EXPECT_FALSE(texture->IsReadable());
    texture->UploadPixelsToDevice();
    EXPECT_EQ(m_Device.arrayUploads.size(), 1u);
    texture->ReleaseDeviceTexture(false);
    // An unforced release leaves the device texture alone, as it is now the only copy of the
    // pixels.
    EXPECT_TRUE(m_Device.deleted.empty());
    texture->ReleaseDeviceTexture(true);
    EXPECT_EQ(m_Device.deleted, std::vector<TextureID> {texture->GetTextureID()});
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(Texture2DArrayTest, ADeviceWithoutArrayTexturesNeverReceivesAnUpload)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 2, 4, false));
    // The preset changes after creation because creation itself is refused under it. Each of the
    // three upload routes below then has to do nothing, and without a message.
    UseCaps(GpuCapabilitiesPreset::kNoArrayTextures);
    LogCapture capture;
    texture->ApplyLoadedState(4);
    texture->UpdateImageData(false);
    texture->UploadPixelsToDevice();
    EXPECT_TRUE(capture.Empty());
    EXPECT_TRUE(m_Device.arrayUploads.empty());
}

TEST_F(Texture2DArrayTest, DestroyingAnUploadedTextureDeletesItsDeviceTexture)
{
    Texture2DArray* texture = MakeTexture<Texture2DArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 2, 4, false));
    texture->ApplyLoadedState(4);
    // The ID is taken now because the object is gone when the checks need it.
    const TextureID id = texture->GetTextureID();
    Forget(texture);
    DestroyObjectInstance(texture);
    EXPECT_EQ(m_Device.deleted, std::vector<TextureID> {id});
    // The ID must no longer lead to an object, or the lookup would return a pointer to freed
    // memory.
    EXPECT_EQ(Texture::LookupByTextureID(id), nullptr);
}
