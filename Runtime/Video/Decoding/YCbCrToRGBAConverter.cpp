/*
 * Turns a 4:2:0 picture into RGBA with integer arithmetic, one row at a time. The setters only
 * record pointers, sizes and the alpha mode; Convert then works out the common area, splits each
 * row into groups of sixteen, groups of eight and a scalar tail, and hands each part to its row
 * function. The row functions must agree byte for byte, because one row can pass through several
 * of them and a difference would show as a vertical seam. The planes have to be set before Convert
 * and stay readable until it returns.
 */
#include "Runtime/Video/Decoding/YCbCrToRGBAConverter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
inline uint8_t ClampToByte(int32_t value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

inline void ConvertPixelScalar(uint8_t y, uint8_t cb, uint8_t cr, uint8_t alpha, uint8_t* out)
{
    // The offsets of 16 and 128 are folded into one constant per channel: 14240 is 74·16 +
    // 102·128. For Y = 235 and Cr = 128, red is (17390 + 13056 − 14240) >> 6 = 253. Negative sums
    // stay negative through the shift and clamp to 0.
    const int32_t luma = 74 * y;
    out[0] = ClampToByte((luma + 102 * cr - 14240) >> 6);
    out[1] = ClampToByte((luma - 25 * cb - 52 * cr + 8672) >> 6);
    out[2] = ClampToByte((luma + 127 * cb - 17440) >> 6);
    out[3] = alpha;
}

// Pixels [first, last) of one row, alpha from alphaRow (null: opaque).
void ConvertRowScalar(const uint8_t* yRow, const uint8_t* cbRow, const uint8_t* crRow, const uint8_t* alphaRow,
    uint8_t* out, int32_t first, int32_t last)
{
    // The start must be even, or a pair would straddle two chroma samples. Convert passes a
    // multiple of 8.
    int32_t x = first;
    // Two pixels share each chroma sample.
    for (; x + 1 < last; x += 2)
    {
        const uint8_t cb = cbRow[x >> 1];
        const uint8_t cr = crRow[x >> 1];
        ConvertPixelScalar(yRow[x], cb, cr, alphaRow != nullptr ? alphaRow[x] : 255, out + 4 * x);
        ConvertPixelScalar(yRow[x + 1], cb, cr, alphaRow != nullptr ? alphaRow[x + 1] : 255, out + 4 * (x + 1));
    }
    // An odd end leaves one pixel that has a chroma sample to itself: with last = 5, pixel 4 takes
    // sample 2.
    if (x < last)
        ConvertPixelScalar(yRow[x], cbRow[x >> 1], crRow[x >> 1], alphaRow != nullptr ? alphaRow[x] : 255, out + 4 * x);
}

#if defined(__SSE2__)
// Four chroma samples as 16-bit lanes, each twice (one per pixel of the pair), minus 128. Reads
// exactly four bytes.
inline __m128i LoadChromaPairs(const uint8_t* row)
{
    int32_t bytes = 0;
    // The copy needs no alignment, and it stops at the four samples that eight pixels use, so the
    // last group of a row does not read past its chroma.
    std::memcpy(&bytes, row, sizeof(bytes));
    const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
    // Interleaving the widened samples with themselves gives c0 c0 c1 c1 and so on, which lines
    // each sample up with its two pixels.
    return _mm_sub_epi16(_mm_unpacklo_epi16(wide, wide), _mm_set1_epi16(128));
}

// Pixels [0, groups × 8) of one row. Every 16-bit product fits: |127·(C − 128)| ≤ 16256,
// |−25·(Cb − 128) − 52·(Cr − 128)| ≤ 9856, 74·(Y − 16) ∈ [−1184, 17686]; a sum past 32767 saturates,
// which still shifts to 511 and clamps to 255 as the scalar path does.
void ConvertRowSSE2(const uint8_t* yRow, const uint8_t* cbRow, const uint8_t* crRow, const uint8_t* alphaRow,
    uint8_t* out, int32_t groups)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    // This counter carries over into the second loop, which takes the one group left when the
    // count is odd.
    int32_t group = 0;
    // Two groups at a time share one load of eight chroma pairs, whose products are taken once and
    // then given to both pixels of each pair: the same lanes, the same arithmetic.
    for (; group + 1 < groups; group += 2)
    {
        const int32_t x = group * 8;
        const __m128i y16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow + x));
        const __m128i bias = _mm_set1_epi16(16);
        const __m128i lumaScale = _mm_set1_epi16(74);
        // Lanes are 16 bits wide and only the low half of each product is kept, so the bias has to
        // come off before the multiplication: 74·255 = 18870 plus a chroma term would leave far
        // less headroom than 74·239 = 17686.
        const __m128i lumaLo = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(y16, zero), bias), lumaScale);
        const __m128i lumaHi = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(y16, zero), bias), lumaScale);
        const __m128i chromaBias = _mm_set1_epi16(128);
        const __m128i cb = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbRow + (x >> 1))), zero), chromaBias);
        const __m128i cr = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(crRow + (x >> 1))), zero), chromaBias);
        const __m128i rChroma = _mm_mullo_epi16(cr, _mm_set1_epi16(102));
        const __m128i gChroma = _mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(-25)), _mm_mullo_epi16(cr, _mm_set1_epi16(-52)));
        const __m128i bChroma = _mm_mullo_epi16(cb, _mm_set1_epi16(127));
        const auto channel = [&](__m128i chroma) {
            // The addition must saturate. With Y = 255 and Cb = 255, blue sums to 17686 + 16129 =
            // 33815; saturated to 32767 it ends as 255, whereas a wrapped sum would be negative
            // and end as 0. The unpack repeats each chroma product for the two pixels of its pair.
            const __m128i lo = _mm_srai_epi16(_mm_adds_epi16(_mm_unpacklo_epi16(chroma, chroma), lumaLo), 6);
            const __m128i hi = _mm_srai_epi16(_mm_adds_epi16(_mm_unpackhi_epi16(chroma, chroma), lumaHi), 6);
            // Packing with unsigned saturation does the clamp to [0, 255] and restores pixel
            // order, low eight first.
            return _mm_packus_epi16(lo, hi);
        };
        const __m128i r8 = channel(rChroma);
        const __m128i g8 = channel(gChroma);
        const __m128i b8 = channel(bChroma);
        const __m128i a8 = alphaRow != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphaRow + x)) : opaque;
        // Bytes are interleaved into r g and b a pairs, then the pairs into whole r g b a pixels,
        // so the four stores below write pixels 0-3, 4-7, 8-11 and 12-15 of the step.
        const __m128i rgLo = _mm_unpacklo_epi8(r8, g8);
        const __m128i rgHi = _mm_unpackhi_epi8(r8, g8);
        const __m128i baLo = _mm_unpacklo_epi8(b8, a8);
        const __m128i baHi = _mm_unpackhi_epi8(b8, a8);
        __m128i* target = reinterpret_cast<__m128i*>(out + 4 * x);
        _mm_storeu_si128(target, _mm_unpacklo_epi16(rgLo, baLo));
        _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(rgLo, baLo));
        _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(rgHi, baHi));
        _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(rgHi, baHi));
    }
    // Runs at most once per call. After the AVX2 path fewer than sixteen pixels remain, so there
    // the group count is 1 and this loop does all the work.
    for (; group < groups; ++group)
    {
        const int32_t x = group * 8;
        const __m128i y8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yRow + x));
        const __m128i luma = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(y8, zero), _mm_set1_epi16(16)), _mm_set1_epi16(74));
        const __m128i cb = LoadChromaPairs(cbRow + (x >> 1));
        const __m128i cr = LoadChromaPairs(crRow + (x >> 1));

        const __m128i r16 = _mm_adds_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(102)), luma);
        const __m128i g16 = _mm_adds_epi16(
            _mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(-25)), _mm_mullo_epi16(cr, _mm_set1_epi16(-52))), luma);
        const __m128i b16 = _mm_adds_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(127)), luma);

        // Only the low eight bytes carry pixels; the zero upper half is ignored by the low unpacks
        // that follow.
        const __m128i r8 = _mm_packus_epi16(_mm_srai_epi16(r16, 6), zero);
        const __m128i g8 = _mm_packus_epi16(_mm_srai_epi16(g16, 6), zero);
        const __m128i b8 = _mm_packus_epi16(_mm_srai_epi16(b16, 6), zero);
        const __m128i a8 = alphaRow != nullptr ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alphaRow + x)) : opaque;

        const __m128i rg = _mm_unpacklo_epi8(r8, g8);
        const __m128i ba = _mm_unpacklo_epi8(b8, a8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi16(rg, ba));
    }
}
#endif

#if defined(__x86_64__)
// Guards ConvertRowAVX2, which is compiled for AVX2 regardless of the build's baseline and would
// hit an illegal instruction on a processor without it. The answer is looked up once and kept.
bool HasAVX2()
{
    static const bool s_HasAVX2 = __builtin_cpu_supports("avx2");
    return s_HasAVX2;
}

// Pixels [0, groups × 16) of one row, with the SSE2 path's arithmetic lane for lane (the same
// bounds, the same saturation), sixteen pixels a step: the bytes are widened in order, so only
// the final interleave works within the two 128-bit halves and swaps them back at the store.
__attribute__((target("avx2"))) void ConvertRowAVX2(const uint8_t* yRow, const uint8_t* cbRow, const uint8_t* crRow,
    const uint8_t* alphaRow, uint8_t* out, int32_t groups)
{
    const __m256i bias = _mm256_set1_epi16(16);
    const __m256i lumaScale = _mm256_set1_epi16(74);
    const __m256i chromaBias = _mm256_set1_epi16(128);
    // Alpha is held in 16-bit lanes here because it goes through the same saturating pack as blue.
    // All-ones bytes, as in the SSE2 path, would read as −1 per lane and pack to 0, making the
    // picture transparent.
    const __m256i opaque = _mm256_set1_epi16(255);
    // Within each half: its eight bytes of one channel and its eight of the other, taken pairwise.
    const __m256i pairwise =
        _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    for (int32_t group = 0; group < groups; ++group)
    {
        const int32_t x = group * 16;
        const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow + x)));
        const __m256i luma = _mm256_mullo_epi16(_mm256_sub_epi16(y, bias), lumaScale);
        // Eight chroma samples, each twice: one per pixel of its pair.
        const __m128i cb8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbRow + (x >> 1)));
        const __m128i cr8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(crRow + (x >> 1)));
        // Doubling the bytes before widening gives sixteen lanes in pixel order, so no lane
        // crossing is needed afterwards.
        const __m256i cb = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cb8, cb8)), chromaBias);
        const __m256i cr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cr8, cr8)), chromaBias);
        const __m256i r16 = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_mullo_epi16(cr, _mm256_set1_epi16(102)), luma), 6);
        const __m256i g16 = _mm256_srai_epi16(
            _mm256_adds_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(cb, _mm256_set1_epi16(-25)), _mm256_mullo_epi16(cr, _mm256_set1_epi16(-52))), luma),
            6);
        const __m256i b16 = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_mullo_epi16(cb, _mm256_set1_epi16(127)), luma), 6);
        const __m256i a16 = alphaRow != nullptr
            ? _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(alphaRow + x)))
            : opaque;
        // Halves: pixels 0-7 and 8-15; r g pairs and b a pairs, then whole pixels four at a time.
        const __m256i rg = _mm256_shuffle_epi8(_mm256_packus_epi16(r16, g16), pairwise);
        // The pack works inside each 128-bit half, leaving b0-b7 followed by a0-a7 in the lower
        // one; the shuffle turns that into b0 a0 b1 a1 and so on.
        const __m256i ba = _mm256_shuffle_epi8(_mm256_packus_epi16(b16, a16), pairwise);
        const __m256i low = _mm256_unpacklo_epi16(rg, ba);  // pixels 0-3 | 8-11
        const __m256i high = _mm256_unpackhi_epi16(rg, ba); // pixels 4-7 | 12-15
        __m256i* target = reinterpret_cast<__m256i*>(out + 4 * x);
        // Selector 0x20 joins the two lower halves, pixels 0-3 and 4-7; 0x31 joins the two upper
        // ones, 8-11 and 12-15. Storing low and high directly would put pixels 8-11 before 4-7.
        _mm256_storeu_si256(target, _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(target + 1, _mm256_permute2x128_si256(low, high, 0x31));
    }
}
#endif
}

void YCbCrToRGBAConverter::SetPlanes(const uint8_t* y, int32_t yStride, const uint8_t* cb, int32_t cbStride,
    const uint8_t* cr, int32_t crStride, int32_t width, int32_t height)
{
    // Nothing is copied, and the alpha mode is left as it was, so a mode chosen for an earlier
    // picture still applies to this one.
    m_Y = y;
    m_YStride = yStride;
    m_Cb = cb;
    m_CbStride = cbStride;
    m_Cr = cr;
    m_CrStride = crStride;
    m_Width = width;
    m_Height = height;
}

void YCbCrToRGBAConverter::SetNoAlpha()
{
    // The alpha plane's size may stay stale, since Convert reads it only while a separate plane is
    // in use.
    m_HasAlpha = false;
    m_AlphaInOwnPlane = false;
    m_Alpha = nullptr;
    m_AlphaStride = 0;
}

void YCbCrToRGBAConverter::SetAlphaPlane(const uint8_t* alpha, int32_t stride, int32_t width, int32_t height)
{
    // A null plane switches to opaque output instead of failing.
    m_HasAlpha = alpha != nullptr;
    m_AlphaInOwnPlane = alpha != nullptr;
    m_Alpha = alpha;
    m_AlphaStride = stride;
    m_AlphaWidth = width;
    m_AlphaHeight = height;
}

void YCbCrToRGBAConverter::SetAlphaBesidePicture()
{
    m_HasAlpha = true;
    // No pointer is stored: Convert derives the alpha row from each Y row, so this call may come
    // before or after SetPlanes.
    m_AlphaInOwnPlane = false;
    m_Alpha = nullptr;
    m_AlphaStride = 0;
}

int32_t YCbCrToRGBAConverter::GetColourWidth() const
{
    // A 640-sample plane with alpha beside it yields 320 colour pixels.
    return m_HasAlpha && !m_AlphaInOwnPlane ? m_Width / 2 : m_Width;
}

bool YCbCrToRGBAConverter::Convert(VideoImage& image, Path path) const
{
    // A picture whose size differs from the image's (a stream may change its frame size) is
    // converted within the smaller of the two, so neither the planes nor the image are overrun.
    const int32_t colourWidth = GetColourWidth();
    const bool alphaPlane = m_HasAlpha && m_AlphaInOwnPlane;
    const int32_t width = std::min({image.width, colourWidth, alphaPlane ? m_AlphaWidth : colourWidth});
    const int32_t height = std::min({image.height, m_Height, alphaPlane ? m_AlphaHeight : m_Height});
    // The stride test also keeps a row's pixels from spilling into the next row of the image.
    if (m_Y == nullptr || m_Cb == nullptr || m_Cr == nullptr || image.data == nullptr || width <= 0 || height <= 0 ||
        image.rowStride < 4 * width)
        return false;
    const bool alphaBeside = m_HasAlpha && !m_AlphaInOwnPlane;
#if defined(__x86_64__)
    // For a width of 45 this gives 2 groups of sixteen, then 1 group of eight, and the scalar path
    // finishes pixels 40 to 44. Without AVX2 it is 5 groups of eight and the same scalar tail.
    const int32_t wideGroups = path == kFastest && HasAVX2() ? width / 16 : 0;
#else
    const int32_t wideGroups = 0;
#endif
#if defined(__SSE2__)
    const int32_t groups = path != kScalarOnly ? (width - wideGroups * 16) / 8 : 0;
#else
    (void)path;
    const int32_t groups = 0;
#endif
    const int32_t simdEnd = wideGroups * 16 + groups * 8;
    for (int32_t row = 0; row < height; ++row)
    {
        // Widening to ptrdiff_t before the multiplication keeps large offsets from overflowing 32
        // bits.
        const uint8_t* yRow = m_Y + static_cast<ptrdiff_t>(row) * m_YStride;
        // Two picture rows share a chroma row: rows 2 and 3 both use chroma row 1.
        const uint8_t* cbRow = m_Cb + static_cast<ptrdiff_t>(row >> 1) * m_CbStride;
        const uint8_t* crRow = m_Cr + static_cast<ptrdiff_t>(row >> 1) * m_CrStride;
        const uint8_t* alphaRow = nullptr;
        // Alpha lies in the same Y row, just past the colour half, and its samples are copied to
        // the output unchanged.
        if (alphaBeside)
            alphaRow = yRow + colourWidth;
        else if (m_HasAlpha)
            alphaRow = m_Alpha + static_cast<ptrdiff_t>(row) * m_AlphaStride;
        uint8_t* out = image.data + static_cast<ptrdiff_t>(row) * image.rowStride;
        int32_t x = 0;
#if defined(__x86_64__)
        if (wideGroups > 0)
        {
            ConvertRowAVX2(yRow, cbRow, crRow, alphaRow, out, wideGroups);
            x = wideGroups * 16;
        }
#endif
#if defined(__SSE2__)
        // The SSE2 function counts from zero, so each pointer is moved past the pixels already
        // written; x is 0 or a multiple of 16, so halving it for the chroma is exact.
        if (groups > 0)
            ConvertRowSSE2(yRow + x, cbRow + (x >> 1), crRow + (x >> 1), alphaRow != nullptr ? alphaRow + x : nullptr, out + 4 * x, groups);
#endif
        (void)x;
        // The scalar function indexes from the row's start, hence the unshifted pointers. With
        // simdEnd equal to width it does nothing.
        ConvertRowScalar(yRow, cbRow, crRow, alphaRow, out, simdEnd, width);
    }
    return true;
}
