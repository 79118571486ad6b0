#pragma once
// How the 2D joints keep their tuning values in range. A value that is not a number, or infinite,
// would pass a min/max clamp and reach the solver, whose islands it poisons; it is refused
// instead: a setter keeps the value it had, and a loaded value falls back to the field's default.
#include <cmath>

/// `value` within [lower, upper]; `fallback` when it is not finite.
inline float JointValueInRange(float value, float lower, float upper, float fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return value < lower ? lower : value > upper ? upper : value;
}

/// `value` when finite, else `fallback` (for values stored without a range).
inline float JointFiniteValue(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

constexpr float kJointLargestMagnitude = 1000000.0f;
constexpr float kJointDegreesToRadians = 0.017453292f;
constexpr float kJointRadiansToDegrees = 57.29578f;
