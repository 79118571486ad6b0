// Texture2D pixel access on the recording device: the pixel-data and image checks with their
// messages, copy on write against what the device holds, whole levels of block formats, the
// block writes and the render-target read-back with clipping, all with positions near 2^31.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Textures/Compression/CrunchContainer.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
class Texture2DPixelsTest : public TextureTestBase
{
protected:
    // Makes a readable texture with one level and one image. The bytes are cleared here so that
    // tests may compare untouched texels with 0, whatever the new storage contained.
    Texture2D* MakeRGBA32(int32_t width, int32_t height, const char* name = "pixels")
    {
        Texture2D* texture = MakeTexture2D();
        texture->SetName(name);
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, 4, 0, 1, -1, 0));
        std::memset(texture->GetPixelData()->GetBytes(), 0, size_t(width) * size_t(height) * 4);
        return texture;
    }
};

constexpr ByteColorRGBA kPixelsTestRed = {255, 0, 0, 255};
} // namespace

// A read without data returns white, whose channels add up to 4, and only the first one is logged.
TEST_F(Texture2DPixelsTest, ReadsWithoutDataAreWhiteAndReportedOncePerTexture)
{
    Texture2D* texture = MakeTexture2D();
    texture->SetName("blank");
    LogCapture capture;
    // Both kinds of read are repeated, so the single message expected below shows that they share
    // one record of having reported.
    for (int i = 0; i < 3; ++i)
    {
        const FloatColorRGBA c = texture->GetPixel(0, 1, 1);
        EXPECT_EQ(c.r + c.g + c.b + c.a, 4.0f);
        const FloatColorRGBA b = texture->GetPixelBilinear(0, 0.5f, 0.5f);
        EXPECT_EQ(b.r + b.g + b.b + b.a, 4.0f);
    }
    // Comparing the complete list, not searching it, is what proves that nothing was logged twice.
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Texture 'blank' has no data"});
    // Stops the test if the log is empty, as indexing an empty vector is undefined.
    ASSERT_FALSE(capture.Entries().empty());
    EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());

    // A second texture has to report again with its own name, so the record belongs to the texture
    // and not to the process.
    Texture2D* hidden = MakeTexture2D();
    hidden->SetName("hidden");
    hidden->SetIsReadable(false);
    LogCapture notReadable;
    hidden->GetPixel(0, 0, 0);
    hidden->GetPixel(0, 0, 0);
    EXPECT_EQ(notReadable.Messages(),
        std::vector<std::string> {"Texture 'hidden' is not readable, the texture memory can not be accessed from scripts. "
                                  "You can make the texture readable in the Texture Import Settings."});
}

TEST_F(Texture2DPixelsTest, AnImageOutsideTheTextureIsNamedWithTheValidRange)
{
    Texture2D* texture = MakeRGBA32(4, 4);
    const FloatColorRGBA green = {0.0f, 1.0f, 0.0f, 1.0f};
    LogCapture capture;
    // The texture has one image, so 1 and -1 are the nearest wrong indices on either side.
    // SetPixel and GetPixel take the image first, GetPixels takes it last.
    texture->SetPixel(1, 0, 0, green);
    const FloatColorRGBA read = texture->GetPixel(-1, 0, 0);
    FloatColorRGBA rectangle[4];
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, rectangle, 3));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string> {"SetPixel called on an undefined image (valid values are 0 - 0",
                                      "GetPixel called on an undefined image (valid values are 0 - 0",
                                      "GetPixels called on an undefined image (valid values are 0 - 0"}));
    // The refused read is white, and byte 1, the green of texel (0, 0), is still 0: the write to
    // image 1 did not fall back to image 0.
    EXPECT_EQ(read.r, 1.0f);
    EXPECT_EQ(texture->GetPixelData()->GetBytes()[1], 0);
}

TEST_F(Texture2DPixelsTest, PixelsAndBilinearSamplesFollowTheWrapModes)
{
    Texture2D* texture = MakeRGBA32(4, 4);
    texture->SetPixel(0, 5, 1, {1.0f, 0.0f, 0.0f, 1.0f}); // repeat: texel (1, 1)
    EXPECT_EQ(texture->GetPixel(0, 1, 1).r, 1.0f);
    // From here on u clamps while v still repeats, so the checks below also show that the axes are
    // handled separately.
    texture->GetSettingsForWrite().m_WrapU = 1;
    // Clamping sends x = 9 to 3; repeating would have given 9 - 8 = 1.
    texture->SetPixel(0, 9, 2, {0.0f, 0.0f, 1.0f, 1.0f}); // clamp: texel (3, 2)
    EXPECT_EQ(texture->GetPixel(0, 3, 2).b, 1.0f);
    EXPECT_EQ(texture->GetPixel(0, 100, 2).b, 1.0f);
    // Halfway between texel (1, 1) (red) and (2, 1) (black), on row 1 (texel corners at i / 4).
    const FloatColorRGBA between = texture->GetPixelBilinear(0, 1.5f / 4.0f, 1.0f / 4.0f);
    EXPECT_NEAR(between.r, 0.5f, 1.0f / 255.0f);
    // A script's coordinates far outside the texture are wrapped (v) or clamped (u) like near ones.
    texture->SetPixel(0, 3, 0, {0.0f, 1.0f, 0.0f, 1.0f});
    // u = 1 is column 4, clamped to 3, which was just made green. It is the reference for the
    // distant positions below.
    const FloatColorRGBA near = texture->GetPixelBilinear(0, 1.0f, 0.0f);
    EXPECT_EQ(near.g, 1.0f);
    // Multiplied by 4, these values are still finite and are multiples of 4, so v wraps exactly to
    // row 0 with no fraction. fabs keeps u beyond the right edge, so it clamps to column 3.
    for (const float far : {1.0e9f, -1.0e9f, 3.0e37f})
    {
        SCOPED_TRACE(far);
        const FloatColorRGBA sample = texture->GetPixelBilinear(0, std::fabs(far), far);
        EXPECT_EQ(sample.g, near.g);
        EXPECT_EQ(sample.r, near.r);
    }
    // NaN and infinite coordinates only have to return; their colours are not compared.
    texture->GetPixelBilinear(0, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    texture->GetPixelBilinear(0, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN());
}

TEST_F(Texture2DPixelsTest, RectangleWritesCheckTheirSizeMipAndImage)
{
    Texture2D* texture = MakeRGBA32(4, 4);
    // A copy of all 4 * 4 * 4 bytes, against which each row of the table is checked.
    const std::vector<uint8_t> before(texture->GetPixelData()->GetBytes(), texture->GetPixelData()->GetBytes() + 64);
    const FloatColorRGBA colors[4] = {};
    struct Row
    {
        const char* what;
        int32_t x, y, w, h, mip, image;
        const char* message; // null: nothing reported
    };
    // With one level and one image, index 1 is the first invalid value of each. An empty rectangle
    // is not an error and must stay silent, unlike a negative one.
    const Row rows[] = {
        {"empty", 0, 0, 0, 2, 0, 0, nullptr},
        {"negative width", 0, 0, -1, 2, 0, 0, "Width and height must be positive"},
        {"mip", 0, 0, 2, 2, 1, 0, "Invalid mip level"},
        {"image", 0, 0, 2, 2, 0, 1, "SetPixels called on an undefined image (valid values are 0 - 0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        texture->SetPixels(row.x, row.y, row.w, row.h, 4, colors, row.mip, row.image);
        EXPECT_EQ(capture.Messages(), row.message == nullptr ? std::vector<std::string> {} : std::vector<std::string> {row.message});
        EXPECT_EQ(std::vector<uint8_t>(texture->GetPixelData()->GetBytes(), texture->GetPixelData()->GetBytes() + 64), before);
    }
    // Positions near 2^31 are refused, never wrapped into the level.
    LogCapture capture;
    // 2147483646 + 4 wraps in 32 bits to -2147483646, which would pass as less than the width. One
    // message per call is expected, two in all.
    EXPECT_FALSE(texture->SetPixels(INT32_MAX - 1, 0, 4, 1, 4, colors, 0, 0));
    FloatColorRGBA out[4];
    EXPECT_FALSE(texture->GetPixels(0, INT32_MAX, 1, 4, 0, out, 0));
    EXPECT_EQ(capture.Messages().size(), 2u);
}

// Checks copy on write: once the pixel data has a second owner, a write must go to a new copy and
// leave the shared bytes as they were.
TEST_F(Texture2DPixelsTest, WritesAfterApplyLeaveWhatTheDeviceHoldsUnchanged)
{
    Texture2D* texture = MakeRGBA32(4, 4);
    texture->SetPixel(0, 0, 0, {1.0f, 1.0f, 1.0f, 1.0f});
    texture->Apply(false, false);
    // An assertion, because uploads[0] is read further down.
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    // A threaded device still holds the uploaded pixels: this reference stands for it.
    SharedPixelData* held = texture->GetPixelData();
    // The extra reference makes the data shared, which is the condition for the next write to copy
    // it. It must be given back with Release, after the last use of the pointer.
    held->Retain();
    const std::vector<uint8_t> uploaded(held->GetBytes(), held->GetBytes() + 64);
    const ByteColorRGBA block[4] = {kPixelsTestRed, kPixelsTestRed, kPixelsTestRed, kPixelsTestRed};
    // Two write paths are tried, a single pixel and a block. The first one separates the texture
    // from the shared data and the second has to continue on the copy, since both changes are read
    // back below.
    texture->SetPixel(0, 1, 1, {0.0f, 0.0f, 1.0f, 1.0f});
    texture->SetPixelBlock32(2, 2, 2, 2, 0, block);
    EXPECT_EQ(std::vector<uint8_t>(held->GetBytes(), held->GetBytes() + 64), uploaded);
    EXPECT_EQ(m_Device.uploads[0].bytes, uploaded);
    // The texture now points to other data than the device's, so a pointer fetched before a write
    // must not be used as the texture's current pixels.
    EXPECT_NE(texture->GetPixelData(), held);
    EXPECT_EQ(texture->GetPixel(0, 1, 1).b, 1.0f);
    EXPECT_EQ(texture->GetPixel(0, 3, 3).r, 1.0f);
    held->Release();
    // Still one upload: writes change only the texture's own bytes until Apply is called again.
    EXPECT_EQ(m_Device.uploads.size(), 1u);
}

TEST_F(Texture2DPixelsTest, WholeLevelsOf32BitColoursRoundTripAndCheckTheirCount)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 4, 4, kTexCreateMipMaps, 1, -1, 0));
    // Level 1 of an 8 x 4 texture is 4 x 2, so the count is 8.
    std::vector<ByteColorRGBA> level1(4 * 2);
    for (size_t i = 0; i < level1.size(); ++i)
        level1[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 5), 200};
    texture->SetPixels32(1, level1.data(), int64_t(level1.size()));
    std::vector<ByteColorRGBA> read(level1.size());
    ASSERT_TRUE(texture->GetPixels32(1, read.data(), int64_t(read.size())));
    EXPECT_EQ(std::memcmp(read.data(), level1.data(), read.size() * 4), 0);

    LogCapture capture;
    texture->SetPixels32(1, level1.data(), int64_t(level1.size()) - 1);
    EXPECT_FALSE(texture->GetPixels32(1, read.data(), int64_t(read.size()) - 1));
    // The chain has levels 0 to 3, that is 8 x 4, 4 x 2, 2 x 1 and 1 x 1. Asking for level 4
    // returns false without a message, which is why three failing calls give two messages.
    EXPECT_FALSE(texture->GetPixels32(4, read.data(), int64_t(read.size())));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string> {"SetPixels32 called with invalid number of pixels in the array",
                                      "GetPixels32 failed: insufficent pixel buffer size (7), must be at least 4 x 2"}));
}

// Block formats are decoded in whole 4 x 4 blocks, so a caller must offer room for the rounded-up
// size even when the level is smaller.
TEST_F(Texture2DPixelsTest, ATwoByTwoDXT1LevelFillsAFourByFourDestination)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(2, 2, 10, 0, 1, -1, 0));
    // One block: both end colours pure red (RGB565 0xF800), every index 0.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::memcpy(texture->GetPixelData()->GetBytes(), block, 8);
    // Filled with a colour that the block can't produce, so any texel left unwritten would show.
    std::vector<ByteColorRGBA> destination(16, ByteColorRGBA {1, 2, 3, 4});
    LogCapture capture;
    // 15 would be plenty for the four texels of the level, but is one short of the full block.
    EXPECT_FALSE(texture->GetPixels32(0, destination.data(), 15));
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string> {"GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"});
    ASSERT_TRUE(texture->GetPixels32(0, destination.data(), 16));
    for (const ByteColorRGBA& c : destination)
        EXPECT_TRUE(c.r == 255 && c.g == 0 && c.b == 0 && c.a == 255);

    // An 8 x 8 DXT1 level 2 is 2 x 2 too: decoded through a whole-block scratch image.
    Texture2D* mipped = MakeTexture2D();
    ASSERT_TRUE(mipped->CreatePixelStorage(8, 8, 10, kTexCreateMipMaps, 1, -1, 0));
    SharedPixelData& data = *mipped->GetPixelData();
    // Writes the same block over every level, 32 + 8 + 8 + 8 bytes in total, so no level offset is
    // needed to know what level 2 holds.
    for (uint64_t at = 0; at + 8 <= data.m_ImageSize; at += 8)
        std::memcpy(data.GetBytes() + at, block, 8);
    std::vector<ByteColorRGBA> small(16);
    ASSERT_TRUE(mipped->GetPixels32(2, small.data(), 16));
    // Entry 15 is texel (3, 3), outside the 2 x 2 level, so the smaller level also fills the whole
    // block.
    EXPECT_EQ(small[15].r, 255);
}

TEST_F(Texture2DPixelsTest, ACrunchedLevelIsReadFromADecrunchedCopy)
{
    // One 8 x 8 DXT1 level: four blocks, each of one colour (both end colours equal, indices 0).
    std::vector<uint8_t> blocks(4 * 8, 0);
    // Red, green, blue and white in RGB565. A different colour per block shows up any mistake in
    // the order of the blocks.
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int i = 0; i < 4; ++i)
    {
        std::memcpy(blocks.data() + i * 8, &colours[i], 2);
        std::memcpy(blocks.data() + i * 8 + 2, &colours[i], 2);
    }
    // The container's size is computed first because the writer fills a buffer supplied by the
    // caller.
    std::vector<uint8_t> payload(size_t(CrunchContainerSize(kCrunchKitDXT1, 8, 8, 1, 1)));
    WriteCrunchContainer(kCrunchKitDXT1, 8, 8, 1, 1, blocks.data(), payload.data());
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 8, 28, 0, 1, -1, 0));
    ASSERT_TRUE(texture->LoadRawTextureData(payload.data(), payload.size()));
    std::vector<ByteColorRGBA> read(64);
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), 64));
    // The pixels are stored row by row, 8 to a row, so 7 is texel (7, 0), 7 * 8 is (0, 7) and 63
    // is (7, 7): one from each block.
    EXPECT_EQ(read[0].r, 255);                                  // block (0, 0): red
    EXPECT_EQ(read[7].g, 255);                                  // block (1, 0): green
    EXPECT_EQ(read[7 * 8].b, 255);                              // block (0, 1): blue
    EXPECT_TRUE(read[63].r == 255 && read[63].g == 255);        // block (1, 1): white
    // The texture keeps its crunched bytes.
    EXPECT_EQ(std::memcmp(texture->GetPixelData()->GetBytes(), payload.data(), payload.size()), 0);
}

TEST_F(Texture2DPixelsTest, BlockWritesAreCheckedIn64Bits)
{
    Texture2D* texture = MakeRGBA32(4, 4);
    const std::vector<ByteColorRGBA> colors(16, kPixelsTestRed);
    struct Row
    {
        int32_t x, y, w, h;
    };
    // The first two and the last have an end that wraps to a negative number in 32 bits. The
    // others miss by little: x = -1, and 3 + 2 = 5 on a width of 4.
    const Row refused[] = {{INT32_MAX - 1, 0, 4, 1}, {0, INT32_MAX, 1, 2}, {-1, 0, 1, 1}, {3, 0, 2, 1}, {1, 1, INT32_MAX, 1}};
    for (const Row& row : refused)
    {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << ", " << row.w << " x " << row.h);
        LogCapture capture;
        texture->SetPixelBlock32(row.x, row.y, row.w, row.h, 0, colors.data());
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"SetPixels32 called with invalid number of pixels in the array"});
    }
    // None of the refused writes may have stored anything. This has to run before the valid write
    // below.
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(texture->GetPixelData()->GetBytes()[i], 0) << i;
    // Covers columns 1 to 3 and rows 2 to 3, ending exactly on the edges, since 1 + 3 and 2 + 2
    // are both 4. Texel (0, 3) lies just left of it and must stay black.
    texture->SetPixelBlock32(1, 2, 3, 2, 0, colors.data());
    EXPECT_EQ(texture->GetPixel(0, 3, 3).r, 1.0f);
    EXPECT_EQ(texture->GetPixel(0, 0, 3).r, 0.0f);
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsToTheTargetAndTheTextureAndRefusesOtherFormats)
{
    // The recording device's read-back fills every pixel with its pattern.
    Texture2D* texture = MakeRGBA32(128, 4);
    // The source starts at -10, so 10 of its 100 columns are cut off and 90 remain. They are
    // written from column 4 without a shift, so the pattern is expected in columns 4 to 93.
    texture->ReadPixels(0, -10, 0, 100, 1, 4, 0, false, false);
    const uint8_t* row = texture->GetPixelData()->GetBytes();
    uint32_t pattern = 0;
    for (int32_t x = 0; x < 128; ++x)
    {
        // memcpy reads the four bytes as one number without requiring alignment or breaking the
        // aliasing rules.
        std::memcpy(&pattern, row + x * 4, 4);
        EXPECT_EQ(pattern, x >= 4 && x < 94 ? kTracingPixelPattern : 0u) << x;
    }
    // Sizes near 2^31 are cut at the texture's edge, never wrapped past it.
    Texture2D* small = MakeRGBA32(8, 8);
    // Only 8 - 6 = 2 columns and rows fit, so texels 6 and 7 are written on each axis: (7, 7) has
    // the pattern and (5, 5) is still 0.
    small->ReadPixels(0, 0, 0, INT32_MAX, INT32_MAX, 6, 6, false, false);
    std::memcpy(&pattern, small->GetPixelData()->GetBytes() + (7 * 8 + 7) * 4, 4);
    EXPECT_EQ(pattern, kTracingPixelPattern);
    std::memcpy(&pattern, small->GetPixelData()->GetBytes() + (5 * 8 + 5) * 4, 4);
    EXPECT_EQ(pattern, 0u);

    // With mips asked for, the smaller levels are rebuilt from what was read.
    Texture2D* mipped = MakeTexture2D();
    ASSERT_TRUE(mipped->CreatePixelStorage(8, 8, 4, kTexCreateMipMaps, 1, -1, 0));
    // The whole chain is cleared, so the pattern in level 2 can only come from the rebuild.
    // Averaging equal pixels gives the same pixel, so an exact comparison works.
    std::memset(mipped->GetPixelData()->GetBytes(), 0, size_t(mipped->GetPixelData()->m_ImageSize));
    mipped->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, true);
    std::memcpy(&pattern, mipped->GetPixelData()->GetBytes() + ComputeMipLevelOffset(8, 8, 4, 2), 4);
    EXPECT_EQ(pattern, kTracingPixelPattern);

    Texture2D* dxt5 = MakeTexture2D();
    ASSERT_TRUE(dxt5->CreatePixelStorage(8, 8, 12, 0, 1, -1, 0));
    struct Row
    {
        Texture2D* texture;
        int32_t image, w, dx;
        const char* message;
    };
    // Each row breaks one rule and keeps the rest valid. The target column INT32_MAX has to be
    // reported as out of bounds, and the negative width has a message of its own.
    const Row rows[] = {
        {dxt5, 0, 4, 0, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {small, 0, 4, INT32_MAX, "Trying to read pixels out of bounds"},
        {small, 0, -4, 0, "Negative read pixels rectangle width|height"},
        {small, 1, 4, 0, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
    };
    for (const Row& refusal : rows)
    {
        SCOPED_TRACE(refusal.message);
        LogCapture capture;
        refusal.texture->ReadPixels(refusal.image, 0, 0, refusal.w, 4, refusal.dx, 0, false, false);
        // Each refusal logs exactly one message, so a call must stop at the first check that
        // fails.
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {refusal.message});
    }
}
