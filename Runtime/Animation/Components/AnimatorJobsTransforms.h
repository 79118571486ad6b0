#pragma once
// Pose reads and writes of one transform through its handle, for the Animator's passes: they run
// over many Animators' hierarchies from jobs, each job one hierarchy, so they touch the block's
// arrays alone and leave messages and queueing to the main thread. A mirroring scale (negative
// components) on an ancestor flips the rotation the same way the Transform's own world reads do,
// so a handle write followed by a Transform read gives back what was written.
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Transform/TransformHandle.h"

/// q divided by its length; the identity when its squared length is not above 1e-30.
Quaternionf QuaternionNormalizeSafe(const Quaternionf& q);

/// World position and rotation of the handle's node.
void TransformHandleGetPositionAndRotation(const TransformHandle& handle, Vector3f& position, Quaternionf& rotation);
/// Stores the world pose as the node's local pose (the rotation normalised safely). When the
/// position or rotation changed, the position systems (and the rotation systems when the rotation
/// changed) plus `extraSystems` are flagged on the node's subtree where they watch; answers
/// whether anything changed. No message is sent and nothing is queued.
bool TransformHandleSetPositionAndRotation(const TransformHandle& handle, const Vector3f& position,
    const Quaternionf& rotation, uint64_t extraSystems = 0);
/// conj(rotation) times the node's world rotation-and-scale matrix: the node's scale (and shear)
/// when `rotation` is its world rotation.
Matrix3x3f TransformHandleGetRotationFreeScaleMatrix(const TransformHandle& handle, const Quaternionf& rotation);
