#include "Runtime/Memory/Hashing/Crc32.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/System/CPUFeatures.h"
#include "Runtime/Memory/Hashing/LittleEndianLoads.h"

#if defined(__x86_64__)
#define QUELT_CRC32_CAN_FOLD 1
#include <immintrin.h>
#else
#define QUELT_CRC32_CAN_FOLD 0
#endif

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
    ((lanes[Lane] = Crc32Fold8(lanes[Lane], LoadLittleEndian64(bytes + Lane * kCrc32LaneBytes))), ...);
}

// The register after kCrc32LaneBytes zero bytes.
inline uint32_t Crc32SkipLane(uint32_t crc)
{
    const auto& z = kCrc32Tables.zeros;
    return z[0][crc & 0xFFu] ^ z[1][(crc >> 8) & 0xFFu] ^ z[2][(crc >> 16) & 0xFFu] ^ z[3][crc >> 24];
}
}

uint32_t Crc32Internal::UpdateWithTables(uint32_t crc, const void* data, size_t length)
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
        crc = Crc32Fold16(crc, LoadLittleEndian64(bytes), LoadLittleEndian64(bytes + 8));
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

// Folding, for long inputs. The register update is linear, so starting from register r is the
// same as starting from zero with r added to the first four bytes; from zero, the register after
// a message M(x) (first bit = highest power) is M(x) * x^32 mod P. Any polynomial congruent to M
// modulo P gives the same register, so the message is shrunk block by block: a 128-bit block H
// that lies D bits before the end of what has been read is replaced by
//   H_high * (x^(D+64) mod P) + H_low * (x^D mod P),
// a product of at most 128 bits that is added onto the block D bits later. Four lanes of blocks
// move 512 bits per step; at the end the lanes fold into one block whose register is taken with
// the tables, and the bytes after it continue on the tables.
//
// Bit order: sixteen bytes loaded as a little-endian 128-bit integer hold the coefficient of
// x^(127-i) in bit i, and each half holds its 64 coefficients reflected. The carry-less product
// of two reflected 64-bit halves comes out reflected in 128 bits but one power short (bit i holds
// x^(126-i)), and a 32-bit reflected multiplier k placed in the low bits stands for k * x^32.
// So the multiplier for x^n is the reflected x^(n-33) mod P: n = D+64 for the leading half,
// n = D for the trailing one.
namespace
{
constexpr size_t kCrc32FoldBlockBytes = 16;
constexpr size_t kCrc32FoldLanes = 4;
constexpr size_t kCrc32FoldStepBytes = kCrc32FoldLanes * kCrc32FoldBlockBytes;
// Below one step of all lanes (after the unaligned head) the tables are as quick.
constexpr size_t kCrc32FoldMinimumBytes = kCrc32FoldStepBytes;

// x^exponent mod P, reflected as the register is (bit i holds the coefficient of x^(31-i)).
constexpr uint32_t Crc32ReflectedPowerOfX(unsigned exponent)
{
    uint32_t value = 0x80000000u;
    for (unsigned i = 0; i < exponent; ++i)
        value = (value & 1u) != 0 ? (value >> 1) ^ kCrc32Polynomial : value >> 1;
    return value;
}

// The byte 0x01 is x^7, and its table entry is x^7 * x^32 mod P.
static_assert(Crc32ReflectedPowerOfX(39) == kCrc32Tables.slices[0][1], "powers of x share the table's bit order");

constexpr Crc32Internal::FoldMultipliers MakeCrc32FoldMultipliers(unsigned distanceBits)
{
    return {Crc32ReflectedPowerOfX(distanceBits + 64 - 33), Crc32ReflectedPowerOfX(distanceBits - 33)};
}

constexpr Crc32Internal::FoldMultipliers kCrc32FoldOneBlock = MakeCrc32FoldMultipliers(128);
constexpr Crc32Internal::FoldMultipliers kCrc32FoldOneStep = MakeCrc32FoldMultipliers(128 * kCrc32FoldLanes);
// The wide path: four 512-bit lanes of four blocks each move 256 bytes per step.
constexpr size_t kCrc32WideLaneBytes = 64;
constexpr size_t kCrc32WideLanes = 4;
constexpr size_t kCrc32WideStepBytes = kCrc32WideLanes * kCrc32WideLaneBytes;
constexpr Crc32Internal::FoldMultipliers kCrc32FoldWideStep = MakeCrc32FoldMultipliers(8 * kCrc32WideStepBytes);
constexpr Crc32Internal::FoldMultipliers kCrc32FoldWideLane = MakeCrc32FoldMultipliers(8 * kCrc32WideLaneBytes);

#if QUELT_CRC32_CAN_FOLD
__attribute__((target("pclmul,sse4.1"))) inline __m128i Crc32FoldMultiplierPair(
    Crc32Internal::FoldMultipliers multipliers)
{
    return _mm_set_epi64x(static_cast<long long>(multipliers.trailing), static_cast<long long>(multipliers.leading));
}

// The block moved forward and added onto `next`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Crc32FoldOnto(__m128i block, __m128i multipliers, __m128i next)
{
    const __m128i leading = _mm_clmulepi64_si128(block, multipliers, 0x00);
    const __m128i trailing = _mm_clmulepi64_si128(block, multipliers, 0x11);
    return _mm_xor_si128(_mm_xor_si128(leading, trailing), next);
}
#endif
}

bool Crc32Internal::FoldingSupported()
{
#if QUELT_CRC32_CAN_FOLD
    const CPUFeatureFlags& flags = GetCPUFeatureFlags();
    return flags.pclmulqdq && flags.sse41;
#else
    return false;
#endif
}

bool Crc32Internal::WideFoldingSupported()
{
#if QUELT_CRC32_CAN_FOLD
    return FoldingSupported() && GetCPUFeatureFlags().vpclmulqdq512;
#else
    return false;
#endif
}

Crc32Internal::FoldMultipliers Crc32Internal::GetFoldMultipliers(unsigned distanceBits)
{
    if (distanceBits == 128)
        return kCrc32FoldOneBlock;
    if (distanceBits == 128 * kCrc32FoldLanes)
        return kCrc32FoldOneStep;
    if (distanceBits == 8 * kCrc32WideStepBytes)
        return kCrc32FoldWideStep;
    return {0, 0};
}

#if QUELT_CRC32_CAN_FOLD
__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Internal::UpdateWithFolding(
    uint32_t crc, const void* data, size_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const size_t misalignment = reinterpret_cast<uintptr_t>(bytes) % kCrc32FoldBlockBytes;
    const size_t head = (kCrc32FoldBlockBytes - misalignment) % kCrc32FoldBlockBytes;
    if (length < head + kCrc32FoldMinimumBytes)
        return UpdateWithTables(crc, bytes, length);
    crc = UpdateWithTables(crc, bytes, head);
    bytes += head;
    length -= head;

    const __m128i* blocks = reinterpret_cast<const __m128i*>(bytes);
    __m128i lane0 = _mm_xor_si128(_mm_load_si128(blocks), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i lane1 = _mm_load_si128(blocks + 1);
    __m128i lane2 = _mm_load_si128(blocks + 2);
    __m128i lane3 = _mm_load_si128(blocks + 3);
    blocks += kCrc32FoldLanes;
    length -= kCrc32FoldStepBytes;

    const __m128i stepMultipliers = Crc32FoldMultiplierPair(kCrc32FoldOneStep);
    while (length >= kCrc32FoldStepBytes)
    {
        lane0 = Crc32FoldOnto(lane0, stepMultipliers, _mm_load_si128(blocks));
        lane1 = Crc32FoldOnto(lane1, stepMultipliers, _mm_load_si128(blocks + 1));
        lane2 = Crc32FoldOnto(lane2, stepMultipliers, _mm_load_si128(blocks + 2));
        lane3 = Crc32FoldOnto(lane3, stepMultipliers, _mm_load_si128(blocks + 3));
        blocks += kCrc32FoldLanes;
        length -= kCrc32FoldStepBytes;
    }

    const __m128i blockMultipliers = Crc32FoldMultiplierPair(kCrc32FoldOneBlock);
    __m128i folded = Crc32FoldOnto(lane0, blockMultipliers, lane1);
    folded = Crc32FoldOnto(folded, blockMultipliers, lane2);
    folded = Crc32FoldOnto(folded, blockMultipliers, lane3);
    while (length >= kCrc32FoldBlockBytes)
    {
        folded = Crc32FoldOnto(folded, blockMultipliers, _mm_load_si128(blocks));
        ++blocks;
        length -= kCrc32FoldBlockBytes;
    }

    const uint64_t foldedLow = static_cast<uint64_t>(_mm_cvtsi128_si64(folded));
    const uint64_t foldedHigh = static_cast<uint64_t>(_mm_extract_epi64(folded, 1));
    crc = Crc32Fold16(0, foldedLow, foldedHigh);
    return UpdateWithTables(crc, blocks, length);
}

namespace
{
// Each 128-bit block of `lanes` moved forward by the distance of `multipliers` and added onto the
// block of `next` in the same position.
__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i Crc32WideFoldOnto(
    __m512i lanes, __m512i multipliers, __m512i next)
{
    const __m512i leading = _mm512_clmulepi64_epi128(lanes, multipliers, 0x00);
    const __m512i trailing = _mm512_clmulepi64_epi128(lanes, multipliers, 0x11);
    // leading ^ trailing ^ next in one instruction.
    return _mm512_ternarylogic_epi64(leading, trailing, next, 0x96);
}

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i Crc32WideMultipliers(
    Crc32Internal::FoldMultipliers multipliers)
{
    const long long leading = static_cast<long long>(multipliers.leading);
    const long long trailing = static_cast<long long>(multipliers.trailing);
    return _mm512_set_epi64(trailing, leading, trailing, leading, trailing, leading, trailing, leading);
}
} // namespace

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) uint32_t Crc32Internal::UpdateWithWideFolding(
    uint32_t crc, const void* data, size_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const size_t misalignment = reinterpret_cast<uintptr_t>(bytes) % kCrc32WideLaneBytes;
    const size_t head = (kCrc32WideLaneBytes - misalignment) % kCrc32WideLaneBytes;
    // Below two steps the 128-bit path is as quick.
    if (length < head + 2 * kCrc32WideStepBytes)
        return UpdateWithFolding(crc, bytes, length);
    crc = UpdateWithTables(crc, bytes, head);
    bytes += head;
    length -= head;

    const __m512i* blocks = reinterpret_cast<const __m512i*>(bytes);
    __m512i lane0 = _mm512_xor_si512(_mm512_load_si512(blocks), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, crc));
    __m512i lane1 = _mm512_load_si512(blocks + 1);
    __m512i lane2 = _mm512_load_si512(blocks + 2);
    __m512i lane3 = _mm512_load_si512(blocks + 3);
    blocks += kCrc32WideLanes;
    length -= kCrc32WideStepBytes;

    const __m512i stepMultipliers = Crc32WideMultipliers(kCrc32FoldWideStep);
    while (length >= kCrc32WideStepBytes)
    {
        lane0 = Crc32WideFoldOnto(lane0, stepMultipliers, _mm512_load_si512(blocks));
        lane1 = Crc32WideFoldOnto(lane1, stepMultipliers, _mm512_load_si512(blocks + 1));
        lane2 = Crc32WideFoldOnto(lane2, stepMultipliers, _mm512_load_si512(blocks + 2));
        lane3 = Crc32WideFoldOnto(lane3, stepMultipliers, _mm512_load_si512(blocks + 3));
        blocks += kCrc32WideLanes;
        length -= kCrc32WideStepBytes;
    }

    // The four lanes into one, then its four blocks into one, which the tables finish.
    const __m512i laneMultipliers = Crc32WideMultipliers(kCrc32FoldWideLane);
    __m512i lanes = Crc32WideFoldOnto(lane0, laneMultipliers, lane1);
    lanes = Crc32WideFoldOnto(lanes, laneMultipliers, lane2);
    lanes = Crc32WideFoldOnto(lanes, laneMultipliers, lane3);
    alignas(64) __m128i parts[4];
    _mm512_store_si512(parts, lanes);
    const __m128i blockMultipliers = Crc32FoldMultiplierPair(kCrc32FoldOneBlock);
    __m128i folded = Crc32FoldOnto(parts[0], blockMultipliers, parts[1]);
    folded = Crc32FoldOnto(folded, blockMultipliers, parts[2]);
    folded = Crc32FoldOnto(folded, blockMultipliers, parts[3]);
    const __m128i* rest = reinterpret_cast<const __m128i*>(blocks);
    while (length >= kCrc32FoldBlockBytes)
    {
        folded = Crc32FoldOnto(folded, blockMultipliers, _mm_load_si128(rest));
        ++rest;
        length -= kCrc32FoldBlockBytes;
    }
    const uint64_t foldedLow = static_cast<uint64_t>(_mm_cvtsi128_si64(folded));
    const uint64_t foldedHigh = static_cast<uint64_t>(_mm_extract_epi64(folded, 1));
    crc = Crc32Fold16(0, foldedLow, foldedHigh);
    return UpdateWithTables(crc, rest, length);
}
#else
// Never chosen where folding is not supported; kept so that every build offers the same entries.
uint32_t Crc32Internal::UpdateWithFolding(uint32_t crc, const void* data, size_t length)
{
    return UpdateWithTables(crc, data, length);
}

uint32_t Crc32Internal::UpdateWithWideFolding(uint32_t crc, const void* data, size_t length)
{
    return UpdateWithTables(crc, data, length);
}
#endif

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length)
{
    using UpdateFunction = uint32_t (*)(uint32_t, const void*, size_t);
    if (length < kCrc32FoldMinimumBytes)
        return Crc32Internal::UpdateWithTables(crc, data, length);
    static const UpdateFunction update = Crc32Internal::WideFoldingSupported() ? &Crc32Internal::UpdateWithWideFolding
        : Crc32Internal::FoldingSupported()                                   ? &Crc32Internal::UpdateWithFolding
                                                                              : &Crc32Internal::UpdateWithTables;
    return update(crc, data, length);
}

void BuildCrc32Table()
{
    // "Speed" is the parameter name the animation code's hashes are most often checked against.
    QUELT_ASSERT(Crc32End(Crc32Update(Crc32Begin(), "Speed", 5)) == 0xCEE7D1F2u, "the CRC-32 tables are not the standard ones");
}
