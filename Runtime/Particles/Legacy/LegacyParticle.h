#pragma once
// One live legacy particle as the emitter, animator, collider and renderer share it: a flat record
// so that the whole array is one contiguous block walked by every stage of the frame.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

/// No operation ever leaves more particles than this in one emitter.
constexpr int kMaxLegacyParticleCount = 16250;

struct LegacyParticle
{
    Vector3f position; // world space, or relative to the emitter when it simulates locally
    Vector3f velocity; // units per second, in the space of position
    float size;
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // seconds of life left: alive while above 0
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "the renderer and the script records rely on this layout");
static_assert(offsetof(LegacyParticle, color) == 44, "the colour closes the record");
