#pragma once
// How the legacy states that animate one property share it: the states are walked in blend order
// (higher layers first), each run of equal layers forms a group, a group takes at most what the
// groups above it left, and the result is normalised so that the weights of a property sum to 1
// whenever some state takes part. Pure; the caller owns the work arrays.
#include <cstddef>
#include <cstdint>

class AnimationState;

/// A state at or below this weight takes no part in blending.
constexpr float kLegacyBlendMinWeight = 0.0001f;

/// One state of the blend order as the weight rule sees it.
struct LegacyBlendInput
{
    int32_t layer = 0;
    float weight = 0.0f;
    /// Whether the state animates the property this time.
    bool takesPart = false;
};

/// Writes one weight per input (0 for states that take no part). `groups` holds `count` entries and
/// `groupSums` `count` + 1; both are work space.
void ComputeLayeredWeights(const LegacyBlendInput* inputs, size_t count, float* weights, int32_t* groups, float* groupSums);

/// The blend order: higher layers first; within a layer the greater name first, compared as
/// unsigned bytes, and of two names where one starts the other the longer first.
bool IsLegacyStateBlendedBefore(const AnimationState& a, const AnimationState& b);
