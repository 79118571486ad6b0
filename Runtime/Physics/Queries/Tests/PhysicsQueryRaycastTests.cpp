// Raycasts through the physics manager's query object against colliders made by the test: the
// start-inside rule, batches of 128 hits, buffers that stop the query, trigger modes, layer masks,
// bodies that detect no collisions, the query service, and a differential run among primitives and
// two mesh colliders against rays cast with Bullet's own callbacks on the same world (for the meshes,
// where its casts are exact) and the closed forms (for the primitives), filtered by the test's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Kit/Tests/KitClosedForms.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Queries/PhysicsQueryFilter.h"

namespace
{
// All 32 bits are set, so no layer is masked out.
constexpr uint32_t kEveryLayer = 0xFFFFFFFFu;

// Normalizes the direction, so callers may pass a vector of any length except zero and still read
// hit distances in world units.
PhysicsRay RayAlong(const Vector3f& origin, const Vector3f& direction)
{
    PhysicsRay ray;
    ray.origin = origin;
    ray.direction = Normalize(direction);
    return ray;
}

class PhysicsQueryRaycastTest : public MeshColliderTestBase
{
protected:
    PhysicsQuery& Query() { return m_Manager->GetQuery(); }
    // Unit boxes along +X at x = 2, 4, 6, ...
    std::vector<Collider*> Row(int count)
    {
        std::vector<Collider*> colliders;
        for (int i = 0; i < count; ++i)
        {
            // Box i is centred at 2(i + 1) and its near face is at 2i + 1.5. The first face is
            // thus 1.5 from the origin, a distance many expectations below rest on.
            GameObject& box = MakeGameObject("box", {"BoxCollider"}, Vector3f(2.0f * float(i + 1), 0.0f, 0.0f));
            colliders.push_back(Get<BoxCollider>(box));
        }
        return colliders;
    }
};

TEST_F(PhysicsQueryRaycastTest, ARayFromInsideABoxHitsTheNextColliderAndPrimitivesHaveNoFace)
{
    const std::vector<Collider*> row = Row(2);
    RaycastHit hit;
    // The ray starts at the centre of row[0], which is passed over for that reason. The next near
    // face is at x = 3.5, 1.5 further on.
    ASSERT_TRUE(Query().Raycast(RayAlong(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)), hit, 100.0f, kEveryLayer, 0));
    EXPECT_EQ(hit.collider, row[1]);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-5f);
    EXPECT_NEAR(hit.point.x, 3.5f, 1e-5f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(hit.faceID, -1);
    EXPECT_EQ(hit.uv.x, 0.0f);
    EXPECT_EQ(RaycastHit().faceID, -1);
    // A box has no texture coordinates, so the result is zero even though a face index of 3 and
    // barycentric values are passed in.
    const Vector2f uv = CalculateRaycastTexCoord(*row[0], Vector2f(0.25f, 0.5f), hit.point, 3, 0);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_EQ(uv.y, 0.0f);
}

TEST_F(PhysicsQueryRaycastTest, DistancesLimitTheRayAndANanDistanceReachesNothing)
{
    Row(1);
    const PhysicsRay ray = RayAlong(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f));
    RaycastHit hit;
    struct Case
    {
        float distance;
        bool hits;
    };
    // The face is at 1.5, so 1.4 falls short and 1.6 reaches it. Infinity and the largest float
    // both count as unlimited reach, while NaN and a negative length hit nothing.
    const Case cases[] = {{1.4f, false}, {1.6f, true}, {INFINITY, true}, {3.4028235e38f, true}, {NAN, false}, {-1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        // The three entry points must agree on every length, so a limit handled in just one of
        // them shows up here.
        EXPECT_EQ(Query().Raycast(ray, hit, c.distance, kEveryLayer, 0), c.hits);
        EXPECT_EQ(Query().RaycastTest(ray, c.distance, kEveryLayer, 0), c.hits);
        EXPECT_EQ(Query().RaycastAll(ray, c.distance, kEveryLayer, 0).size(), c.hits ? 1u : 0u);
    }
    // The closest hit survives the largest distance with its digits.
    ASSERT_TRUE(Query().Raycast(ray, hit, INFINITY, kEveryLayer, 0));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-5f);
}

TEST_F(PhysicsQueryRaycastTest, RaycastAllReturnsEveryColliderThroughSeveralBatches)
{
    // 3 hits fit into one batch. 300 need three, two full ones of 128 and a last one of 44, so
    // hits lost or repeated where batches meet would be noticed.
    for (const int count : {3, 300})
    {
        SCOPED_TRACE(count);
        const std::vector<Collider*> row = Row(count);
        const dynamic_array<RaycastHit>& hits = Query().RaycastAll(RayAlong(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f)), 1e6f, kEveryLayer, 0);
        ASSERT_EQ(hits.size(), size_t(count));
        std::vector<Collider*> found;
        for (const RaycastHit& hit : hits)
        {
            found.push_back(hit.collider);
            // Recovers the box from where it was hit, without relying on the order of the results.
            // A hit at x = 3.5 gives (3.5 + 0.5) / 2 = 2, less 1 is index 1.
            const int index = int(std::lround((hit.point.x + 0.5f) / 2.0f)) - 1;
            ASSERT_GE(index, 0);
            EXPECT_EQ(hit.collider, row[size_t(index)]);
            // The ray starts at the origin and runs along +X, so distance and x are the same
            // number.
            EXPECT_NEAR(hit.distance, hit.point.x, 1e-4f);
        }
        // Sorting brings equal pointers together, and std::unique then returns the end only if no
        // collider was reported twice.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::unique(found.begin(), found.end()), found.end());
        // The boxes of this pass must go before the next one, or the first three positions would
        // hold two boxes each and the count would be 303. The list is cleared after the loop,
        // since it is being walked until then and would keep pointers to destroyed objects.
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        m_GameObjects.clear();
    }
}

TEST_F(PhysicsQueryRaycastTest, RaycastNonAllocFillsItsCapacityAndWritesNothingBeyond)
{
    Row(3);
    const PhysicsRay ray = RayAlong(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f));
    RaycastHit hits[3];
    // A marker in the slot after the capacity of 2. It must still be there after the call,
    // although a third box is on the ray.
    hits[2].distance = -7.0f;
    EXPECT_EQ(Query().RaycastNonAlloc(ray, hits, 2, kEveryLayer, 0, 100.0f), 2u);
    EXPECT_EQ(hits[2].distance, -7.0f);
    // Which two of the three boxes fill the buffer is left open; they only have to differ.
    EXPECT_NE(hits[0].collider, hits[1].collider);
    EXPECT_EQ(Query().RaycastNonAlloc(ray, hits, 3, kEveryLayer, 0, 100.0f), 3u);
    EXPECT_EQ(Query().RaycastNonAlloc(ray, hits, 0, kEveryLayer, 0, 100.0f), 0u);
    // A null buffer counts as no room, whatever capacity is given with it.
    EXPECT_EQ(Query().RaycastNonAlloc(ray, nullptr, 3, kEveryLayer, 0, 100.0f), 0u);
}

TEST_F(PhysicsQueryRaycastTest, TriggerModesLayersAndBodiesWithoutCollisionsDecideWhatIsHit)
{
    // Four boxes stand one behind the other on the ray, each kept out by a different rule: the
    // trigger by the mode, the layered one by the mask, the ghost by its body. The wall is what
    // remains when all three are passed over.
    GameObject& trigger = MakeGameObject("trigger", {"BoxCollider"}, Vector3f(2.0f, 0.0f, 0.0f));
    Get<BoxCollider>(trigger)->SetIsTrigger(true);
    GameObject& layered = MakeGameObject("layered", {"BoxCollider"}, Vector3f(4.0f, 0.0f, 0.0f));
    layered.SetLayer(8);
    GameObject& ghost = MakeGameObject("ghost", {"BoxCollider", "Rigidbody"}, Vector3f(6.0f, 0.0f, 0.0f));
    Get<Rigidbody>(ghost)->SetUseGravity(false);
    // This box sits in front of the wall and is expected in no case, so any hit on it means the
    // body's setting was ignored.
    Get<Rigidbody>(ghost)->SetDetectCollisions(false);
    GameObject& wall = MakeGameObject("wall", {"BoxCollider"}, Vector3f(8.0f, 0.0f, 0.0f));
    const PhysicsRay ray = RayAlong(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f));
    struct Case
    {
        bool settingsHitTriggers;
        // As the cases show, 0 follows the manager's setting, 1 leaves triggers out and 2 takes
        // them in, the last two whatever the setting says.
        int32_t triggerMode;
        uint32_t layerMask;
        GameObject* expected;
    };
    const Case cases[] = {
        {true, 0, kEveryLayer, &trigger},
        {false, 0, kEveryLayer, &layered},
        {false, 2, kEveryLayer, &trigger},
        {true, 1, kEveryLayer, &layered},
        {true, 2, kEveryLayer & ~(1u << 8), &trigger},
        {true, 1, kEveryLayer & ~(1u << 8), &wall},
        // A trigger on a layer outside the mask stays out.
        {true, 2, 1u << 8, &layered},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.settingsHitTriggers << c.triggerMode << std::hex << c.layerMask);
        // Set anew for each case, because the manager keeps the value from the one before.
        m_Manager->SetQueriesHitTriggers(c.settingsHitTriggers);
        RaycastHit hit;
        ASSERT_TRUE(Query().Raycast(ray, hit, 100.0f, c.layerMask, c.triggerMode));
        EXPECT_EQ(hit.collider->GetGameObjectPtr(), c.expected);
    }
    // An empty mask beats the mode that takes triggers in.
    EXPECT_FALSE(Query().RaycastTest(ray, 100.0f, 0, 2));
    // Trigger, layered box and wall make 3; the ghost is the fourth and must be missing.
    EXPECT_EQ(Query().RaycastAll(ray, 100.0f, kEveryLayer, 2).size(), 3u);
}

TEST_F(PhysicsQueryRaycastTest, TheQueryServiceAnswersWithTheNearestColliderIDs)
{
    const std::vector<Collider*> row = Row(2);
    PhysicsQueryInterface& service = GetPhysicsQueryInterface();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // Deliberately not of unit length. The distance below must still be 1.5 in world units and not
    // 0.5, the multiple of this vector that reaches the face.
    const float along[3] = {3.0f, 0.0f, 0.0f};
    PhysicsRayHit hit{};
    ASSERT_TRUE(service.Raycast(origin, along, kEveryLayer, 0, &hit, 100.0f));
    EXPECT_EQ(hit.colliderInstanceID, row[0]->GetInstanceID());
    EXPECT_NEAR(hit.distance, 1.5f, 1e-5f);
    // A zero vector has no direction to normalize, so the service must report no hit.
    const float none[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(service.Raycast(origin, none, kEveryLayer, 0, &hit, 100.0f));
}

TEST_F(PhysicsQueryRaycastTest, TheFilterLeavesOutWhatTheQueryingColliderIgnoresAndTheCandidateListsStayWithinCapacity)
{
    const std::vector<Collider*> row = Row(3);
    m_Manager->IgnoreCollision(*row[0], *row[1], true);
    PhysicsQueryFilter filter(kKitQueryHitBlock, nullptr, kEveryLayer, true);
    // The filter data of row[0]'s shape makes the query act on behalf of that collider, which
    // brings in the pair ignored above. With default data no collider is asking, and the same box
    // blocks again.
    const KitFilterData asFirst = row[0]->GetShape()->GetQueryFilterData();
    EXPECT_EQ(filter.PreFilter(asFirst, *row[1]->GetShape(), *row[1]->GetShape()->GetActor()), kKitQueryHitNone);
    EXPECT_EQ(filter.PreFilter(asFirst, *row[2]->GetShape(), *row[2]->GetShape()->GetActor()), kKitQueryHitBlock);
    EXPECT_EQ(filter.PreFilter(KitFilterData(), *row[1]->GetShape(), *row[1]->GetShape()->GetActor()), kKitQueryHitBlock);
    // The second argument names an actor whose own shapes are left out, so row[2] is dropped here
    // although nothing ignores it.
    PhysicsQueryFilter own(kKitQueryHitTouch, row[2]->GetShape()->GetActor(), kEveryLayer, true);
    EXPECT_EQ(own.PreFilter(KitFilterData(), *row[2]->GetShape(), *row[2]->GetShape()->GetActor()), kKitQueryHitNone);
    // The start-inside rule at its edge: a hit at the ray's very start is dropped, while a
    // distance as small as 1e-6 already counts.
    KitQueryHit atStart;
    EXPECT_EQ(filter.PostFilter(KitFilterData(), atStart), kKitQueryHitNone);
    atStart.distance = 1e-6f;
    EXPECT_EQ(filter.PostFilter(KitFilterData(), atStart), kKitQueryHitBlock);

    dynamic_array<PhysicsQueryCandidate> heightFields(kMemTempAlloc);
    dynamic_array<PhysicsQueryCandidate> others(kMemTempAlloc);
    // The reserved size is the limit for the list. Three boxes are offered and two are kept, so
    // the filter drops the third rather than let the list grow during the query.
    others.reserve(2);
    PhysicsQueryCandidateFilter candidates(kKitQueryHitTouch, nullptr, kEveryLayer, true, heightFields, others);
    // Each shape is answered with no hit, even those that are noted down. The lists are the result
    // of this filter, and the query walking the shapes takes none of them itself.
    for (Collider* collider : row)
        EXPECT_EQ(candidates.PreFilter(KitFilterData(), *collider->GetShape(), *collider->GetShape()->GetActor()), kKitQueryHitNone);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].shape, row[0]->GetShape());
    EXPECT_EQ(others[1].index, -1);
    // Boxes belong in the other list, so nothing may turn up among the height fields.
    EXPECT_TRUE(heightFields.empty());
}

// Bullet's own callbacks on the same world, keeping what the test's rules let through: the layer
// in the mask, triggers by the mode, nothing at the ray's start.
// Bullet's ray casts answer for the meshes; its convex cast stops short of curved and grazed
// primitives, which the closed forms answer instead.
bool IsPrimitive(const KitShape& shape)
{
    const KitGeometryType type = shape.GetGeometryType();
    return type == kKitGeometrySphere || type == kKitGeometryCapsule || type == kKitGeometryBox;
}

// The filter rules written out a second time, apart from the query's own filter. Both Bullet
// callbacks and the closed forms go through them, so the expected answers do not depend on the
// code being tested.
struct PeerRules
{
    uint32_t layerMask;
    bool hitTriggers;
    // Layer and trigger must both pass, so a trigger on a masked layer stays out in any mode. The
    // shift needs a layer below 32; the seeded scene uses 0 to 9.
    bool Admits(const Collider& collider) const
    {
        return (layerMask & (1u << collider.GetGameObjectPtr()->GetLayer())) != 0 && (!collider.GetIsTrigger() || hitTriggers);
    }
    // Gives the collider behind a Bullet result, or null if the result is not to be counted.
    // Without local shape info the child index falls back to 0.
    Collider* ColliderOf(const btCollisionObject* object, const btCollisionWorld::LocalRayResult* result) const
    {
        KitActor* actor = KitActorOf(object);
        if (actor == nullptr)
            return nullptr;
        KitShape* shape = actor->ShapeForChild(result != nullptr && result->m_localShapeInfo != nullptr ? result->m_localShapeInfo->m_triangleIndex : 0);
        // Primitives are turned away here because PrimitiveHits answers for them; letting them
        // through would count them twice. The cast relies on userData holding the shape's
        // Collider.
        Collider* collider = shape != nullptr && !IsPrimitive(*shape) ? static_cast<Collider*>(shape->userData) : nullptr;
        return collider != nullptr && Admits(*collider) ? collider : nullptr;
    }
};

// The common form of an expected hit, whether it comes from Bullet or a closed form. The distance
// is a double, so the closed forms lose no digits before the comparison.
struct PeerHit
{
    Collider* collider = nullptr;
    double distance = 0.0;
    Vector3f normal;
};

// Every primitive the rules admit that the ray enters from outside within `length`, closest first.
std::vector<PeerHit> PrimitiveHits(const std::vector<Collider*>& primitives, const PeerRules& rules, const Vector3f& origin,
    const Vector3f& direction, float length)
{
    std::vector<PeerHit> hits;
    for (Collider* collider : primitives)
    {
        if (!rules.Admits(*collider))
            continue;
        const std::optional<kit_closed_forms::Answer> answer =
            kit_closed_forms::RayKitPrimitive(*collider->GetShape(), kit_closed_forms::FromFloat(origin), kit_closed_forms::FromFloat(direction));
        // No answer means the ray misses the shape or does not enter it from outside. A hit
        // exactly at the ray's full length still counts.
        if (answer && answer->distance <= length)
            hits.push_back(PeerHit{collider, answer->distance, kit_closed_forms::ToFloat(answer->normal)});
    }
    // Callers take front() as the nearest primitive, so the order matters.
    std::sort(hits.begin(), hits.end(), [](const PeerHit& a, const PeerHit& b) { return a.distance < b.distance; });
    return hits;
}

// Narrows Bullet's closest-hit callback to the hits the rules let through. It adds the collider,
// which the base class does not know.
struct PeerClosest final : btCollisionWorld::ClosestRayResultCallback
{
    // Triangles are met from the front only, as the query meets them.
    PeerClosest(const btVector3& from, const btVector3& to, const PeerRules& peerRules) : ClosestRayResultCallback(from, to), rules(peerRules)
    {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        Collider* candidate = rules.ColliderOf(result.m_collisionObject, &result);
        // Returning the current fraction leaves the ray as long as it was, so a rejected object
        // does not hide those behind it. The negated comparison drops a hit at fraction 0 and
        // would drop a NaN too.
        if (candidate == nullptr || !(result.m_hitFraction > 0.0f))
            return m_closestHitFraction;
        // Bullet offers only hits within the closest fraction so far, and the base call shortens
        // that fraction. The last collider stored is therefore the nearest one.
        collider = candidate;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    PeerRules rules;
    Collider* collider = nullptr;
};

// Collects every admitted hit. The base class leaves the ray at full length, so objects behind the
// first are still reported.
struct PeerAll final : btCollisionWorld::AllHitsRayResultCallback
{
    PeerAll(const btVector3& from, const btVector3& to, const PeerRules& peerRules) : AllHitsRayResultCallback(from, to), rules(peerRules)
    {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        Collider* candidate = rules.ColliderOf(result.m_collisionObject, &result);
        if (candidate == nullptr || !(result.m_hitFraction > 0.0f))
            return m_closestHitFraction;
        // Pushed once for each result the base call adds to m_hitFractions. The two arrays run in
        // parallel, and the test pairs them by index, so a rejected result must reach neither.
        colliders.push_back(candidate);
        return AllHitsRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    PeerRules rules;
    std::vector<Collider*> colliders;
};

TEST_F(PhysicsQueryRaycastTest, SeededRaysMatchBulletOnMeshesAndTheClosedFormsOnPrimitives)
{
    // The fixed seed repeats the same scene and rays from run to run, so the index printed with a
    // failure finds its ray again. An added or removed draw changes everything drawn after it.
    std::mt19937 random(141);
    std::uniform_real_distribution<float> place(-25.0f, 25.0f);
    std::uniform_real_distribution<float> size(0.2f, 3.0f);
    static const char* const kKinds[] = {"BoxCollider", "SphereCollider", "CapsuleCollider"};
    std::vector<Collider*> primitives;
    for (int i = 0; i < 500; ++i)
    {
        GameObject& gameObject = MakeGameObject("primitive", {kKinds[i % 3]}, Vector3f(place(random), place(random), place(random)),
            Vector3f(size(random), size(random), size(random)));
        // The axis has a fixed z of 1 before it is normalized, so it can never be the zero vector.
        gameObject.GetTransform()->SetRotation(AxisAngleToQuaternion(Normalize(Vector3f(place(random), place(random), 1.0f)), place(random)));
        gameObject.SetLayer(uint32_t(random() % 10));
        // Component 0 is the Transform and component 1 the collider named in the list, which makes
        // the cast valid. About one primitive in seven becomes a trigger.
        if (random() % 7 == 0)
            static_cast<Collider*>(&gameObject.GetComponentAtIndex(1))->SetIsTrigger(true);
        primitives.push_back(static_cast<Collider*>(&gameObject.GetComponentAtIndex(1)));
    }
    // Two meshes: a concave box of triangles seen from inside and out, and a turned hull under a
    // scale the kit applies.
    Mesh& cube = Cube();
    GameObject& room = MakeGameObject("room", {"MeshCollider"}, Vector3f(5.0f, -3.0f, 2.0f), Vector3f(18.0f, 12.0f, 15.0f));
    Get<MeshCollider>(room)->SetSharedMesh(cube.GetInstanceID());
    GameObject& hull = MakeGameObject("hull", {"MeshCollider"}, Vector3f(-12.0f, 8.0f, -6.0f), Vector3f(6.0f, 3.0f, 9.0f));
    hull.GetTransform()->SetRotation(AxisAngleToQuaternion(Normalize(Vector3f(1.0f, 2.0f, 0.5f)), 0.7f));
    Get<MeshCollider>(hull)->SetConvex(true);
    Get<MeshCollider>(hull)->SetSharedMesh(cube.GetInstanceID());
    // The peers below read Bullet's world directly and not through the query, so the poses set
    // above must have reached it before the first ray.
    m_Manager->SyncTransforms();
    ASSERT_NE(Get<MeshCollider>(room)->GetShape(), nullptr);
    ASSERT_NE(Get<MeshCollider>(hull)->GetShape(), nullptr);
    btCollisionWorld& world = *GetPhysicsScene()->GetWorld()->world;
    int hitCount = 0;
    int meshHits = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const Vector3f origin(place(random), place(random), place(random));
        const Vector3f direction = Normalize(Vector3f(place(random), place(random), place(random)));
        // Lengths run from 5 to 40, so some rays stop short of what others in the same place would
        // hit.
        const float length = 5.0f + std::fabs(place(random)) * 1.4f;
        // Every third ray sees all layers, which keeps enough hits; the others test random masks.
        const uint32_t mask = (i % 3) == 0 ? kEveryLayer : uint32_t(random());
        const int32_t mode = int32_t(random() % 3);
        // Mode 0 follows the manager's setting, which this test leaves as it is. Counting it as
        // hitting triggers holds only while that setting is on by default.
        const PeerRules rules{mask, mode != 1};
        const btVector3 from = ToBullet(origin);
        const btVector3 to = from + ToBullet(direction) * length;
        // The very direction the peer's ray has: a ray cast converges to within its tolerance, and
        // an input one bit apart may stop at another step of it.
        PhysicsRay ray;
        ray.origin = origin;
        ray.direction = direction;

        PeerClosest closest(from, to, rules);
        world.rayTest(from, to, closest);
        const std::vector<PeerHit> primitiveHits = PrimitiveHits(primitives, rules, origin, direction, length);
        std::optional<PeerHit> expected;
        // The direction has unit length, so the fraction times the ray's length is the distance.
        if (closest.collider != nullptr)
            expected = PeerHit{closest.collider, closest.m_closestHitFraction * length, FromBullet(closest.m_hitNormalWorld.normalized())};
        // The nearer of the mesh hit and the first primitive is the expected one. At equal
        // distances the mesh hit stays.
        if (!primitiveHits.empty() && (!expected || primitiveHits.front().distance < expected->distance))
            expected = primitiveHits.front();
        RaycastHit hit;
        const bool found = Query().Raycast(ray, hit, length, mask, mode);
        // Stops the test at once, since collider, distance and normal mean nothing if one side has
        // a hit and the other has none.
        ASSERT_EQ(found, expected.has_value()) << i;
        if (found)
        {
            ++hitCount;
            meshHits += hit.collider->IsDerivedFrom(*MeshCollider::GetClassTypeRecord()) ? 1 : 0;
            EXPECT_EQ(hit.collider, expected->collider) << i;
            // Float rays tens of metres long keep their digits to a few parts in a million.
            EXPECT_NEAR(hit.distance, expected->distance, 1e-5 + 1e-6 * expected->distance) << i;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(hit.normal[axis], expected->normal[axis], 1e-4f) << i;
        }
        // Collecting all hits is compared for every tenth ray only, 1000 of the 10000.
        if (i % 10 != 0)
            continue;
        PeerAll all(from, to, rules);
        world.rayTest(from, to, all);
        const dynamic_array<RaycastHit>& hits = Query().RaycastAll(ray, length, mask, mode);
        // Starts from the closed-form hits and adds the mesh hits, which together are all that
        // RaycastAll should return. The normals added stay zero, as only collider and distance are
        // compared below.
        std::vector<PeerHit> every = primitiveHits;
        for (size_t h = 0; h < all.colliders.size(); ++h)
            every.push_back(PeerHit{all.colliders[h], all.m_hitFractions[int(h)] * length, Vector3f()});
        // Equal sizes, along with a match for each expected collider, rule out extra hits as well
        // as missing ones.
        ASSERT_EQ(hits.size(), every.size()) << i;
        // In the order each side walks its candidates: matched by collider.
        for (const PeerHit& peer : every)
        {
            const auto match = std::find_if(hits.begin(), hits.end(), [&](const RaycastHit& h) { return h.collider == peer.collider; });
            ASSERT_NE(match, hits.end()) << i;
            EXPECT_NEAR(match->distance, peer.distance, 1e-5 + 1e-6 * peer.distance) << i;
        }
    }
    // The seeded scene is dense enough for the comparison to mean something.
    EXPECT_GT(hitCount, 1000);
    // The scene has two meshes among 500 primitives, so the total above could be reached with
    // hardly any mesh hit. This count makes sure the comparison with Bullet took place.
    EXPECT_GT(meshHits, 100);
}
} // namespace
