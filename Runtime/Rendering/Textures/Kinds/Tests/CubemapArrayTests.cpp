// CubemapArray at run time: the cubemap-count limit, the face check that comes first, face offsets
// and the whole-array upload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

using CubemapArrayTest = TextureTestBase;

// 341 is the largest count whose faces fit in 2048 slices: 341 * 6 = 2046, while 342 * 6 = 2052
// goes past the limit. The smallest possible faces, 1 x 1 without mips, keep the total byte size
// far from its own limit, so the cubemap count alone decides the result.
TEST_F(CubemapArrayTest, TheLargestArrayUnder2048SlicesHas341Cubemaps)
{
    CubemapArray* texture = MakeTexture<CubemapArray>();
    EXPECT_TRUE(texture->CreatePixelStorage(1, 1, 341, 4, false));
    EXPECT_EQ(texture->GetSliceCount(), 2046);
    CubemapArray* tooMany = MakeTexture<CubemapArray>();
    LogCapture capture;
    EXPECT_FALSE(tooMany->CreatePixelStorage(1, 1, 342, 4, false));
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string> {"TextureCubeArray has out of range cubemap count (got 342 max supported 341)"});
    // A refused creation must leave the texture as it was, with no cubemap count recorded.
    EXPECT_EQ(tooMany->GetCubemapCount(), 0);
}

// Each row breaks one rule and keeps its other arguments acceptable, so the single expected
// message shows which check refused it.
TEST_F(CubemapArrayTest, CreationRefusalsNameTheCubeArray)
{
    struct Row
    {
        GpuCapabilitiesPreset preset;
        int32_t faceSize, height, count, format;
        const char* message;
    };
    const Row rows[] = {
        {GpuCapabilitiesPreset::kNoArrayTextures, 4, 4, 1, 4, "TextureCubeArray is not supported on this platform/GPU"},
        {GpuCapabilitiesPreset::kLlvmpipeLike, 4, 4, 1, 0, "Invalid texture format (0) for TextureCubeArray"},
        {GpuCapabilitiesPreset::kLlvmpipeLike, 0, 4, 1, 4, "TextureCubeArray has out of range width (got 0 max supported 16384)"},
        {GpuCapabilitiesPreset::kLlvmpipeLike, 4, 16385, 1, 4,
            "TextureCubeArray has out of range height (got 16385 max supported 16384)"},
        // 6 faces of 8192 x 8192 RGBA32 are 1.5 GiB a cubemap.
        {GpuCapabilitiesPreset::kLlvmpipeLike, 8192, 8192, 2, 4, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    for (const Row& row : rows)
    {
        // The message doubles as the row's name when an expectation fails.
        SCOPED_TRACE(row.message);
        UseCaps(row.preset);
        CubemapArray* texture = MakeTexture<CubemapArray>();
        // Declared inside the loop, so every row is compared with its own messages only.
        LogCapture capture;
        EXPECT_FALSE(texture->CreatePixelStorage(row.faceSize, row.height, row.count, row.format, false));
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.message});
        // Refusal has to come before any pixel memory is attached to the texture.
        EXPECT_EQ(texture->GetStorage().data, nullptr);
    }
}

// The pixel calls take the colour count, the colours, the face, the array element and the mip, in
// that order. A bad face must win over a bad element, a bad mip and missing data, so the empty
// texture and the filled one have to log the same message.
TEST_F(CubemapArrayTest, AnInvalidFaceIsReportedBeforeAnythingElse)
{
    CubemapArray* empty = MakeTexture<CubemapArray>();
    CubemapArray* texture = MakeTexture<CubemapArray>();
    // One 2 x 2 cubemap without mips: element 0 and mip 0 are the only valid ones, and four
    // colours fill a level exactly.
    ASSERT_TRUE(texture->CreatePixelStorage(2, 2, 1, 4, false));
    ColorRGBA32 colors[4] = {};
    // The two values just outside the valid faces 0 to 5.
    for (int32_t face : {6, -1})
    {
        for (CubemapArray* target : {empty, texture})
        {
            SCOPED_TRACE(face);
            LogCapture capture;
            // The element and the mip are out of range too; without pixel data as well.
            EXPECT_FALSE(target->GetPixels32(4, colors, face, 5, 9));
            target->SetPixels32(4, colors, face, 5, 9);
            const std::string message = "Invalid CubemapArray face " + std::to_string(face);
            // The message appears twice, once from the read and once from the write; the write
            // returns nothing, so the log is its only evidence.
            EXPECT_EQ(capture.Messages(), (std::vector<std::string> {message, message}));
        }
    }
    LogCapture capture;
    // Face 5 is the last valid one, so these calls get past the face check and reach the later
    // ones: first the element, then the mip, then two kinds of call on a texture without data.
    EXPECT_FALSE(texture->GetPixels32(4, colors, 5, 1, 0));
    EXPECT_FALSE(texture->GetPixels32(4, colors, 5, 0, 1));
    EXPECT_FALSE(empty->GetPixels32(4, colors, 5, 0, 0));
    // Without pixel data a script's mip level is never used to size a level.
    EXPECT_FALSE(empty->GetPixels32(4, colors, 5, 0, -1));
    EXPECT_FALSE(empty->GetPixels32(4, colors, 5, 0, 40));
    const std::string noData = "CubemapArray has no data";
    EXPECT_EQ(capture.Messages(), (std::vector<std::string> {"Invalid CubemapArray array element (has 1 elements, got index 1)",
                                       "Invalid CubemapArray mip level (has 1 mips, got mip 1)", noData, noData, noData}));
}

// Layers run cubemap by cubemap, so a face's layer is element * 6 + face, and each layer holds its
// whole mip chain. Face 2 of element 1 is therefore layer 8, and face 5 of element 1 is layer 11,
// the last of 12.
TEST_F(CubemapArrayTest, FacesLieCubemapAfterCubemapAndUploadInOneCall)
{
    CubemapArray* texture = MakeTexture<CubemapArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 2, 4, true));
    // The offset of level 3, one past the last level, is the size of a full chain: 16 + 4 + 1
    // texels of 4 bytes make 84 bytes.
    const uint64_t faceBytes = ComputeMipLevelOffset(4, 4, 4, 3);
    EXPECT_EQ(texture->GetStorage().layerSize, faceBytes);
    EXPECT_EQ(texture->GetFaceOffset(2, 1), 8 * faceBytes);
    std::vector<ColorRGBA32> colors(16, ColorRGBA32(9, 8, 7, 6));
    texture->SetPixels32(16, colors.data(), 2, 1, 0);
    ColorRGBA32 one(1, 2, 3, 4);
    // The 1 x 1 level of a face still takes one colour.
    texture->SetPixels32(1, &one, 5, 1, 2);
    const uint8_t* bytes = texture->GetStorage().data;
    EXPECT_EQ(bytes[8 * faceBytes], 9);
    // The last byte of layer 7 still has the 0xFF it held before the write, so writing layer 8 did
    // not spill backwards.
    EXPECT_EQ(bytes[8 * faceBytes - 1], 0xFF);
    // The 1 x 1 level ends the chain of layer 11, so its four bytes are the last four of the
    // storage.
    EXPECT_EQ(bytes[12 * faceBytes - 4], 1);
    ColorRGBA32 read;
    EXPECT_TRUE(texture->GetPixels32(1, &read, 5, 1, 2));
    EXPECT_EQ(read.a, 4);

    // Passing false uploads the levels as they stand, without rebuilding them from level 0.
    texture->UpdateImageData(false);
    ASSERT_EQ(m_Device.arrayUploads.size(), 1u);
    const RecordedArrayUpload& upload = m_Device.arrayUploads[0];
    EXPECT_EQ(upload.layerSize, faceBytes);
    EXPECT_EQ(upload.width, 4);
    EXPECT_EQ(upload.layers, 12);
    EXPECT_EQ(upload.mipCount, 3);
    EXPECT_EQ(upload.bytes[8 * faceBytes], 9);
    // A device without cube arrays gets nothing.
    UseCaps(GpuCapabilitiesPreset::kNoArrayTextures);
    texture->UpdateImageData(false);
    EXPECT_EQ(m_Device.arrayUploads.size(), 1u);
}

// Asking for a mip rebuild on a compressed format logs one message but does not cancel the upload:
// the existing levels still reach the device.
TEST_F(CubemapArrayTest, CompressedFacesAreNotRebuilt)
{
    CubemapArray* texture = MakeTexture<CubemapArray>();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 8, 1, 12, true));
    LogCapture capture;
    texture->UpdateImageData(true);
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string> {"Rebuilding mipmaps of compressed CubemapArray textures is not supported"});
    EXPECT_EQ(m_Device.arrayUploads.size(), 1u);
}
