/*
 * Computes a 128-bit hash in one call or from a stream, with equal results for equal bytes and
 * seeds. Inputs under 192 bytes take a path with four words; longer ones mix 96-byte blocks into
 * twelve words and end with a padded block. A stream has to hold back its first bytes until 192
 * have come in, because only then is the path known. SpookyHashInit must run before the first
 * update, and finishing works on copies, so the stream can go on afterwards.
 */
#include "Runtime/Memory/Hashing/SpookyHash.h"

#include <cstring>

#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Hashing/LittleEndianLoads.h"

namespace
{
constexpr size_t kSpookyWordCount = 12;
constexpr size_t kSpookyBlockSize = kSpookyWordCount * 8;
// Also the limit between the short and the long path: the one-call form, the update and the final
// step must all use the same value.
constexpr size_t kSpookyBufferSize = 2 * kSpookyBlockSize;
constexpr uint64_t kSpookyConstant = 0xDEADBEEFDEADBEEFull;



// k must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined for a
// 64-bit value.
inline uint64_t SpookyRotate(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// One 96-byte block into the twelve words.
inline void SpookyMix(const uint8_t* data, uint64_t* s)
{
    const int kRotations[kSpookyWordCount] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    // Fully unrolled, every index is a constant and the twelve words stay in registers.
#pragma GCC unroll 12
    for (size_t i = 0; i < kSpookyWordCount; ++i)
    {
        // Each step reads words that earlier steps changed, so the order of these lines is part of
        // the hash value. For i = 0: s[2] ^= s[10], s[11] ^= s[0], s[0] rotates by 11, then s[11]
        // += s[1].
        s[i] += LoadLittleEndian64(data + 8 * i);
        s[(i + 2) % kSpookyWordCount] ^= s[(i + 10) % kSpookyWordCount];
        s[(i + 11) % kSpookyWordCount] ^= s[i];
        s[i] = SpookyRotate(s[i], kRotations[i]);
        s[(i + 11) % kSpookyWordCount] += s[(i + 1) % kSpookyWordCount];
    }
}

inline void SpookyEndPartial(uint64_t* h)
{
    const int kRotations[kSpookyWordCount] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
#pragma GCC unroll 12
    // Adding the word count before subtracting one keeps the unsigned index from wrapping: i = 0
    // gives previous = 11.
    for (size_t i = 0; i < kSpookyWordCount; ++i)
    {
        // Step i: h[i-1] += h[i+1]; h[i+2] ^= h[i-1]; h[i+1] = rotate(h[i+1]).
        const size_t previous = (i + kSpookyWordCount - 1) % kSpookyWordCount;
        const size_t next = (i + 1) % kSpookyWordCount;
        h[previous] += h[next];
        h[(i + 2) % kSpookyWordCount] ^= h[previous];
        h[next] = SpookyRotate(h[next], kRotations[i]);
    }
}

// The last (zero-padded, length-marked) block and the final mixing.
inline void SpookyEnd(const uint8_t* data, uint64_t* h)
{
    // This block is only added, not passed through SpookyMix; the three rounds below spread it
    // over all the words.
    for (size_t i = 0; i < kSpookyWordCount; ++i)
        h[i] += LoadLittleEndian64(data + 8 * i);
    SpookyEndPartial(h);
    SpookyEndPartial(h);
    SpookyEndPartial(h);
}

// Twelve steps of one pattern: a word is rotated, gains its next neighbour and is XORed into the
// word two places on, counting round from h3 to h0. Each step uses the result of the one before,
// so none can be moved.
inline void SpookyShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = SpookyRotate(h2, 50); h2 += h3; h0 ^= h2;
    h3 = SpookyRotate(h3, 52); h3 += h0; h1 ^= h3;
    h0 = SpookyRotate(h0, 30); h0 += h1; h2 ^= h0;
    h1 = SpookyRotate(h1, 41); h1 += h2; h3 ^= h1;
    h2 = SpookyRotate(h2, 54); h2 += h3; h0 ^= h2;
    h3 = SpookyRotate(h3, 48); h3 += h0; h1 ^= h3;
    h0 = SpookyRotate(h0, 38); h0 += h1; h2 ^= h0;
    h1 = SpookyRotate(h1, 37); h1 += h2; h3 ^= h1;
    h2 = SpookyRotate(h2, 62); h2 += h3; h0 ^= h2;
    h3 = SpookyRotate(h3, 34); h3 += h0; h1 ^= h3;
    h0 = SpookyRotate(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = SpookyRotate(h1, 36); h1 += h2; h3 ^= h1;
}

// Eleven steps that take no input. They end on h0 and h1 because those are the two words
// SpookyShort returns.
inline void SpookyShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = SpookyRotate(h2, 15); h3 += h2;
    h0 ^= h3; h3 = SpookyRotate(h3, 52); h0 += h3;
    h1 ^= h0; h0 = SpookyRotate(h0, 26); h1 += h0;
    h2 ^= h1; h1 = SpookyRotate(h1, 51); h2 += h1;
    h3 ^= h2; h2 = SpookyRotate(h2, 28); h3 += h2;
    h0 ^= h3; h3 = SpookyRotate(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = SpookyRotate(h0, 47); h1 += h0;
    h2 ^= h1; h1 = SpookyRotate(h1, 54); h2 += h1;
    h3 ^= h2; h2 = SpookyRotate(h2, 32); h3 += h2;
    h0 ^= h3; h3 = SpookyRotate(h3, 25); h0 += h3;
    h1 ^= h0; h0 = SpookyRotate(h0, 63); h1 += h0;
}

// The path for inputs under 192 bytes: four words, 32 bytes at a time.
void SpookyShort(const uint8_t* p, size_t length, uint64_t* word0, uint64_t* word1)
{
    size_t remainder = length % 32;
    uint64_t a = *word0;
    uint64_t b = *word1;
    uint64_t c = kSpookyConstant;
    uint64_t d = kSpookyConstant;

    // Shorter inputs have no 16-byte half to mix and go straight to the switch.
    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += LoadLittleEndian64(p);
            d += LoadLittleEndian64(p + 8);
            SpookyShortMix(a, b, c, d);
            a += LoadLittleEndian64(p + 16);
            b += LoadLittleEndian64(p + 24);
        }
        // Leaves 0 to 15 bytes for the switch: a length of 60 takes one 32-byte round, then these
        // 16 bytes, and arrives there with remainder 12.
        if (remainder >= 16)
        {
            c += LoadLittleEndian64(p);
            d += LoadLittleEndian64(p + 8);
            SpookyShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The length goes into the top byte of d, which fits because it is below 192. The tail bytes
    // are shifted no further than bits 48 to 55, so they are not placed over it. An input thus
    // differs from the same input with zeros appended.
    d += static_cast<uint64_t>(length) << 56;
    // The cases build little-endian words without reading past the tail: bytes from p[8] on go to
    // d, the first eight to c. Remainder 10 adds p[9] << 8 and p[8] to d, then loads eight bytes
    // into c. The breaks at 12, 8 and 4 follow whole-word loads that already cover the lower
    // bytes.
    switch (remainder)
    {
        case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
        case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
        case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
        case 12:
            d += LoadLittleEndian32(p + 8);
            c += LoadLittleEndian64(p);
            break;
        case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
        case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
        case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
        case 8: c += LoadLittleEndian64(p); break;
        case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
        case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
        case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
        case 4: c += LoadLittleEndian32(p); break;
        case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
        case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
        case 1: c += static_cast<uint64_t>(p[0]); break;
        // Nothing is read here, so an empty input never touches p.
        case 0:
            c += kSpookyConstant;
            d += kSpookyConstant;
            break;
    }
    SpookyShortEnd(a, b, c, d);
    *word0 = a;
    *word1 = b;
}

// Writes seed1, seed2 and the constant four times over, which fills all twelve words.
inline void SpookySeedWords(uint64_t* h, uint64_t seed1, uint64_t seed2)
{
    for (size_t i = 0; i < kSpookyWordCount; i += 3)
    {
        h[i] = seed1;
        h[i + 1] = seed2;
        h[i + 2] = kSpookyConstant;
    }
}

// Pads the last partial block (under 96 bytes) and runs the final mixing.
inline void SpookyFinishBlocks(const uint8_t* rest, size_t remainder, uint64_t* h)
{
    uint8_t block[kSpookyBlockSize];
    std::memcpy(block, rest, remainder);
    std::memset(block + remainder, 0, kSpookyBlockSize - remainder);
    // The last byte records how many bytes were real, so a tail differs from the same tail
    // followed by zeros. With remainder at most 95 this byte is always padding and no input is
    // overwritten.
    block[kSpookyBlockSize - 1] = static_cast<uint8_t>(remainder);
    SpookyEnd(block, h);
}
}

void SpookyHash128(const void* data, size_t length, uint64_t* word0, uint64_t* word1)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (length < kSpookyBufferSize)
    {
        SpookyShort(p, length, word0, word1);
        return;
    }
    uint64_t h[kSpookyWordCount];
    SpookySeedWords(h, *word0, *word1);
    const uint8_t* end = p + (length / kSpookyBlockSize) * kSpookyBlockSize;
    for (; p < end; p += kSpookyBlockSize)
        SpookyMix(p, h);
    // Runs even when no bytes are left, since the final mixing happens only here. A length of 200
    // mixes two blocks and passes on 8 bytes.
    SpookyFinishBlocks(end, length - (end - static_cast<const uint8_t*>(data)), h);
    *word0 = h[0];
    *word1 = h[1];
}

void SpookyHash128(const void* data, size_t length, Hash128& hash)
{
    // The byte copies and the swaps on big-endian hosts make the 16 stored bytes the same on every
    // host.
    uint64_t word0 = 0;
    uint64_t word1 = 0;
    std::memcpy(&word0, hash.hashData.bytes, 8);
    std::memcpy(&word1, hash.hashData.bytes + 8, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word0 = __builtin_bswap64(word0);
    word1 = __builtin_bswap64(word1);
#endif
    SpookyHash128(data, length, &word0, &word1);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word0 = __builtin_bswap64(word0);
    word1 = __builtin_bswap64(word1);
#endif
    std::memcpy(hash.hashData.bytes, &word0, 8);
    std::memcpy(hash.hashData.bytes + 8, &word1, 8);
}

// The buffer and the other ten words stay unset; later calls do not read them before filling them.
void SpookyHashInit(SpookyHashState& state, uint64_t seed1, uint64_t seed2)
{
    state.m_Length = 0;
    state.m_Remainder = 0;
    state.m_State[0] = seed1;
    state.m_State[1] = seed2;
}

void SpookyHashUpdate(SpookyHashState& state, const void* data, size_t length)
{
    uint8_t* buffer = reinterpret_cast<uint8_t*>(state.m_Data);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const size_t newLength = length + state.m_Remainder;
    // Too little for the two-block buffer: keep it for later.
    if (newLength < kSpookyBufferSize)
    {
        // memcpy must not be given a null pointer, even for zero bytes.
        if (length != 0)
            std::memcpy(buffer + state.m_Remainder, p, length);
        state.m_Length += length;
        state.m_Remainder = static_cast<uint8_t>(newLength);
        return;
    }

    uint64_t h[kSpookyWordCount];
    // Until 192 bytes have come in, only the seeds are kept; the other words start from them.
    if (state.m_Length < kSpookyBufferSize)
        SpookySeedWords(h, state.m_State[0], state.m_State[1]);
    else
        std::memcpy(h, state.m_State, sizeof(h));
    // Counted only now, because the choice above needs the length before this piece.
    state.m_Length += length;

    if (state.m_Remainder != 0)
    {
        // Tops the buffer up to two full blocks; the new piece is long enough because newLength is
        // at least 192. With 100 bytes waiting and 150 new ones, prefix is 92 and 58 bytes remain.
        const size_t prefix = kSpookyBufferSize - state.m_Remainder;
        std::memcpy(buffer + state.m_Remainder, p, prefix);
        SpookyMix(buffer, h);
        SpookyMix(buffer + kSpookyBlockSize, h);
        p += prefix;
        length -= prefix;
    }

    // Whole blocks are mixed straight from the caller's memory; only the rest, under 96 bytes, is
    // copied into the buffer.
    const uint8_t* end = p + (length / kSpookyBlockSize) * kSpookyBlockSize;
    const size_t remainder = length - (end - p);
    for (; p < end; p += kSpookyBlockSize)
        SpookyMix(p, h);

    state.m_Remainder = static_cast<uint8_t>(remainder);
    if (remainder != 0)
        std::memcpy(buffer, end, remainder);
    // From here on m_State holds mixed words instead of seeds, which an m_Length of at least 192
    // tells the other calls.
    std::memcpy(state.m_State, h, sizeof(h));
}

void SpookyHashFinal(const SpookyHashState& state, uint64_t* word0, uint64_t* word1)
{
    const uint8_t* buffer = reinterpret_cast<const uint8_t*>(state.m_Data);
    // Below the limit nothing has been mixed: the buffer holds the entire input and m_State still
    // starts with the seeds.
    if (state.m_Length < kSpookyBufferSize)
    {
        *word0 = state.m_State[0];
        *word1 = state.m_State[1];
        SpookyShort(buffer, static_cast<size_t>(state.m_Length), word0, word1);
        return;
    }

    uint64_t h[kSpookyWordCount];
    std::memcpy(h, state.m_State, sizeof(h));
    size_t remainder = state.m_Remainder;
    // Small updates can leave up to 191 bytes waiting, but the last step takes fewer than 96, so a
    // full block is mixed first: 150 bytes become one block and 54 left over.
    if (remainder >= kSpookyBlockSize)
    {
        SpookyMix(buffer, h);
        buffer += kSpookyBlockSize;
        remainder -= kSpookyBlockSize;
    }
    SpookyFinishBlocks(buffer, remainder, h);
    *word0 = h[0];
    *word1 = h[1];
}
