#pragma once
// The speed fraction of the by-speed modules: a particle's speed mapped linearly from a range
// onto curve time 0 to 1 and clamped. Scripts and animation store ranges unchecked, so a range
// whose ends meet is a step at its end (a division by its zero width would give NaN, which the
// clamp does not clear), and a fraction that is not a number reads as 0.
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
