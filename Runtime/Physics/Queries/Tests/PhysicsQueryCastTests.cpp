// Shape casts, overlaps and checks through the query object against colliders made by the test,
// with distances worked out here: the capsule between two points, casts that start inside,
// buffers, the overlap radius clamp and triggers in checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

class PhysicsQueryCastTest : public PhysicsModuleTest
{
protected:
    // Colliders hear their GameObject's layer changes through the message table.
    void SetUp() override
    {
        PhysicsModuleTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        Collider::InitializeClass();
        table.Build();
    }
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
    PhysicsQuery& Query() { return m_Manager->GetQuery(); }
    Collider* Box(const Vector3f& position, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        return Get<BoxCollider>(MakeGameObject("box", {"BoxCollider"}, position, scale));
    }
};

TEST_F(PhysicsQueryCastTest, TheCapsuleBetweenTwoPointsLiesAlongThem)
{
    const Vector3f directions[] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, -3), Vector3f(1, 1, 1),
        Vector3f(-1, 0.001f, 0)};
    for (const Vector3f& d : directions)
    {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        KitGeometry geometry;
        KitTransform pose;
        CapsuleFromPoints(Vector3f(1, 2, 3), Vector3f(1, 2, 3) + d, 0.25f, geometry, pose);
        EXPECT_EQ(geometry.type, kKitGeometryCapsule);
        EXPECT_NEAR(geometry.halfHeight, 0.5f * Magnitude(d), 1e-6f);
        EXPECT_NEAR(pose.p.x, 1.0f + d.x * 0.5f, 1e-6f);
        const Vector3f axis = RotateVectorByQuat(pose.q, Vector3f(1, 0, 0));
        const Vector3f unit = Normalize(d);
        EXPECT_NEAR(std::fabs(Dot(axis, unit)), 1.0f, 1e-3f);
    }
    KitGeometry geometry;
    KitTransform pose;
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
        EXPECT_NEAR(Dot(hit.normal, c.direction), -1.0f, 1e-3f);
        EXPECT_EQ(hit.uv.x, 0.0f);
        EXPECT_EQ(hit.faceID, -1);
    }
    RaycastHit hit;
    EXPECT_FALSE(Query().CapsuleCast(Vector3f(), Vector3f(), 0.5f, Vector3f(1, 0, 0), hit, 1.9f, kAllLayers, 0));
}

TEST_F(PhysicsQueryCastTest, ABoxCastFromInsideReportsTheColliderAtTheStartOnlyWhenAllHitsAreAskedFor)
{
    Collider* around = Box(Vector3f(), Vector3f(2.0f, 2.0f, 2.0f));
    Collider* next = Box(Vector3f(5.0f, 0.0f, 0.0f));
    const dynamic_array<RaycastHit>& all =
        Query().BoxCastAll(Vector3f(), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 0, 0), Quaternionf(), 100.0f, kAllLayers, 0);
    ASSERT_EQ(all.size(), 2u);
    const RaycastHit& first = all[0].collider == around ? all[0] : all[1];
    const RaycastHit& second = all[0].collider == around ? all[1] : all[0];
    EXPECT_EQ(first.distance, 0.0f);
    EXPECT_EQ(first.point.x, 0.0f);
    EXPECT_EQ(first.point.y, 0.0f);
    EXPECT_EQ(second.collider, next);
    EXPECT_NEAR(second.distance, 4.25f, 1e-3f);
    RaycastHit hit;
    ASSERT_TRUE(Query().BoxCast(Vector3f(), Vector3f(0.25f, 0.25f, 0.25f), Vector3f(1, 0, 0), hit, Quaternionf(), 100.0f, kAllLayers, 0));
    EXPECT_EQ(hit.collider, next);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-3f);
    RaycastHit buffer[2];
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
    Collider* one[2] = {nullptr, far};
    EXPECT_EQ(Query().OverlapSphereNonAlloc(Vector3f(0.5f, 0.0f, 0.0f), 2.5f, one, 1, kAllLayers, 2), 1u);
    EXPECT_EQ(one[1], far);
    const dynamic_array<Collider*>& boxed = Query().OverlapBox(Vector3f(0.4f, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), Quaternionf(), kAllLayers, 0);
    EXPECT_EQ(boxed.size(), 1u);
    EXPECT_EQ(Query().OverlapCapsule(Vector3f(-1.5f, 0, 0), Vector3f(1.5f, 0, 0), 0.1f, kAllLayers, 1).size(), 2u);
    (void)a;
    (void)b;
}

TEST_F(PhysicsQueryCastTest, ChecksSeeTriggersOnlyWhenIncluded)
{
    Collider* trigger = Box(Vector3f(0.0f, 0.0f, 0.0f));
    trigger->SetIsTrigger(true);
    EXPECT_TRUE(Query().CheckBox(Vector3f(), Vector3f(0.1f, 0.1f, 0.1f), Quaternionf(), kAllLayers, 2));
    EXPECT_FALSE(Query().CheckBox(Vector3f(), Vector3f(0.1f, 0.1f, 0.1f), Quaternionf(), kAllLayers, 1));
    EXPECT_TRUE(Query().CheckSphere(Vector3f(0.9f, 0, 0), 0.5f, kAllLayers, 2));
    EXPECT_FALSE(Query().CheckSphere(Vector3f(1.1f, 0, 0), 0.5f, kAllLayers, 2));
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
    ASSERT_TRUE(body.SweepTest(Vector3f(1, 0, 0), hit, INFINITY, 0));
    EXPECT_EQ(hit.collider, near);
    EXPECT_NEAR(hit.distance, 2.0f, 2e-3f);
    // Layer 5 is not kept apart by default, then is.
    ASSERT_TRUE(body.SweepTest(Vector3f(0, 1, 0), hit, 100.0f, 0));
    m_Manager->IgnoreLayerCollision(0, 5, true);
    EXPECT_FALSE(body.SweepTest(Vector3f(0, 1, 0), hit, 100.0f, 0));
    EXPECT_FALSE(m_Manager->GetQuery().RigidbodySweep(nullptr, Vector3f(1, 0, 0), hit, kAllLayers, 0, 10.0f));
    for (int i = 0; i < 200; ++i)
        Box(Vector3f(0.0f, 0.0f, 2.0f * float(i + 1)));
    EXPECT_EQ(body.SweepTestAll(Vector3f(0, 0, 1), 1e4f, 0).size(), 128u);
    EXPECT_TRUE(m_Manager->GetQuery().RigidbodySweepAll(nullptr, Vector3f(0, 0, 1), kAllLayers, 0, 10.0f).empty());
}
} // namespace
