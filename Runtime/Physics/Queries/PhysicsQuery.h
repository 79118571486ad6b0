#pragma once
// The scene queries of 3D physics, run against the physics scene with the engine's filter rules:
// raycasts here; every query first brings moved Transforms into the kit when automatic syncing is
// on. One per physics manager (GetPhysicsQuery). Its buffers and result arrays are shared by
// every query: main thread, one query at a time, a result copied out before the next query.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

class Collider;
class KitRigidDynamic;
class PhysicsColliderVisitor;

/// The touch batch of every multi-hit query.
constexpr uint32_t kPhysicsQueryBatch = 128;

/// A ray: `direction` of unit length.
struct PhysicsRay
{
    Vector3f origin;
    Vector3f direction;
};

class PhysicsQuery
{
public:
    PhysicsQuery();
    /// Sizes the batch buffers and reserves the result arrays (done once by the manager).
    void Initialize();

    /// Whether anything blocks the ray.
    bool RaycastTest(const PhysicsRay& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    /// The closest hit; false (hit untouched) without one.
    bool Raycast(const PhysicsRay& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    /// Every hit, one per shape, in the kit's order. The array lives until the next such query.
    const dynamic_array<RaycastHit>& RaycastAll(const PhysicsRay& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    /// As RaycastAll into `hits`, at most `capacity` of them (the query stops there); the count.
    uint32_t RaycastNonAlloc(const PhysicsRay& ray, RaycastHit* hits, uint32_t capacity, uint32_t layerMask, int32_t triggerMode,
        float maxDistance);

    // Casts, overlaps and checks (PhysicsQueryCasts.cpp). A capsule runs between two points; a
    // box has its centre, half extents and orientation. The single casts skip shapes that overlap
    // the volume at its start; the others report them at distance 0 without a point.

    bool CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit& hit,
        float maxDistance, uint32_t layerMask, int32_t triggerMode);
    bool BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit& hit,
        const Quaternionf& orientation, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius,
        const Vector3f& direction, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction,
        const Quaternionf& orientation, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    uint32_t CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
        RaycastHit* hits, uint32_t capacity, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    uint32_t BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits,
        uint32_t capacity, const Quaternionf& orientation, float maxDistance, uint32_t layerMask, int32_t triggerMode);

    /// Radii above 9.2233715e18 are that.
    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask, int32_t triggerMode);
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation,
        uint32_t layerMask, int32_t triggerMode);
    const dynamic_array<Collider*>& OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask,
        int32_t triggerMode);
    uint32_t OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** results, uint32_t capacity, uint32_t layerMask,
        int32_t triggerMode);
    uint32_t OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, Collider** results, uint32_t capacity,
        const Quaternionf& orientation, uint32_t layerMask, int32_t triggerMode);
    uint32_t OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** results,
        uint32_t capacity, uint32_t layerMask, int32_t triggerMode);
    bool CheckSphere(const Vector3f& centre, float radius, uint32_t layerMask, int32_t triggerMode);
    bool CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
        int32_t triggerMode);
    bool CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask, int32_t triggerMode);
    /// Hands the collider of every shape on `layerMask` (triggers by `triggerMode`) that overlaps
    /// the box to `visitor`, in the kit's order; nothing is kept.
    void OverlapBoxWithCallback(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
        int32_t triggerMode, PhysicsColliderVisitor& visitor);

    /// The closest hit of any of the body's shapes swept from where they are (its own colliders
    /// left out); false for a null body.
    bool RigidbodySweep(const KitRigidDynamic* body, const Vector3f& direction, RaycastHit& hit, uint32_t layerMask, int32_t triggerMode,
        float maxDistance);
    /// Their hits in the kit's order, at most 128.
    const dynamic_array<RaycastHit>& RigidbodySweepAll(const KitRigidDynamic* body, const Vector3f& direction, uint32_t layerMask,
        int32_t triggerMode, float maxDistance);

    // Closest point and penetration of colliders placed where the caller says
    // (PhysicsQueryClosestPoint.cpp).

    /// The collider's shape pose for its Transform at `position` and `rotation`: moved by its
    /// unscaled centre, a capsule turned onto its axis.
    static KitTransform GetColliderPoseAt(const Collider& collider, const Vector3f& position, const Quaternionf& rotation);
    /// The collider's surface point nearest to `point`; `point` itself inside, without a shape, or
    /// (after a warning) for a collider kind that has no closest point.
    Vector3f ClosestPoint(const Vector3f& point, const Collider& collider, const Vector3f& position, const Quaternionf& rotation);
    /// Whether A overlaps B at the given poses; then the way A leaves and how far. False (outputs
    /// untouched) when either has no shape.
    bool ComputePenetration(const Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA,
        const Collider& colliderB, const Vector3f& positionB, const Quaternionf& rotationB, Vector3f& direction, float& distance);

    /// Kit hit flags of raycasts and casts (the physics settings' "queries hit backfaces").
    static uint16_t GetHitFlags();

private:
    bool Cast(const KitGeometry& geometry, const KitTransform& pose, const Vector3f& direction, RaycastHit& hit, float maxDistance,
        uint32_t layerMask, int32_t triggerMode);
    const dynamic_array<RaycastHit>& CastAll(const KitGeometry& geometry, const KitTransform& pose, const Vector3f& direction,
        float maxDistance, uint32_t layerMask, int32_t triggerMode);
    uint32_t CastNonAlloc(const KitGeometry& geometry, const KitTransform& pose, const Vector3f& direction, RaycastHit* hits,
        uint32_t capacity, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    const dynamic_array<Collider*>& OverlapAll(const KitGeometry& geometry, const KitTransform& pose, uint32_t layerMask,
        int32_t triggerMode);
    uint32_t OverlapNonAlloc(const KitGeometry& geometry, const KitTransform& pose, Collider** results, uint32_t capacity,
        uint32_t layerMask, int32_t triggerMode);
    bool Check(const KitGeometry& geometry, const KitTransform& pose, uint32_t layerMask, int32_t triggerMode);

    dynamic_array<KitQueryHit> m_SweepBuffer;
    dynamic_array<KitQueryHit> m_RaycastBuffer;
    dynamic_array<KitQueryHit> m_OverlapBuffer;
    dynamic_array<Collider*> m_ColliderResults;
    dynamic_array<RaycastHit> m_HitResults;
};

/// The capsule between two points as a kit capsule (along its X axis) and its pose: a half turn
/// about Z when the points coincide or the second lies along −X of the first.
void CapsuleFromPoints(const Vector3f& point0, const Vector3f& point1, float radius, KitGeometry& geometry, KitTransform& pose);

/// The manager's query object; null without a physics manager.
PhysicsQuery* GetPhysicsQuery();

/// The texture coordinate of a hit on a collider: the mesh's channel 0 (or 1 when asked and
/// present) mixed by the barycentric pair on a mesh collider's triangle; (0, 0) on anything else.
Vector2f CalculateRaycastTexCoord(const Collider& collider, const Vector2f& barycentric, const Vector3f& point, int32_t faceID,
    int32_t channel);
