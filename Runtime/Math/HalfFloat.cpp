#include "Runtime/Math/HalfFloat.h"

#include <immintrin.h>

namespace
{
constexpr HalfConversionTable BuildHalfConversionTable()
{
    HalfConversionTable table{};
    for (int biased = 0; biased < 256; ++biased)
    {
        const int e = biased - 127;
        uint16_t base = 0;
        uint8_t shift = 24;
        if (e < -25)
        {
            // Below half the smallest denormal: rounds to zero.
        }
        else if (e < -14)
        {
            // Half denormals: the implicit one lands inside the mantissa field.
            base = static_cast<uint16_t>(0x400 >> (-e - 15));
            shift = static_cast<uint8_t>(-e - 2);
        }
        else if (e <= 15)
        {
            base = static_cast<uint16_t>((e + 15) << 11);
            shift = 12;
        }
        else if (e < 128)
        {
            // Too large: infinity, the mantissa is dropped entirely.
            base = 0xF800;
        }
        else
        {
            // Infinity and NaN keep their mantissa's top bits.
            base = 0xF800;
            shift = 12;
        }
        table.base[biased] = base;
        table.shift[biased] = shift;
    }
    return table;
}

// Eight floats at a time, rounding as FloatToHalf does. F16C rounds to nearest even; adding half
// of the 13 dropped mantissa bits to the float's magnitude and converting towards zero rounds ties
// away from zero instead, a carry moving into the exponent as it should. That holds where the half
// is normal or zero: a group holding a float that becomes a half denormal or a NaN goes one by one.
// A magnitude that rounds past the largest half becomes an infinity before the conversion, which
// towards zero would clamp it to the largest half.
__attribute__((target("avx2,f16c"))) void FloatsToHalvesF16C(const void* sourceBytes, void* destBytes, size_t count)
{
    const auto* source = static_cast<const uint8_t*>(sourceBytes);
    auto* dest = static_cast<uint8_t*>(destBytes);
    const __m256i absMask = _mm256_set1_epi32(0x7FFFFFFF);
    const __m256i signMask = _mm256_set1_epi32(int32_t(0x80000000u));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i largestTiny = _mm256_set1_epi32(0x387FFFFF - 1); // below 2^-14, less one
    const __m256i largestKept = _mm256_set1_epi32(0x477FEFFF);     // below 65520, which rounds past 65504
    const __m256i infinity = _mm256_set1_epi32(0x7F800000);
    const __m256i roundingBit = _mm256_set1_epi32(0x1000);
    // The inner loop makes no call, so the constants stay in registers; a special group leaves it
    // for the one-by-one conversion and the loop resumes after it.
    size_t i = 0;
    while (i + 8 <= count)
    {
        for (; i + 8 <= count; i += 8)
        {
            const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4));
            const __m256i magnitude = _mm256_and_si256(bits, absMask);
            // 0 < magnitude < 2^-14 as one unsigned comparison of magnitude - 1; NaNs above infinity.
            const __m256i lessOne = _mm256_sub_epi32(magnitude, one);
            const __m256i tiny = _mm256_cmpeq_epi32(_mm256_min_epu32(lessOne, largestTiny), lessOne);
            const __m256i nan = _mm256_cmpgt_epi32(magnitude, infinity);
            const __m256i special = _mm256_or_si256(tiny, nan);
            if (!_mm256_testz_si256(special, special))
                break;
            const __m256i past = _mm256_cmpgt_epi32(magnitude, largestKept);
            const __m256i signedInfinity = _mm256_or_si256(_mm256_and_si256(bits, signMask), infinity);
            const __m256i rounded = _mm256_blendv_epi8(_mm256_add_epi32(bits, roundingBit), signedInfinity, past);
            const __m128i halves = _mm256_cvtps_ph(_mm256_castsi256_ps(rounded), _MM_FROUND_TO_ZERO);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i * 2), halves);
        }
        if (i + 8 > count)
            break;
        FloatsToHalvesScalar(source + i * 4, dest + i * 2, 8);
        i += 8;
    }
    FloatsToHalvesScalar(source + i * 4, dest + i * 2, count - i);
}

using FloatsToHalvesFunction = void (*)(const void*, void*, size_t);
FloatsToHalvesFunction s_FloatsToHalves = &FloatsToHalvesScalar;
} // namespace

// All zero until the runtime initialisations run InitHalfConversionTables (registered by the math
// start-up, MathConstants.cpp).
constinit HalfConversionTable g_HalfConversionTable{};

void InitHalfConversionTables()
{
    g_HalfConversionTable = BuildHalfConversionTable();
    s_FloatsToHalves = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx2") ? &FloatsToHalvesF16C : &FloatsToHalvesScalar;
}

void FloatsToHalves(const void* source, void* dest, size_t count)
{
    s_FloatsToHalves(source, dest, count);
}

void FloatsToHalvesScalar(const void* source, void* dest, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(dest);
    for (size_t i = 0; i < count; ++i)
    {
        float value;
        std::memcpy(&value, in + i * 4, 4);
        const uint16_t half = FloatToHalf(value);
        std::memcpy(out + i * 2, &half, 2);
    }
}

bool FloatsToHalvesUseF16C()
{
    return s_FloatsToHalves == &FloatsToHalvesF16C;
}
