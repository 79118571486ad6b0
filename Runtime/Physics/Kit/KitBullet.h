#pragma once
// Private to the kit layer's sources: Bullet's headers, the conversions between the layer's value
// types and Bullet's, and the world a scene wraps. No header outside Runtime/Physics/Kit includes it.
#include <cmath>
#include <cstdint>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitPairTable.h"
#include "Runtime/Physics/Kit/KitReports.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitScene;
class KitShape;

/// The user index every Bullet object of the layer carries, so that the contact callbacks leave
/// Bullet objects made directly (by another world in the same process) as Bullet treats them.
constexpr int kKitObjectTag = 0x4B697421;

inline btVector3 ToBullet(const Vector3f& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBullet(const Quaternionf& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBullet(const KitTransform& t) { return btTransform(ToBullet(t.q), ToBullet(t.p)); }
inline Vector3f FromBullet(const btVector3& v) { return Vector3f(v.x(), v.y(), v.z()); }
inline Quaternionf FromBullet(const btQuaternion& q) { return Quaternionf(q.x(), q.y(), q.z(), q.w()); }
inline KitTransform FromBullet(const btTransform& t)
{
    KitTransform result;
    result.p = FromBullet(t.getOrigin());
    result.q = FromBullet(t.getRotation());
    return result;
}

inline bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinitePose(const KitTransform& t)
{
    return IsFiniteVector(t.p) && std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) &&
           std::isfinite(t.q.w);
}
inline bool IsIdentityPose(const KitTransform& t)
{
    return t.p.x == 0.0f && t.p.y == 0.0f && t.p.z == 0.0f && t.q.x == 0.0f && t.q.y == 0.0f && t.q.z == 0.0f &&
           t.q.w == 1.0f;
}

/// The layer actor behind a Bullet object of the layer, or null.
inline KitActor* KitActorOf(const btCollisionObject* object)
{
    if (object == nullptr || object->getUserIndex() != kKitObjectTag)
        return nullptr;
    return static_cast<KitActor*>(object->getUserPointer());
}

/// Two shapes touching after a step, as the reports compare them between steps.
struct KitTouchRecord
{
    KitShape* shapes[2] = {nullptr, nullptr};
    KitActor* actors[2] = {nullptr, nullptr};
    uint16_t pairFlags = 0;
    bool trigger = false;
    bool matched = false;
    uint8_t removedShapes = 0;
    uint8_t removedActors = 0;
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
    Vector3f impulse;
};

/// The Bullet world of a scene with the layer's hooks.
struct KitSceneWorld
{
    struct Filter final : btOverlapFilterCallback
    {
        KitSceneWorld* world = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
    };
    /// Hears Bullet drop a pair, so the pair table forgets it.
    struct PairWatcher final : btOverlappingPairCallback
    {
        KitSceneWorld* world = nullptr;
        btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override { return nullptr; }
        void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) override;
        void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher*) override;
    };

    static uint64_t PairKey(const btBroadphaseProxy* proxy0, const btBroadphaseProxy* proxy1)
    {
        return KitPairTable::Key(static_cast<uint32_t>(proxy0->m_uniqueId), static_cast<uint32_t>(proxy1->m_uniqueId));
    }

    KitScene* scene = nullptr;
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    Filter filter;
    PairWatcher watcher;
    KitPairTable pairs;
    /// Pairs of the table whose flags ask for a touch report: without any (and with no touch left
    /// from the last step) a step has nothing to report and skips the manifold walk.
    uint32_t reportingPairs = 0;

    // The reports: this step's touching pairs (in manifold order), the last step's, its keys sorted
    // for lookups, the points, and what FetchResults hands out.
    dynamic_array<KitTouchRecord> current{kMemPhysics};
    dynamic_array<KitTouchRecord> previous{kMemPhysics};
    dynamic_array<uint32_t> previousSorted{kMemPhysics};
    dynamic_array<KitContactPoint> points{kMemPhysics};
    dynamic_array<KitTriggerPair> triggerReports{kMemPhysics};
    dynamic_array<KitContactPairHeader> contactHeaders{kMemPhysics};
    dynamic_array<KitContactPair> contactPairs{kMemPhysics};
    /// The joints this step broke.
    dynamic_array<KitConstraintBreak> breaks{kMemPhysics};
    /// The physics object's material generation when the kept contact points last took their
    /// materials.
    uint32_t materialGeneration = 0;
};

/// The broadphase proxies whose boxes meet [low, high], dynamic tree first, each tree depth first
/// in the order Bullet's own box test visits them, until `visit` (proxy) answers false. Bullet's
/// test keeps its walk on the heap once a tree is deeper than 64 levels (the controllers' moving
/// tree soon is): this walk keeps kStackNodes nodes on the stack and takes temporary memory past
/// them.
template<int kStackNodes = 1024, class Visit>
void KitVisitBroadphaseBox(btBroadphaseInterface& broadphase, const btVector3& low, const btVector3& high, Visit&& visit)
{
    // Every broadphase of the layer's scenes is a btDbvtBroadphase (KitScene).
    btDbvtBroadphase& trees = static_cast<btDbvtBroadphase&>(broadphase);
    const btDbvtVolume bounds = btDbvtVolume::FromMM(low, high);
    const btDbvtNode* stack[kStackNodes];
    dynamic_array<const btDbvtNode*> deeper(kMemTempAlloc);
    for (const btDbvt& tree : trees.m_sets)
    {
        if (tree.m_root == nullptr)
            continue;
        int count = 0;
        stack[count++] = tree.m_root;
        while (count > 0 || !deeper.empty())
        {
            const btDbvtNode* node;
            if (!deeper.empty())
            {
                node = deeper.back();
                deeper.pop_back();
            }
            else
                node = stack[--count];
            if (!Intersect(node->volume, bounds))
                continue;
            if (!node->isinternal())
            {
                if (!visit(static_cast<btBroadphaseProxy*>(node->data)))
                    return;
                continue;
            }
            for (const btDbvtNode* child : node->childs)
            {
                if (count < kStackNodes && deeper.empty())
                    stack[count++] = child;
                else
                    deeper.push_back(child);
            }
        }
    }
}
