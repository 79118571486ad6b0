#include "Runtime/Physics/Kit/KitSceneQuery.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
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

// Walks the objects the broadphase finds along the ray and tests each filtered shape on its own,
// keeping the closest block apart and batching touches into the caller's buffer.
struct KitRayQuery final : btBroadphaseRayCallback
{
    const KitQueryFilterData* filterData = nullptr;
    KitQueryFilterCallback* filter = nullptr;
    KitHitCallback* hits = nullptr;
    uint16_t hitFlags = 0;
    btVector3 from;
    btVector3 to;
    float reach = 0.0f;
    bool stopped = false;
    bool touched = false;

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
        if (stopped)
            return false;
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        KitActor* actor = KitActorOf(object);
        if (actor == nullptr)
            return true;
        const uint16_t kind = actor->GetType() == kKitActorRigidStatic ? kKitQueryStatic : kKitQueryDynamic;
        if ((filterData->flags & kind) == 0)
            return true;
        for (uint32_t i = 0; i < actor->GetNbShapes() && !stopped; ++i)
            TestShape(*actor, *actor->GetShape(i));
        return !stopped;
    }

    void TestShape(KitActor& actor, KitShape& shape)
    {
        if ((shape.GetFlags() & kKitShapeSceneQuery) == 0)
            return;
        KitQueryHitType type = kKitQueryHitBlock;
        if ((filterData->flags & kKitQueryPrefilter) != 0 && filter != nullptr)
            type = filter->PreFilter(filterData->data, shape, actor);
        if (type == kKitQueryHitNone)
            return;
        KitShapeRayResult result;
        // A shape beyond the closest block cannot matter.
        result.m_closestHitFraction = hits->hasBlock ? hits->block.distance / reach : 1.0f;
        // Bullet's own convex cast for convex shapes, as its world queries use it: within a few
        // millimetres on curved shapes, exact on flat faces.
        result.m_flags = (hitFlags & kKitHitMeshBothSides) != 0 ? 0u : static_cast<unsigned>(btTriangleRaycastCallback::kF_FilterBackfaces);
        result.shapePose = actor.GetBulletObject()->getWorldTransform() * ToBullet(actor.GetMassFrame()).inverse() * ToBullet(shape.GetLocalPose());
        const btTransform rayFrom(btQuaternion::getIdentity(), from);
        const btTransform rayTo(btQuaternion::getIdentity(), to);
        btCollisionWorld::rayTestSingle(rayFrom, rayTo, actor.GetBulletObject(), shape.GetBulletShape(), result.shapePose, result);
        if (!result.hasHit())
            return;
        KitQueryHit hit;
        hit.shape = &shape;
        hit.actor = &actor;
        hit.distance = result.m_closestHitFraction * reach;
        hit.position = FromBullet(from.lerp(to, result.m_closestHitFraction));
        hit.normal = FromBullet(result.normal.length2() > 0.0f ? result.normal.normalized() : result.normal);
        if (shape.GetGeometryType() == kKitGeometryTriangleMesh)
            hit.faceIndex = shape.GetGeometry().triangleMesh->GetSourceTriangle(result.triangle);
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
} // namespace

bool KitSceneRaycast(const KitScene& scene, const Vector3f& origin, const Vector3f& unitDirection, float distance,
    KitHitCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData, KitQueryFilterCallback* filter)
{
    MutexAutoLock lock(KitLock());
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!IsFiniteVector(origin) || !IsFiniteVector(unitDirection) || !(distance >= 0.0f) || scene.IsSimulating())
        return false;
    btCollisionWorld& world = *scene.GetBulletWorld();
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
    query.filterData = &filterData;
    query.filter = filter;
    query.hits = &hits;
    query.hitFlags = hitFlags;
    query.reach = reach;
    world.getBroadphase()->rayTest(query.from, query.to, query);
    query.Finish();
    return hits.hasBlock || query.touched;
}
