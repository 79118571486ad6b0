#pragma once
// The records a step hands to islands, the contact solver and joints.
#include <cstdint>

#include "Runtime/2D/Solver/Common/SolverMath.h"

namespace solver2d
{
struct b2StepParams
{
    float stepTime;
    /// 0 when stepTime is not positive.
    float inverseStepTime;
    /// The previous step's inverse step time times this step time; 0 on a world's first step.
    float stepRatio;
    int32_t velocityPasses;
    int32_t positionPasses;
    bool useWarmStart;
};

/// An island body's centre of mass and angle while it is solved.
struct b2SolverPosition
{
    b2Vec2 c;
    float a;
};

/// An island body's velocities while it is solved.
struct b2SolverVelocity
{
    b2Vec2 v;
    float w;
};

/// What joints receive: the step and the island's arrays, indexed by island index.
struct b2SolverContext
{
    b2StepParams step;
    b2SolverPosition* positions;
    b2SolverVelocity* velocities;
};
} // namespace solver2d
