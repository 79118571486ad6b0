// The physics query object's shape casts, overlaps and overlap checks.
#include <cmath>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Queries/PhysicsQueryCallbacks.h"
#include "Runtime/Physics/Queries/PhysicsQueryFilter.h"

namespace
{
// SphereOf caps a radius here, so an infinite radius still reaches the kit as a finite number.
constexpr float kLargestOverlapRadius = 9.2233715e18f;
// Lets the query see static and dynamic bodies and has PreFilter judge each shape. Without the
// post-filter stage, hits at distance 0 stay in the results, so CastAll and CastNonAlloc also
// report shapes that overlap the starting pose.
constexpr uint16_t kStaticDynamicPrefilter = kKitQueryStatic | kKitQueryDynamic | kKitQueryPrefilter;
// Adds PostFilter, which drops hits at distance 0 or less. A shape the cast already overlaps at
// its start is therefore passed over, and one farther along can still be found.
constexpr uint16_t kSingleCastFlags = kStaticDynamicPrefilter | kKitQueryPostfilter;
// For Check, which needs a yes or no: any hit will do, and blocks are handed over as touches.
constexpr uint16_t kCheckFlags = kStaticDynamicPrefilter | kKitQueryAnyHit | kKitQueryNoBlock;

KitTransform PoseAt(const Vector3f& centre, const Quaternionf& rotation)
{
    KitTransform pose;
    pose.p = centre;
    pose.q = rotation;
    return pose;
}

// std::fmin returns its other argument when one is NaN, so a NaN radius also becomes the limit.
KitGeometry SphereOf(float radius)
{
    return KitGeometry::Sphere(std::fmin(radius, kLargestOverlapRadius));
}

// The largest finite float. The rigidbody sweeps take the smaller of this and maxDistance, which
// turns an infinite distance into a finite one.
constexpr float kLargestSweepDistance = 3.4028235e38f;
} // namespace

// Sweeps the body's own shapes from where the body is and reports the closest block. `hit` is
// written only when the result is true.
bool PhysicsQuery::RigidbodySweep(const KitRigidDynamic* body, const Vector3f& direction, RaycastHit& hit, uint32_t layerMask,
    int32_t triggerMode, float maxDistance)
{
    // The null test comes first, so a call without a body does not sync Transforms.
    if (body == nullptr || PreparePhysicsQuery() == nullptr)
        return false;
    // The body is passed as the ignored actor; otherwise the sweep could hit the shapes it is
    // moving.
    PhysicsQueryFilter filter(kKitQueryHitBlock, body, layerMask, QueryHitsTriggers(triggerMode));
    PhysicsSingleHit hits;
    KitRigidBodySweep(*body, direction, std::fmin(maxDistance, kLargestSweepDistance), hits, GetHitFlags(), PhysicsQueryFilterData(kSingleCastFlags),
        &filter);
    if (!hits.hasBlock)
        return false;
    hit = RaycastHit::FromKitSweepHit(hits.block);
    return true;
}

// Returns a reference to m_HitResults, which CastAll fills too. The next call of either replaces
// the contents, so a caller that needs the hits for longer must copy them.
const dynamic_array<RaycastHit>& PhysicsQuery::RigidbodySweepAll(const KitRigidDynamic* body, const Vector3f& direction, uint32_t layerMask,
    int32_t triggerMode, float maxDistance)
{
    // Cleared before the early return, so a failed query gives an empty list and not the previous
    // query's hits.
    m_HitResults.resize_uninitialized(0);
    if (body == nullptr || PreparePhysicsQuery() == nullptr)
        return m_HitResults;
    PhysicsQueryFilter filter(kKitQueryHitTouch, body, layerMask, QueryHitsTriggers(triggerMode));
    // The last argument stops the sweep after one batch, so the result never holds more hits than
    // m_SweepBuffer has places.
    PhysicsSweepAll hits(m_SweepBuffer, m_HitResults, true);
    KitRigidBodySweep(*body, direction, std::fmin(maxDistance, kLargestSweepDistance), hits, GetHitFlags(), PhysicsQueryFilterData(kSingleCastFlags),
        &filter);
    return m_HitResults;
}

// Builds a capsule from the centres of its two end caps. The kit's capsule lies along its local x
// axis, so the pose has to turn x onto the line from point0 to point1. For points (0,0,0) and
// (0,2,0) with radius 0.5 the half height is 1 and the centre (0,1,0); the caps add 0.5 at each
// end.
void CapsuleFromPoints(const Vector3f& point0, const Vector3f& point1, float radius, KitGeometry& geometry, KitTransform& pose)
{
    const Vector3f d = point1 - point0;
    const float length = Magnitude(d);
    geometry = KitGeometry::Capsule(radius, 0.5f * length);
    pose.p = (point0 + point1) * 0.5f;
    // This is w of the unnormalised quaternion that turns x onto d: the length plus the dot
    // product of d with the x axis. It nears 0 when d points along -x or the points coincide, and
    // dividing by the norm would then break down. A half turn about z is used instead, which maps
    // x to -x.
    const float s = d.x + length;
    if (s < 1e-4f)
        pose.q = Quaternionf(0.0f, 0.0f, 1.0f, 0.0f);
    else
    {
        // The y and z parts are the cross product of the x axis with d, so normalising gives the
        // shortest turn. For d = (0,2,0), s is 2 and q is (0,0,2,2) with norm 2.828; the result
        // (0,0,0.707,0.707) is a quarter turn about z, taking x to y.
        const Quaternionf q(0.0f, -d.z, d.y, s);
        const float norm = std::sqrt(q.y * q.y + q.z * q.z + q.w * q.w);
        pose.q = Quaternionf(0.0f, q.y / norm, q.z / norm, q.w / norm);
    }
}

// The common path of the single-hit casts; the box and capsule versions only build a geometry and
// a pose for it. `hit` stays as it was when nothing is found.
bool PhysicsQuery::Cast(const KitGeometry& geometry, const KitTransform& pose, const Vector3f& direction, RaycastHit& hit,
    float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return false;
    // As blocks, accepted shapes shorten the sweep, and the callback ends up with the nearest one.
    // No actor is ignored, since the geometry belongs to no body.
    PhysicsQueryFilter filter(kKitQueryHitBlock, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    PhysicsSingleHit hits;
    KitSceneSweep(*scene, geometry, pose, direction, maxDistance, hits, GetHitFlags(), PhysicsQueryFilterData(kSingleCastFlags), &filter);
    if (!hits.hasBlock)
        return false;
    hit = RaycastHit::FromKitSweepHit(hits.block);
    return true;
}

// Collects every accepted shape along the sweep into m_HitResults. The hits stay in the order the
// kit reports them; nothing here sorts them by distance.
const dynamic_array<RaycastHit>& PhysicsQuery::CastAll(const KitGeometry& geometry, const KitTransform& pose, const Vector3f& direction,
    float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    m_HitResults.resize_uninitialized(0);
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return m_HitResults;
    // Touches do not stop the sweep, so shapes behind the first one are reported as well.
    PhysicsQueryFilter filter(kKitQueryHitTouch, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    // Without the one-batch argument the callback keeps asking for more, so the list can outgrow
    // m_SweepBuffer.
    PhysicsSweepAll hits(m_SweepBuffer, m_HitResults);
    KitSceneSweep(*scene, geometry, pose, direction, maxDistance, hits, GetHitFlags(), PhysicsQueryFilterData(kStaticDynamicPrefilter), &filter);
    return m_HitResults;
}

// Writes into the caller's array and returns how many entries were filled; those past the count
// are untouched. A full array does not promise the nearest hits, only the first ones the kit
// reported.
uint32_t PhysicsQuery::CastNonAlloc(const KitGeometry& geometry, const KitTransform& pose, const Vector3f& direction, RaycastHit* hits,
    uint32_t capacity, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    // Tested before the sync, so a call with no room for results costs nothing.
    if (hits == nullptr || capacity == 0)
        return 0;
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return 0;
    PhysicsQueryFilter filter(kKitQueryHitTouch, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    // The kit fills m_SweepBuffer and the callback copies from it, so capacity may exceed the
    // buffer size. With capacity 200 and 128 places, a full first batch leaves 72 to fill; once
    // they are filled the callback returns false and the query ends.
    PhysicsSweepIntoBuffer into(m_SweepBuffer, hits, capacity);
    KitSceneSweep(*scene, geometry, pose, direction, maxDistance, into, GetHitFlags(), PhysicsQueryFilterData(kStaticDynamicPrefilter), &filter);
    return into.m_Count;
}

// Returns a reference to m_ColliderResults, valid until the next OverlapAll. A collider is added
// for each touching shape, and the entry is null for a shape without user data.
const dynamic_array<Collider*>& PhysicsQuery::OverlapAll(const KitGeometry& geometry, const KitTransform& pose, uint32_t layerMask,
    int32_t triggerMode)
{
    m_ColliderResults.resize_uninitialized(0);
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return m_ColliderResults;
    PhysicsQueryFilter filter(kKitQueryHitTouch, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    PhysicsOverlapAll hits(m_OverlapBuffer, m_ColliderResults);
    KitSceneOverlap(*scene, geometry, pose, hits, PhysicsQueryFilterData(kStaticDynamicPrefilter), &filter);
    return m_ColliderResults;
}

// The overlap counterpart of CastNonAlloc, with the same limits on capacity and count.
uint32_t PhysicsQuery::OverlapNonAlloc(const KitGeometry& geometry, const KitTransform& pose, Collider** results, uint32_t capacity,
    uint32_t layerMask, int32_t triggerMode)
{
    if (results == nullptr || capacity == 0)
        return 0;
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return 0;
    PhysicsQueryFilter filter(kKitQueryHitTouch, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    PhysicsOverlapIntoBuffer into(m_OverlapBuffer, results, capacity);
    KitSceneOverlap(*scene, geometry, pose, into, PhysicsQueryFilterData(kStaticDynamicPrefilter), &filter);
    return into.m_Count;
}

// Tells whether at least one accepted shape overlaps the geometry, without collecting any.
bool PhysicsQuery::Check(const KitGeometry& geometry, const KitTransform& pose, uint32_t layerMask, int32_t triggerMode)
{
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return false;
    // Any shape ends the check; as a touch it needs a place in the buffer.
    PhysicsQueryFilter filter(kKitQueryHitBlock, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    // Declared before the callback, which keeps its address as a one-place touch buffer for the
    // whole query.
    KitQueryHit one;
    struct FirstTouch final : KitHitCallback
    {
        explicit FirstTouch(KitQueryHit& slot) : KitHitCallback(&slot, 1) {}
        bool ProcessTouches(const KitQueryHit*, uint32_t) override
        {
            found = true;
            // False ends the query at the first batch; one shape settles the answer.
            return false;
        }
        bool found = false;
    } hits(one);
    KitSceneOverlap(*scene, geometry, pose, hits, PhysicsQueryFilterData(kCheckFlags), &filter);
    // Covers both ways a hit can arrive, as a touch or as a block.
    return hits.found || hits.hasBlock;
}

// The points are the capsule's ends at the start of the cast; the direction does not affect its
// orientation.
bool PhysicsQuery::CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit& hit,
    float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    KitGeometry geometry;
    KitTransform pose;
    CapsuleFromPoints(point0, point1, radius, geometry, pose);
    return Cast(geometry, pose, direction, hit, maxDistance, layerMask, triggerMode);
}

// halfExtents run from the centre to the faces, so (1,1,1) is a box two units wide on each side.
bool PhysicsQuery::BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit& hit,
    const Quaternionf& orientation, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    return Cast(KitGeometry::Box(halfExtents), PoseAt(centre, orientation), direction, hit, maxDistance, layerMask, triggerMode);
}

// Shares its result list with BoxCastAll and RigidbodySweepAll.
const dynamic_array<RaycastHit>& PhysicsQuery::CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius,
    const Vector3f& direction, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    KitGeometry geometry;
    KitTransform pose;
    CapsuleFromPoints(point0, point1, radius, geometry, pose);
    return CastAll(geometry, pose, direction, maxDistance, layerMask, triggerMode);
}

const dynamic_array<RaycastHit>& PhysicsQuery::BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
    const Quaternionf& orientation, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    return CastAll(KitGeometry::Box(halfExtents), PoseAt(centre, orientation), direction, maxDistance, layerMask, triggerMode);
}

uint32_t PhysicsQuery::CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
    RaycastHit* hits, uint32_t capacity, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    KitGeometry geometry;
    KitTransform pose;
    CapsuleFromPoints(point0, point1, radius, geometry, pose);
    return CastNonAlloc(geometry, pose, direction, hits, capacity, maxDistance, layerMask, triggerMode);
}

uint32_t PhysicsQuery::BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits,
    uint32_t capacity, const Quaternionf& orientation, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    return CastNonAlloc(KitGeometry::Box(halfExtents), PoseAt(centre, orientation), direction, hits, capacity, maxDistance, layerMask,
        triggerMode);
}

// A sphere looks the same however it is turned, so a default rotation is enough.
const dynamic_array<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask, int32_t triggerMode)
{
    return OverlapAll(SphereOf(radius), PoseAt(centre, Quaternionf()), layerMask, triggerMode);
}

const dynamic_array<Collider*>& PhysicsQuery::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
    uint32_t layerMask, int32_t triggerMode)
{
    return OverlapAll(KitGeometry::Box(halfExtents), PoseAt(centre, orientation), layerMask, triggerMode);
}

const dynamic_array<Collider*>& PhysicsQuery::OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius,
    uint32_t layerMask, int32_t triggerMode)
{
    KitGeometry geometry;
    KitTransform pose;
    CapsuleFromPoints(point0, point1, radius, geometry, pose);
    return OverlapAll(geometry, pose, layerMask, triggerMode);
}

uint32_t PhysicsQuery::OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** results, uint32_t capacity,
    uint32_t layerMask, int32_t triggerMode)
{
    return OverlapNonAlloc(SphereOf(radius), PoseAt(centre, Quaternionf()), results, capacity, layerMask, triggerMode);
}

uint32_t PhysicsQuery::OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, Collider** results, uint32_t capacity,
    const Quaternionf& orientation, uint32_t layerMask, int32_t triggerMode)
{
    return OverlapNonAlloc(KitGeometry::Box(halfExtents), PoseAt(centre, orientation), results, capacity, layerMask, triggerMode);
}

uint32_t PhysicsQuery::OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** results,
    uint32_t capacity, uint32_t layerMask, int32_t triggerMode)
{
    KitGeometry geometry;
    KitTransform pose;
    CapsuleFromPoints(point0, point1, radius, geometry, pose);
    return OverlapNonAlloc(geometry, pose, results, capacity, layerMask, triggerMode);
}

bool PhysicsQuery::CheckSphere(const Vector3f& centre, float radius, uint32_t layerMask, int32_t triggerMode)
{
    return Check(SphereOf(radius), PoseAt(centre, Quaternionf()), layerMask, triggerMode);
}

bool PhysicsQuery::CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
    int32_t triggerMode)
{
    return Check(KitGeometry::Box(halfExtents), PoseAt(centre, orientation), layerMask, triggerMode);
}

bool PhysicsQuery::CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask, int32_t triggerMode)
{
    KitGeometry geometry;
    KitTransform pose;
    CapsuleFromPoints(point0, point1, radius, geometry, pose);
    return Check(geometry, pose, layerMask, triggerMode);
}

namespace
{
// The overlap's filter with the usual pre-filter stage; its post-filter stage hands each reported
// shape's collider on and keeps nothing.
class PhysicsForwardingFilter final : public PhysicsQueryFilter
{
public:
    // The visitor is kept by reference and must outlive the filter.
    PhysicsForwardingFilter(uint32_t layerMask, bool hitTriggers, PhysicsColliderVisitor& visitor)
        : PhysicsQueryFilter(kKitQueryHitTouch, nullptr, layerMask, hitTriggers), m_Visitor(visitor)
    {
    }
    // Replaces the base class's distance test, so a shape is handed on whatever its hit distance
    // is.
    KitQueryHitType PostFilter(const KitFilterData&, const KitQueryHit& hit) override
    {
        if (Collider* collider = HitColliderOf(hit))
            m_Visitor.VisitCollider(*collider);
        // Rejecting each hit after its visit keeps the overlap going through the remaining shapes,
        // with no touch to store.
        return kKitQueryHitNone;
    }

private:
    PhysicsColliderVisitor& m_Visitor;
};
} // namespace

// Calls the visitor for each overlapping collider while the query is still running, so no result
// list is filled and no buffer size limits the number.
void PhysicsQuery::OverlapBoxWithCallback(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
    uint32_t layerMask, int32_t triggerMode, PhysicsColliderVisitor& visitor)
{
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr)
        return;
    PhysicsForwardingFilter filter(layerMask, QueryHitsTriggers(triggerMode), visitor);
    // Has no touch buffer and needs none, because the filter never lets a hit through.
    PhysicsSingleHit hits;
    // The post-filter flag is essential here: the visitor is called from that stage alone.
    KitSceneOverlap(*scene, KitGeometry::Box(halfExtents), PoseAt(centre, orientation), hits,
        PhysicsQueryFilterData(kStaticDynamicPrefilter | kKitQueryPostfilter), &filter);
}
