/*
 * Converts one node's pose between world and local space by following parentIndex through the
 * block's arrays until it reaches -1. The read composes the levels from the node upwards; the
 * write turns the world pose into one relative to the parent, stores it in localTRS and flags the
 * subtree if it differs. The matrix function climbs the same chain but multiplies whole matrices,
 * which keeps shear that a separate rotation and scale would lose.
 */
#include "Runtime/Animation/Components/AnimatorJobsTransforms.h"

#include <cmath>

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"

Quaternionf QuaternionNormalizeSafe(const Quaternionf& q)
{
    return NormalizeTransformRotation(q);
}

void TransformHandleGetPositionAndRotation(const TransformHandle& handle, Vector3f& position, Quaternionf& rotation)
{
    const TransformHierarchy& block = *handle.hierarchy;
    const int32_t slot = int32_t(handle.index);
    position = block.localTRS[slot].position;
    rotation = block.localTRS[slot].rotation;
    // The pose starts in the parent's space and moves up one space per turn. A node at local (1,
    // 0, 0) under an unrotated root at (5, 0, 0) with scale 2 comes out at (7, 0, 0).
    for (int32_t a = block.parentIndex[slot]; a != -1; a = block.parentIndex[a])
    {
        const TransformTRS& trs = block.localTRS[a];
        position = TransformPointByLevel(position, trs.position, trs.rotation, trs.scale);
        rotation = trs.rotation * MirrorRotationByScale(rotation, trs.scale);
    }
}

bool TransformHandleSetPositionAndRotation(const TransformHandle& handle, const Vector3f& position,
    const Quaternionf& rotation, uint64_t extraSystems)
{
    TransformHierarchy& block = *handle.hierarchy;
    const int32_t slot = int32_t(handle.index);
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    // A root has no parent space to convert into, so its world pose is stored as its local pose.
    if (block.parentIndex[slot] != -1)
        WorldToLocalPositionAndRotation(block, block.parentIndex[slot], localPosition, localRotation);
    localRotation = QuaternionNormalizeSafe(localRotation);

    TransformTRS& trs = block.localTRS[slot];
    const bool positionChanged = Vector3Differs(trs.position, localPosition);
    const bool rotationChanged = RotationDiffers(trs.rotation, localRotation);
    // The new values are stored even when neither test reports a difference; only the flagging is
    // skipped then.
    trs.position = localPosition;
    trs.rotation = localRotation;
    if (!positionChanged && !rotationChanged)
        return false;
    uint64_t systems = block.positionKindSystems | extraSystems;
    if (rotationChanged)
        systems |= block.rotationKindSystems;
    FlagSubtreeChanged(block, slot, systems);
    return true;
}

namespace
{
Matrix3x3f LevelMatrix(const TransformTRS& trs)
{
    Matrix3x3f matrix = QuaternionToMatrix(trs.rotation);
    matrix.Scale(trs.scale);
    return matrix;
}
} // namespace

Matrix3x3f TransformHandleGetRotationFreeScaleMatrix(const TransformHandle& handle, const Quaternionf& rotation)
{
    const TransformHierarchy& block = *handle.hierarchy;
    const int32_t slot = int32_t(handle.index);
    Matrix3x3f matrix = LevelMatrix(block.localTRS[slot]);
    // Each ancestor's matrix goes on the left, so that the node's own rotation and scale act on a
    // vector first.
    for (int32_t a = block.parentIndex[slot]; a != -1; a = block.parentIndex[a])
        matrix = LevelMatrix(block.localTRS[a]) * matrix;
    return QuaternionToMatrix(Conjugate(rotation)) * matrix;
}
