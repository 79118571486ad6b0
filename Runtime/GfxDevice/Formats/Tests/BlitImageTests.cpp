/*
 * Checks the image blit, the built-in DXT1 decoder, the replaceable conversion services and the
 * view arithmetic with small hand-made pixel arrays. Several blit tests follow one pattern: wrap
 * byte vectors in views, fill the destination with 0xEE, blit, then compare both the converted
 * pixels and the bytes that had to stay untouched. The converters come from a shared services
 * record, so a test that installs its own has to withdraw it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Formats/BlitImage.h"
#include "Runtime/GfxDevice/Formats/BuiltinImageConversion.h"
#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
// Texture-format numbers as the views carry them. The tests below also write 3 for RGB24, 10 for
// DXT1 and 12 for DXT5.
constexpr int32_t kRGBA32 = 4;
constexpr int32_t kBGRA32 = 14;
constexpr int32_t kRGBAHalf = 17;
constexpr int32_t kRGBAFloat = 20;

// Two pixels, (1, 0.5, 0, 1) and (0, 0.2, 0.8, 0.4), in a format.
std::vector<uint8_t> TwoPixels(int32_t format)
{
    const float values[8] = {1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.2f, 0.8f, 0.4f};
    std::vector<uint8_t> bytes;
    switch (format)
    {
    // The values above times 255, rounded: 0.5 gives 127.5 and is stored as 128, 0.2 gives 51.
    case kRGBA32:
        return {255, 128, 0, 255, 0, 51, 204, 102};
    case kBGRA32:
        return {0, 128, 255, 255, 204, 51, 0, 102};
    case kRGBAHalf:
        bytes.resize(16);
        for (int i = 0; i < 8; ++i)
        {
            const uint16_t half = FloatToHalf(values[i]);
            std::memcpy(&bytes[i * 2], &half, 2);
        }
        return bytes;
    default:
        bytes.resize(32);
        std::memcpy(bytes.data(), values, 32);
        return bytes;
    }
}

ImageView View(int32_t format, int32_t width, int32_t height, int32_t rowBytes, void* data)
{
    ImageView view;
    view.format = format;
    view.width = width;
    view.height = height;
    view.rowBytes = rowBytes;
    view.data = data;
    return view;
}

// The source's pixels as RGBA floats: 8-bit channels as fractions of 255, halves as the floats
// they were made from (the fixture's values are exact enough for the comparisons below).
std::vector<float> SourceValues(int32_t format)
{
    // 0.5 was stored as 128, which reads back as about 0.50196, so an 8-bit source cannot be
    // compared with 0.5 itself.
    if (format == kRGBA32 || format == kBGRA32)
        return {1.0f, 128 / 255.0f, 0.0f, 1.0f, 0.0f, 51 / 255.0f, 204 / 255.0f, 102 / 255.0f};
    return {1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.2f, 0.8f, 0.4f};
}

TEST(BlitImage, TheFourBasicFormatsConvertAmongThemselves)
{
    // Every ordered pair is run, 16 in all, including a format to itself. With a single row the
    // size of the whole vector serves as the pitch: 8 bytes for the 8-bit formats, 16 for half, 32
    // for float.
    const int32_t formats[] = {kRGBA32, kBGRA32, kRGBAHalf, kRGBAFloat};
    for (int32_t from : formats)
        for (int32_t to : formats)
        {
            SCOPED_TRACE(testing::Message() << from << " to " << to);
            std::vector<uint8_t> source = TwoPixels(from);
            std::vector<uint8_t> destination(TwoPixels(to).size(), 0xEE);
            ASSERT_TRUE(BlitImage(View(to, 2, 1, int32_t(destination.size()), destination.data()),
                View(from, 2, 1, int32_t(source.size()), source.data())));
            const std::vector<float> values = SourceValues(from);
            if (to == kRGBA32 || to == kBGRA32)
                EXPECT_EQ(destination, TwoPixels(to)) << "every source rounds to the same 8-bit steps";
            else if (to == kRGBAHalf)
            {
                for (int i = 0; i < 8; ++i)
                {
                    uint16_t half;
                    std::memcpy(&half, &destination[i * 2], 2);
                    EXPECT_EQ(half, FloatToHalf(values[i])) << i;
                }
            }
            else
            {
                for (int i = 0; i < 8; ++i)
                {
                    float value;
                    std::memcpy(&value, &destination[i * 4], 4);
                    // 0.2, 0.8 and 0.4 are not exact as halves, so the widened float is turned
                    // back into a half before comparing. The other sources must match as floats.
                    if (from == kRGBAHalf)
                        EXPECT_EQ(FloatToHalf(value), FloatToHalf(values[i])) << i;
                    else
                        EXPECT_FLOAT_EQ(value, values[i]) << i;
                }
            }
        }
}

TEST(BlitImage, EightBitChannelsReachFloatsAsTheirFractions)
{
    // In BGRA order blue is 255, green 0, red 51 and alpha 102, so the third byte must come out as
    // the first float.
    std::vector<uint8_t> source = {255, 0, 51, 102};
    float destination[4] = {};
    ASSERT_TRUE(BlitImage(View(kRGBAFloat, 1, 1, 16, destination), View(kBGRA32, 1, 1, 4, source.data())));
    EXPECT_FLOAT_EQ(destination[0], 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(destination[1], 0.0f);
    EXPECT_FLOAT_EQ(destination[2], 1.0f);
    EXPECT_FLOAT_EQ(destination[3], 102.0f / 255.0f);
    // Out-of-range floats clamp.
    const float wide[4] = {-3.0f, 2.0f, 0.5f, 1.0f};
    uint8_t clamped[4] = {};
    ASSERT_TRUE(BlitImage(View(kRGBA32, 1, 1, 4, clamped), View(kRGBAFloat, 1, 1, 16, const_cast<float*>(wide))));
    EXPECT_EQ(std::vector<uint8_t>(clamped, clamped + 4), (std::vector<uint8_t>{0, 255, 128, 255}));
}

TEST(BlitImage, RowsHonourEachViewsPitchAndOnlyTheOverlapIsWritten)
{
    // A 3 x 2 RGB24 source with 2 bytes of padding per row into a 2 x 3 destination of another pitch.
    std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xAA, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xAA, 0xAA};
    std::vector<uint8_t> destination(3 * 8, 0xEE);
    // The views overlap in 2 x 2 pixels. Six bytes from source offsets 0 and 11 go to destination
    // offsets 0 and 8; the third source pixel of each row is dropped, and the two spare bytes per
    // row and the whole third row keep 0xEE.
    ASSERT_TRUE(BlitImage(View(3, 2, 3, 8, destination.data()), View(3, 3, 2, 11, source.data())));
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 10, 11, 12, 13, 14, 15, 0xEE, 0xEE,
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(destination, expected);
}

TEST(BlitImage, PairsWithoutAConverterAndBadViewsAreRefusedAndLeaveTheDestination)
{
    std::vector<uint8_t> source = TwoPixels(kRGBA32);
    std::vector<uint8_t> destination(16, 0xEE);
    // A pitch of 6 is exactly two RGB24 pixels, so the pitch is not what causes this refusal.
    EXPECT_FALSE(BlitImage(View(3, 2, 1, 6, destination.data()), View(kRGBA32, 2, 1, 8, source.data()))) << "RGB24 has no converter yet";
    EXPECT_FALSE(BlitImage(View(kRGBA32, 2, 1, 7, destination.data()), View(kRGBA32, 2, 1, 8, source.data()))) << "pitch below a row";
    EXPECT_FALSE(BlitImage(View(kRGBA32, 2, 1, 8, nullptr), View(kRGBA32, 2, 1, 8, source.data())));
    EXPECT_EQ(destination, std::vector<uint8_t>(16, 0xEE));
    EXPECT_FALSE(CanDecodeCompressedBlocksToRGBA(12, kRGBA32)) << "no DXT5 decoder built in";
    // A decoded 4 x 4 level would take 64 bytes and the destination has 16, so this also depends
    // on the refusal coming before any output.
    EXPECT_FALSE(DecodeCompressedBlocksToRGBA(12, kRGBA32, 4, 4, source.data(), 4, 4, destination.data()));
    EXPECT_FALSE(DecodeCompressedBlocksToRGBA(10, kRGBAHalf, 4, 4, source.data(), 4, 4, destination.data())) << "DXT1 decodes to RGBA32 only";
    EXPECT_EQ(destination, std::vector<uint8_t>(16, 0xEE));
}

TEST(BlitImage, DXT1LevelsDecodeIntoTheirDestinationAndAreCutToIt)
{
    // Two blocks across (a 6 x 4 level); the second block's last two columns lie outside it.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4, 0x1F, 0x00, 0x00, 0xF8, 0x1B, 0x6C, 0xB1, 0xC6};
    uint8_t decoded[2][64];
    // The expected texels come from the single-block decoder, 16 RGBA texels or 64 bytes per
    // block. The test therefore checks where texels land and where they are cut, not the colours
    // themselves.
    DecodeDXT1Block(blocks, decoded[0]);
    DecodeDXT1Block(blocks + 8, decoded[1]);
    // Finds the block by x / 4, then the texel inside it: (5, 3) is in the second block at byte (3
    // * 4 + 1) * 4 = 52.
    auto texel = [&](int x, int y) { return std::vector<uint8_t>(&decoded[x / 4][(y * 4 + x % 4) * 4], &decoded[x / 4][(y * 4 + x % 4) * 4] + 4); };
    struct DecodeCase
    {
        const char* name;
        int32_t destinationWidth, destinationHeight;
    };
    const DecodeCase cases[] = {{"the level's own size", 6, 4}, {"a wider, taller destination", 8, 5}, {"a smaller destination", 5, 3}};
    ASSERT_TRUE(CanDecodeCompressedBlocksToRGBA(10, kRGBA32));
    for (const DecodeCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const size_t pixels = size_t(test.destinationWidth) * test.destinationHeight;
        // Four bytes beyond the last pixel show a write past the end.
        std::vector<uint8_t> destination(pixels * 4 + 4, 0xEE);
        ASSERT_TRUE(DecodeCompressedBlocksToRGBA(10, kRGBA32, 6, 4, blocks, test.destinationWidth, test.destinationHeight, destination.data()));
        for (int y = 0; y < test.destinationHeight; ++y)
            for (int x = 0; x < test.destinationWidth; ++x)
            {
                // In the 8 x 5 destination columns 6 and 7 are covered by the second block but lie
                // outside the 6 x 4 level, so they must keep 0xEE like the fifth row.
                const std::vector<uint8_t> expected = x < 6 && y < 4 ? texel(x, y) : std::vector<uint8_t>(4, 0xEE);
                const size_t at = (size_t(y) * test.destinationWidth + x) * 4;
                EXPECT_EQ(std::vector<uint8_t>(destination.begin() + at, destination.begin() + at + 4), expected) << x << ", " << y;
            }
        EXPECT_EQ(destination[pixels * 4], 0xEE) << "nothing written past the destination";
    }
    // A view blit from DXT1 into RGBA32 decodes the same texels.
    std::vector<uint8_t> viewed(6 * 4 * 4, 0xEE);
    ASSERT_TRUE(BlitImage(View(kRGBA32, 6, 4, 24, viewed.data()), View(10, 6, 4, 16, const_cast<uint8_t*>(blocks))));
    EXPECT_EQ(std::vector<uint8_t>(viewed.begin(), viewed.begin() + 4), texel(0, 0));
    EXPECT_EQ(std::vector<uint8_t>(viewed.end() - 4, viewed.end()), texel(5, 3));
}

TEST(BlitImage, ABlockFormatCopiesToItselfByRowsOfBlocks)
{
    // An 8 x 4 DXT1 view is one row of two blocks: only its 16 bytes are copied, not four texel rows.
    std::vector<uint8_t> source(16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    // Room for four rows of 16 bytes, so a row written beyond the first shows up in the last 48
    // bytes.
    std::vector<uint8_t> destination(4 * 16, 0xEE);
    ASSERT_TRUE(BlitImage(View(10, 8, 4, 16, destination.data()), View(10, 8, 4, 16, source.data())));
    EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + 16), source);
    EXPECT_EQ(std::vector<uint8_t>(destination.begin() + 16, destination.end()), std::vector<uint8_t>(48, 0xEE));
}

// Set by RecordingBlit. The services record holds a plain function pointer, which cannot carry a
// local variable, so the flag lives at namespace scope.
bool g_Installed = false;
// Accepts any pair and writes nothing, so a true result shows only that BlitImage went through the
// installed record.
bool RecordingBlit(const ImageView&, const ImageView&)
{
    g_Installed = true;
    return true;
}

TEST(BlitImage, InstalledConvertersReplaceTheStandInUntilWithdrawn)
{
    ImageConversionServices services = {};
    services.blitImage = &RecordingBlit;
    SetImageConversionServices(&services);
    uint8_t pixel[4] = {};
    // The built-in converters refuse RGBA32 to RGB24, as tested above, so success here can only
    // come from the installed function.
    EXPECT_TRUE(BlitImage(View(3, 1, 1, 3, pixel), View(kRGBA32, 1, 1, 4, pixel)));
    EXPECT_TRUE(g_Installed);
    EXPECT_FALSE(CanDecodeCompressedBlocksToRGBA(10, kRGBA32)) << "the installed record has no decoder";
    // Null withdraws the record. This has to happen before the test ends, since other tests rely
    // on the built-in converters.
    SetImageConversionServices(nullptr);
    EXPECT_EQ(GetImageConversionServices().blitImage, &BlitImageBasicFormats);
    EXPECT_EQ(GetImageConversionServices().decodeCompressedBlocksToRGBA, &DecodeCompressedBlocksBuiltin);
}

TEST(ImageView, ByteSizesFollowTheBlocksOfTheFormat)
{
    struct SizeCase
    {
        int32_t width, height, format, mip;
        uint64_t level, offset;
    };
    // At mip 2 the 64 x 32 half image is 16 x 8 pixels of 8 bytes, 1024, after 16384 + 4096 bytes.
    // The 4 x 4 float image reaches 1 x 1 at mip 2 and stays there, so mip 5 follows 256 + 64 + 3
    // * 16 = 368 bytes.
    const SizeCase cases[] = {
        {3, 2, kRGBA32, 0, 24, 0},
        {5, 5, 10, 0, 32, 0},        // DXT1: 2 x 2 blocks of 8 bytes
        {5, 5, 12, 0, 64, 0},        // DXT5: 16-byte blocks
        {64, 32, kRGBAHalf, 2, 16 * 8 * 8, 64 * 32 * 8 + 32 * 16 * 8},
        {4, 4, kRGBAFloat, 5, 16, 4 * 4 * 16 + 2 * 2 * 16 + 16 + 16 + 16},  // levels never shrink below 1 x 1
        {0, 4, kRGBA32, 0, 0, 0},
        {4, 4, 37, 0, 0, 0},          // no graphics format behind the number
    };
    for (const SizeCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.width << "x" << test.height << " format " << test.format << " mip " << test.mip);
        EXPECT_EQ(ComputeMipLevelByteSize(test.width, test.height, test.format, test.mip), test.level);
        EXPECT_EQ(ComputeMipLevelOffset(test.width, test.height, test.format, test.mip), test.offset);
    }
    EXPECT_EQ(RowByteSizeOfFormat(5, 10), 16u);
    EXPECT_EQ(TextureFormatBlockBytes(kRGBAHalf), 8u);
}

TEST(ImageView, ASubRectIsClippedToItsView)
{
    std::vector<uint8_t> pixels(4 * 3 * 4);
    const ImageView whole = View(kRGBA32, 4, 3, 16, pixels.data());
    const ImageView inside = whole.SubRect(1, 1, 2, 2);
    EXPECT_EQ(inside.data, pixels.data() + 16 + 4);
    EXPECT_EQ(inside.width, 2);
    EXPECT_EQ(inside.rowBytes, 16);
    // x clamps to 0 and the right edge to 4, giving width 4; y stays 2 and the bottom edge is cut
    // from 12 to 3, giving height 1.
    const ImageView clipped = whole.SubRect(-2, 2, 10, 10);
    EXPECT_EQ(clipped.data, pixels.data() + 32);
    EXPECT_EQ(clipped.width, 4);
    EXPECT_EQ(clipped.height, 1);
    // The width counts from the clamped origin: (-2, 0, 3, 1) keeps three columns, not one.
    EXPECT_EQ(whole.SubRect(-2, 0, 3, 1).width, 3);
    EXPECT_EQ(whole.SubRect(-2, -5, 3, 2).height, 2);
    // An x equal to the width is allowed as an origin but leaves both edges at 4, so the result is
    // empty.
    EXPECT_EQ(whole.SubRect(4, 0, 1, 1).data, nullptr) << "nothing of it inside";
    // The rectangle is exactly one block, yet the compressed flag alone makes the result empty.
    EXPECT_EQ(View(10, 8, 8, 32, pixels.data()).SubRect(0, 0, 4, 4).data, nullptr) << "no sub-rectangles of blocks";
}

TEST(BlitImage, APositionPlacesTheSourceInsideTheDestinationAndCutsWhatFallsOutside)
{
    // A 2 x 2 BGRA32 source of pixels b0 b1 / b2 b3 into a 4 x 3 RGBA32 destination.
    const std::vector<uint8_t> source = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
    auto rgba = [&](int pixel) {
        const uint8_t* p = &source[size_t(pixel) * 4];
        return std::vector<uint8_t>{p[2], p[1], p[0], p[3]};
    };
    struct PositionCase
    {
        const char* name;
        int32_t x, y;
        // Source pixel at each destination pixel, -1 for untouched.
        int expected[12];
    };
    // With the source at (-1, 1) only its right column is inside: pixels 1 and 3 land on column 0
    // of rows 1 and 2, which are indices 4 and 8.
    const PositionCase cases[] = {
        {"inside", 1, 1, {-1, -1, -1, -1, -1, 0, 1, -1, -1, 2, 3, -1}},
        {"over the right and bottom edges", 3, 2, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {"left of and above the origin", -1, -1, {3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"left of the origin only", -1, 1, {-1, -1, -1, -1, 1, -1, -1, -1, 3, -1, -1, -1}},
        {"wholly outside", 4, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const PositionCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> destination(4 * 3 * 4, 0xEE);
        // Being wholly outside is not a refusal: the blit returns true and writes nothing.
        ASSERT_TRUE(BlitImage(View(kRGBA32, 4, 3, 16, destination.data()),
            View(kBGRA32, 2, 2, 8, const_cast<uint8_t*>(source.data())), test.x, test.y));
        for (int pixel = 0; pixel < 12; ++pixel)
        {
            const std::vector<uint8_t> expected = test.expected[pixel] < 0 ? std::vector<uint8_t>(4, 0xEE) : rgba(test.expected[pixel]);
            EXPECT_EQ(std::vector<uint8_t>(destination.begin() + pixel * 4, destination.begin() + pixel * 4 + 4), expected)
                << "pixel " << pixel % 4 << ", " << pixel / 4;
        }
    }
    // Pairs without a converter stay refused at a position; blocks go to the origin only.
    std::vector<uint8_t> destination(4 * 3 * 4, 0xEE);
    std::vector<uint8_t> blocks(8, 1);
    EXPECT_FALSE(BlitImage(View(3, 4, 3, 12, destination.data()), View(kBGRA32, 2, 2, 8, const_cast<uint8_t*>(source.data())), 1, 1));
    // Same format and a full pitch, but x is 1, so the blocks are refused, although a block copy
    // at the origin works in the test above.
    EXPECT_FALSE(BlitImage(View(10, 4, 4, 8, destination.data()), View(10, 4, 4, 8, blocks.data()), 1, 0));
    EXPECT_EQ(destination, std::vector<uint8_t>(4 * 3 * 4, 0xEE));
}
} // namespace
