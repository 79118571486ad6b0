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

__attribute__((always_inline, target("avx2"))) inline void KeepOneInRegister(__m256i& vector)
{
    __asm__("" : "+x"(vector));
}

template<typename... Vectors>
__attribute__((always_inline, target("avx2"))) inline void KeepInRegister(Vectors&... vectors)
{
    (KeepOneInRegister(vectors), ...);
}

// Eight floats at a time, rounding as FloatToHalf does. F16C rounds to nearest even; ties go away
// from zero instead where the first dropped bit (bit 12) also sets bit 0, which lifts an exact tie
// just above it and changes no other rounding. That holds where the half is normal, zero or
// infinite (65520 and above round to infinity either way): a group holding a float that becomes a
// half denormal (2^-25 <= |f| < 2^-14) or a NaN, whose quiet bit F16C sets, goes one by one.
__attribute__((target("avx2,f16c"))) void FloatsToHalvesF16C(const void* sourceBytes, void* destBytes, size_t count)
{
    const auto* source = static_cast<const uint8_t*>(sourceBytes);
    auto* dest = static_cast<uint8_t*>(destBytes);
    __m256i absMask = _mm256_set1_epi32(0x7FFFFFFF);
    // |f| + 0x4D000000 wraps the denormal range [0x33000000, 0x38800000) onto the lowest signed values.
    __m256i tinyShift = _mm256_set1_epi32(0x4D000000);
    __m256i tinyBelow = _mm256_set1_epi32(int32_t(0x85800000u));
    __m256i infinity = _mm256_set1_epi32(0x7F800000);
    __m256i one = _mm256_set1_epi32(1);
    // Opaque to the optimiser, so each constant is built once here and held in a register: left
    // alone, g++ rebuilds some of them (a move and a broadcast) on every group of eight.
    KeepInRegister(absMask, tinyShift, tinyBelow, infinity, one);
    // The inner loop makes no call, so the constants stay in registers; a special group leaves it
    // for the one-by-one conversion and the loop resumes after it.
    size_t i = 0;
    while (i + 8 <= count)
    {
        for (; i + 8 <= count; i += 8)
        {
            const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4));
            const __m256i magnitude = _mm256_and_si256(bits, absMask);
            const __m256i tiny = _mm256_cmpgt_epi32(tinyBelow, _mm256_add_epi32(magnitude, tinyShift));
            const __m256i nan = _mm256_cmpgt_epi32(magnitude, infinity);
            const __m256i special = _mm256_or_si256(tiny, nan);
            if (!_mm256_testz_si256(special, special))
                break;
            const __m256i tiesUp = _mm256_or_si256(bits, _mm256_and_si256(_mm256_srli_epi32(bits, 12), one));
            const __m128i halves = _mm256_cvtps_ph(_mm256_castsi256_ps(tiesUp), _MM_FROUND_TO_NEAREST_INT);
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
