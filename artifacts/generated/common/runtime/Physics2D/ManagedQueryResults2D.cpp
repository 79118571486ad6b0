/*
 * Copies native query results into managed storage, as single hits, new arrays or arrays supplied
 * by a script. Hits are split: the plain values are copied as bytes, and the collider is turned
 * into a wrapper and stored as a reference. The array functions build on the single-element ones,
 * so this split is made in one place.
 */
#include "artifacts/generated/common/runtime/Physics2D/ManagedQueryResults2D.h"

#include <cstring>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Module/Physics2DScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The hit's values before its collider.
constexpr size_t kManagedHit2DValueBytes = offsetof(RaycastHit2D, collider);
// Stops the build when a change to RaycastHit2D moves the collider away from byte 32, where the
// reference store below writes.
static_assert(kManagedHit2DValueBytes == 32, "the managed hit keeps its collider reference last");
} // namespace

ScriptingObjectPtr ManagedCollider2DOrNull(Collider2D* collider)
{
    return collider != nullptr ? GetOrCreateManagedWrapper(collider) : nullptr;
}

void StoreManagedRaycastHit2D(const RaycastHit2D& hit, void* managed)
{
    // Stops short of the collider, so the native pointer is not copied.
    std::memcpy(managed, &hit, kManagedHit2DValueBytes);
    SetScriptingReferenceAt(static_cast<char*>(managed) + kManagedHit2DValueBytes, ManagedCollider2DOrNull(hit.collider));
}

void StoreManagedRaycastHits2D(const RaycastHit2D* hits, int32_t count, ScriptingArrayPtr array)
{
    for (int32_t i = 0; i < count; ++i)
        StoreManagedRaycastHit2D(hits[i], GetScriptingArrayElementPtr(array, i, static_cast<int>(sizeof(RaycastHit2D))));
}

ScriptingArrayPtr NewManagedRaycastHit2DArray(const RaycastHit2D* hits, int32_t count)
{
    ScriptingClassPtr hitClass = GetPhysics2DScriptingClasses().raycastHit2D;
    if (hitClass == nullptr)
        return nullptr;
    // A negative count becomes 0 before the cast; otherwise -1 would turn into a length of
    // 4294967295.
    const uint32_t length = count > 0 ? static_cast<uint32_t>(count) : 0u;
    ScriptingArrayPtr array = NewScriptingArray(hitClass, static_cast<int>(sizeof(RaycastHit2D)), length);
    StoreManagedRaycastHits2D(hits, static_cast<int32_t>(length), array);
    return array;
}

ScriptingArrayPtr NewManagedCollider2DArray(const dynamic_array<Collider2D*>& colliders)
{
    ScriptingClassPtr colliderClass = GetScriptingClassForNativeClass(Collider2D::GetClassTypeRecord());
    if (colliderClass == nullptr)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(colliders.size());
    // Elements are references, so the element size is that of a pointer and not of a collider.
    ScriptingArrayPtr array = NewScriptingArray(colliderClass, static_cast<int>(sizeof(ScriptingObjectPtr)), count);
    for (size_t i = 0; i < colliders.size(); ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i), ManagedCollider2DOrNull(colliders[i]));
    return array;
}

int32_t StoreManagedColliders2D(const dynamic_array<Collider2D*>& colliders, ScriptingArrayPtr array)
{
    const int32_t length = GetScriptingArrayLength(array);
    int32_t count = static_cast<int32_t>(colliders.size());
    // With 5 colliders and an array of 3, count becomes 3 and the last two are dropped.
    if (count > length)
        count = length;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(array, i, ManagedCollider2DOrNull(colliders[static_cast<size_t>(i)]));
    return count;
}
