// The internal calls of Transform (pose in local and world space, matrices, parenting, sibling
// order, searches, the change flag and the hierarchy capacity) and of RectTransform's five layout
// values, whose setters leave values within 10 units in the last place untouched.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Each script call on a transform lands in one small function that turns the managed receiver into
// its native object, forwards to it, and hands the result back. The receiver is resolved before
// the forwarded call, so a wrapper without a native object raises before the output pointer is
// written or the transform is changed. Struct values travel through pointers, object results go
// through GetOrCreateManagedWrapper, and no state is kept here between calls. The functions have
// internal linkage, so the generated include that closes the file must stay below them to be able
// to name them.
Transform& TransformOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Transform>(self);
}

// Position, rotation and scale

void Transform_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrRaise(self).GetPosition();
}

void Transform_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformOrRaise(self).SetPosition(*value);
}

void Transform_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrRaise(self).GetLocalPosition();
}

void Transform_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformOrRaise(self).SetLocalPosition(*value);
}

// The order arrives as a plain integer and is cast as it is, so the caller must pass a value that
// RotationOrder defines. Angles read with one order describe the same rotation only when they are
// written back through SetLocalEulerAngles with that same order.
void Transform_INTERNAL_CALL_GetLocalEulerAngles(ScriptingObjectPtr self, int32_t order, Vector3f* value)
{
    *value = TransformOrRaise(self).GetLocalEulerAngles(static_cast<RotationOrder>(order));
}

void Transform_INTERNAL_CALL_SetLocalEulerAngles(ScriptingObjectPtr self, const Vector3f* euler, int32_t order)
{
    TransformOrRaise(self).SetLocalEulerAngles(*euler, static_cast<RotationOrder>(order));
}

void Transform_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = TransformOrRaise(self).GetRotation();
}

void Transform_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    TransformOrRaise(self).SetRotation(*value);
}

void Transform_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = TransformOrRaise(self).GetLocalRotation();
}

void Transform_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    TransformOrRaise(self).SetLocalRotation(*value);
}

void Transform_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrRaise(self).GetLocalScale();
}

void Transform_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformOrRaise(self).SetLocalScale(*value);
}

// Parenting

// No parent for null; a destroyed parent's wrapper raises instead of detaching.
Transform* ParentOrRaise(ScriptingObjectPtr parent)
{
    // Null is tested first because NativeOrRaise has no "none" result: it either returns a
    // reference or raises.
    return parent == nullptr ? nullptr : &NativeOrRaise<Transform>(parent);
}

ScriptingObjectPtr Transform_get_parentInternal(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(TransformOrRaise(self).GetParent());
}

void Transform_set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // The receiver is resolved in its own statement, so its error comes before any error from the
    // parent, and nothing has moved when either one raises.
    Transform& transform = TransformOrRaise(self);
    transform.SetParent(ParentOrRaise(parent), Transform::kWorldPositionStays);
}

void Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    Transform& transform = TransformOrRaise(self);
    // The flags argument is kWorldPositionStays or 0, where the property setter above passes the
    // flag unconditionally.
    transform.SetParent(ParentOrRaise(parent), worldPositionStays ? Transform::kWorldPositionStays : 0);
}

// Matrices, rotations about axes, LookAt and space conversions

void Transform_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = TransformOrRaise(self).GetWorldToLocalMatrix();
}

void Transform_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = TransformOrRaise(self).GetLocalToWorldMatrix();
}

// Both values go over in one native call on a receiver resolved once, so a script needs no
// separate position and rotation writes.
void Transform_INTERNAL_CALL_SetPositionAndRotation(ScriptingObjectPtr self, const Vector3f* position, const Quaternionf* rotation)
{
    TransformOrRaise(self).SetPositionAndRotation(*position, *rotation);
}

// There is no pivot parameter: only an axis and an angle are passed, so the call describes a turn
// and not an orbit around some point.
void Transform_INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    TransformOrRaise(self).RotateAround(*axis, angle);
}

void Transform_INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    TransformOrRaise(self).RotateAroundLocal(*axis, angle);
}

// Shortest distance to the target for which the fallback in LookAt still divides by the length;
// anything at or below it counts as having no direction.
constexpr float kLookAtMinimumDistance = 0.00001f;

// Builds a world rotation whose z axis points at the target. LookRotationToQuaternion gets the
// first try, with worldUp fixing the roll. If it reports failure, the shortest turn from +z is
// used instead, and a target at the transform's own position leaves the rotation as it was.
void Transform_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    // Target minus own position, both in world space: from (1, 0, 0) to (1, 0, 5) this gives (0,
    // 0, 5). It isn't normalized here, which is why the fallback needs the length.
    const Vector3f direction = *worldPosition - TransformOrRaise(self).GetPosition();
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (!LookRotationToQuaternion(direction, *worldUp, rotation))
    {
        // Looking along the up vector (or at the own position): turn the z axis onto the direction.
        const float distance = Magnitude(direction);
        // Written as a negated "greater than" so that a NaN distance also returns, since every
        // comparison with NaN is false. Returning here also keeps the division below away from
        // zero.
        if (!(distance > kLookAtMinimumDistance))
            return;
        // For a transform at the origin, a target at (0, 4, 0) and up (0, 1, 0), the distance is 4
        // and the unit direction (0, 1, 0), so +z is turned onto +y. worldUp plays no part here,
        // so it has no influence on the roll in this case.
        rotation = MatrixToQuaternion(FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), direction / distance));
    }
    // SetRotation takes a world rotation, which matches the direction computed from world
    // positions; SetLocalRotation would be wrong under a rotated parent.
    TransformOrRaise(self).SetRotation(rotation);
}

// The six conversions come in pairs, with the Inverse call leading from world back to local space.
// Direction, vector and point calls aren't interchangeable: a point depends on where the transform
// stands, a direction doesn't.
void Transform_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* value)
{
    *value = TransformOrRaise(self).TransformDirection(*direction);
}

void Transform_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* value)
{
    *value = TransformOrRaise(self).InverseTransformDirection(*direction);
}

void Transform_INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f* vector, Vector3f* value)
{
    *value = TransformOrRaise(self).TransformVector(*vector);
}

void Transform_INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f* vector, Vector3f* value)
{
    *value = TransformOrRaise(self).InverseTransformVector(*vector);
}

void Transform_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = TransformOrRaise(self).TransformPoint(*position);
}

void Transform_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = TransformOrRaise(self).InverseTransformPoint(*position);
}

// Hierarchy

ScriptingObjectPtr Transform_get_root(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(TransformOrRaise(self).GetRoot());
}

int32_t Transform_get_childCount(ScriptingObjectPtr self)
{
    // Measures the same list that GetChild indexes, so valid child indices run from 0 to this
    // count minus one.
    return static_cast<int32_t>(TransformOrRaise(self).GetChildren().size());
}

void Transform_DetachChildren(ScriptingObjectPtr self)
{
    Transform& transform = TransformOrRaise(self);
    // A child the object model refuses to move (being destroyed, its hierarchy being activated)
    // ends the walk: it would stay first forever.
    while (!transform.GetChildren().empty())
    {
        // The first child is fetched again on each pass because a successful detach shortens the
        // list: A, B, C becomes B, C and then C. Stepping an index through the shrinking list
        // would skip B.
        if (!transform.GetChildren()[0]->SetParent(nullptr, Transform::kWorldPositionStays))
            break;
    }
}

void Transform_SetAsFirstSibling(ScriptingObjectPtr self)
{
    TransformOrRaise(self).SetSiblingIndex(0, true);
}

void Transform_SetAsLastSibling(ScriptingObjectPtr self)
{
    // The largest 32-bit integer asks for a place behind every sibling, so the sibling count
    // needn't be read first. This relies on SetSiblingIndex to bring the index down to the real
    // last place.
    TransformOrRaise(self).SetSiblingIndex(INT32_MAX, true);
}

void Transform_SetSiblingIndex(ScriptingObjectPtr self, int32_t index)
{
    // The script's index is forwarded unchanged, so any handling of negative or too large values
    // belongs to SetSiblingIndex.
    TransformOrRaise(self).SetSiblingIndex(index, true);
}

int32_t Transform_GetSiblingIndex(ScriptingObjectPtr self)
{
    return TransformOrRaise(self).GetSiblingIndex();
}

ScriptingObjectPtr Transform_Find(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Transform& transform = TransformOrRaise(self);
    // Declared outside the block because it must outlive the path string. The UTF-8 copy is gone
    // before the wrapper is requested, and found points to a transform, not into that text.
    Transform* found = nullptr;
    {
        const core::string path = ScriptingStringToUTF8(name);
        found = transform.Find(path.c_str(), false);
    }
    return GetOrCreateManagedWrapper(found);
}

// World scale has no setter among these calls. A rotated child under an unevenly scaled parent can
// be sheared, which three factors can't express, so the result can't always reproduce the full
// matrix.
void Transform_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrRaise(self).GetLossyScale();
}

bool Transform_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // The ancestor uses NativeOrRaise and not ParentOrRaise, so null isn't accepted as "no parent"
    // here. It is also resolved before the receiver, so its error comes first when both lack a
    // native object.
    const Transform& ancestor = NativeOrRaise<Transform>(parent);
    return TransformOrRaise(self).IsChildOf(&ancestor);
}

bool Transform_get_hasChanged(ScriptingObjectPtr self)
{
    return TransformOrRaise(self).GetHasChanged();
}

void Transform_set_hasChanged(ScriptingObjectPtr self, bool value)
{
    TransformOrRaise(self).SetHasChanged(value);
}

ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform& transform = TransformOrRaise(self);
    // With three children, 0 to 2 pass while -1 and 3 raise. The raise must not return, because
    // the lookup below runs without a further check.
    if (index < 0 || static_cast<size_t>(index) >= transform.GetChildren().size())
        RaiseQueltException("Transform child out of bounds");
    return GetOrCreateManagedWrapper(transform.GetChildren()[static_cast<size_t>(index)]);
}

int32_t Transform_get_hierarchyCapacity(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(TransformOrRaise(self).GetHierarchyCapacity());
}

void Transform_set_hierarchyCapacity(ScriptingObjectPtr self, int32_t value)
{
    // The signed script value goes on without a range check here; limits are left to
    // SetHierarchyCapacityFromScript.
    TransformOrRaise(self).SetHierarchyCapacityFromScript(value);
}

int32_t Transform_get_hierarchyCount(ScriptingObjectPtr self)
{
    return TransformOrRaise(self).GetHierarchyCount();
}

// RectTransform and its tracker

RectTransform& RectTransformOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<RectTransform>(self);
}

bool DrivenRectTransformTracker_CanRecordModifications()
{
    return true;
}

void RectTransform_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = RectTransformOrRaise(self).GetRect();
}

void RectTransform_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* value)
{
    *value = RectTransformOrRaise(self).GetAnchorMin();
}

void RectTransform_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformOrRaise(self).SetAnchorMin(*value);
}

void RectTransform_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* value)
{
    *value = RectTransformOrRaise(self).GetAnchorMax();
}

void RectTransform_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformOrRaise(self).SetAnchorMax(*value);
}

void RectTransform_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* value)
{
    *value = RectTransformOrRaise(self).GetAnchoredPosition();
}

void RectTransform_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformOrRaise(self).SetAnchoredPosition(*value);
}

void RectTransform_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* value)
{
    *value = RectTransformOrRaise(self).GetSizeDelta();
}

void RectTransform_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformOrRaise(self).SetSizeDelta(*value);
}

void RectTransform_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* value)
{
    *value = RectTransformOrRaise(self).GetPivot();
}

void RectTransform_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value)
{
    RectTransformOrRaise(self).SetPivot(*value);
}

// The player records no driven properties: only the native check remains.
void RectTransform_AddDrivenProperties(ScriptingObjectPtr self, ScriptingObjectPtr driver, int32_t properties)
{
    (void)driver;
    (void)properties;
    // The returned reference is dropped on purpose: the call is made only for its raise on a
    // receiver without a native object.
    RectTransformOrRaise(self);
}

void RectTransform_ClearDrivenProperties(ScriptingObjectPtr self, ScriptingObjectPtr driver)
{
    (void)driver;
    RectTransformOrRaise(self);
}

bool RectTransform_IsDriven(ScriptingObjectPtr self)
{
    // Without this call a receiver that has lost its native object would answer false like a live
    // one. The constant below agrees with AddDrivenProperties, which stores nothing that could be
    // reported.
    RectTransformOrRaise(self);
    return false;
}
} // namespace

#include "TransformBindings.gen.h"
