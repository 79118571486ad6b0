/*
 * Checks whole-image conversion between pixel formats, and the decoder for single DXT1 blocks, on
 * images of a few texels. Results are compared with literal bytes or with what DecodeDXT1Block and
 * FloatToHalf give for the same input. Destinations are often pre-filled with 0xCD, so that bytes
 * left unwritten or written past the end show up. The converter in use is shared state: the test
 * that installs its own has to restore the built-in one, or the tests after it would run through
 * the wrong converter.
 */
#include "Runtime/GfxDevice/Formats/ImageFormatConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/BuiltinImageConversion.h"
#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
// Block 0xF800 (red) to 0x001F (blue), indices 0, 1, 2, 3 along each row.
const uint8_t kRedToBlue[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
// The same end points swapped choose the three-colour mode: index 3 is black.
const uint8_t kBlueToRed[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};

// The numeric order of the two little-endian 5:6:5 end points selects the mode: 0xF800 above
// 0x001F gives four colours, the reverse gives three. Index byte 0xE4 is 11 10 01 00 in binary and
// is read from the low bits, so each row runs 0, 1, 2, 3 from left to right.
TEST(ImageFormatConversion, DXT1BlocksDecodeInBothColourModes)
{
    uint8_t texels[64];
    DecodeDXT1Block(kRedToBlue, texels);
    // Index 2 lies a third of the way from red to blue, (2 x 255 + 0) / 3 = 170, and index 3 two
    // thirds of the way, 85.
    const uint8_t fourColours[16] = {255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(0, std::memcmp(fourColours, texels + row * 16, 16)) << row;
    DecodeDXT1Block(kBlueToRed, texels);
    // Index 2 is now the midpoint, 255 / 2 cut down to 127. Index 3 is black but keeps alpha 255,
    // so this format decodes it as opaque.
    const uint8_t threeColours[16] = {0, 0, 255, 255, 255, 0, 0, 255, 127, 0, 127, 255, 0, 0, 0, 255};
    EXPECT_EQ(0, std::memcmp(threeColours, texels, 16));
}

TEST(ImageFormatConversion, DXT1ImagesKeepOnlyTheTexelsInsideTheirSize)
{
    // A 6x2 image: two blocks across, the second half outside the image.
    std::vector<uint8_t> blocks(kRedToBlue, kRedToBlue + 8);
    blocks.insert(blocks.end(), kBlueToRed, kBlueToRed + 8);
    std::vector<uint8_t> texels(6 * 2 * 4 + 4, 0xCD);
    ASSERT_TRUE(ConvertImageFormat(kFormatRGBA_DXT1_UNorm, blocks.data(), kFormatR8G8B8A8_UNorm, texels.data(), 6, 2, 1));
    uint8_t first[64], second[64];
    DecodeDXT1Block(kRedToBlue, first);
    DecodeDXT1Block(kBlueToRed, second);
    for (int y = 0; y < 2; ++y)
    {
        // An image row is 6 x 4 = 24 bytes, while a decoded block row is 16. The first block fills
        // 16 bytes of each image row and the second only the 8 left, its other two columns being
        // dropped.
        EXPECT_EQ(0, std::memcmp(texels.data() + y * 24, first + y * 16, 16));
        EXPECT_EQ(0, std::memcmp(texels.data() + y * 24 + 16, second + y * 16, 8));
    }
    EXPECT_EQ(0xCD, texels[48]); // nothing written past the image
}

TEST(ImageFormatConversion, AFormatConvertsIntoItselfByCopy)
{
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> destination(16, 0);
    // The depth of 2 makes this 2 x 1 x 2 texels of 4 bytes, so a copy that stopped after the
    // first slice would leave 8 zeros.
    ASSERT_TRUE(ConvertImageFormat(kFormatR8G8B8A8_SRGB, source.data(), kFormatR8G8B8A8_SRGB, destination.data(), 2, 1, 2));
    EXPECT_EQ(source, destination);
}

TEST(ImageFormatConversion, APairWithoutConverterIsReportedAndZeroFilled)
{
    const std::vector<uint8_t> source(16, 0xAB);
    // Sized by the destination format, 8 bytes a texel, because that is the extent the failed call
    // has to clear.
    std::vector<uint8_t> destination(2 * 2 * 8, 0xCD);
    LogCapture log;
    EXPECT_FALSE(ConvertImageFormat(kFormatRGBA_DXT5_UNorm, source.data(), kFormatR16G16B16A16_SFloat, destination.data(), 2, 2, 1));
    EXPECT_EQ(std::vector<uint8_t>(destination.size(), 0), destination);
    // The message carries the enum's numeric values, so renumbering the formats breaks this check.
    EXPECT_TRUE(log.Contains("ConvertImageFormat: no conversion from graphics format 98 to graphics format 48"));
}

// The converter is a plain function pointer and cannot capture, so it reports through this global,
// which has to be cleared before each use.
bool gHookCalled = false;
bool RecordingConverter(GraphicsFormat, const void*, GraphicsFormat, void*, int32_t, int32_t, int32_t)
{
    gHookCalled = true;
    return true;
}

TEST(ImageFormatConversion, TheInstalledConverterReplacesTheStandIn)
{
    uint8_t texels[64];
    ImageConversionServices services = {};
    services.convertImageFormat = &RecordingConverter;
    // The record is used in place: clearing its member further down takes effect without a second
    // call. It therefore has to stay alive for as long as it is installed.
    SetImageConversionServices(&services);
    gHookCalled = false;
    EXPECT_TRUE(ConvertImageFormat(kFormatRGBA_DXT1_UNorm, kRedToBlue, kFormatR8G8B8A8_UNorm, texels, 4, 4, 1));
    EXPECT_TRUE(gHookCalled);
    // An installed record without a whole-image converter converts nothing.
    services.convertImageFormat = nullptr;
    {
        LogCapture log;
        EXPECT_FALSE(ConvertImageFormat(kFormatRGBA_DXT1_UNorm, kRedToBlue, kFormatR8G8B8A8_UNorm, texels, 4, 4, 1));
        EXPECT_EQ(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(texels, texels + 64));
    }
    // Null brings the built-in converter back. This must happen before the local record goes out
    // of scope.
    SetImageConversionServices(nullptr);
    gHookCalled = false;
    EXPECT_TRUE(ConvertImageFormat(kFormatRGBA_DXT1_UNorm, kRedToBlue, kFormatR8G8B8A8_UNorm, texels, 4, 4, 1));
    EXPECT_FALSE(gHookCalled);
    EXPECT_EQ(GetImageConversionServices().convertImageFormat, &ConvertImageFormatBuiltin);
}

TEST(ImageFormatConversion, TheFourBasicFormatsConvertWholeImagesSliceBySlice)
{
    // Two 1 x 1 slices: (1, 0.5, 0, 1) and (0, 0.2, 0.8, 0.4).
    const float values[8] = {1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.2f, 0.8f, 0.4f};
    std::vector<uint8_t> halves(16, 0xCD);
    ASSERT_TRUE(ConvertImageFormat(kFormatR32G32B32A32_SFloat, values, kFormatR16G16B16A16_SFloat, halves.data(), 1, 1, 2));
    for (int i = 0; i < 8; ++i)
    {
        uint16_t half;
        std::memcpy(&half, &halves[i * 2], 2);
        // Exact equality holds the image path to the same rounding as the scalar helper.
        EXPECT_EQ(half, FloatToHalf(values[i])) << i;
    }
    std::vector<uint8_t> bgra(8, 0xCD);
    ASSERT_TRUE(ConvertImageFormat(kFormatR16G16B16A16_SFloat, halves.data(), kFormatB8G8R8A8_SRGB, bgra.data(), 1, 1, 2));
    // Blue comes first, and 0.5 x 255 = 127.5 rounds up to 128. The sRGB target gets no gamma
    // encoding, which would have made 0.5 about 188.
    EXPECT_EQ(bgra, (std::vector<uint8_t>{0, 128, 255, 255, 204, 51, 0, 102}));
    std::vector<uint8_t> rgba(8, 0xCD);
    ASSERT_TRUE(ConvertImageFormat(kFormatB8G8R8A8_SRGB, bgra.data(), kFormatR8G8B8A8_UNorm, rgba.data(), 1, 1, 2));
    EXPECT_EQ(rgba, (std::vector<uint8_t>{255, 128, 0, 255, 0, 51, 204, 102}));
}

TEST(ImageFormatConversion, BlockFormatsCopyIntoThemselvesBlockRowByBlockRow)
{
    // A 5 x 5 DXT5 level is 2 x 2 blocks of 16 bytes; two slices of it.
    std::vector<uint8_t> source(2 * 64);
    // Multiplying by 3 modulo 256 gives 128 different byte values, so a block copied to the wrong
    // place cannot match by chance.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 3 + 1);
    std::vector<uint8_t> destination(source.size() + 4, 0xCD);
    ASSERT_TRUE(ConvertImageFormat(kFormatRGBA_DXT5_UNorm, source.data(), kFormatRGBA_DXT5_UNorm, destination.data(), 5, 5, 2));
    EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + 128), source);
    EXPECT_EQ(destination[128], 0xCD) << "nothing written past the image";
}

TEST(ImageFormatConversion, TheDecompressionWarningNamesTheFormat)
{
    LogCapture log;
    ReportFormatDecompression(kFormatRGBA_DXT5_SRGB);
    // ASSERT stops the test here when nothing was logged, since the lines below read the first
    // entry.
    ASSERT_EQ(1u, log.Entries().size());
    // The name leaves out the sRGB part; only the number 97 tells this format from the UNorm one,
    // 98.
    EXPECT_EQ("DXT5 texture format (graphics format 97) is not supported on this device; the texture is decompressed", log.Entries()[0].message);
    EXPECT_NE(0u, log.Entries()[0].mode & kLogModeWarning);
}
} // namespace
