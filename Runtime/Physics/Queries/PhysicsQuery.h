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

    /// Kit hit flags of raycasts and casts (the physics settings' "queries hit backfaces").
    static uint16_t GetHitFlags();

private:
    dynamic_array<KitQueryHit> m_SweepBuffer;
    dynamic_array<KitQueryHit> m_RaycastBuffer;
    dynamic_array<KitQueryHit> m_OverlapBuffer;
    dynamic_array<Collider*> m_ColliderResults;
    dynamic_array<RaycastHit> m_HitResults;
};

/// The manager's query object; null without a physics manager.
PhysicsQuery* GetPhysicsQuery();

/// The texture coordinate of a hit on a collider: the mesh's channel 0 (or 1 when asked and
/// present) mixed by the barycentric pair on a mesh collider's triangle; (0, 0) on anything else.
Vector2f CalculateRaycastTexCoord(const Collider& collider, const Vector2f& barycentric, const Vector3f& point, int32_t faceID,
    int32_t channel);
