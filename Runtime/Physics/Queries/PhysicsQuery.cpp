/*
 * Runs raycasts against the physics scene and turns the kit's hits into RaycastHit values. Each
 * query follows the same path: prepare the scene, clamp the distance, build a filter from layer
 * mask and trigger mode, then let a callback object collect hits. Single-hit queries filter for
 * blocks; the multi-hit ones filter for touches, which arrive in batches through a buffer shared
 * by the whole object. The file also holds the hit conversions and the lookup of texture
 * coordinates on a mesh.
 */
#include "Runtime/Physics/Queries/PhysicsQuery.h"

#include <cmath>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Queries/PhysicsQueryCallbacks.h"
#include "Runtime/Physics/Queries/PhysicsQueryFilter.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

namespace
{
// The largest finite float, so an infinite distance reaches the kit as a finite one.
constexpr float kLargestDistance = 3.4028235e38f;

// The any-hit flag is what sets the yes-or-no test apart: it needs some blocking shape, not the
// nearest one.
constexpr uint16_t kRaycastTestFlags = kKitQueryStatic | kKitQueryDynamic | kKitQueryPrefilter | kKitQueryPostfilter | kKitQueryAnyHit;
constexpr uint16_t kRaycastFlags = kKitQueryStatic | kKitQueryDynamic | kKitQueryPrefilter | kKitQueryPostfilter;

// NaN reaches no distance at all; anything longer than the largest float is that.
bool ClampDistance(float& distance)
{
    // This check has to come first, because fmin would turn NaN into the largest distance.
    // Negative values pass through unchanged.
    if (std::isnan(distance))
        return false;
    distance = std::fmin(distance, kLargestDistance);
    return true;
}

} // namespace

RaycastHit RaycastHit::FromKitHit(const KitQueryHit& hit)
{
    // The part common to raycasts and sweeps; uv keeps its default here.
    RaycastHit out;
    out.point = hit.position;
    out.normal = hit.normal;
    out.faceID = hit.faceIndex;
    out.distance = hit.distance;
    out.collider = HitColliderOf(hit);
    return out;
}

RaycastHit RaycastHit::FromKitRaycastHit(const KitQueryHit& hit)
{
    RaycastHit out = FromKitHit(hit);
    out.uv = Vector2f(hit.u, hit.v);
    return out;
}

RaycastHit RaycastHit::FromKitSweepHit(const KitQueryHit& hit)
{
    RaycastHit out = FromKitHit(hit);
    // A sweep that starts in overlap has no meaningful contact point, so it is reported as zero.
    // The negated test catches 0, negative distances and NaN alike.
    if (!(hit.distance > 0.0f))
        out.point = Vector3f();
    return out;
}

// Binds the arrays to the physics memory label and no more: the batch buffers have no elements
// until Initialize has run.
PhysicsQuery::PhysicsQuery()
    : m_SweepBuffer(kMemPhysics), m_RaycastBuffer(kMemPhysics), m_OverlapBuffer(kMemPhysics), m_ColliderResults(kMemPhysics),
      m_HitResults(kMemPhysics)
{
}

void PhysicsQuery::Initialize()
{
    // The buffers are given real elements because the callbacks hand them to the kit as storage;
    // the result arrays only get capacity and stay empty.
    m_SweepBuffer.resize_initialized(kPhysicsQueryBatch);
    m_RaycastBuffer.resize_initialized(kPhysicsQueryBatch);
    m_OverlapBuffer.resize_initialized(kPhysicsQueryBatch);
    m_ColliderResults.reserve(kPhysicsQueryBatch);
    m_HitResults.reserve(kPhysicsQueryBatch);
}

uint16_t PhysicsQuery::GetHitFlags()
{
    // Read anew for each query, so a changed backface setting applies from the next one on.
    // Without a manager the plain flags are used.
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    const uint16_t flags = kKitHitPosition | kKitHitNormal | kKitHitDistance | kKitHitUV;
    return manager != nullptr && manager->GetQueriesHitBackfaces() ? static_cast<uint16_t>(flags | kKitHitMeshBothSides) : flags;
}

bool PhysicsQuery::RaycastTest(const PhysicsRay& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr || !ClampDistance(maxDistance))
        return false;
    PhysicsQueryFilter filter(kKitQueryHitBlock, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    PhysicsSingleHit hits;
    // Asks for no hit details (0), as only hasBlock is read afterwards.
    KitSceneRaycast(*scene, ray.origin, ray.direction, maxDistance, hits, 0, PhysicsQueryFilterData(kRaycastTestFlags), &filter);
    return hits.hasBlock;
}

bool PhysicsQuery::Raycast(const PhysicsRay& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr || !ClampDistance(maxDistance))
        return false;
    PhysicsQueryFilter filter(kKitQueryHitBlock, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    PhysicsSingleHit hits;
    KitSceneRaycast(*scene, ray.origin, ray.direction, maxDistance, hits, GetHitFlags(), PhysicsQueryFilterData(kRaycastFlags), &filter);
    if (!hits.hasBlock)
        return false;
    // The caller's hit is written here and nowhere else in this method, which keeps it unchanged
    // on every failing path.
    hit = RaycastHit::FromKitRaycastHit(hits.block);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const PhysicsRay& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    // Emptied before the early return, so a query without a scene or with a NaN distance gives an
    // empty list and not the previous results.
    m_HitResults.resize_uninitialized(0);
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr || !ClampDistance(maxDistance))
        return m_HitResults;
    // As touches, hits do not end the ray, so shapes behind the first one are reported too.
    PhysicsQueryFilter filter(kKitQueryHitTouch, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    PhysicsRaycastAll hits(m_RaycastBuffer, m_HitResults);
    KitSceneRaycast(*scene, ray.origin, ray.direction, maxDistance, hits, GetHitFlags(), PhysicsQueryFilterData(kRaycastFlags), &filter);
    return m_HitResults;
}

// The distance comes last here, after layer mask and trigger mode, unlike in the other raycasts.
// Numbers convert silently between these types, so a swapped argument would still compile.
uint32_t PhysicsQuery::RaycastNonAlloc(const PhysicsRay& ray, RaycastHit* hits, uint32_t capacity, uint32_t layerMask,
    int32_t triggerMode, float maxDistance)
{
    // Checked before the scene is prepared, so a call with no room for results does no work.
    if (hits == nullptr || capacity == 0)
        return 0;
    KitScene* scene = PreparePhysicsQuery();
    if (scene == nullptr || !ClampDistance(maxDistance))
        return 0;
    PhysicsQueryFilter filter(kKitQueryHitTouch, nullptr, layerMask, QueryHitsTriggers(triggerMode));
    // Hits go straight into the caller's array; the shared batch buffer is used, but m_HitResults
    // keeps its contents.
    PhysicsRaycastIntoBuffer into(m_RaycastBuffer, hits, capacity);
    KitSceneRaycast(*scene, ray.origin, ray.direction, maxDistance, into, GetHitFlags(), PhysicsQueryFilterData(kRaycastFlags), &filter);
    return into.m_Count;
}

PhysicsQuery* GetPhysicsQuery()
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    return manager != nullptr ? &manager->GetQuery() : nullptr;
}

Vector2f CalculateRaycastTexCoord(const Collider& collider, const Vector2f& barycentric, const Vector3f& point, int32_t faceID,
    int32_t channel)
{
    // Terrain colliders come with their own class; every collider but a mesh collider has none.
    (void)point;
    // A negative face index must be turned away before the cast to unsigned below, where it would
    // become a huge number.
    if (!collider.IsDerivedFrom(*MeshCollider::GetClassTypeRecord()) || faceID < 0)
        return Vector2f();
    const Mesh* mesh = static_cast<const Mesh*>(
        ResolveReferenceOfClass(static_cast<const MeshCollider&>(collider).GetSharedMesh(), Mesh::GetClassTypeRecord()));
    uint32_t i0 = 0, i1 = 0, i2 = 0;
    if (mesh == nullptr || !mesh->GetTriangle(static_cast<uint32_t>(faceID), i0, i1, i2))
        return Vector2f();
    const VertexData& vertices = mesh->GetGeometry().m_VertexData;
    // Channel 1 falls back to 0 when the mesh lacks it, and so does any other number: asking for 2
    // reads channel 0.
    const int set = channel == 1 && vertices.HasChannel(kVertexChannelTexCoord1) ? 1 : 0;
    const int vertexChannel = set == 1 ? kVertexChannelTexCoord1 : kVertexChannelTexCoord0;
    const uint32_t vertexCount = vertices.GetVertexCount();
    // Checks the indices before they are used on the array below. Passing also proves there is at
    // least one vertex, so taking the address of uvs[0] is valid.
    if (!vertices.HasChannel(vertexChannel) || vertices.GetChannel(vertexChannel).dimension < 2 || i0 >= vertexCount ||
        i1 >= vertexCount || i2 >= vertexCount)
        return Vector2f();
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    // The whole channel is copied to read three entries, so the cost of one call grows with the
    // mesh's vertex count.
    uvs.resize_uninitialized(vertexCount);
    mesh->GetUVs(set, &uvs[0].x, 2);
    // The pair weighs the second and third corner, and the first gets the rest. With (0.25, 0.5)
    // and corners at (0, 0), (1, 0) and (0, 1), the result is (0.25, 0.5).
    const float t = barycentric.x, u = barycentric.y;
    return uvs[i1] * t + uvs[i2] * u + uvs[i0] * (1.0f - t - u);
}
