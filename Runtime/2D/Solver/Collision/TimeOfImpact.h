#pragma once
// The earliest fraction of a step at which two moving shape children come within a small target
// distance: conservative advancement with separating-axis root finding, every loop bounded.
#include <cstdint>

#include "Runtime/2D/Solver/Collision/Distance.h"

namespace solver2d
{
struct b2ImpactRequest
{
    b2ConvexProxy proxyA;
    b2ConvexProxy proxyB;
    b2MotionSweep motionA;
    b2MotionSweep motionB;
    float tLimit;
};

enum b2ImpactState : int32_t
{
    kImpactUnset = 0,
    kImpactFailed = 1,
    kImpactOverlapped = 2,
    kImpactTouching = 3,
    kImpactSeparated = 4,
};

struct b2ImpactResult
{
    b2ImpactState state;
    float t;
    // Separation evaluations of the root finder over the whole call: the cost the loop limits bound.
    int32_t rootSteps;
};

/// The distance the time of impact aims for: max(0.005, rA + rB - 0.015).
float ImpactTarget(float radiusA, float radiusB);
/// Both sweeps must start at the same fraction; t is a fraction of the sweep in [0, tLimit].
void b2ComputeTimeOfImpact(b2ImpactResult* result, const b2ImpactRequest& request);
} // namespace solver2d
