// The internal calls of Collider and of its box, sphere, capsule and mesh kinds. Each resolves its
// collider, raising NullReferenceException for a destroyed one, and runs one of its operations;
// the operations refuse bad values themselves. The script's own material of a collider is a copy
// that belongs to it, made on first read.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bindings/ColliderBindings.h"
#include "Runtime/Physics/Bindings/ManagedQueryResults.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

namespace
{
// Scripts pass pointers to their own structs and the native types are read and written straight
// through them. Two vectors of three 4-byte floats make 24 bytes; a larger native type would write
// past the script's variable.
static_assert(sizeof(AABB) == 24 && sizeof(Ray) == 24, "the scripts' Bounds and Ray are two vectors each");

// Resolves to the base type, so the calls shared by all collider kinds accept a box as well as a
// mesh. Calls that need a member of one kind use NativeOrRaise with that kind instead.
Collider& ColliderOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Collider>(self);
}

// The material a collider stores; null for none and for one that no longer exists.
PhysicMaterial* StoredMaterial(const Collider& collider)
{
    const int32_t id = collider.GetMaterial();
    // The static_cast checks nothing itself, so it relies on the lookup being limited to the
    // PhysicMaterial class. ID 0 skips the lookup altogether.
    return id != 0 ? static_cast<PhysicMaterial*>(ResolveReferenceOfClass(id, PhysicMaterial::GetClassTypeRecord())) : nullptr;
}

bool Collider_get_enabled(ScriptingObjectPtr self)
{
    return ColliderOrRaise(self).GetEnabled();
}

void Collider_set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    // Booleans arrive from scripts as one byte. Comparing with 0 turns any other byte into true,
    // so 1 and 2 mean the same; the other boolean setters do likewise.
    ColliderOrRaise(self).SetEnabled(value != 0);
}

bool Collider_get_isTrigger(ScriptingObjectPtr self)
{
    return ColliderOrRaise(self).GetIsTrigger();
}

void Collider_set_isTrigger(ScriptingObjectPtr self, uint8_t value)
{
    ColliderOrRaise(self).SetIsTrigger(value != 0);
}

ScriptingObjectPtr Collider_get_attachedRigidbody(ScriptingObjectPtr self)
{
    Rigidbody* body = ColliderOrRaise(self).GetRigidbody();
    // A collider without a body gives the script null. Otherwise the body's wrapper is made here
    // if it has none yet.
    return body != nullptr ? GetOrCreateManagedWrapper(body) : nullptr;
}

void Collider_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    Vector3f centre, extent;
    // Centre and extent come back through the two locals and are packed into the script's struct
    // afterwards, so a raise for a destroyed collider leaves that struct as it was.
    ColliderOrRaise(self).GetWorldBounds(centre, extent);
    *value = AABB(centre, extent);
}

float Collider_get_contactOffset(ScriptingObjectPtr self)
{
    return ColliderOrRaise(self).GetContactOffset();
}

void Collider_set_contactOffset(ScriptingObjectPtr self, float value)
{
    ColliderOrRaise(self).SetContactOffset(value);
}

ScriptingObjectPtr Collider_get_sharedMaterial(ScriptingObjectPtr self)
{
    // Goes from the stored ID straight to the wrapper. No copy is made and the collider is not
    // changed, which is what sets this read apart from Collider_get_material.
    return GetManagedWrapperForInstanceID(ColliderOrRaise(self).GetMaterial());
}

// Both material setters: the material's ID (0 for null) becomes the collider's.
void Collider_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // The collider is resolved before the material is looked at, so a destroyed collider raises
    // with nothing changed.
    Collider& collider = ColliderOrRaise(self);
    collider.SetMaterial(GetInstanceIDOfWrapper(material));
}

// A shared material (or none) is replaced by the collider's own copy, which later reads return.
ScriptingObjectPtr Collider_get_material(ScriptingObjectPtr self)
{
    Collider& collider = ColliderOrRaise(self);
    PhysicMaterial* stored = StoredMaterial(collider);
    // The collider's own ID is passed along so that the material can be tied to this collider. A
    // stored material that already belongs to it comes back as the same pointer; a shared one
    // comes back as a different object.
    PhysicMaterial* own = GetInstantiatedPhysicMaterial(stored, collider.GetInstanceID());
    // Only a new copy is written back. Say the collider stores shared material 12 and the copy has
    // ID -30: the first read stores -30, the next read finds -30, gets the same pointer back and
    // skips the write. Without the write, the collider would go on using material 12 while the
    // script edits the copy.
    if (own != nullptr && own != stored)
        collider.SetMaterial(own->GetInstanceID());
    return own != nullptr ? GetOrCreateManagedWrapper(own) : nullptr;
}

void Collider_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    // The operation reports a squared distance as well as the point. Scripts get only the point
    // here, so the distance is dropped.
    float squaredDistance = 0.0f;
    ColliderOrRaise(self).ClosestPointOnBounds(*position, *value, squaredDistance);
}

// The collider where its Transform puts it; without a physics scene the point itself.
void Collider_INTERNAL_CALL_ClosestPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    const Collider& collider = ColliderOrRaise(self);
    // Copied before anything is written, so the input survives even when position and value point
    // to the same variable.
    const Vector3f point = *position;
    const GameObject* gameObject = collider.GetGameObjectPtr();
    // A missing game object and a missing Transform both end as a null transform, so the test
    // below covers them together with the missing query.
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    PhysicsQuery* query = GetPhysicsQuery();
    if (query == nullptr || transform == nullptr)
    {
        *value = point;
        // No exception is raised on this path. A script that measures the distance from its point
        // to the result gets 0.
        return;
    }
    *value = query->ClosestPoint(point, collider, transform->GetPosition(), transform->GetRotation());
}

// The script's hit loses its collider first; a hit carries this collider, and on a mesh its
// triangle and the weights the texture coordinates are read with.
bool Collider_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Ray* ray, void* hitInfo, float maxDistance)
{
    const Collider& collider = ColliderOrRaise(self);
    // Done after the collider is resolved and before the cast. A destroyed collider therefore
    // raises with the script's hit untouched, and a miss cannot leave a collider from an earlier
    // cast in it.
    ClearManagedRaycastHitCollider(hitInfo);
    RaycastHit hit;
    // Origin, direction and distance are handed on as the script gave them; the direction is not
    // normalised here.
    if (!collider.Raycast(ray->m_Origin, ray->m_Direction, maxDistance, hit))
        return false;
    // Reached only on a hit. The native record is translated into the script's one here, since
    // hitInfo is an untyped pointer that must not be assigned to directly.
    StoreManagedRaycastHit(hit, hitInfo);
    return true;
}

// ---------------------------------------------------------------------------------------------
// BoxCollider and SphereCollider

void BoxCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<BoxCollider>(self).GetCenter();
}

// Vectors cross by pointer, in both directions, while single numbers and flags cross by value. The
// vector is only read during the call.
void BoxCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<BoxCollider>(self).SetCenter(*value);
}

void BoxCollider_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<BoxCollider>(self).GetSize();
}

void BoxCollider_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    // The three components are passed together, so a script that changes one of them has to send
    // the other two again.
    NativeOrRaise<BoxCollider>(self).SetSize(*value);
}

void SphereCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<SphereCollider>(self).GetCenter();
}

void SphereCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<SphereCollider>(self).SetCenter(*value);
}

float SphereCollider_get_radius(ScriptingObjectPtr self)
{
    return NativeOrRaise<SphereCollider>(self).GetRadius();
}

void SphereCollider_set_radius(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<SphereCollider>(self).SetRadius(value);
}

// ---------------------------------------------------------------------------------------------
// CapsuleCollider

float CapsuleCollider_get_radius(ScriptingObjectPtr self)
{
    return NativeOrRaise<CapsuleCollider>(self).GetRadius();
}

void CapsuleCollider_set_radius(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<CapsuleCollider>(self).SetRadius(value);
}

float CapsuleCollider_get_height(ScriptingObjectPtr self)
{
    return NativeOrRaise<CapsuleCollider>(self).GetHeight();
}

void CapsuleCollider_set_height(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<CapsuleCollider>(self).SetHeight(value);
}

int32_t CapsuleCollider_get_direction(ScriptingObjectPtr self)
{
    return NativeOrRaise<CapsuleCollider>(self).GetDirection();
}

void CapsuleCollider_set_direction(ScriptingObjectPtr self, int32_t value)
{
    // The direction is a bare integer at this boundary. Whatever number the script sends reaches
    // SetDirection, which has to deal with one that names no axis.
    NativeOrRaise<CapsuleCollider>(self).SetDirection(value);
}

void CapsuleCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<CapsuleCollider>(self).GetCenter();
}

void CapsuleCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<CapsuleCollider>(self).SetCenter(*value);
}

// ---------------------------------------------------------------------------------------------
// MeshCollider

ScriptingObjectPtr MeshCollider_get_sharedMesh(ScriptingObjectPtr self)
{
    // Like the shared material, the mesh is kept as an ID and looked up on each read; the collider
    // holds no pointer that this call could return.
    return GetManagedWrapperForInstanceID(NativeOrRaise<MeshCollider>(self).GetSharedMesh());
}

void MeshCollider_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshCollider& collider = NativeOrRaise<MeshCollider>(self);
    // A null mesh becomes ID 0, just as a null material does, so assigning null clears the
    // reference.
    collider.SetSharedMesh(GetInstanceIDOfWrapper(mesh));
}

bool MeshCollider_get_convex(ScriptingObjectPtr self)
{
    return NativeOrRaise<MeshCollider>(self).GetConvex();
}

void MeshCollider_set_convex(ScriptingObjectPtr self, uint8_t value)
{
    NativeOrRaise<MeshCollider>(self).SetConvex(value != 0);
}

bool MeshCollider_get_inflateMesh(ScriptingObjectPtr self)
{
    return NativeOrRaise<MeshCollider>(self).GetInflateMesh();
}

void MeshCollider_set_inflateMesh(ScriptingObjectPtr self, uint8_t value)
{
    NativeOrRaise<MeshCollider>(self).SetInflateMesh(value != 0);
}

float MeshCollider_get_skinWidth(ScriptingObjectPtr self)
{
    return NativeOrRaise<MeshCollider>(self).GetSkinWidth();
}

void MeshCollider_set_skinWidth(ScriptingObjectPtr self, float value)
{
    // These functions have internal linkage. Only code in this translation unit can name them, so
    // the generated header has to be included below their definitions.
    NativeOrRaise<MeshCollider>(self).SetSkinWidth(value);
}
} // namespace

#include "ColliderBindings.gen.h"
