#pragma once
// Three floats in the low lanes of an SSE register: loads and stores that touch exactly the twelve
// bytes (any alignment), and a 3x3 (or 3x4) column matrix applied with the sums in the scalar
// order, so that the results equal the scalar products bit for bit. Any thread.
#include <immintrin.h>

/// Four lanes of which three are used, so that one multiply-add serves a whole column.
struct Float3Columns
{
    __m128 c0, c1, c2, c3;
};

/// x, y, z from twelve bytes; the fourth lane is 0.
inline __m128 LoadFloat3(const void* source)
{
    const float* floats = static_cast<const float*>(source);
    const __m128 xy = _mm_castpd_ps(_mm_load_sd(static_cast<const double*>(source)));
    return _mm_movelh_ps(xy, _mm_load_ss(floats + 2));
}

/// The low three lanes into twelve bytes; no byte past them is written.
inline void StoreFloat3(void* destination, __m128 value)
{
    float* floats = static_cast<float*>(destination);
    _mm_store_sd(static_cast<double*>(destination), _mm_castps_pd(value));
    _mm_store_ss(floats + 2, _mm_movehl_ps(value, value));
}

/// Three columns of three floats side by side, then with `translation` a fourth (else zero).
inline Float3Columns LoadFloat3Columns(const float* columns, bool translation)
{
    return {LoadFloat3(columns), LoadFloat3(columns + 3), LoadFloat3(columns + 6),
        translation ? LoadFloat3(columns + 9) : _mm_setzero_ps()};
}

/// c0 x + c1 y + c2 z, added in that order (as the scalar form would).
inline __m128 TransformFloat3(const Float3Columns& m, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
}
