#pragma once
// What the query bindings of every physics family share: the rule for a direction too short to
// point, and the managed forms of hits and colliders. The managed RaycastHit is the native one's 40
// bytes of values followed by a collider reference where the native hit keeps its collider
// pointer. Main thread, in an internal call.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Collider;
struct RaycastHit;

/// The unit direction, or false for a direction of length 1e-5 or less: the queries along it find
/// nothing.
bool UnitQueryDirection(const Vector3f& direction, Vector3f& unit);
/// The collider's wrapper; null for null.
ScriptingObjectPtr ManagedColliderOrNull(Collider* collider);
/// Writes the hit into a managed RaycastHit's storage (an out parameter or an array element).
void StoreManagedRaycastHit(const RaycastHit& hit, void* managed);
/// Clears the collider of a managed RaycastHit's storage, leaving its values.
void ClearManagedRaycastHitCollider(void* managed);
/// A new RaycastHit array of exactly `count` converted hits; null when the physics assembly lacks
/// the RaycastHit class.
ScriptingArrayPtr RaycastHitsToManagedArray(const RaycastHit* hits, uint32_t count);
