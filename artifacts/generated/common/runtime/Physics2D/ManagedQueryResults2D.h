#pragma once
// Hits and colliders of the 2D queries on their way to scripts. A native hit ends in the native
// collider where the managed hit holds a reference that the collector scans, so hits are collected
// into native storage and each managed slot is written with the runtime's barriered reference
// store: a native pointer never sits in a managed reference slot, and a collection that runs while
// a wrapper is created sees only references. Main thread, inside an internal call.
#include <cstdint>

#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Collider2D;

/// The hits that fit on the stack of a caller-array query; larger arrays use a temporary block.
inline constexpr int32_t kManagedHit2DStackCapacity = 64;

/// The collider's wrapper; null for null.
ScriptingObjectPtr ManagedCollider2DOrNull(Collider2D* collider);
/// Writes the hit into a managed RaycastHit2D's storage (an out parameter or an array element).
void StoreManagedRaycastHit2D(const RaycastHit2D& hit, void* managed);
/// Writes the first `count` hits into the first elements of a managed RaycastHit2D array.
void StoreManagedRaycastHits2D(const RaycastHit2D* hits, int32_t count, ScriptingArrayPtr array);
/// A new RaycastHit2D array of exactly `count` converted hits (empty for none); null when the
/// module's assembly lacks the class.
ScriptingArrayPtr NewManagedRaycastHit2DArray(const RaycastHit2D* hits, int32_t count);
/// A new Collider2D array of exactly the colliders' wrappers; null while no managed class stands
/// for Collider2D.
ScriptingArrayPtr NewManagedCollider2DArray(const dynamic_array<Collider2D*>& colliders);
/// Stores the first min(found, length) colliders' wrappers into a managed Collider2D array and
/// answers that number.
int32_t StoreManagedColliders2D(const dynamic_array<Collider2D*>& colliders, ScriptingArrayPtr array);

/// Runs a capacity-limited collector into native scratch of `capacity` hits (on the stack up to
/// kManagedHit2DStackCapacity) and stores what it wrote into the managed array; answers the count.
template<class Collector>
int32_t CollectHitsIntoManagedArray(ScriptingArrayPtr results, int32_t capacity, Collector collector)
{
    if (capacity <= 0)
        return 0;
    // Raw storage: the collector writes every record it reports, so nothing is initialised twice.
    alignas(RaycastHit2D) unsigned char stackHits[sizeof(RaycastHit2D) * kManagedHit2DStackCapacity];
    dynamic_array<RaycastHit2D> heapHits(kMemTempAlloc);
    RaycastHit2D* hits = reinterpret_cast<RaycastHit2D*>(stackHits);
    if (capacity > kManagedHit2DStackCapacity)
    {
        heapHits.resize_initialized(static_cast<size_t>(capacity));
        hits = heapHits.data();
    }
    int32_t count = collector(hits, capacity);
    if (count > capacity)
        count = capacity;
    if (count < 0)
        count = 0;
    StoreManagedRaycastHits2D(hits, count, results);
    return count;
}
