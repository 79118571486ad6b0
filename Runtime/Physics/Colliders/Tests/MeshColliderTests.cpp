// The mesh collider: which kit mesh it takes for the Transform's scale (the mesh's own under a scale
// the kit can apply, one cooked with the scale baked in otherwise), the readable rule, the skin
// width's range, the concave rules with their immediate and deferred messages, the body's kind
// switch, the mesh's change and delete messages, scale changes and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformTypeBits.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Cooking/MeshCooking.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Checks which kit mesh a mesh collider ends up with, and when it goes without a shape, as its
// mesh, flags, Transform and body change. Tests create the collider through Collider(), then read
// the shape's geometry, the captured log and DropDistance, which measures the surface from outside
// with a ray. UsesSharedKitMesh() tells the mesh's own collision mesh from a private cook. Some
// messages are printed by the call itself and others are queued until Simulate, so a capture must
// span the right calls. Scale changes need AutoSyncTransforms before the shape is inspected.
constexpr const char* kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
constexpr const char* kUnreadable = "This MeshCollider requires the mesh to be marked as readable";
constexpr const char* kDynamicBody = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported";
// Printed at a step for a concave trigger that came from stored data, while kConcaveTrigger is
// printed at once by the setters that refuse the combination.
constexpr const char* kConcaveTriggerDeferred = "Non-convex MeshCollider cannot be used as a trigger";
constexpr const char* kScaleFailed = "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";

class MeshColliderTest : public MeshColliderTestBase
{
protected:
    // The components in `more` are added before the mesh collider, so a Rigidbody is already there
    // when the collider arrives. Convexity is set before the mesh, so the first shape is built in
    // the wanted kind. Within the fixture this method's name hides the class Collider.
    MeshCollider& Collider(Mesh& mesh, bool convex, const Vector3f& position = Vector3f(),
        const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f), std::initializer_list<const char*> more = {})
    {
        GameObject& gameObject = MakeGameObject("mesh", more, position, scale);
        gameObject.AddComponentByName("MeshCollider", nullptr);
        MeshCollider& collider = *Get<MeshCollider>(gameObject);
        collider.SetConvex(convex);
        collider.SetSharedMesh(mesh.GetInstanceID());
        return collider;
    }
    // The distance a ray straight down from (x, 10, z) travels to the first collider, −1 for none.
    float DropDistance(float x, float z)
    {
        PhysicsRay ray;
        ray.origin = Vector3f(x, 10.0f, z);
        ray.direction = Vector3f(0.0f, -1.0f, 0.0f);
        RaycastHit hit;
        // The direction has length 1, so the distance is 10 less the height of the surface: a unit
        // cube at the origin, with its top at 0.5, gives 9.5. The nearest collider answers, so
        // tests with several colliders have to keep them apart in X or Z.
        return m_Manager->GetQuery().Raycast(ray, hit, 100.0f, 0xFFFFFFFFu, 2) ? hit.distance : -1.0f;
    }
};

// A scale is baked when the non-uniform bit is set and the matrix has a negative diagonal entry or
// an off-diagonal entry beyond the tolerance. An entry of 0.01 still passes, 0.0105 does not. The
// sign is read from the matrix, not from the odd-negative bit: the cases with -2 and -3 lack that
// bit and are baked all the same.
TEST(MeshColliderScaleRule, TheKitAppliesOnlyUnmirroredUnshearedScales)
{
    struct Case
    {
        int32_t type;
        Matrix3x3f scale;
        bool baked;
    };
    const Case cases[] = {
        // Without the non-uniform bit the matrix is not even looked at.
        {kNoScaleTransform, Matrix3x3f(-1, 0.5f, 0, 0, 1, 0, 0, 0, 1), false},
        {kUniformScaleTransform, Matrix3x3f(2, 0, 0, 0, 2, 0, 0, 0, 2), false},
        {kNonUniformScaleTransform, Matrix3x3f(1, 0, 0, 0, 2, 0, 0, 0, 3), false},
        {kNonUniformScaleTransform | kOddNegativeScaleTransform, Matrix3x3f(-1, 0, 0, 0, 2, 0, 0, 0, 3), true},
        {kNonUniformScaleTransform, Matrix3x3f(1, 0, 0, 0, -2, 0, 0, 0, 3), true},
        {kNonUniformScaleTransform, Matrix3x3f(1, 0, 0, 0, 2, 0, 0, 0, -3), true},
        {kNonUniformScaleTransform, Matrix3x3f(1, 0.0105f, 0, 0, 2, 0, 0, 0, 3), true},
        {kNonUniformScaleTransform, Matrix3x3f(1, 0, 0, 0, 2, 0, -0.02f, 0, 3), true},
        {kNonUniformScaleTransform, Matrix3x3f(1, 0.01f, 0, 0, 2, -0.01f, 0, 0, 3), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.scale.Get(0, 0) << " " << c.scale.Get(1, 1) << " " << c.scale.Get(2, 2));
        EXPECT_EQ(MeshCollider::NeedsBakedScale(c.type, c.scale), c.baked);
    }
}

// A shared kit mesh is unscaled, so the shape carries the Transform's scale as meshScale. A
// private cook already has the scale in its points, so meshScale must be 1 there, or the scale
// would be applied twice.
TEST_F(MeshColliderTest, TheMeshsOwnKitMeshUnderAnAppliedScaleAndACookOfItsOwnUnderABakedOne)
{
    struct Case
    {
        Vector3f scale;
        bool convex;
        bool shared;
        Vector3f meshScale;
    };
    const Case cases[] = {
        {Vector3f(1.0f, 1.0f, 1.0f), false, true, Vector3f(1.0f, 1.0f, 1.0f)},
        {Vector3f(2.0f, 2.0f, 2.0f), true, true, Vector3f(2.0f, 2.0f, 2.0f)},
        {Vector3f(1.0f, 2.0f, 3.0f), false, true, Vector3f(1.0f, 2.0f, 3.0f)},
        {Vector3f(1.0f, 2.0f, 3.0f), true, true, Vector3f(1.0f, 2.0f, 3.0f)},
        {Vector3f(-1.0f, 2.0f, 1.0f), false, false, Vector3f(1.0f, 1.0f, 1.0f)},
        {Vector3f(1.0f, 3.0f, -2.0f), true, false, Vector3f(1.0f, 1.0f, 1.0f)},
        // Two mirrored axes turn nothing inside out, but the kit still cannot scale by them.
        {Vector3f(-1.0f, -3.0f, 1.0f), false, false, Vector3f(1.0f, 1.0f, 1.0f)},
    };
    Mesh& cube = Cube();
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale.x << " " << c.scale.y << " " << c.scale.z << " convex " << c.convex);
        // Colliders of earlier cases stay in the scene, so each case moves 10 further along X to
        // keep the ray of DropDistance on its own cube.
        x += 10.0f;
        MeshCollider& collider = Collider(cube, c.convex, Vector3f(x, 0.0f, 0.0f), c.scale);
        ASSERT_NE(collider.GetShape(), nullptr);
        const KitGeometry& geometry = collider.GetShape()->GetGeometry();
        EXPECT_EQ(geometry.type, c.convex ? kKitGeometryConvexMesh : kKitGeometryTriangleMesh);
        EXPECT_EQ(collider.UsesSharedKitMesh(), c.shared);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(geometry.meshScale[axis], c.meshScale[axis]) << axis;
        KitMeshBase* shared = KitMeshFromCollisionMesh(c.convex ? cube.GetConvexCollisionMesh() : cube.GetTriangleCollisionMesh());
        // The cast gives the conditional a common type, as the pointers to the two kinds of mesh
        // do not convert to each other.
        KitMeshBase* used = c.convex ? static_cast<KitMeshBase*>(geometry.convexMesh) : geometry.triangleMesh;
        EXPECT_EQ(used == shared, c.shared);
        // A collider owns a kit mesh exactly when it does not use the mesh's own.
        EXPECT_EQ(collider.GetOwnedKitMesh() != nullptr, !c.shared);
        // From above, the top face (front-facing even when mirrored) half the scaled height up.
        EXPECT_NEAR(DropDistance(x, 0.0f), 10.0f - 0.5f * std::fabs(c.scale.y), 1e-4f);
    }
}

TEST_F(MeshColliderTest, AShearUnderANonUniformScaleIsBakedIntoAPrivateCook)
{
    Mesh& cube = Cube();
    // The child first: the fixture destroys in order, and the parent takes its children along.
    MeshCollider& collider = Collider(cube, false);
    GameObject& parent = MakeGameObject("stretched", {}, Vector3f(), Vector3f(1.0f, 3.0f, 1.0f));
    Transform& transform = *collider.GetGameObjectPtr()->GetTransform();
    // Without kWorldPositionStays the child keeps its local pose and so takes on the parent's
    // stretch.
    transform.SetParent(parent.GetTransform(), 0);
    // A turn of 0.5 radians below a parent stretched along Y is what makes the shear. The child's
    // own scale stays 1, so the rule has to look at the combined matrix.
    transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.5f));
    m_Manager->AutoSyncTransforms();
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedKitMesh());
    // The stretch of 3 is in the cooked points, so the shape itself applies no scale.
    EXPECT_EQ(collider.GetShape()->GetGeometry().meshScale.y, 1.0f);
    // The turned cube's highest corner, stretched threefold: 3·(0.5·cos 0.5 + 0.5·sin 0.5).
    const float top = 3.0f * (0.5f * std::cos(0.5f) + 0.5f * std::sin(0.5f));
    // The expected top is about 2.04, whereas a cube stretched without the turn would reach 1.5,
    // so the bounds show that the shear was kept.
    Vector3f centre, extent;
    collider.GetWorldBounds(centre, extent);
    EXPECT_NEAR(centre.y + extent.y, top, 1e-3f);
}

TEST_F(MeshColliderTest, OnlyAReadableMeshCanBeCookedForItsTransformOrInflated)
{
    // Collision meshes the mesh made while its data could still be read (as a load makes them).
    Mesh& cube = Cube();
    ASSERT_NE(cube.GetTriangleCollisionMesh(), nullptr);
    ASSERT_NE(cube.GetConvexCollisionMesh(), nullptr);
    cube.SetIsReadable(false);
    {
        LogCapture log;
        // A mirrored scale needs a cook of its own, which takes the mesh's data. With that closed
        // to reading, the collider gets no shape and says so once.
        MeshCollider& mirrored = Collider(cube, false, Vector3f(), Vector3f(-1.0f, 1.0f, 1.0f));
        EXPECT_EQ(mirrored.GetShape(), nullptr);
        EXPECT_EQ(log.CountContaining(kUnreadable), 1u);
    }
    LogCapture log;
    // The scale (1, 2, 1) can be applied by the kit, so the hull cooked earlier serves and the
    // mesh's data is not needed.
    MeshCollider& stretched = Collider(cube, true, Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f));
    ASSERT_NE(stretched.GetShape(), nullptr);
    EXPECT_TRUE(stretched.UsesSharedKitMesh());
    EXPECT_FALSE(log.Contains(kUnreadable));
    // Inflating calls for a new cook even though the scale has not changed, so the collider loses
    // the shape it had.
    stretched.SetInflateMesh(true);
    EXPECT_EQ(stretched.GetShape(), nullptr);
    EXPECT_EQ(log.CountContaining(kUnreadable), 1u);
}

TEST_F(MeshColliderTest, InflatingAlwaysCooksItsOwnHullWithTheSkinWidth)
{
    Mesh& cube = Cube();
    MeshCollider& collider = Collider(cube, true);
    ASSERT_TRUE(collider.UsesSharedKitMesh());
    collider.SetSkinWidth(0.25f);
    // Not inflating yet: the width is only stored.
    EXPECT_TRUE(collider.UsesSharedKitMesh());
    collider.SetInflateMesh(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedKitMesh());
    EXPECT_EQ(collider.GetShape()->GetGeometry().convexMesh->GetInflation(), 0.25f);
    // While inflating, a new width cooks the hull again at once, without a call to rebuild.
    collider.SetSkinWidth(0.125f);
    EXPECT_EQ(collider.GetShape()->GetGeometry().convexMesh->GetInflation(), 0.125f);
    // A concave collider cooks its own triangles too, uninflated.
    MeshCollider& concave = Collider(cube, false, Vector3f(5.0f, 0.0f, 0.0f));
    // On a concave collider the flag alone rebuilds nothing, and setting the same unchanged mesh
    // is passed over. It takes CreateIfActive to build a shape that heeds the flag.
    concave.SetInflateMesh(true);
    concave.SetSharedMesh(cube.GetInstanceID());
    EXPECT_TRUE(concave.UsesSharedKitMesh()) << "the same mesh, unchanged: nothing rebuilt";
    concave.CreateIfActive();
    ASSERT_NE(concave.GetShape(), nullptr);
    EXPECT_FALSE(concave.UsesSharedKitMesh());
    // The top is still at 0.5: the private cook did not move the triangles outwards by a skin
    // width.
    EXPECT_NEAR(DropDistance(5.0f, 0.0f), 9.5f, 1e-4f);
}

TEST_F(MeshColliderTest, TheSkinWidthIsClampedIntoItsRangeAndNaNIsKept)
{
    struct Case
    {
        float width;
        float stored;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The lower bound is 1e-20, which catches zero and negative widths. The upper bound lies just
    // below the largest float, so max() is lowered as well as infinity.
    const Case cases[] = {{0.0f, 1e-20f}, {-3.0f, 1e-20f}, {infinity, 3.4028233e38f}, {-infinity, 1e-20f},
        {std::numeric_limits<float>::max(), 3.4028233e38f}, {0.5f, 0.5f}, {1e-20f, 1e-20f}};
    MeshCollider& collider = Collider(Cube(), true);
    for (const Case& c : cases)
    {
        collider.SetSkinWidth(c.width);
        EXPECT_EQ(collider.GetSkinWidth(), c.stored) << c.width;
    }
    EXPECT_EQ(MeshCollider::kMinimumSkinWidth, 1e-20f);
    // NaN passes through the clamp. It has to be checked with isnan, since NaN does not compare
    // equal to itself.
    collider.SetSkinWidth(std::nanf(""));
    EXPECT_TRUE(std::isnan(collider.GetSkinWidth()));
    // A width that is not a number inflates nothing.
    collider.SetInflateMesh(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->GetGeometry().convexMesh->GetInflation(), 0.0f);
    EXPECT_NEAR(DropDistance(0.0f, 0.0f), 9.5f, 1e-4f);
    // The largest width leaves a scene that still steps and answers rays.
    collider.SetSkinWidth(std::numeric_limits<float>::infinity());
    m_Manager->Simulate(0.02f);
    const float drop = DropDistance(0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(drop)) << drop;
}

// The two halves come at the forbidden state from both sides. A concave collider refuses to become
// a trigger, and a trigger refuses to become concave. Both times the old value stays and one
// message is printed at once.
TEST_F(MeshColliderTest, AConcaveColliderIsNeverATrigger)
{
    Mesh& cube = Cube();
    MeshCollider& concave = Collider(cube, false);
    {
        LogCapture log;
        concave.SetIsTrigger(true);
        EXPECT_FALSE(concave.GetIsTrigger());
        EXPECT_EQ(log.CountContaining(kConcaveTrigger), 1u);
        EXPECT_EQ(concave.GetShape()->GetFlags() & kKitShapeTrigger, 0);
    }
    MeshCollider& convex = Collider(cube, true, Vector3f(5.0f, 0.0f, 0.0f));
    convex.SetIsTrigger(true);
    EXPECT_TRUE(convex.GetIsTrigger());
    {
        LogCapture log;
        convex.SetConvex(false);
        EXPECT_TRUE(convex.GetConvex());
        EXPECT_EQ(log.CountContaining(kConcaveTrigger), 1u);
        // The refused change must not have touched the shape either: it is still the hull.
        EXPECT_EQ(convex.GetShape()->GetGeometryType(), kKitGeometryConvexMesh);
    }
}

TEST_F(MeshColliderTest, AConcaveColliderOnAMovingBodyWaitsWithoutAShapeAndIsReportedOnceAtTheNextStep)
{
    Mesh& cube = Cube();
    LogCapture log;
    MeshCollider& collider = Collider(cube, false, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), {"Rigidbody"});
    Rigidbody& body = *Get<Rigidbody>(*collider.GetGameObjectPtr());
    EXPECT_EQ(collider.GetShape(), nullptr);
    // Two more attempts to build a shape add to the one made on creation. They must lead to a
    // single line at the step, so the report is queued per collider and not per attempt.
    collider.CreateIfActive();
    collider.CreateIfActive();
    EXPECT_FALSE(log.Contains(kDynamicBody)) << "only the step prints it";
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.CountContaining(kDynamicBody), 1u);
    // The collider still has no shape, but the report was used up by the step before and is not
    // repeated.
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.CountContaining(kDynamicBody), 1u);

    // Kinematic, the body takes the triangles; moving again, it gives them up and says so again.
    body.SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRigidbody(), &body);
    // The body may have fallen during the two steps, so its present height is read instead of
    // assuming 3. The cube's top is at height + 0.5, which leaves 10 - (height + 0.5) to travel.
    const float height = collider.GetGameObjectPtr()->GetTransform()->GetPosition().y;
    EXPECT_NEAR(DropDistance(0.0f, 0.0f), 9.5f - height, 1e-4f);
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.CountContaining(kDynamicBody), 1u);
    // Going back to a moving body takes the shape off the actor at once, and the report is queued
    // anew, which brings the count to 2 at the next step.
    body.SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(body.GetActor()->GetNbShapes(), 0u);
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.CountContaining(kDynamicBody), 2u);

    // Destroyed before the step, the collider leaves nothing queued behind it.
    collider.CreateIfActive();
    // The collider has just been queued again. Destroying it must withdraw that entry, or the step
    // would reach for a collider that is gone; the count staying at 2 shows that it does not.
    DestroyObject(&collider);
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.CountContaining(kDynamicBody), 2u);
}

TEST_F(MeshColliderTest, ABodyGoingAwayLeavesItsWaitingConcaveColliderStatic)
{
    Mesh& cube = Cube();
    MeshCollider& collider = Collider(cube, false, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), {"Rigidbody"});
    EXPECT_EQ(collider.GetShape(), nullptr);
    // Just the body is destroyed. A static collider may be concave, so the waiting collider gets
    // its shape without a further call, and with its top at 3.5 the ray travels 6.5.
    DestroyObject(Get<Rigidbody>(*collider.GetGameObjectPtr()));
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
    EXPECT_NEAR(DropDistance(0.0f, 0.0f), 6.5f, 1e-4f);
}

TEST_F(MeshColliderTest, AConvexColliderRidesAMovingBody)
{
    MeshCollider& collider = Collider(Cube(), true, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), {"Rigidbody"});
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetRigidbody(), nullptr);
    for (int i = 0; i < 10; ++i)
        m_Manager->Simulate(0.02f);
    // Ten steps are 0.2 seconds, enough for a falling body to drop measurably below its start.
    EXPECT_LT(collider.GetGameObjectPtr()->GetTransform()->GetPosition().y, 3.0f);
}

TEST_F(MeshColliderTest, ABodyOfAHullSweepsItsHullAndABodyOfConcaveTrianglesSweepsNothing)
{
    Mesh& cube = Cube();
    Collider(cube, false, Vector3f(5.0f, 0.0f, 0.0f));
    MeshCollider& hull = Collider(cube, true, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), {"Rigidbody"});
    Rigidbody& body = *Get<Rigidbody>(*hull.GetGameObjectPtr());
    body.SetUseGravity(false);
    RaycastHit hit;
    ASSERT_TRUE(body.SweepTest(Vector3f(1.0f, 0.0f, 0.0f), hit, 10.0f, 0));
    // Face to face: 5 apart, less a half cube on each side.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // The opposite direction holds no collider, which also shows that the sweep does not report
    // the body's own hull.
    EXPECT_FALSE(body.SweepTest(Vector3f(-1.0f, 0.0f, 0.0f), hit, 10.0f, 0));

    // Triangles have no volume to sweep: a kinematic body of them meets nothing.
    Collider(cube, false, Vector3f(5.0f, 0.0f, 10.0f));
    GameObject& carrier = MakeGameObject("carrier", {"Rigidbody"}, Vector3f(0.0f, 0.0f, 10.0f));
    // Made kinematic before the mesh collider is added, since concave triangles on a moving body
    // would get no shape and the sweep would fail for that reason instead.
    Get<Rigidbody>(carrier)->SetIsKinematic(true);
    carrier.AddComponentByName("MeshCollider", nullptr);
    Get<MeshCollider>(carrier)->SetSharedMesh(cube.GetInstanceID());
    ASSERT_NE(Get<MeshCollider>(carrier)->GetShape(), nullptr);
    // A cube stands 5 away in this direction, as in the first half, so the miss comes from the
    // swept triangles and not from an empty path.
    EXPECT_FALSE(Get<Rigidbody>(carrier)->SweepTest(Vector3f(1.0f, 0.0f, 0.0f), hit, 10.0f, 0));
}

TEST_F(MeshColliderTest, TheSameMeshRebuildsOnlyAfterTheMeshChangedAndADeletedMeshTakesTheShape)
{
    Mesh& cube = Cube();
    MeshCollider& collider = Collider(cube, false);
    const KitShape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    // Setting the same unchanged mesh is passed over, so even the shape pointer stays the same.
    collider.SetSharedMesh(cube.GetInstanceID());
    EXPECT_EQ(collider.GetShape(), shape);

    // Raised by one: the mesh's kept triangles are stale, so the rebuilt shape is cooked anew.
    std::vector<Vector3f> raised = CubePoints();
    for (Vector3f& point : raised)
        point.y += 1.0f;
    // New vertices just mark the mesh's collision data as outdated. The collider keeps its old
    // shape until the mesh is set again.
    cube.SetVertices(raised.data(), uint32_t(raised.size()));
    EXPECT_TRUE(cube.GetCollisionRebuildNeeded());
    EXPECT_EQ(collider.GetShape(), shape) << "the change is only marked";
    collider.SetSharedMesh(cube.GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    // The collision mesh kept by the mesh still has the old points, so the collider cooks its own
    // from the new ones. The top is now at 1.5, and the ray travels 8.5.
    EXPECT_FALSE(collider.UsesSharedKitMesh());
    EXPECT_NEAR(DropDistance(0.0f, 0.0f), 8.5f, 1e-4f);

    // DestroyMesh also takes the mesh off the fixture's list, so TearDown does not destroy it a
    // second time.
    DestroyMesh(cube);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(DropDistance(0.0f, 0.0f), -1.0f);
}

TEST_F(MeshColliderTest, AScaleChangeSwapsTheKitMeshOrKeepsTheShapeWithAWarning)
{
    Mesh& cube = Cube();
    MeshCollider& collider = Collider(cube, false);
    Transform& transform = *collider.GetGameObjectPtr()->GetTransform();
    // A stretch of 4 can be applied by the kit, so the mesh stays shared and meshScale changes.
    // The top is at 0.5 · 4 = 2, giving a distance of 8.
    transform.SetLocalScale(Vector3f(1.0f, 4.0f, 1.0f));
    m_Manager->AutoSyncTransforms();
    EXPECT_TRUE(collider.UsesSharedKitMesh());
    EXPECT_EQ(collider.GetShape()->GetGeometry().meshScale.y, 4.0f);
    EXPECT_NEAR(DropDistance(0.0f, 0.0f), 8.0f, 1e-4f);

    // The mirrored X axis forces a cook of its own with the scale baked in, so meshScale goes back
    // to 1. The top is at 1, giving 9.
    transform.SetLocalScale(Vector3f(-1.0f, 2.0f, 1.0f));
    m_Manager->AutoSyncTransforms();
    EXPECT_FALSE(collider.UsesSharedKitMesh());
    EXPECT_EQ(collider.GetShape()->GetGeometry().meshScale.y, 1.0f);
    EXPECT_NEAR(DropDistance(0.0f, 0.0f), 9.0f, 1e-4f);

    const KitShape* shape = collider.GetShape();
    LogCapture log;
    // A zero axis is refused: the collider keeps the shape of the last usable scale, so the ray
    // still travels 9 although the Transform now says otherwise.
    transform.SetLocalScale(Vector3f(1.0f, 0.0f, 1.0f));
    m_Manager->AutoSyncTransforms();
    EXPECT_EQ(log.CountContaining(kScaleFailed), 1u);
    EXPECT_EQ(collider.GetShape(), shape);
    EXPECT_NEAR(DropDistance(0.0f, 0.0f), 9.0f, 1e-4f);
}

TEST_F(MeshColliderTest, TheCollidersOwnRayNamesItsTriangleAndWeightsAndMeetsItFromBehindOnlyWithBackfaces)
{
    Mesh& floor = Floor(2, 1.0f);
    MeshCollider& collider = Collider(floor, false);
    Collider(floor, false, Vector3f(0.0f, 2.0f, 0.0f));
    RaycastHit hit;
    // From above, through the floor raised above it: the collider answers for itself alone.
    ASSERT_TRUE(collider.Raycast(Vector3f(0.25f, 5.0f, -0.75f), Vector3f(0.0f, -2.0f, 0.0f), 100.0f, hit));
    EXPECT_EQ(hit.collider, &collider);
    // The second floor at height 2 would be met after 3, so 5 shows that it was passed over. The
    // direction's length of 2 does not change the distance.
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    // Squares are numbered along X first and take two triangles apiece, so the second square
    // starts at triangle 2. Within it the point lies at (0.25, 0.25), whose sum is below 1, which
    // puts it in the first of the two.
    EXPECT_EQ(hit.faceID, 2) << "the square from (0, -1) to (1, 0), its first triangle";
    // Its corners (0, -1), (0, 0), (1, -1): the point (0.25, -0.75) weighs a quarter on each of the last two.
    EXPECT_NEAR(hit.uv.x, 0.25f, 1e-5f);
    EXPECT_NEAR(hit.uv.y, 0.25f, 1e-5f);

    const Vector3f below(0.25f, -5.0f, -0.75f);
    const Vector3f up(0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(collider.Raycast(below, up, 100.0f, hit)) << "a floor's underside is passed";
    m_Manager->SetQueriesHitBackfaces(true);
    ASSERT_TRUE(collider.Raycast(below, up, 100.0f, hit));
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    EXPECT_EQ(hit.faceID, 2);
    // The setting belongs to the manager and not to the collider, so it is put back after use.
    m_Manager->SetQueriesHitBackfaces(false);
}

TEST_F(MeshColliderTest, RaysNameTheMeshsTriangleAndItsTextureCoordinatesAndOnlyAHullHasAClosestPoint)
{
    // Four unit squares around the origin; texture set 0 is (x, z), set 1 twice that.
    Mesh& floor = Floor(2, 1.0f);
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector3f> points(floor.GetVertexCount());
    floor.GetVertices(points.data());
    for (const Vector3f& point : points)
    {
        // With the texture coordinate equal to the point's own (x, z), the result of the lookup
        // can be read directly as the place that was hit on the mesh.
        uv0.push_back(Vector2f(point.x, point.z));
        uv1.push_back(Vector2f(2.0f * point.x, 2.0f * point.z));
    }
    floor.SetUVs(0, uv0.data(), uint32_t(uv0.size()));
    MeshCollider& collider = Collider(floor, false);
    PhysicsRay ray;
    ray.origin = Vector3f(0.25f, 5.0f, -0.75f);
    ray.direction = Vector3f(0.0f, -1.0f, 0.0f);
    RaycastHit hit;
    ASSERT_TRUE(m_Manager->GetQuery().Raycast(ray, hit, 100.0f, 0xFFFFFFFFu, 0));
    EXPECT_EQ(hit.collider, &collider);
    // The square from (0, −1) to (1, 0) is the second; its first triangle holds the corner (0, −1).
    EXPECT_EQ(hit.faceID, 2);
    // The lookup weighs the coordinates of the triangle's corners by hit.uv, so a wrong corner
    // order would show as a wrong place. The expected result is the ray's own (0.25, -0.75).
    const Vector2f at = CalculateRaycastTexCoord(collider, hit.uv, hit.point, hit.faceID, 0);
    EXPECT_NEAR(at.x, 0.25f, 1e-5f);
    EXPECT_NEAR(at.y, -0.75f, 1e-5f);
    // Without set 1 the first set answers; with it, set 1.
    EXPECT_NEAR(CalculateRaycastTexCoord(collider, hit.uv, hit.point, hit.faceID, 1).x, 0.25f, 1e-5f);
    floor.SetUVs(1, uv1.data(), uint32_t(uv1.size()));
    // Set 1 is twice set 0, so the second component is 2 · -0.75 = -1.5.
    EXPECT_NEAR(CalculateRaycastTexCoord(collider, hit.uv, hit.point, hit.faceID, 1).y, -1.5f, 1e-5f);
    // Mirrored, the cook turns every triangle, yet the weights still name the mesh's own corners.
    MeshCollider& mirrored = Collider(floor, false, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(-1.0f, 1.0f, 1.0f));
    ASSERT_FALSE(mirrored.UsesSharedKitMesh());
    // The mirrored floor is centred at X = 10, so 0.25 to the right of its centre in the world is
    // -0.25 on the mesh itself.
    ray.origin.x = 10.25f;
    ASSERT_TRUE(m_Manager->GetQuery().Raycast(ray, hit, 100.0f, 0xFFFFFFFFu, 0));
    EXPECT_EQ(hit.collider, &mirrored);
    const Vector2f back = CalculateRaycastTexCoord(mirrored, hit.uv, hit.point, hit.faceID, 0);
    EXPECT_NEAR(back.x, -0.25f, 1e-5f);
    EXPECT_NEAR(back.y, -0.75f, 1e-5f);
    // A triangle past the mesh, or no mesh at all: (0, 0).
    EXPECT_EQ(CalculateRaycastTexCoord(collider, hit.uv, hit.point, 8, 0).x, 0.0f);
    // Instance ID 0 takes the mesh away, and the lookup then has no triangles to read.
    collider.SetSharedMesh(0);
    EXPECT_EQ(CalculateRaycastTexCoord(collider, hit.uv, hit.point, hit.faceID, 0).x, 0.0f);

    MeshCollider& hull = Collider(Cube(), true, Vector3f(20.0f, 0.0f, 0.0f));
    // The point is 3 above the hull's centre, so the nearest place is straight below it on the top
    // face, at height 0.5.
    const Vector3f closest = m_Manager->GetQuery().ClosestPoint(Vector3f(20.0f, 3.0f, 0.0f), hull, Vector3f(20.0f, 0.0f, 0.0f), Quaternionf());
    EXPECT_NEAR(closest.y, 0.5f, 1e-4f);
    EXPECT_NEAR(closest.x, 20.0f, 1e-4f);
    MeshCollider& concave = Collider(Cube(), false, Vector3f(30.0f, 0.0f, 0.0f));
    LogCapture log;
    // Concave triangles are refused here: the query gives the point back unchanged and logs a
    // message.
    const Vector3f same = m_Manager->GetQuery().ClosestPoint(Vector3f(30.0f, 3.0f, 0.0f), concave, Vector3f(30.0f, 0.0f, 0.0f), Quaternionf());
    EXPECT_EQ(same.y, 3.0f);
    EXPECT_TRUE(log.Contains("Physics.ClosestPoint can only be used with"));
}

// The mesh collider's own fields as a file stores them.
struct StoredMeshColliderFields
{
    // These values form a state the setters do not allow: a concave trigger with a skin width
    // below the range. A load has to take it in and then correct or report it. Fields left out
    // here, such as "m_Mesh", keep the value the collider already has.
    bool isTrigger = true;
    bool enabled = true;
    bool convex = false;
    bool inflate = true;
    float skinWidth = -2.0f;
    static const char* GetTypeString() { return "MeshCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled");
        // Align pads after a group of bools, which take a byte apiece. The second Align puts the
        // float that follows on an aligned offset.
        transfer.Align();
        transfer.Transfer(convex, "m_Convex");
        transfer.Transfer(inflate, "m_InflateMesh");
        transfer.Align();
        transfer.Transfer(skinWidth, "m_SkinWidth");
    }
};

TEST_F(MeshColliderTest, TheStoredFormListsItsFieldsInOrderAndALoadedConcaveTriggerIsReportedAtTheStep)
{
    Mesh& cube = Cube();
    MeshCollider& collider = Collider(cube, true);
    collider.SetInflateMesh(true);
    collider.SetSkinWidth(0.5f);
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &collider, static_cast<int32_t>(sizeof(MeshCollider)));
    build.TransferRoot(collider, "MeshCollider");
    std::vector<std::string> names;
    for (TypeTreeIterator node = stored.tree.Root().FirstChild(); !node.IsNull(); node = node.Next())
        names.push_back(node.Name());
    // Stops the test when there are too few names, because names.end() - 4 below would otherwise
    // point before the start. The collider's own four fields come last, after the inherited ones.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
        (std::vector<std::string>{"m_Convex", "m_InflateMesh", "m_SkinWidth", "m_Mesh"}));
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 2);

    // A concave trigger from a file (onto a collider without a shape yet, as a load makes it):
    // no shape, and the step says why.
    MeshCollider& loaded = Collider(cube, true, Vector3f(5.0f, 0.0f, 0.0f));
    // Takes the shape away before the read. The stored "m_Enabled" is true, so the load itself
    // enables the collider again.
    loaded.SetEnabled(false);
    ASSERT_EQ(loaded.GetShape(), nullptr);
    StoredMeshColliderFields fields;
    StoredObject file = StoreObject(fields);
    LogCapture log;
    ReadTypeChecked(file.tree, file.bytes, loaded, 0, GetFieldRenameRegistry(), "MeshCollider");
    // Clamps the stored width of -2 to 1e-20. It runs after the read and before ApplyLoadedState,
    // so a shape is not built from values out of range.
    loaded.CheckConsistency();
    EXPECT_EQ(loaded.GetSkinWidth(), 1e-20f);
    loaded.ApplyLoadedState(0);
    EXPECT_TRUE(loaded.GetEnabled());
    EXPECT_TRUE(loaded.GetIsTrigger());
    EXPECT_FALSE(loaded.GetConvex());
    EXPECT_TRUE(loaded.GetInflateMesh());
    EXPECT_EQ(loaded.GetShape(), nullptr);
    EXPECT_EQ(loaded.GetSharedMesh(), cube.GetInstanceID());
    // The load itself goes through without a shape; the reason is queued and printed by this step.
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.CountContaining(kConcaveTriggerDeferred), 1u);

    // The plain binary form reads back into the same bytes (into a collider of no GameObject: the
    // stored owner reference is the written collider's).
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(collider);
    MeshCollider* copy = static_cast<MeshCollider*>(CreateObjectOfType(MeshCollider::GetClassTypeRecord()));
    // The flag would be set if the reader had asked for more bytes than were written.
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy).outOfRange);
    // Writing the copy out again and comparing the bytes covers the stored fields that have no
    // getter in this test as well.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*copy), bytes);
    EXPECT_EQ(copy->GetSkinWidth(), 0.5f);
    EXPECT_TRUE(copy->GetInflateMesh());
    EXPECT_EQ(copy->GetSharedMesh(), cube.GetInstanceID());
    // The copy has read the written collider's owner reference. It is cleared first so that
    // destroying the copy does not reach into a GameObject it does not belong to.
    copy->SetGameObjectInternal(nullptr);
    DestroyObjectInstance(copy);
}
} // namespace
