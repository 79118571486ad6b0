/*
 * Turns block-compressed texture data (DXT1, DXT3, DXT5, BC4, BC5, BC6H, BC7) into plain pixels, 4
 * x 4 pixels at a time. DecodeCompressedBlocksToPixels checks its arguments, rounds the size up to
 * whole blocks and picks a loop for the source format. That loop walks the blocks left to right
 * and top to bottom, decodes each into a 16-pixel array on the stack and copies its four rows to
 * the destination. DXT3, DXT5, BC4 and BC5 are built from the same colour and alpha half-block
 * decoders, while BC6H and BC7 read a bit stream steered by the constant mode, partition and
 * weight tables. Nothing is kept between blocks, and the tables are never written.
 */
#include "Runtime/Rendering/Textures/BlockDecoders.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Builds the value from bytes, low byte first, so neither the alignment of p nor the host's byte
// order matters: 0x34, 0x12 gives 0x1234.
uint16_t ReadWord(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Writes a decoded 4 x 4 block of RGBA32 pixels at (bx, by).
void StoreBlock(uint8_t* destination, int32_t rowPixels, int32_t bx, int32_t by, const uint8_t (&rgba)[16][4])
{
    // Each row is 4 pixels of 4 bytes. The offsets are computed in 64 bits because a large texture
    // would overflow int32_t. With rowPixels 8, block (1, 1) starts at byte 4 * 8 * 4 + 16 = 144.
    // Nothing is clipped, so the destination must have room for the whole block.
    for (int row = 0; row < 4; ++row)
        std::memcpy(destination + (int64_t(by) * 4 + row) * int64_t(rowPixels) * 4 + int64_t(bx) * 16, rgba[row * 4], 16);
}

// Widens 5 and 6 bit channels to 8 by repeating their top bits in the low ones, so that both ends
// of the range are reached: red 31 becomes 248 | 7 = 255, red 16 becomes 128 | 4 = 132, and 0
// stays 0.
void Expand565(uint16_t c, uint8_t (&out)[4])
{
    const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    out[0] = uint8_t((r << 3) | (r >> 2));
    out[1] = uint8_t((g << 2) | (g >> 4));
    out[2] = uint8_t((b << 3) | (b >> 2));
    out[3] = 255;
}

// The colour half of DXT1, DXT3 and DXT5: four colours, or three and transparent black when
// c0 <= c1 (the rule holds for all three formats).
void DecodeColorBlock(const uint8_t* block, uint8_t (&pixels)[16][4])
{
    const uint16_t c0 = ReadWord(block), c1 = ReadWord(block + 2);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    for (int ch = 0; ch < 3; ++ch)
    {
        // The order of the two raw 565 words is itself the mode switch, so they must be compared
        // before expansion. Equal words take the three-colour branch.
        if (c0 > c1)
        {
            // Thirds of the way between the two colours, truncated: 255 and 0 give 170 and 85.
            palette[2][ch] = uint8_t((2 * palette[0][ch] + palette[1][ch]) / 3);
            palette[3][ch] = uint8_t((palette[0][ch] + 2 * palette[1][ch]) / 3);
        }
        else
        {
            palette[2][ch] = uint8_t((palette[0][ch] + palette[1][ch]) / 2);
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = c0 > c1 ? 255 : 0;
    for (int i = 0; i < 16; ++i)
    {
        // One byte per row, two bits per pixel, leftmost pixel in the lowest bits. Pixel 6 is read
        // from block[5], shifted right by 4.
        const int index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
        std::memcpy(pixels[i], palette[index], 4);
    }
}

// Decodes an 8-byte single-channel block: two end values, then sixteen 3-bit palette indices. DXT5
// uses it for alpha, BC4 and BC5 for their colour channels.
void DecodeAlphaBlock(const uint8_t* block, uint8_t (&values)[16])
{
    uint8_t palette[8];
    BuildDXT5AlphaPalette(block[0], block[1], palette);
    // The indices cross byte borders (pixel 5 takes bits 15 to 17), so the six bytes are first
    // gathered into one 48-bit number, lowest byte first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        values[i] = palette[(bits >> (3 * i)) & 7];
}

// ---- BPTC ----

class BitReader
{
public:
    explicit BitReader(const uint8_t* block)
    {
        std::memcpy(&m_Low, block, 8);
        std::memcpy(&m_High, block + 8, 8);
    }
    uint32_t Read(int count)
    {
        // Mode tables give width 0 to a field the mode lacks. Such a field reads as 0 and leaves
        // the position alone.
        if (count == 0)
            return 0;
        uint64_t bits;
        // Three cases, because shifting a 64-bit value by 64 is undefined in C++: position 0 must
        // not reach the joining branch, which would shift m_High by 64. Between 1 and 63 the two
        // halves are joined, so a field may straddle bit 64.
        if (m_Position >= 64)
            bits = m_High >> (m_Position - 64);
        else if (m_Position == 0)
            bits = m_Low;
        else
            bits = (m_Low >> m_Position) | (m_High << (64 - m_Position));
        m_Position += count;
        return uint32_t(bits & ((uint64_t(1) << count) - 1));
    }
    int Position() const { return m_Position; }
    void Seek(int position) { m_Position = position; }

private:
    uint64_t m_Low = 0;
    uint64_t m_High = 0;
    int m_Position = 0;
};

// Two-subset shapes, one bit per pixel with pixel 0 in the lowest bit. 0xCCCC puts the right two
// columns of every row in subset 1. BC7 and BC6H share this table and kAnchor2.
constexpr uint16_t kPartitions2[64] = {0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC,
    0xFE80, 0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE,
    0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA,
    0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// Three-subset shapes, indexed by partition and then by pixel; each entry is the pixel's subset.
constexpr uint8_t kPartitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

// The pixel in subset 1 whose index is stored one bit short, for each two-subset partition. It
// must match kPartitions2 entry by entry: a wrong anchor shifts the indices read after it.
constexpr uint8_t kAnchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2, 8, 2, 2, 8,
    8, 15, 2, 8, 2, 2, 8, 8, 2, 2, 15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6, 6, 2, 6, 8, 15, 15, 2, 2, 15,
    15, 15, 15, 15, 2, 2, 15};
// For three subsets there are two more anchors besides pixel 0. IsAnchor tests this table and the
// next together, so it does not matter which subset either belongs to.
constexpr uint8_t kAnchor3Second[64] = {3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3, 3, 3, 8, 15, 3, 3, 6, 10,
    5, 8, 8, 6, 8, 5, 15, 15, 8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5, 5, 8, 5, 10, 5,
    10, 8, 13, 15, 12, 3, 3};
constexpr uint8_t kAnchor3Third[64] = {15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8, 15, 8, 15, 3, 15, 8,
    15, 8, 3, 15, 6, 10, 15, 15, 10, 8, 15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8, 15, 3, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 3, 15, 15, 8};

// Interpolation weights out of 64, one table for each index width. The first entry selects the
// first endpoint exactly and the last the second, and the blend divides by 64 with a shift of 6.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Widths other than 2 and 3 get the 16-entry table, so callers must pass 2, 3 or 4.
const uint8_t* WeightsFor(int bits)
{
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

int SubsetOf(int subsets, int partition, int pixel)
{
    if (subsets == 2)
        return (kPartitions2[partition] >> pixel) & 1;
    if (subsets == 3)
        return kPartitions3[partition][pixel];
    return 0;
}

// Tells which pixels store their index without its top bit, which is then taken as 0. Pixel 0 is
// an anchor whatever the partition, and each further subset adds one more.
bool IsAnchor(int subsets, int partition, int pixel)
{
    if (pixel == 0)
        return true;
    if (subsets == 2)
        return pixel == kAnchor2[partition];
    if (subsets == 3)
        return pixel == kAnchor3Second[partition] || pixel == kAnchor3Third[partition];
    return false;
}

// Bit widths of the fields of one BC7 mode; 0 means the field is absent. endpointPBits gives each
// endpoint its own extra low bit, sharedPBits gives one to both endpoints of a subset.
struct BC7Mode
{
    int subsets, partitionBits, rotationBits, selectionBits, colorBits, alphaBits, endpointPBits, sharedPBits,
        indexBits, secondaryIndexBits;
};

// Indexed by mode number. The widths of a row must fill the 128 bits exactly. For mode 6: 7 mode
// bits, 2 x 4 x 7 endpoint bits and 2 p-bits make 65, and sixteen 4-bit indices less one anchor
// bit make the other 63.
constexpr BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Scales a value of 4 to 8 bits up to 8 by repeating its top bits below it. Seven-bit 100 becomes
// 200 | 1 = 201; an 8-bit value comes back unchanged. With fewer than 4 bits the right shift would
// be negative.
uint8_t ExpandBits(uint32_t value, int bits)
{
    return uint8_t((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

// Decodes one BC7 block to RGBA bytes. The fields have no markers between them, so the reads must
// stay in stream order, including those of zero width.
void DecodeBC7BlockBytes(const uint8_t* block, uint8_t (&out)[16][4])
{
    int mode = 0;
    // The mode is the number of zero bits below the lowest set bit: a first byte of 0x40 means
    // mode 6.
    while (mode < 8 && ((block[0] >> mode) & 1) == 0)
        ++mode;
    // No bit set in the first byte names no mode; the block becomes transparent black.
    if (mode == 8)
    {
        std::memset(out, 0, sizeof(out));
        return;
    }
    const BC7Mode& m = kBC7Modes[mode];
    BitReader bits(block);
    // Skips the zero bits and the set bit that ends them.
    bits.Read(mode + 1);
    const int partition = int(bits.Read(m.partitionBits));
    const int rotation = int(bits.Read(m.rotationBits));
    const int selection = int(bits.Read(m.selectionBits));
    uint32_t endpoints[3][2][4] = {}; // subset, endpoint, channel
    // Endpoints are stored channel by channel: the red values of all subsets first, then green,
    // then blue. The channel loop therefore has to be the outermost.
    for (int ch = 0; ch < 3; ++ch)
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                endpoints[s][e][ch] = bits.Read(m.colorBits);
    if (m.alphaBits)
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                endpoints[s][e][3] = bits.Read(m.alphaBits);
    int colorBits = m.colorBits, alphaBits = m.alphaBits;
    // All p-bits come after all endpoint values, so they are collected first and appended as
    // lowest bits afterwards. A 4-bit 9 with p-bit 1 becomes 19, now 5 bits wide, hence the width
    // increments below.
    if (m.endpointPBits || m.sharedPBits)
    {
        uint32_t pbits[3][2];
        for (int s = 0; s < m.subsets; ++s)
        {
            if (m.endpointPBits)
            {
                pbits[s][0] = bits.Read(1);
                pbits[s][1] = bits.Read(1);
            }
            else
                pbits[s][0] = pbits[s][1] = bits.Read(1);
        }
        // Channel 3 is shifted too in modes without alpha. That has no effect, because alphaBits
        // stays 0 there and the colours get 255.
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                for (int ch = 0; ch < 4; ++ch)
                    endpoints[s][e][ch] = (endpoints[s][e][ch] << 1) | pbits[s][e];
        ++colorBits;
        if (alphaBits)
            ++alphaBits;
    }
    uint8_t colors[3][2][4];
    for (int s = 0; s < m.subsets; ++s)
        for (int e = 0; e < 2; ++e)
        {
            for (int ch = 0; ch < 3; ++ch)
                colors[s][e][ch] = ExpandBits(endpoints[s][e][ch], colorBits);
            colors[s][e][3] = alphaBits ? ExpandBits(endpoints[s][e][3], alphaBits) : 255;
        }
    uint32_t primary[16], secondary[16] = {};
    // The complete primary index set precedes the secondary one, so the two loops cannot be
    // merged.
    for (int i = 0; i < 16; ++i)
        primary[i] = bits.Read(m.indexBits - (IsAnchor(m.subsets, partition, i) ? 1 : 0));
    // Just the modes with a single subset carry secondary indices, so pixel 0 is their one anchor.
    if (m.secondaryIndexBits)
        for (int i = 0; i < 16; ++i)
            secondary[i] = bits.Read(m.secondaryIndexBits - (i == 0 ? 1 : 0));
    for (int i = 0; i < 16; ++i)
    {
        const int s = SubsetOf(m.subsets, partition, i);
        int colorIndexBits = m.indexBits, alphaIndexBits = m.indexBits;
        uint32_t colorIndex = primary[i], alphaIndex = primary[i];
        if (m.secondaryIndexBits)
        {
            // With two index sets, colour normally uses the primary and alpha the secondary; the
            // selection bit swaps them. The width must move with the index, as mode 4 has 2-bit
            // primary and 3-bit secondary indices that need different weight tables.
            if (selection)
            {
                colorIndex = secondary[i];
                colorIndexBits = m.secondaryIndexBits;
            }
            else
            {
                alphaIndex = secondary[i];
                alphaIndexBits = m.secondaryIndexBits;
            }
        }
        // Colour and alpha are blended apart, since their indices may differ. Adding 32 before the
        // shift rounds to nearest: between 0 and 255, weight 21 gives (5355 + 32) >> 6 = 84.
        const uint32_t cw = WeightsFor(colorIndexBits)[colorIndex];
        const uint32_t aw = WeightsFor(alphaIndexBits)[alphaIndex];
        for (int ch = 0; ch < 3; ++ch)
            out[i][ch] = uint8_t(((64 - cw) * colors[s][0][ch] + cw * colors[s][1][ch] + 32) >> 6);
        out[i][3] = uint8_t(((64 - aw) * colors[s][0][3] + aw * colors[s][1][3] + 32) >> 6);
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It has to follow the blend,
        // because the stored alpha endpoints and indices belong to the channel being swapped in.
        if (rotation)
            std::swap(out[i][3], out[i][rotation - 1]);
    }
}

// BC6H (unsigned): fields of the header, in the order the runs below name them.
enum : uint8_t
{
    // The order is used in arithmetic: RW + ch, RX + ch and so on pick a channel, so each group
    // must stay R, G, B. RW must also stay 0, as a zero-filled Run marks the end of a run list.
    RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ
};

// A run of header bits for one field: bit positions `from` to `to` (in that order).
struct Run
{
    uint8_t field, from, to;
};

// Header layout of one BC6H mode. When transformed is set, the X, Y and Z fields are signed
// differences from W, deltaBits wide per channel; otherwise they are endpoints in their own right.
struct BC6HMode
{
    int code;
    int regions;
    bool transformed;
    int endpointBits;
    int deltaBits[3];
    // Unused entries are zero-filled and end the list. The longest lists here have 23 runs, which
    // leaves room for that end mark.
    Run runs[24];
};

// The fourteen modes; a run {F, a, b} reads bit a of F first and bit b last.
constexpr BC6HMode kBC6HModes[14] = {
    {0, 2, true, 10, {5, 5, 5}, {{GY, 4, 4}, {BY, 4, 4}, {BZ, 4, 4}, {RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 4},
        {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 4},
        {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}}},
    {1, 2, true, 7, {6, 6, 6}, {{GY, 5, 5}, {GZ, 4, 4}, {GZ, 5, 5}, {RW, 0, 6}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4},
        {GW, 0, 6}, {BY, 5, 5}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 6}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 5},
        {GY, 0, 3}, {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3}, {RY, 0, 5}, {RZ, 0, 5}}},
    {2, 2, true, 11, {5, 4, 4}, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 4}, {RW, 10, 10}, {GY, 0, 3}, {GX, 0, 3},
        {GW, 10, 10}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 3}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 4},
        {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}}},
    {6, 2, true, 11, {4, 5, 4}, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 10, 10}, {GZ, 4, 4}, {GY, 0, 3},
        {GX, 0, 4}, {GW, 10, 10}, {GZ, 0, 3}, {BX, 0, 3}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 3},
        {BZ, 0, 0}, {BZ, 2, 2}, {RZ, 0, 3}, {GY, 4, 4}, {BZ, 3, 3}}},
    {10, 2, true, 11, {4, 4, 5}, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 10, 10}, {BY, 4, 4}, {GY, 0, 3},
        {GX, 0, 3}, {GW, 10, 10}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BW, 10, 10}, {BY, 0, 3}, {RY, 0, 3},
        {BZ, 1, 1}, {BZ, 2, 2}, {RZ, 0, 3}, {BZ, 4, 4}, {BZ, 3, 3}}},
    {14, 2, true, 9, {5, 5, 5}, {{RW, 0, 8}, {BY, 4, 4}, {GW, 0, 8}, {GY, 4, 4}, {BW, 0, 8}, {BZ, 4, 4}, {RX, 0, 4},
        {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 4},
        {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}}},
    {18, 2, true, 8, {6, 5, 5}, {{RW, 0, 7}, {GZ, 4, 4}, {BY, 4, 4}, {GW, 0, 7}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 7},
        {BZ, 3, 3}, {BZ, 4, 4}, {RX, 0, 5}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1},
        {BY, 0, 3}, {RY, 0, 5}, {RZ, 0, 5}}},
    {22, 2, true, 8, {5, 6, 5}, {{RW, 0, 7}, {BZ, 0, 0}, {BY, 4, 4}, {GW, 0, 7}, {GY, 5, 5}, {GY, 4, 4}, {BW, 0, 7},
        {GZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1},
        {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}}},
    {26, 2, true, 8, {5, 5, 6}, {{RW, 0, 7}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 0, 7}, {BY, 5, 5}, {GY, 4, 4}, {BW, 0, 7},
        {BZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 5},
        {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}}},
    {30, 2, false, 6, {6, 6, 6}, {{RW, 0, 5}, {GZ, 4, 4}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 0, 5}, {GY, 5, 5},
        {BY, 5, 5}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 5}, {GZ, 5, 5}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 5},
        {GY, 0, 3}, {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3}, {RY, 0, 5}, {RZ, 0, 5}}},
    {3, 1, false, 10, {10, 10, 10}, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 9}, {GX, 0, 9}, {BX, 0, 9}}},
    {7, 1, true, 11, {9, 9, 9}, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 8}, {RW, 10, 10}, {GX, 0, 8}, {GW, 10, 10},
        {BX, 0, 8}, {BW, 10, 10}}},
    {11, 1, true, 12, {8, 8, 8}, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 7}, {RW, 11, 10}, {GX, 0, 7},
        {GW, 11, 10}, {BX, 0, 7}, {BW, 11, 10}}},
    {15, 1, true, 16, {4, 4, 4}, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 15, 10}, {GX, 0, 3},
        {GW, 15, 10}, {BX, 0, 3}, {BW, 15, 10}}},
};

// Reads the low bits as a two's complement number. The value must have no bits above the given
// width. For 5 bits, 31 gives (31 ^ 16) - 16 = -1 and 15 stays 15.
int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return int32_t((value ^ sign) - sign);
}

// Spreads an endpoint of the given width over 0 to 0xFFFF. Zero and the largest value are mapped
// exactly; others land in the middle of their step, so 10-bit 512 becomes 32800. Widths of 15 and
// more are used as they are.
uint32_t UnquantizeUnsigned(uint32_t component, int bits)
{
    if (bits >= 15)
        return component;
    if (component == 0)
        return 0;
    if (component == (1u << bits) - 1)
        return 0xFFFF;
    return ((component << 16) + 32768) >> bits;
}
} // namespace

// Builds the eight values the 3-bit indices choose from. The order of a0 and a1 selects the form:
// a0 > a1 gives six blends in sevenths, otherwise four blends in fifths plus fixed 0 and 255.
// Equal ends take the second form.
void BuildDXT5AlphaPalette(uint8_t a0, uint8_t a1, uint8_t (&palette)[8])
{
    palette[0] = a0;
    palette[1] = a1;
    // The weights add up to 7, and the added 3 rounds to nearest: with 255 and 0, entry 2 is (6 *
    // 255 + 3) / 7 = 219.
    if (a0 > a1)
        for (int k = 2; k < 8; ++k)
            palette[k] = uint8_t(((8 - k) * a0 + (k - 1) * a1 + 3) / 7);
    else
    {
        // The weights add up to 5 here: with 0 and 255, entry 2 is (255 + 2) / 5 = 51.
        for (int k = 2; k < 6; ++k)
            palette[k] = uint8_t(((6 - k) * a0 + (k - 1) * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

// DXT1 blocks are 8 bytes, a colour half alone, so alpha comes from the colour palette: 255, or 0
// for index 3 in three-colour blocks.
void DecodeDXT1Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination)
{
    uint8_t pixels[16][4];
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx, source += 8)
        {
            DecodeColorBlock(source, pixels);
            StoreBlock(destination, rowPixels, bx, by, pixels);
        }
}

void DecodeDXT3Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination)
{
    uint8_t pixels[16][4];
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx, source += 16)
        {
            // The colour half is the second 8 bytes. It must be decoded first, because it also
            // writes alpha, which the loop below replaces.
            DecodeColorBlock(source + 8, pixels);
            // Alpha is four bits per pixel, one 16-bit word per row. Multiplying by 17 maps 0 to
            // 15 onto 0 to 255 exactly. Pixel 6 takes bits 8 to 11 of the second word.
            for (int i = 0; i < 16; ++i)
                pixels[i][3] = uint8_t(((ReadWord(source + 2 * (i / 4)) >> (4 * (i % 4))) & 15) * 17);
            StoreBlock(destination, rowPixels, bx, by, pixels);
        }
}

void DecodeDXT5Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination)
{
    uint8_t pixels[16][4];
    uint8_t alpha[16];
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx, source += 16)
        {
            // Colour goes before alpha for the same reason as in DXT3: the alpha written by the
            // colour palette is overwritten below.
            DecodeColorBlock(source + 8, pixels);
            DecodeAlphaBlock(source, alpha);
            for (int i = 0; i < 16; ++i)
                pixels[i][3] = alpha[i];
            StoreBlock(destination, rowPixels, bx, by, pixels);
        }
}

// Decodes one or two single-channel halves per block into red and, with twoChannels, green. The
// other channels, alpha included, are left at 0.
void DecodeBC4BC5Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source,
    uint8_t* destination, bool twoChannels)
{
    uint8_t pixels[16][4];
    uint8_t values[16];
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx)
        {
            std::memset(pixels, 0, sizeof(pixels));
            DecodeAlphaBlock(source, values);
            for (int i = 0; i < 16; ++i)
                pixels[i][0] = values[i];
            if (twoChannels)
            {
                // Reuses the values array, which is possible because red has already been copied
                // out.
                DecodeAlphaBlock(source + 8, values);
                for (int i = 0; i < 16; ++i)
                    pixels[i][1] = values[i];
            }
            // The step depends on the format, so it sits here and not in the loop header: 16 bytes
            // for two halves, 8 for one.
            source += twoChannels ? 16 : 8;
            StoreBlock(destination, rowPixels, bx, by, pixels);
        }
}

// Gives the same result as DecodeBC7BlockBytes, scaled to 0 to 1; the factor is about 1 / 255.
void DecodeBC7Block(const uint8_t* block, float (&pixels)[16][4])
{
    uint8_t bytes[16][4];
    DecodeBC7BlockBytes(block, bytes);
    for (int i = 0; i < 16; ++i)
        for (int ch = 0; ch < 4; ++ch)
            pixels[i][ch] = float(bytes[i][ch]) * 0.003921569f;
}

// Decodes one unsigned BC6H block to float RGB with alpha 1. The header's scattered bits are
// gathered into twelve fields, these become up to four endpoints, and the indices blend between
// them.
void DecodeBC6HBlock(const uint8_t* block, float (&pixels)[16][4])
{
    BitReader bits(block);
    // Codes 0 and 1 are two bits long. A low pair of 2 or 3 means that three more bits follow: low
    // pair 2 and then 1 give code 6.
    uint32_t code = bits.Read(2);
    if (code > 1)
        code |= bits.Read(3) << 2;
    const BC6HMode* mode = nullptr;
    for (const BC6HMode& candidate : kBC6HModes)
        if (uint32_t(candidate.code) == code)
            mode = &candidate;
    // Codes 19, 23, 27 and 31 match no mode and give opaque black.
    if (mode == nullptr)
    {
        for (auto& pixel : pixels)
        {
            pixel[0] = pixel[1] = pixel[2] = 0.0f;
            pixel[3] = 1.0f;
        }
        return;
    }
    uint32_t fields[12] = {};
    for (const Run& run : mode->runs)
    {
        if (run.from == 0 && run.to == 0 && run.field == RW)
            break; // end of the mode's runs (every mode starts RW at bit 0 with more than one bit)
        const int step = run.to >= run.from ? 1 : -1;
        // Both ends are included, so the test stands after the read. A run may go downwards: {RW,
        // 15, 10} reads bit 15 first.
        for (int bit = run.from;; bit += step)
        {
            fields[run.field] |= bits.Read(1) << bit;
            if (bit == run.to)
                break;
        }
    }
    const int regions = mode->regions;
    // Follows the header directly, so it must be read before the Seek below.
    const int partition = regions == 2 ? int(bits.Read(5)) : 0;
    const int epb = mode->endpointBits;
    const uint32_t mask = epb >= 32 ? 0xFFFFFFFFu : (1u << epb) - 1u;
    // endpoints[region][end][channel]
    uint32_t endpoints[2][2][3];
    for (int ch = 0; ch < 3; ++ch)
    {
        const uint32_t w = fields[RW + ch];
        const uint32_t x = fields[RX + ch], y = fields[RY + ch], z = fields[RZ + ch];
        endpoints[0][0][ch] = w & mask;
        if (mode->transformed)
        {
            const int d = mode->deltaBits[ch];
            // The sum wraps within the endpoint width: at 10 bits, 5 with a difference of -6 gives
            // 1023. Masking must come before unquantizing, which expects a value of that width.
            endpoints[0][1][ch] = uint32_t(int32_t(w) + SignExtend(x, d)) & mask;
            endpoints[1][0][ch] = uint32_t(int32_t(w) + SignExtend(y, d)) & mask;
            endpoints[1][1][ch] = uint32_t(int32_t(w) + SignExtend(z, d)) & mask;
        }
        else
        {
            endpoints[0][1][ch] = x & mask;
            endpoints[1][0][ch] = y & mask;
            endpoints[1][1][ch] = z & mask;
        }
        // Runs after all four endpoints of the channel are formed, as the differences apply to the
        // quantized W. For one region, the second region's values are computed but not used.
        for (auto& region : endpoints)
            for (auto& end : region)
                end[ch] = UnquantizeUnsigned(end[ch], epb);
    }
    const int indexBits = regions == 2 ? 3 : 4;
    const uint8_t* weights = WeightsFor(indexBits);
    // Indices fill the end of the block: 82 + 46 bits for two regions (3 bits each, two anchors),
    // 65 + 63 for one (4 bits each, one anchor).
    bits.Seek(regions == 2 ? 82 : 65);
    for (int i = 0; i < 16; ++i)
    {
        const bool anchor = i == 0 || (regions == 2 && i == kAnchor2[partition]);
        const uint32_t index = bits.Read(indexBits - (anchor ? 1 : 0));
        const int region = regions == 2 ? int((kPartitions2[partition] >> i) & 1) : 0;
        const uint32_t weight = weights[index];
        for (int ch = 0; ch < 3; ++ch)
        {
            const uint32_t value =
                ((64 - weight) * endpoints[region][0][ch] + weight * endpoints[region][1][ch] + 32) >> 6;
            // Scaling by 31 / 64 turns the 16-bit blend into the bit pattern of a half float. The
            // largest value, 0xFFFF, becomes 0x7BFF, the largest finite half, so infinity and NaN
            // cannot arise.
            pixels[i][ch] = HalfToFloat(uint16_t((value * 31) >> 6));
        }
        pixels[i][3] = 1.0f;
    }
}

void DecodeBC7Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination)
{
    uint8_t pixels[16][4];
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx, source += 16)
        {
            // The float intermediate v x 0.003921569 written back by the RGBA32 rule gives v again.
            DecodeBC7BlockBytes(source, pixels);
            StoreBlock(destination, rowPixels, bx, by, pixels);
        }
}

void DecodeBC6HBlocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source,
    uint8_t* destination, int32_t destinationFormat)
{
    // Formats other than the half and float ones are written as four bytes per pixel, with values
    // clamped to 0 to 1 first, so anything brighter than 1 becomes 255.
    const int64_t pixelBytes = destinationFormat == kTexFormatRGBAHalf ? 8 : destinationFormat == kTexFormatRGBAFloat ? 16 : 4;
    float pixels[16][4];
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx, source += 16)
        {
            DecodeBC6HBlock(source, pixels);
            for (int row = 0; row < 4; ++row)
            {
                // The pixel offset is formed in 64 bits and then scaled, so one expression serves
                // all three pixel sizes.
                uint8_t* out = destination + ((int64_t(by) * 4 + row) * rowPixels + int64_t(bx) * 4) * pixelBytes;
                const float* components = &pixels[0][0] + row * 16;
                // A block row's four pixels lie side by side in both: one run of the half conversion.
                if (pixelBytes == 8)
                    FloatsToHalves(components, out, 16);
                else if (pixelBytes == 16)
                    std::memcpy(out, components, 64);
                else
                    for (int c = 0; c < 16; ++c)
                        out[c] = uint8_t(std::clamp(components[c], 0.0f, 1.0f) * 255.0f + 0.001f);
            }
        }
}

// DecodeCompressedBlocksToPixels uses this list as its gate, so a new format needs a case both
// here and in its switch.
bool CanDecodeCompressedBlocks(int32_t sourceFormat)
{
    switch (sourceFormat)
    {
        case kTexFormatDXT1:
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatBC4:
        case kTexFormatBC5:
        case kTexFormatBC6H:
        case kTexFormatBC7:
            return true;
        default:
            return false;
    }
}

// Returns false before writing anything if an argument is refused. The source length is not passed
// in, so the caller must supply across * down whole blocks. destinationFormat reaches the BC6H
// decoder alone; the others write four bytes per pixel.
bool DecodeCompressedBlocksToPixels(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationRowPixels, int32_t destinationHeight, void* destination)
{
    if (!CanDecodeCompressedBlocks(sourceFormat) || source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return false;
    // Rounds up to whole blocks: width 5 needs 2. The sum is taken in 64 bits because adding 3 to
    // a width near the int32_t limit would overflow.
    const int32_t across = int32_t((int64_t(width) + 3) / 4);
    const int32_t down = int32_t((int64_t(height) + 3) / 4);
    // Whole blocks are written: a destination narrower than them would be overrun.
    if (int64_t(destinationRowPixels) < int64_t(across) * 4)
        return false;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    switch (sourceFormat)
    {
        case kTexFormatDXT1: DecodeDXT1Blocks(across, down, destinationRowPixels, in, out); break;
        case kTexFormatDXT3: DecodeDXT3Blocks(across, down, destinationRowPixels, in, out); break;
        case kTexFormatDXT5: DecodeDXT5Blocks(across, down, destinationRowPixels, in, out); break;
        case kTexFormatBC4: DecodeBC4BC5Blocks(across, down, destinationRowPixels, in, out, false); break;
        case kTexFormatBC5: DecodeBC4BC5Blocks(across, down, destinationRowPixels, in, out, true); break;
        case kTexFormatBC7: DecodeBC7Blocks(across, down, destinationRowPixels, in, out); break;
        case kTexFormatBC6H: DecodeBC6HBlocks(across, down, destinationRowPixels, in, out, destinationFormat); break;
        default: return false;
    }
    return true;
}
