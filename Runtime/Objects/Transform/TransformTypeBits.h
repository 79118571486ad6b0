#pragma once
// The classification of a scale that renderers and physics use to pick their fast paths. A slot
// stores the bits of its own local scale; the bits in world space combine the slot's with every
// ancestor's (an odd number of mirrorings cancels out in pairs, the other bits accumulate).
#include <cstdint>

struct Vector3f;

enum TransformTypeBits : int32_t
{
    /// A scale of one on every axis (within the tolerance).
    kNoScaleTransform = 0,
    /// The same scale, other than one, on every axis.
    kUniformScaleTransform = 1,
    /// Different scales on the axes, or a mirroring.
    kNonUniformScaleTransform = 2,
    /// An odd number of negative scale components: the transform mirrors.
    kOddNegativeScaleTransform = 4,
};

/// The tolerance under which two scale components count as equal.
constexpr float kTransformTypeScaleTolerance = 0.0001f;

/// The bits of one local scale: 0, 1, 2 or 6. -0.0 counts as negative. Any thread.
int32_t ComputeTransformTypeOfScale(const Vector3f& scale);

/// Folds an ancestor's bits into the bits gathered so far: mirroring toggles, the rest accumulates.
constexpr int32_t CombineTransformTypes(int32_t gathered, int32_t ancestor)
{
    return ((gathered ^ ancestor) & kOddNegativeScaleTransform) | ((gathered | ancestor) & ~kOddNegativeScaleTransform);
}

/// The final form of combined bits: non-uniform scale overrides uniform scale.
constexpr int32_t FinishTransformType(int32_t combined)
{
    return (combined & kNonUniformScaleTransform) != 0 ? (combined & ~kUniformScaleTransform) : combined;
}
