// Shape casts, overlaps and checks through the query object against colliders made by the test,
// with distances worked out here: the capsule between two points, casts that start inside,
// buffers, the overlap radius clamp, triggers in checks, the overlap that hands colliders to a
// visitor, and a differential run of overlaps and box sweeps among primitives and two mesh
// colliders against Bullet's own queries on the same world, and a fingerprint of every collider,
// order and bit of seeded overlaps and capsule casts, so that a faster query path is held to the
// results of the one it replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
// Places colliders in the fixture's physics world, puts questions to the query object and checks
// the answers in three ways. Small scenes of unit boxes are checked against distances and counts
// that follow from the box faces. A random scene is asked twice, once through the query object and
// once through Bullet's world directly, where the Peer helpers turn Bullet's objects back into
// colliders and apply the layer and trigger rules. A second random scene is hashed result by
// result and compared with two stored values. Both random scenes must be synchronised before the
// first query and depend on the exact sequence of random draws.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

class PhysicsQueryCastTest : public MeshColliderTestBase
{
protected:
    PhysicsQuery& Query() { return m_Manager->GetQuery(); }
    // The tests' arithmetic relies on a box whose sides equal its scale, centred on the position:
    // Box(Vector3f(3, 0, 0)) covers x from 2.5 to 3.5, so a cast along +X from the origin has 2.5
    // to travel, less its own reach.
    Collider* Box(const Vector3f& position, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        return Get<BoxCollider>(MakeGameObject("box", {"BoxCollider"}, position, scale));
    }
};

TEST_F(PhysicsQueryCastTest, TheCapsuleBetweenTwoPointsLiesAlongThem)
{
    // The directions cover both ways along X, the other two axes, a diagonal and one almost
    // exactly opposite to +X, where a turn from +X to the direction has hardly any defined axis.
    const Vector3f directions[] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, -3), Vector3f(1, 1, 1),
        Vector3f(-1, 0.001f, 0)};
    for (const Vector3f& d : directions)
    {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        KitGeometry geometry;
        KitTransform pose;
        CapsuleFromPoints(Vector3f(1, 2, 3), Vector3f(1, 2, 3) + d, 0.25f, geometry, pose);
        EXPECT_EQ(geometry.type, kKitGeometryCapsule);
        // The half height is half the distance between the points and leaves the radius out: for d
        // = (0, 0, −3) it is 1.5, with the 0.25 caps beyond that.
        EXPECT_NEAR(geometry.halfHeight, 0.5f * Magnitude(d), 1e-6f);
        EXPECT_NEAR(pose.p.x, 1.0f + d.x * 0.5f, 1e-6f);
        // The capsule's own axis is its local X, so turning (1, 0, 0) by the pose must give the
        // line through the points.
        const Vector3f axis = RotateVectorByQuat(pose.q, Vector3f(1, 0, 0));
        const Vector3f unit = Normalize(d);
        // A capsule is the same from either end, so an axis pointing the opposite way is accepted
        // too; hence the absolute value.
        EXPECT_NEAR(std::fabs(Dot(axis, unit)), 1.0f, 1e-3f);
    }
    KitGeometry geometry;
    KitTransform pose;
    // Equal points give no direction to normalise. The result is a sphere in effect, with half
    // height 0 and a fixed rotation, a half turn about Z (z = 1, w = 0), rather than one made of
    // NaNs.
    CapsuleFromPoints(Vector3f(), Vector3f(), 0.5f, geometry, pose);
    EXPECT_EQ(geometry.halfHeight, 0.0f);
    EXPECT_EQ(pose.q.z, 1.0f);
    EXPECT_EQ(pose.q.w, 0.0f);
}

TEST_F(PhysicsQueryCastTest, CapsuleCastsMeetTheBoxesWhereTheirSurfacesDo)
{
    Collider* wall = Box(Vector3f(3.0f, 0.0f, 0.0f));
    Collider* floor = Box(Vector3f(0.0f, -3.0f, 0.0f));
    struct Case
    {
        Vector3f point0;
        Vector3f point1;
        Vector3f direction;
        Collider* expected;
        float distance;
    };
    // The wall's near face is at x = 2.5 and the floor's top at y = −2.5. The upright capsule
    // reaches down to −1 − 0.5 = −1.5, which leaves 1.0 to the floor; the lying one reaches x = 1
    // + 0.5 = 1.5, which leaves 1.0 to the wall.
    const Case cases[] = {
        // Equal points: a sphere of radius 0.5.
        {Vector3f(), Vector3f(), Vector3f(1, 0, 0), wall, 2.0f},
        {Vector3f(), Vector3f(), Vector3f(0, -1, 0), floor, 2.0f},
        // Upright from y = −1 to 1: its side meets the wall, its lower cap the floor.
        {Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), wall, 2.0f},
        {Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), floor, 1.0f},
        // Lying along X its end reaches the wall first.
        {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0), wall, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point0.y << c.point1.x << c.direction.y);
        RaycastHit hit;
        ASSERT_TRUE(Query().CapsuleCast(c.point0, c.point1, 0.5f, c.direction, hit, 100.0f, kAllLayers, 0));
        EXPECT_EQ(hit.collider, c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f);
        // The surfaces are met head on, so the normal must point straight back against the cast; a
        // normal pointing into the box would give +1 here.
        EXPECT_NEAR(Dot(hit.normal, c.direction), -1.0f, 1e-3f);
        EXPECT_EQ(hit.uv.x, 0.0f);
        EXPECT_EQ(hit.faceID, -1);
    }
    RaycastHit hit;
    // The sphere needs 2.0 to reach the wall, so a cast of 1.9 has to end short of it without a
    // hit.
    EXPECT_FALSE(Query().CapsuleCast(Vector3f(), Vector3f(), 0.5f, Vector3f(1, 0, 0), hit, 1.9f, kAllLayers, 0));
}

TEST_F(PhysicsQueryCastTest, ABoxCastFromInsideReportsTheColliderAtTheStartOnlyWhenAllHitsAreAskedFor)
{
    // This box covers −1 to 1 on each axis and so holds the whole cast box, which reaches only
    // 0.25 from the origin.
    Collider* around = Box(Vector3f(), Vector3f(2.0f, 2.0f, 2.0f));
    Collider* next = Box(Vector3f(5.0f, 0.0f, 0.0f));
    const dynamic_array<RaycastHit>& all =
        Query().BoxCastAll(Vector3f(), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 0, 0), Quaternionf(), 100.0f, kAllLayers, 0);
    ASSERT_EQ(all.size(), 2u);
    // The two hits may come in either order, so they are told apart by collider and not by
    // position in the array.
    const RaycastHit& first = all[0].collider == around ? all[0] : all[1];
    const RaycastHit& second = all[0].collider == around ? all[1] : all[0];
    EXPECT_EQ(first.distance, 0.0f);
    EXPECT_EQ(first.point.x, 0.0f);
    EXPECT_EQ(first.point.y, 0.0f);
    EXPECT_EQ(second.collider, next);
    // The next box's face is at x = 4.5 and the cast box leads its centre by 0.25, so the centre
    // travels 4.25. The contact point lies on the face itself, at 4.5.
    EXPECT_NEAR(second.distance, 4.25f, 1e-3f);
    RaycastHit hit;
    ASSERT_TRUE(Query().BoxCast(Vector3f(), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 0, 0), hit, Quaternionf(), 100.0f, kAllLayers, 0));
    // The single cast passes over the collider it starts in and reports the one beyond it. The
    // comparison with Bullet further down has to copy this rule.
    EXPECT_EQ(hit.collider, next);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-3f);
    RaycastHit buffer[2];
    // The −5 marks the slot past the given capacity. Two hits exist but the capacity is 1, so the
    // call must return 1 and leave this slot as it was.
    buffer[1].distance = -5.0f;
    EXPECT_EQ(Query().BoxCastNonAlloc(Vector3f(), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 0, 0), buffer, 1, Quaternionf(), 100.0f,
                  kAllLayers, 0),
        1u);
    EXPECT_EQ(buffer[1].distance, -5.0f);
    // A box turned 45° about Z reaches out √2/4 further along X.
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 0, 1), 3.14159265f * 0.25f);
    ASSERT_TRUE(Query().BoxCast(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 0, 0), hit, turned, 100.0f, kAllLayers, 0));
    EXPECT_NEAR(hit.distance, 4.5f - 0.25f * std::sqrt(2.0f), 2e-3f);
}

TEST_F(PhysicsQueryCastTest, CastsThroughManyCollidersComeInBatches)
{
    // The boxes stand 2 apart with gaps of 1, the first face at x = 1.5, so the capsule starts
    // clear of them and crosses each one. The exact count of 300 shows a hit lost or repeated
    // where one batch ends and the next begins.
    for (int i = 0; i < 300; ++i)
        Box(Vector3f(2.0f * float(i + 1), 0.0f, 0.0f));
    const dynamic_array<RaycastHit>& hits =
        Query().CapsuleCastAll(Vector3f(), Vector3f(0, 0.5f, 0), 0.25f, Vector3f(1, 0, 0), 1e4f, kAllLayers, 0);
    EXPECT_EQ(hits.size(), 300u);
}

TEST_F(PhysicsQueryCastTest, OverlapsFindTheTouchingCollidersAndTheRadiusIsClamped)
{
    Collider* a = Box(Vector3f(0.0f, 0.0f, 0.0f));
    Collider* b = Box(Vector3f(1.5f, 0.0f, 0.0f));
    Collider* far = Box(Vector3f(100.0f, 0.0f, 0.0f));
    Collider* trigger = Box(Vector3f(-1.5f, 0.0f, 0.0f));
    trigger->SetIsTrigger(true);
    struct Case
    {
        float radius;
        int32_t triggerMode;
        size_t count;
    };
    // Touching counts: radius 0.5 at x = 0.5 reaches b's face at x = 1.0 exactly.
    const Case cases[] = {{0.5f, 1, 2}, {0.4f, 1, 1}, {2.5f, 2, 3}, {1e30f, 2, 4}, {1e30f, 1, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.triggerMode);
        const dynamic_array<Collider*>& found = Query().OverlapSphere(Vector3f(0.5f, 0.0f, 0.0f), c.radius, kAllLayers, c.triggerMode);
        EXPECT_EQ(found.size(), c.count);
    }
    // The far box is out of this sphere's reach, so its pointer serves as a mark: if slot 1 still
    // holds it, nothing was written past the capacity of 1.
    Collider* one[2] = {nullptr, far};
    EXPECT_EQ(Query().OverlapSphereNonAlloc(Vector3f(0.5f, 0.0f, 0.0f), 2.5f, one, 1, kAllLayers, 2), 1u);
    EXPECT_EQ(one[1], far);
    // The query box covers x from 0.2 to 0.6, which meets only the box at the origin; the next one
    // starts at 1.0.
    const dynamic_array<Collider*>& boxed = Query().OverlapBox(Vector3f(0.4f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), Quaternionf(), kAllLayers, 0);
    EXPECT_EQ(boxed.size(), 1u);
    // The capsule runs from −1.6 to 1.6 and crosses three boxes, of which mode 1 leaves the
    // trigger out.
    EXPECT_EQ(Query().OverlapCapsule(Vector3f(-1.5f, 0, 0), Vector3f(1.5f, 0, 0), 0.1f, kAllLayers, 1).size(), 2u);
    (void)a;
    (void)b;
}

// Records what an overlap hands it.
struct RecordingColliderVisitor final : PhysicsColliderVisitor
{
    std::vector<Component*> colliders;
    void VisitCollider(Component& collider) override { colliders.push_back(&collider); }
};

TEST_F(PhysicsQueryCastTest, AnOverlapWithACallbackHandsOnEveryOverlappingColliderOfItsLayersAndKeepsNothing)
{
    Collider* inside = Box(Vector3f(0.0f, 0.0f, 0.0f));
    // This box starts at x = 1.0, exactly where the query's half extent of 1 ends, so it is found
    // only as long as touching counts as overlapping.
    Collider* touching = Box(Vector3f(1.5f, 0.0f, 0.0f));
    Box(Vector3f(5.0f, 0.0f, 0.0f));
    Collider* trigger = Box(Vector3f(0.0f, 1.0f, 0.0f));
    trigger->SetIsTrigger(true);
    Collider* layered = Box(Vector3f(0.0f, -1.0f, 0.0f));
    layered->GetGameObjectPtr()->SetLayer(8);
    layered->UpdateLayer();
    const Vector3f half(1.0f, 1.0f, 1.0f);
    // The visitor is called in whatever order the query meets the colliders, so both sides are
    // sorted by address before comparing. Whole vectors are compared, so a collider handed over
    // twice fails as well as a missing one.
    const auto visited = [&](uint32_t layers, int32_t triggerMode) {
        RecordingColliderVisitor visitor;
        Query().OverlapBoxWithCallback(Vector3f(), half, Quaternionf(), layers, triggerMode, visitor);
        std::sort(visitor.colliders.begin(), visitor.colliders.end());
        return visitor.colliders;
    };
    std::vector<Component*> every = {inside, touching, trigger, layered};
    std::sort(every.begin(), every.end());
    EXPECT_EQ(visited(kAllLayers, 2), every);
    std::vector<Component*> solid = {inside, touching, layered};
    std::sort(solid.begin(), solid.end());
    EXPECT_EQ(visited(kAllLayers, 1), solid);
    std::vector<Component*> withoutLayer8 = {inside, touching};
    std::sort(withoutLayer8.begin(), withoutLayer8.end());
    EXPECT_EQ(visited(kAllLayers & ~(1u << 8), 1), withoutLayer8);

    // The physics module's object answers the navigation builder's box through it.
    RecordingColliderVisitor visitor;
    // This entry point takes the layers as a signed number; −1 has all 32 bits set and so must
    // give the same colliders as kAllLayers.
    GetPhysicsModuleInterface().OverlapBox(Vector3f(), half, Quaternionf(), -1, 1, visitor);
    std::sort(visitor.colliders.begin(), visitor.colliders.end());
    EXPECT_EQ(visitor.colliders, solid);
}

TEST_F(PhysicsQueryCastTest, ChecksSeeTriggersOnlyWhenIncluded)
{
    Collider* trigger = Box(Vector3f(0.0f, 0.0f, 0.0f));
    trigger->SetIsTrigger(true);
    EXPECT_TRUE(Query().CheckBox(Vector3f(), Vector3f(0.1f, 0.1f, 0.1f), Quaternionf(), kAllLayers, 2));
    EXPECT_FALSE(Query().CheckBox(Vector3f(), Vector3f(0.1f, 0.1f, 0.1f), Quaternionf(), kAllLayers, 1));
    // The trigger's face is at x = 0.5. The sphere at 0.9 reaches back to 0.4 and meets it, the
    // one at 1.1 reaches only to 0.6 and doesn't.
    EXPECT_TRUE(Query().CheckSphere(Vector3f(0.9f, 0, 0), 0.5f, kAllLayers, 2));
    EXPECT_FALSE(Query().CheckSphere(Vector3f(1.1f, 0, 0), 0.5f, kAllLayers, 2));
    // The capsule's lower end is at 0.7 − 0.25 = 0.45, just under the box's top at 0.5. With the
    // point at 0.8 the end is at 0.55, above it.
    EXPECT_TRUE(Query().CheckCapsule(Vector3f(0, 3, 0), Vector3f(0, 0.7f, 0), 0.25f, kAllLayers, 2));
    EXPECT_FALSE(Query().CheckCapsule(Vector3f(0, 3, 0), Vector3f(0, 0.8f, 0), 0.25f, 1u << 3, 2));
}
TEST_F(PhysicsQueryCastTest, BodySweepsLeaveTheBodyOutFollowItsLayerAndKeepAtMost128Hits)
{
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& body = *Get<Rigidbody>(ball);
    body.SetUseGravity(false);
    Collider* near = Box(Vector3f(3.0f, 0.0f, 0.0f));
    GameObject& apart = MakeGameObject("apart", {"BoxCollider"}, Vector3f(0.0f, 3.0f, 0.0f));
    apart.SetLayer(5);
    RaycastHit hit;
    // An infinite distance is a valid argument and must still give a finite hit: the ball's radius
    // of 0.5 leaves 2.0 to the face at 2.5.
    ASSERT_TRUE(body.SweepTest(Vector3f(1, 0, 0), hit, INFINITY, 0));
    EXPECT_EQ(hit.collider, near);
    EXPECT_NEAR(hit.distance, 2.0f, 2e-3f);
    // Layer 5 is not kept apart by default, then is.
    ASSERT_TRUE(body.SweepTest(Vector3f(0, 1, 0), hit, 100.0f, 0));
    // The sweep takes its layers from the collision matrix for the body's own layer, so switching
    // off the pair 0 and 5 hides the box above without any mask being passed.
    m_Manager->IgnoreLayerCollision(0, 5, true);
    EXPECT_FALSE(body.SweepTest(Vector3f(0, 1, 0), hit, 100.0f, 0));
    // A null body is answered with no hit here, and with an empty array by the all-hits form
    // below.
    EXPECT_FALSE(m_Manager->GetQuery().RigidbodySweep(nullptr, Vector3f(1, 0, 0), hit, kAllLayers, 0, 10.0f));
    for (int i = 0; i < 200; ++i)
        Box(Vector3f(0.0f, 0.0f, 2.0f * float(i + 1)));
    // The 200 boxes along Z all lie within the sweep's length, so the count of 128 comes from the
    // limit and not from the scene.
    EXPECT_EQ(body.SweepTestAll(Vector3f(0, 0, 1), 1e4f, 0).size(), 128u);
    EXPECT_TRUE(m_Manager->GetQuery().RigidbodySweepAll(nullptr, Vector3f(0, 0, 1), kAllLayers, 0, 10.0f).empty());
}
// The test's own rules over Bullet's answers: layers in the mask, triggers by the mode.
bool PeerAccepts(const Collider* collider, uint32_t mask, bool hitTriggers)
{
    return collider != nullptr && (mask & (1u << collider->GetGameObjectPtr()->GetLayer())) != 0 &&
           (hitTriggers || !collider->GetIsTrigger());
}

Collider* PeerCollider(const btCollisionObject* object)
{
    // Looking at child 0 is enough because the objects in the compared scene have one collider
    // each; an actor with several shapes would need the child that was hit. The shape's userData
    // holds its collider.
    KitActor* actor = KitActorOf(object);
    KitShape* shape = actor != nullptr ? actor->ShapeForChild(0) : nullptr;
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

struct PeerOverlap final : btCollisionWorld::ContactResultCallback
{
    std::vector<Collider*> found;
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int, int) override
    {
        // Bullet also reports points where the shapes are merely close, with a positive distance.
        // Those are dropped, while a distance of exactly 0 stays, as touching counts in the query
        // object too.
        if (point.getDistance() > 0.0f)
            return 0.0f;
        // Bullet may pass the probe as either of the two objects, so the other one has to be
        // picked by comparison. This needs probe to be set before contactTest runs. One pair can
        // yield several points, hence the search before adding.
        const btCollisionObject* other = a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        Collider* collider = PeerCollider(other);
        if (collider != nullptr && std::find(found.begin(), found.end(), collider) == found.end())
            found.push_back(collider);
        return 0.0f;
    }
    const btCollisionObject* probe = nullptr;
};

struct PeerSweep final : btCollisionWorld::ClosestConvexResultCallback
{
    PeerSweep(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    // Replaces Bullet's own group and mask test, so that the sweep is filtered by the test's rules
    // alone. Refusing a collider here, before it is swept, matters: a closest-hit callback keeps
    // one hit, and a refused collider found afterwards could already have hidden the right one.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return PeerAccepts(PeerCollider(object), mask, hitTriggers) && std::find(skip.begin(), skip.end(), object) == skip.end();
    }
    uint32_t mask = 0;
    bool hitTriggers = true;
    // Objects the box touches at its start. Bullet would report them at the start of the sweep,
    // whereas BoxCast passes over them.
    std::vector<const btCollisionObject*> skip;
};

TEST_F(PhysicsQueryCastTest, SeededOverlapsAndBoxSweepsMatchBulletsOwnQueriesOnTheSameWorld)
{
    std::mt19937 random(1410);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.3f, 2.5f);
    const char* kinds[3] = {"BoxCollider", "SphereCollider", "CapsuleCollider"};
    for (int i = 0; i < 500; ++i)
    {
        GameObject& gameObject = MakeGameObject("shape", {kinds[i % 3]}, Vector3f(place(random), place(random), place(random)),
            Vector3f(size(random), size(random), size(random)));
        // The fixed 1.0 keeps the axis from having zero length, whatever the two random parts are.
        gameObject.GetTransform()->SetRotation(AxisAngleToQuaternion(Normalize(Vector3f(place(random), place(random), 1.0f)), place(random)));
        gameObject.SetLayer(uint32_t(random() % 6));
        if (random() % 8 == 0)
            static_cast<Collider*>(&gameObject.GetComponentAtIndex(1))->SetIsTrigger(true);
    }
    // Two meshes: a concave box of triangles and a turned hull under a scale the kit applies.
    Mesh& cube = Cube();
    GameObject& room = MakeGameObject("room", {"MeshCollider"}, Vector3f(4.0f, -2.0f, 3.0f), Vector3f(14.0f, 10.0f, 12.0f));
    Get<MeshCollider>(room)->SetSharedMesh(cube.GetInstanceID());
    GameObject& hull = MakeGameObject("hull", {"MeshCollider"}, Vector3f(-10.0f, 7.0f, -5.0f), Vector3f(5.0f, 3.0f, 7.0f));
    hull.GetTransform()->SetRotation(AxisAngleToQuaternion(Normalize(Vector3f(1.0f, 2.0f, 0.5f)), 0.7f));
    Get<MeshCollider>(hull)->SetConvex(true);
    Get<MeshCollider>(hull)->SetSharedMesh(cube.GetInstanceID());
    // Bullet's world is read directly below, without the query object in between, so the turned
    // and scaled poses must be in it before the first comparison.
    m_Manager->SyncTransforms();
    // Without its shape a mesh would be absent from both sides, and the comparison would pass
    // without having tested it.
    ASSERT_NE(Get<MeshCollider>(room)->GetShape(), nullptr);
    ASSERT_NE(Get<MeshCollider>(hull)->GetShape(), nullptr);
    btCollisionWorld& world = *GetPhysicsScene()->GetWorld()->world;
    int overlapping = 0, swept = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const Vector3f centre(place(random), place(random), place(random));
        const float radius = size(random);
        const uint32_t mask = (i % 2) == 0 ? kAllLayers : uint32_t(random());
        const int32_t mode = int32_t(random() % 3);
        // Modes 0 and 2 are both expected to include triggers in this scene; mode 1 alone leaves
        // them out.
        const bool hitTriggers = mode != 1;
        const dynamic_array<Collider*>& found = Query().OverlapSphere(centre, radius, mask, mode);
        std::vector<Collider*> mine(found.begin(), found.end());
        btSphereShape sphere(radius);
        btCollisionObject probe;
        probe.setCollisionShape(&sphere);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBullet(centre)));
        PeerOverlap peer;
        peer.probe = &probe;
        world.contactTest(&probe, peer);
        // PeerOverlap gathers whatever touches the probe, so layers and triggers are applied here,
        // afterwards. For the sweep the same rule is applied up front in needsCollision.
        std::vector<Collider*> expected;
        for (Collider* collider : peer.found)
            if (PeerAccepts(collider, mask, hitTriggers))
                expected.push_back(collider);
        std::sort(mine.begin(), mine.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(mine, expected) << i;
        overlapping += int(mine.size());

        // A box swept from the same centre: the shapes it starts in are skipped by both.
        const Vector3f half(size(random) * 0.5f, size(random) * 0.5f, size(random) * 0.5f);
        const Quaternionf turn = AxisAngleToQuaternion(Normalize(Vector3f(place(random), 1.0f, place(random))), place(random));
        const Vector3f direction = Normalize(Vector3f(place(random), place(random), place(random)));
        const float length = 5.0f + std::fabs(place(random));
        RaycastHit hit;
        const bool hits = Query().BoxCast(centre, half, direction, hit, turn, length, mask, mode);
        btBoxShape box(ToBullet(half));
        box.setMargin(0.0f);
        const btTransform from(ToBullet(turn), ToBullet(centre));
        // Start and end share one rotation, so the sweep is a pure shift. As the direction has
        // length 1, Bullet's hit fraction times length is the distance: 0.25 of a sweep of 8 is 2.
        const btTransform to(ToBullet(turn), ToBullet(centre + direction * length));
        PeerSweep sweep(from.getOrigin(), to.getOrigin());
        sweep.mask = mask;
        sweep.hitTriggers = hitTriggers;
        btCollisionObject boxProbe;
        boxProbe.setCollisionShape(&box);
        boxProbe.setWorldTransform(from);
        PeerOverlap starting;
        starting.probe = &boxProbe;
        world.contactTest(&boxProbe, starting);
        // The starting contacts are known as colliders but the sweep filters by Bullet object, so
        // the world's objects are searched for those that belong to them.
        for (int o = 0; o < world.getNumCollisionObjects(); ++o)
        {
            const btCollisionObject* object = world.getCollisionObjectArray()[o];
            if (std::find(starting.found.begin(), starting.found.end(), PeerCollider(object)) != starting.found.end())
                sweep.skip.push_back(object);
        }
        world.convexSweepTest(&box, from, to, sweep, 0.0f);
        // Both must agree on whether there is a hit at all; on a shared miss there is nothing in
        // hit to compare.
        ASSERT_EQ(hits, sweep.hasHit()) << i;
        if (!hits)
            continue;
        ++swept;
        EXPECT_EQ(hit.collider, PeerCollider(sweep.m_hitCollisionObject)) << i;
        EXPECT_NEAR(hit.distance, sweep.m_closestHitFraction * length, 1e-5f) << i;
        const btVector3 normal = sweep.m_hitNormalWorld.normalized();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(hit.normal[axis], normal[axis], 1e-4f) << i;
    }
    // The seeded scene is dense enough for the comparison to mean something.
    EXPECT_GT(overlapping, 500);
    EXPECT_GT(swept, 300);
}

// FNV-1a over the bytes handed to it.
struct QueryFingerprint
{
    uint64_t value = 1469598103934665603ull;
    // Each byte is mixed into the running value before the multiplication, so the result depends
    // on the order of the bytes as well as on their values: the same hits in another order give
    // another fingerprint.
    void Add(const void* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    }
    // Hashes the object's raw bytes, so the argument's type is part of the result: a count added
    // as int32_t gives four bytes, as size_t eight on a 64-bit build. For floats this is stricter
    // than ==, since 0.0 and −0.0 differ in their bits. Types with padding or pointers don't
    // belong here, as those bytes can change from run to run.
    template<class T>
    void Add(const T& item)
    {
        Add(&item, sizeof(T));
    }
};

TEST_F(PhysicsQueryCastTest, SeededOverlapsAndCapsuleCastsKeepTheirCollidersOrderAndBits)
{
    std::mt19937 random(2170);
    std::uniform_real_distribution<float> place(-10.0f, 10.0f);
    std::uniform_real_distribution<float> size(0.3f, 2.0f);
    const char* kinds[3] = {"BoxCollider", "SphereCollider", "CapsuleCollider"};
    // Addresses differ between runs, so each collider is hashed as its number in order of
    // creation; the room gets 400, after the shapes 0 to 399.
    std::map<const Collider*, int32_t> order;
    for (int i = 0; i < 400; ++i)
    {
        GameObject& gameObject = MakeGameObject("shape", {kinds[i % 3]}, Vector3f(place(random), place(random), place(random)),
            Vector3f(size(random), size(random), size(random)));
        gameObject.GetTransform()->SetRotation(AxisAngleToQuaternion(Normalize(Vector3f(place(random), place(random), 1.0f)), place(random)));
        gameObject.SetLayer(uint32_t(random() % 5));
        Collider* collider = static_cast<Collider*>(&gameObject.GetComponentAtIndex(1));
        if (random() % 7 == 0)
            collider->SetIsTrigger(true);
        order[collider] = i;
    }
    // A concave room of triangles around part of the scene: cast hits on it carry face indices.
    GameObject& room = MakeGameObject("room", {"MeshCollider"}, Vector3f(3.0f, -1.0f, 2.0f), Vector3f(16.0f, 12.0f, 14.0f));
    Get<MeshCollider>(room)->SetSharedMesh(Cube().GetInstanceID());
    order[Get<MeshCollider>(room)] = 400;
    m_Manager->SyncTransforms();
    ASSERT_NE(Get<MeshCollider>(room)->GetShape(), nullptr);

    QueryFingerprint overlaps, casts;
    const auto addCollider = [&](QueryFingerprint& print, const Collider* collider) {
        const auto found = order.find(collider);
        // A null or unlisted collider is hashed as −2, which no listed one has, so such a result
        // still changes the fingerprint.
        print.Add(found != order.end() ? found->second : -2);
    };
    // The fields are added one by one because the record holds a collider pointer, whose bytes
    // could not be compared between runs.
    const auto addHit = [&](const RaycastHit& hit) {
        addCollider(casts, hit.collider);
        casts.Add(hit.point);
        casts.Add(hit.normal);
        casts.Add(hit.faceID);
        casts.Add(hit.distance);
        casts.Add(hit.uv);
    };
    int32_t overlapCount = 0, castCount = 0, faceHits = 0;
    for (int i = 0; i < 1500; ++i)
    {
        const Vector3f centre(place(random), place(random), place(random));
        const float radius = size(random);
        // The mask is drawn only in two rounds out of three, since the other branch makes no draw.
        // Changing this condition, or adding, dropping or moving any draw, shifts every later
        // number and with it both fingerprints.
        const uint32_t mask = (i % 3) == 0 ? kAllLayers : uint32_t(random());
        const int32_t mode = int32_t(random() % 3);
        const dynamic_array<Collider*>& found = Query().OverlapSphere(centre, radius, mask, mode);
        overlaps.Add(int32_t(found.size()));
        for (const Collider* collider : found)
            addCollider(overlaps, collider);
        overlapCount += int32_t(found.size());
        // A full buffer ends the query early; the first two are those the kit met first.
        Collider* few[2] = {};
        // The doubled radius makes it likely that more than two colliders overlap, so that the
        // buffer fills up. Only the slots counted by kept are hashed.
        const uint32_t kept = Query().OverlapSphereNonAlloc(centre, radius * 2.0f, few, 2, mask, mode);
        overlaps.Add(kept);
        for (uint32_t k = 0; k < kept; ++k)
            addCollider(overlaps, few[k]);
        overlaps.Add(Query().CheckSphere(centre, radius, mask, mode));

        const Vector3f direction = Normalize(Vector3f(place(random), place(random), place(random)));
        // The fixed 10 upwards keeps the vector from being zero; the second point then lies
        // between 0.3 and 2 from the first.
        const Vector3f top = centre + Normalize(Vector3f(place(random), 10.0f, place(random))) * size(random);
        const float length = 3.0f + std::fabs(place(random));
        RaycastHit hit;
        const bool hits = Query().CapsuleCast(centre, top, radius * 0.5f, direction, hit, length, mask, mode);
        // The outcome is hashed on a miss as well, while the hit's fields are added only when
        // there is one.
        casts.Add(hits);
        if (hits)
        {
            addHit(hit);
            ++castCount;
            faceHits += hit.faceID >= 0 ? 1 : 0;
        }
        const dynamic_array<RaycastHit>& all = Query().CapsuleCastAll(centre, top, radius * 0.5f, direction, length, mask, mode);
        // The count goes in before the hits, so that the end of one list and the start of the next
        // can't be confused. The hits follow unsorted, in the order the query returned them.
        casts.Add(int32_t(all.size()));
        for (const RaycastHit& each : all)
            addHit(each);
    }
    // Dense enough that a changed order or a lost hit shows.
    EXPECT_GT(overlapCount, 1500);
    EXPECT_GT(castCount, 500);
    // Only hits on the room's triangles carry a face index, so this makes sure that the mesh path
    // is really covered by the fingerprint.
    EXPECT_GT(faceHits, 50);
    // On a mismatch the message prints the new value in hex. A stored value may be replaced only
    // when the scene, the draws or the results are meant to change; a query path that is merely
    // faster has to reproduce both values.
    EXPECT_EQ(overlaps.value, 0xf6544f9f10e9ec0bull) << std::hex << overlaps.value;
    EXPECT_EQ(casts.value, 0x1a108d2afd328d9full) << std::hex << casts.value;
}
} // namespace
