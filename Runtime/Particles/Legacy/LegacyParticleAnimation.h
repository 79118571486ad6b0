#pragma once
// The particle animator's work on one emitter's particles each frame: ageing with removal of the
// dead, the colour over life from five keys, forces with damping, rotation of the velocity about
// an axis, growth and spin. Kept apart from the component so the arithmetic can be checked alone.
// Main thread (the random force comes from the animator's process-wide generator).
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

struct LegacyAnimationSettings
{
    Vector3f rotationAxis = Vector3f(0.0f, 0.0f, 0.0f); // in the particles' space, radians per second
    Vector3f rndForce = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f force = Vector3f(0.0f, 0.0f, 0.0f);
    float damping = 1.0f;  // velocity kept per second
    float sizeGrow = 0.0f; // relative growth per second
    ColorRGBA32 colorKeys[5]; // birth (0) to death (4)
    bool animateColor = true;
};

/// The colour of a particle with this much of its life left, blended between the two keys around
/// it on the packed words (32-bit wrap-around included, which decides the last bit of a channel
/// whose key value falls). `reversedKeys[4]` is the birth colour.
ColorRGBA32 LegacyAnimatedColor(const uint32_t reversedKeys[5], float energy, float startEnergy);

/// One frame: ages every particle by deltaTime, removes the dead by moving the last particle into
/// their place, and animates the rest; `bounds` is rebuilt from the survivors' new positions.
void AnimateLegacyParticles(dynamic_array<LegacyParticle>& particles, const LegacyAnimationSettings& settings,
    float deltaTime, Rand& random, MinMaxAABB& bounds);

/// The largest size a particle can reach during maxEnergy seconds of growth.
float LegacyMaxGrownSize(float maxStartSize, float sizeGrow, float maxEnergy);

/// Whether an armed self-destruction (state 1 armed, 2 armed with particles seen) takes the
/// GameObject away now that its emitter has no particles.
bool LegacyAnimatorShouldAutodestruct(int state, bool worldPlaying, bool hasEverEmitted, bool emitNow);
