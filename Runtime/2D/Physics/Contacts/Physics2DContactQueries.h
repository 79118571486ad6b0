#pragma once
// Which colliders touch, and where, answered from the contact records the manager keeps between
// steps (Physics2DContactMap.h): these never run the solver and never change a record. Every query
// narrows by its own normalised copy of the caller's filter; normals are tested as seen from the
// queried collider or rigid body. Null subjects answer false or 0. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Collider2D;
class Rigidbody2D;
struct ContactPoint2D;
struct QueryFilter2D;

namespace Physics2DContactQueries
{
/// A record of the collider's that is enabled and entering or staying (triggers only with
/// includeTriggers), whose other collider passes the layer and depth tests, and that is a trigger,
/// or is not normal-filtered, or has a point set whose normal towards the collider passes.
bool IsTouchingWithFilter(const Collider2D* collider, const QueryFilter2D& filter);
/// A touching record of the collider's whose other collider's layer is in the mask (triggers too).
bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask);
/// The pair's record exists and is touching (triggers too); false for the same collider twice.
bool IsTouchingPair(const Collider2D* collider, const Collider2D* other);
/// IsTouchingPair, the layer and depth tests on the pair's collider of the higher instance ID, a
/// trigger pair answering includeTriggers, and the normal test towards `collider`.
bool IsTouchingPairWithFilter(const Collider2D* collider, const Collider2D* other, const QueryFilter2D& filter);

/// The contact points of the collider's solid pairs, each seen from the collider (normal towards
/// it, the other body's velocity relative to its own), point set by point set: a set goes in whole
/// or writing stops. The number written, at most `capacity`.
int32_t GetColliderContacts(const Collider2D* collider, const QueryFilter2D& filter, ContactPoint2D* out,
    int32_t capacity);
/// The same over the pairs of every collider on the rigid body, seen from the body.
int32_t GetRigidbodyContacts(const Rigidbody2D* rigidbody, const QueryFilter2D& filter, ContactPoint2D* out,
    int32_t capacity);
/// The points of one touching solid pair, seen from `other`; the normal test looks towards
/// `collider`.
int32_t GetColliderColliderContacts(const Collider2D* collider, const Collider2D* other, const QueryFilter2D& filter,
    ContactPoint2D* out, int32_t capacity);

/// The same three writing into a managed ContactPoint2D array: its length is the capacity, so a
/// script can never have more written than the array holds. A null array gets nothing.
int32_t GetColliderContacts(const Collider2D* collider, const QueryFilter2D& filter, ScriptingArrayPtr results);
int32_t GetRigidbodyContacts(const Rigidbody2D* rigidbody, const QueryFilter2D& filter, ScriptingArrayPtr results);
int32_t GetColliderColliderContacts(const Collider2D* collider, const Collider2D* other, const QueryFilter2D& filter,
    ScriptingArrayPtr results);

/// The colliders in contact with the collider (records of any state; triggers with
/// includeTriggers), appended once each; the number appended.
int32_t GetColliderContactColliders(const Collider2D* collider, const QueryFilter2D& filter,
    dynamic_array<Collider2D*>& results);
/// The same for every collider on the rigid body.
int32_t GetRigidbodyContactColliders(const Rigidbody2D* rigidbody, const QueryFilter2D& filter,
    dynamic_array<Collider2D*>& results);
} // namespace Physics2DContactQueries
