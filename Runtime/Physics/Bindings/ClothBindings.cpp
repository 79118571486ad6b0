// The internal calls of Cloth. Each resolves its cloth, raising NullReferenceException for a
// destroyed one, and runs one of its operations; the setters clamp through the component and the
// getters answer the stored values. Self-collision is not simulated: its pair answers false and
// keeps nothing, without looking at the cloth. The array getters hand out new arrays, never the
// component's storage.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Physics/Bindings/ClothBindings.h"
#include "Runtime/Physics/Bindings/ClothManagedClasses.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"

namespace
{
// Carries script calls to the native cloth: ClothOrRaise turns the wrapper into a Cloth, and a
// value is then passed on or read back. Arrays take more work. Vectors and coefficients are copied
// as raw elements, which is why the coefficient's size is pinned here. Colliders are exchanged
// with the component as instance IDs, so the getters turn IDs into wrappers and the setters turn
// wrappers into IDs. Sphere pairs add a layout of two references side by side, which the getter
// and the setter must read the same way.
static_assert(sizeof(ClothConstrainCoefficients) == 8, "the scripts' coefficient is two floats");
// A managed sphere pair is two references, first then second.
constexpr int kManagedPairBytes = 2 * sizeof(ScriptingObjectPtr);

Cloth& ClothOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Cloth>(self);
}

// The wrapper of the collider of that ID; null for 0 or an ID that no longer names one.
ScriptingObjectPtr ColliderWrapperOrNull(int32_t id, const TypeRecord* type)
{
    // ID 0 means no collider and is answered without a lookup.
    if (id == 0)
        return nullptr;
    return GetOrCreateManagedWrapper(ResolveReferenceOfClass(id, type));
}

// Copies the reference out with memcpy, so the slot can be a plain address inside a managed pair.
// It only reads; storing into a pair goes through SetScriptingReferenceAt.
ScriptingObjectPtr ReferenceAt(const void* slot)
{
    ScriptingObjectPtr object = nullptr;
    std::memcpy(&object, slot, sizeof(object));
    return object;
}

ScriptingArrayPtr Vector3ArrayOf(const dynamic_array<Vector3f>& values)
{
    return NewScriptingArrayFrom(GetCoreScriptingClasses().Class(kCoreRowVector3), values.data(), static_cast<int32_t>(values.size()));
}

float Cloth_get_sleepThreshold(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetSleepThreshold();
}

void Cloth_set_sleepThreshold(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetSleepThreshold(value);
}

float Cloth_get_bendingStiffness(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetBendingStiffness();
}

void Cloth_set_bendingStiffness(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetBendingStiffness(value);
}

float Cloth_get_stretchingStiffness(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetStretchingStiffness();
}

void Cloth_set_stretchingStiffness(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetStretchingStiffness(value);
}

float Cloth_get_damping(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetDamping();
}

void Cloth_set_damping(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetDamping(value);
}

void Cloth_INTERNAL_get_externalAcceleration(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ClothOrRaise(self).GetExternalAcceleration();
}

void Cloth_INTERNAL_set_externalAcceleration(ScriptingObjectPtr self, const Vector3f* value)
{
    ClothOrRaise(self).SetExternalAcceleration(*value);
}

void Cloth_INTERNAL_get_randomAcceleration(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ClothOrRaise(self).GetRandomAcceleration();
}

void Cloth_INTERNAL_set_randomAcceleration(ScriptingObjectPtr self, const Vector3f* value)
{
    ClothOrRaise(self).SetRandomAcceleration(*value);
}

bool Cloth_get_useGravity(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetUseGravity();
}

void Cloth_set_useGravity(ScriptingObjectPtr self, bool value)
{
    ClothOrRaise(self).SetUseGravity(value);
}

bool Cloth_get_selfCollision(ScriptingObjectPtr)
{
    return false;
}

void Cloth_set_selfCollision(ScriptingObjectPtr, bool) {}

bool Cloth_get_enabled(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetEnabled();
}

void Cloth_set_enabled(ScriptingObjectPtr self, bool value)
{
    ClothOrRaise(self).SetEnabled(value);
}

// One entry per welded particle, in the cloth frame.
ScriptingArrayPtr Cloth_get_vertices(ScriptingObjectPtr self)
{
    return Vector3ArrayOf(ClothOrRaise(self).GetParticlePositions());
}

ScriptingArrayPtr Cloth_get_normals(ScriptingObjectPtr self)
{
    return Vector3ArrayOf(ClothOrRaise(self).GetParticleNormals());
}

float Cloth_get_friction(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetFriction();
}

void Cloth_set_friction(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetFriction(value);
}

float Cloth_get_collisionMassScale(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetCollisionMassScale();
}

void Cloth_set_collisionMassScale(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetCollisionMassScale(value);
}

// The old float forms of two switches: any value but 0 turns them on.
float Cloth_get_useContinuousCollision(ScriptingObjectPtr self)
{
    // The component answers a bool, so the number a script wrote is not kept: 0.25 reads back as
    // 1.
    return ClothOrRaise(self).GetUseContinuousCollision() ? 1.0f : 0.0f;
}

void Cloth_set_useContinuousCollision(ScriptingObjectPtr self, float value)
{
    // The comparison is with exactly 0, so negative values and NaN turn the switch on as well.
    ClothOrRaise(self).SetUseContinuousCollision(value != 0.0f);
}

// Reads the same switch as the float form above: after 0.25 is written there this answers true,
// and after false is written here the float form answers 0.
bool Cloth_get_enableContinuousCollision(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetUseContinuousCollision();
}

void Cloth_set_enableContinuousCollision(ScriptingObjectPtr self, bool value)
{
    ClothOrRaise(self).SetUseContinuousCollision(value);
}

float Cloth_get_useVirtualParticles(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetUseVirtualParticles() ? 1.0f : 0.0f;
}

void Cloth_set_useVirtualParticles(ScriptingObjectPtr self, float value)
{
    // Same rule as the continuous collision switch: 0.5 and -1 turn it on, 0 turns it off.
    ClothOrRaise(self).SetUseVirtualParticles(value != 0.0f);
}

void Cloth_INTERNAL_CALL_ClearTransformMotion(ScriptingObjectPtr self)
{
    ClothOrRaise(self).ClearTransformMotion();
}

ScriptingArrayPtr Cloth_get_coefficients(ScriptingObjectPtr self)
{
    // Refers to the component's own list and is used just until the copy below is made. The cloth
    // is resolved first, so a destroyed one raises even when the managed class is absent.
    const dynamic_array<ClothConstrainCoefficients>& coefficients = ClothOrRaise(self).GetCoefficients();
    ScriptingClassPtr klass = GetClothManagedClasses().clothSkinningCoefficient;
    // Without the managed class no array can be made, so the script gets null, which is not the
    // same answer as an array of length 0.
    if (klass == nullptr)
        return nullptr;
    return NewScriptingArrayFrom(klass, coefficients.data(), static_cast<int32_t>(coefficients.size()));
}

// The new values take effect at the next skinning exchange; which particles are fixed changes only
// when the cloth is built again.
void Cloth_set_coefficients(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    int32_t count = 0;
    // Points at the managed array's elements without copying them, which works because the managed
    // and native coefficients are both two floats. The call also fills in count.
    const ClothConstrainCoefficients* coefficients = ScriptingArrayElements<ClothConstrainCoefficients>(values, count);
    Cloth& cloth = ClothOrRaise(self);
    // SetCoefficients gets a pointer and no length, so the length has to be settled here. With 120
    // coefficients stored, an array of 119 or 121 is reported and the old values stay.
    if (static_cast<size_t>(count) != cloth.GetCoefficients().size())
    {
        ReportError("Number of coefficients must match number of vertices!");
        return;
    }
    cloth.SetCoefficients(coefficients);
}

float Cloth_get_worldVelocityScale(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetWorldVelocityScale();
}

void Cloth_set_worldVelocityScale(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetWorldVelocityScale(value);
}

float Cloth_get_worldAccelerationScale(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetWorldAccelerationScale();
}

void Cloth_set_worldAccelerationScale(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetWorldAccelerationScale(value);
}

void Cloth_SetEnabledFading(ScriptingObjectPtr self, bool enabled, float time)
{
    ClothOrRaise(self).SetEnabledFading(enabled, time);
}

float Cloth_get_clothSolverFrequency(ScriptingObjectPtr self)
{
    return ClothOrRaise(self).GetSolverFrequency();
}

void Cloth_set_clothSolverFrequency(ScriptingObjectPtr self, float value)
{
    ClothOrRaise(self).SetSolverFrequency(value);
}

ScriptingArrayPtr Cloth_get_capsuleColliders(ScriptingObjectPtr self)
{
    const dynamic_array<ClothCapsuleColliderReference>& capsules = ClothOrRaise(self).GetCapsuleColliders();
    ScriptingClassPtr klass = GetPhysicsScriptingClasses().capsuleCollider;
    if (klass == nullptr)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(capsules.size());
    ScriptingArrayPtr array = NewScriptingArray(klass, sizeof(ScriptingObjectPtr), count);
    // An entry keeps its index even when its collider is gone: of three capsules with the second
    // destroyed, the script gets a wrapper, null and a wrapper.
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i),
            ColliderWrapperOrNull(capsules[i].collider, CapsuleCollider::GetClassTypeRecord()));
    return array;
}

void Cloth_set_capsuleColliders(ScriptingObjectPtr self, ScriptingArrayPtr colliders)
{
    // Tested ahead of the cloth, so a null array raises this message even when the cloth is
    // destroyed too. The code below counts on the raise not returning.
    if (colliders == nullptr)
        RaiseNullReferenceExceptionMessage("capsuleColliders array is null");
    Cloth& cloth = ClothOrRaise(self);
    const int32_t count = GetScriptingArrayLength(colliders);
    // This buffer goes when the function returns, so SetCapsuleColliders has to take the IDs
    // during the call and must not keep the pointer.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Left uninitialized because the loop writes every entry. The test keeps a count below zero
    // from turning into a huge size_t.
    ids.resize_uninitialized(count > 0 ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = GetInstanceIDOfWrapper(GetScriptingArrayElementObject(colliders, static_cast<int>(i)));
    cloth.SetCapsuleColliders(ids.data(), ids.size());
}

ScriptingArrayPtr Cloth_get_sphereColliders(ScriptingObjectPtr self)
{
    const dynamic_array<ClothSphereColliderPair>& pairs = ClothOrRaise(self).GetSphereColliders();
    ScriptingClassPtr klass = GetClothManagedClasses().clothSphereColliderPair;
    if (klass == nullptr)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(pairs.size());
    // Pairs lie inline in the array, so an element is two references wide: where a pointer is 8
    // bytes, pair 2 starts at byte 32 and its second reference at byte 40.
    ScriptingArrayPtr array = NewScriptingArray(klass, kManagedPairBytes, count);
    const TypeRecord* sphere = SphereCollider::GetClassTypeRecord();
    for (uint32_t i = 0; i < count; ++i)
    {
        char* element = static_cast<char*>(GetScriptingArrayElementPtr(array, static_cast<int>(i), kManagedPairBytes));
        // The two halves are looked up separately, so a pair whose second sphere is gone still
        // comes back with its first wrapper and a null.
        SetScriptingReferenceAt(element, ColliderWrapperOrNull(pairs[i].first, sphere));
        SetScriptingReferenceAt(element + sizeof(ScriptingObjectPtr), ColliderWrapperOrNull(pairs[i].second, sphere));
    }
    return array;
}

void Cloth_set_sphereColliders(ScriptingObjectPtr self, ScriptingArrayPtr pairs)
{
    if (pairs == nullptr)
        RaiseNullReferenceExceptionMessage("sphereColliders array is null");
    Cloth& cloth = ClothOrRaise(self);
    const int32_t count = GetScriptingArrayLength(pairs);
    dynamic_array<ClothSphereColliderPair> stored(kMemTempAlloc);
    stored.resize_uninitialized(count > 0 ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < stored.size(); ++i)
    {
        // The element size and the offset of the second reference have to match the getter's, or
        // halves of neighbouring pairs would be mixed.
        const char* element = static_cast<const char*>(GetScriptingArrayElementPtr(pairs, static_cast<int>(i), kManagedPairBytes));
        stored[i].first = GetInstanceIDOfWrapper(ReferenceAt(element));
        stored[i].second = GetInstanceIDOfWrapper(ReferenceAt(element + sizeof(ScriptingObjectPtr)));
    }
    // An empty array arrives here with size 0 and is still passed on to the cloth, not skipped. As
    // with the capsules, the buffer lasts only for this call.
    cloth.SetSphereColliders(stored.data(), stored.size());
}
} // namespace

#include "ClothBindings.gen.h"
