// The internal calls of the Physics class (the physics manager's settings, the ignore rules, manual
// simulation and the scene queries) and of RaycastHit and ContactPoint. Without a physics manager
// the settings answer their neutral values and the queries find nothing.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/ManagedQueryResults.h"
#include "Runtime/Physics/Bindings/PhysicsBindings.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

namespace
{
// Script booleans arrive as a byte, and any nonzero value counts as true: 1 and 2 both give true,
// 0 gives false.
bool IsTrue(uint8_t value)
{
    return value != 0;
}

// Looked up on each call and never cached, so a binding sees the manager that exists at that
// moment. It may be null, which every caller checks.
PhysicsManager* Manager()
{
    return GetPhysicsManagerIfExists();
}

// A single-hit query into the script's hit: its collider cleared first, the whole hit written on
// success.
template<class Query>
bool SingleHit(void* managedHit, Query query)
{
    // Cleared before anything can fail, so a miss or an absent query object leaves no collider
    // from an earlier cast in the script's hit. The other values keep what they held.
    ClearManagedRaycastHitCollider(managedHit);
    PhysicsQuery* physicsQuery = GetPhysicsQuery();
    RaycastHit hit;
    // The query writes into a native local, so a failed one cannot leave a half-written hit in the
    // script's storage.
    if (physicsQuery == nullptr || !query(*physicsQuery, hit))
        return false;
    StoreManagedRaycastHit(hit, managedHit);
    return true;
}

// Runs a query that returns all its hits and converts them to a new managed array. The callback
// must return a reference to a list that outlives the call, because the list is read after the
// callback has ended.
template<class Query>
ScriptingArrayPtr AllHits(Query query)
{
    PhysicsQuery* physicsQuery = GetPhysicsQuery();
    // Without a query object the script gets an empty array rather than null, so it can loop over
    // the result without a check.
    if (physicsQuery == nullptr)
        return RaycastHitsToManagedArray(nullptr, 0);
    // Bound by reference, so the native list is not copied before conversion.
    const dynamic_array<RaycastHit>& hits = query(*physicsQuery);
    return RaycastHitsToManagedArray(hits.data(), static_cast<uint32_t>(hits.size()));
}

// A query into the script's array: at most its length of hits, found into a native buffer (the
// native hit holds a native collider where the managed one holds a reference), then converted.
template<class Query>
int32_t HitsIntoArray(ScriptingArrayPtr results, Query query)
{
    // The script's array length is the capacity: it sizes the buffer and bounds the query.
    const int32_t length = GetScriptingArrayLength(results);
    PhysicsQuery* physicsQuery = GetPhysicsQuery();
    // An empty array ends here, before a buffer is allocated or a query run.
    if (length <= 0 || physicsQuery == nullptr)
        return 0;
    // Temporary memory, released when the function returns; every slot starts as a default hit.
    dynamic_array<RaycastHit> hits(static_cast<size_t>(length), RaycastHit(), kMemTempAlloc);
    uint32_t count = query(*physicsQuery, hits.data(), static_cast<uint32_t>(length));
    // Keeps both loop indices in bounds even if the query reports more than it could store: with
    // length 4 and a reported 6, four hits are converted and 4 is returned.
    if (count > static_cast<uint32_t>(length))
        count = static_cast<uint32_t>(length);
    // Elements from count onwards keep their earlier contents, so a script must read only as many
    // as the returned number.
    for (uint32_t i = 0; i < count; ++i)
        StoreManagedRaycastHit(hits[i], GetScriptingArrayElementPtr(results, static_cast<int>(i), static_cast<int>(sizeof(RaycastHit))));
    return static_cast<int32_t>(count);
}

// Builds an array of collider references, one per native collider and in the same order. A count
// of 0 never reads the pointer, so callers may pass null with it.
ScriptingArrayPtr NewColliderArray(Collider* const* colliders, uint32_t count)
{
    ScriptingClassPtr colliderClass = GetScriptingClassForNativeClass(Collider::GetClassTypeRecord());
    // Null here means that no managed class is mapped to the native collider type, which differs
    // from an empty result.
    if (colliderClass == nullptr)
        return nullptr;
    // Elements are references, so the element size is that of a pointer, unlike the hit arrays,
    // which hold whole structs.
    ScriptingArrayPtr array = NewScriptingArray(colliderClass, static_cast<int>(sizeof(ScriptingObjectPtr)), count);
    // The element type is the base collider class, while each element is the wrapper of that
    // particular collider.
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i), ManagedColliderOrNull(colliders[i]));
    return array;
}

// The collider counterpart of AllHits, with the same demand on the callback: the returned list
// must still exist while it is converted.
template<class Query>
ScriptingArrayPtr AllColliders(Query query)
{
    PhysicsQuery* physicsQuery = GetPhysicsQuery();
    if (physicsQuery == nullptr)
        return NewColliderArray(nullptr, 0);
    const dynamic_array<Collider*>& colliders = query(*physicsQuery);
    return NewColliderArray(colliders.data(), static_cast<uint32_t>(colliders.size()));
}

// The collider counterpart of HitsIntoArray: the script's array sets the capacity, and the result
// is the number of references written.
template<class Query>
int32_t CollidersIntoArray(ScriptingArrayPtr results, Query query)
{
    const int32_t length = GetScriptingArrayLength(results);
    PhysicsQuery* physicsQuery = GetPhysicsQuery();
    if (length <= 0 || physicsQuery == nullptr)
        return 0;
    // Native pointers are gathered apart from the script's array, whose slots may hold only
    // managed references.
    dynamic_array<Collider*> colliders(static_cast<size_t>(length), nullptr, kMemTempAlloc);
    uint32_t count = query(*physicsQuery, colliders.data(), static_cast<uint32_t>(length));
    // The same clamp as for hits: a length of 8 and a reported 10 give 8.
    if (count > static_cast<uint32_t>(length))
        count = static_cast<uint32_t>(length);
    // Slots past count are not cleared, so references from an earlier call remain there.
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(results, static_cast<int>(i), ManagedColliderOrNull(colliders[i]));
    return static_cast<int32_t>(count);
}

// ---------------------------------------------------------------------------------------------
// Settings

void Physics_INTERNAL_get_gravity(Vector3f* value)
{
    // Vectors are returned through a pointer, which is always written: zero gravity stands in when
    // there is no manager.
    const PhysicsManager* manager = Manager();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f::zero;
}

// Without a manager the value is dropped, as in every setter below; it is not kept for a manager
// created later.
void Physics_INTERNAL_set_gravity(const Vector3f* value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetGravity(*value);
}

// A result of 0 can be a real setting or the sign of a missing manager; the script cannot tell
// them apart.
float Physics_get_defaultContactOffset()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

void Physics_set_defaultContactOffset(float value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetDefaultContactOffset(value);
}

float Physics_get_bounceThreshold()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr ? manager->GetBounceThreshold() : 0.0f;
}

void Physics_set_bounceThreshold(float value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetBounceThreshold(value);
}

float Physics_get_sleepThreshold()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr ? manager->GetSleepThreshold() : 0.0f;
}

void Physics_set_sleepThreshold(float value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetSleepThreshold(value);
}

int32_t Physics_get_defaultSolverIterations()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr ? manager->GetDefaultSolverIterations() : 0;
}

// No range check here; the number reaches the manager exactly as the script gave it.
void Physics_set_defaultSolverIterations(int32_t value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetDefaultSolverIterations(value);
}

int32_t Physics_get_defaultSolverVelocityIterations()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr ? manager->GetDefaultSolverVelocityIterations() : 0;
}

void Physics_set_defaultSolverVelocityIterations(int32_t value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetDefaultSolverVelocityIterations(value);
}

// The boolean settings read false without a manager, because the null test ends the expression
// before the getter is called.
bool Physics_get_queriesHitTriggers()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr && manager->GetQueriesHitTriggers();
}

void Physics_set_queriesHitTriggers(uint8_t value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetQueriesHitTriggers(IsTrue(value));
}

bool Physics_get_queriesHitBackfaces()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr && manager->GetQueriesHitBackfaces();
}

void Physics_set_queriesHitBackfaces(uint8_t value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetQueriesHitBackfaces(IsTrue(value));
}

bool Physics_get_autoSimulation()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr && manager->GetAutoSimulation();
}

void Physics_set_autoSimulation(uint8_t value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetAutoSimulation(IsTrue(value));
}

bool Physics_get_autoSyncTransforms()
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr && manager->GetAutoSyncTransforms();
}

void Physics_set_autoSyncTransforms(uint8_t value)
{
    if (PhysicsManager* manager = Manager())
        manager->SetAutoSyncTransforms(IsTrue(value));
}

// Passes an explicit sync request to the manager, whatever the automatic sync setting says.
void Physics_SyncTransforms()
{
    if (PhysicsManager* manager = Manager())
        manager->SyncTransforms();
}

void Physics_Simulate(float step)
{
    PhysicsManager* manager = Manager();
    if (manager == nullptr)
        return;
    // Manual stepping is allowed only while automatic simulation is off; otherwise the script's
    // step would come on top of the manager's own.
    if (manager->GetAutoSimulation())
    {
        // A warning and not an exception: the calling script continues, with the scene unstepped.
        ReportWarning("Physics.Simulate(...) was called but auto simulation is active. You should disable auto simulation first "
                      "before calling this function therefore the simulation was not run.");
        return;
    }
    // The step goes on as given, with no check for zero or negative values here.
    manager->Simulate(step);
}

// The sleep velocities and the obsolete members: kept for old scripts, they read 0 and store
// nothing.
float Physics_ObsoleteValue()
{
    return 0.0f;
}

// The named parameter is cast to void only to keep the compiler from warning that it is unused.
void Physics_IgnoreObsoleteValue(float value)
{
    (void)value;
}

// ---------------------------------------------------------------------------------------------
// Ignore rules

void Physics_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, uint8_t ignore)
{
    // Both colliders are resolved before the manager is looked up, so a bad argument raises even
    // when there is no manager to hold the rule.
    Collider& first = NativeOrRaise<Collider>(collider1);
    Collider& second = NativeOrRaise<Collider>(collider2);
    // The flag works both ways: nonzero asks for the pair to be ignored, 0 asks for the rule to be
    // lifted.
    if (PhysicsManager* manager = Manager())
        manager->IgnoreCollision(first, second, IsTrue(ignore));
}

// Layer numbers are forwarded without a bounds check here.
void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    if (PhysicsManager* manager = Manager())
        manager->IgnoreLayerCollision(layer1, layer2, IsTrue(ignore));
}

// Without a manager the answer is false: no layer pair counts as ignored.
bool Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const PhysicsManager* manager = Manager();
    return manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2);
}

// ---------------------------------------------------------------------------------------------
// Raycasts and casts

bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, void* hitInfo, float maxDistance,
    int32_t layerMask, int32_t triggerMode)
{
    // The ray starts with a zero direction, which the next call replaces with the unit vector, so
    // the ray is used only once that call has returned true.
    PhysicsRay ray{*origin, Vector3f::zero};
    if (!UnitQueryDirection(*direction, ray.direction))
        return false;
    // Capturing by reference is fine because SingleHit runs the callback before it returns, while
    // the ray and the script's pointers are still valid.
    return SingleHit(hitInfo, [&](PhysicsQuery& query, RaycastHit& hit) {
        // The mask arrives signed and is cast to keep its bits: -1 becomes 0xFFFFFFFF, with every
        // bit set.
        return query.Raycast(ray, hit, maxDistance, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

// The form without a hit to fill: it answers only whether something was struck, so it skips
// SingleHit and checks the query object itself.
bool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance,
    int32_t layerMask, int32_t triggerMode)
{
    PhysicsRay ray{*origin, Vector3f::zero};
    PhysicsQuery* query = GetPhysicsQuery();
    // The direction is tested first, and the null test guards the call below.
    if (!UnitQueryDirection(*direction, ray.direction) || query == nullptr)
        return false;
    return query->RaycastTest(ray, maxDistance, static_cast<uint32_t>(layerMask), triggerMode);
}

ScriptingArrayPtr Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance,
    int32_t layerMask, int32_t triggerMode)
{
    PhysicsRay ray{*origin, Vector3f::zero};
    // A direction too short to use gives the same empty array as a query that found nothing.
    if (!UnitQueryDirection(*direction, ray.direction))
        return RaycastHitsToManagedArray(nullptr, 0);
    // The return type is spelled out because a lambda would otherwise return the list by value,
    // leaving AllHits with a copy.
    return AllHits([&](PhysicsQuery& query) -> const dynamic_array<RaycastHit>& {
        return query.RaycastAll(ray, maxDistance, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

int32_t Physics_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptingArrayPtr results,
    float maxDistance, int32_t layerMask, int32_t triggerMode)
{
    PhysicsRay ray{*origin, Vector3f::zero};
    // Returning early leaves the script's array untouched; the 0 tells it that no element is
    // valid.
    if (!UnitQueryDirection(*direction, ray.direction))
        return 0;
    return HitsIntoArray(results, [&](PhysicsQuery& query, RaycastHit* hits, uint32_t capacity) {
        // Here the distance comes last, after the trigger mode, unlike in the other queries. The
        // numeric arguments convert into one another silently, so a swapped order could still
        // compile.
        return query.RaycastNonAlloc(ray, hits, capacity, static_cast<uint32_t>(layerMask), triggerMode, maxDistance);
    });
}

// The two points and the radius describe the capsule; they are passed on as given, and only the
// direction is normalised here.
bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
    void* hitInfo, float maxDistance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    if (!UnitQueryDirection(*direction, unit))
        return false;
    // From here the path is that of the raycast: collider cleared, query run, hit stored on
    // success.
    return SingleHit(hitInfo, [&](PhysicsQuery& query, RaycastHit& hit) {
        return query.CapsuleCast(*point1, *point2, radius, unit, hit, maxDistance, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

ScriptingArrayPtr Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
    const Vector3f* direction, float maxDistance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    if (!UnitQueryDirection(*direction, unit))
        return RaycastHitsToManagedArray(nullptr, 0);
    // As with RaycastAll, the explicit reference type avoids copying the hit list.
    return AllHits([&](PhysicsQuery& query) -> const dynamic_array<RaycastHit>& {
        return query.CapsuleCastAll(*point1, *point2, radius, unit, maxDistance, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

int32_t Physics_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius,
    const Vector3f* direction, ScriptingArrayPtr results, float maxDistance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    if (!UnitQueryDirection(*direction, unit))
        return 0;
    // Capacity is the script's array length, supplied by HitsIntoArray, so the query is told
    // exactly how many hits the buffer holds.
    return HitsIntoArray(results, [&](PhysicsQuery& query, RaycastHit* hits, uint32_t capacity) {
        return query.CapsuleCastNonAlloc(*point1, *point2, radius, unit, hits, capacity, maxDistance,
            static_cast<uint32_t>(layerMask), triggerMode);
    });
}

// This entry takes orientation before direction, while the two box casts below take direction
// first; each order must match its managed declaration.
bool Physics_INTERNAL_CALL_Internal_BoxCast(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation,
    const Vector3f* direction, void* hitInfo, float maxDistance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    if (!UnitQueryDirection(*direction, unit))
        return false;
    return SingleHit(hitInfo, [&](PhysicsQuery& query, RaycastHit& hit) {
        // The native call places the hit between direction and orientation, so the arguments are
        // reordered here.
        return query.BoxCast(*centre, *halfExtents, unit, hit, *orientation, maxDistance, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

ScriptingArrayPtr Physics_INTERNAL_CALL_BoxCastAll(const Vector3f* centre, const Vector3f* halfExtents, const Vector3f* direction,
    const Quaternionf* orientation, float maxDistance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    if (!UnitQueryDirection(*direction, unit))
        return RaycastHitsToManagedArray(nullptr, 0);
    return AllHits([&](PhysicsQuery& query) -> const dynamic_array<RaycastHit>& {
        // The orientation is passed as received; unlike the direction, it is not normalised here.
        return query.BoxCastAll(*centre, *halfExtents, unit, *orientation, maxDistance, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

// The results array sits between direction and orientation in this signature, and the native call
// puts the buffer and its capacity in the same place.
int32_t Physics_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* centre, const Vector3f* halfExtents, const Vector3f* direction,
    ScriptingArrayPtr results, const Quaternionf* orientation, float maxDistance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    if (!UnitQueryDirection(*direction, unit))
        return 0;
    return HitsIntoArray(results, [&](PhysicsQuery& query, RaycastHit* hits, uint32_t capacity) {
        return query.BoxCastNonAlloc(*centre, *halfExtents, unit, hits, capacity, *orientation, maxDistance,
            static_cast<uint32_t>(layerMask), triggerMode);
    });
}

// ---------------------------------------------------------------------------------------------
// Overlaps and checks

ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* centre, float radius, int32_t layerMask, int32_t triggerMode)
{
    // Overlaps have no direction, so there is no early exit here: the query runs whenever the
    // query object exists.
    return AllColliders([&](PhysicsQuery& query) -> const dynamic_array<Collider*>& {
        return query.OverlapSphere(*centre, radius, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

// Takes half extents, so a box 2 units wide is passed as 1 on that axis.
ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapBox(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation,
    int32_t layerMask, int32_t triggerMode)
{
    return AllColliders([&](PhysicsQuery& query) -> const dynamic_array<Collider*>& {
        return query.OverlapBox(*centre, *halfExtents, *orientation, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

// The capsule is given by two points and a radius, as in the capsule casts, but it stays in place.
ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask,
    int32_t triggerMode)
{
    return AllColliders([&](PhysicsQuery& query) -> const dynamic_array<Collider*>& {
        return query.OverlapCapsule(*point0, *point1, radius, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

int32_t Physics_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* centre, float radius, ScriptingArrayPtr results, int32_t layerMask,
    int32_t triggerMode)
{
    // The buffer handed to the callback is native and as long as the script's array; wrappers are
    // looked up only for the colliders found.
    return CollidersIntoArray(results, [&](PhysicsQuery& query, Collider** colliders, uint32_t capacity) {
        return query.OverlapSphereNonAlloc(*centre, radius, colliders, capacity, static_cast<uint32_t>(layerMask), triggerMode);
    });
}

int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* centre, const Vector3f* halfExtents, ScriptingArrayPtr results,
    const Quaternionf* orientation, int32_t layerMask, int32_t triggerMode)
{
    return CollidersIntoArray(results, [&](PhysicsQuery& query, Collider** colliders, uint32_t capacity) {
        // The buffer and its capacity come before the orientation in the native call, following
        // the order of this function's own parameters.
        return query.OverlapBoxNonAlloc(*centre, *halfExtents, colliders, capacity, *orientation, static_cast<uint32_t>(layerMask),
            triggerMode);
    });
}

int32_t Physics_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius,
    ScriptingArrayPtr results, int32_t layerMask, int32_t triggerMode)
{
    // The returned count is the only sign of how much was found; a full array may mean that more
    // colliders overlap than it could hold.
    return CollidersIntoArray(results, [&](PhysicsQuery& query, Collider** colliders, uint32_t capacity) {
        return query.OverlapCapsuleNonAlloc(*point0, *point1, radius, colliders, capacity, static_cast<uint32_t>(layerMask),
            triggerMode);
    });
}

// Asks only whether anything overlaps, so no collider list or managed array is built; a missing
// query object reads as no overlap.
bool Physics_INTERNAL_CALL_CheckSphere(const Vector3f* centre, float radius, int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = GetPhysicsQuery();
    return query != nullptr && query->CheckSphere(*centre, radius, static_cast<uint32_t>(layerMask), triggerMode);
}

// The pointers are dereferenced only after the null test has passed, since the and-expression
// stops at the first false.
bool Physics_INTERNAL_CALL_CheckBox(const Vector3f* centre, const Vector3f* halfExtents, const Quaternionf* orientation,
    int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = GetPhysicsQuery();
    return query != nullptr && query->CheckBox(*centre, *halfExtents, *orientation, static_cast<uint32_t>(layerMask), triggerMode);
}

// The same yes-or-no form for a capsule between two points.
bool Physics_INTERNAL_CALL_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = GetPhysicsQuery();
    return query != nullptr && query->CheckCapsule(*start, *end, radius, static_cast<uint32_t>(layerMask), triggerMode);
}

// ---------------------------------------------------------------------------------------------
// Closest point and penetration

// The collider behind a wrapper, or the argument-null exception naming the parameter (a null
// wrapper and a destroyed collider alike).
Collider& ColliderArgumentOrRaise(ScriptingObjectPtr wrapper, const char* parameter)
{
    Collider* collider = NativeOrNull<Collider>(wrapper);
    // The dereference below relies on this call not returning: raising leaves the function.
    if (collider == nullptr)
        RaiseArgumentNullException(parameter);
    return *collider;
}

// The pose comes from the script's arguments and not from the collider's transform, so a script
// can ask about a collider as if it stood elsewhere.
void Physics_INTERNAL_CALL_ClosestPoint(const Vector3f* point, ScriptingObjectPtr collider, const Vector3f* position,
    const Quaternionf* rotation, Vector3f* value)
{
    // Resolved before the query object is fetched, so a bad collider raises in either case.
    const Collider& native = ColliderArgumentOrRaise(collider, "collider");
    // If this is null, the point itself is returned: asking for (1, 2, 3) gives (1, 2, 3).
    PhysicsQuery* query = GetPhysicsQuery();
    *value = query != nullptr ? query->ClosestPoint(*point, native, *position, *rotation) : *point;
}

// Tests two colliders at poses supplied by the script; the direction and distance are results of
// the query.
bool Physics_INTERNAL_CALL_ComputePenetration(ScriptingObjectPtr colliderA, const Vector3f* positionA, const Quaternionf* rotationA,
    ScriptingObjectPtr colliderB, const Vector3f* positionB, const Quaternionf* rotationB, Vector3f* direction, float* distance)
{
    // Checked in parameter order, so when both colliders are missing the exception names
    // colliderA.
    const Collider& first = ColliderArgumentOrRaise(colliderA, "colliderA");
    const Collider& second = ColliderArgumentOrRaise(colliderB, "colliderB");
    PhysicsQuery* query = GetPhysicsQuery();
    // Without a query object this returns false and writes neither output, so they mean something
    // only after true.
    return query != nullptr && query->ComputePenetration(first, *positionA, *rotationA, second, *positionB, *rotationB, *direction, *distance);
}

// ---------------------------------------------------------------------------------------------
// RaycastHit and ContactPoint

void RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(Vector2f* output, ScriptingObjectPtr collider, const Vector2f* barycentric,
    const Vector3f* point, int32_t faceID, int32_t channel)
{
    // A missing or destroyed collider does not raise here, unlike in the two functions above; it
    // gives the zero coordinate, as for a hit that struck nothing.
    const Collider* native = NativeOrNull<Collider>(collider);
    *output = native != nullptr ? CalculateRaycastTexCoord(*native, *barycentric, *point, faceID, channel) : Vector2f::zero;
}

ScriptingObjectPtr ContactPoint_ColliderFromInstanceId(int32_t instanceID)
{
    // An id of 0 stands for no collider and skips the lookup.
    return instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
}

} // namespace

#include "PhysicsBindings.gen.h"
