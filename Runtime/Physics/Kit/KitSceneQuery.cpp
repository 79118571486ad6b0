#include "Runtime/Physics/Kit/KitSceneQuery.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Capsule.h"
#include "Runtime/Math/Geometry/CapsuleIntersection.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Geometry/RayIntersection.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitQueryVolume.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
// The closest hit of one shape: Bullet reports every triangle of a mesh, and one hit per shape is
// what a query hands on.
struct KitShapeRayResult final : btCollisionWorld::RayResultCallback
{
    btTransform shapePose;
    btVector3 normal;
    int32_t triangle = -1;

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        normal = normalInWorldSpace ? result.m_hitNormalLocal : shapePose.getBasis() * result.m_hitNormalLocal;
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return result.m_hitFraction;
    }
};

// Keeps the closest block apart and batches touches into the caller's buffer.
struct KitHitCollector
{
    const KitQueryFilterData* filterData = nullptr;
    KitQueryFilterCallback* filter = nullptr;
    KitHitCallback* hits = nullptr;
    bool stopped = false;
    bool touched = false;

    KitQueryHitType PreFilter(const KitActor& actor, const KitShape& shape) const
    {
        if ((shape.GetFlags() & kKitShapeSceneQuery) == 0)
            return kKitQueryHitNone;
        const uint16_t kind = actor.GetType() == kKitActorRigidStatic ? kKitQueryStatic : kKitQueryDynamic;
        if ((filterData->flags & kind) == 0)
            return kKitQueryHitNone;
        if ((filterData->flags & kKitQueryPrefilter) != 0 && filter != nullptr)
            return filter->PreFilter(filterData->data, shape, actor);
        return kKitQueryHitBlock;
    }

    void Offer(const KitQueryHit& hit, KitQueryHitType type)
    {
        if ((filterData->flags & kKitQueryPostfilter) != 0 && filter != nullptr)
            type = filter->PostFilter(filterData->data, hit);
        if ((filterData->flags & kKitQueryNoBlock) != 0 && type == kKitQueryHitBlock)
            type = kKitQueryHitTouch;
        if (type == kKitQueryHitBlock)
        {
            if (!hits->hasBlock || hit.distance < hits->block.distance)
            {
                hits->block = hit;
                hits->hasBlock = true;
            }
            if ((filterData->flags & kKitQueryAnyHit) != 0)
                stopped = true;
        }
        else if (type == kKitQueryHitTouch)
            AddTouch(hit);
    }

    void AddTouch(const KitQueryHit& hit)
    {
        if (hits->maxTouches == 0 || (hits->hasBlock && hit.distance >= hits->block.distance))
            return;
        touched = true;
        hits->touches[hits->nbTouches++] = hit;
        if (hits->nbTouches < hits->maxTouches)
            return;
        const uint32_t count = hits->nbTouches;
        hits->nbTouches = 0;
        if (!hits->ProcessTouches(hits->touches, count))
            stopped = true;
    }

    void Finish()
    {
        // Touches found before a closer block came to light are left out.
        if (hits->hasBlock)
        {
            uint32_t kept = 0;
            for (uint32_t i = 0; i < hits->nbTouches; ++i)
                if (hits->touches[i].distance < hits->block.distance)
                    hits->touches[kept++] = hits->touches[i];
            hits->nbTouches = kept;
        }
        if (hits->nbTouches > 0 && !stopped)
            hits->ProcessTouches(hits->touches, hits->nbTouches);
        hits->FinalizeQuery();
    }
};

btTransform ShapeWorldPose(const KitActor& actor, const KitShape& shape)
{
    const btTransform& object = actor.GetBulletObject()->getWorldTransform();
    // A shape at its actor's origin on an actor whose centre of mass is its origin (most of them,
    // and every query candidate pays for this): Bullet's frame is the shape's, as the products
    // below would give it exactly.
    const bool centred = IsIdentityPose(actor.GetMassFrame());
    if (centred && shape.IsAtActorOrigin())
        return object;
    return (centred ? object : object * ToBullet(actor.GetMassFrame()).inverse()) * ToBullet(shape.GetBulletLocalPose());
}

// The hit's weights on its source triangle's second and third corners (in the source's own corner
// order, which a flipped cook turned), from the point in the mesh's unscaled frame.
void SetKitRayBarycentric(const KitShape& shape, const btTransform& shapePose, int32_t triangle, KitQueryHit& hit)
{
    const KitGeometry& geometry = shape.GetGeometry();
    const KitTriangleMesh& mesh = *geometry.triangleMesh;
    if (triangle < 0 || static_cast<uint32_t>(triangle) >= mesh.GetNbTriangles())
        return;
    const btVector3 scaled = shapePose.invXform(ToBullet(hit.position));
    double p[3];
    for (int axis = 0; axis < 3; ++axis)
        p[axis] = double(scaled[axis]) / geometry.meshScale[axis];
    const uint16_t* corners = mesh.GetTriangles() + size_t(triangle) * 3;
    const Vector3f& a = mesh.GetVertices()[corners[0]];
    const Vector3f& b = mesh.GetVertices()[corners[1]];
    const Vector3f& c = mesh.GetVertices()[corners[2]];
    double e1[3], e2[3], d[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        e1[axis] = double(b[axis]) - a[axis];
        e2[axis] = double(c[axis]) - a[axis];
        d[axis] = p[axis] - a[axis];
    }
    const auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2), d1 = dot(d, e1), d2 = dot(d, e2);
    const double denominator = d11 * d22 - d12 * d12;
    if (!(denominator > 0.0))
        return;
    const float u = static_cast<float>((d22 * d1 - d12 * d2) / denominator);
    const float v = static_cast<float>((d11 * d2 - d12 * d1) / denominator);
    hit.u = mesh.IsFlipped() ? v : u;
    hit.v = mesh.IsFlipped() ? u : v;
}

bool IsKitPrimitive(const KitShape& shape)
{
    const KitGeometryType type = shape.GetGeometryType();
    return type == kKitGeometrySphere || type == kKitGeometryCapsule || type == kKitGeometryBox;
}

// A ray's entry into a sphere, capsule (along x) or box grown by `grow` (the radius of a sphere
// swept along the ray), in the shape's own frame, by closed forms: Bullet's convex cast stops a
// millimetre short of curved surfaces and misjudges grazing rays at turned boxes. The distance is
// 0 for an origin inside; the normal is the grown surface's outward one at the entry.
bool KitRayPrimitive(const KitGeometry& geometry, float grow, const Vector3f& origin, const Vector3f& direction, float& outDistance,
    Vector3f& outNormal)
{
    const Vector3f& h = geometry.halfExtents;
    const float bound = grow + (geometry.type == kKitGeometrySphere    ? geometry.radius
                                   : geometry.type == kKitGeometryCapsule ? geometry.halfHeight + geometry.radius
                                                                          : Magnitude(h));
    // A far origin is first brought along the ray to twice the shape's bounds from its centre:
    // the closed forms then work on lengths of the shape's size and keep their digits.
    const float skipped = std::max(0.0f, -Dot(origin, direction) - 2.0f * bound);
    const Ray ray(origin + direction * skipped, direction);
    float best = INFINITY;
    Vector3f normal;
    const auto offer = [&](float enter, const Vector3f& surfaceNormal) {
        if (enter < best)
        {
            best = enter;
            normal = surfaceNormal;
        }
    };
    const auto offerCapsule = [&](const Capsule& capsule) {
        float enter;
        if (!IntersectRayCapsule(ray, capsule, enter))
            return;
        const Vector3f at = ray.GetPoint(enter);
        offer(enter, NormalizeSafe(at - ClosestPointOnCapsuleSegment(capsule, at)));
    };
    if (geometry.type == kKitGeometrySphere)
    {
        float t0, t1;
        if (IntersectRaySphereDistances(ray, Sphere(Vector3f(), geometry.radius + grow), t0, t1))
            offer(std::max(t0, 0.0f), NormalizeSafe(ray.GetPoint(std::max(t0, 0.0f))));
    }
    else if (geometry.type == kKitGeometryCapsule)
        offerCapsule(Capsule(Vector3f(-geometry.halfHeight, 0.0f, 0.0f), Vector3f(geometry.halfHeight, 0.0f, 0.0f), geometry.radius + grow));
    else
    {
        // A box grown by a sphere is the union of the box grown along each axis alone and the
        // capsules around its twelve edges.
        for (int axis = 0; axis < (grow > 0.0f ? 3 : 1); ++axis)
        {
            Vector3f extent = h;
            extent[axis] += grow;
            float enter, exit;
            if (!IntersectRayAABB(ray, AABB(Vector3f(), extent), enter, exit))
                continue;
            enter = std::max(enter, 0.0f);
            // The face entered is the one the entry point lies on: the axis it stands out on most.
            const Vector3f at = ray.GetPoint(enter);
            int face = 0;
            for (int k = 1; k < 3; ++k)
                if (std::fabs(at[k]) - extent[k] > std::fabs(at[face]) - extent[face])
                    face = k;
            Vector3f faceNormal;
            faceNormal[face] = at[face] < 0.0f ? -1.0f : 1.0f;
            offer(enter, faceNormal);
        }
        for (int axis = 0; axis < 3 && grow > 0.0f; ++axis)
        {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int corner = 0; corner < 4; ++corner)
            {
                Vector3f start, end;
                start[axis] = -h[axis];
                end[axis] = h[axis];
                start[u] = end[u] = (corner & 1) != 0 ? h[u] : -h[u];
                start[v] = end[v] = (corner & 2) != 0 ? h[v] : -h[v];
                offerCapsule(Capsule(start, end, grow));
            }
        }
    }
    if (!(best < INFINITY))
        return false;
    outDistance = best > 0.0f ? skipped + best : 0.0f;
    outNormal = best > 0.0f ? normal : -direction;
    return true;
}

// The exact entry of a ray (unit direction, in the world) at a sphere, capsule or box shape
// where `shapePose` puts it, grown by `grow`, up to `reach`.
bool KitRayPrimitiveAt(const KitShape& shape, const btTransform& shapePose, float grow, const btVector3& from, const btVector3& direction,
    float reach, float& outDistance, btVector3& outNormal)
{
    const Vector3f origin = FromBullet(shapePose.invXform(from));
    const Vector3f localDirection = NormalizeSafe(FromBullet(shapePose.getBasis().transpose() * direction));
    Vector3f normal;
    if (!KitRayPrimitive(shape.GetGeometry(), grow, origin, localDirection, outDistance, normal) || !(outDistance <= reach))
        return false;
    outNormal = shapePose.getBasis() * ToBullet(normal);
    return true;
}

// A sphere of `radius` swept from `start` at a sphere, capsule or box shape, up to `reach`: the
// distance, the normal and the point met on the shape (the start for one already touching).
bool KitSphereSweepPrimitive(const KitShape& shape, const btTransform& shapePose, float radius, const btVector3& start,
    const btVector3& direction, float reach, KitQueryHit& hit)
{
    float along;
    btVector3 normal;
    if (!KitRayPrimitiveAt(shape, shapePose, radius, start, direction, reach, along, normal))
        return false;
    hit.distance = along;
    hit.normal = FromBullet(normal);
    hit.position = FromBullet(along > 0.0f ? start + direction * along - normal * radius : start);
    return true;
}

// The ray from `from` to `to` (`reach` long) against one shape where its actor is, hits beyond
// `limit` (a fraction of the ray) left out: the closest entry, with a mesh's source triangle and,
// with kKitHitUV, its weights on it.
bool KitRayTestShape(KitActor& actor, KitShape& shape, const btVector3& from, const btVector3& to, float reach, btScalar limit,
    uint16_t hitFlags, KitQueryHit& hit)
{
    if (IsKitPrimitive(shape))
    {
        const btVector3 direction = (to - from) / reach;
        float distance;
        btVector3 normal;
        if (!KitRayPrimitiveAt(shape, ShapeWorldPose(actor, shape), 0.0f, from, direction, reach * limit, distance, normal))
            return false;
        hit.shape = &shape;
        hit.actor = &actor;
        hit.distance = distance;
        hit.position = FromBullet(from + direction * distance);
        hit.normal = FromBullet(normal);
        return true;
    }
    KitShapeRayResult result;
    result.m_closestHitFraction = limit;
    // Bullet's own convex cast for hulls, as its world queries use it: within a few millimetres
    // on curved faces; exact on a mesh's triangles.
    result.m_flags = (hitFlags & kKitHitMeshBothSides) != 0 ? 0u : static_cast<unsigned>(btTriangleRaycastCallback::kF_FilterBackfaces);
    result.shapePose = ShapeWorldPose(actor, shape);
    const btTransform rayFrom(btQuaternion::getIdentity(), from);
    const btTransform rayTo(btQuaternion::getIdentity(), to);
    btCollisionWorld::rayTestSingle(rayFrom, rayTo, actor.GetBulletObject(), shape.GetBulletShape(), result.shapePose, result);
    if (!result.hasHit())
        return false;
    hit.shape = &shape;
    hit.actor = &actor;
    hit.distance = result.m_closestHitFraction * reach;
    hit.position = FromBullet(from.lerp(to, result.m_closestHitFraction));
    hit.normal = FromBullet(result.normal.length2() > 0.0f ? result.normal.normalized() : result.normal);
    if (shape.GetGeometryType() == kKitGeometryTriangleMesh)
    {
        hit.faceIndex = shape.GetGeometry().triangleMesh->GetSourceTriangle(result.triangle);
        if ((hitFlags & kKitHitUV) != 0)
            SetKitRayBarycentric(shape, result.shapePose, result.triangle, hit);
    }
    return true;
}

// Walks the objects the broadphase finds along the ray and tests each filtered shape on its own.
struct KitRayQuery final : btBroadphaseRayCallback
{
    KitHitCollector collector;
    uint16_t hitFlags = 0;
    btVector3 from;
    btVector3 to;
    float reach = 0.0f;

    KitRayQuery(const btVector3& rayFrom, const btVector3& rayTo) : from(rayFrom), to(rayTo)
    {
        btVector3 direction = rayTo - rayFrom;
        direction.normalize();
        for (int axis = 0; axis < 3; ++axis)
        {
            m_rayDirectionInverse[axis] = direction[axis] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / direction[axis];
            m_signs[axis] = m_rayDirectionInverse[axis] < 0.0f;
        }
        m_lambda_max = direction.dot(rayTo - rayFrom);
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        if (collector.stopped)
            return false;
        KitActor* actor = KitActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (actor == nullptr)
            return true;
        for (uint32_t i = 0; i < actor->GetNbShapes() && !collector.stopped; ++i)
            TestShape(*actor, *actor->GetShape(i));
        return !collector.stopped;
    }

    void TestShape(KitActor& actor, KitShape& shape)
    {
        const KitQueryHitType type = collector.PreFilter(actor, shape);
        if (type == kKitQueryHitNone)
            return;
        // A shape beyond the closest block cannot matter.
        const btScalar limit = collector.hits->hasBlock ? collector.hits->block.distance / reach : 1.0f;
        KitQueryHit hit;
        if (KitRayTestShape(actor, shape, from, to, reach, limit, hitFlags, hit))
            collector.Offer(hit, type);
    }
};

// The closest hit of a cast against one shape, with the triangle of a mesh.
struct KitShapeSweepResult final : btCollisionWorld::ClosestConvexResultCallback
{
    KitShapeSweepResult(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int32_t triangle = -1;
};

// Whether two shapes at their poses overlap or touch, by Bullet's pair test.
struct KitTouchResult final : btCollisionWorld::ContactResultCallback
{
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int, int) override
    {
        if (point.getDistance() <= 0.0f)
            touching = true;
        return 0.0f;
    }
};

// `other` is the query's one stand-in for the candidates, given each one's shape and pose in turn:
// the pair test reads nothing else of it, and making an object per candidate cost more than the
// test of a box.
bool VolumesTouch(btCollisionWorld& world, btCollisionObject& volume, btCollisionObject& other, const btCollisionShape* shape,
    const btTransform& pose)
{
    other.setCollisionShape(const_cast<btCollisionShape*>(shape));
    other.setWorldTransform(pose);
    KitTouchResult result;
    world.contactPairTest(&volume, &other, result);
    return result.touching;
}

bool QueryIsValid(const KitScene& scene, const KitTransform& pose)
{
    return IsFinitePose(pose) && !scene.IsSimulating();
}

// Hands each actor whose bounds meet a box to `visit` in the broadphase's order (its trees'), until
// the collector stops. The walk gathers up to a batch of actors before any is tested: a walk kept
// apart from the shape tests runs from cache, and the misses on the gathered actors overlap.
//
// `keep` (the actor's box in the tree, a mark) may pass over an actor the query cannot meet; the
// mark it sets travels with the actor to `visit` (actor, mark).
template<class Keep, class Visit>
void VisitCandidates(btCollisionWorld& world, const btVector3& low, const btVector3& high, const KitHitCollector& collector, Keep keep,
    Visit visit)
{
    if (collector.stopped)
        return;
    constexpr int kBatch = 64;
    KitActor* batch[kBatch];
    uint8_t marks[kBatch];
    int count = 0;
    const auto visitBatch = [&] {
        for (int i = 0; i < count && !collector.stopped; ++i)
        {
            // The next actor's first shape is fetched while this one is tested.
            if (i + 1 < count && batch[i + 1]->GetNbShapes() != 0)
                __builtin_prefetch(batch[i + 1]->GetShape(0));
            visit(*batch[i], marks[i]);
        }
        count = 0;
        return !collector.stopped;
    };
    KitVisitBroadphaseBox(*world.getBroadphase(), low, high, [&](const btBroadphaseProxy* proxy) {
        uint8_t mark = 0;
        if (!keep(static_cast<const btDbvtProxy*>(proxy)->leaf->volume, mark))
            return true;
        if (KitActor* actor = KitActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
        {
            __builtin_prefetch(actor);
            batch[count] = actor;
            marks[count++] = mark;
            if (count == kBatch)
                return visitBatch();
        }
        return true;
    });
    visitBatch();
}

// The slack of the skips below on one axis: well past the casts' own tolerance (a millimetre) and
// the rounding of the sums at these magnitudes.
float SkipPad(float a, float b, float c)
{
    return 0.01f + 1e-5f * (std::fabs(a) + std::fabs(b) + std::fabs(c));
}

// Whether a box moving from its place by `direction` × [0, reach] can meet `bounds`: the slab test
// of the box's origin against `bounds` widened by the box and padded.
bool SweptBoxMayMeet(const btVector3& origin, const btVector3& boxLow, const btVector3& boxHigh, const btVector3& direction, float reach,
    const btDbvtVolume& bounds)
{
    float enter = 0.0f, leave = reach;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float pad = SkipPad(bounds.Mins()[axis], bounds.Maxs()[axis], origin[axis]) + 1e-5f * reach;
        const float low = bounds.Mins()[axis] - (boxHigh[axis] - origin[axis]) - pad;
        const float high = bounds.Maxs()[axis] + (origin[axis] - boxLow[axis]) + pad;
        const float o = origin[axis], d = direction[axis];
        if (d == 0.0f)
        {
            if (o < low || o > high)
                return false;
            continue;
        }
        float t0 = (low - o) / d, t1 = (high - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

bool BoxesMayMeet(const btVector3& low, const btVector3& high, const btDbvtVolume& bounds)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float pad = SkipPad(bounds.Mins()[axis], bounds.Maxs()[axis], low[axis]);
        if (low[axis] > bounds.Maxs()[axis] + pad || high[axis] < bounds.Mins()[axis] - pad)
            return false;
    }
    return true;
}
} // namespace

bool KitSceneRaycast(const KitScene& scene, const Vector3f& origin, const Vector3f& unitDirection, float distance,
    KitHitCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData, KitQueryFilterCallback* filter)
{
    MutexAutoLock lock(KitLock());
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!IsFiniteVector(origin) || !IsFiniteVector(unitDirection) || !(distance >= 0.0f) || scene.IsSimulating())
        return false;
    btCollisionWorld& world = *scene.GetWorld()->world;
    // Nothing lies beyond the scene's bounds: the ray ends there, so that a ray of the largest
    // float keeps the digits of its hits.
    btVector3 low, high;
    world.getBroadphase()->getBroadphaseAabb(low, high);
    const btVector3 from = ToBullet(origin);
    const float bound = from.distance((low + high) * 0.5f) + (high - low).length() * 0.5f + 1.0f;
    const float reach = std::min(distance, bound);
    if (!(reach > 0.0f))
        return false;
    KitRayQuery query(from, from + ToBullet(unitDirection) * reach);
    query.collector.filterData = &filterData;
    query.collector.filter = filter;
    query.collector.hits = &hits;
    query.hitFlags = hitFlags;
    query.reach = reach;
    // A static body's box is its shape's own, so a ray grazing a sphere's top runs along the box's
    // face, where the slab test rejects it: every box is met a millimetre larger, and the shape
    // tests decide.
    const btVector3 slack(1e-3f, 1e-3f, 1e-3f);
    world.getBroadphase()->rayTest(query.from, query.to, query, -slack, slack);
    query.collector.Finish();
    return hits.hasBlock || query.collector.touched;
}

bool KitRaycastAgainstShape(const KitShape& shape, const Vector3f& origin, const Vector3f& unitDirection, float distance,
    uint16_t hitFlags, KitQueryHit& hit)
{
    MutexAutoLock lock(KitLock());
    KitActor* actor = shape.GetActor();
    const KitScene* scene = actor != nullptr ? actor->GetScene() : nullptr;
    if (scene == nullptr || scene->IsSimulating() || !IsFiniteVector(origin) || !IsFiniteVector(unitDirection) || !(distance >= 0.0f))
        return false;
    // Nothing of the shape lies beyond its bounds' far corner: the ray ends there, so that a ray
    // of the largest float keeps the digits of its hit.
    btVector3 low, high;
    shape.GetBulletShape()->getAabb(ShapeWorldPose(*actor, shape), low, high);
    const btVector3 from = ToBullet(origin);
    const float reach = std::min(distance, from.distance((low + high) * 0.5f) + (high - low).length() * 0.5f + 1.0f);
    if (!(reach > 0.0f))
        return false;
    KitQueryHit found;
    if (!KitRayTestShape(*actor, const_cast<KitShape&>(shape), from, from + ToBullet(unitDirection) * reach, reach, 1.0f, hitFlags, found))
        return false;
    hit = found;
    return true;
}

namespace
{
// One volume swept from `start` along the direction over `distance` (cut at the scene's bounds),
// its hits offered to the collector.
void SweepVolume(btCollisionWorld& world, const btConvexShape& volume, const btTransform& start, const Vector3f& unitDirection,
    float distance, KitHitCollector& collector)
{
    btVector3 low, high;
    world.getBroadphase()->getBroadphaseAabb(low, high);
    const float bound = start.getOrigin().distance((low + high) * 0.5f) + (high - low).length() * 0.5f + 1.0f;
    const float reach = std::min(distance, bound);
    btTransform end = start;
    end.setOrigin(start.getOrigin() + ToBullet(unitDirection) * reach);
    btVector3 startLow, startHigh, endLow, endHigh;
    volume.getAabb(start, startLow, startHigh);
    volume.getAabb(end, endLow, endHigh);
    const btVector3 atStartLow = startLow, atStartHigh = startHigh;
    startLow.setMin(endLow);
    startHigh.setMax(endHigh);
    // The swept box's corners reach far past the volume's path on a slanted sweep: an actor whose
    // box the moving box never meets is neither touched at the start nor hit, and Bullet's tests of
    // it are skipped, and one whose box is apart from the volume's at the start is not tested for
    // touching there.
    const btVector3& origin = start.getOrigin();
    const btVector3 path = ToBullet(unitDirection);
    constexpr uint8_t kMayTouchAtStart = 1;
    const auto keep = [&](const btDbvtVolume& bounds, uint8_t& mark) {
        if (!SweptBoxMayMeet(origin, atStartLow, atStartHigh, path, reach, bounds))
            return false;
        mark = BoxesMayMeet(atStartLow, atStartHigh, bounds) ? kMayTouchAtStart : 0;
        return true;
    };
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&volume));
    probe.setWorldTransform(start);
    btCollisionObject other;
    // A sphere meets spheres, capsules and boxes by closed forms, as a ray meets them grown by its
    // radius.
    const bool sphere = volume.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
    const float radius = sphere ? static_cast<const btSphereShape&>(volume).getRadius() : 0.0f;
    VisitCandidates(world, startLow, startHigh, collector, keep, [&](KitActor& candidate, uint8_t mark) {
        KitActor* actor = &candidate;
        for (uint32_t i = 0; i < actor->GetNbShapes() && !collector.stopped; ++i)
        {
            KitShape& shape = *actor->GetShape(i);
            const KitQueryHitType type = collector.PreFilter(*actor, shape);
            if (type == kKitQueryHitNone)
                continue;
            const btTransform shapePose = ShapeWorldPose(*actor, shape);
            KitQueryHit hit;
            hit.shape = &shape;
            hit.actor = actor;
            if (sphere && IsKitPrimitive(shape))
            {
                if (KitSphereSweepPrimitive(shape, shapePose, radius, start.getOrigin(), ToBullet(unitDirection), reach, hit))
                    collector.Offer(hit, type);
                continue;
            }
            // Already overlapping at the start: a hit at distance 0 against the direction.
            if ((mark & kMayTouchAtStart) != 0 && VolumesTouch(world, probe, other, shape.GetBulletShape(), shapePose))
            {
                hit.distance = 0.0f;
                hit.position = FromBullet(start.getOrigin());
                hit.normal = Vector3f(-unitDirection.x, -unitDirection.y, -unitDirection.z);
                collector.Offer(hit, type);
                continue;
            }
            if (reach <= 0.0f)
                continue;
            KitShapeSweepResult result(start.getOrigin(), end.getOrigin());
            btCollisionWorld::objectQuerySingle(&volume, start, end, actor->GetBulletObject(), shape.GetBulletShape(), shapePose, result, 0.0f);
            if (!result.hasHit())
                continue;
            hit.distance = result.m_closestHitFraction * reach;
            hit.position = FromBullet(result.m_hitPointWorld);
            hit.normal = FromBullet(result.m_hitNormalWorld.length2() > 0.0f ? result.m_hitNormalWorld.normalized() : result.m_hitNormalWorld);
            if (shape.GetGeometryType() == kKitGeometryTriangleMesh)
                hit.faceIndex = shape.GetGeometry().triangleMesh->GetSourceTriangle(result.triangle);
            collector.Offer(hit, type);
        }
    });
}
} // namespace

bool KitSceneSweep(const KitScene& scene, const KitGeometry& geometry, const KitTransform& pose, const Vector3f& unitDirection,
    float distance, KitHitCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData, KitQueryFilterCallback* filter)
{
    MutexAutoLock lock(KitLock());
    hits.hasBlock = false;
    hits.nbTouches = 0;
    KitQueryVolume volume;
    if (!QueryIsValid(scene, pose) || !IsFiniteVector(unitDirection) || !(distance >= 0.0f) || !volume.Set(geometry))
        return false;
    KitHitCollector collector;
    collector.filterData = &filterData;
    collector.filter = filter;
    collector.hits = &hits;
    // Bullet's convex casts meet a triangle from either side: the both-sides flag changes nothing.
    (void)hitFlags;
    SweepVolume(*scene.GetWorld()->world, *volume.shape, ToBullet(pose), unitDirection, distance, collector);
    collector.Finish();
    return hits.hasBlock || collector.touched;
}

bool KitRigidBodySweep(const KitRigidDynamic& body, const Vector3f& unitDirection, float distance, KitHitCallback& hits,
    uint16_t hitFlags, const KitQueryFilterData& filterData, KitQueryFilterCallback* filter)
{
    MutexAutoLock lock(KitLock());
    hits.hasBlock = false;
    hits.nbTouches = 0;
    const KitScene* scene = body.GetScene();
    if (scene == nullptr || scene->IsSimulating() || !IsFiniteVector(unitDirection) || !(distance >= 0.0f))
        return false;
    KitHitCollector collector;
    collector.filterData = &filterData;
    collector.filter = filter;
    collector.hits = &hits;
    (void)hitFlags;
    for (uint32_t i = 0; i < body.GetNbShapes() && !collector.stopped; ++i)
    {
        const KitShape& shape = *body.GetShape(i);
        KitQueryVolume volume;
        if ((shape.GetFlags() & kKitShapeSimulation) == 0 || !volume.Set(shape.GetGeometry(), false))
            continue;
        SweepVolume(*scene->GetWorld()->world, *volume.shape, ShapeWorldPose(body, shape), unitDirection, distance, collector);
    }
    collector.Finish();
    return hits.hasBlock || collector.touched;
}

namespace
{
// The deepest contact of a pair test, its normal turned to point from the other shape to `probe`.
struct KitDeepestContact final : btCollisionWorld::ContactResultCallback
{
    explicit KitDeepestContact(const btCollisionObject& probeObject) : probe(probeObject) {}
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int, const btCollisionObjectWrapper*, int,
        int) override
    {
        if (point.getDistance() > 0.0f || (found && point.getDistance() >= depth))
            return 0.0f;
        found = true;
        depth = point.getDistance();
        // The normal lies on the second object of the pair as Bullet ordered it.
        normal = first->getCollisionObject() == &probe ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        return 0.0f;
    }
    const btCollisionObject& probe;
    bool found = false;
    btScalar depth = 0.0f;
    btVector3 normal{0.0f, 0.0f, 0.0f};
};
} // namespace

bool KitSweepSphereAgainstShape(const KitShape& shape, float radius, const Vector3f& start, const Vector3f& unitDirection,
    float distance, KitQueryHit& hit)
{
    MutexAutoLock lock(KitLock());
    const KitActor* actor = shape.GetActor();
    const KitScene* scene = actor != nullptr ? actor->GetScene() : nullptr;
    if (scene == nullptr || scene->IsSimulating() || !IsFiniteVector(start) || !IsFiniteVector(unitDirection) ||
        !std::isfinite(radius) || !(radius >= 0.0f) || !std::isfinite(distance) || !(distance >= 0.0f))
        return false;
    btCollisionWorld& world = *scene->GetWorld()->world;
    btSphereShape sphere(radius);
    const btTransform from(btQuaternion::getIdentity(), ToBullet(start));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(from);
    const btTransform shapePose = ShapeWorldPose(*actor, shape);
    btCollisionObject other;
    other.setCollisionShape(const_cast<btCollisionShape*>(shape.GetBulletShape()));
    other.setWorldTransform(shapePose);
    KitDeepestContact contact(probe);
    world.contactPairTest(&probe, &other, contact);
    hit.shape = const_cast<KitShape*>(&shape);
    hit.actor = const_cast<KitActor*>(actor);
    if (contact.found)
    {
        hit.distance = contact.depth;
        hit.position = start;
        hit.normal = FromBullet(contact.normal.length2() > 0.0f ? contact.normal.normalized() : contact.normal);
        return true;
    }
    if (!(distance > 0.0f))
        return false;
    if (IsKitPrimitive(shape))
    {
        hit.faceIndex = -1;
        return KitSphereSweepPrimitive(shape, shapePose, radius, ToBullet(start), ToBullet(unitDirection), distance, hit);
    }
    const btTransform to(btQuaternion::getIdentity(), ToBullet(start) + ToBullet(unitDirection) * distance);
    KitShapeSweepResult result(from.getOrigin(), to.getOrigin());
    btCollisionWorld::objectQuerySingle(&sphere, from, to, actor->GetBulletObject(),
        shape.GetBulletShape(), shapePose, result, 0.0f);
    if (!result.hasHit())
        return false;
    hit.distance = result.m_closestHitFraction * distance;
    hit.position = FromBullet(result.m_hitPointWorld);
    hit.normal = FromBullet(result.m_hitNormalWorld.length2() > 0.0f ? result.m_hitNormalWorld.normalized() : result.m_hitNormalWorld);
    hit.faceIndex = shape.GetGeometryType() == kKitGeometryTriangleMesh ? shape.GetGeometry().triangleMesh->GetSourceTriangle(result.triangle) : -1;
    return true;
}

bool KitSceneOverlap(const KitScene& scene, const KitGeometry& geometry, const KitTransform& pose, KitHitCallback& hits,
    const KitQueryFilterData& filterData, KitQueryFilterCallback* filter)
{
    MutexAutoLock lock(KitLock());
    hits.hasBlock = false;
    hits.nbTouches = 0;
    KitQueryVolume volume;
    if (!QueryIsValid(scene, pose) || !volume.Set(geometry))
        return false;
    btCollisionWorld& world = *scene.GetWorld()->world;
    const btTransform at = ToBullet(pose);
    btVector3 low, high;
    volume.shape->getAabb(at, low, high);
    KitHitCollector collector;
    collector.filterData = &filterData;
    collector.filter = filter;
    collector.hits = &hits;
    btCollisionObject probe;
    probe.setCollisionShape(volume.shape);
    probe.setWorldTransform(at);
    btCollisionObject other;
    VisitCandidates(world, low, high, collector, [](const btDbvtVolume&, uint8_t&) { return true; }, [&](KitActor& actor, uint8_t) {
        for (uint32_t i = 0; i < actor.GetNbShapes() && !collector.stopped; ++i)
        {
            KitShape& shape = *actor.GetShape(i);
            const KitQueryHitType type = collector.PreFilter(actor, shape);
            if (type == kKitQueryHitNone || !VolumesTouch(world, probe, other, shape.GetBulletShape(), ShapeWorldPose(actor, shape)))
                continue;
            KitQueryHit hit;
            hit.shape = &shape;
            hit.actor = &actor;
            collector.Offer(hit, type);
        }
    });
    collector.Finish();
    return hits.hasBlock || collector.touched;
}
