/*
 * Computes 32-, 64- and 128-bit hashes of a byte range, choosing a different routine by input
 * length. Short inputs are covered by a few loads placed from both ends, which overlap when the
 * length is not a round number, so no byte loop or padding is needed. Long inputs run a block loop
 * over several state words and cover the odd tail with loads measured back from the end. The
 * 128-bit entry points pass through CityMurmur below 128 bytes and otherwise share their 64-byte
 * round with the 64-bit hash. No state is kept between calls; the result depends only on the
 * bytes, the length and the seeds.
 */
#include "Runtime/Memory/Hashing/CityHash.h"

#include <cstring>
#include <utility>

#include "Runtime/Memory/Hashing/LittleEndianLoads.h"

namespace
{
// These values are part of the result: changing one changes the hashes, and values stored earlier
// no longer match. They are odd, so multiplying by one of them modulo 2^64 can be undone and loses
// no information.
constexpr uint64_t kCityK0 = 0xC3A5C85C97CB3127ull;
constexpr uint64_t kCityK1 = 0xB492B66FBE98F273ull;
constexpr uint64_t kCityK2 = 0x9AE16A3B2F90404Full;
constexpr uint64_t kCityMul = 0x9DDFEA08EB382D69ull;
// The 32-bit form mixes with the constants and steps of MurmurHash3.
constexpr uint32_t kCityC1 = 0xCC9E2D51u;
constexpr uint32_t kCityC2 = 0x1B873593u;



inline uint64_t CityRotate64(uint64_t value, int shift)
{
    // Shift 0 is handled apart because the other branch would then shift by 64, which is undefined
    // in C++. The shift must lie between 0 and 63.
    return shift == 0 ? value : ((value >> shift) | (value << (64 - shift)));
}

inline uint32_t CityRotate32(uint32_t value, int shift)
{
    return shift == 0 ? value : ((value >> shift) | (value << (32 - shift)));
}

// Spreads each input bit over the whole word. Every step can be undone, so different values of h
// stay different; zero stays zero.
inline uint32_t CityFinalMix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Mixes one word a into the running hash h. The nested calls in the short routines feed each
// result in as the next h, so the order of the words counts.
inline uint32_t CityMur(uint32_t a, uint32_t h)
{
    a *= kCityC1;
    a = CityRotate32(a, 17);
    a *= kCityC2;
    h ^= a;
    h = CityRotate32(h, 19);
    return h * 5 + 0xE6546B64u;
}

// An empty input skips the loop and still gets a defined hash, from length 0 and c = 9.
uint32_t CityHash32Len0To4(const uint8_t* s, size_t length)
{
    uint32_t b = 0;
    uint32_t c = 9;
    for (size_t i = 0; i < length; ++i)
    {
        // The published code reads these bytes through plain (signed) char.
        const int8_t v = static_cast<int8_t>(s[i]);
        // The sign extension shows in the result: a byte 0x80 adds 0xFFFFFF80, not 0x80.
        b = b * kCityC1 + static_cast<uint32_t>(static_cast<int32_t>(v));
        c ^= b;
    }
    return CityFinalMix32(CityMur(b, CityMur(static_cast<uint32_t>(length), c)));
}

uint32_t CityHash32Len5To12(const uint8_t* s, size_t length)
{
    uint32_t a = static_cast<uint32_t>(length);
    uint32_t b = a * 5;
    uint32_t c = 9;
    const uint32_t d = b;
    a += LoadLittleEndian32(s);
    b += LoadLittleEndian32(s + length - 4);
    // The offset is 0 for lengths 5 to 7 and 4 for 8 to 12, so the load stays inside the input.
    // For 12 bytes the three loads start at 0, 8 and 4 and cover it exactly; for 5 they start at
    // 0, 1 and 0.
    c += LoadLittleEndian32(s + ((length >> 1) & 4));
    return CityFinalMix32(CityMur(c, CityMur(b, CityMur(a, d))));
}

uint32_t CityHash32Len13To24(const uint8_t* s, size_t length)
{
    // Six 4-byte loads cover 13 to 24 bytes. For 24 they start at 8, 4, 16, 12, 0 and 20 and do
    // not overlap; for 13 they start at 2, 4, 5, 6, 0 and 9, still inside the input.
    const uint32_t a = LoadLittleEndian32(s - 4 + (length >> 1));
    const uint32_t b = LoadLittleEndian32(s + 4);
    const uint32_t c = LoadLittleEndian32(s + length - 8);
    const uint32_t d = LoadLittleEndian32(s + (length >> 1));
    const uint32_t e = LoadLittleEndian32(s);
    const uint32_t f = LoadLittleEndian32(s + length - 4);
    const uint32_t h = static_cast<uint32_t>(length);
    return CityFinalMix32(CityMur(f, CityMur(e, CityMur(d, CityMur(c, CityMur(b, CityMur(a, h)))))));
}

inline uint64_t CityShiftMix(uint64_t value)
{
    // Folds the top 17 bits into the lowest 17. Multiplication carries differences only upwards,
    // so this brings them back down before the next multiplication.
    return value ^ (value >> 47);
}

// Reduces two words to one. v enters twice, so swapping u and v generally changes the result. The
// callers pass an odd mul.
inline uint64_t CityHashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= a >> 47;
    uint64_t b = (v ^ a) * mul;
    b ^= b >> 47;
    b *= mul;
    return b;
}

inline uint64_t CityHashLen16(uint64_t u, uint64_t v)
{
    return CityHashLen16(u, v, kCityMul);
}

uint64_t CityHashLen0To16(const uint8_t* s, size_t length)
{
    if (length >= 8)
    {
        // Adding twice the length ties the multiplier to the length and keeps it odd, since
        // kCityK2 is odd.
        const uint64_t mul = kCityK2 + length * 2;
        const uint64_t a = LoadLittleEndian64(s) + kCityK2;
        const uint64_t b = LoadLittleEndian64(s + length - 8);
        const uint64_t c = CityRotate64(b, 37) * mul + a;
        const uint64_t d = (CityRotate64(a, 25) + b) * mul;
        return CityHashLen16(c, d, mul);
    }
    if (length >= 4)
    {
        const uint64_t mul = kCityK2 + length * 2;
        const uint64_t a = LoadLittleEndian32(s);
        // The first word is widened to 64 bits before the shift by 3, so no bits of it are lost.
        // For 4 bytes both loads read the same word; for 7 they share one byte.
        return CityHashLen16(length + (a << 3), LoadLittleEndian32(s + length - 4), mul);
    }
    if (length > 0)
    {
        const uint8_t a = s[0];
        // First, middle and last byte cover lengths 1 to 3: for one byte all three are s[0], for
        // two the middle and the last are both s[1]. The bytes 61 62 63 (hex) give y = 0x6261 and
        // z = 3 + (0x63 << 2) = 399.
        const uint8_t b = s[length >> 1];
        const uint8_t c = s[length - 1];
        const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
        const uint32_t z = static_cast<uint32_t>(length) + (static_cast<uint32_t>(c) << 2);
        return CityShiftMix(y * kCityK2 ^ z * kCityK0) * kCityK2;
    }
    // Length 0 is answered without reading from s.
    return kCityK2;
}

uint64_t CityHashLen17To32(const uint8_t* s, size_t length)
{
    // Two words from the front and two from the end. For 32 bytes they meet without overlapping;
    // for 17 the end words start at offsets 1 and 9.
    const uint64_t mul = kCityK2 + length * 2;
    const uint64_t a = LoadLittleEndian64(s) * kCityK1;
    const uint64_t b = LoadLittleEndian64(s + 8);
    const uint64_t c = LoadLittleEndian64(s + length - 8) * mul;
    const uint64_t d = LoadLittleEndian64(s + length - 16) * kCityK2;
    return CityHashLen16(CityRotate64(a + b, 43) + CityRotate64(c, 30) + d, a + CityRotate64(b + kCityK2, 18) + c, mul);
}

uint64_t CityHashLen33To64(const uint8_t* s, size_t length)
{
    // The first 32 and the last 32 bytes are read, which overlap below 64 bytes. The byte swaps
    // further down move the well-mixed high bytes of a product to the low end, where the next
    // multiplication can spread them again.
    const uint64_t mul = kCityK2 + length * 2;
    uint64_t a = LoadLittleEndian64(s) * kCityK2;
    uint64_t b = LoadLittleEndian64(s + 8);
    const uint64_t c = LoadLittleEndian64(s + length - 24);
    const uint64_t d = LoadLittleEndian64(s + length - 32);
    const uint64_t e = LoadLittleEndian64(s + 16) * kCityK2;
    const uint64_t f = LoadLittleEndian64(s + 24) * 9;
    const uint64_t g = LoadLittleEndian64(s + length - 8);
    const uint64_t h = LoadLittleEndian64(s + length - 16) * mul;
    const uint64_t u = CityRotate64(a + g, 43) + (CityRotate64(b, 30) + c) * 9;
    const uint64_t v = ((a + g) ^ d) + f + 1;
    const uint64_t w = __builtin_bswap64((u + v) * mul) + h;
    const uint64_t x = CityRotate64(e + f, 42) + c;
    const uint64_t y = (__builtin_bswap64((v + w) * mul) + g) * mul;
    const uint64_t z = e + f + c;
    a = __builtin_bswap64((x + z) * mul + y) + b;
    b = CityShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

using CityWordPair = std::pair<uint64_t, uint64_t>;

// Mixes 32 bytes, given as four words, into two seeds. It is cheap and weak by itself; the callers
// mix its results further before returning a hash.
inline CityWordPair CityWeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b)
{
    a += w;
    b = CityRotate64(b + a + z, 21);
    // c keeps a as it is after only w was added; it goes into the second result, while the first
    // takes the sum of all four words.
    const uint64_t c = a;
    a += x;
    a += y;
    b += CityRotate64(a, 44);
    return CityWordPair(a + z, b + c);
}

inline CityWordPair CityWeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
{
    return CityWeakHashLen32WithSeeds(LoadLittleEndian64(s), LoadLittleEndian64(s + 8), LoadLittleEndian64(s + 16), LoadLittleEndian64(s + 24), a, b);
}

// The 64-byte round shared by the long paths of the 64- and 128-bit hashes.
inline void CityLongRound(const uint8_t* s, uint64_t& x, uint64_t& y, uint64_t& z, CityWordPair& v, CityWordPair& w)
{
    x = CityRotate64(x + y + v.first + LoadLittleEndian64(s + 8), 37) * kCityK1;
    y = CityRotate64(y + v.second + LoadLittleEndian64(s + 48), 42) * kCityK1;
    x ^= w.second;
    y += v.first + LoadLittleEndian64(s + 40);
    z = CityRotate64(z + w.first, 33) * kCityK1;
    // v is replaced before w because it needs the old w.first, and the line for w needs the x, y
    // and z updated above. Reordering these lines changes the hash.
    v = CityWeakHashLen32WithSeeds(s, v.second * kCityK1, x + w.first);
    w = CityWeakHashLen32WithSeeds(s + 32, z + w.second, y + LoadLittleEndian64(s + 16));
    std::swap(z, x);
}

// Takes any length, but CityHash128WithSeed sends only inputs below 128 bytes here. The seed fills
// a and b, and the input is mixed in through c and d.
CityHash128Value CityMurmur(const uint8_t* s, size_t length, CityHash128Value seed)
{
    uint64_t a = seed.low;
    uint64_t b = seed.high;
    uint64_t c = 0;
    uint64_t d = 0;
    if (length <= 16)
    {
        a = CityShiftMix(a * kCityK1) * kCityK1;
        c = b * kCityK1 + CityHashLen0To16(s, length);
        // Below 8 bytes a 64-bit load would run past the end, so c, which already depends on the
        // bytes, takes its place.
        d = CityShiftMix(a + (length >= 8 ? LoadLittleEndian64(s) : c));
    }
    else
    {
        // The last 16 bytes are mixed in first, so the loop below may stop short of them.
        c = CityHashLen16(LoadLittleEndian64(s + length - 8) + kCityK1, a);
        d = CityHashLen16(b + length, c + LoadLittleEndian64(s + length - 16));
        a += d;
        // Whole 16-byte steps while more than 16 bytes remain, as the published signed counter
        // does; the last step may read bytes already hashed, never past the end.
        ptrdiff_t remaining = static_cast<ptrdiff_t>(length) - 16;
        // For 40 bytes, remaining goes 24, 8, -8: two steps read bytes 0 to 31, and bytes 24 to 39
        // were read above. For 17 bytes one step is enough.
        do
        {
            a ^= CityShiftMix(LoadLittleEndian64(s) * kCityK1) * kCityK1;
            a *= kCityK1;
            b ^= a;
            c ^= CityShiftMix(LoadLittleEndian64(s + 8) * kCityK1) * kCityK1;
            c *= kCityK1;
            d ^= c;
            s += 16;
            remaining -= 16;
        } while (remaining > 0);
    }
    a = CityHashLen16(a, c);
    b = CityHashLen16(d, b);
    return CityHash128Value{a ^ b, CityHashLen16(b, a)};
}
}

uint32_t CityHash32(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (length <= 24)
    {
        // The three short routines need at least 0, 5 and 13 bytes, as their loads would otherwise
        // leave the input.
        if (length <= 12)
            return length <= 4 ? CityHash32Len0To4(s, length) : CityHash32Len5To12(s, length);
        return CityHash32Len13To24(s, length);
    }

    // Only the low 32 bits of the length enter the state, while the loop count below uses the full
    // length.
    uint32_t h = static_cast<uint32_t>(length);
    uint32_t g = kCityC1 * h;
    uint32_t f = g;
    {
        // The last 20 bytes go in before the loop, as five words: two into h, two into g and one
        // into f. At least 25 bytes are present here, so the loads stay inside the input.
        const uint32_t a0 = CityRotate32(LoadLittleEndian32(s + length - 4) * kCityC1, 17) * kCityC2;
        const uint32_t a1 = CityRotate32(LoadLittleEndian32(s + length - 8) * kCityC1, 17) * kCityC2;
        const uint32_t a2 = CityRotate32(LoadLittleEndian32(s + length - 16) * kCityC1, 17) * kCityC2;
        const uint32_t a3 = CityRotate32(LoadLittleEndian32(s + length - 12) * kCityC1, 17) * kCityC2;
        const uint32_t a4 = CityRotate32(LoadLittleEndian32(s + length - 20) * kCityC1, 17) * kCityC2;
        h ^= a0;
        h = CityRotate32(h, 19);
        h = h * 5 + 0xE6546B64u;
        h ^= a2;
        h = CityRotate32(h, 19);
        h = h * 5 + 0xE6546B64u;
        g ^= a1;
        g = CityRotate32(g, 19);
        g = g * 5 + 0xE6546B64u;
        g ^= a3;
        g = CityRotate32(g, 19);
        g = g * 5 + 0xE6546B64u;
        f += a4;
        f = CityRotate32(f, 19);
        f = f * 5 + 0xE6546B64u;
    }
    // Rounding down from length - 1 leaves 1 to 20 bytes to the tail read above: 40 bytes give 1
    // pass, 41 give 2. The count is at least 1 here, which the do-while needs, because
    // decrementing 0 would wrap.
    size_t iterations = (length - 1) / 20;
    do
    {
        const uint32_t a0 = CityRotate32(LoadLittleEndian32(s) * kCityC1, 17) * kCityC2;
        const uint32_t a1 = LoadLittleEndian32(s + 4);
        const uint32_t a2 = CityRotate32(LoadLittleEndian32(s + 8) * kCityC1, 17) * kCityC2;
        const uint32_t a3 = CityRotate32(LoadLittleEndian32(s + 12) * kCityC1, 17) * kCityC2;
        const uint32_t a4 = LoadLittleEndian32(s + 16);
        h ^= a0;
        h = CityRotate32(h, 18);
        h = h * 5 + 0xE6546B64u;
        f += a1;
        f = CityRotate32(f, 19);
        f = f * kCityC1;
        g += a2;
        g = CityRotate32(g, 18);
        g = g * 5 + 0xE6546B64u;
        h ^= a3 + a1;
        h = CityRotate32(h, 19);
        h = h * 5 + 0xE6546B64u;
        g ^= a4;
        // The multiplications push differences towards the high bits; reversing the bytes brings
        // them to the low end for the next pass.
        g = __builtin_bswap32(g) * 5;
        h += a4 * 5;
        h = __builtin_bswap32(h);
        f += a0;
        // The published rotation of the three lanes: (f, h, g) becomes (g, f, h).
        std::swap(f, h);
        std::swap(f, g);
        s += 20;
    } while (--iterations != 0);
    // g and f are mixed on their own first, then folded into h one after the other, so that all
    // three lanes reach the result.
    g = CityRotate32(g, 11) * kCityC1;
    g = CityRotate32(g, 17) * kCityC1;
    f = CityRotate32(f, 11) * kCityC1;
    f = CityRotate32(f, 17) * kCityC1;
    h = CityRotate32(h + g, 19);
    h = h * 5 + 0xE6546B64u;
    h = CityRotate32(h, 17) * kCityC1;
    h = CityRotate32(h + f, 19);
    h = h * 5 + 0xE6546B64u;
    h = CityRotate32(h, 17) * kCityC1;
    return h;
}

uint64_t CityHash64(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (length <= 32)
        return length <= 16 ? CityHashLen0To16(s, length) : CityHashLen17To32(s, length);
    if (length <= 64)
        return CityHashLen33To64(s, length);

    // Longer inputs hash their last 64 bytes first, then run over whole 64-byte chunks.
    uint64_t x = LoadLittleEndian64(s + length - 40);
    uint64_t y = LoadLittleEndian64(s + length - 16) + LoadLittleEndian64(s + length - 56);
    uint64_t z = CityHashLen16(LoadLittleEndian64(s + length - 48) + length, LoadLittleEndian64(s + length - 24));
    // v and w take in the last 64 bytes, 32 each, so the loop can leave the final partial or whole
    // chunk out.
    CityWordPair v = CityWeakHashLen32WithSeeds(s + length - 64, length, z);
    CityWordPair w = CityWeakHashLen32WithSeeds(s + length - 32, y + kCityK1, x);
    x = x * kCityK1 + LoadLittleEndian64(s);

    // The multiple of 64 below the length, never the length itself: 65 and 128 give 64, 129 gives
    // 128. It is at least 64 here, so the do-while ends exactly at 0.
    size_t remaining = (length - 1) & ~static_cast<size_t>(63);
    do
    {
        CityLongRound(s, x, y, z, v, w);
        s += 64;
        remaining -= 64;
    } while (remaining != 0);
    return CityHashLen16(CityHashLen16(v.first, w.first) + CityShiftMix(y) * kCityK1 + z,
        CityHashLen16(v.second, w.second) + x);
}

uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed)
{
    return CityHash64WithSeeds(data, length, kCityK2, seed);
}

// The seeds are applied after the unseeded hash, so two inputs with the same CityHash64 also agree
// under every pair of seeds.
uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1)
{
    return CityHashLen16(CityHash64(data, length) - seed0, seed1);
}

CityHash128Value CityHash128WithSeed(const void* data, size_t length, CityHash128Value seed)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (length < 128)
        return CityMurmur(s, length, seed);

    uint64_t x = seed.low;
    uint64_t y = seed.high;
    uint64_t z = length * kCityK1;
    CityWordPair v;
    CityWordPair w;
    // v.second is built from the new v.first, so these two lines must keep their order.
    v.first = CityRotate64(y ^ kCityK1, 49) * kCityK1 + LoadLittleEndian64(s);
    v.second = CityRotate64(v.first, 42) * kCityK1 + LoadLittleEndian64(s + 8);
    w.first = CityRotate64(y + z, 35) * kCityK1 + x;
    w.second = CityRotate64(x + LoadLittleEndian64(s + 88), 53) * kCityK1;

    // Each pass takes 128 bytes and length becomes what is left, 0 to 127: 300 goes to 172, then
    // 44. From here on, s points at the remainder.
    do
    {
        CityLongRound(s, x, y, z, v, w);
        s += 64;
        CityLongRound(s, x, y, z, v, w);
        s += 64;
        length -= 128;
    } while (length >= 128);
    x += CityRotate64(v.first + z, 49) * kCityK0;
    y = y * kCityK0 + CityRotate64(w.second, 37);
    z = z * kCityK0 + CityRotate64(w.first, 27);
    w.first *= 9;
    v.first *= kCityK0;
    // Up to four 32-byte pieces from the end; they may overlap bytes already hashed, which lie
    // before `s` inside the input.
    for (size_t tailDone = 0; tailDone < length;)
    {
        // Advanced before the loads, since the piece starts tailDone bytes before the end. With 44
        // bytes left the pieces start at s + 12 and s - 20; at least 128 bytes precede s, so the
        // second is still inside the input. With nothing left the loop does not run.
        tailDone += 32;
        y = CityRotate64(x + y, 42) * kCityK0 + v.second;
        w.first += LoadLittleEndian64(s + length - tailDone + 16);
        x = x * kCityK0 + w.first;
        z += w.second + LoadLittleEndian64(s + length - tailDone);
        w.second += v.first;
        v = CityWeakHashLen32WithSeeds(s + length - tailDone, v.first + z, v.second);
        v.first *= kCityK0;
    }
    // The state words are reduced in pairs, and both halves of the result draw on x, y, v.second
    // and w.second in different combinations.
    x = CityHashLen16(x, v.first);
    y = CityHashLen16(y + z, w.first);
    return CityHash128Value{CityHashLen16(x + v.second, w.second) + y, CityHashLen16(x + w.second, y + v.second)};
}

CityHash128Value CityHash128(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    // The first 16 bytes become the seed and only the rest is hashed as data, so the long loop
    // starts at 144 bytes in total. Exactly 16 bytes leave an empty rest, which CityMurmur
    // accepts.
    if (length >= 16)
        return CityHash128WithSeed(s + 16, length - 16, CityHash128Value{LoadLittleEndian64(s), LoadLittleEndian64(s + 8) + kCityK0});
    // Too short to supply a seed, so fixed constants stand in and the whole input is hashed as
    // data.
    return CityHash128WithSeed(s, length, CityHash128Value{kCityK0, kCityK1});
}
