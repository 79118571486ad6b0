#pragma once
// The speed fraction of the by-speed modules: a particle's speed mapped linearly from a range
// onto curve time 0 to 1 and clamped. Scripts and animation store ranges unchecked, so a range
// whose ends meet is a step at its end (a division by its zero width would give NaN, which the
// clamp does not clear), and a fraction that is not a number reads as 0.
#include <xmmintrin.h>

#include "Runtime/Math/Vector2.h"

struct ParticleSpeedRemap
{
    float scale = 1.0f;
    float offset = 0.0f;
    float stepAt = 0.0f;
    bool step = false;
};

inline ParticleSpeedRemap BuildParticleSpeedRemap(const Vector2f& range)
{
    ParticleSpeedRemap remap;
    if (range.x == range.y)
    {
        remap.step = true;
        remap.stepAt = range.x;
        return remap;
    }
    remap.scale = 1.0f / (range.y - range.x);
    remap.offset = -range.x * remap.scale;
    return remap;
}

inline float ParticleSpeedFraction(const ParticleSpeedRemap& remap, float speed)
{
    if (remap.step)
        return speed >= remap.stepAt ? 1.0f : 0.0f;
    const float u = speed * remap.scale + remap.offset;
    return u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
}

/// ParticleSpeedFraction of four particles' speeds |v + m| from the velocity and module velocity
/// arrays at `i`, in one vector: the same sums in the same order, the exact square root, and the
/// clamp ordered so that NaN still reads as 0 and -0 as +0.
inline __m128 ParticleSpeedFractions4(const ParticleSpeedRemap& remap, const float* vx, const float* vy, const float* vz,
    const float* mx, const float* my, const float* mz)
{
    const __m128 x = _mm_add_ps(_mm_loadu_ps(vx), _mm_loadu_ps(mx));
    const __m128 y = _mm_add_ps(_mm_loadu_ps(vy), _mm_loadu_ps(my));
    const __m128 z = _mm_add_ps(_mm_loadu_ps(vz), _mm_loadu_ps(mz));
    const __m128 speed = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 one = _mm_set1_ps(1.0f);
    if (remap.step)
        return _mm_and_ps(_mm_cmpge_ps(speed, _mm_set1_ps(remap.stepAt)), one);
    const __m128 u = _mm_add_ps(_mm_mul_ps(speed, _mm_set1_ps(remap.scale)), _mm_set1_ps(remap.offset));
    // minps and maxps answer their second operand when either is NaN or both are zeros.
    return _mm_max_ps(_mm_min_ps(one, u), _mm_setzero_ps());
}
