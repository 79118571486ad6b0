#pragma once
// World values into the space of one node of a TransformHierarchy, read from the block's arrays
// alone (no Transform object): for code that writes many nodes from jobs, one job per block, and
// for the Transform's own conversions. Levels are visited root first. Any thread, while nothing
// writes the block.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct TransformHierarchy;

/// A world point in the node's local space (where its children are placed): per level, the
/// inverse rotation of (p - position), then divided by the scale, a component of magnitude below
/// 1e-9 giving 0.
Vector3f InverseTransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& point);
/// A world rotation in the node's local space: per level conj(rotation) * q, mirrored by the
/// level's negative scale components. Not normalised.
Quaternionf InverseTransformRotationInHierarchy(const TransformHierarchy& hierarchy, int32_t index,
    const Quaternionf& rotation);
/// A world direction in the node's rotation frame: the inverse rotations of the ancestors (each
/// mirrored by its negative scale components) and of the node; no scaling.
Vector3f InverseTransformDirectionInHierarchy(const TransformHierarchy& hierarchy, int32_t index,
    const Vector3f& direction);
