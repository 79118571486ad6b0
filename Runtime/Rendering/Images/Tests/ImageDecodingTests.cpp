// The PNG and JPEG decoders and LoadImage into a Texture2D: formats and row order, the colour
// types libpng expands, DXT5 for DXT textures, the error image for bytes that do not decode, the
// size limit, truncated files, and the JPEG memory source's fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_dxt.h>
#include <zlib.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Images/JPEGImageDecoder.h"
#include "Runtime/Rendering/Images/LoadImage.h"
#include "Runtime/Rendering/Images/PNGImageDecoder.h"
#include "Runtime/Rendering/Images/Tests/ImageDecodingFixtures.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// A gradient picture whose every pixel differs, top row first.
std::vector<uint8_t> DecodingGradientRGB(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
            p[0] = uint8_t(x * 255 / std::max(1u, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1u, height - 1));
            p[2] = uint8_t(128 + (x ^ y) % 64);
        }
    return rgb;
}

// The top half red, the bottom half blue: smooth enough for JPEG to keep each half's colour.
std::vector<uint8_t> DecodingRedOverBlue(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
            const bool top = y < height / 2;
            p[0] = top ? 230 : 20;
            p[1] = 20;
            p[2] = top ? 20 : 230;
        }
    return rgb;
}

// The bytes in a buffer of exactly their size, so that the sanitizers see any read past them.
std::unique_ptr<uint8_t[]> DecodingExactCopy(const std::vector<uint8_t>& bytes, size_t size)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(size, 1)]);
    if (size != 0)
        std::memcpy(copy.get(), bytes.data(), size);
    return copy;
}

class ImageDecodingTest : public TextureTestBase
{
protected:
    const uint8_t* Bytes(Texture2D& texture) { return texture.GetPixelData()->GetBytes(); }
    void ExpectErrorImage(Texture2D& texture)
    {
        const SharedPixelData* pixels = texture.GetPixelData();
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->m_Width, 8);
        EXPECT_EQ(pixels->m_Height, 8);
        EXPECT_EQ(pixels->m_Format, kTexFormatRGB24);
        EXPECT_EQ(texture.GetMipmapCount(), 1);
        ASSERT_GE(pixels->GetByteSize(), 192u);
        EXPECT_EQ(std::memcmp(pixels->GetBytes(), GetLoadImageErrorPixels(), 192), 0);
    }
};

TEST_F(ImageDecodingTest, ErrorImageIsARedQuestionMarkOnWhiteStoredBottomRowFirst)
{
    // Stored row 0 is the dot at the bottom of the picture, row 7 the top of the hook.
    const char* expected[8] = {"...RR...", "...RR...", "........", "...RR...", "....RR..", ".RR..RR.", ".RR..RR.",
        "..RRRR.."};
    const uint8_t* pixels = GetLoadImageErrorPixels();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = pixels + (y * 8 + x) * 3;
            const bool red = expected[y][x] == 'R';
            EXPECT_EQ(p[0], 255) << y << "," << x;
            EXPECT_EQ(p[1], red ? 0 : 255) << y << "," << x;
            EXPECT_EQ(p[2], red ? 0 : 255) << y << "," << x;
        }
}

TEST_F(ImageDecodingTest, PNGWithAlphaLoadsAsARGB32WithItsLastRowStoredFirst)
{
    // 2 x 3, rows top to bottom: every pixel distinct, alphas included.
    std::vector<uint8_t> rgba;
    for (uint8_t i = 0; i < 6; ++i)
        rgba.insert(rgba.end(), {uint8_t(10 + i), uint8_t(40 + i), uint8_t(70 + i), uint8_t(100 + i * 20)});
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(2, 3, true, rgba);
    for (int32_t startFormat : {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatARGB32})
    {
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->CreatePixelStorage(4, 4, startFormat, 0, 1, -1, 0));
        ASSERT_TRUE(LoadImageIntoTexture2D(*texture, png.data(), png.size(), LoadImageCompressionFor(*texture), false));
        const SharedPixelData* pixels = texture->GetPixelData();
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->m_Width, 2);
        EXPECT_EQ(pixels->m_Height, 3);
        ASSERT_EQ(pixels->m_Format, kTexFormatARGB32);
        for (int storedRow = 0; storedRow < 3; ++storedRow)
            for (int x = 0; x < 2; ++x)
            {
                const uint8_t* file = rgba.data() + ((2 - storedRow) * 2 + x) * 4;
                const uint8_t* stored = pixels->GetBytes() + (storedRow * 2 + x) * 4;
                const uint8_t argb[4] = {file[3], file[0], file[1], file[2]};
                EXPECT_EQ(std::memcmp(stored, argb, 4), 0) << "stored row " << storedRow << " x " << x;
            }
    }
}

// One PNG kind, decoded into each destination the PNG decoder takes; the expected colour is
// that of pixel (0, 0) of the picture's top row, as RGBA.
struct PNGKindCase
{
    const char* name;
    DecodingTestPNG file;
    uint8_t topLeft[4];
    uint8_t topRight[4];
};

// A picture of `width` x `height` pixels of one colour type and bit depth, its rows packed as
// the file stores them.
PNGKindCase MakePNGKindCase(const char* name, uint32_t width, uint32_t height, int colorType, int bitDepth,
    std::vector<std::vector<uint8_t>> rows, const std::array<uint8_t, 4>& topLeft, const std::array<uint8_t, 4>& topRight)
{
    PNGKindCase c {name, {}, {}, {}};
    c.file.width = width;
    c.file.height = height;
    c.file.colorType = colorType;
    c.file.bitDepth = bitDepth;
    c.file.rows = std::move(rows);
    std::memcpy(c.topLeft, topLeft.data(), 4);
    std::memcpy(c.topRight, topRight.data(), 4);
    return c;
}

std::vector<PNGKindCase> PNGKindCases()
{
    std::vector<PNGKindCase> cases;
    // Grey 4-bit: samples 0x3 and 0xC replicate to 0x33 and 0xCC; no alpha, so opaque.
    cases.push_back(MakePNGKindCase("grey 4-bit", 2, 2, PNG_COLOR_TYPE_GRAY, 4, {{0x3C}, {0xC3}}, {0x33, 0x33, 0x33, 255},
        {0xCC, 0xCC, 0xCC, 255}));
    cases.push_back(MakePNGKindCase("grey 1-bit", 2, 1, PNG_COLOR_TYPE_GRAY, 1, {{0x40}}, {0, 0, 0, 255}, {255, 255, 255, 255}));
    {
        // Palette with tRNS: entry 0 half transparent, entry 1 without an alpha (opaque).
        PNGKindCase c = MakePNGKindCase("palette 8-bit with tRNS", 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}}, {200, 10, 20, 128},
            {5, 250, 6, 255});
        c.file.palette = {{200, 10, 20}, {5, 250, 6}};
        c.file.transparency = {128};
        cases.push_back(c);
    }
    {
        PNGKindCase c = MakePNGKindCase("palette 2-bit", 2, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0x20}}, {1, 2, 3, 255}, {7, 8, 9, 255});
        c.file.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        cases.push_back(c);
    }
    cases.push_back(MakePNGKindCase("grey-alpha 8-bit", 2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{90, 30, 180, 255}}, {90, 90, 90, 30},
        {180, 180, 180, 255}));
    // 16-bit samples keep their high byte.
    cases.push_back(MakePNGKindCase("RGB 16-bit", 2, 1, PNG_COLOR_TYPE_RGB, 16,
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFE, 0xFF, 0x01, 0x00, 0x80, 0x00}}, {0x12, 0x56, 0x9A, 255}, {0xFE, 0x01, 0x80, 255}));
    cases.push_back(MakePNGKindCase("RGBA 16-bit", 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
        {{0x12, 0, 0x56, 0, 0x9A, 0, 0x40, 0, 0xFE, 0, 0x01, 0, 0x80, 0, 0xFF, 0xFF}}, {0x12, 0x56, 0x9A, 0x40},
        {0xFE, 0x01, 0x80, 0xFF}));
    {
        // RGB with a colour key: the keyed colour becomes transparent.
        PNGKindCase c = MakePNGKindCase("RGB 8-bit with tRNS key", 2, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 11, 20, 30}},
            {10, 20, 30, 0}, {11, 20, 30, 255});
        c.file.transparency = {10, 20, 30};
        cases.push_back(c);
    }
    {
        // Adam7 on a picture larger than the first pass.
        std::vector<std::vector<uint8_t>> rows;
        for (uint32_t y = 0; y < 9; ++y)
        {
            std::vector<uint8_t> row;
            for (uint32_t x = 0; x < 9; ++x)
                row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), uint8_t(x + y)});
            rows.push_back(row);
        }
        PNGKindCase c = MakePNGKindCase("RGB interlaced", 9, 9, PNG_COLOR_TYPE_RGB, 8, std::move(rows), {0, 0, 0, 255}, {160, 0, 8, 255});
        c.file.interlaced = true;
        cases.push_back(c);
    }
    return cases;
}

TEST_F(ImageDecodingTest, PNGColourTypesAndBitDepthsDecodeToEightBitColourWithAlpha)
{
    struct Destination
    {
        int32_t format;
        int order[4];  // where R, G, B, A land
    };
    const Destination destinations[] = {
        {kTexFormatRGBA32, {0, 1, 2, 3}}, {kTexFormatARGB32, {1, 2, 3, 0}}, {kTexFormatBGRA32, {2, 1, 0, 3}}};
    for (const PNGKindCase& c : PNGKindCases())
    {
        const std::vector<uint8_t> png = WriteDecodingTestPNG(c.file);
        ASSERT_FALSE(png.empty()) << c.name;
        for (const Destination& destination : destinations)
        {
            PNGImageDecoder decoder;
            ASSERT_TRUE(decoder.OpenMemory(png.data(), png.size())) << c.name;
            ASSERT_EQ(decoder.GetWidth(), c.file.width);
            ASSERT_EQ(decoder.GetHeight(), c.file.height);
            const uint32_t w = c.file.width, h = c.file.height;
            std::vector<uint8_t> out(size_t(w) * h * 4, 0xEE);
            decoder.Decode(out.data(), int32_t(w * 4), true, destination.format);
            ASSERT_FALSE(decoder.HasError()) << c.name << " into " << destination.format;
            // Flipped: the picture's top row is the last stored one.
            const uint8_t* top = out.data() + size_t(h - 1) * w * 4;
            for (int channel = 0; channel < 4; ++channel)
            {
                EXPECT_EQ(top[destination.order[channel]], c.topLeft[channel])
                    << c.name << " into " << destination.format << " channel " << channel;
                EXPECT_EQ(top[(w - 1) * 4 + destination.order[channel]], c.topRight[channel])
                    << c.name << " into " << destination.format << " channel " << channel;
            }
        }
    }
}

TEST_F(ImageDecodingTest, DecodersRefuseDestinationFormatsTheyDoNotWrite)
{
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(2, 2, false, std::vector<uint8_t>(12, 7));
    const std::vector<uint8_t> jpeg = WriteDecodingTestJPEG(8, 8, DecodingGradientRGB(8, 8), false);
    std::vector<uint8_t> out(8 * 8 * 16);
    for (int32_t format : {kTexFormatRGB24, kTexFormatBGR24, kTexFormatAlpha8, kTexFormatRGBAHalf})
    {
        PNGImageDecoder decoder;
        ASSERT_TRUE(decoder.OpenMemory(png.data(), png.size()));
        decoder.Decode(out.data(), 2 * 4, false, format);
        EXPECT_TRUE(decoder.HasError()) << format;
        EXPECT_EQ(decoder.GetWidth(), 0u);
    }
    for (int32_t format : {kTexFormatAlpha8, kTexFormatRGBAHalf, kTexFormatDXT5})
    {
        JPEGImageDecoder decoder;
        ASSERT_TRUE(decoder.OpenMemory(jpeg.data(), jpeg.size()));
        decoder.Decode(out.data(), 8 * 4, false, format);
        EXPECT_TRUE(decoder.HasError()) << format;
    }
}

TEST_F(ImageDecodingTest, JPEGLoadsAsRGB24StoredBottomRowFirstBaselineProgressiveAndArithmetic)
{
    for (int coding = 0; coding < 3; ++coding)
    {
        const bool progressive = coding == 1;
        SCOPED_TRACE(coding == 0 ? "baseline" : progressive ? "progressive" : "arithmetic");
        const std::vector<uint8_t> jpeg =
            WriteDecodingTestJPEG(16, 16, DecodingRedOverBlue(16, 16), progressive, 95, coding == 2);
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->CreatePixelStorage(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        ASSERT_TRUE(LoadImageIntoTexture2D(*texture, jpeg.data(), jpeg.size(), 0, false));
        const SharedPixelData* pixels = texture->GetPixelData();
        ASSERT_EQ(pixels->m_Format, kTexFormatRGB24);
        ASSERT_EQ(pixels->m_Width, 16);
        ASSERT_EQ(pixels->m_Height, 16);
        const uint8_t* bottom = pixels->GetBytes() + (0 * 16 + 8) * 3;
        const uint8_t* top = pixels->GetBytes() + (15 * 16 + 8) * 3;
        EXPECT_NEAR(bottom[0], 20, 12) << progressive;
        EXPECT_NEAR(bottom[2], 230, 12) << progressive;
        EXPECT_NEAR(top[0], 230, 12) << progressive;
        EXPECT_NEAR(top[2], 20, 12) << progressive;
    }
}

TEST_F(ImageDecodingTest, JPEGIntoFourChannelFormatsIsOpaqueInEachChannelOrder)
{
    const std::vector<uint8_t> jpeg = WriteDecodingTestJPEG(8, 8, std::vector<uint8_t>(8 * 8 * 3, 0), false);
    struct Case
    {
        int32_t format;
        int alphaAt;
        int components;
    };
    for (const Case& c : {Case {kTexFormatRGBA32, 3, 4}, Case {kTexFormatARGB32, 0, 4}, Case {kTexFormatBGRA32, 3, 4},
             Case {kTexFormatBGR24, -1, 3}})
    {
        JPEGImageDecoder decoder;
        ASSERT_TRUE(decoder.OpenMemory(jpeg.data(), jpeg.size()));
        std::vector<uint8_t> out(8 * 8 * size_t(c.components), 0x77);
        decoder.Decode(out.data(), 8 * c.components, false, c.format);
        ASSERT_FALSE(decoder.HasError()) << c.format;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const int channel = int(i % size_t(c.components));
            if (channel == c.alphaAt)
                EXPECT_EQ(out[i], 255) << c.format;
            else
                EXPECT_LE(out[i], 4) << c.format;
        }
    }
}

// The box-filtered chain of a level: each texel the rounded mean of the 2 x 2 above it.
std::vector<uint8_t> DecodingBoxFilterLevel(const std::vector<uint8_t>& level, int32_t width, int32_t height)
{
    const int32_t w = std::max(1, width / 2), h = std::max(1, height / 2);
    std::vector<uint8_t> next(size_t(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int32_t dy = 0; dy < 2; ++dy)
                    for (int32_t dx = 0; dx < 2; ++dx)
                    {
                        const int32_t sx = std::min(2 * x + dx, width - 1), sy = std::min(2 * y + dy, height - 1);
                        sum += level[(size_t(sy) * width + sx) * 4 + c];
                    }
                next[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return next;
}

std::vector<uint8_t> DecodingCompressDXT5(const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    std::vector<uint8_t> blocks;
    for (int32_t by = 0; by < (height + 3) / 4; ++by)
        for (int32_t bx = 0; bx < (width + 3) / 4; ++bx)
        {
            uint8_t block[64];
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                {
                    const int32_t sx = std::min(bx * 4 + x, width - 1), sy = std::min(by * 4 + y, height - 1);
                    std::memcpy(block + (y * 4 + x) * 4, rgba.data() + (size_t(sy) * width + sx) * 4, 4);
                }
            uint8_t out[16];
            stb_compress_dxt_block(out, block, 1, STB_DXT_HIGHQUAL);
            blocks.insert(blocks.end(), out, out + 16);
        }
    return blocks;
}

TEST_F(ImageDecodingTest, JPEGIntoADXT1TextureBecomesHighQualityDXT5OverTheBoxFilteredChain)
{
    const std::vector<uint8_t> jpeg = WriteDecodingTestJPEG(16, 8, DecodingGradientRGB(16, 8), true);
    // The decoded picture as RGBA32, stored bottom row first, is level 0 of the expected chain.
    JPEGImageDecoder decoder;
    ASSERT_TRUE(decoder.OpenMemory(jpeg.data(), jpeg.size()));
    std::vector<uint8_t> level(16 * 8 * 4);
    decoder.Decode(level.data(), 16 * 4, true, kTexFormatRGBA32);
    ASSERT_FALSE(decoder.HasError());

    // The chain the levels come from: the tree's mip builder, which must be the box filter (each
    // texel within rounding of the mean of the 2 x 2 above it).
    std::vector<uint8_t> chain(size_t(ComputeMipChainSize(16, 8, kTexFormatRGBA32)));
    std::memcpy(chain.data(), level.data(), level.size());
    BuildMipChain(chain.data(), 16, 8, 1, kTexFormatRGBA32);

    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, kTexFormatDXT1, kTexCreateMipMaps, 1, -1, 0));
    ASSERT_TRUE(Caps().supportsTextureFormat[kTexFormatDXT5]);
    ASSERT_TRUE(LoadImageAndUpload(*texture, jpeg.data(), jpeg.size(), LoadImageCompressionFor(*texture), false));
    const SharedPixelData* pixels = texture->GetPixelData();
    ASSERT_EQ(pixels->m_Format, kTexFormatDXT5);
    ASSERT_EQ(pixels->m_Width, 16);
    ASSERT_EQ(pixels->m_Height, 8);
    ASSERT_EQ(pixels->m_MipCount, 5);
    int32_t w = 16, h = 8;
    for (int32_t mip = 0; mip < 5; ++mip)
    {
        const uint64_t from = ComputeMipLevelOffset(16, 8, kTexFormatRGBA32, mip);
        const std::vector<uint8_t> chainLevel(chain.begin() + long(from), chain.begin() + long(from) + w * h * 4);
        for (size_t i = 0; i < chainLevel.size(); ++i)
            ASSERT_NEAR(chainLevel[i], level[i], 1) << "level " << mip << " byte " << i;
        const std::vector<uint8_t> expected = DecodingCompressDXT5(chainLevel, w, h);
        const uint64_t at = ComputeMipLevelOffset(16, 8, kTexFormatDXT5, mip);
        ASSERT_LE(at + expected.size(), pixels->GetByteSize());
        EXPECT_EQ(std::memcmp(pixels->GetBytes() + at, expected.data(), expected.size()), 0) << "level " << mip;
        level = DecodingBoxFilterLevel(chainLevel, w, h);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // Uploaded as they are, without a rebuild of the levels.
    ASSERT_FALSE(m_Device.uploads.empty());
    EXPECT_EQ(m_Device.uploads.back().mipCount, 5);
    ASSERT_EQ(m_Device.uploads.back().bytes.size(), size_t(ComputeMipLevelOffset(16, 8, kTexFormatDXT5, 5)));
    EXPECT_EQ(std::memcmp(m_Device.uploads.back().bytes.data(), pixels->GetBytes(), m_Device.uploads.back().bytes.size()), 0);
}

TEST_F(ImageDecodingTest, DXTRequestOnADeviceWithoutDXT5StoresTheDecodedFormat)
{
    Caps().supportsTextureFormat[kTexFormatDXT5] = false;
    const std::vector<uint8_t> jpeg = WriteDecodingTestJPEG(8, 8, DecodingGradientRGB(8, 8), false);
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, kTexFormatDXT5, 0, 1, -1, 0));
    ASSERT_TRUE(LoadImageIntoTexture2D(*texture, jpeg.data(), jpeg.size(), LoadImageCompressionFor(*texture), false));
    EXPECT_EQ(texture->GetPixelData()->m_Format, kTexFormatRGB24);
}

TEST_F(ImageDecodingTest, BytesThatAreNotAPNGOrJPEGLeaveTheErrorImageAndTrue)
{
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(2, 2, true, std::vector<uint8_t>(16, 9));
    std::vector<uint8_t> badChecksum = png;
    badChecksum[20] ^= 0xFF;  // inside IHDR: libpng still refuses the changed header's values or CRC
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::string text = "This is a plain text file, not an image.\n";
    const Case cases[] = {
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"empty", {}},
        {"PNG signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"0x89 then noise", {0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"0xFF then noise", {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}},
        {"0xFF alone", {0xFF}},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->CreatePixelStorage(4, 4, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0));
        std::unique_ptr<uint8_t[]> exact = DecodingExactCopy(c.bytes, c.bytes.size());
        EXPECT_TRUE(LoadImageIntoTexture2D(*texture, c.bytes.empty() ? nullptr : exact.get(), c.bytes.size(), 0, false))
            << c.name;
        ExpectErrorImage(*texture);
    }
}

TEST_F(ImageDecodingTest, PNGPastTheSizeLimitReportsTheStorageErrorAndFallsBackToTheErrorImage)
{
    DecodingTestPNG wide;
    wide.width = 16385;
    wide.height = 1;
    wide.colorType = PNG_COLOR_TYPE_GRAY;
    wide.bitDepth = 1;
    wide.rows = {std::vector<uint8_t>((16385 + 7) / 8, 0)};
    const std::vector<uint8_t> png = WriteDecodingTestPNG(wide);
    ASSERT_FALSE(png.empty());
    Texture2D* texture = MakeTexture2D();
    LogCapture capture;
    EXPECT_TRUE(LoadImageIntoTexture2D(*texture, png.data(), png.size(), 0, false));
    EXPECT_TRUE(capture.Contains("Texture has out of range width / height"));
    ExpectErrorImage(*texture);
}

// A small file whose header declares the largest picture a texture may hold: the PNG's IHDR (its
// CRC made again) or the JPEG's SOF rewritten to 16384 x 16384.
std::vector<uint8_t> DecodingFileDeclaring16384Square(std::vector<uint8_t> bytes)
{
    const uint8_t side[4] = {0, 0, 0x40, 0};
    if (bytes.size() > 33 && bytes[0] == 0x89)
    {
        // Signature (8), IHDR length and type (8), width and height, then the chunk's CRC at 29.
        std::memcpy(&bytes[16], side, 4);
        std::memcpy(&bytes[20], side, 4);
        const uLong crc = crc32(0, &bytes[12], 17);
        const uint8_t stored[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        std::memcpy(&bytes[29], stored, 4);
        return bytes;
    }
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
    {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2 || bytes[i + 1] == 0xC9))
        {
            // Marker, length, precision, then height and width big-endian.
            std::memcpy(&bytes[i + 5], side + 2, 2);
            std::memcpy(&bytes[i + 7], side + 2, 2);
            return bytes;
        }
    }
    return {};
}

// The JPEG with its start-of-frame marker made arithmetic-coded (0xC9): the library reads the
// same header and then decodes whatever the scans hold.
std::vector<uint8_t> DecodingJPEGMadeArithmetic(std::vector<uint8_t> bytes)
{
    for (size_t i = 2; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0)
        {
            bytes[i + 1] = 0xC9;
            return bytes;
        }
    return {};
}

// Nine comment segments of 64 KiB after the start-of-image marker: more bytes than a 16384 x
// 16384 picture's scans need at least, none of them image data.
std::vector<uint8_t> DecodingJPEGPaddedWithComments(std::vector<uint8_t> bytes)
{
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0xFF, 0xFF};
    comment.resize(2 + 0xFFFF, 'q');
    for (int i = 0; i < 9; ++i)
        bytes.insert(bytes.begin() + 2, comment.begin(), comment.end());
    return bytes;
}

// A 1 MiB text chunk after the header chunk: more than the image data of a 16384 x 16384 RGB
// picture takes at least after deflate, none of it image data.
std::vector<uint8_t> DecodingPNGPaddedWithText(std::vector<uint8_t> bytes)
{
    constexpr uint32_t kLength = 1u << 20;
    std::vector<uint8_t> chunk = {uint8_t(kLength >> 24), uint8_t(kLength >> 16), uint8_t(kLength >> 8), uint8_t(kLength),
        't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    chunk.resize(8 + kLength, 'q');
    const uLong crc = crc32(0, &chunk[4], uInt(chunk.size() - 4));
    chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    constexpr size_t kAfterHeaderChunk = 33;
    bytes.insert(bytes.begin() + kAfterHeaderChunk, chunk.begin(), chunk.end());
    return bytes;
}

// The data of such a file cannot hold that many pixels: the header is refused before anything is
// allocated for them (1 GiB and more), and LoadImage keeps the error image. Arithmetic coding
// gets the same floor as Huffman coding, and only the bytes that can carry pixels count: comments
// and ancillary chunks buy nothing.
TEST_F(ImageDecodingTest, AHeaderDeclaringMorePixelsThanItsDataCanHoldIsRefusedBeforeStorage)
{
    const std::vector<uint8_t> rgb = DecodingGradientRGB(16, 16);
    const std::vector<uint8_t> png = DecodingFileDeclaring16384Square(WriteDecodingTestPNG8(16, 16, false, rgb));
    const std::vector<uint8_t> baseline = DecodingFileDeclaring16384Square(WriteDecodingTestJPEG(16, 16, rgb, false));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"PNG", png},
        {"baseline JPEG", baseline},
        {"progressive JPEG", DecodingFileDeclaring16384Square(WriteDecodingTestJPEG(16, 16, rgb, true))},
        {"arithmetic JPEG", DecodingJPEGMadeArithmetic(baseline)},
        {"arithmetic JPEG written so", DecodingFileDeclaring16384Square(WriteDecodingTestJPEG(16, 16, rgb, false, 95, true))},
        {"JPEG padded with comments", DecodingJPEGPaddedWithComments(baseline)},
        {"PNG padded with a text chunk", DecodingPNGPaddedWithText(png)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        std::unique_ptr<ImageDecoder> decoder;
        if (c.bytes[0] == 0x89)
            decoder = std::make_unique<PNGImageDecoder>();
        else
            decoder = std::make_unique<JPEGImageDecoder>();
        if (decoder->OpenMemory(c.bytes.data(), c.bytes.size()))
        {
            ADD_FAILURE() << "the header was accepted: " << decoder->GetWidth() << " x " << decoder->GetHeight();
            continue;
        }
        EXPECT_TRUE(decoder->HasError());
        EXPECT_EQ(decoder->GetWidth(), 0u);

        Texture2D* texture = MakeTexture2D();
        LogCapture capture;
        EXPECT_TRUE(LoadImageIntoTexture2D(*texture, c.bytes.data(), c.bytes.size(), 0, false));
        ExpectErrorImage(*texture);
        EXPECT_FALSE(capture.Contains("Not enough memory")) << "refused before storage was asked for";
    }
}

// Arithmetic coding packs a flat picture into a few bytes whatever its size: up to a megapixel
// it loads all the same (only larger pictures must bring a bit a block).
TEST_F(ImageDecodingTest, AFlatArithmeticCodedPictureOfAMegapixelLoads)
{
    const std::vector<uint8_t> grey(size_t(1024) * 1024 * 3, 90);
    const std::vector<uint8_t> jpeg = WriteDecodingTestJPEG(1024, 1024, grey, false, 95, true);
    ASSERT_LT(jpeg.size(), 1024u) << "the picture is to be much smaller than a bit a block";
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(LoadImageIntoTexture2D(*texture, jpeg.data(), jpeg.size(), 0, false));
    const SharedPixelData* pixels = texture->GetPixelData();
    ASSERT_EQ(pixels->m_Width, 1024);
    ASSERT_EQ(pixels->m_Height, 1024);
    EXPECT_NEAR(pixels->GetBytes()[(512 * 1024 + 512) * 3], 90, 3);
}

TEST_F(ImageDecodingTest, TruncatedFilesNeverReadPastTheirBytes)
{
    const std::vector<uint8_t> picture = DecodingGradientRGB(24, 20);
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < picture.size(); i += 3)
        rgba.insert(rgba.end(), {picture[i], picture[i + 1], picture[i + 2], uint8_t(i)});
    DecodingTestPNG interlaced;
    interlaced.width = 24;
    interlaced.height = 20;
    interlaced.interlaced = true;
    for (uint32_t y = 0; y < 20; ++y)
        interlaced.rows.emplace_back(picture.begin() + y * 72, picture.begin() + (y + 1) * 72);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        bool partialDecodes;  // JPEG: the appended end marker ends what is there
    };
    const Case cases[] = {
        {"PNG RGBA", WriteDecodingTestPNG8(24, 20, true, rgba), false},
        {"PNG interlaced", WriteDecodingTestPNG(interlaced), false},
        {"JPEG baseline", WriteDecodingTestJPEG(24, 20, picture, false), true},
        {"JPEG progressive", WriteDecodingTestJPEG(24, 20, picture, true), true},
    };
    for (const Case& c : cases)
    {
        for (size_t cut = 1; cut < c.file.size(); cut += std::max<size_t>(1, c.file.size() / 97))
        {
            std::unique_ptr<uint8_t[]> exact = DecodingExactCopy(c.file, cut);
            Texture2D* texture = MakeTexture2D();
            ASSERT_TRUE(LoadImageAndUpload(*texture, exact.get(), cut, 0, false)) << c.name << " cut at " << cut;
            const SharedPixelData* pixels = texture->GetPixelData();
            ASSERT_NE(pixels, nullptr);
            const bool decodedSize = pixels->m_Width == 24 && pixels->m_Height == 20;
            const bool errorImage = pixels->m_Width == 8 && pixels->m_Height == 8 && pixels->m_Format == kTexFormatRGB24;
            EXPECT_TRUE(decodedSize || errorImage) << c.name << " cut at " << cut;
            if (!c.partialDecodes)
            {
                EXPECT_TRUE(errorImage) << c.name << " cut at " << cut;
            }
            Forget(texture);
            DestroyObjectInstance(texture);
        }
    }
}

// A source that hands out a byte range and notes the largest read asked of it.
struct DecodingCountingSource
{
    ImageMemorySource memory;
    size_t largestRequest = 0;
    int reads = 0;
};

size_t ReadDecodingCountingSource(void* source, void* destination, size_t count)
{
    auto& counting = *static_cast<DecodingCountingSource*>(source);
    counting.largestRequest = std::max(counting.largestRequest, count);
    ++counting.reads;
    return ReadImageMemorySource(&counting.memory, destination, count);
}

TEST_F(ImageDecodingTest, JPEGMemorySourceFillsLeaveRoomForTheEndMarker)
{
    // A file of exactly 65,535 bytes (a comment segment pads it): one more byte than a fill
    // reads, so the first fill is full and the second is short and gets the appended marker.
    std::vector<uint8_t> jpeg = WriteDecodingTestJPEG(16, 16, DecodingRedOverBlue(16, 16), false);
    const size_t padding = 65535 - jpeg.size();
    ASSERT_GT(padding, 4u);
    std::vector<uint8_t> comment = {0xFF, 0xFE, uint8_t((padding - 2) >> 8), uint8_t((padding - 2) & 0xFF)};
    comment.resize(padding, 'x');
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    ASSERT_EQ(jpeg.size(), 65535u);
    std::unique_ptr<uint8_t[]> exact = DecodingExactCopy(jpeg, jpeg.size());

    DecodingCountingSource source;
    source.memory.data = exact.get();
    source.memory.remaining = jpeg.size();
    JPEGImageDecoder decoder;
    ASSERT_TRUE(decoder.Open(&source, &ReadDecodingCountingSource));
    std::vector<uint8_t> out(16 * 16 * 3);
    decoder.Decode(out.data(), 16 * 3, true, kTexFormatRGB24);
    EXPECT_FALSE(decoder.HasError());
    EXPECT_EQ(source.largestRequest, kJPEGSourceFillBytes);
    EXPECT_EQ(kJPEGSourceFillBytes, 65534u);
    EXPECT_GE(source.reads, 2);
    EXPECT_NEAR(out[0], 20, 12);  // the bottom-left pixel is blue
    EXPECT_NEAR(out[2], 230, 12);
}

TEST_F(ImageDecodingTest, NoLongerReadableClearsTheReadableFlagAfterTheLoad)
{
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(2, 2, false, std::vector<uint8_t>(12, 50));
    for (bool undecodable : {false, true})
    {
        Texture2D* texture = MakeTexture2D();
        const uint8_t junk[] = {'G', 'I', 'F'};
        ASSERT_TRUE(LoadImageAndUpload(*texture, undecodable ? junk : png.data(), undecodable ? 3 : png.size(), 0, true));
        EXPECT_FALSE(texture->IsReadable());
        EXPECT_FALSE(texture->HasReloadableData());
    }
}

TEST_F(ImageDecodingTest, ADownloadedTextureStaysUnregisteredUntilItIsFinished)
{
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(3, 2, true, std::vector<uint8_t>(24, 90));
    const uint8_t junk[] = {'G', 'I', 'F', '8'};
    for (bool undecodable : {false, true})
    {
        Texture2D* texture = CreateTexture2DFromImageData(undecodable ? junk : png.data(), undecodable ? 4 : png.size(), false);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetInstanceID(), 0);
        EXPECT_EQ(texture->GetStoredColorSpace(), 1);
        EXPECT_EQ(texture->GetPixelData()->m_Width, undecodable ? 8 : 3);
        EXPECT_EQ(texture->GetPixelData()->m_Format, undecodable ? kTexFormatRGB24 : kTexFormatARGB32);
        const size_t uploadsBefore = m_Device.uploads.size();
        FinishDownloadedTexture(*texture);
        m_Objects.push_back(texture);
        EXPECT_NE(texture->GetInstanceID(), 0);
        EXPECT_EQ(FindRegisteredObject(texture->GetInstanceID()), texture);
        ASSERT_GT(m_Device.uploads.size(), uploadsBefore);
        EXPECT_EQ(m_Device.uploads.back().width, undecodable ? 8 : 3);
    }
}

TEST_F(ImageDecodingTest, ALoadIntoATextureWithMipsRebuildsThemOnUpload)
{
    // A 4 x 4 PNG: white top half, black bottom half; level 2 (1 x 1) is the mean grey.
    std::vector<uint8_t> rgb(4 * 4 * 3, 0);
    std::fill(rgb.begin(), rgb.begin() + 24, 255);
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(4, 4, false, rgb);
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(2, 2, kTexFormatARGB32, kTexCreateMipMaps, 1, -1, 0));
    ASSERT_TRUE(LoadImageAndUpload(*texture, png.data(), png.size(), 0, false));
    const SharedPixelData* pixels = texture->GetPixelData();
    ASSERT_EQ(pixels->m_MipCount, 3);
    const uint8_t* last = pixels->GetBytes() + ComputeMipLevelOffset(4, 4, kTexFormatARGB32, 2);
    EXPECT_EQ(last[0], 255);
    EXPECT_NEAR(last[1], 128, 1);
    ASSERT_FALSE(m_Device.uploads.empty());
    EXPECT_EQ(m_Device.uploads.back().mipCount, 3);
    ASSERT_GE(m_Device.uploads.back().bytes.size(), size_t(ComputeMipLevelOffset(4, 4, kTexFormatARGB32, 3)));
    EXPECT_EQ(m_Device.uploads.back().bytes[ComputeMipLevelOffset(4, 4, kTexFormatARGB32, 2) + 1], last[1]);
}
} // namespace

namespace
{
// The window icon's decoder: RGBA rows top row first from a file; nothing for a missing file or
// one that is not a PNG.
TEST(ImageDecodingIconFile, PNGFileDecodesToRGBARowsTopRowFirst)
{
    char folder[] = "/tmp/quelt-icon-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pngPath = std::string(folder) + "/icon.png";
    const std::string textPath = std::string(folder) + "/icon.txt";
    // 1 x 2: red over green, opaque RGB.
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(1, 2, false, {255, 0, 0, 0, 255, 0});
    for (const auto& [path, bytes] : {std::pair {pngPath, png}, std::pair {textPath, std::vector<uint8_t> {'h', 'i'}}})
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(DecodePNGFileToRGBA32(pngPath.c_str(), width, height, pixels));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 2);
    const uint8_t expected[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(std::memcmp(pixels, expected, 8), 0);
    FreeMemory(pixels, kMemTempAlloc);
    for (const std::string& path : {textPath, std::string(folder) + "/missing.png"})
    {
        EXPECT_FALSE(DecodePNGFileToRGBA32(path.c_str(), width, height, pixels)) << path;
        EXPECT_EQ(pixels, nullptr);
    }
    // A hostile icon is refused with an error, before its pixels are allocated.
    const std::string hostilePath = std::string(folder) + "/hostile.png";
    const std::vector<uint8_t> hostile = DecodingFileDeclaring16384Square(png);
    ASSERT_FALSE(hostile.empty());
    std::FILE* hostileFile = std::fopen(hostilePath.c_str(), "wb");
    ASSERT_NE(hostileFile, nullptr);
    std::fwrite(hostile.data(), 1, hostile.size(), hostileFile);
    std::fclose(hostileFile);
    {
        LogCapture capture;
        EXPECT_FALSE(DecodePNGFileToRGBA32(hostilePath.c_str(), width, height, pixels));
        EXPECT_EQ(pixels, nullptr);
        EXPECT_TRUE(capture.Contains("Could not decode the PNG file " + hostilePath));
    }
    std::remove(hostilePath.c_str());
    std::remove(pngPath.c_str());
    std::remove(textPath.c_str());
    std::remove(folder);
}
} // namespace
