/*
 * Converts, scales, fills and swaps rows of texture pixels. Small integer formats pass through an
 * 8-bit A, R, G, B row as their common form; float and half formats convert among themselves
 * directly and meet the integer formats at that same row. The lookup functions turn format numbers
 * into function pointers through tables whose order is tied to the index functions, so a new
 * format has to be added to each table at the same position. PixelRowConverter holds one or two of
 * these functions plus a scratch row: one of its Init functions has to succeed before Convert does
 * anything.
 */
#include "Runtime/Rendering/Textures/PixelConverters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Channel layout of an integer format: bit count and shift of A, R, G, B in the pixel read as one
// little-endian integer of `bytes` bytes.
struct IntLayout
{
    // Zero marks a format that is not in the table.
    int bytes;
    // A width of 0 means the channel is not stored; its shift is then not used.
    int bits[4];  // A, R, G, B
    int shift[4];
};

// Being constexpr, the layout becomes a constant inside each converter template, so shifts and
// masks need no lookup per pixel. RGBA32 has R at shift 0 because its first byte in memory is the
// lowest byte of the little-endian integer.
constexpr IntLayout IntLayoutOf(int format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return {1, {8, 0, 0, 0}, {0, 0, 0, 0}};
        case kTexFormatARGB4444: return {2, {4, 4, 4, 4}, {12, 8, 4, 0}};
        case kTexFormatRGB24: return {3, {0, 8, 8, 8}, {0, 0, 8, 16}};
        case kTexFormatRGBA32: return {4, {8, 8, 8, 8}, {24, 0, 8, 16}};
        case kTexFormatARGB32: return {4, {8, 8, 8, 8}, {0, 8, 16, 24}};
        case kTexFormatRGB565: return {2, {0, 5, 6, 5}, {0, 11, 5, 0}};
        case kTexFormatBGR24: return {3, {0, 8, 8, 8}, {0, 16, 8, 0}};
        case kTexFormatRGBA4444: return {2, {4, 4, 4, 4}, {0, 12, 8, 4}};
        case kTexFormatBGRA32: return {4, {8, 8, 8, 8}, {24, 16, 8, 0}};
        case kTexFormatABGR32: return {4, {8, 8, 8, 8}, {0, 24, 16, 8}};
        case kTexFormatARGB1555: return {2, {1, 5, 5, 5}, {15, 10, 5, 0}};
        default: return {0, {0, 0, 0, 0}, {0, 0, 0, 0}};
    }
}

// Three-byte pixels are put together byte by byte, since a four-byte load would read past the end
// of the row at the last pixel. Bytes 0x34, 0x12 give 0x1234. Any size other than 1 to 3 is loaded
// as four bytes.
inline uint32_t LoadPixel(const uint8_t* p, int bytes)
{
    switch (bytes)
    {
        case 1: return p[0];
        case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
        case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        default:
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Writes exactly the pixel's own bytes. A four-byte store of a three-byte pixel would spoil the
// first byte of its neighbour, which FillRowMasked still has to read.
inline void StorePixel(uint8_t* p, uint32_t v, int bytes)
{
    switch (bytes)
    {
        case 1: p[0] = uint8_t(v); break;
        case 2: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); break;
        case 3: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); break;
        default: std::memcpy(p, &v, 4); break;
    }
}

// Narrow channels widen by repeating their top bits: 1 bit to 0 or 255, 4 bits x 17, 5 and 6
// bits with their top bits below.
constexpr uint32_t Widen(uint32_t v, int bits)
{
    // The value must already be masked to its width. Full scale stays full scale: 5 bits 31 gives
    // 248 | 7 = 255, and 16 gives 128 | 4 = 132. Eight-bit values pass through the default case.
    switch (bits)
    {
        case 1: return v ? 255u : 0u;
        case 4: return v * 17u;
        case 5: return (v << 3) | (v >> 2);
        case 6: return (v << 2) | (v >> 4);
        default: return v;
    }
}

// ARGB32 pixel in memory order A, R, G, B.
template<int Format>
void ToARGB32(void* destination, const void* source, uint64_t count)
{
    constexpr IntLayout L = IntLayoutOf(Format);
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    for (uint64_t i = 0; i < count; ++i, in += L.bytes, out += 4)
    {
        // For RGB565 the pixel 0xF800 has red (0xF800 >> 11) & 31 = 31, widened to 255, and the
        // output bytes are 255, 255, 0, 0. Alpha8 keeps its alpha and gets black colour.
        const uint32_t v = LoadPixel(in, L.bytes);
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
        {
            if (L.bits[c] == 0)
                out[c] = c == 0 ? 255 : 0; // a missing alpha is opaque, missing colour black
            else
                out[c] = uint8_t(Widen((v >> L.shift[c]) & ((1u << L.bits[c]) - 1u), L.bits[c]));
        }
    }
}

// Narrows by dropping low bits, without rounding: 132 >> 3 = 16 for a 5-bit channel, and a 1-bit
// alpha is set from 128 upwards. A value made by Widen comes back unchanged, so a trip through
// ARGB32 loses nothing for the narrow format. Channels the target lacks are dropped.
template<int Format>
void FromARGB32(void* destination, const void* source, uint64_t count)
{
    constexpr IntLayout L = IntLayoutOf(Format);
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    for (uint64_t i = 0; i < count; ++i, in += 4, out += L.bytes)
    {
        uint32_t v = 0;
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
            if (L.bits[c] != 0)
                v |= (uint32_t(in[c]) >> (8 - L.bits[c])) << L.shift[c];
        StorePixel(out, v, L.bytes);
    }
}

// A direct converter: the same result as the two stages, without the intermediate row.
template<int Source, int Destination>
void Direct(void* destination, const void* source, uint64_t count)
{
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    constexpr int inBytes = IntLayoutOf(Source).bytes;
    constexpr int outBytes = IntLayoutOf(Destination).bytes;
    // Room for 64 ARGB32 pixels on the stack, so a direct converter needs no heap buffer and no
    // state between calls.
    uint8_t argb[4 * 64];
    while (count > 0)
    {
        // A row of 150 pixels runs as 64, 64 and 22.
        const uint64_t run = std::min<uint64_t>(count, 64);
        ToARGB32<Source>(argb, in, run);
        FromARGB32<Destination>(out, argb, run);
        in += run * inBytes;
        out += run * outBytes;
        count -= run;
    }
}

// The position in this list is the index into kToARGB32 and kFromARGB32. ARGB32 sits at index 4,
// where both tables hold null.
constexpr int kIntegerFormats[11] = {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24, kTexFormatRGBA32,
    kTexFormatARGB32, kTexFormatRGB565, kTexFormatBGR24, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatABGR32,
    kTexFormatARGB1555};

// Returns -1 for a format outside the list, which the callers take as "not an integer format".
int IntegerIndex(int32_t format)
{
    for (int i = 0; i < 11; ++i)
        if (kIntegerFormats[i] == format)
            return i;
    return -1;
}

// The template arguments are the format numbers in the order of kIntegerFormats. The null at index
// 4 is ARGB32 itself, which needs no conversion to ARGB32, so callers must handle that format
// before they look here.
constexpr RowConvertFunction kToARGB32[11] = {ToARGB32<1>, ToARGB32<2>, ToARGB32<3>, ToARGB32<4>, nullptr,
    ToARGB32<7>, ToARGB32<8>, ToARGB32<13>, ToARGB32<14>, ToARGB32<1000>, ToARGB32<1002>};
constexpr RowConvertFunction kFromARGB32[11] = {FromARGB32<1>, FromARGB32<2>, FromARGB32<3>, FromARGB32<4>, nullptr,
    FromARGB32<7>, FromARGB32<8>, FromARGB32<13>, FromARGB32<14>, FromARGB32<1000>, FromARGB32<1002>};

// The direct pairs that do not touch ARGB32; every other pair of distinct formats runs in two stages.
struct DirectPair
{
    // Both numbers must match the template arguments of the function beside them, since the search
    // compares these fields and not the function.
    int source, destination;
    RowConvertFunction function;
};
// Each entry covers one direction. A pair added here is picked up by PixelRowConverter::Init at
// once, but GetBlitRowFunction finds it only if kRowFunctions lists the same function too.
constexpr DirectPair kDirectPairs[] = {
    {kTexFormatRGB565, kTexFormatRGB24, Direct<7, 3>},
    {kTexFormatRGB565, kTexFormatBGR24, Direct<7, 8>},
    {kTexFormatRGB565, kTexFormatARGB4444, Direct<7, 2>},
    {kTexFormatRGB24, kTexFormatRGB565, Direct<3, 7>},
    {kTexFormatRGB24, kTexFormatARGB4444, Direct<3, 2>},
    {kTexFormatARGB4444, kTexFormatABGR32, Direct<2, 1000>},
    {kTexFormatARGB4444, kTexFormatRGB24, Direct<2, 3>},
    {kTexFormatARGB4444, kTexFormatRGB565, Direct<2, 7>},
    {kTexFormatRGBA4444, kTexFormatABGR32, Direct<13, 1000>},
    {kTexFormatARGB1555, kTexFormatRGBA32, Direct<1002, 4>},
    {kTexFormatRGBA32, kTexFormatABGR32, Direct<4, 1000>},
    {kTexFormatRGBA32, kTexFormatARGB1555, Direct<4, 1002>},
    {kTexFormatBGRA32, kTexFormatABGR32, Direct<14, 1000>},
};

// Null has three meanings: an unknown format, equal formats, or a pair that needs two stages. Init
// rules out the first two before it calls, so it can read null as "use two stages".
RowConvertFunction IntegerConverter(int32_t source, int32_t destination)
{
    const int s = IntegerIndex(source);
    const int d = IntegerIndex(destination);
    if (s < 0 || d < 0 || s == d)
        return nullptr;
    // Equal formats have already returned, so neither ARGB32 branch can reach the null slot of its
    // table.
    if (source == kTexFormatARGB32)
        return kFromARGB32[d];
    if (destination == kTexFormatARGB32)
        return kToARGB32[s];
    for (const DirectPair& pair : kDirectPairs)
        if (pair.source == source && pair.destination == destination)
            return pair.function;
    return nullptr;
}

// Row function wrappers for the grid (kind 0).
template<RowConvertFunction F>
void AsRowFunction(const BlitRowArgs& args)
{
    // Start, step, second row and vertical weight play no part here: kind 0 converts one to one.
    F(args.destination, args.source, args.count);
}

// Point scaling: a byte copy of source pixel p >> 16.
template<int Bytes>
void PointScale(const BlitRowArgs& args)
{
    const auto* in = static_cast<const uint8_t*>(args.source);
    auto* out = static_cast<uint8_t*>(args.destination);
    // Positions are 16.16 fixed point. Start 0x8000 with step 0x20000 visits source pixels 0, 2, 4
    // and so on. Nothing is compared with sourceCount, so the caller must choose start, step and
    // count that stay inside the row.
    uint32_t p = args.start;
    for (uint64_t i = 0; i < args.count; ++i, p += args.step)
        std::memcpy(out + i * Bytes, in + uint64_t(p >> 16) * Bytes, Bytes);
}

// (a + b) >> 1 per byte, as the 8-bit bilinear weights of one half give it.
inline uint8_t HalfSumOfBytes(uint32_t a, uint32_t b)
{
    // Rounds down: 3 and 4 give 3.
    return uint8_t((a + b) >> 1);
}

// Must agree with the scalar overload bit for bit, because one row can be finished by both. For 3
// and 4 the rounded average is 4, the low bit of 3 ^ 4 is 1, and the result is 3.
inline __m128i HalfSumOfBytes(__m128i a, __m128i b)
{
    // pavgb rounds up; the low bit both sums lose is the low bit of a ^ b.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The 8-bit bilinear scaler where every output pixel lies halfway between two source columns and
// the rows are halfway apart (vertical weight 128) or the same row (0): a box average with the
// truncations of the weighted sums, horizontal first, byte for byte what the weighted loop gives.
// The exact halving of a mip level is this case. False, having written nothing, otherwise.
template<int Bytes>
bool HalvingBilinearScale(const BlitRowArgs& args)
{
    // Keeps the top 8 of the 16 fraction bits, as the weighted loop does, so 0x8000 becomes 128.
    const uint32_t v = args.verticalWeight.integer >> 8;
    const uint64_t first = args.start >> 16;
    // Step 2.0 and a start fraction of one half put each output pixel between columns 2i and 2i +
    // 1 after the first. The last test needs both columns of the last pair: 4 outputs from column
    // 0 need 8 source pixels. With 7 the weighted loop must run, as it has its own rule for the
    // missing right column.
    if (args.step != 0x20000u || (args.start & 0xFFFFu) != 0x8000u || (v != 128 && v != 0) ||
        first + 2 * args.count > args.sourceCount)
        return false;
    const uint8_t* row0 = static_cast<const uint8_t*>(args.source) + first * Bytes;
    // With weight 0 the second row is not touched.
    const uint8_t* row1 = v == 0 ? row0 : static_cast<const uint8_t*>(args.secondSource) + first * Bytes;
    auto* out = static_cast<uint8_t*>(args.destination);
    uint64_t i = 0;
    // The shuffles below move whole 32-bit lanes, which are whole pixels only at four bytes each.
    if constexpr (Bytes == 4)
    {
        // Four output pixels from eight source pixels of each row: even and odd pixels apart.
        for (; i + 4 <= args.count; i += 4)
        {
            // Output pixel i begins at source pixel 2i, hence byte i * 8. The float casts only
            // relabel the bits for the shuffle. Of source pixels 0 to 7, the first shuffle gathers
            // 0, 2, 4, 6 and the second 1, 3, 5, 7, so averaging the two halves each pair.
            const auto pairs = [&](const uint8_t* row) {
                const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i * 8)));
                const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i * 8 + 16)));
                return HalfSumOfBytes(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                    _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
            };
            const __m128i top = pairs(row0);
            // The order of the halvings matters because each one truncates. Bytes 0, 1 above 1, 2
            // give 0 and 1, then 0, while a single average of the four would give 1.
            const __m128i result = v == 0 ? top : HalfSumOfBytes(top, pairs(row1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), result);
        }
    }
    // Finishes the up to three pixels left by the vector loop, or does the whole row for other
    // pixel sizes.
    for (; i < args.count; ++i)
        for (int b = 0; b < Bytes; ++b)
        {
            const uint8_t top = HalfSumOfBytes(row0[i * 2 * Bytes + b], row0[(i * 2 + 1) * Bytes + b]);
            out[i * Bytes + b] = v == 0 ? top : HalfSumOfBytes(top, HalfSumOfBytes(row1[i * 2 * Bytes + b], row1[(i * 2 + 1) * Bytes + b]));
        }
    return true;
}

// Integer bilinear scaling, channel by channel: lanes of `LaneBits` bits (8: every byte; 4: every
// nibble of a 16-bit word; 0: the 5-6-5 fields) weighted with WeightBits-bit weights.
template<int Bytes, int Family>
void BilinearScale(const BlitRowArgs& args)
{
    // Family 0: 8-bit lanes, weights of 8 bits. 1: 565 fields, 5-bit weights. 2: nibbles, 4-bit weights.
    constexpr int weightBits = Family == 0 ? 8 : Family == 1 ? 5 : 4;
    // The two weights of a sum add up to N, so blending equal values returns that value exactly
    // despite the truncation.
    constexpr uint32_t N = 1u << weightBits;
    constexpr int laneCount = Family == 0 ? Bytes : Family == 1 ? 3 : 4;
    // The fourth entry has no meaning for 565, whose laneCount of 3 stops the loop before it.
    constexpr int laneShift[4] = {Family == 1 ? 0 : 0, Family == 1 ? 5 : (Family == 0 ? 8 : 4),
        Family == 1 ? 11 : (Family == 0 ? 16 : 8), Family == 0 ? 24 : 12};
    constexpr uint32_t laneMask[4] = {Family == 0 ? 0xFFu : Family == 1 ? 0x1Fu : 0xFu,
        Family == 0 ? 0xFFu : Family == 1 ? 0x3Fu : 0xFu, Family == 0 ? 0xFFu : Family == 1 ? 0x1Fu : 0xFu,
        Family == 0 ? 0xFFu : 0xFu};
    // The shortcut averages whole bytes, which would mix neighbouring fields of a 565 or 4444
    // pixel, so only byte lanes may use it. When it returns false it has written nothing and the
    // loop below does the full row.
    if constexpr (Family == 0)
        if (HalvingBilinearScale<Bytes>(args))
            return;
    const auto* row0 = static_cast<const uint8_t*>(args.source);
    // The loop reads this row even when the vertical weight is 0, so it has to point to readable
    // pixels, for instance the first row again.
    const auto* row1 = static_cast<const uint8_t*>(args.secondSource);
    auto* out = static_cast<uint8_t*>(args.destination);
    // The weight must not exceed 65536, or N - v would wrap below zero. A weight of 0x8000 becomes
    // 128 of 256, 16 of 32 or 8 of 16, depending on the family.
    const uint32_t v = args.verticalWeight.integer >> (16 - weightBits);
    uint32_t p = args.start;
    for (uint64_t i = 0; i < args.count; ++i, p += args.step)
    {
        const uint64_t x = p >> 16;
        // The top bits of the position's fraction. Position 0x18000 is pixel 1 with w = 128 for
        // byte lanes.
        const uint32_t w = (p >> (16 - weightBits)) & (N - 1);
        // In the last column the right neighbour is not read and counts as 0; its weight is not
        // handed back to the left pixel.
        const bool hasRight = x + 1 < args.sourceCount;
        const uint32_t a0 = LoadPixel(row0 + x * Bytes, Bytes);
        const uint32_t b0 = hasRight ? LoadPixel(row0 + (x + 1) * Bytes, Bytes) : 0;
        const uint32_t a1 = LoadPixel(row1 + x * Bytes, Bytes);
        const uint32_t b1 = hasRight ? LoadPixel(row1 + (x + 1) * Bytes, Bytes) : 0;
        uint32_t result = 0;
#pragma GCC unroll 4
        for (int lane = 0; lane < laneCount; ++lane)
        {
            const int s = laneShift[lane];
            const uint32_t m = laneMask[lane];
            // With 8-bit weights, 100 and 200 at w = 64 give (100 * 192 + 200 * 64) >> 8 = 125.
            // Each row is truncated before the vertical blend, and HalvingBilinearScale relies on
            // this same order.
            const uint32_t top = (((a0 >> s) & m) * (N - w) + ((b0 >> s) & m) * w) >> weightBits;
            const uint32_t bottom = (((a1 >> s) & m) * (N - w) + ((b1 >> s) & m) * w) >> weightBits;
            result |= (((top * (N - v) + bottom * v) >> weightBits) & m) << s;
        }
        StorePixel(out + i * Bytes, result, Bytes);
    }
}

// ---- Float and half formats ----

struct FloatLayout
{
    // Tells 16-bit components from 32-bit ones, and so the component size of 2 or 4 bytes.
    bool half;
    int channels;       // stored components
    // ARGBFloat has {1, 2, 3, 0}: red is the second stored component and alpha the first.
    int index[4];       // memory index of R, G, B, A; -1 when absent
};

// The order matches GetFloatBlitIndex. The float grid and the three bridge tables use the same
// order, so they have to change together.
constexpr FloatLayout kFloatLayouts[8] = {
    {false, 1, {0, -1, -1, -1}}, // RFloat
    {false, 2, {0, 1, -1, -1}},  // RGFloat
    {false, 3, {0, 1, 2, -1}},   // RGBFloat
    {false, 4, {0, 1, 2, 3}},    // RGBAFloat
    {false, 4, {1, 2, 3, 0}},    // ARGBFloat
    {true, 1, {0, -1, -1, -1}},  // RHalf
    {true, 2, {0, 1, -1, -1}},   // RGHalf
    {true, 4, {0, 1, 2, 3}},     // RGBAHalf
};

// The index counts components in memory, not R, G, B, A; callers translate through
// FloatLayout::index first. Copying with memcpy puts no alignment demand on the row.
inline float LoadComponent(const uint8_t* pixel, int index, bool half)
{
    if (half)
    {
        uint16_t h;
        std::memcpy(&h, pixel + index * 2, 2);
        return HalfToFloat(h);
    }
    float f;
    std::memcpy(&f, pixel + index * 4, 4);
    return f;
}

// Writes `count` pixels of float layout D from `pixel(i, components)`, which gives pixel i's stored
// components as floats in memory order. Halves go a chunk of pixels at a time through the shared run
// conversion, so every float written as a half in a row takes the one conversion meshes use too.
template<int Destination, typename PixelFunction>
void StoreFloatPixels(uint8_t* out, uint64_t count, PixelFunction&& pixel)
{
    constexpr FloatLayout D = kFloatLayouts[Destination];
    if constexpr (!D.half)
    {
        // The callback must set the first D.channels components; the rest of the array is not
        // written out.
        for (uint64_t i = 0; i < count; ++i)
        {
            float components[4];
            pixel(i, components);
            std::memcpy(out + i * D.channels * 4, components, D.channels * 4);
        }
    }
    else
    {
        constexpr uint64_t kChunkPixels = 64;
        // Sized by the chunk and not by the row, so the stack use stays fixed however long the row
        // is.
        float staged[kChunkPixels * D.channels];
        for (uint64_t first = 0; first < count; first += kChunkPixels)
        {
            const uint64_t pixels = std::min(kChunkPixels, count - first);
            // The callback gets the pixel's index in the whole row, not in the chunk, since it
            // works out its source position from it.
            for (uint64_t i = 0; i < pixels; ++i)
                pixel(first + i, staged + i * D.channels);
            FloatsToHalves(staged, out + first * D.channels * 2, size_t(pixels) * D.channels);
        }
    }
}

// Whether two layouts hold the same channels in the same places.
constexpr bool SameChannelOrder(const FloatLayout& a, const FloatLayout& b)
{
    // Does not compare component size, so RGBAFloat and RGBAHalf count as equal while ARGBFloat
    // and RGBAHalf do not.
    if (a.channels != b.channels)
        return false;
    for (int c = 0; c < 4; ++c)
        if (a.index[c] != b.index[c])
            return false;
    return true;
}

template<int Source, int Destination>
void FloatToFloat(void* destination, const void* source, uint64_t count)
{
    constexpr FloatLayout S = kFloatLayouts[Source];
    constexpr FloatLayout D = kFloatLayouts[Destination];
    constexpr int inBytes = S.channels * (S.half ? 2 : 4);
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    if constexpr (!S.half && D.half && SameChannelOrder(S, D))
    {
        // Floats to halves channel for channel: one run of the shared conversion.
        FloatsToHalves(source, destination, size_t(count) * size_t(S.channels));
        return;
    }
    // Goes channel by channel through the R, G, B, A names, which reorders ARGBFloat as needed. A
    // channel the source lacks becomes 1, colour included: RFloat to RGBAFloat gives r, 1, 1, 1.
    // This differs from ToARGB32, where missing colour is 0.
    StoreFloatPixels<Destination>(out, count, [=](uint64_t i, float* components) {
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
            if (D.index[c] >= 0)
                components[D.index[c]] = S.index[c] >= 0 ? LoadComponent(in + i * inBytes, S.index[c], S.half) : 1.0f;
    });
}

// Multiplying 255 by this rounds to exactly 1.0f, so full bytes become full floats.
constexpr float kByteToFloat = 1.0f / 255.0f; // 0x3B808081

// ARGB32 (memory A, R, G, B) into a float format.
template<int Destination>
void FromARGB32ToFloat(void* destination, const void* source, uint64_t count)
{
    constexpr FloatLayout D = kFloatLayouts[Destination];
    const auto* in = static_cast<const uint8_t*>(source);
    // Byte position of R, G, B, A within an ARGB32 pixel.
    constexpr int argbByte[4] = {1, 2, 3, 0}; // R, G, B, A
    StoreFloatPixels<Destination>(static_cast<uint8_t*>(destination), count, [=](uint64_t i, float* components) {
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
            if (D.index[c] >= 0)
                components[D.index[c]] = float(in[i * 4 + argbByte[c]]) * kByteToFloat;
    });
}

inline uint8_t FloatToByte(float value)
{
    // This test has to come first: NaN would pass through the clamp unchanged, and converting it
    // to an integer is undefined. Infinities are handled by the clamp.
    if (std::isnan(value))
        return 0;
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(int32_t(clamped * 255.0f + 0.5f));
}

template<int Source>
void FloatToARGB32(void* destination, const void* source, uint64_t count)
{
    constexpr FloatLayout S = kFloatLayouts[Source];
    constexpr int inBytes = S.channels * (S.half ? 2 : 4);
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    constexpr int argbByte[4] = {1, 2, 3, 0};
    // Absent channels are written as 255, colour as well as alpha. An RFloat pixel of 0.5 becomes
    // A 255, R 128, G 255, B 255.
    for (uint64_t i = 0; i < count; ++i, in += inBytes, out += 4)
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
            out[argbByte[c]] = S.index[c] >= 0 ? FloatToByte(LoadComponent(in, S.index[c], S.half)) : 255;
}

template<int Format>
void FloatBilinear(const BlitRowArgs& args)
{
    constexpr FloatLayout L = kFloatLayouts[Format];
    constexpr int bytes = L.channels * (L.half ? 2 : 4);
    const auto* row0 = static_cast<const uint8_t*>(args.source);
    const auto* row1 = static_cast<const uint8_t*>(args.secondSource);
    // Takes the real member of the weight where BilinearScale takes the integer one, so the caller
    // must fill in the member that suits the scaler it fetched.
    const float fy = args.verticalWeight.real;
    const uint32_t start = args.start, step = args.step;
    const uint64_t sourceCount = args.sourceCount;
    StoreFloatPixels<Format>(static_cast<uint8_t*>(args.destination), args.count, [=](uint64_t i, float* components) {
        // The position is computed from the index because the callback is handed an index.
        // Unsigned arithmetic gives the same value as adding the step i times.
        const uint32_t p = start + uint32_t(i) * step;
        const uint64_t x = p >> 16;
        // Keeps all 16 fraction bits, unlike the integer scalers: position 0x18000 gives 0.5.
        const float fx = float(p & 65535u) * (1.0f / 65536.0f);
        const bool hasRight = x + 1 < sourceCount;
#pragma GCC unroll 4
        // Components are blended in memory order, so no channel map is needed. The result is not
        // clamped, and values above 1 or below 0 survive.
        for (int c = 0; c < L.channels; ++c)
        {
            const float a0 = LoadComponent(row0 + x * bytes, c, L.half);
            const float b0 = hasRight ? LoadComponent(row0 + (x + 1) * bytes, c, L.half) : 0.0f;
            const float a1 = LoadComponent(row1 + x * bytes, c, L.half);
            const float b1 = hasRight ? LoadComponent(row1 + (x + 1) * bytes, c, L.half) : 0.0f;
            components[c] = (a0 * (1 - fx) + b0 * fx) * (1 - fy) + (a1 * (1 - fx) + b1 * fx) * fy;
        }
    });
}

// Gives null where source and destination are the same layout. Any d above 6 takes the last case,
// so d must stay in 0 to 7.
template<int S>
constexpr RowConvertFunction FloatRow(int d)
{
    switch (d)
    {
        case 0: return S == 0 ? nullptr : FloatToFloat<S, 0>;
        case 1: return S == 1 ? nullptr : FloatToFloat<S, 1>;
        case 2: return S == 2 ? nullptr : FloatToFloat<S, 2>;
        case 3: return S == 3 ? nullptr : FloatToFloat<S, 3>;
        case 4: return S == 4 ? nullptr : FloatToFloat<S, 4>;
        case 5: return S == 5 ? nullptr : FloatToFloat<S, 5>;
        case 6: return S == 6 ? nullptr : FloatToFloat<S, 6>;
        default: return S == 7 ? nullptr : FloatToFloat<S, 7>;
    }
}

// The row is the source and the column the destination, both by GetFloatBlitIndex.
constexpr RowConvertFunction kFloatGrid[8][8] = {
    {FloatRow<0>(0), FloatRow<0>(1), FloatRow<0>(2), FloatRow<0>(3), FloatRow<0>(4), FloatRow<0>(5), FloatRow<0>(6), FloatRow<0>(7)},
    {FloatRow<1>(0), FloatRow<1>(1), FloatRow<1>(2), FloatRow<1>(3), FloatRow<1>(4), FloatRow<1>(5), FloatRow<1>(6), FloatRow<1>(7)},
    {FloatRow<2>(0), FloatRow<2>(1), FloatRow<2>(2), FloatRow<2>(3), FloatRow<2>(4), FloatRow<2>(5), FloatRow<2>(6), FloatRow<2>(7)},
    {FloatRow<3>(0), FloatRow<3>(1), FloatRow<3>(2), FloatRow<3>(3), FloatRow<3>(4), FloatRow<3>(5), FloatRow<3>(6), FloatRow<3>(7)},
    {FloatRow<4>(0), FloatRow<4>(1), FloatRow<4>(2), FloatRow<4>(3), FloatRow<4>(4), FloatRow<4>(5), FloatRow<4>(6), FloatRow<4>(7)},
    {FloatRow<5>(0), FloatRow<5>(1), FloatRow<5>(2), FloatRow<5>(3), FloatRow<5>(4), FloatRow<5>(5), FloatRow<5>(6), FloatRow<5>(7)},
    {FloatRow<6>(0), FloatRow<6>(1), FloatRow<6>(2), FloatRow<6>(3), FloatRow<6>(4), FloatRow<6>(5), FloatRow<6>(6), FloatRow<6>(7)},
    {FloatRow<7>(0), FloatRow<7>(1), FloatRow<7>(2), FloatRow<7>(3), FloatRow<7>(4), FloatRow<7>(5), FloatRow<7>(6), FloatRow<7>(7)},
};

// Bridge rows: from ARGB32, bilinear scaler, to ARGB32.
constexpr RowConvertFunction kBridgeFrom[8] = {FromARGB32ToFloat<0>, FromARGB32ToFloat<1>, FromARGB32ToFloat<2>,
    FromARGB32ToFloat<3>, FromARGB32ToFloat<4>, FromARGB32ToFloat<5>, FromARGB32ToFloat<6>, FromARGB32ToFloat<7>};
constexpr BlitRowFunction kBridgeScale[8] = {FloatBilinear<0>, FloatBilinear<1>, FloatBilinear<2>, FloatBilinear<3>,
    FloatBilinear<4>, FloatBilinear<5>, FloatBilinear<6>, FloatBilinear<7>};
// These produce 8-bit channels, so a float image going on to an integer format has been clamped to
// 0..1 by then.
constexpr RowConvertFunction kBridgeTo[8] = {FloatToARGB32<0>, FloatToARGB32<1>, FloatToARGB32<2>, FloatToARGB32<3>,
    FloatToARGB32<4>, FloatToARGB32<5>, FloatToARGB32<6>, FloatToARGB32<7>};

// Channel order does not matter when all lanes are treated alike, so formats of the same shape
// share a scaler. ARGB1555 is an integer format but has no case here and gets null.
BlitRowFunction IntegerBilinear(int32_t format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return BilinearScale<1, 0>;
        case kTexFormatRGB24:
        case kTexFormatBGR24: return BilinearScale<3, 0>;
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGRA32:
        case kTexFormatABGR32: return BilinearScale<4, 0>;
        case kTexFormatRGB565: return BilinearScale<2, 1>;
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444: return BilinearScale<2, 2>;
        default: return nullptr;
    }
}

// The same converters as row functions (kind 0 of GetBlitRowFunction), pair by pair.
template<RowConvertFunction F>
constexpr std::pair<RowConvertFunction, BlitRowFunction> Row()
{
    // Ties the plain function to its wrapper, which lets GridFunction get from a pointer known
    // only at run time to the matching template instance.
    return {F, AsRowFunction<F>};
}

// Holds each function IntegerConverter can return: ten to ARGB32, ten from it and the direct
// pairs. A converter missing here would make kind 0 return null although the conversion exists.
constexpr std::pair<RowConvertFunction, BlitRowFunction> kRowFunctions[] = {
    Row<ToARGB32<1>>(), Row<ToARGB32<2>>(), Row<ToARGB32<3>>(), Row<ToARGB32<4>>(), Row<ToARGB32<7>>(),
    Row<ToARGB32<8>>(), Row<ToARGB32<13>>(), Row<ToARGB32<14>>(), Row<ToARGB32<1000>>(), Row<ToARGB32<1002>>(),
    Row<FromARGB32<1>>(), Row<FromARGB32<2>>(), Row<FromARGB32<3>>(), Row<FromARGB32<4>>(), Row<FromARGB32<7>>(),
    Row<FromARGB32<8>>(), Row<FromARGB32<13>>(), Row<FromARGB32<14>>(), Row<FromARGB32<1000>>(),
    Row<FromARGB32<1002>>(), Row<Direct<7, 3>>(), Row<Direct<7, 8>>(), Row<Direct<7, 2>>(), Row<Direct<3, 7>>(),
    Row<Direct<3, 2>>(), Row<Direct<2, 1000>>(), Row<Direct<2, 3>>(), Row<Direct<2, 7>>(), Row<Direct<13, 1000>>(),
    Row<Direct<1002, 4>>(), Row<Direct<4, 1000>>(), Row<Direct<4, 1002>>(), Row<Direct<14, 1000>>(),
};

// Null for pairs that need two stages as well, because a row function has no intermediate buffer;
// PixelRowConverter covers those.
BlitRowFunction GridFunction(int32_t source, int32_t destination)
{
    const RowConvertFunction converter = IntegerConverter(source, destination);
    for (const auto& [function, row] : kRowFunctions)
        if (converter != nullptr && function == converter)
            return row;
    return nullptr;
}
} // namespace

// True does not promise a bilinear scaler: ARGB1555 passes here but has none.
bool IsIntegerBlitFormat(int32_t textureFormat)
{
    return IntegerIndex(textureFormat) >= 0;
}

int32_t GetFloatBlitIndex(int32_t textureFormat)
{
    switch (textureFormat)
    {
        case kTexFormatRFloat: return 0;
        case kTexFormatRGFloat: return 1;
        case kTexFormatRGBFloat: return 2;
        case kTexFormatRGBAFloat: return 3;
        case kTexFormatARGBFloat: return 4;
        case kTexFormatRHalf: return 5;
        case kTexFormatRGHalf: return 6;
        case kTexFormatRGBAHalf: return 7;
        default: return -1;
    }
}

// The destination format matters only for kind 0. Kinds 1 and 2 write pixels in the source format,
// so a change of format is a separate step. The result may be null and has to be tested.
BlitRowFunction GetBlitRowFunction(int32_t sourceFormat, int32_t destinationFormat, int32_t kind)
{
    switch (kind)
    {
        case 0:
            return GridFunction(sourceFormat, destinationFormat);
        case 1:
            // Point scaling copies whole pixels, so only their size counts. Sizes outside 1 to 4
            // bytes have no scaler.
            switch (BytesPerPixelOfFormat(sourceFormat))
            {
                case 1: return PointScale<1>;
                case 2: return PointScale<2>;
                case 3: return PointScale<3>;
                case 4: return PointScale<4>;
                default: return nullptr;
            }
        case 2:
            return IntegerBilinear(sourceFormat);
        default:
            return nullptr;
    }
}

BlitRowFunction GetFloatBilinearScaler(int32_t textureFormat)
{
    const int32_t index = GetFloatBlitIndex(textureFormat);
    return index >= 0 ? kBridgeScale[index] : nullptr;
}

// Also null for two equal float formats, through the diagonal of the grid.
RowConvertFunction GetFloatRowConverter(int32_t sourceFormat, int32_t destinationFormat)
{
    const int32_t s = GetFloatBlitIndex(sourceFormat);
    const int32_t d = GetFloatBlitIndex(destinationFormat);
    return s >= 0 && d >= 0 ? kFloatGrid[s][d] : nullptr;
}

bool PixelRowConverter::Init(int32_t sourceFormat, int32_t destinationFormat)
{
    Release();
    // Cleared before the checks, so after a failed Init a call to Convert does nothing instead of
    // running the previous conversion.
    m_First = m_Second = nullptr;
    const int s = IntegerIndex(sourceFormat);
    const int d = IntegerIndex(destinationFormat);
    // Equal formats also return false; the caller must treat them as a copy, not as an error.
    if (s < 0 || d < 0 || s == d)
        return false;
    if (RowConvertFunction direct = IntegerConverter(sourceFormat, destinationFormat))
    {
        m_First = direct;
        return true;
    }
    // Neither format can be ARGB32 here, as IntegerConverter has an answer for each such pair, so
    // both table entries are set.
    m_First = kToARGB32[s];
    m_Second = kFromARGB32[d];
    return true;
}

bool PixelRowConverter::InitToFloat(int32_t sourceFormat, int32_t destinationFormat)
{
    Release();
    m_First = m_Second = nullptr;
    const int s = IntegerIndex(sourceFormat);
    const int32_t d = GetFloatBlitIndex(destinationFormat);
    if (s < 0 || d < 0)
        return false;
    // ARGB32 needs its own branch because its slot in kToARGB32 is null; it already is the form
    // the bridge reads.
    if (sourceFormat == kTexFormatARGB32)
        m_First = kBridgeFrom[d];
    else
    {
        m_First = kToARGB32[s];
        m_Second = kBridgeFrom[d];
    }
    return true;
}

bool PixelRowConverter::InitFromFloat(int32_t sourceFormat, int32_t destinationFormat)
{
    Release();
    m_First = m_Second = nullptr;
    const int32_t s = GetFloatBlitIndex(sourceFormat);
    const int d = IntegerIndex(destinationFormat);
    if (s < 0 || d < 0)
        return false;
    m_First = kBridgeTo[s];
    // For ARGB32 the first stage already gives the result. For others the value is rounded to 8
    // bits and then truncated to the target width.
    if (destinationFormat != kTexFormatARGB32)
        m_Second = kFromARGB32[d];
    return true;
}

// For a converter found elsewhere, such as one from GetFloatRowConverter. A null function is
// accepted and makes Convert do nothing.
void PixelRowConverter::InitSingle(RowConvertFunction function)
{
    Release();
    m_First = function;
    m_Second = nullptr;
}

// Two-stage conversions write to the object's scratch row, so one converter must not be used by
// two threads at once. Single-stage ones leave the buffer alone.
void PixelRowConverter::Convert(void* destination, const void* source, uint64_t count)
{
    if (m_First == nullptr)
        return;
    if (m_Second == nullptr)
    {
        m_First(destination, source, count);
        return;
    }
    // The buffer only grows here and is kept for later rows, so converting an image row by row
    // allocates once when the widths are equal.
    if (m_Capacity < count)
    {
        // The old contents need no copying, since the first stage refills the row on each call. A
        // count of 100 allocates 404 bytes.
        Release();
        // One spare zeroed pixel after the row.
        m_Buffer = new uint8_t[(count + 1) * 4];
        std::memset(m_Buffer + count * 4, 0, 4);
        m_Capacity = count;
    }
    m_First(m_Buffer, source, count);
    m_Second(destination, m_Buffer, count);
}

// Drops only the scratch row. The chosen functions stay, so a later Convert still works and
// allocates again. Calling it twice does no harm, as the pointer is null after the first call.
void PixelRowConverter::Release()
{
    delete[] m_Buffer;
    m_Buffer = nullptr;
    m_Capacity = 0;
}

void FillRowMasked(void* row, uint64_t count, uint32_t value, uint32_t keepMask, int32_t bytesPerPixel)
{
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        return;
    auto* p = static_cast<uint8_t*>(row);
    // The kept bits are OR-ed with the value, so the value must be zero wherever keepMask is set.
    // With mask 0xFF000000 and value 0x000000FF, an old pixel 0x80123456 becomes 0x800000FF.
    for (uint64_t i = 0; i < count; ++i, p += bytesPerPixel)
        StorePixel(p, value | (LoadPixel(p, bytesPerPixel) & keepMask), bytesPerPixel);
}

void SwapRows(void* rowA, void* rowB, uint64_t count, int32_t unitBytes)
{
    // The unit has to fit the four-byte temporary below; other sizes leave both rows unchanged.
    if (unitBytes < 1 || unitBytes > 4)
        return;
    auto* a = static_cast<uint8_t*>(rowA);
    auto* b = static_cast<uint8_t*>(rowB);
    uint8_t unit[4];
    for (uint64_t i = 0; i < count; ++i, a += unitBytes, b += unitBytes)
    {
        // Saves A's unit before it is overwritten, so no row-sized buffer is needed. The two rows
        // must not overlap.
        std::memcpy(unit, a, size_t(unitBytes));
        std::memcpy(a, b, size_t(unitBytes));
        std::memcpy(b, unit, size_t(unitBytes));
    }
}
