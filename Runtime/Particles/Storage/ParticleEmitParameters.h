#pragma once
// What a script passes to emit copies of one particle: the particle and, per value, whether the
// script supplied it. Values whose switch is off are drawn by the system as its own emission
// draws them.
#include "Runtime/Particles/Storage/ParticleRecord.h"

struct ParticleEmitParameters
{
    ParticleRecord particle{};
    bool positionSet = false;
    bool velocitySet = false;
    bool axisOfRotationSet = false;
    bool rotationSet = false;
    bool angularVelocitySet = false;
    bool startSizeSet = false;
    bool startColorSet = false;
    bool randomSeedSet = false;
    bool startLifetimeSet = false;
    /// The shape still places particles whose position the script set.
    bool applyShapeToPosition = false;
};
