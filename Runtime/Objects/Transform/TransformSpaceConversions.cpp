// The pose operations of Transform: local and world reads and writes, matrices, conversions
// between local and world space, rotations about an axis and Euler angles. Every operation is one
// walk of parentIndex over the slot's block; nothing is cached.
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Transform/TransformEulerAngles.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyInverse.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"

namespace
{
// The block of a transform, built first for a transform that has none yet. Building gives the
// transform its slot, so callers read hierarchyIndex only after this returns, never in the same
// argument list (whose evaluation order is unspecified).
TransformHierarchy& BlockOf(const Transform& transform)
{
    if (transform.GetHierarchy() == nullptr)
        EnsureTransformHierarchy(const_cast<Transform&>(transform));
    // Fetched again after the test because building the block is what gives the transform a
    // hierarchy to return.
    return *transform.GetHierarchy();
}

uint64_t PositionKindSystems(const TransformHierarchy& block)
{
    // The three masks nest: position is the narrowest, rotation adds to it and scale takes in
    // both. The flags go to a whole subtree, so a mask must cover what the write does to the
    // descendants too.
    return block.positionKindSystems;
}

uint64_t RotationKindSystems(const TransformHierarchy& block)
{
    // Turning a parent swings its children to new world positions, so systems that watch positions
    // have to be flagged for a rotation as well.
    return block.rotationKindSystems | block.positionKindSystems;
}

uint64_t ScaleKindSystems(const TransformHierarchy& block)
{
    // A scale moves the descendants and, when its sign changes, also turns them: going from (1, 1,
    // 1) to (-1, 1, 1) makes MirrorRotationByScale flip y and z of a child's rotation.
    return block.positionKindSystems | block.rotationKindSystems | block.scaleKindSystems;
}

// Levels from the root down to `slot`: a point into the slot's local space.
Vector3f InversePointFromRoot(const TransformHierarchy& block, int32_t slot, const Vector3f& point, bool translate)
{
    // The recursion climbs to the root first and does its work on the way back, since the
    // outermost level has to be undone first. With a root at x = 10 and scale 2 and a child at x =
    // 1, world x = 14 becomes (14 - 10) / 2 = 2 in the root and 2 - 1 = 1 in the child.
    const int32_t parent = block.parentIndex[slot];
    const Vector3f above = parent == -1 ? point : InversePointFromRoot(block, parent, point, translate);
    const TransformTRS& trs = block.localTRS[slot];
    // Without translation the rotation and scale are still undone, which is what a vector needs.
    // An axis whose scale is nearly zero comes out as 0 instead of infinite.
    return InverseTransformPointByLevel(above, translate ? trs.position : Vector3f::zero, trs.rotation, trs.scale);
}

// Levels from the root down to `slot`: a direction, mirrored by each level's negative scale.
Vector3f InverseDirectionFromRoot(const TransformHierarchy& block, int32_t slot, const Vector3f& direction)
{
    const int32_t parent = block.parentIndex[slot];
    Vector3f v = parent == -1 ? direction : InverseDirectionFromRoot(block, parent, direction);
    const TransformTRS& trs = block.localTRS[slot];
    // The way to world space mirrors and then rotates, so the rotation is undone before the
    // mirror. Only signs are taken from the scale, so its size never stretches the direction.
    v = RotateVectorByQuat(Conjugate(trs.rotation), v);
    for (int axis = 0; axis < 3; ++axis)
        if (trs.scale[axis] < 0.0f)
            v[axis] = -v[axis];
    return v;
}

// Levels from `slot` up to the root: a point (or, without translation, a vector) into world space.
// A slot of -1 leaves it as it is.
Vector3f PointToWorldFromSlot(const TransformHierarchy& block, int32_t slot, const Vector3f& point, bool translate)
{
    Vector3f v = point;
    // This runs opposite to InversePointFromRoot and needs no recursion, as the innermost level
    // comes first. Using the same numbers, x = 1 in the child gives 1 + 1 = 2, then 2 * 2 + 10 =
    // 14 in the world.
    for (int32_t s = slot; s != -1; s = block.parentIndex[s])
    {
        const TransformTRS& trs = block.localTRS[s];
        v = TransformPointByLevel(v, translate ? trs.position : Vector3f::zero, trs.rotation, trs.scale);
    }
    return v;
}

Quaternionf WorldRotationOfSlot(const TransformHierarchy& block, int32_t slot)
{
    // The slot's own scale plays no part in its rotation. The ancestors' scales do, because a
    // mirroring scale above reverses the sense of a turn below it.
    Quaternionf rotation = block.localTRS[slot].rotation;
    for (int32_t a = block.parentIndex[slot]; a != -1; a = block.parentIndex[a])
    {
        const TransformTRS& trs = block.localTRS[a];
        // The mirror comes before the ancestor's rotation, matching the scale-then-rotate order
        // used for points.
        rotation = trs.rotation * MirrorRotationByScale(rotation, trs.scale);
    }
    return rotation;
}

Matrix3x3f RotationAndScaleMatrix(const TransformTRS& trs)
{
    Matrix3x3f matrix = QuaternionToMatrix(trs.rotation);
    matrix.Scale(trs.scale);
    return matrix;
}

// inverse(T(t)·R(q)·S(s)) = S(safe reciprocal of s)·R(q)ᵀ·T(-t).
Matrix4x4f InverseLocalMatrix(const TransformTRS& trs)
{
    Matrix3x3f linear = QuaternionToMatrix(Conjugate(trs.rotation));
    const Vector3f reciprocal = SafeScaleReciprocal(trs.scale);
    // The reciprocal scale stands to the left of the rotation in the product, so it multiplies
    // rows, not columns.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            linear.Get(row, column) *= reciprocal[row];
    Matrix4x4f matrix;
    matrix.FromMatrix3x3(linear);
    // The translation has to pass through the inverse rotation and scale too. For a position of x
    // = 10, scale 2 and no rotation it is -10 * 0.5 = -5, so x = 14 maps to 14 * 0.5 - 5 = 2.
    matrix.SetPosition(linear.MultiplyVector3(-trs.position));
    return matrix;
}

// A write's notification: flag the subtree, deliver OnTransformChanged, queue the block.
void NotifyChange(Transform& transform, TransformHierarchy& block, uint64_t systems, uint32_t flags)
{
    FlagSubtreeChanged(block, transform.GetHierarchyIndex(), systems);
    // Taken before the messages go out, since the object may no longer exist to be asked
    // afterwards.
    const int32_t id = transform.GetInstanceID();
    // A receiver may have destroyed the transform; without one the lookup is saved (a body's
    // write-back after each step comes here for every moving body).
    if (!SendTransformChangedMessages(block, transform.GetHierarchyIndex(), flags) || FindLiveTransform(id) == &transform)
        transform.QueueForDispatch();
}

// A slot-level write's record: the systems flagged and the flag left for a later delivery.
void RecordSlotWrite(TransformHierarchy& block, int32_t slot, uint64_t systems, uint32_t flag)
{
    // The systems are flagged over the whole subtree, while the pending flag is kept for the
    // written slot alone. No message is sent and nothing is queued here.
    FlagSubtreeChanged(block, slot, systems);
    // Merged with OR so that flags still waiting from an earlier write survive, such as a position
    // write followed by a rotation write. The entry is one byte, so a flag must fit in the low
    // eight bits.
    block.pendingChangeFlags[slot] = uint8_t(block.pendingChangeFlags[slot] | flag);
}

// The local value that puts a transform at a world position or rotation under its parents.
Vector3f LocalPositionForWorld(const TransformHierarchy& block, int32_t slot, const Vector3f& position)
{
    // Slot 0 is the root, whose parent index of -1 must not be used as a slot. For the others the
    // walk ends at the parent, because a stored position is expressed in the parent's space: under
    // a root at x = 10 with scale 2, world x = 14 is stored as 2.
    return slot == 0 ? position : InversePointFromRoot(block, block.parentIndex[slot], position, true);
}

Quaternionf LocalRotationForWorld(const TransformHierarchy& block, int32_t slot, const Quaternionf& rotation)
{
    return slot == 0 ? rotation : InverseTransformRotationInHierarchy(block, block.parentIndex[slot], rotation);
}

// Stores a value and answers whether it changed.
bool StorePosition(TransformTRS& trs, const Vector3f& position)
{
    // Compared before the old value is overwritten. The store happens even when they compare
    // equal, so -0.0 can replace 0.0 without counting as a change, whereas NaN counts as one on
    // every write.
    const bool changed = Vector3Differs(trs.position, position);
    trs.position = position;
    return changed;
}

bool StoreRotation(TransformTRS& trs, const Quaternionf& rotation)
{
    // The comparison uses the normalised value: writing (0, 0, 0, 2) over the identity is no
    // change. A quaternion and its negative describe the same turn but differ here, so swapping
    // them does count.
    const Quaternionf normalized = NormalizeTransformRotation(rotation);
    const bool changed = RotationDiffers(trs.rotation, normalized);
    trs.rotation = normalized;
    return changed;
}

// The scale write also keeps the slot's type in step with the stored value (-0.0 and 0.0 compare
// equal but differ in type).
bool StoreScale(TransformHierarchy& block, int32_t slot, const Vector3f& scale)
{
    TransformTRS& trs = block.localTRS[slot];
    const bool changed = Vector3Differs(trs.scale, scale);
    trs.scale = scale;
    UpdateTransformType(block, slot);
    return changed;
}
} // namespace

Vector3f InverseTransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& point)
{
    // The slot's own level is undone as well, so the result is in its local space. The index must
    // be a real slot, as -1 is not accepted here.
    return InversePointFromRoot(hierarchy, index, point, true);
}

Quaternionf InverseTransformRotationInHierarchy(const TransformHierarchy& hierarchy, int32_t index,
    const Quaternionf& rotation)
{
    const int32_t parent = hierarchy.parentIndex[index];
    // Recurses to the root first, as the point version does, and undoes one level per return.
    const Quaternionf above = parent == -1 ? rotation : InverseTransformRotationInHierarchy(hierarchy, parent, rotation);
    const TransformTRS& trs = hierarchy.localTRS[index];
    // The slot's own scale is included because it mirrors whatever lies below it. Called with a
    // parent's slot, this therefore gives the local rotation to store in the child.
    return InverseTransformRotationByLevel(above, trs.rotation, trs.scale);
}

Vector3f InverseTransformDirectionInHierarchy(const TransformHierarchy& hierarchy, int32_t index,
    const Vector3f& direction)
{
    const int32_t parent = hierarchy.parentIndex[index];
    // The ancestors' mirrors are undone but not the slot's own, in step with TransformDirection,
    // which leaves out the sign of the transform's own scale.
    const Vector3f inParent = parent == -1 ? direction : InverseDirectionFromRoot(hierarchy, parent, direction);
    return RotateVectorByQuat(Conjugate(hierarchy.localTRS[index].rotation), inParent);
}

// Local reads.

Vector3f Transform::GetLocalPosition() const
{
    return BlockOf(*this).localTRS[hierarchyIndex].position;
}

Quaternionf Transform::GetLocalRotation() const
{
    return BlockOf(*this).localTRS[hierarchyIndex].rotation;
}

Vector3f Transform::GetLocalScale() const
{
    return BlockOf(*this).localTRS[hierarchyIndex].scale;
}

// World reads.

Vector3f Transform::GetPosition() const
{
    const TransformHierarchy& block = BlockOf(*this);
    // The local position is already in the parent's space, so the walk starts one level up. For a
    // root that is -1, and the stored position is the world position.
    return PointToWorldFromSlot(block, block.parentIndex[hierarchyIndex], block.localTRS[hierarchyIndex].position, true);
}

Quaternionf Transform::GetRotation() const
{
    const TransformHierarchy& block = BlockOf(*this);
    return WorldRotationOfSlot(block, hierarchyIndex);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    const TransformHierarchy& block = BlockOf(*this);
    // Both results start as local values and are carried up in a single walk, giving what
    // GetPosition and GetRotation would give in two.
    position = block.localTRS[hierarchyIndex].position;
    rotation = block.localTRS[hierarchyIndex].rotation;
    for (int32_t a = block.parentIndex[hierarchyIndex]; a != -1; a = block.parentIndex[a])
    {
        const TransformTRS& trs = block.localTRS[a];
        position = TransformPointByLevel(position, trs.position, trs.rotation, trs.scale);
        rotation = trs.rotation * MirrorRotationByScale(rotation, trs.scale);
    }
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    const TransformHierarchy& block = BlockOf(*this);
    Matrix3x3f matrix = RotationAndScaleMatrix(block.localTRS[hierarchyIndex]);
    for (int32_t a = block.parentIndex[hierarchyIndex]; a != -1; a = block.parentIndex[a])
        matrix = RotationAndScaleMatrix(block.localTRS[a]) * matrix;
    return matrix;
}

Matrix3x3f Transform::GetWorldScaleMatrix() const
{
    // Taking the world rotation out on the left leaves the scale as seen along the transform's own
    // axes, with shear in the entries off the diagonal.
    Matrix3x3f inverseRotation = QuaternionToMatrix(Conjugate(GetRotation()));
    return inverseRotation * GetWorldRotationAndScale();
}

Vector3f Transform::GetLossyScale() const
{
    const Matrix3x3f matrix = GetWorldScaleMatrix();
    // Only the diagonal is kept. Under a parent scaled (2, 1, 1), an unscaled child turned 90
    // degrees about z reads (1, 2, 1); turned 45 degrees it reads (1.5, 1.5, 1), and the shear of
    // -0.5 is dropped.
    return Vector3f(matrix.Get(0, 0), matrix.Get(1, 1), matrix.Get(2, 2));
}

// The local-to-world matrix is in TransformWorldMatrices.cpp, beside the whole-tree pass.

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    const TransformHierarchy& block = BlockOf(*this);
    // The transform's own inverse stays leftmost and the root's ends up rightmost, so a world
    // point meets the root's inverse first.
    Matrix4x4f matrix = InverseLocalMatrix(block.localTRS[hierarchyIndex]);
    for (int32_t a = block.parentIndex[hierarchyIndex]; a != -1; a = block.parentIndex[a])
        matrix = matrix * InverseLocalMatrix(block.localTRS[a]);
    return matrix;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    // Scales above still affect where the position lands and whether the rotation is mirrored;
    // they are left out of the matrix axes only.
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

// Conversions.

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    const TransformHierarchy& block = BlockOf(*this);
    // Starts at the transform's own slot, unlike GetPosition, so the zero point yields the
    // transform's position.
    return PointToWorldFromSlot(block, hierarchyIndex, point, true);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    const TransformHierarchy& block = BlockOf(*this);
    return PointToWorldFromSlot(block, hierarchyIndex, vector, false);
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    const TransformHierarchy& block = BlockOf(*this);
    // The transform's own rotation is applied outside the loop because its own scale sign is not
    // to be used; the loop then mirrors and rotates for the ancestors.
    Vector3f v = RotateVectorByQuat(block.localTRS[hierarchyIndex].rotation, direction);
    for (int32_t a = block.parentIndex[hierarchyIndex]; a != -1; a = block.parentIndex[a])
    {
        const TransformTRS& trs = block.localTRS[a];
        for (int axis = 0; axis < 3; ++axis)
            if (trs.scale[axis] < 0.0f)
                v[axis] = -v[axis];
        v = RotateVectorByQuat(trs.rotation, v);
    }
    return v;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    const TransformHierarchy& block = BlockOf(*this);
    return InverseTransformPointInHierarchy(block, hierarchyIndex, point);
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    const TransformHierarchy& block = BlockOf(*this);
    // Scale is divided out here, unlike for a direction. An axis with nearly zero scale gives 0,
    // so a vector does not survive the round trip along it.
    return InversePointFromRoot(block, hierarchyIndex, vector, false);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    const TransformHierarchy& block = BlockOf(*this);
    return InverseTransformDirectionInHierarchy(block, hierarchyIndex, direction);
}

// Writes that notify.

void Transform::SetLocalPosition(const Vector3f& position)
{
    TransformHierarchy& block = BlockOf(*this);
    // An equal value sends nothing, so a receiver that writes the same position back does not set
    // off another round of messages.
    if (StorePosition(block.localTRS[hierarchyIndex], position))
        NotifyChange(*this, block, PositionKindSystems(block), kTransformPositionChangeFlags);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    TransformHierarchy& block = BlockOf(*this);
    if (StoreRotation(block.localTRS[hierarchyIndex], rotation))
        NotifyChange(*this, block, RotationKindSystems(block), kTransformRotationChangeFlags);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    TransformHierarchy& block = BlockOf(*this);
    if (StoreScale(block, hierarchyIndex, scale))
        NotifyChange(*this, block, ScaleKindSystems(block), kTransformScaleChangeFlags);
}

void Transform::SetPosition(const Vector3f& position)
{
    const TransformHierarchy& block = BlockOf(*this);
    // The block was fetched in the statement before, so hierarchyIndex is valid in this argument
    // list. Storage, the change test and the messages are left to SetLocalPosition, which compares
    // local values.
    SetLocalPosition(LocalPositionForWorld(block, hierarchyIndex, position));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    const TransformHierarchy& block = BlockOf(*this);
    SetLocalRotation(LocalRotationForWorld(block, hierarchyIndex, rotation));
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy& block = BlockOf(*this);
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    // Position and rotation are converted together in one walk; a root's world values are its
    // local values already.
    if (hierarchyIndex != 0)
        WorldToLocalPositionAndRotation(block, block.parentIndex[hierarchyIndex], localPosition, localRotation);
    TransformTRS& trs = block.localTRS[hierarchyIndex];
    // The results go into separate variables because both stores must run: joined directly with
    // ||, a changed position would skip the rotation store. Both values are in place before the
    // single notification, so no receiver sees a half-made pose.
    const bool positionChanged = StorePosition(trs, localPosition);
    const bool rotationChanged = StoreRotation(trs, localRotation);
    if (positionChanged || rotationChanged)
        NotifyChange(*this, block, PositionKindSystems(block) | (rotationChanged ? RotationKindSystems(block) : 0),
            kTransformPositionChanged | kTransformRotationChanged);
}

void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy& block = BlockOf(*this);
    TransformTRS& trs = block.localTRS[hierarchyIndex];
    // As in SetPositionAndRotation, the stores are kept apart from the test so that none is
    // skipped, and one notification covers all three.
    const bool positionChanged = StorePosition(trs, position);
    const bool rotationChanged = StoreRotation(trs, rotation);
    const bool scaleChanged = StoreScale(block, hierarchyIndex, scale);
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return;
    // Since the masks nest, the widest kind that changed decides the result: with a changed scale,
    // the other two add nothing.
    const uint64_t systems = (positionChanged ? PositionKindSystems(block) : 0) |
        (rotationChanged ? RotationKindSystems(block) : 0) | (scaleChanged ? ScaleKindSystems(block) : 0);
    NotifyChange(*this, block, systems,
        scaleChanged ? kTransformScaleChangeFlags : (kTransformPositionChanged | kTransformRotationChanged));
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order)
{
    // The unsigned cast lets one comparison reject negative orders too, as -1 becomes 4294967295.
    // An order out of range leaves the rotation untouched.
    if (uint32_t(order) >= uint32_t(kRotationOrderCount))
        return;
    SetLocalRotation(TransformEulerToQuaternion(degrees, order));
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order) const
{
    // Only the quaternion is stored, so the angles are worked out on each read and need not be the
    // ones that were set.
    return TransformQuaternionToEuler(GetLocalRotation(), order);
}

void Transform::SetPositionToAlign(const Vector3f& localPoint, const Vector3f& worldPoint)
{
    // Moves the transform by the gap between where the local point is and where it should be. With
    // the transform at x = 10, the point at x = 12 and a target of 20, the new position is 20 - 12
    // + 10 = 18.
    SetPosition(worldPoint - TransformPoint(localPoint) + GetPosition());
}

// Writes that only flag.

void Transform::SetPositionNoNotify(const Vector3f& position)
{
    TransformHierarchy& block = BlockOf(*this);
    // Systems are flagged, but no message is sent, no pending flag is left and the block is not
    // queued here.
    if (StorePosition(block.localTRS[hierarchyIndex], LocalPositionForWorld(block, hierarchyIndex, position)))
        FlagSubtreeChanged(block, hierarchyIndex, PositionKindSystems(block));
}

void Transform::SetRotationNoNotify(const Quaternionf& rotation)
{
    TransformHierarchy& block = BlockOf(*this);
    if (StoreRotation(block.localTRS[hierarchyIndex], LocalRotationForWorld(block, hierarchyIndex, rotation)))
        FlagSubtreeChanged(block, hierarchyIndex, RotationKindSystems(block));
}

void Transform::WriteLocalPosition(const Vector3f& position, uint64_t extraSystems)
{
    TransformHierarchy& block = BlockOf(*this);
    // The extra systems are flagged only if the value really changed. The pending flag records the
    // position change for later delivery, which SetPositionNoNotify does not do.
    if (StorePosition(block.localTRS[hierarchyIndex], position))
        RecordSlotWrite(block, hierarchyIndex, PositionKindSystems(block) | extraSystems, kTransformPositionChanged);
}

void Transform::WriteLocalRotation(const Quaternionf& rotation, uint64_t extraSystems)
{
    TransformHierarchy& block = BlockOf(*this);
    if (StoreRotation(block.localTRS[hierarchyIndex], rotation))
        RecordSlotWrite(block, hierarchyIndex, RotationKindSystems(block) | extraSystems, kTransformRotationChanged);
}

void Transform::WriteLocalScale(const Vector3f& scale, uint64_t extraSystems)
{
    TransformHierarchy& block = BlockOf(*this);
    if (StoreScale(block, hierarchyIndex, scale))
        RecordSlotWrite(block, hierarchyIndex, ScaleKindSystems(block) | extraSystems, kTransformScaleChanged);
}

// Rotations about an axis.

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    // The limit applies to the squared length, so an axis of (0.003, 0, 0), squared 0.000009, is
    // ignored. Written as a negation, the test also turns away an axis containing NaN.
    if (!(SqrMagnitude(axis) > 0.00001f))
        return;
    const Vector3f unit = Normalize(axis);
    const float half = angle * 0.5f;
    const Quaternionf turn(unit.x * std::sin(half), unit.y * std::sin(half), unit.z * std::sin(half), std::cos(half));
    // The turn multiplies from the left of the local rotation, so the axis is taken in the
    // parent's space, not along the transform's already rotated axes. The angle is in radians.
    SetLocalRotation(turn * GetLocalRotation());
}

void Transform::RotateAround(const Vector3f& axis, float angle)
{
    const float squared = SqrMagnitude(axis);
    // Axis and angle are folded into one vector whose length is the angle. A negative angle
    // reverses the vector instead: -0.5 about x becomes (-0.5, 0, 0), a turn of 0.5 about -x,
    // which is the same rotation.
    const Vector3f rotationVector = squared > 1e-30f ? axis / std::sqrt(squared) * angle : Vector3f::zero;
    const float length = Magnitude(rotationVector);
    Quaternionf turn(0.0f, 0.0f, 0.0f, 1.0f);
    // A zero angle or a degenerate axis leaves the identity and avoids a division by zero.
    if (length != 0.0f)
    {
        const Vector3f unit = rotationVector / length;
        const float sine = std::sin(length * 0.5f);
        turn = Quaternionf(unit.x * sine, unit.y * sine, unit.z * sine, std::cos(length * 0.5f));
    }
    // Here the turn is applied to the world rotation, so the axis is in world space, and
    // SetRotation converts the result back under the parents. The position is not touched.
    SetRotation(turn * GetRotation());
}
