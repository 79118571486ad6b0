// Closest points and penetrations of colliders placed at poses the test gives, against the
// answers worked out here.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
class PhysicsQueryClosestPointTest : public PhysicsModuleTest
{
protected:
    PhysicsQuery& Query() { return m_Manager->GetQuery(); }
};

// Compares component by component, so a failure names the axis that is off. A tolerance of 0
// demands the exact values.
void ExpectPointNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(PhysicsQueryClosestPointTest, TheClosestPointLiesOnTheSurfaceOrIsThePointInside)
{
    SphereCollider* sphere = Get<SphereCollider>(MakeGameObject("sphere", {"SphereCollider"}));
    BoxCollider* box = Get<BoxCollider>(MakeGameObject("box", {"BoxCollider"}, Vector3f(10, 0, 0)));
    CapsuleCollider* capsule = Get<CapsuleCollider>(MakeGameObject("capsule", {"CapsuleCollider"}, Vector3f(20, 0, 0)));
    // With the radius of 0.5 the half height is 1, and the straight side runs from y = -0.5 to
    // 0.5. The point at y = 0.25 below therefore meets the side and not a cap.
    capsule->SetHeight(2.0f);
    struct Case
    {
        Collider* collider;
        Vector3f point;
        Vector3f position;
        Vector3f expected;
    };
    const Case cases[] = {
        {sphere, Vector3f(0, 3, 0), Vector3f(), Vector3f(0, 0.5f, 0)},
        // Evaluated where the caller puts it, not where its Transform is.
        {sphere, Vector3f(5, 3, 0), Vector3f(5, 0, 0), Vector3f(5, 0.5f, 0)},
        {box, Vector3f(0.1f, 0.2f, -0.3f), Vector3f(), Vector3f(0.1f, 0.2f, -0.3f)},
        {box, Vector3f(2, 2, 0), Vector3f(), Vector3f(0.5f, 0.5f, 0)},
        // Upright: the cap's top at y = 1.
        {capsule, Vector3f(0, 3, 0), Vector3f(), Vector3f(0, 1, 0)},
        {capsule, Vector3f(3, 0.25f, 0), Vector3f(), Vector3f(0.5f, 0.25f, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y);
        // The box and capsule objects stand at x = 10 and 20, yet their answers lie around the
        // origin, because the pose passed here replaces the object's own.
        ExpectPointNear(Query().ClosestPoint(c.point, *c.collider, c.position, Quaternionf()), c.expected, 1e-4f);
    }
    // A disabled collider gives the asked point back unchanged, hence the tolerance of 0.
    sphere->SetEnabled(false);
    ExpectPointNear(Query().ClosestPoint(Vector3f(0, 3, 0), *sphere, Vector3f(), Quaternionf()), Vector3f(0, 3, 0), 0.0f);
}

TEST_F(PhysicsQueryClosestPointTest, TheCentreMovesTheShapeUnscaled)
{
    BoxCollider* box = Get<BoxCollider>(MakeGameObject("box", {"BoxCollider"}, Vector3f(), Vector3f(2, 2, 2)));
    // The top face is at centre 1 plus half extent 1, so y = 2. A centre scaled along with the box
    // would put it at 3.
    box->SetCenter(Vector3f(0, 1, 0));
    // Half extents 1 from the scale; the centre at (0, 1, 0), not (0, 2, 0).
    ExpectPointNear(Query().ClosestPoint(Vector3f(0, 5, 0), *box, Vector3f(), Quaternionf()), Vector3f(0, 2, 0), 1e-4f);
    // A quarter turn about Z takes the centre (0, 1, 0) to (-1, 0, 0), and adding the position (1,
    // 0, 0) lands on the origin. Leaving the centre unrotated would give (1, 1, 0).
    const KitTransform pose = PhysicsQuery::GetColliderPoseAt(*box, Vector3f(1, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 3.14159265f * 0.5f));
    ExpectPointNear(pose.p, Vector3f(0, 0, 0), 1e-5f);
}

TEST_F(PhysicsQueryClosestPointTest, TwoBoxesNineTenthsApartPenetrateByATenth)
{
    BoxCollider* a = Get<BoxCollider>(MakeGameObject("a", {"BoxCollider"}));
    BoxCollider* b = Get<BoxCollider>(MakeGameObject("b", {"BoxCollider"}, Vector3f(30, 0, 0)));
    Vector3f direction;
    float distance = 0.0f;
    // Half extents of 0.5 each sum to 1, so centres 0.9 apart overlap by 0.1. The direction is the
    // way the first collider must move to get free: b is on its +X side, so it points along -X.
    ASSERT_TRUE(Query().ComputePenetration(*a, Vector3f(), Quaternionf(), *b, Vector3f(0.9f, 0, 0), Quaternionf(), direction, distance));
    EXPECT_NEAR(std::fabs(direction.x), 1.0f, 1e-3f);
    EXPECT_NEAR(direction.x, -1.0f, 1e-3f);
    EXPECT_NEAR(distance, 0.1f, 1e-3f);
    EXPECT_FALSE(Query().ComputePenetration(*a, Vector3f(), Quaternionf(), *b, Vector3f(1.1f, 0, 0), Quaternionf(), direction, distance));
    b->SetEnabled(false);
    // A value no real answer could have shows that a failed call leaves the direction alone. At
    // 0.5 apart the boxes overlap, so only the disabled collider can make this call fail.
    direction = Vector3f(7, 7, 7);
    EXPECT_FALSE(Query().ComputePenetration(*a, Vector3f(), Quaternionf(), *b, Vector3f(0.5f, 0, 0), Quaternionf(), direction, distance));
    EXPECT_EQ(direction.x, 7.0f);
}
} // namespace
