#include "Runtime/Memory/Utilities/Crc32.h"

#include <cstring>
#include <utility>

// Three table-driven steps, all bit-identical to the byte-at-a-time definition
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF]:
//  - slicing: sixteen bytes are folded with sixteen independent lookups in tables that stand for
//    "this byte followed by k zero bytes", instead of a chain of sixteen dependent lookups;
//  - lanes: large inputs are cut into four neighbouring stretches of kCrc32LaneBytes whose
//    checksums are computed interleaved (the processor overlaps their lookups) and then joined;
//  - joining: the register update is linear over GF(2), so the register after stretch B started
//    from r equals Z(r) ^ (the register after B started from 0), where Z is "run kCrc32LaneBytes
//    zero bytes". Z is linear too and is applied with four byte lookups into its own tables.
namespace
{
constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;
constexpr int kCrc32Slices = 16;
constexpr int kCrc32Lanes = 4;
constexpr size_t kCrc32LaneBytes = 1024;

struct Crc32Tables
{
    uint32_t slices[kCrc32Slices][256];
    // zeros[k][b]: Z applied to the register value b << 8k.
    uint32_t zeros[4][256];
};

constexpr uint32_t Crc32RunZeroBytes(const uint32_t (&byteTable)[256], uint32_t crc, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = (crc >> 8) ^ byteTable[crc & 0xFFu];
    return crc;
}

constexpr Crc32Tables MakeCrc32Tables()
{
    Crc32Tables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) != 0 ? (value >> 1) ^ kCrc32Polynomial : value >> 1;
        tables.slices[0][byte] = value;
    }
    for (int slice = 1; slice < kCrc32Slices; ++slice)
    {
        for (uint32_t byte = 0; byte < 256; ++byte)
        {
            const uint32_t previous = tables.slices[slice - 1][byte];
            tables.slices[slice][byte] = (previous >> 8) ^ tables.slices[0][previous & 0xFFu];
        }
    }

    // Z of each single register bit, then every byte value as the sum of its bits.
    uint32_t zeroBasis[32] = {};
    for (int bit = 0; bit < 32; ++bit)
        zeroBasis[bit] = Crc32RunZeroBytes(tables.slices[0], 1u << bit, kCrc32LaneBytes);
    for (int part = 0; part < 4; ++part)
    {
        for (uint32_t byte = 0; byte < 256; ++byte)
        {
            uint32_t value = 0;
            for (int bit = 0; bit < 8; ++bit)
            {
                if ((byte >> bit) & 1u)
                    value ^= zeroBasis[part * 8 + bit];
            }
            tables.zeros[part][byte] = value;
        }
    }
    return tables;
}

constexpr Crc32Tables kCrc32Tables = MakeCrc32Tables();

static_assert(kCrc32Tables.slices[0][1] == 0x77073096u, "byte table of the reflected polynomial");
static_assert(kCrc32Tables.slices[0][255] == 0x2D02EF8Du, "byte table of the reflected polynomial");

inline uint64_t Crc32LoadLittle64(const unsigned char* bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof(word));
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
        word = __builtin_bswap64(word);
    return word;
}

// Eight bytes (as a little-endian word) folded into the register. Taking the bytes from two
// 32-bit halves lets the compiler use byte-register moves for the low bytes of each half.
inline uint32_t Crc32Fold8(uint32_t crc, uint64_t word)
{
    const auto& t = kCrc32Tables.slices;
    const uint32_t low = static_cast<uint32_t>(word) ^ crc;
    const uint32_t high = static_cast<uint32_t>(word >> 32);
    return t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
        t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
}

// Sixteen bytes folded into the register: the register only mixes into the first eight.
inline uint32_t Crc32Fold16(uint32_t crc, uint64_t low, uint64_t high)
{
    const auto& t = kCrc32Tables.slices;
    low ^= crc;
    return t[15][low & 0xFFu] ^ t[14][(low >> 8) & 0xFFu] ^ t[13][(low >> 16) & 0xFFu] ^
        t[12][(low >> 24) & 0xFFu] ^ t[11][(low >> 32) & 0xFFu] ^ t[10][(low >> 40) & 0xFFu] ^
        t[9][(low >> 48) & 0xFFu] ^ t[8][low >> 56] ^ t[7][high & 0xFFu] ^ t[6][(high >> 8) & 0xFFu] ^
        t[5][(high >> 16) & 0xFFu] ^ t[4][(high >> 24) & 0xFFu] ^ t[3][(high >> 32) & 0xFFu] ^
        t[2][(high >> 40) & 0xFFu] ^ t[1][(high >> 48) & 0xFFu] ^ t[0][high >> 56];
}

// One eight-byte step in every lane, written out so that the lanes stay in registers.
template <size_t... Lane>
inline void Crc32FoldLanes(uint32_t (&lanes)[kCrc32Lanes], const unsigned char* bytes, std::index_sequence<Lane...>)
{
    ((lanes[Lane] = Crc32Fold8(lanes[Lane], Crc32LoadLittle64(bytes + Lane * kCrc32LaneBytes))), ...);
}

// The register after kCrc32LaneBytes zero bytes.
inline uint32_t Crc32SkipLane(uint32_t crc)
{
    const auto& z = kCrc32Tables.zeros;
    return z[0][crc & 0xFFu] ^ z[1][(crc >> 8) & 0xFFu] ^ z[2][(crc >> 16) & 0xFFu] ^ z[3][crc >> 24];
}
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);

    while (length >= kCrc32Lanes * kCrc32LaneBytes)
    {
        uint32_t lanes[kCrc32Lanes] = {crc};
        for (size_t offset = 0; offset < kCrc32LaneBytes; offset += 8)
            Crc32FoldLanes(lanes, bytes + offset, std::make_index_sequence<kCrc32Lanes>());
        crc = lanes[0];
        for (int lane = 1; lane < kCrc32Lanes; ++lane)
            crc = Crc32SkipLane(crc) ^ lanes[lane];
        bytes += kCrc32Lanes * kCrc32LaneBytes;
        length -= kCrc32Lanes * kCrc32LaneBytes;
    }
    while (length >= kCrc32Slices)
    {
        crc = Crc32Fold16(crc, Crc32LoadLittle64(bytes), Crc32LoadLittle64(bytes + 8));
        bytes += kCrc32Slices;
        length -= kCrc32Slices;
    }
    while (length > 0)
    {
        crc = (crc >> 8) ^ kCrc32Tables.slices[0][(crc ^ *bytes++) & 0xFFu];
        --length;
    }
    return crc;
}
