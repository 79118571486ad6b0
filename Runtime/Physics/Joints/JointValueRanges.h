#pragma once
// The value ranges the joint kinds keep their settings in. A NaN passes ClampJointValue
// unchanged (it compares false with both ends); what reaches the kit goes through the NaN-safe
// forms.
#include <cmath>

/// One float step below the largest: the top of every "non-negative" range.
constexpr float kLargestJointValue = 3.4028233e38f;
constexpr float kSmallestJointTolerance = 1e-20f;
constexpr float kJointPi = 3.1415927f;
/// A bouncing limit's contact distance.
constexpr float kJointBouncyContactDistance = 1e-5f;

inline float ClampJointValue(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

/// [0, 3.4028233e38]; NaN gives 0.
inline float ClampNonNegative(float value)
{
    return std::isnan(value) ? 0.0f : ClampJointValue(value, 0.0f, kLargestJointValue);
}

/// [-3.4028233e38, 3.4028233e38]; NaN gives 0.
inline float ClampFloatRange(float value)
{
    return std::isnan(value) ? 0.0f : ClampJointValue(value, -kLargestJointValue, kLargestJointValue);
}

/// Degrees to radians as the joints convert them, in single precision.
inline float JointRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * kJointPi;
}
