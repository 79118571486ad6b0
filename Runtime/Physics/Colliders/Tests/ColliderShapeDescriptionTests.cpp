// The world shapes the physics module describes for the navigation builder: a mesh collider's
// Transform pose and scale with its mesh, the box, sphere and capsule sizes under the Transform's
// scale with their centres, the capsule stood on its axis, and what gets no description.
#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"

namespace
{
// Builds on the mesh collider fixture for its ready-made cube and adds comparisons for the plain
// float arrays in the shape record.
class ColliderShapeDescriptionTest : public MeshColliderTestBase
{
protected:
    // Taking the array by reference keeps its length in the type, so only arrays of exactly three
    // floats are accepted.
    static void ExpectVector(const float (&actual)[3], const Vector3f& expected)
    {
        EXPECT_NEAR(actual[0], expected.x, 1e-5f);
        EXPECT_NEAR(actual[1], expected.y, 1e-5f);
        EXPECT_NEAR(actual[2], expected.z, 1e-5f);
    }
    /// Where the described rotation carries `local`.
    static Vector3f Rotated(const PhysicsColliderShape& shape, const Vector3f& local)
    {
        return RotateVectorByQuat(Quaternionf(shape.rotation[0], shape.rotation[1], shape.rotation[2], shape.rotation[3]), local);
    }
};

// For a mesh the size field carries the Transform's scale, not the extent of the mesh, and the
// vertices are left to the mesh pointer.
TEST_F(ColliderShapeDescriptionTest, AMeshColliderIsItsTransformsPoseAndScaleWithItsMesh)
{
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    Mesh& cube = Cube();
    GameObject& gameObject = MakeGameObject("mesh", {"MeshCollider"}, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 3.0f, 4.0f));
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    gameObject.GetTransform()->SetRotation(turn);
    MeshCollider& collider = *Get<MeshCollider>(gameObject);

    PhysicsColliderShape shape;
    EXPECT_FALSE(physics.DescribeColliderShape(&collider, shape)) << "no mesh yet";
    // The offset makes an instance ID that is meant to belong to no object, which differs from
    // having no mesh set at all.
    collider.SetSharedMesh(cube.GetInstanceID() + 1000);
    EXPECT_FALSE(physics.DescribeColliderShape(&collider, shape)) << "a reference to nothing";

    collider.SetSharedMesh(cube.GetInstanceID());
    ASSERT_TRUE(physics.DescribeColliderShape(&collider, shape));
    EXPECT_EQ(shape.collider, &collider);
    EXPECT_EQ(shape.kind, PhysicsColliderShape::kMesh);
    EXPECT_EQ(shape.mesh, &cube);
    ExpectVector(shape.position, Vector3f(1.0f, 2.0f, 3.0f));
    ExpectVector(shape.size, Vector3f(2.0f, 3.0f, 4.0f));
    // Compares what the rotation does to a vector and not its four components, since a quaternion
    // and its negation describe the same turn. Y is left out because a turn about Y keeps it at 0.
    const Vector3f forward = Rotated(shape, Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f expected = RotateVectorByQuat(turn, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(forward.x, expected.x, 1e-5f);
    EXPECT_NEAR(forward.z, expected.z, 1e-5f);
}

TEST_F(ColliderShapeDescriptionTest, NullAComponentThatIsNoColliderAndAMeshThatIsNoMeshAreNotDescribed)
{
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    GameObject& gameObject = MakeGameObject("plain", {"MeshCollider"});
    PhysicsColliderShape shape;
    // A marker value that the last check looks for, to show that none of the refused calls wrote
    // to the record.
    shape.kind = 77;
    EXPECT_FALSE(physics.DescribeColliderShape(nullptr, shape));
    // A Transform is a valid component but no collider, so it gets past a null test and has to be
    // refused by its type.
    EXPECT_FALSE(physics.DescribeColliderShape(gameObject.GetTransform(), shape));
    // An object that exists but is no Mesh.
    Get<MeshCollider>(gameObject)->SetSharedMesh(gameObject.GetInstanceID());
    // The ID resolves to the GameObject itself, so finding an object is not enough; it must also
    // be a Mesh.
    EXPECT_FALSE(physics.DescribeColliderShape(Get<MeshCollider>(gameObject), shape));
    EXPECT_EQ(shape.kind, 77) << "a refused description leaves the record alone";
}

TEST_F(ColliderShapeDescriptionTest, BoxAndSphereSizesFollowTheTransformsScaleAroundTheirCentres)
{
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    // The Z scale is negative on purpose: the described size must come out positive.
    GameObject& boxObject = MakeGameObject("box", {"BoxCollider"}, Vector3f(5.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, -1.0f));
    BoxCollider& box = *Get<BoxCollider>(boxObject);
    box.SetSize(Vector3f(1.0f, 2.0f, 3.0f));
    box.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    PhysicsColliderShape shape;
    ASSERT_TRUE(physics.DescribeColliderShape(&box, shape));
    EXPECT_EQ(shape.kind, PhysicsColliderShape::kBox);
    EXPECT_EQ(shape.mesh, nullptr);
    // The centre offset is scaled and then added to the position: (0, 1, 0) under (2, 1, -1) stays
    // (0, 1, 0), which gives (5, 1, 0).
    ExpectVector(shape.position, Vector3f(5.0f, 1.0f, 0.0f));
    // Size times absolute scale on each axis: 1 * 2, 2 * 1 and 3 * |-1|.
    ExpectVector(shape.size, Vector3f(2.0f, 2.0f, 3.0f));

    GameObject& sphereObject = MakeGameObject("sphere", {"SphereCollider"}, Vector3f(0.0f, 0.0f, 2.0f), Vector3f(1.0f, -3.0f, 2.0f));
    SphereCollider& sphere = *Get<SphereCollider>(sphereObject);
    sphere.SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    // Reuses the record filled in for the box, so the kind, position and size must all be
    // overwritten.
    ASSERT_TRUE(physics.DescribeColliderShape(&sphere, shape));
    EXPECT_EQ(shape.kind, PhysicsColliderShape::kSphere);
    // The offset lies along X, where the scale is 1, so it is added unchanged to the position (0,
    // 0, 2).
    ExpectVector(shape.position, Vector3f(1.0f, 0.0f, 2.0f));
    // Radius 0.5 under the largest axis, |-3|.
    ExpectVector(shape.size, Vector3f(3.0f, 3.0f, 3.0f));
}

TEST_F(ColliderShapeDescriptionTest, ACapsuleStandsOnItsAxisWithTheCylinderBetweenItsCaps)
{
    PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
    GameObject& gameObject = MakeGameObject("capsule", {"CapsuleCollider"}, Vector3f(0.0f, 1.0f, 0.0f));
    CapsuleCollider& capsule = *Get<CapsuleCollider>(gameObject);
    capsule.SetRadius(0.5f);
    capsule.SetHeight(4.0f);
    capsule.SetCenter(Vector3f(0.0f, 0.0f, 1.0f));
    struct Case
    {
        int32_t direction;
        Vector3f axis;
    };
    // Each direction is paired with the world axis on which the capsule's long side must end up.
    const Case cases[] = {{0, Vector3f(1.0f, 0.0f, 0.0f)}, {1, Vector3f(0.0f, 1.0f, 0.0f)}, {2, Vector3f(0.0f, 0.0f, 1.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.direction);
        capsule.SetDirection(c.direction);
        PhysicsColliderShape shape;
        ASSERT_TRUE(physics.DescribeColliderShape(&capsule, shape));
        EXPECT_EQ(shape.kind, PhysicsColliderShape::kCapsule);
        // The centre is the same for all three directions, because changing the axis turns the
        // capsule in place.
        ExpectVector(shape.position, Vector3f(0.0f, 1.0f, 1.0f));
        // The size is given in the capsule's own frame, with Y as the long axis: twice the radius
        // across, and the full height of 4 with the caps included.
        ExpectVector(shape.size, Vector3f(1.0f, 4.0f, 1.0f));
        // The description's long axis is local Y, so turning Y by the described rotation must give
        // the collider's axis. The GameObject is not rotated, so the whole turn comes from the
        // direction.
        const Vector3f up = Rotated(shape, Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(up.x, c.axis.x, 1e-5f);
        EXPECT_NEAR(up.y, c.axis.y, 1e-5f);
        EXPECT_NEAR(up.z, c.axis.z, 1e-5f);
    }
    // Scaled along the axis the cylinder grows; across it the radius does.
    capsule.SetDirection(1);
    gameObject.GetTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    PhysicsColliderShape shape;
    ASSERT_TRUE(physics.DescribeColliderShape(&capsule, shape));
    // Across the axis the larger of the scales 2 and 1 counts, so the radius is 1 and the width 2.
    // Along it the height is 4 * 3 = 12.
    ExpectVector(shape.size, Vector3f(2.0f, 12.0f, 2.0f));
}
} // namespace
