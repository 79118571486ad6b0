// The capsule collider: its kit size under the Transform's scale, the turn onto its axis (seen by
// rays), height changes that keep the radius, the stored form, a capsule on a body, and primitive
// creation's height through the physics module's object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/CapsulePrimitiveServices.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Adds two helpers to the physics module fixture: one builds a configured capsule, the other
// measures it from outside with a ray.
class CapsuleColliderTest : public PhysicsModuleTest
{
protected:
    // The component exists before its values are set, so each test that uses this helper also runs
    // the setters on a capsule already attached to its GameObject.
    CapsuleCollider& Capsule(const Vector3f& scale, float radius, float height, int32_t direction, const Vector3f& position = Vector3f())
    {
        GameObject& gameObject = MakeGameObject("capsule", {"CapsuleCollider"}, position, scale);
        CapsuleCollider& capsule = *Get<CapsuleCollider>(gameObject);
        capsule.SetDirection(direction);
        capsule.SetRadius(radius);
        capsule.SetHeight(height);
        return capsule;
    }
    // Distance to the first hit within 100 units. A miss gives -1, which cannot be mistaken for
    // one of the positive distances the tests expect.
    float RayDistance(const Vector3f& origin, const Vector3f& direction)
    {
        PhysicsRay ray;
        ray.origin = origin;
        ray.direction = Normalize(direction);
        RaycastHit hit;
        return m_Manager->GetQuery().Raycast(ray, hit, 100.0f, 0xFFFFFFFFu, 2) ? hit.distance : -1.0f;
    }
};

TEST_F(CapsuleColliderTest, TheKitSizeFollowsTheScaleAcrossAndAlongTheAxis)
{
    struct Case
    {
        Vector3f scale;
        float radius;
        float height;
        int32_t direction;
        float kitRadius;
        float kitHalfHeight;
    };
    // The radius takes the larger absolute scale of the two axes across the capsule, the height
    // the scale along it, and the cylinder is the height less two radii. In the second case the
    // radius is 0.5 * 2 = 1 and the half height (4 * 3 - 2) / 2 = 5. In the first, 2 - 2 leaves no
    // cylinder, so the half height is held at 5e-6.
    const Case cases[] = {
        {Vector3f(2.0f, 2.0f, 2.0f), 0.5f, 1.0f, 1, 1.0f, 5e-6f},
        {Vector3f(1.0f, 3.0f, 2.0f), 0.5f, 4.0f, 1, 1.0f, 5.0f},
        {Vector3f(-2.0f, 1.0f, 1.0f), 0.5f, 4.0f, 0, 0.5f, 3.5f},
        // A negative radius clamps and lengthens the cylinder by twice its size.
        {Vector3f(1.0f, 1.0f, 1.0f), -0.5f, 2.0f, 1, 1e-5f, 1.5f},
        // Direction 7 lies along X.
        {Vector3f(1.0f, 3.0f, 2.0f), 0.5f, 4.0f, 7, 1.5f, 0.5f},
        {Vector3f(1.0f, 1.0f, 1.0f), 0.5f, 0.0f, 2, 0.5f, 5e-6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.radius << " " << c.height);
        CapsuleCollider& capsule = Capsule(c.scale, c.radius, c.height, c.direction);
        float radius = 0.0f, height = 0.0f;
        // The height returned here is the cylinder's alone, without the caps, which is why half of
        // it is compared with the kit's half height.
        capsule.GetScaledSize(Vector3f(1.0f, 1.0f, 1.0f), radius, height);
        EXPECT_NEAR(radius, c.kitRadius, 1e-6f);
        EXPECT_NEAR(height * 0.5f, c.kitHalfHeight, 1e-6f);
        ASSERT_NE(capsule.GetShape(), nullptr);
        const KitGeometry& geometry = capsule.GetShape()->GetGeometry();
        EXPECT_EQ(geometry.type, kKitGeometryCapsule);
        EXPECT_NEAR(geometry.radius, c.kitRadius, 1e-6f);
        EXPECT_NEAR(geometry.halfHeight, c.kitHalfHeight, 1e-6f);
        // An out-of-range direction is treated as X when the size is worked out, yet the getter
        // still returns the number that was set.
        EXPECT_EQ(capsule.GetDirection(), c.direction);
    }
}

TEST_F(CapsuleColliderTest, TheShapeLiesAlongItsDirectionAsRaysSeeIt)
{
    struct Case
    {
        int32_t direction;
        Vector3f alongEnd;
    };
    // Radius 0.5, height 4: the ends 2 from the centre, the side 0.5 from the axis.
    const Case cases[] = {{0, Vector3f(1, 0, 0)}, {1, Vector3f(0, 1, 0)}, {2, Vector3f(0, 0, 1)}, {9, Vector3f(1, 0, 0)}};
    // Capsules from earlier rounds stay in the scene, so each new one stands 20 further along X,
    // clear of the rays aimed at its neighbours.
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.direction);
        x += 20.0f;
        const Vector3f centre(x, 0.0f, 0.0f);
        Capsule(Vector3f(1.0f, 1.0f, 1.0f), 0.5f, 4.0f, c.direction, centre);
        // The ray starts 10 from the centre and meets the cap 2 from it, hence 8. A capsule turned
        // the wrong way would be met at its side, giving 9.5.
        EXPECT_NEAR(RayDistance(centre + c.alongEnd * 10.0f, c.alongEnd * -1.0f), 8.0f, 1e-4f);
        // Picks a direction at right angles to the axis: Y for capsules lying along X, otherwise
        // X.
        const Vector3f across = c.alongEnd.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        // The side is curved: Bullet's cast meets it within a few millimetres.
        EXPECT_NEAR(RayDistance(centre + across * 10.0f, across * -1.0f), 9.5f, 5e-3f);
    }
}

TEST_F(CapsuleColliderTest, SetHeightKeepsTheShapesRadiusAndSetCenterMovesTheShape)
{
    CapsuleCollider& capsule = Capsule(Vector3f(1.0f, 1.0f, 1.0f), 0.5f, 2.0f, 1);
    capsule.SetHeight(3.0f);
    // The height of 3 less two radii of 0.5 leaves a cylinder of 2, so half of it is 1.
    EXPECT_NEAR(capsule.GetShape()->GetGeometry().halfHeight, 1.0f, 1e-6f);
    EXPECT_EQ(capsule.GetShape()->GetGeometry().radius, 0.5f);
    capsule.SetCenter(Vector3f(0.0f, 0.0f, 3.0f));
    // There is no Rigidbody here, so the new centre shows in the global pose of the shape's own
    // actor.
    EXPECT_NEAR(capsule.GetShape()->GetActor()->GetGlobalPose().p.z, 3.0f, 1e-6f);
    EXPECT_NEAR(capsule.GetWorldCenter().z, 3.0f, 1e-6f);
}

TEST_F(CapsuleColliderTest, OnABodyTheCapsuleSitsAtItsCentreAndWeighsItsVolume)
{
    GameObject& gameObject = MakeGameObject("pill", {"CapsuleCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    CapsuleCollider& capsule = *Get<CapsuleCollider>(gameObject);
    Rigidbody& body = *Get<Rigidbody>(gameObject);
    capsule.SetHeight(3.0f);
    capsule.SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    // With a Rigidbody the actor stands for the body, so the centre offset appears in the shape's
    // local pose and carries the centre of mass along with it.
    EXPECT_NEAR(capsule.GetShape()->GetLocalPose().p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(body.GetCenterOfMass().x, 1.0f, 1e-6f);
    // Upright: the kit's X axis turned onto Y, so the tensor is smallest about the body's Y.
    const KitTransform frame = body.GetActor()->GetCMassLocalPose();
    // The tensor is given about the principal axes, which the mass frame's rotation relates to the
    // body. The smallest moment belongs to the capsule's long axis.
    const Vector3f tensor = body.GetInertiaTensor();
    // Takes whichever of X and Y has the smaller moment and turns it into body space. The axis may
    // point either way, so only the absolute value is tested.
    const Vector3f axis = RotateVectorByQuat(frame.q, tensor.x < tensor.y ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0));
    EXPECT_NEAR(std::fabs(axis.y), 1.0f, 1e-5f);
}

// The capsule's own fields as a file stores them.
struct StoredCapsuleFields
{
    // The height is negative and the direction lies outside 0 to 2, so a load that corrected the
    // fields would be noticed.
    float radius = 0.75f;
    float height = -3.0f;
    int32_t direction = 7;
    Vector3f center = Vector3f(1.0f, 2.0f, 3.0f);
    // The same type name is passed to ReadTypeChecked when these bytes are read into the real
    // collider.
    static const char* GetTypeString() { return "CapsuleCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(direction, "m_Direction");
        transfer.Transfer(center, "m_Center");
    }
};

TEST_F(CapsuleColliderTest, LoadedFieldsAreKeptAsStoredAndOnlyTheKitSizeIsClamped)
{
    StoredCapsuleFields fields;
    StoredObject stored = StoreObject(fields);
    CapsuleCollider& capsule = Capsule(Vector3f(1.0f, 1.0f, 1.0f), 0.5f, 1.0f, 1);
    ReadTypeChecked(stored.tree, stored.bytes, capsule, 0, GetFieldRenameRegistry(), "CapsuleCollider");
    // Reading fills the fields; this call then carries them to the shape that was already built
    // with the old ones.
    capsule.ApplyLoadedState(0);
    EXPECT_EQ(capsule.GetRadius(), 0.75f);
    EXPECT_EQ(capsule.GetHeight(), -3.0f);
    EXPECT_EQ(capsule.GetDirection(), 7);
    EXPECT_EQ(capsule.GetCenter().z, 3.0f);
    // A w of 1 means no rotation: direction 7 counts as X, which is already the long axis of the
    // kit's capsule.
    EXPECT_EQ(capsule.GetDirectionRotation().w, 1.0f);
    // |−3| less twice 0.75.
    EXPECT_NEAR(capsule.GetShape()->GetGeometry().halfHeight, 0.75f, 1e-6f);
    EXPECT_NEAR(capsule.GetShape()->GetActor()->GetGlobalPose().p.y, 2.0f, 1e-6f);
}

TEST_F(CapsuleColliderTest, WithoutARendererPostResetGivesTheUprightDefaults)
{
    // Radius, height, direction and centre all start away from their defaults, so each check below
    // proves that PostReset wrote the value.
    CapsuleCollider& capsule = Capsule(Vector3f(1.0f, 1.0f, 1.0f), 2.0f, 7.0f, 0);
    capsule.SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    capsule.PostReset();
    EXPECT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetHeight(), 1.0f);
    EXPECT_EQ(capsule.GetDirection(), 1);
    EXPECT_EQ(capsule.GetCenter().x, 0.0f);
    // Height 1 less two radii of 0.5 leaves nothing, so the cylinder falls to its minimum. The
    // tolerance is tight because the expected value is itself tiny.
    EXPECT_NEAR(capsule.GetShape()->GetGeometry().halfHeight, 5e-6f, 1e-9f);
}

TEST_F(CapsuleColliderTest, AddedAtRunTimeItFitsTheRenderersBoundsUpright)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    // The bounds are a centre and half-extents. The radius comes from the larger of X and Z, 0.5,
    // and the height is twice the Y extent, 2.
    mesh->SetBounds(AABB(Vector3f(0.0f, 0.5f, 0.2f), Vector3f(0.5f, 1.0f, 0.25f)));
    GameObject& drawn = MakeGameObject("drawn", {"MeshFilter", "MeshRenderer"}, Vector3f(4.0f, 0.0f, 0.0f));
    Get<MeshFilter>(drawn)->SetSharedMesh(mesh->GetInstanceID());
    // The collider is added last because the fit needs the renderer and its mesh to be in place by
    // then.
    drawn.AddComponentByName("CapsuleCollider", nullptr);
    const CapsuleCollider& capsule = *Get<CapsuleCollider>(drawn);
    EXPECT_EQ(capsule.GetRadius(), 0.5f);
    EXPECT_EQ(capsule.GetHeight(), 2.0f);
    EXPECT_EQ(capsule.GetDirection(), 1);
    EXPECT_EQ(capsule.GetCenter(), Vector3f(0.0f, 0.5f, 0.2f));
    ASSERT_NE(capsule.GetShape(), nullptr);
    EXPECT_FLOAT_EQ(capsule.GetShape()->GetGeometry().radius, 0.5f);
    EXPECT_FLOAT_EQ(capsule.GetShape()->GetGeometry().halfHeight, 0.5f);
    // The top of the fitted capsule is the top of the bounds.
    EXPECT_NEAR(RayDistance(Vector3f(4.0f, 10.0f, 0.2f), Vector3f(0.0f, -1.0f, 0.0f)), 8.5f, 1e-4f);
    DestroyGameObject(drawn);
    // The object was destroyed by hand, so its pointer must leave the fixture's list. Only the
    // address is compared, which is still allowed after the destruction.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &drawn));
    DestroyObjectInstance(mesh);
}

// Primitive creation's stand-in for the rendering layer's object.
struct RecordingPrimitiveServices final : PrimitiveServices
{
    // A number chosen to be recognised, which shows that the call reached this object through the
    // installed one.
    int32_t GetBuiltinStandardMaterial() override { return 77; }
    void SetSharedMesh(Component&, int32_t meshID) override { lastMesh = meshID; }
    int32_t lastMesh = 0;
};

TEST_F(CapsuleColliderTest, PrimitiveCreationSetsTheHeightThroughThePhysicsObjectAndTheRestGoesOn)
{
    RecordingPrimitiveServices rendering;
    PrimitiveServices& before = GetPrimitiveServices();
    SetPrimitiveServices(&rendering);
    // Must follow SetPrimitiveServices, because the capsule object passes on what it does not
    // handle to the services it found installed.
    InstallCapsulePrimitiveServices();
    PrimitiveServices& installed = GetPrimitiveServices();
    ASSERT_NE(&installed, &rendering);
    CapsuleCollider& capsule = Capsule(Vector3f(1.0f, 1.0f, 1.0f), 0.5f, 1.0f, 1);
    // Handled by the physics side itself, whereas the next two calls have to come out at the
    // recording object.
    installed.SetCapsuleHeight(capsule, 2.0f);
    EXPECT_EQ(capsule.GetHeight(), 2.0f);
    EXPECT_EQ(installed.GetBuiltinStandardMaterial(), 77);
    installed.SetSharedMesh(capsule, 12);
    EXPECT_EQ(rendering.lastMesh, 12);
    RemoveCapsulePrimitiveServices();
    EXPECT_EQ(&GetPrimitiveServices(), &rendering);
    // The recording object is local to this test, so the global pointer must be put back before it
    // goes out of scope.
    SetPrimitiveServices(&before == &rendering ? nullptr : &before);
}
} // namespace
