/*
 * Turns native query results into what scripts receive, and holds the direction test shared by the
 * casts. RaycastHitsToManagedArray writes its elements through StoreManagedRaycastHit, which
 * copies the plain values as bytes and sets the collider reference separately through
 * ManagedColliderOrNull. The reference's position comes from the native struct's layout, so native
 * and managed hits must change together.
 */
#include "Runtime/Physics/Bindings/ManagedQueryResults.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

namespace
{
// Compared with the length itself, not with its square.
constexpr float kShortDirection = 1e-5f;

// Counts the bytes before the native collider pointer, which is also the offset of the managed
// reference.
constexpr size_t kManagedHitValueBytes = offsetof(RaycastHit, collider);
// Stops the build when a field added to or resized in RaycastHit would shift the reference slot.
static_assert(kManagedHitValueBytes == 40, "the managed hit keeps its collider at byte 40");
} // namespace

bool UnitQueryDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = Magnitude(direction);
    // Written as a negated greater-than so that a NaN length is refused too; unit is then left
    // untouched.
    if (!(length > kShortDirection))
        return false;
    // For example (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
    unit = direction / length;
    return true;
}

ScriptingObjectPtr ManagedColliderOrNull(Collider* collider)
{
    return collider != nullptr ? GetOrCreateManagedWrapper(collider) : nullptr;
}

void StoreManagedRaycastHit(const RaycastHit& hit, void* managed)
{
    // The native collider pointer never reaches the managed reference slot, which the collector scans.
    std::memcpy(managed, &hit, kManagedHitValueBytes);
    // The reference goes through the scripting call rather than the byte copy, since the slot must
    // hold a wrapper and not a native address.
    SetScriptingReferenceAt(static_cast<char*>(managed) + kManagedHitValueBytes, ManagedColliderOrNull(hit.collider));
}

void ClearManagedRaycastHitCollider(void* managed)
{
    SetScriptingReferenceAt(static_cast<char*>(managed) + kManagedHitValueBytes, nullptr);
}

ScriptingArrayPtr RaycastHitsToManagedArray(const RaycastHit* hits, uint32_t count)
{
    ScriptingClassPtr hitClass = GetPhysicsScriptingClasses().raycastHit;
    if (hitClass == nullptr)
        return nullptr;
    // The native size serves as the managed element size, here and in the element lookup below, so
    // both strides must agree.
    ScriptingArrayPtr array = NewScriptingArray(hitClass, static_cast<int>(sizeof(RaycastHit)), count);
    for (uint32_t i = 0; i < count; ++i)
        StoreManagedRaycastHit(hits[i], GetScriptingArrayElementPtr(array, static_cast<int>(i), static_cast<int>(sizeof(RaycastHit))));
    return array;
}
