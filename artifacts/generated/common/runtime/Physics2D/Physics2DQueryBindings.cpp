// The Physics2D class's world queries and contact look-ups. Casts come in three forms: single (the
// nearest hit into the caller's record, left as it was without one), caller-array (at most the
// array's length of hits, collected natively and stored with barriered reference stores; an empty
// or null array answers 0 without a query) and all (a new array of exactly the hits). Overlaps
// always collect every collider and copy what fits. These pass no ignored collider, no forced start
// test and keep sibling colliders.
#include <cmath>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ManagedQueryResults2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactQueries.h"
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"
#include "Runtime/2D/Physics/Queries/RayQueries2D.h"
#include "Runtime/2D/Physics/Queries/ShapeCastQueries2D.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// A capacity-1 collector into the caller's record: converted only when it found a hit.
template<class Collector>
void Physics2DSingleHit(RaycastHit2D* managedHit, Collector collector)
{
    // The collector fills this local and the caller's record is written by
    // StoreManagedRaycastHit2D alone, so nothing a failed query leaves behind can reach the
    // script.
    RaycastHit2D hit;
    if (collector(&hit, 1) == 1)
        StoreManagedRaycastHit2D(hit, managedHit);
}

// Takes the same kind of collector as Physics2DSingleHit, a callable given an output buffer and
// its capacity. The same query lambda therefore serves both forms: n is 1 there and the managed
// array's length here.
template<class Collector>
int32_t Physics2DHitsIntoArray(ScriptingArrayPtr results, Collector collector)
{
    return CollectHitsIntoManagedArray(results, GetScriptingArrayLength(results), collector);
}

// The collector here is given a list instead of a buffer with a capacity, so the query decides how
// many hits there are. The managed array is made only after the query has finished, when its exact
// length is known.
template<class Collector>
ScriptingArrayPtr Physics2DAllHits(Collector collector)
{
    // The list lives in temporary memory for this call only. Its hits must be turned into managed
    // records before the function returns, as the next two steps do.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    collector(hits);
    return NewManagedRaycastHit2DArray(hits.data(), static_cast<int32_t>(hits.size()));
}

// The collider counterpart of Physics2DAllHits. The native pointers stay in the temporary list,
// and what is returned is built from that list before it is destroyed.
template<class Collector>
ScriptingArrayPtr Physics2DAllColliders(Collector collector)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    collector(colliders);
    return NewManagedCollider2DArray(colliders);
}

// The array's length does not limit the query. With 7 colliders found and room for 3, all 7 are
// gathered and StoreManagedColliders2D then works out what to store and return, so a shorter array
// does not make the call cheaper.
template<class Collector>
int32_t Physics2DCollidersIntoArray(ScriptingArrayPtr results, Collector collector)
{
    // Leaving here means the collector never runs. That matters to callers whose lambda also
    // resolves a native object, such as the contact look-ups at the end, because those look-ups
    // are skipped too.
    if (GetScriptingArrayLength(results) <= 0)
        return 0;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    collector(colliders);
    return StoreManagedColliders2D(colliders, results);
}

// The axis-aligned box of two corners given in any order.
void Physics2DAreaBox(const Vector2f& a, const Vector2f& b, Vector2f& centre, Vector2f& size)
{
    // The corners (4, 1) and (0, 3) give the centre (2, 2) and, on the next line, the size (4, 2).
    // Swapping the corners gives the same two results.
    centre = Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    // The absolute difference keeps both extents from going negative when the first corner lies
    // right of or above the second. Two equal corners give a size of zero, which goes on to the
    // box query as it is.
    size = Vector2f(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}
} // namespace

// The lambda captures the parameters by reference and reads through the pointers only when the
// helper calls it. This is sound because the helper calls it before returning; a collector that
// was kept for later would refer to dead parameters.
void Physics2D_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end,
    const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit)
{
    Physics2DSingleHit(raycastHit, [&](RaycastHit2D* out, int32_t n) {
        // The filter pointer has the native type but is not used directly: each query converts it
        // with FromScriptRecord first. The null is the ignored collider and the false is the start
        // test.
        return Physics2DQueries::Linecast(*start, *end, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

// Runs LinecastAll rather than Linecast with a large buffer, so no upper bound on the hits has to
// be chosen here.
ScriptingArrayPtr Physics2D_INTERNAL_CALL_LinecastAll(const Vector2f* start, const Vector2f* end, const QueryFilter2D* contactFilter)
{
    return Physics2DAllHits([&](dynamic_array<RaycastHit2D>& hits) {
        Physics2DQueries::LinecastAll(*start, *end, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, hits);
    });
}

// Differs from the single linecast only in the helper it uses. A change to the query's arguments
// has to be made in both, or the two forms stop agreeing on what counts as a hit.
int32_t Physics2D_INTERNAL_CALL_LinecastNonAlloc(const Vector2f* start, const Vector2f* end,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results)
{
    return Physics2DHitsIntoArray(results, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::Linecast(*start, *end, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction,
    const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float distance)
{
    Physics2DSingleHit(raycastHit, [&](RaycastHit2D* out, int32_t n) {
        // Raycast takes the distance before the capacity, while GetRayIntersection takes the
        // capacity before the distance. One is a float and the other an integer, and C++ converts
        // between them implicitly, so a swapped pair would compile and quietly change both the
        // reach and the number of hits.
        return Physics2DQueries::Raycast(*origin, *direction, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, distance, n);
    });
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction,
    const QueryFilter2D* contactFilter, float distance)
{
    return Physics2DAllHits([&](dynamic_array<RaycastHit2D>& hits) {
        // The list form has no capacity argument, so the distance comes last here, after the list.
        Physics2DQueries::RaycastAll(*origin, *direction, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, hits, distance);
    });
}

// Here n is the array's length, so for an array of 8 the ray query is given a capacity of 8, where
// the single form gives it 1.
int32_t Physics2D_INTERNAL_CALL_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance)
{
    return Physics2DHitsIntoArray(results, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::Raycast(*origin, *direction, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, distance, n);
    });
}

// The binding receives the radius and the distance at the end, but the query wants the radius
// straight after the origin and the distance after the direction. Both are floats, so the compiler
// would not notice an exchange.
void Physics2D_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, const Vector2f* direction,
    const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float radius, float distance)
{
    Physics2DSingleHit(raycastHit, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::CircleCast(*origin, radius, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_CircleCastAll(const Vector2f* origin, const Vector2f* direction,
    const QueryFilter2D* contactFilter, float radius, float distance)
{
    return Physics2DAllHits([&](dynamic_array<RaycastHit2D>& hits) {
        // The sweep arguments are in the same order as in the capacity form; only the output
        // differs, with one list in place of the buffer and its capacity.
        Physics2DQueries::CircleCastAll(*origin, radius, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, hits);
    });
}

int32_t Physics2D_INTERNAL_CALL_CircleCastNonAlloc(const Vector2f* origin, const Vector2f* direction,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float radius, float distance)
{
    return Physics2DHitsIntoArray(results, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::CircleCast(*origin, radius, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

// The angle turns the box and the direction moves it, so the two are independent: the query takes
// the angle next to the size and the distance next to the direction. Angle and distance are
// neighbouring floats in this signature and are easily exchanged.
void Physics2D_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, const Vector2f* direction,
    const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float angle, float distance)
{
    Physics2DSingleHit(raycastHit, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::BoxCast(*origin, *size, angle, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_BoxCastAll(const Vector2f* origin, const Vector2f* size,
    const Vector2f* direction, const QueryFilter2D* contactFilter, float angle, float distance)
{
    return Physics2DAllHits([&](dynamic_array<RaycastHit2D>& hits) {
        Physics2DQueries::BoxCastAll(*origin, *size, angle, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, hits);
    });
}

// Shares its query with the single box cast, so a script that goes from one hit to an array of
// hits keeps the same box, filter and reach.
int32_t Physics2D_INTERNAL_CALL_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, const Vector2f* direction,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle, float distance)
{
    return Physics2DHitsIntoArray(results, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::BoxCast(*origin, *size, angle, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

// Two parameters speak of a direction. capsuleDirection is an integer that belongs to the
// capsule's shape and goes on as received, while direction is the vector along which the capsule
// is swept.
void Physics2D_INTERNAL_CALL_Internal_CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection,
    const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float angle, float distance)
{
    Physics2DSingleHit(raycastHit, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_CapsuleCastAll(const Vector2f* origin, const Vector2f* size,
    int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, float angle, float distance)
{
    return Physics2DAllHits([&](dynamic_array<RaycastHit2D>& hits) {
        Physics2DQueries::CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, hits);
    });
}

// The shape's arguments (size, capsuleDirection, angle) stay together and come before the sweep's
// (direction, distance) in the query call, in the same order as in the other two capsule casts.
int32_t Physics2D_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size,
    int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results,
    float angle, float distance)
{
    return Physics2DHitsIntoArray(results, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, false, out, n);
    });
}

// Unlike the casts above, this takes a plain layer mask instead of a filter record, so there is no
// FromScriptRecord step and no start test flag. The ray is handed over as its separate origin and
// direction.
void Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, int32_t layerMask, RaycastHit2D* raycastHit,
    float distance)
{
    Physics2DSingleHit(raycastHit, [&](RaycastHit2D* out, int32_t n) {
        return Physics2DQueries::GetRayIntersection(ray->m_Origin, ray->m_Direction, layerMask, nullptr, out, n, distance);
    });
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, int32_t layerMask, float distance)
{
    return Physics2DAllHits([&](dynamic_array<RaycastHit2D>& hits) {
        Physics2DQueries::GetRayIntersectionAll(ray->m_Origin, ray->m_Direction, layerMask, nullptr, hits, distance);
    });
}

int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, int32_t layerMask, ScriptingArrayPtr results,
    float distance)
{
    return Physics2DHitsIntoArray(results, [&](RaycastHit2D* out, int32_t n) {
        // The capacity comes before the distance here, the reverse of Raycast.
        return Physics2DQueries::GetRayIntersection(ray->m_Origin, ray->m_Direction, layerMask, nullptr, out, n, distance);
    });
}

// The single overlaps return their collider instead of filling a caller's record, so they need
// none of the collector helpers: the query's one result goes directly to ManagedCollider2DOrNull.
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapPoint(const Vector2f* point, const QueryFilter2D* contactFilter)
{
    return ManagedCollider2DOrNull(Physics2DQueries::OverlapPoint(*point, QueryFilter2D::FromScriptRecord(contactFilter), nullptr));
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapPointAll(const Vector2f* point, const QueryFilter2D* contactFilter)
{
    return Physics2DAllColliders([&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapPointAll(*point, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

// Runs the same query as OverlapPointAll, so both forms find the same colliders for the same
// arguments. They differ only in whether the list becomes a new array or goes into the caller's.
int32_t Physics2D_INTERNAL_CALL_OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* contactFilter,
    ScriptingArrayPtr results)
{
    return Physics2DCollidersIntoArray(results, [&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapPointAll(*point, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapCircle(const Vector2f* point, const QueryFilter2D* contactFilter,
    float radius)
{
    return ManagedCollider2DOrNull(Physics2DQueries::OverlapCircle(*point, radius, QueryFilter2D::FromScriptRecord(contactFilter), nullptr));
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapCircleAll(const Vector2f* point, const QueryFilter2D* contactFilter, float radius)
{
    return Physics2DAllColliders([&](dynamic_array<Collider2D*>& found) {
        // The radius follows the centre point here, although the binding receives it last.
        Physics2DQueries::OverlapCircleAll(*point, radius, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

int32_t Physics2D_INTERNAL_CALL_OverlapCircleNonAlloc(const Vector2f* point, const QueryFilter2D* contactFilter,
    ScriptingArrayPtr results, float radius)
{
    return Physics2DCollidersIntoArray(results, [&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapCircleAll(*point, radius, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapBox(const Vector2f* point, const Vector2f* size,
    const QueryFilter2D* contactFilter, float angle)
{
    // The point is passed in the place where the area forms below pass their computed centre. The
    // angle is the script's own, where those pass 0.
    return ManagedCollider2DOrNull(Physics2DQueries::OverlapBox(*point, *size, angle, QueryFilter2D::FromScriptRecord(contactFilter), nullptr));
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapBoxAll(const Vector2f* point, const Vector2f* size,
    const QueryFilter2D* contactFilter, float angle)
{
    return Physics2DAllColliders([&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapBoxAll(*point, *size, angle, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

int32_t Physics2D_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle)
{
    return Physics2DCollidersIntoArray(results, [&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapBoxAll(*point, *size, angle, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

// An area has no query of its own. The two corners become a centre and a size, and the box overlap
// runs with an angle of 0, so a change to the box queries also reaches the three area forms.
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapArea(const Vector2f* pointA, const Vector2f* pointB,
    const QueryFilter2D* contactFilter)
{
    Vector2f centre, size;
    Physics2DAreaBox(*pointA, *pointB, centre, size);
    return ManagedCollider2DOrNull(Physics2DQueries::OverlapBox(centre, size, 0.0f, QueryFilter2D::FromScriptRecord(contactFilter), nullptr));
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB,
    const QueryFilter2D* contactFilter)
{
    Vector2f centre, size;
    Physics2DAreaBox(*pointA, *pointB, centre, size);
    // The lambda refers to the local centre and size, which must be computed before the helper is
    // called, since the helper runs the query at once.
    return Physics2DAllColliders([&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapBoxAll(centre, size, 0.0f, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

int32_t Physics2D_INTERNAL_CALL_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results)
{
    Vector2f centre, size;
    Physics2DAreaBox(*pointA, *pointB, centre, size);
    return Physics2DCollidersIntoArray(results, [&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapBoxAll(centre, size, 0.0f, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

// The direction here is the capsule's integer orientation, not a vector, because an overlap does
// not sweep. It is the counterpart of capsuleDirection in the capsule casts.
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapCapsule(const Vector2f* point, const Vector2f* size,
    int32_t direction, const QueryFilter2D* contactFilter, float angle)
{
    return ManagedCollider2DOrNull(Physics2DQueries::OverlapCapsule(*point, *size, direction, angle, QueryFilter2D::FromScriptRecord(contactFilter), nullptr));
}

ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapCapsuleAll(const Vector2f* point, const Vector2f* size,
    int32_t direction, const QueryFilter2D* contactFilter, float angle)
{
    return Physics2DAllColliders([&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapCapsuleAll(*point, *size, direction, angle, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

int32_t Physics2D_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int32_t direction,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle)
{
    return Physics2DCollidersIntoArray(results, [&](dynamic_array<Collider2D*>& found) {
        Physics2DQueries::OverlapCapsuleAll(*point, *size, direction, angle, QueryFilter2D::FromScriptRecord(contactFilter), nullptr, found);
    });
}

// The order of checks decides the outcome. Null arguments raise first, then an empty array answers
// 0, and only then is the collider resolved, so an empty array gives 0 even when the collider has
// no native object left.
int32_t Physics2D_INTERNAL_CALL_OverlapCollider(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter,
    ScriptingArrayPtr results)
{
    RaiseArgumentNullIfNull(collider, "collider");
    RaiseArgumentNullIfNull(results, "results");
    if (GetScriptingArrayLength(results) <= 0)
        return 0;
    Collider2D& native = NativeOrRaise<Collider2D>(collider);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // In this query the null comes before the filter, whereas in the other overlaps it comes
    // after.
    Physics2DQueries::OverlapCollider(native, nullptr, QueryFilter2D::FromScriptRecord(contactFilter), colliders);
    return StoreManagedColliders2D(colliders, results);
}

// The managed array itself goes to the contact query, which fills it and supplies the returned
// count. No collider list is built here because the results are contacts rather than colliders.
int32_t Physics2D_INTERNAL_CALL_GetColliderContacts(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter,
    ScriptingArrayPtr results)
{
    RaiseArgumentNullIfNull(collider, "collider");
    RaiseArgumentNullIfNull(results, "results");
    if (GetScriptingArrayLength(results) <= 0)
        return 0;
    // NativeOrNull does not raise as NativeOrRaise does in OverlapCollider: a collider without a
    // native object reaches the query as null.
    return Physics2DContactQueries::GetColliderContacts(NativeOrNull<Collider2D>(collider), QueryFilter2D::FromScriptRecord(contactFilter), results);
}

int32_t Physics2D_INTERNAL_CALL_GetColliderColliderContacts(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results)
{
    // The checks run in parameter order, so the exception names the first null argument. If
    // collider2 and results are both null, the script is told about collider2.
    RaiseArgumentNullIfNull(collider1, "collider1");
    RaiseArgumentNullIfNull(collider2, "collider2");
    RaiseArgumentNullIfNull(results, "results");
    if (GetScriptingArrayLength(results) <= 0)
        return 0;
    return Physics2DContactQueries::GetColliderColliderContacts(NativeOrNull<Collider2D>(collider1),
        NativeOrNull<Collider2D>(collider2), QueryFilter2D::FromScriptRecord(contactFilter), results);
}

// Follows the same steps as GetColliderContacts, with the receiver resolved as a Rigidbody2D.
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContacts(ScriptingObjectPtr rigidbody, const QueryFilter2D* contactFilter,
    ScriptingArrayPtr results)
{
    RaiseArgumentNullIfNull(rigidbody, "rigidbody");
    RaiseArgumentNullIfNull(results, "results");
    if (GetScriptingArrayLength(results) <= 0)
        return 0;
    return Physics2DContactQueries::GetRigidbodyContacts(NativeOrNull<Rigidbody2D>(rigidbody), QueryFilter2D::FromScriptRecord(contactFilter), results);
}

int32_t Physics2D_INTERNAL_CALL_GetColliderContactsCollidersOnly(ScriptingObjectPtr collider,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results)
{
    RaiseArgumentNullIfNull(collider, "collider");
    // The helper looks only at the array's length, so a null array has to be refused here to be
    // reported as an error and not pass for one without room.
    RaiseArgumentNullIfNull(results, "results");
    return Physics2DCollidersIntoArray(results, [&](dynamic_array<Collider2D*>& found) {
        // The collider is resolved inside the lambda, so this happens only when the array has room
        // for a result.
        Physics2DContactQueries::GetColliderContactColliders(NativeOrNull<Collider2D>(collider), QueryFilter2D::FromScriptRecord(contactFilter), found);
    });
}

int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(ScriptingObjectPtr rigidbody,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results)
{
    // Both references are checked before the helper runs, so a null rigidbody raises even when the
    // array is empty.
    RaiseArgumentNullIfNull(rigidbody, "rigidbody");
    RaiseArgumentNullIfNull(results, "results");
    return Physics2DCollidersIntoArray(results, [&](dynamic_array<Collider2D*>& found) {
        Physics2DContactQueries::GetRigidbodyContactColliders(NativeOrNull<Rigidbody2D>(rigidbody), QueryFilter2D::FromScriptRecord(contactFilter), found);
    });
}
