#include "Runtime/Rendering/Textures/BlockDecoders.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/TextureImageConversion.h"

namespace
{
class BlockDecoders : public testing::Test
{
protected:
    void SetUp() override { InitHalfConversionTables(); }

    // Decodes one block into a 4x4 RGBA32 block.
    static std::vector<uint8_t> DecodeOne(int32_t format, const std::vector<uint8_t>& block)
    {
        std::vector<uint8_t> pixels(64, 0xEE);
        EXPECT_TRUE(DecodeCompressedBlocksToPixels(format, kTexFormatRGBA32, 4, 4, block.data(), 4, 4, pixels.data()));
        return pixels;
    }
};

// Writes fields into a 128-bit block, lowest bit first.
class BlockWriter
{
public:
    void Write(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++m_Position)
            m_Block[size_t(m_Position >> 3)] |= uint8_t(((value >> i) & 1) << (m_Position & 7));
    }
    std::vector<uint8_t> m_Block = std::vector<uint8_t>(16, 0);
    int m_Position = 0;
};

TEST_F(BlockDecoders, DXT5AlphaPalettesOfBothModes)
{
    uint8_t palette[8];
    BuildDXT5AlphaPalette(255, 0, palette);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 219, 182, 146, 109, 73, 36}), std::vector<uint8_t>(palette, palette + 8));
    BuildDXT5AlphaPalette(0, 255, palette);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 51, 102, 153, 204, 0, 255}), std::vector<uint8_t>(palette, palette + 8));
}

TEST_F(BlockDecoders, ColourBlocksUseThreeColoursWhenTheFirstIsNotGreater)
{
    // c0 = c1 = pure red; pixel 0 index 2, pixel 1 index 3, the rest 0.
    const std::vector<uint8_t> colour = {0x00, 0xF8, 0x00, 0xF8, 0x0E, 0, 0, 0};
    const std::vector<uint8_t> dxt1 = DecodeOne(kTexFormatDXT1, colour);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(dxt1.begin(), dxt1.begin() + 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), std::vector<uint8_t>(dxt1.begin() + 4, dxt1.begin() + 8));

    // The same rule in the colour half of DXT3 and DXT5: index 3 is black with the block's alpha.
    std::vector<uint8_t> dxt3(8, 0xFF);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    const std::vector<uint8_t> decoded3 = DecodeOne(kTexFormatDXT3, dxt3);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), std::vector<uint8_t>(decoded3.begin() + 4, decoded3.begin() + 8));
    std::vector<uint8_t> dxt5 = {128, 128, 0, 0, 0, 0, 0, 0};
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    const std::vector<uint8_t> decoded5 = DecodeOne(kTexFormatDXT5, dxt5);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 128}), std::vector<uint8_t>(decoded5.begin() + 4, decoded5.begin() + 8));

    // Four colours: c0 > c1 with thirds truncated.
    const std::vector<uint8_t> four = DecodeOne(kTexFormatDXT1, {0x00, 0xF8, 0x00, 0x00, 0x02, 0, 0, 0});
    EXPECT_EQ(170, four[0]); // (2 x 255 + 0) / 3
    EXPECT_EQ(255, four[3]);
}

TEST_F(BlockDecoders, DXT3NibblesWidenBySeventeen)
{
    std::vector<uint8_t> block = {0x8F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const std::vector<uint8_t> pixels = DecodeOne(kTexFormatDXT3, block);
    EXPECT_EQ(255, pixels[3]);
    EXPECT_EQ(136, pixels[7]);
    EXPECT_EQ(0, pixels[11]);
}

TEST_F(BlockDecoders, BC4AndBC5WriteZeroAlpha)
{
    const std::vector<uint8_t> bc4 = DecodeOne(kTexFormatBC4, {200, 100, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(200, bc4[size_t(i * 4)]);
        EXPECT_EQ(0, bc4[size_t(i * 4 + 1)]);
        EXPECT_EQ(0, bc4[size_t(i * 4 + 3)]);
    }
    const std::vector<uint8_t> bc5 = DecodeOne(kTexFormatBC5, {10, 0, 0, 0, 0, 0, 0, 0, 0, 90, 0x01, 0, 0, 0, 0, 0});
    EXPECT_EQ(10, bc5[0]);
    EXPECT_EQ(90, bc5[1]); // index 1 of the second channel
    EXPECT_EQ(0, bc5[5]);  // index 0: a0 = 0
    EXPECT_EQ(0, bc5[3]);
}

TEST_F(BlockDecoders, BC7ZeroAndMode6Blocks)
{
    const std::vector<uint8_t> zero = DecodeOne(kTexFormatBC7, std::vector<uint8_t>(16, 0));
    for (uint8_t b : zero)
        EXPECT_EQ(0, b);

    // Mode 6 with equal endpoints (7 bits and a p-bit each) gives those bytes back exactly.
    const uint8_t rgba[4] = {0x93, 0x2A, 0xFF, 0x41};
    BlockWriter w;
    w.Write(1u << 6, 7);
    for (int ch = 0; ch < 4; ++ch)
    {
        w.Write(rgba[ch] >> 1, 7);
        w.Write(rgba[ch] >> 1, 7);
    }
    // The p-bit of an endpoint is the low bit of all its channels: 0x2A comes back as 0x2B.
    w.Write(1, 1);
    w.Write(1, 1);
    const std::vector<uint8_t> pixels = DecodeOne(kTexFormatBC7, w.m_Block);
    EXPECT_EQ(0x93, pixels[0]);
    EXPECT_EQ(0x2B, pixels[1]); // the shared p-bit sets the low bit
    EXPECT_EQ(0xFF, pixels[2]);
    EXPECT_EQ(0x41, pixels[3]);
    EXPECT_EQ(0x93, pixels[60]);
}

TEST_F(BlockDecoders, BC6HReservedAndSaturatedBlocks)
{
    std::vector<uint8_t> reserved(16, 0);
    reserved[0] = 0x13;
    std::vector<uint16_t> halves(16 * 4, 0);
    ASSERT_TRUE(DecodeCompressedBlocksToPixels(kTexFormatBC6H, kTexFormatRGBAHalf, 4, 4, reserved.data(), 4, 4, halves.data()));
    EXPECT_EQ(0, halves[0]);
    EXPECT_EQ(0x3C00, halves[3]);
    EXPECT_EQ(0x3C00, halves[63]);

    // One region, 10-bit endpoints all ones: unquantized to 65535, finished to the largest half.
    BlockWriter w;
    w.Write(3, 5);
    for (int i = 0; i < 6; ++i)
        w.Write(0x3FF, 10);
    float pixels[16][4];
    DecodeBC6HBlock(w.m_Block.data(), pixels);
    EXPECT_EQ(65504.0f, pixels[0][0]);
    EXPECT_EQ(65504.0f, pixels[15][2]);
    EXPECT_EQ(1.0f, pixels[7][3]);

    std::vector<uint8_t> bytes(64, 0);
    ASSERT_TRUE(DecodeCompressedBlocksToPixels(kTexFormatBC6H, kTexFormatRGBA32, 4, 4, w.m_Block.data(), 4, 4, bytes.data()));
    EXPECT_EQ(255, bytes[0]);
}

TEST_F(BlockDecoders, BC6HIntoHalvesIsTheFloatDecodeRoundedInPlace)
{
    // Four blocks of seeded bytes (a mix of modes, reserved ones among them) as an 8 x 8 picture.
    std::vector<uint8_t> blocks(4 * 16);
    uint32_t state = 7;
    for (uint8_t& b : blocks)
    {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    std::vector<float> floats(8 * 8 * 4);
    std::vector<uint16_t> halves(8 * 8 * 4, 0xEEEE);
    ASSERT_TRUE(DecodeCompressedBlocksToPixels(kTexFormatBC6H, kTexFormatRGBAFloat, 8, 8, blocks.data(), 8, 8, floats.data()));
    ASSERT_TRUE(DecodeCompressedBlocksToPixels(kTexFormatBC6H, kTexFormatRGBAHalf, 8, 8, blocks.data(), 8, 8, halves.data()));
    for (size_t i = 0; i < floats.size(); ++i)
        ASSERT_EQ(FloatToHalf(floats[i]), halves[i]) << "component " << i;
}

TEST_F(BlockDecoders, UndecodableFormatsWriteNothing)
{
    uint8_t block[16] = {};
    uint8_t pixels[64];
    std::memset(pixels, 0xEE, sizeof(pixels));
    for (int32_t format : {kTexFormatETC1RGB, kTexFormatASTC4x4RGB, kTexFormatPVRTC4RGB, kTexFormatCrunchedDXT1, kTexFormatRGBA32})
        EXPECT_FALSE(DecodeCompressedBlocksToPixels(format, kTexFormatRGBA32, 4, 4, block, 4, 4, pixels)) << format;
    EXPECT_EQ(0xEE, pixels[0]);
}

TEST_F(BlockDecoders, TheDeviceSeamCutsWholeBlocksToItsDestination)
{
    const ImageConversionServices& services = GetTextureImageConversionServices();
    const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::vector<uint8_t> destination(2 * 3 * 4 + 32, 0xAB);
    ASSERT_TRUE(services.decodeCompressedBlocksToRGBA(kTexFormatDXT1, kTexFormatRGBA32, 2, 3, white, 2, 3, destination.data()));
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(0xFF, destination[i]) << i;
    for (size_t i = 24; i < destination.size(); ++i)
        EXPECT_EQ(0xAB, destination[i]) << i;
    EXPECT_FALSE(services.canDecodeCompressedBlocksToRGBA(kTexFormatDXT1, kTexFormatRGBAHalf));
    EXPECT_TRUE(services.canDecodeCompressedBlocksToRGBA(kTexFormatBC6H, kTexFormatRGBAHalf));
}

// The decoder gives the three-colour mode's transparent black; a device without DXT1 must show the
// texture as one that holds it does, opaque, whether the level fills whole blocks or is cut.
TEST_F(BlockDecoders, TheDeviceSeamDecodesDXT1Opaque)
{
    // c0 = c1 = 0: three-colour mode, every index 3.
    const uint8_t block[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> decoded(16 * 4, 0xAB);
    ASSERT_TRUE(DecodeCompressedBlocksToPixels(kTexFormatDXT1, kTexFormatRGBA32, 4, 4, block, 4, 4, decoded.data()));
    EXPECT_EQ(0, decoded[3]) << "the decoder itself keeps the transparent black";
    const ImageConversionServices& services = GetTextureImageConversionServices();
    struct Case
    {
        int32_t width, height;
    } cases[] = {{4, 4}, {2, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        std::vector<uint8_t> pixels(size_t(c.width * c.height * 4), 0xAB);
        ASSERT_TRUE(services.decodeCompressedBlocksToRGBA(kTexFormatDXT1, kTexFormatRGBA32, c.width, c.height, block,
            c.width, c.height, pixels.data()));
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            EXPECT_EQ(0, pixels[i]) << i;
            EXPECT_EQ(255, pixels[i + 3]) << i;
        }
    }
}

TEST_F(BlockDecoders, TheDeviceSeamConvertsWholeImagesAndCopiesAFormatIntoItself)
{
    const ImageConversionServices& services = GetTextureImageConversionServices();
    // R16 UNorm has no texture format of its own: into itself it is still a copy.
    const uint16_t r16[4] = {1, 2, 3, 65535};
    uint16_t copy[4] = {};
    EXPECT_TRUE(services.convertImageFormat(kFormatR16_UNorm, r16, kFormatR16_UNorm, copy, 2, 2, 1));
    EXPECT_EQ(65535, copy[3]);
    // Two slices of RGBA32 into BGRA32, and a pair without converters refused.
    const uint8_t rgba[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    uint8_t bgra[2][4] = {};
    EXPECT_TRUE(services.convertImageFormat(kFormatR8G8B8A8_UNorm, rgba, kFormatB8G8R8A8_UNorm, bgra, 1, 1, 2));
    EXPECT_EQ(7, bgra[1][0]);
    EXPECT_FALSE(services.convertImageFormat(kFormatR16_UNorm, r16, kFormatR8G8B8A8_UNorm, bgra, 1, 1, 1));
    // DXT5 of a 2x3 level into exactly 2x3 RGBA32 pixels.
    std::vector<uint8_t> block(16, 0);
    block[0] = 255; // alpha 255 at index 0
    std::vector<uint8_t> pixels(2 * 3 * 4 + 16, 0xAB);
    EXPECT_TRUE(services.convertImageFormat(kFormatRGBA_DXT5_UNorm, block.data(), kFormatR8G8B8A8_UNorm, pixels.data(), 2, 3, 1));
    EXPECT_EQ(255, pixels[3]);
    EXPECT_EQ(0xAB, pixels[24]);
}
} // namespace
