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

struct HalfRunConstants
{
    __m256i absMask;
    // |f| + 0x4D000000 wraps the denormal range [0x33000000, 0x38800000) onto the lowest signed values.
    __m256i tinyShift;
    __m256i tinyBelow;
    __m256i infinity;
    __m256i one;
};

// The lanes whose float becomes a half denormal or is a NaN.
__attribute__((always_inline, target("avx2"))) inline __m256i SpecialLanes(__m256i bits, const HalfRunConstants& k)
{
    const __m256i magnitude = _mm256_and_si256(bits, k.absMask);
    return _mm256_or_si256(_mm256_cmpgt_epi32(k.tinyBelow, _mm256_add_epi32(magnitude, k.tinyShift)),
        _mm256_cmpgt_epi32(magnitude, k.infinity));
}

__attribute__((always_inline, target("avx2,f16c"))) inline void StoreHalves(__m256i bits, uint8_t* dest, const HalfRunConstants& k)
{
    const __m256i tiesUp = _mm256_or_si256(bits, _mm256_and_si256(_mm256_srli_epi32(bits, 12), k.one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm256_cvtps_ph(_mm256_castsi256_ps(tiesUp), _MM_FROUND_TO_NEAREST_INT));
}

// Runs of floats through F16C, rounding as FloatToHalf does. F16C rounds to nearest even; ties go away
// from zero instead where the first dropped bit (bit 12) also sets bit 0, which lifts an exact tie
// just above it and changes no other rounding. That holds where the half is normal, zero or
// infinite (65520 and above round to infinity either way): a group holding a float that becomes a
// half denormal (2^-25 <= |f| < 2^-14) or a NaN, whose quiet bit F16C sets, goes one by one.
__attribute__((target("avx2,f16c"))) void FloatsToHalvesF16C(const void* sourceBytes, void* destBytes, size_t count)
{
    const auto* source = static_cast<const uint8_t*>(sourceBytes);
    auto* dest = static_cast<uint8_t*>(destBytes);
    HalfRunConstants constants{_mm256_set1_epi32(0x7FFFFFFF), _mm256_set1_epi32(0x4D000000),
        _mm256_set1_epi32(int32_t(0x85800000u)), _mm256_set1_epi32(0x7F800000), _mm256_set1_epi32(1)};
    // Opaque to the optimiser, so each constant is built once here and held in a register: left
    // alone, g++ rebuilds some of them (a move and a broadcast) on every group of eight.
    KeepInRegister(constants.absMask, constants.tinyShift, constants.tinyBelow, constants.infinity, constants.one);
    // Sixteen floats a step with one test of both groups; the loop makes no call, so the constants
    // stay in registers. A step holding a special float leaves it: its first group goes on its own
    // (one by one if it is the special one) and the steps resume after it.
    size_t i = 0;
    while (i + 8 <= count)
    {
        for (; i + 16 <= count; i += 16)
        {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4 + 32));
            const __m256i either = _mm256_or_si256(SpecialLanes(low, constants), SpecialLanes(high, constants));
            if (!_mm256_testz_si256(either, either))
                break;
            StoreHalves(low, dest + i * 2, constants);
            StoreHalves(high, dest + i * 2 + 16, constants);
        }
        if (i + 8 > count)
            break;
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4));
        const __m256i group = SpecialLanes(bits, constants);
        if (_mm256_testz_si256(group, group))
            StoreHalves(bits, dest + i * 2, constants);
        else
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
