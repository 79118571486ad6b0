/*
 * Runs the image views, owned images, mip chains and the copy, scale, flip and fill routines on
 * small buffers and compares the resulting bytes with worked values or stored hashes. Most tests
 * wrap a local array in a view, call one routine and then read the array itself, because a view
 * only points at its pixels. Many destinations are prefilled, often with 0xEE, so that a byte
 * written by mistake shows up. Where a logged message is expected, the LogCapture is made before
 * the call that logs it.
 */
#include "Runtime/Rendering/Textures/Image.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
class ImageTest : public testing::Test
{
protected:
    void SetUp() override { InitHalfConversionTables(); }
};

// A one-channel 8-bit image with the given rows.
std::vector<uint8_t> Bytes(const ImageView& view)
{
    std::vector<uint8_t> out;
    // Steps by rowBytes but appends only the pixel bytes of each row, so padding is left out of
    // the comparison: a 2-wide Alpha8 view with 4-byte rows adds 2 bytes a row.
    for (int32_t y = 0; y < view.height; ++y)
    {
        const auto* row = static_cast<const uint8_t*>(view.data) + int64_t(y) * view.rowBytes;
        out.insert(out.end(), row, row + view.width * BytesPerPixelOfFormat(view.format));
    }
    return out;
}

TEST_F(ImageTest, ViewsKeepPixelsOnlyInAcceptedFormats)
{
    uint8_t pixels[64] = {};
    // Refusal shows only as a null data pointer in the returned view, so callers have to test data
    // before using it.
    for (int32_t format : {kTexFormatAlpha16, kTexFormatDXT5, kTexFormatLuminance8, kTexFormatNone, kTexFormatBC7})
        EXPECT_EQ(nullptr, MakeImageView(2, 2, 8, format, pixels).data) << format;
    // An accepted view holds the caller's own pointer, not a copy. RG16 and R8 pass here although
    // CopyConverted cannot turn them into RGBA32.
    for (int32_t format : {kTexFormatRG16, kTexFormatABGR32, kTexFormatARGB1555, kTexFormatRGBFloat, kTexFormatR8})
        EXPECT_EQ(pixels, MakeImageView(2, 2, 8, format, pixels).data) << format;
    EXPECT_EQ(nullptr, MakeImageView(0, 2, 8, kTexFormatRGBA32, pixels).data);
    EXPECT_EQ(12, MakeImageView(3, 1, kTexFormatRGBA32).rowBytes);
    EXPECT_TRUE(NeedsReformat(MakeImageView(2, 2, kTexFormatRGBA32), 2, 2, kTexFormatARGB32));
    EXPECT_FALSE(NeedsReformat(MakeImageView(2, 2, kTexFormatRGBA32), 2, 2, kTexFormatRGBA32));
}

TEST_F(ImageTest, ImagesOwnUnpaddedRowsAndSixteenZeroedSpareBytes)
{
    Image image(3, 2, kTexFormatRGB24);
    EXPECT_EQ(9, image.rowBytes);
    // Rows of 3 pixels by 3 bytes are not rounded up to 12: two rows take 18 bytes and 16 spare
    // ones make 34. The assertion must stop the test on a smaller size, since the loop below reads
    // up to byte 33.
    ASSERT_EQ(34u, image.GetStorageBytes());
    const auto* bytes = static_cast<const uint8_t*>(image.data);
    for (int i = 18; i < 34; ++i)
        EXPECT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.data) % 16);

    // A refused format leaves no pixels but keeps the requested size, so a non-zero width does not
    // prove that there is storage.
    Image refused(4, 4, kTexFormatDXT1);
    EXPECT_EQ(nullptr, refused.data);
    EXPECT_EQ(4, refused.width);

    // Padded source rows are copied in row by row.
    const uint8_t padded[2][4] = {{1, 2, 0xEE, 0xEE}, {3, 4, 0xEE, 0xEE}};
    Image copy(2, 2, 4, kTexFormatAlpha8, padded);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), Bytes(copy));
}

TEST_F(ImageTest, ReformatKeepsStorageThatIsLargeEnough)
{
    // 16 pixels of 4 bytes plus the 16 spare bytes give 80 bytes. An 8 x 2 image needs the same,
    // so the pointer must stay while rowBytes changes from 16 to 32.
    Image image(4, 4, kTexFormatRGBA32);
    void* before = image.data;
    image.Reformat(8, 2, kTexFormatRGBA32, false); // 68 bytes either way
    EXPECT_EQ(before, image.data);
    EXPECT_EQ(32, image.rowBytes);
    image.Reformat(2, 2, kTexFormatRGBA32, false); // smaller: kept
    EXPECT_EQ(before, image.data);
    Image exact(4, 4, kTexFormatRGBA32);
    // With true as the last argument, storage that is merely large enough is not kept: it becomes
    // 16 pixel bytes plus 16 spare, 32 in all.
    exact.Reformat(2, 2, kTexFormatRGBA32, true); // exact: 20 is not 68
    EXPECT_EQ(2u * 2u * 4u + 16u, exact.GetStorageBytes());
    // Changing to a refused format drops the pixels the image had, even with the non-exact
    // setting.
    image.Reformat(2, 2, kTexFormatDXT1, false);
    EXPECT_EQ(nullptr, image.data);
}

TEST_F(ImageTest, SubRectClipsFromTheClampedOrigin)
{
    std::vector<uint8_t> pixels(20 * 20);
    const ImageView view = MakeImageView(20, 20, 20, kTexFormatAlpha8, pixels.data());
    // The origin moves from -5 to 0 before the width is clipped, so all 10 columns remain.
    // Clipping the span from -5 to 5 instead would leave 5.
    const ImageView left = SubRect(view, -5, 0, 10, 10);
    EXPECT_EQ(10, left.width);
    EXPECT_EQ(10, left.height);
    EXPECT_EQ(pixels.data(), left.data);
    const ImageView corner = SubRect(view, 15, 15, 10, 10);
    EXPECT_EQ(5, corner.width);
    EXPECT_EQ(5, corner.height);
    EXPECT_EQ(pixels.data() + 15 * 20 + 15, corner.data);
    // Column 20 is one past the last, so no width remains and the result has no pixels. A view
    // that has no pixels itself also gives null, not an offset added to null.
    EXPECT_EQ(nullptr, SubRect(view, 20, 0, 4, 4).data);
    EXPECT_EQ(nullptr, SubRect(MakeImageView(2, 2, kTexFormatAlpha8), 0, 0, 1, 1).data);
}

TEST_F(ImageTest, MipCountsAndOffsets)
{
    EXPECT_EQ(1, CountMipLevelsOfImage(1, 1, 1));
    EXPECT_EQ(9, CountMipLevelsOfImage(256, 256, 1));
    EXPECT_EQ(9, CountMipLevelsOfImage(256, 1, 1));
    // The larger side decides, with halves rounded down: 300, 150, 75, 37, 18, 9, 4, 2, 1 are nine
    // levels.
    EXPECT_EQ(9, CountMipLevelsOfImage(300, 200, 1));
    EXPECT_EQ(0, CountMipLevelsOfImage(0, 0, 0));
    // Levels of 4 x 4, 2 x 2 and 1 x 1 each fill one whole 8-byte DXT1 block, so three levels take
    // 24 bytes.
    EXPECT_EQ(24u, ComputeMipLevelOffset(4, 4, kTexFormatDXT1, 3));
    EXPECT_EQ(64u + 16u + 4u, ComputeMipChainSize(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(0u, ComputeMipChainSize(0, 4, kTexFormatRGBA32));
}

TEST_F(ImageTest, BuildMipChainAveragesBlocksAndVolumeSlices)
{
    // 2D: a 2x2 level 0 gives its average.
    uint8_t flat[4 + 1] = {0, 100, 200, 40, 0xEE};
    // Level 1 is written straight after level 0 in the same buffer, so the caller must provide
    // room for the whole chain. Here the sum 340 divided by 4 puts 85 over the 0xEE.
    BuildMipChain(flat, 2, 2, 1, kTexFormatAlpha8);
    EXPECT_EQ((0 + 100 + 200 + 40) / 4, flat[4]);

    // A 4x4x3 volume: level 1 (2x2x1) is made from slices 0 and 1; slice 2 is not used.
    const int level0 = 4 * 4 * 3, level1 = 2 * 2 * 1, level2 = 1;
    std::vector<uint8_t> volume(level0 + level1 + level2, 0);
    std::fill(volume.begin(), volume.begin() + 16, 10);
    std::fill(volume.begin() + 16, volume.begin() + 32, 30);
    std::fill(volume.begin() + 32, volume.begin() + 48, 250);
    BuildMipChain(volume.data(), 4, 4, 3, kTexFormatAlpha8);
    // A depth of 3 halves to 1, so each pixel averages four 10s and four 30s to 20. Any share of
    // the 250s in slice 2 would raise it.
    for (int i = 0; i < level1; ++i)
        EXPECT_EQ(20, volume[size_t(level0 + i)]) << i;
    EXPECT_EQ(20, volume[size_t(level0 + level1)]);

    // Half volumes average as floats.
    std::vector<uint16_t> halves(2 * 2 * 2 + 1 + 0, 0);
    std::fill(halves.begin(), halves.begin() + 4, FloatToHalf(1.0f));
    std::fill(halves.begin() + 4, halves.begin() + 8, FloatToHalf(2.0f));
    BuildMipChain(halves.data(), 2, 2, 2, kTexFormatRHalf);
    // Element 8 is the first after the eight pixels of level 0: four 1.0s and four 2.0s average to
    // 1.5.
    EXPECT_EQ(FloatToHalf(1.5f), halves[8]);

    LogCapture capture;
    uint8_t untouched[4] = {1, 2, 3, 4};
    BuildMipChain(untouched, 0, 2, 1, kTexFormatAlpha8);
    EXPECT_TRUE(capture.Contains("Invalid width (0) or height (2) used for creating mipmaps."));
    EXPECT_EQ(1, untouched[0]);
}

// The fingerprints below (CityHash64 of the whole chain) were taken from the weighted bilinear loop
// alone, before exact halvings took their box-average path.
uint64_t ChainFingerprint(const std::vector<uint8_t>& chain)
{
    // The hash covers level 0 too, so a build that altered its source pixels would also fail.
    return CityHash64(chain.data(), chain.size());
}

TEST_F(ImageTest, MipChainsKeepTheirBytes)
{
    struct ChainCase
    {
        int32_t format;
        int32_t width, height, depth;
        uint64_t fingerprint;
    };
    const ChainCase cases[] = {
        {kTexFormatRGBA32, 64, 64, 1, 0x8f7f6c64a83103bcull},  // every level an exact halving
        {kTexFormatRGBA32, 44, 12, 1, 0x17ab9cbd50dddull},   // rows of 22, 11 (odd) and 5 output pixels: the tails
        {kTexFormatRGBA32, 64, 4, 1, 0x71be4b3be3faed5cull},   // a height that reaches 1 first: rows halve alone
        {kTexFormatARGB32, 4, 32, 1, 0xc3d5151af3376d68ull},   // a width that reaches 1 first
        {kTexFormatRGBA32, 37, 23, 1, 0xd38dac0a01dc4838ull},  // odd sizes: the weighted loop
        {kTexFormatRGB24, 48, 20, 1, 0x4db56e8f0ee1d431ull},
        {kTexFormatAlpha8, 66, 34, 1, 0x289ed876fb1333e9ull},
        {kTexFormatBGRA32, 30, 30, 1, 0xa2fbf95906567985ull},
        {kTexFormatRGBAHalf, 24, 24, 4, 0x6fbd3f521332f91ull},  // slices averaged as floats, more than one chunk a slice
        {kTexFormatRHalf, 40, 20, 2, 0x413a37269efd44ccull},
    };
    // The generator state runs on from one case to the next. Reordering, inserting or resizing a
    // case changes the input, and so the fingerprint, of those after it.
    uint32_t state = 12345;
    for (const ChainCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.format << ", " << row.width << " x " << row.height << " x " << row.depth);
        const size_t pixelBytes = size_t(BytesPerPixelOfFormat(row.format));
        size_t total = 0;
        // Each side halves separately and stops at 1. The exit test sits after the addition so
        // that the 1 x 1 x 1 level is counted: 64 x 4 gives 256 + 64 + 16 + 8 + 4 + 2 + 1 = 351
        // pixels.
        for (int32_t w = row.width, h = row.height, d = row.depth;; w = std::max(1, w / 2), h = std::max(1, h / 2), d = std::max(1, d / 2))
        {
            total += size_t(w) * size_t(h) * size_t(d) * pixelBytes;
            if (w == 1 && h == 1 && d == 1)
                break;
        }
        std::vector<uint8_t> chain(total, 0);
        const size_t level0 = size_t(row.width) * size_t(row.height) * size_t(row.depth) * pixelBytes;
        for (size_t i = 0; i < level0; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of a generator that wraps at a power of
            // two repeat after short periods. For half formats, odd indices are the high bytes in
            // little-endian order, and the 0xBF mask clears the top exponent bit, so the exponent
            // cannot become all ones.
            chain[i] = uint8_t(state >> 24);
            // Finite halves only: which of two NaNs a sum keeps is the compiler's choice of operands.
            if (FormatIsHalf(row.format) && i % 2 == 1)
                chain[i] &= 0xBF;
        }
        BuildMipChain(chain.data(), row.width, row.height, row.depth, row.format);
        EXPECT_EQ(row.fingerprint, ChainFingerprint(chain));
    }
}

TEST_F(ImageTest, SameFormatCopiesTheTopLeftOverlapOnly)
{
    std::vector<uint8_t> source(16);
    std::iota(source.begin(), source.end(), uint8_t(1));
    std::vector<uint8_t> destination(4 * 3, 0xEE);
    // The overlap is 2 x 3 and mode 0 does not scale. Source rows start at 1, 5 and 9, and the
    // last two bytes of each destination row are padding that must stay 0xEE.
    CopyConverted(MakeImageView(4, 4, 4, kTexFormatAlpha8, source.data()),
        MakeImageView(2, 3, 4, kTexFormatAlpha8, destination.data()), 0);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 0xEE, 0xEE, 5, 6, 0xEE, 0xEE, 9, 10, 0xEE, 0xEE}), destination);
}

TEST_F(ImageTest, ScalingFollowsTheGridAndTheWorkingFormat)
{
    struct Case
    {
        int32_t mode;
        std::vector<uint8_t> source;
        int32_t destinationWidth;
        std::vector<uint8_t> expected;
    };
    // Mode 1 picks the source pixel under each output centre: 4 to 2 reads positions 1 and 3,
    // giving 20 and 40. Mode 2 blends. When enlarging 2 to 4 the ends map to the ends in steps of
    // 21845/65536, and the truncated weights 0, 85, 170 and 255 of 256 give 0, 84, 169 and 254.
    // When shrinking 4 to 2 it samples at 0.5 and 2.5, giving 50 and 225.
    const Case cases[] = {
        {1, {10, 20}, 4, {10, 10, 20, 20}},
        {1, {10, 20, 30, 40}, 2, {20, 40}},
        {2, {0, 255}, 4, {0, 84, 169, 254}},
        {2, {0, 100, 200, 250}, 2, {50, 225}},
        {2, {77}, 3, {77, 77, 77}},
        {2, {0, 50, 100, 150, 200}, 1, {100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " to " << c.destinationWidth);
        std::vector<uint8_t> out(size_t(c.destinationWidth), 0xEE);
        CopyConverted(MakeImageView(int32_t(c.source.size()), 1, int32_t(c.source.size()), kTexFormatAlpha8,
                          const_cast<uint8_t*>(c.source.data())),
            MakeImageView(c.destinationWidth, 1, c.destinationWidth, kTexFormatAlpha8, out.data()), c.mode);
        EXPECT_EQ(c.expected, out);
    }

    // ARGB1555 has no scaler of its own: it scales in ARGB32 and converts back.
    const uint16_t white1555[2] = {0xFFFF, 0xFFFF};
    uint16_t scaled1555[4] = {};
    // White survives the round trip: a 5-bit 31 widens to 255 and truncates back to 31, and the
    // alpha bit goes to 255 and back to 1. The cast drops const for the view's parameter, so the
    // copy must not write to its source.
    CopyConverted(MakeImageView(2, 1, 4, kTexFormatARGB1555, const_cast<uint16_t*>(white1555)),
        MakeImageView(4, 1, 8, kTexFormatARGB1555, scaled1555), 2);
    EXPECT_EQ(0xFFFF, scaled1555[0]);

    // RGB24 into RGBA4444 scales in RGB24, then converts (alpha opaque).
    const uint8_t rgb[2][3] = {{255, 0, 0}, {255, 0, 0}};
    uint16_t out4444[4] = {};
    CopyConverted(MakeImageView(2, 1, 6, kTexFormatRGB24, const_cast<uint8_t*>(&rgb[0][0])),
        MakeImageView(4, 1, 8, kTexFormatRGBA4444, out4444), 2);
    EXPECT_EQ(0xF00F, out4444[0]);

    // Float images scale bilinearly even in mode 1.
    const float floats[2] = {0.0f, 1.0f};
    float outFloat[3] = {};
    // The middle output lies halfway between the two pixels. Point sampling could only give 0 or 1
    // there, so 0.5 shows that mode 1 was not followed.
    CopyConverted(MakeImageView(2, 1, 8, kTexFormatRFloat, const_cast<float*>(floats)),
        MakeImageView(3, 1, 12, kTexFormatRFloat, outFloat), 1);
    EXPECT_EQ(0.5f, outFloat[1]);

    // Different float formats cannot be scaled: a message, the destination unchanged.
    LogCapture capture;
    const uint16_t halfRow[2] = {0x3C00, 0x3C00};
    float unchanged[12] = {};
    CopyConverted(MakeImageView(2, 1, 4, kTexFormatRGBAHalf, const_cast<uint16_t*>(halfRow)),
        MakeImageView(3, 1, 48, kTexFormatRGBAFloat, unchanged), 2);
    EXPECT_TRUE(capture.Contains("Bilinear floating-point blitter is not supported for different pixel formats"));
    EXPECT_EQ(0.0f, unchanged[0]);
}

TEST_F(ImageTest, FormatsWithoutConvertersLeaveTheDestinationUnchanged)
{
    uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t format : {kTexFormatYUV422, kTexFormatRGB9E5, kTexFormatRG16, kTexFormatR8})
    {
        uint8_t destination[16];
        std::memset(destination, 0xEE, sizeof(destination));
        // An unscaled and a scaled copy go into the same buffer, so the one check below covers
        // both paths. The scaled row of 4 RGBA32 pixels spans all 16 bytes.
        CopyConverted(MakeImageView(2, 1, 8, format, source), MakeImageView(2, 1, 8, kTexFormatRGBA32, destination), 0);
        CopyConverted(MakeImageView(2, 1, 8, format, source), MakeImageView(4, 1, 16, kTexFormatRGBA32, destination), 2);
        for (uint8_t b : destination)
            EXPECT_EQ(0xEE, b) << format;
    }
    // One such format into itself copies unscaled and point-scales.
    uint8_t r8[4] = {};
    CopyConverted(MakeImageView(2, 1, 2, kTexFormatR8, source), MakeImageView(4, 1, 4, kTexFormatR8, r8), 1);
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 2, 2}), std::vector<uint8_t>(r8, r8 + 4));
}

TEST_F(ImageTest, PlacedAndFlippedCopies)
{
    // A 4x4 source numbered by row and column.
    uint8_t source[16];
    // The value is row times 10 plus column, so 32 names row 3, column 2, and a misplaced pixel
    // tells where it came from.
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t((i / 4) * 10 + i % 4);
    const ImageView view = MakeImageView(4, 4, 4, kTexFormatAlpha8, source);
    uint8_t destination[9];
    std::memset(destination, 0, sizeof(destination));
    const ImageView target = MakeImageView(3, 3, 3, kTexFormatAlpha8, destination);
    // A negative position cuts off that many source columns and rows: columns 2 and 3 of row 3 are
    // left, and the other target pixels are not touched.
    CopyIntoAt(view, target, -2, -3);
    EXPECT_EQ(32, destination[0]); // source (2, 3) at (0, 0)
    EXPECT_EQ(33, destination[1]);
    EXPECT_EQ(0, destination[2]);
    EXPECT_EQ(0, destination[3]); // only one source row left

    std::memset(destination, 0, sizeof(destination));
    // Source row 3 lands on row -1 and is cut off; rows 2, 1 and 0 land on 0, 1 and 2. The 0 at
    // index 6 is the source's own first pixel, equal to the cleared value.
    CopyFlippedVerticallyAt(view, target, 0, -1);
    EXPECT_EQ(20, destination[0]); // row 0 receives source row 2
    EXPECT_EQ(10, destination[3]);
    EXPECT_EQ(0, destination[6]);

    // A flipped, scaled copy reads from the bottom row up.
    uint8_t tall[2] = {0, 0};
    // One column with a 4-byte stride reads 0, 10, 20, 30, and halving the height averages
    // neighbouring pairs.
    CopyFlippedVertically(MakeImageView(1, 4, 4, kTexFormatAlpha8, source), MakeImageView(1, 2, 1, kTexFormatAlpha8, tall), 2);
    EXPECT_EQ((30 + 20) / 2, tall[0]);
    EXPECT_EQ((10 + 0) / 2, tall[1]);

    // CopyAt at a position ignores the mode (no scaling).
    uint8_t placed[4] = {};
    // Only source column 0 fits to the right of x = 1. Its first pixel is 0 like the buffer, so it
    // is the 10 in the second row that proves the copy.
    CopyAt(MakeImageView(2, 2, 2, kTexFormatAlpha8, placed), 1, 0, view, 0, 3, false);
    EXPECT_EQ(0, placed[1]);
    EXPECT_EQ(10, placed[3]);
}

TEST_F(ImageTest, FlipAndFill)
{
    uint8_t one[3] = {1, 2, 3};
    FlipVertically(MakeImageView(3, 1, 3, kTexFormatAlpha8, one));
    EXPECT_EQ(1, one[0]);
    uint16_t rows[3] = {1, 2, 3};
    FlipVertically(MakeImageView(1, 3, 2, kTexFormatRGB565, rows));
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 1}), std::vector<uint16_t>(rows, rows + 3));

    uint16_t rgb565 = 0;
    // The last argument selects what is written: 1 the colour, 2 the alpha, 3 both. Here red 255
    // becomes 31 in the top five bits (0xF800) and green 128 becomes 32 in the middle six
    // (0x0400).
    FillColor(MakeImageView(1, 1, 2, kTexFormatRGB565, &rgb565), {255, 128, 0, 0}, 3);
    EXPECT_EQ(0xFC00, rgb565);
    uint8_t rgb[3] = {1, 2, 3};
    // Alpha alone is asked for and RGB24 stores none, so nothing changes.
    FillColor(MakeImageView(1, 1, 3, kTexFormatRGB24, rgb), {9, 9, 9, 9}, 2);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), std::vector<uint8_t>(rgb, rgb + 3));
    uint8_t argb[4] = {7, 0, 0, 0};
    FillColor(MakeImageView(1, 1, 4, kTexFormatARGB32, argb), {1, 2, 3, 200}, 1);
    EXPECT_EQ((std::vector<uint8_t>{7, 1, 2, 3}), std::vector<uint8_t>(argb, argb + 4));
    uint16_t argb1555 = 0;
    FillColor(MakeImageView(1, 1, 2, kTexFormatARGB1555, &argb1555), {0, 0, 0, 128}, 2);
    EXPECT_EQ(0x8000, argb1555);

    LogCapture capture;
    float value = 5.0f;
    FillColor(MakeImageView(1, 1, 4, kTexFormatRFloat, &value), {0, 0, 0, 0}, 3);
    EXPECT_TRUE(capture.Contains("Clearing float images not supported in player"));
    EXPECT_EQ(5.0f, value);
}

TEST_F(ImageTest, ExtendEdgesRepeatsTheLastValidPixels)
{
    uint8_t pixels[9] = {1, 2, 0, 3, 4, 0, 0, 0, 0};
    // The valid 2 x 2 corner grows to the right and down. The new corner pixel gets 4, the last
    // valid pixel of both directions.
    ExtendEdges(MakeImageView(3, 3, 3, kTexFormatAlpha8, pixels), 2, 2);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 2, 3, 4, 4, 3, 4, 4}), std::vector<uint8_t>(pixels, pixels + 9));
}

TEST_F(ImageTest, HighQualityResizeChoosesAWorkingFormat)
{
    // RGBA4444 64x64 to 32x32 runs in RGBA32: a flat colour stays that colour.
    Image source(64, 64, kTexFormatRGBA4444);
    FillColor(source, {0x80, 0x40, 0xF0, 0xFF}, 3);
    Image destination(32, 32, kTexFormatRGBA4444);
    // The destination starts as zero, so a resize that did nothing cannot pass the checks for
    // 0x84FF.
    FillColor(destination, {0, 0, 0, 0}, 3);
    CopyAt(destination, 0, 0, source, 0, kImageCopyHighQuality, false);
    const auto* words = static_cast<const uint16_t*>(destination.data);
    EXPECT_EQ(0x84FF, words[0]);
    EXPECT_EQ(0x84FF, words[32 * 32 - 1]);

    // Two RHalf images have no working format: the destination keeps its pixels.
    Image halfSource(4, 4, kTexFormatRHalf);
    Image halfDestination(2, 2, kTexFormatRHalf);
    // 32 and 8 are the exact pixel sizes at 2 bytes a pixel. The two fills differ, so a copied
    // pixel would show as 0x11.
    std::memset(halfSource.data, 0x11, 32);
    std::memset(halfDestination.data, 0x22, 8);
    CopyAt(halfDestination, 0, 0, halfSource, 0, kImageCopyHighQuality, false);
    EXPECT_EQ(0x22, static_cast<const uint8_t*>(halfDestination.data)[0]);
}
} // namespace
