// The box and circle colliders in a 2D world: the body their fixtures land on and the geometry in
// that body's frame (own body, ancestor's body, the ground), the hand-over when a body component
// goes, degenerate and mirrored Transforms, the setters' ranges and tolerances, the checks after
// loading, the stored forms with the old offset name, the material chain with the contact mixing,
// the density rule and the sprite-tiled box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Colliders/Tests/StoredCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Sprites/SpriteBoxOutlineTiling.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
using solver2d::b2Body;
using solver2d::b2Fixture;

constexpr float kColliderNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kColliderInf = std::numeric_limits<float>::infinity();
// Radians per degree: 90 becomes about 1.5708.
constexpr float kColliderTestDegrees = 0.017453292f;
// A friction no material gives: a fixture still holding it was not rebuilt.
constexpr float kColliderProbeFriction = 123.0f;

// The cast is unchecked, so the caller must first make sure the fixture holds a polygon, as
// ExpectColliderCorners does.
const solver2d::b2PolygonShape& ColliderTestPolygonOf(const b2Fixture* fixture)
{
    return static_cast<const solver2d::b2PolygonShape&>(*fixture->GetShape());
}

// Every expected corner has one of the polygon's points within 1e-5, and there are as many.
void ExpectColliderCorners(const b2Fixture* fixture, const std::vector<Vector2f>& expected)
{
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on with
    // its next line.
    ASSERT_NE(fixture, nullptr);
    ASSERT_EQ(fixture->GetShape()->m_type, solver2d::kShapePolygon);
    const solver2d::b2PolygonShape& polygon = ColliderTestPolygonOf(fixture);
    // Equal counts together with the search below make the comparison independent of the corner
    // the polygon starts at and of its winding. Without the count, extra points would go
    // unnoticed.
    ASSERT_EQ(polygon.m_pointCount, int32_t(expected.size()));
    for (const Vector2f& corner : expected)
    {
        bool found = false;
        for (int32_t i = 0; i < polygon.m_pointCount; ++i)
            found = found || (std::fabs(polygon.m_points[i].x - corner.x) < 1e-5f &&
                                 std::fabs(polygon.m_points[i].y - corner.y) < 1e-5f);
        EXPECT_TRUE(found) << "no point at (" << corner.x << ", " << corner.y << ")";
    }
}

// Takes the lower left and upper right corners. With x0 < x1 and y0 < y1 the points run
// counter-clockwise.
std::vector<Vector2f> ColliderRectangle(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

class Collider2DTest : public testing::Test
{
protected:
    // Position and rotation are given in world terms even under a parent, while the scale is
    // local. A child placed at (5, 7) under a parent at (5, 5) is therefore 2 units away from it,
    // not 7.
    GameObject* Node(const char* name, const Vector3f& position, float degrees = 0.0f,
        const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f), GameObject* parent = nullptr)
    {
        GameObject* node = scope->MakeNode(name, parent);
        Transform& transform = *node->GetTransform();
        transform.SetPosition(position);
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * kColliderTestDegrees));
        transform.SetLocalScale(scale);
        return node;
    }
    // The type is set before the caller adds a collider, so the collider's first build already
    // sees the final kind of body.
    Rigidbody2D* AddBody(GameObject& node, int32_t type = Rigidbody2D::kDynamic)
    {
        auto* body = scope->Add<Rigidbody2D>(node);
        body->SetBodyType(type, false);
        return body;
    }
    // Colliders, bodies and settings refer to a material by its instance ID, so the tests pass on
    // GetInstanceID() and keep the pointer only for later edits.
    PhysicsMaterial2D* Material(float friction, float bounciness)
    {
        auto* material = static_cast<PhysicsMaterial2D*>(scope->MakeObject(PhysicsMaterial2D::GetClassTypeRecord()));
        material->SetFriction(friction);
        material->SetBounciness(bounciness);
        return material;
    }
    // The body that takes the fixtures of colliders with no rigid body on their node or above it.
    b2Body* Ground() { return scope->Manager().GetGroundBody(); }
    // Marks the collider's fixtures so that a rebuild shows.
    static void Probe(const Collider2D& collider)
    {
        for (b2Fixture* fixture : collider.GetShapes())
            fixture->m_Friction = kColliderProbeFriction;
    }
    // An empty list counts as rebuilt, so tests that need a fixture to exist also check the size
    // of the list.
    static bool WasRebuilt(const Collider2D& collider)
    {
        return collider.GetShapes().empty() || collider.GetShapes()[0]->m_Friction != kColliderProbeFriction;
    }

    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>(&RegisterCollider2DTestHandlers);
};
} // namespace

TEST_F(Collider2DTest, ABoxOnItsOwnBodyCarriesTheScaleButNeitherTheTranslationNorTheTwist)
{
    // The unit box becomes 2 by 3 through the scale, so its corners lie at ±1 and ±1.5. The body's
    // pose already holds the position and the 30° turn; having them in the fixture too would apply
    // them twice.
    GameObject* node = Node("box", Vector3f(3.0f, 4.0f, 0.0f), 30.0f, Vector3f(2.0f, 3.0f, 1.0f));
    Rigidbody2D* body = AddBody(*node);
    auto* box = scope->Add<BoxCollider2D>(*node);

    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(box->GetBody(), body->GetBody());
    EXPECT_EQ(box->GetAttachedRigidbody(false), body);
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(-1.0f, -1.5f, 1.0f, 1.5f));
    // With an edge radius of 0, what remains is the contact offset of 0.01.
    EXPECT_NEAR(box->GetShapes()[0]->GetShape()->m_radius, 0.01f, 1e-7f);
    EXPECT_EQ(box->GetBodyMatrix().GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(box->GetBodyScale(), Vector3f(2.0f, 3.0f, 1.0f));
    EXPECT_EQ(box->GetErrorState(), kCollider2DErrorNone);
}

TEST_F(Collider2DTest, WithoutARigidBodyAMirroredBoxLandsOnTheGroundInWorldCoordinates)
{
    // Mirroring in y swaps the upper and lower corners, and for a centred box that gives the same
    // rectangle. The negative scale must neither lose the fixture nor turn its radius negative.
    GameObject* node = Node("box", Vector3f(0.0f, 0.0f, 0.0f), 0.0f, Vector3f(2.0f, -3.0f, 1.0f));
    auto* box = scope->Add<BoxCollider2D>(*node);

    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(box->GetBody(), Ground());
    EXPECT_EQ(box->GetAttachedRigidbody(true), nullptr);
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(-1.0f, -1.5f, 1.0f, 1.5f));
    EXPECT_NEAR(box->GetShapes()[0]->GetShape()->m_radius, 0.01f, 1e-7f);
    // On its own body the box reported its scale here; on the ground it reads 1, although the
    // corners above still show the factors 2 and 3.
    EXPECT_EQ(box->GetBodyScale(), Vector3f(1.0f, 1.0f, 1.0f));

    // A translated ground collider keeps its world place.
    GameObject* moved = Node("moved", Vector3f(10.0f, -2.0f, 0.0f));
    auto* other = scope->Add<BoxCollider2D>(*moved);
    // The ground frame is the world frame, so a unit box at (10, -2) spans 9.5 to 10.5 and -2.5 to
    // -1.5.
    ExpectColliderCorners(other->GetShapes()[0], ColliderRectangle(9.5f, -2.5f, 10.5f, -1.5f));
}

TEST_F(Collider2DTest, AChildColliderSitsOnItsParentsBodyAtItsPlaceRelativeToThatBody)
{
    GameObject* parent = Node("parent", Vector3f(5.0f, 5.0f, 0.0f), 90.0f);
    Rigidbody2D* body = AddBody(*parent);
    // The parent is turned by 90°, so the world offset of (0, 2) is (2, 0) in its frame. The unit
    // box around that point gives the corners 1.5 to 2.5 and ±0.5.
    GameObject* child = Node("child", Vector3f(5.0f, 7.0f, 0.0f), 90.0f, Vector3f(1.0f, 1.0f, 1.0f), parent);
    auto* box = scope->Add<BoxCollider2D>(*child);

    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(box->GetBody(), body->GetBody());
    // The child is 2 units along the parent's x axis; its own 90° turn stays in the matrix.
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(1.5f, -0.5f, 2.5f, 0.5f));
    EXPECT_EQ(box->GetBodyScale(), Vector3f(1.0f, 1.0f, 1.0f));
}

TEST_F(Collider2DTest, DestroyingTheBodyComponentMovesTheFixturesUpTheHierarchyThenToTheGround)
{
    GameObject* parent = Node("parent", Vector3f(0.0f, 0.0f, 0.0f));
    auto* parentBody = AddBody(*parent);
    GameObject* child = Node("child", Vector3f(1.0f, 0.0f, 0.0f), 0.0f, Vector3f(1.0f, 1.0f, 1.0f), parent);
    // The child's own body is nearer than the parent's, so the box has to start on it.
    auto* childBody = AddBody(*child);
    auto* box = scope->Add<BoxCollider2D>(*child);
    ASSERT_EQ(box->GetBody(), childBody->GetBody());

    // Destroying the component is enough to move the fixtures; the test asks for no rebuild. The
    // child is at x = 1 and the parent at 0, so the corners shift from ±0.5 to 0.5 and 1.5.
    scope->DestroyNow(childBody);
    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(box->GetBody(), parentBody->GetBody());
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(0.5f, -0.5f, 1.5f, 0.5f));

    // No body is left on the node or above it, which leaves the ground as the last choice.
    scope->DestroyNow(parentBody);
    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(box->GetBody(), Ground());
    EXPECT_EQ(box->GetBodyScale(), Vector3f(1.0f, 1.0f, 1.0f));
}

TEST_F(Collider2DTest, ABoxFlattenedByAZeroScaleHasNoFixtureAndAFailedStateUntilItCanBeBuilt)
{
    // A zero x scale folds the box into a line without area, from which no polygon can be made.
    // The component stays and reports the failure through its error state.
    GameObject* node = Node("flat", Vector3f(0.0f, 0.0f, 0.0f), 0.0f, Vector3f(0.0f, 1.0f, 1.0f));
    auto* box = scope->Add<BoxCollider2D>(*node);
    EXPECT_TRUE(box->GetShapes().empty());
    EXPECT_EQ(box->GetErrorState(), kCollider2DErrorNothingUsable);

    node->GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    // The rebuild is requested explicitly after the scale change. A successful build also clears
    // the earlier error state.
    box->RecreateShapes(nullptr);
    EXPECT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(box->GetErrorState(), kCollider2DErrorNone);
}

TEST_F(Collider2DTest, BoxSettersRaiseTinySizesClampTheRadiusAndIgnoreChangesWithinTheirTolerance)
{
    GameObject* node = Node("box", Vector3f(0.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*node);

    // Sizes are limited per axis to the range 0.0001 to 1000000: (0, 5) becomes (0.0001, 5), and
    // the good axis is left alone. NaN goes to the lower limit and infinity to the upper one. The
    // last row leaves (4, 2) for the checks that follow.
    struct SizeRow
    {
        Vector2f given;
        Vector2f stored;
    };
    // Finite sizes beyond a million overflow the solver's mass and centroid sums: they are lowered.
    for (const SizeRow& row : {SizeRow{{0.0f, 5.0f}, {0.0001f, 5.0f}}, SizeRow{{kColliderNaN, 2.0f}, {0.0001f, 2.0f}},
             SizeRow{{-3.0f, 0.00001f}, {0.0001f, 0.0001f}}, SizeRow{{7.4e19f, 1.0f}, {1000000.0f, 1.0f}},
             SizeRow{{kColliderInf, 3.0f}, {1000000.0f, 3.0f}}, SizeRow{{4.0f, 2.0f}, {4.0f, 2.0f}}})
    {
        SCOPED_TRACE(testing::Message() << "size (" << row.given.x << ", " << row.given.y << ")");
        box->SetSize(row.given);
        EXPECT_EQ(box->GetSize(), row.stored);
    }
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(-2.0f, -1.0f, 2.0f, 1.0f));

    Probe(*box);
    // The difference of 0.000009 is just inside the tolerance, so the marked fixture must survive.
    box->SetSize(Vector2f(4.0f, 2.0f + 0.000009f));
    EXPECT_FALSE(WasRebuilt(*box)) << "a change of at most 0.00001 is ignored";
    box->SetSize(Vector2f(4.0f, 2.5f));
    EXPECT_TRUE(WasRebuilt(*box));

    // A negative edge radius is raised to 0, not to the 0.0001 that sizes get, since a box without
    // rounding is valid.
    box->SetEdgeRadius(-1.0f);
    EXPECT_EQ(box->GetEdgeRadius(), 0.0f);
    box->SetEdgeRadius(0.5f);
    EXPECT_EQ(box->GetEdgeRadius(), 0.5f);
    EXPECT_NEAR(box->GetShapes()[0]->GetShape()->m_radius, 0.51f, 1e-6f) << "the radius adds the contact offset";
    Probe(*box);
    // This tolerance is ten times finer than the one for size and offset: 0.0000009 is ignored
    // here because the limit is 0.000001.
    box->SetEdgeRadius(0.5f + 0.0000009f);
    EXPECT_FALSE(WasRebuilt(*box)) << "a change of at most 0.000001 is ignored";
    box->SetEdgeRadius(2000000.0f);
    EXPECT_EQ(box->GetEdgeRadius(), 1000000.0f);
    // NaN turns into 0, the lower end of the radius range.
    box->SetEdgeRadius(kColliderNaN);
    EXPECT_EQ(box->GetEdgeRadius(), 0.0f);

    Probe(*box);
    box->SetOffset(Vector2f(0.000005f, 0.0f));
    EXPECT_FALSE(WasRebuilt(*box)) << "an offset change of at most 0.00001 is ignored";
    // The size is still (4, 2.5) from above, so an offset of 1 in x gives 1 ± 2, that is -1 to 3,
    // and ±1.25 in y. The edge radius does not move the corners, as the polygon keeps it
    // separately.
    box->SetOffset(Vector2f(1.0f, 0.0f));
    EXPECT_TRUE(WasRebuilt(*box));
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(-1.0f, -1.25f, 3.0f, 1.25f));

    // A finite offset is limited per axis to ±1000000, so (0.5, 2.8e29) keeps its 0.5. One axis
    // that is not finite resets both: (NaN, 3) becomes (0, 0), not (0, 3).
    struct OffsetRow
    {
        Vector2f given;
        Vector2f stored;
    };
    for (const OffsetRow& row : {OffsetRow{{0.5f, 2.8e29f}, {0.5f, 1000000.0f}}, OffsetRow{{-1.7e38f, 0.5f}, {-1000000.0f, 0.5f}},
             OffsetRow{{kColliderNaN, 3.0f}, {0.0f, 0.0f}}, OffsetRow{{2.0f, -kColliderInf}, {0.0f, 0.0f}}})
    {
        SCOPED_TRACE(testing::Message() << "offset (" << row.given.x << ", " << row.given.y << ")");
        box->SetOffset(row.given);
        EXPECT_EQ(box->GetOffset(), row.stored);
    }
}

TEST_F(Collider2DTest, AnInactiveBoxTakesANewRadiusAtItsNextActivation)
{
    GameObject* node = scope->MakeInactiveNode("later");
    auto* box = scope->Add<BoxCollider2D>(*node);
    EXPECT_TRUE(box->GetShapes().empty());
    // Without fixtures the setter can only store the value. The build at activation then picks it
    // up, giving 0.25 + 0.01 = 0.26.
    box->SetEdgeRadius(0.25f);
    node->Activate();
    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_NEAR(box->GetShapes()[0]->GetShape()->m_radius, 0.26f, 1e-6f);
}

TEST_F(Collider2DTest, TheChecksAfterLoadingRepairTheStoredFields)
{
    // Each row holds the stored data first and then the values expected after loading and
    // checking.
    struct Row
    {
        const char* what;
        StoredBoxCollider2D stored;
        float density;
        Vector2f offset;
        Vector2f size;
        float edgeRadius;
        bool usedByComposite;
    };
    // Stores the composite flag as true in each row, so a repair of another field that also
    // cleared the flag would show.
    auto stored = [](float density, Vector2f offset, Vector2f size, float edgeRadius) {
        StoredBoxCollider2D s;
        s.density = density;
        s.offset = offset;
        s.size = size;
        s.edgeRadius = edgeRadius;
        s.usedByComposite = true;
        return s;
    };
    // Loading does not repair quite as the setters do. An infinite size is reset as a whole, so
    // (infinity, 2) becomes (1, 1), whereas SetSize turned (infinity, 3) into (1000000, 3). Finite
    // values are limited to the same ranges, and a NaN density becomes 1 rather than the lower
    // limit 0.
    const Row rows[] = {
        {"in range", stored(2.0f, {1, 2}, {3, 4}, 0.5f), 2.0f, {1, 2}, {3, 4}, 0.5f, true},
        {"a negative density", stored(-5.0f, {0, 0}, {1, 1}, 0.0f), 0.0f, {0, 0}, {1, 1}, 0.0f, true},
        {"a huge density", stored(2000000.0f, {0, 0}, {1, 1}, 0.0f), 1000000.0f, {0, 0}, {1, 1}, 0.0f, true},
        {"a NaN density", stored(kColliderNaN, {0, 0}, {1, 1}, 0.0f), 1.0f, {0, 0}, {1, 1}, 0.0f, true},
        {"a NaN offset", stored(1.0f, {kColliderNaN, 3}, {1, 1}, 0.0f), 1.0f, {0, 0}, {1, 1}, 0.0f, true},
        {"a huge offset", stored(1.0f, {-2e30f, 5e6f}, {1, 1}, 0.0f), 1.0f, {-1000000, 1000000}, {1, 1}, 0.0f, true},
        {"a huge size", stored(1.0f, {0, 0}, {3.7e6f, 7.5e31f}, 0.0f), 1.0f, {0, 0}, {1000000, 1000000}, 0.0f, true},
        {"an infinite size", stored(1.0f, {0, 0}, {kColliderInf, 2}, 0.0f), 1.0f, {0, 0}, {1, 1}, 0.0f, true},
        {"a tiny size", stored(1.0f, {0, 0}, {0.00001f, -2}, 0.0f), 1.0f, {0, 0}, {0.0001f, 0.0001f}, 0.0f, true},
        {"a NaN radius", stored(1.0f, {0, 0}, {1, 1}, kColliderNaN), 1.0f, {0, 0}, {1, 1}, 0.0f, true},
        {"a negative radius", stored(1.0f, {0, 0}, {1, 1}, -2.0f), 1.0f, {0, 0}, {1, 1}, 0.0f, true},
        {"a huge radius", stored(1.0f, {0, 0}, {1, 1}, 5e6f), 1.0f, {0, 0}, {1, 1}, 1000000.0f, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredBoxCollider2D source = row.stored;
        StoredObject object = StoreObject(source);
        // The box is made without a node, so only its fields are tested and no fixture is
        // involved.
        auto* box = static_cast<BoxCollider2D*>(scope->MakeObject(BoxCollider2D::GetClassTypeRecord()));
        ReadTypeChecked(object.tree, object.bytes, *box, 0, nullptr, "BoxCollider2D");
        // The getters are read only after this call, so the expected values describe the read and
        // the checks together.
        box->CheckConsistency();
        EXPECT_EQ(box->GetDensity(), row.density);
        EXPECT_EQ(box->GetOffset(), row.offset);
        EXPECT_EQ(box->GetSize(), row.size);
        EXPECT_EQ(box->GetEdgeRadius(), row.edgeRadius);
        EXPECT_EQ(box->GetUsedByComposite(), row.usedByComposite) << "a box can be composited";
    }

    StoredCircleCollider2D circle;
    // The same stored flag that a box keeps must be cleared for a circle, and the zero radius is
    // raised to the smallest one allowed.
    circle.usedByComposite = true;
    circle.radius = 0.0f;
    StoredObject object = StoreObject(circle);
    auto* loaded = static_cast<CircleCollider2D*>(scope->MakeObject(CircleCollider2D::GetClassTypeRecord()));
    ReadTypeChecked(object.tree, object.bytes, *loaded, 0, nullptr, "CircleCollider2D");
    loaded->CheckConsistency();
    EXPECT_FALSE(loaded->GetUsedByComposite()) << "a circle cannot be composited";
    EXPECT_EQ(loaded->GetRadius(), 0.0001f);
}

TEST_F(Collider2DTest, VersionOneDataLoadsTheOldCentreAsTheOffset)
{
    StoredBoxCollider2D box;
    // Version 1 selects the stored layout in which the offset is called m_Center. CheckConsistency
    // is not called in this test, so the conversion, and the repair of bad old offsets below, must
    // happen during the read.
    box.version = 1;
    box.offset = Vector2f(1.0f, 2.0f);
    StoredObject storedBox = StoreObject(box);
    auto* loadedBox = static_cast<BoxCollider2D*>(scope->MakeObject(BoxCollider2D::GetClassTypeRecord()));
    ReadTypeChecked(storedBox.tree, storedBox.bytes, *loadedBox, 0, nullptr, "BoxCollider2D");
    EXPECT_EQ(loadedBox->GetOffset(), Vector2f(1.0f, 2.0f));

    StoredCircleCollider2D circle;
    circle.version = 1;
    circle.offset = Vector2f(3.0f, 4.0f);
    circle.radius = 2.0f;
    StoredObject storedCircle = StoreObject(circle);
    auto* loadedCircle = static_cast<CircleCollider2D*>(scope->MakeObject(CircleCollider2D::GetClassTypeRecord()));
    ReadTypeChecked(storedCircle.tree, storedCircle.bytes, *loadedCircle, 0, nullptr, "CircleCollider2D");
    EXPECT_EQ(loadedCircle->GetOffset(), Vector2f(3.0f, 4.0f));
    EXPECT_EQ(loadedCircle->GetRadius(), 2.0f);

    // The same circle is read again and still holds (3, 4), so (0, 0) can only come from this
    // read. One infinite axis resets both, as in SetOffset.
    circle.offset = Vector2f(kColliderInf, 4.0f);
    StoredObject poisoned = StoreObject(circle);
    ReadTypeChecked(poisoned.tree, poisoned.bytes, *loadedCircle, 0, nullptr, "CircleCollider2D");
    EXPECT_EQ(loadedCircle->GetOffset(), Vector2f(0.0f, 0.0f)) << "an old offset that is not finite";
    // Here both axes are finite, so each is limited separately: 1e31 becomes 1000000 and 0.5
    // stays.
    circle.offset = Vector2f(0.5f, 1.0e31f);
    StoredObject far = StoreObject(circle);
    ReadTypeChecked(far.tree, far.bytes, *loadedCircle, 0, nullptr, "CircleCollider2D");
    EXPECT_EQ(loadedCircle->GetOffset(), Vector2f(0.5f, 1000000.0f)) << "an old offset beyond a million";

    // Current data has no "m_Center": a version-2 offset is not overwritten by its absence.
    circle.version = 2;
    // The circle still holds (0.5, 1000000) from the read before, so finding (5, 6) shows that the
    // current field was taken.
    circle.offset = Vector2f(5.0f, 6.0f);
    StoredObject current = StoreObject(circle);
    ReadTypeChecked(current.tree, current.bytes, *loadedCircle, 0, nullptr, "CircleCollider2D");
    EXPECT_EQ(loadedCircle->GetOffset(), Vector2f(5.0f, 6.0f));
}

TEST_F(Collider2DTest, TheBoxTypeTreeNamesItsFieldsWithTheirVersionAndFlags)
{
    auto* box = static_cast<BoxCollider2D*>(scope->MakeObject(BoxCollider2D::GetClassTypeRecord()));
    TypeTree tree;
    BuildStoredTree(tree, *box, "BoxCollider2D");
    TypeTreeIterator root = tree.Root();
    // The version written to the tree is what lets a reader tell current data from version 1 data
    // with the old centre.
    EXPECT_EQ(root.GetNode().m_Version, 2);
    // Only the end of the field list is compared, in order, so fields that come before m_Density
    // can change without breaking this test.
    const char* const tail[] = {"m_Density", "m_Material", "m_IsTrigger", "m_UsedByEffector", "m_UsedByComposite",
        "m_Offset", "m_SpriteTilingProperty", "m_AutoTiling", "m_Size", "m_EdgeRadius"};
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // This has to be an ASSERT: with fewer names the unsigned subtraction below would wrap around
    // and index far outside the vector.
    ASSERT_GE(names.size(), std::size(tail));
    for (size_t i = 0; i < std::size(tail); ++i)
        EXPECT_EQ(names[names.size() - std::size(tail) + i], tail[i]);

    EXPECT_STREQ(FindStoredChild(root, "m_Material").Type(), "PPtr<PhysicsMaterial2D>");
    // Each mask picks out the bits under test, so other flags on the same field do not matter.
    EXPECT_EQ(FindStoredChild(root, "m_UsedByComposite").GetNode().m_MetaFlag & 0x800000u, 0x800000u);
    EXPECT_EQ(FindStoredChild(root, "m_Offset").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(FindStoredChild(root, "m_Size").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(FindStoredChild(root, "m_AutoTiling").GetNode().m_MetaFlag & 0x800000u, 0x800000u);
    TypeTreeIterator tiling = FindStoredChild(root, "m_SpriteTilingProperty");
    EXPECT_STREQ(tiling.Type(), "SpriteTilingProperty");
    // The mask combines three bits, and comparing with the full mask requires all of them, not
    // just one.
    EXPECT_EQ(tiling.GetNode().m_MetaFlag & 0x800011u, 0x800011u);
    const char* const tilingFields[] = {"border", "pivot", "oldSize", "newSize", "adaptiveTilingThreshold", "drawMode",
        "adaptiveTiling"};
    size_t index = 0;
    for (TypeTreeIterator field = tiling.FirstChild(); !field.IsNull(); field = field.Next(), ++index)
    {
        // Stops before an extra field would read past the array. The count after the loop catches
        // the opposite case, a tree with too few fields.
        ASSERT_LT(index, std::size(tilingFields));
        EXPECT_STREQ(field.Name(), tilingFields[index]);
    }
    EXPECT_EQ(index, std::size(tilingFields));
    EXPECT_EQ(FindStoredChild(tiling, "border").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
}

TEST_F(Collider2DTest, TheCircleScalesByTheLargerWorldScaleAndNeverFails)
{
    // The radius is multiplied by the larger absolute scale of x and y, then limited to 0.0001 to
    // 1000000. For (2, -3) that is 0.5 × 3 = 1.5; for 1e7 it is 5000000, lowered to 1000000. A
    // zero or NaN scale ends at the lower limit.
    struct Row
    {
        const char* what;
        Vector3f scale;
        float radius;
        float expected;
    };
    const Row rows[] = {
        {"a mirrored non-uniform scale", {2.0f, -3.0f, 1.0f}, 0.5f, 1.5f},
        {"a zero scale", {0.0f, 0.0f, 1.0f}, 0.5f, 0.0001f},
        {"a huge scale", {1e7f, 1.0f, 1.0f}, 0.5f, 1000000.0f},
        {"a NaN scale", {kColliderNaN, kColliderNaN, 1.0f}, 0.5f, 0.0001f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameObject* node = Node(row.what, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, row.scale);
        auto* circle = scope->Add<CircleCollider2D>(*node);
        // A zero scale leaves a box without a fixture, but a circle still gets one with the
        // smallest radius and reports no error.
        ASSERT_EQ(circle->GetShapes().size(), 1u);
        EXPECT_EQ(circle->GetErrorState(), kCollider2DErrorNone);
        // The circle's radius carries no contact offset: the first row gives exactly 1.5, where a
        // box adds 0.01 to its edge radius.
        EXPECT_FLOAT_EQ(circle->GetShapes()[0]->GetShape()->m_radius, row.expected);
    }

    // The centre follows the Transform's turn while the radius follows its scale.
    GameObject* turned = Node("turned", Vector3f(2.0f, 0.0f, 0.0f), 90.0f);
    auto* circle = scope->Add<CircleCollider2D>(*turned);
    // The offset (1, 0) turned by 90° is (0, 1); added to the node's position (2, 0) it puts the
    // centre at (2, 1).
    circle->SetOffset(Vector2f(1.0f, 0.0f));
    // The reference points into the current fixture. Read it before the radius setters below,
    // which may replace that fixture.
    const auto& shape = static_cast<const solver2d::b2CircleShape&>(*circle->GetShapes()[0]->GetShape());
    EXPECT_NEAR(shape.m_p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(shape.m_p.y, 1.0f, 1e-5f);

    circle->SetRadius(0.0f);
    EXPECT_EQ(circle->GetRadius(), 0.0001f);
    circle->SetRadius(5e6f);
    EXPECT_EQ(circle->GetRadius(), 1000000.0f);
    // Gives the tolerance check a known start, since the calls before it left the radius at the
    // upper limit.
    circle->SetRadius(2.0f);
    Probe(*circle);
    circle->SetRadius(2.0f + 0.0000009f);
    EXPECT_FALSE(WasRebuilt(*circle)) << "a change of at most 0.000001 is ignored";
    // NaN ends at the smallest radius and not at 0, because a circle needs a positive one.
    circle->SetRadius(kColliderNaN);
    EXPECT_EQ(circle->GetRadius(), 0.0001f);
}

TEST_F(Collider2DTest, TheMaterialChainEndsAtTheSettingsDefaultAndThenAtTheFallback)
{
    // The chain is tested from its end to its start: fallback, settings default, body material,
    // own material. Each step adds a material that must win over the ones already there.
    GameObject* node = Node("box", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* body = AddBody(*node);
    auto* box = scope->Add<BoxCollider2D>(*node);
    // Fetches the fixture anew on each call, because a rebuild replaces it and a kept pointer
    // would dangle.
    auto fixtureValues = [&] {
        const b2Fixture* fixture = box->GetShapes()[0];
        return std::make_pair(fixture->m_Friction, fixture->m_Restitution);
    };
    EXPECT_EQ(fixtureValues(), std::make_pair(0.4f, 0.0f)) << "no material anywhere";

    PhysicsMaterial2D* settingsMaterial = Material(0.7f, 0.1f);
    scope->Settings().SetDefaultMaterial(settingsMaterial->GetInstanceID());
    // The new default is read after an explicit rebuild, and so is the body's material below. Only
    // the collider's own SetMaterial is expected to update the fixtures by itself.
    box->RecreateShapes(nullptr);
    EXPECT_EQ(fixtureValues(), std::make_pair(0.7f, 0.1f));

    PhysicsMaterial2D* bodyMaterial = Material(0.2f, 0.3f);
    body->SetSharedMaterial(bodyMaterial->GetInstanceID());
    box->RecreateShapes(nullptr);
    EXPECT_EQ(fixtureValues(), std::make_pair(0.2f, 0.3f));

    PhysicsMaterial2D* ownMaterial = Material(0.9f, 0.5f);
    box->SetMaterial(ownMaterial->GetInstanceID());
    EXPECT_EQ(fixtureValues(), std::make_pair(0.9f, 0.5f)) << "assigning rewrites the existing fixtures";

    // The fixture holds copied numbers, so it keeps 0.9 until something writes its values again.
    ownMaterial->SetFriction(0.05f);
    EXPECT_EQ(fixtureValues(), std::make_pair(0.9f, 0.5f)) << "a material's change notifies nobody";

    // The search goes on with the body's material, giving 0.2 and 0.3. It neither keeps the old
    // 0.9 nor jumps to the settings default of 0.7.
    box->SetMaterial(12345678);
    EXPECT_EQ(fixtureValues(), std::make_pair(0.2f, 0.3f)) << "a reference that does not resolve is skipped";
}

TEST_F(Collider2DTest, TouchingFixturesMixFrictionAsTheMeanAndBouncinessAsTheLarger)
{
    // The numbers tell the mixing rules apart. The geometric mean of 0.4 and 0.9 is √0.36 = 0.6,
    // while the arithmetic mean would be 0.65. For bounciness the larger of 0.2 and 0.7 is
    // expected.
    PhysicsMaterial2D* first = Material(0.4f, 0.2f);
    PhysicsMaterial2D* second = Material(0.9f, 0.7f);
    GameObject* a = Node("a", Vector3f(0.0f, 0.0f, 0.0f));
    AddBody(*a);
    scope->Add<BoxCollider2D>(*a)->SetMaterial(first->GetInstanceID());
    // Unit boxes 0.5 apart overlap by half, so the step must find them touching.
    GameObject* b = Node("b", Vector3f(0.5f, 0.0f, 0.0f));
    AddBody(*b);
    scope->Add<BoxCollider2D>(*b)->SetMaterial(second->GetInstanceID());
    // The materials are assigned before the step, so both fixtures carry their values when the
    // contact is made.
    ASSERT_TRUE(scope->Step());

    const solver2d::b2PairContact* contact = scope->Manager().GetWorld()->GetContactList();
    ASSERT_NE(contact, nullptr);
    EXPECT_NEAR(contact->m_Friction, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(contact->m_Restitution, 0.7f);
}

TEST_F(Collider2DTest, DensityReachesFixturesOnlyOnADynamicBodyWithAutomaticMass)
{
    GameObject* node = Node("box", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* body = AddBody(*node);
    auto* box = scope->Add<BoxCollider2D>(*node);
    {
        LogCapture log;
        // The body is dynamic, but auto mass is still off, and that alone is enough for a refusal.
        // The density stays at its initial 1.
        box->SetDensity(5.0f);
        EXPECT_TRUE(log.Contains(
            "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass."));
        EXPECT_EQ(box->GetDensity(), 1.0f);
    }

    body->SetUseAutoMass(true);
    box->SetDensity(5.0f);
    EXPECT_EQ(box->GetDensity(), 5.0f);
    EXPECT_EQ(box->GetShapes()[0]->m_Density, 5.0f);
    box->SetDensity(-1.0f);
    EXPECT_EQ(box->GetDensity(), 0.0f);
    // Going back to 5 first makes the NaN case clear: 1 is then neither the previous value nor the
    // lower limit of 0.
    box->SetDensity(5.0f);
    box->SetDensity(kColliderNaN);
    EXPECT_EQ(box->GetDensity(), 1.0f);
    // A density other than 1 is needed for the kinematic check below, or the collider's value and
    // the fixed one could not be told apart.
    box->SetDensity(5.0f);

    body->SetBodyType(Rigidbody2D::kKinematic, false);
    // The rebuild gives the fixture the density that fits the new body type, while the collider
    // keeps its 5 for a later change back.
    box->RecreateShapes(nullptr);
    EXPECT_EQ(box->GetDensity(), 5.0f);
    EXPECT_EQ(box->GetShapes()[0]->m_Density, 1.0f) << "a kinematic body's fixtures weigh 1 whatever the density";
}

TEST_F(Collider2DTest, ATiledSpriteRecordCutsTheBoxIntoTheTilingJobsRectangles)
{
    GameObject* node = Node("tiled", Vector3f(0.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*node);
    SpriteTilingProperty tiling;
    tiling.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    tiling.pivot = Vector2f(0.5f, 0.5f);
    tiling.oldSize = Vector2f(1.0f, 1.0f);
    tiling.newSize = Vector2f(3.0f, 2.0f);
    tiling.drawMode = kSpriteDrawModeTiled;
    // The message carries a pointer to the local record, so the record must stay alive while the
    // message is sent.
    MessageData data = MessageData::Make(&GetSpriteTilingParameterType(), &tiling);
    node->SendMessageToComponents(g_OnSpriteTilingPropertyChangeMessage, data);
    EXPECT_EQ(box->GetTilingProperty(), tiling);
    EXPECT_EQ(box->GetShapes().size(), 1u) << "stored, but the plain box while auto tiling is off";

    // Size 0.5 around the offset 0.25 spans 0 to 0.5 on both axes. These are the bounds handed to
    // TileBoxOutline below.
    box->SetSize(Vector2f(0.5f, 0.5f));
    box->SetOffset(Vector2f(0.25f, 0.25f));
    // Switching it on applies the record that was stored earlier; the message does not have to be
    // sent again.
    box->SetAutoTiling(true);
    Polygon2D expected(kMemTempAlloc);
    // The expected rectangles come from the tiling function itself. The test therefore checks what
    // the box passes to it and how the paths become fixtures, not the layout as such.
    SpriteTiling::TileBoxOutline(tiling, Vector4f(0.0f, 0.0f, 0.5f, 0.5f), expected, 0.0025f);
    // With a single rectangle the test could not tell a tiled box from a plain one.
    ASSERT_GT(expected.GetPathCount(), 1u) << "the layout should give several rectangles";
    // The loop below indexes both lists with the same counter, so a mismatch has to end the test
    // here.
    ASSERT_EQ(box->GetShapes().size(), expected.GetPathCount());
    for (size_t i = 0; i < expected.GetPathCount(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "rectangle " << i);
        const Polygon2D::Path& path = expected.GetPath(i);
        // Fixtures follow the order of the paths, and each path is taken to be a rectangle with
        // four points.
        ExpectColliderCorners(box->GetShapes()[i], {path[0], path[1], path[2], path[3]});
    }

    Probe(*box);
    box->SetAutoTiling(true);
    EXPECT_FALSE(WasRebuilt(*box)) << "auto tiling set to its current value";
    node->SendMessageToComponents(g_OnSpriteTilingPropertyChangeMessage, data);
    EXPECT_FALSE(WasRebuilt(*box)) << "the same record again";

    // A null record resets the stored one to simple drawing. Auto tiling is still on, yet the box
    // goes back to one plain rectangle from 0 to 0.5.
    MessageData none = MessageData::Make(&GetSpriteTilingParameterType(), static_cast<const SpriteTilingProperty*>(nullptr));
    node->SendMessageToComponents(g_OnSpriteTilingPropertyChangeMessage, none);
    EXPECT_EQ(box->GetTilingProperty().drawMode, kSpriteDrawModeSimple);
    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_TRUE(WasRebuilt(*box));
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(0.0f, 0.0f, 0.5f, 0.5f));
}

TEST_F(Collider2DTest, DisablingDestroysTheFixturesAndEnablingBuildsThemAgain)
{
    GameObject* node = Node("box", Vector3f(0.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*node);
    // The body's own count is checked along with the collider's list, so a fixture dropped from
    // the list but left in the solver would show.
    ASSERT_EQ(Ground()->m_FixtureCount, 1);
    box->SetEnabled(false);
    EXPECT_TRUE(box->GetShapes().empty());
    EXPECT_EQ(Ground()->m_FixtureCount, 0);
    box->SetEnabled(true);
    EXPECT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(Ground()->m_FixtureCount, 1);

    // Deactivating the node must have the same effect as disabling the component, even though the
    // component itself stays enabled.
    node->SetActive(false);
    EXPECT_TRUE(box->GetShapes().empty());
    EXPECT_EQ(Ground()->m_FixtureCount, 0);
    node->Activate();
    EXPECT_EQ(box->GetShapes().size(), 1u);

    box->SetIsTrigger(true);
    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_TRUE(box->GetShapes()[0]->IsSensor());
}

TEST_F(Collider2DTest, AReparentedColliderMovesToTheBodyItWouldAttachToNow)
{
    GameObject* holder = Node("holder", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* body = AddBody(*holder);
    GameObject* node = Node("loose", Vector3f(3.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*node);
    ASSERT_EQ(box->GetBody(), Ground());

    // Keeping the world position leaves the box at x = 3. The holder sits at the origin, so the
    // corners in its frame run from 2.5 to 3.5.
    ASSERT_TRUE(node->GetTransform()->SetParent(holder->GetTransform(), Transform::kWorldPositionStays));
    // The test calls this itself after changing the parent; it compares the current body with the
    // one the hierarchy now leads to.
    box->ReattachToBody();
    ASSERT_EQ(box->GetShapes().size(), 1u);
    EXPECT_EQ(box->GetBody(), body->GetBody());
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(2.5f, -0.5f, 3.5f, 0.5f));

    Probe(*box);
    box->ReattachToBody();
    EXPECT_FALSE(WasRebuilt(*box)) << "already on the body it would attach to";

    ASSERT_TRUE(node->GetTransform()->SetParent(nullptr, Transform::kWorldPositionStays));
    // With no parent left, the box returns to the ground. The corners have the same numbers as
    // before because the holder's frame matched the world's.
    box->ReattachToBody();
    EXPECT_EQ(box->GetBody(), Ground());
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(2.5f, -0.5f, 3.5f, 0.5f));
}

TEST_F(Collider2DTest, ShapesAddedLaterJoinTheSameBodyAndRangesLeaveInOrder)
{
    GameObject* node = Node("tiles", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* body = AddBody(*node);
    auto* box = scope->Add<BoxCollider2D>(*node);
    // Set before the shapes are added, so that the new fixtures have to take over the trigger
    // state.
    box->SetIsTrigger(true);
    solver2d::SmallBlockPool& pool = scope->Manager().GetWorld()->m_Pool;
    Collider2DShapeList added(kMemTempAlloc);
    for (float x : {2.0f, 4.0f, 6.0f})
    {
        // The shapes are built in memory from the world's pool, so they must be given back to that
        // same pool through DestroyShape and not with delete.
        auto* circle = new (pool.Allocate(int32_t(sizeof(solver2d::b2CircleShape)))) solver2d::b2CircleShape();
        circle->m_p = {x, 0.0f};
        circle->m_radius = 0.5f;
        added.push_back(circle);
    }
    // The caller still owns the shapes and destroys them right after the call. The fixtures are
    // used further on, so they must hold copies.
    box->AddShapes(added, true);
    for (solver2d::b2Shape* shape : added)
        solver2d::DestroyShape(shape, &pool);
    // An empty list is allowed and adds nothing: the count stays at one box plus three circles.
    box->AddShapes(Collider2DShapeList(kMemTempAlloc), true);

    ASSERT_EQ(box->GetShapes().size(), 4u);
    for (const b2Fixture* fixture : box->GetShapes())
    {
        EXPECT_EQ(fixture->GetBody(), body->GetBody());
        // The way back from fixture to collider must work for shapes added later just as for the
        // box's own.
        EXPECT_EQ(Collider2D::FromFixture(fixture), box);
        EXPECT_TRUE(fixture->IsSensor());
    }
    EXPECT_EQ(body->GetBody()->m_FixtureCount, 4);

    // Both ends are included, so 1 to 2 removes the circles at x = 2 and x = 4. The box at index 0
    // and the circle at x = 6 remain.
    box->RemoveShapeRange(1, 2, true);
    ASSERT_EQ(box->GetShapes().size(), 2u);
    EXPECT_EQ(box->GetShapes()[0]->GetShape()->m_type, solver2d::kShapePolygon);
    const auto& last = static_cast<const solver2d::b2CircleShape&>(*box->GetShapes()[1]->GetShape());
    EXPECT_EQ(last.m_p.x, 6.0f) << "the rest keep their order";
    EXPECT_EQ(body->GetBody()->m_FixtureCount, 2);
    // Two fixtures are left, at indices 0 and 1. The range 1 to 5 runs past the end and -1 to 0
    // starts before the list; each is refused as a whole rather than trimmed to the valid part.
    box->RemoveShapeRange(1, 5, true);
    box->RemoveShapeRange(-1, 0, true);
    EXPECT_EQ(box->GetShapes().size(), 2u) << "ranges outside the fixtures are refused";
}

TEST_F(Collider2DTest, APolygonSentToABoxFitsTheBoxToTheBoundsOfAllItsPoints)
{
    GameObject* node = Node("fitted", Vector3f(0.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*node);
    Polygon2D polygon(kMemTempAlloc);
    Polygon2D::Path first(kMemTempAlloc);
    // This path spans x 1 to 2 and y 1 to 3, the second x -1 to 0 and y 0 to 2. Together that is x
    // -1 to 2 and y 0 to 3, so the centre is (0.5, 1.5) and the size 3 by 3.
    for (const Vector2f& p : {Vector2f(1.0f, 1.0f), Vector2f(2.0f, 1.5f), Vector2f(1.5f, 3.0f)})
        first.push_back(p);
    Polygon2D::Path second(kMemTempAlloc);
    // Two points do not make a polygon, but they still count towards the bounds.
    for (const Vector2f& p : {Vector2f(-1.0f, 2.0f), Vector2f(0.0f, 0.0f)})
        second.push_back(p);
    // The path count comes first, so that both indices exist when the paths are set.
    polygon.SetPathCount(2);
    polygon.SetPath(0, first);
    polygon.SetPath(1, second);
    MessageData data = MessageData::Make(MessageParameterType(kPolygon2DParameterID), &polygon);
    node->SendMessageToComponents(g_OnSetPolygon2DMessage, data);
    EXPECT_EQ(box->GetOffset(), Vector2f(0.5f, 1.5f));
    EXPECT_EQ(box->GetSize(), Vector2f(3.0f, 3.0f));
    ExpectColliderCorners(box->GetShapes()[0], ColliderRectangle(-1.0f, 0.0f, 2.0f, 3.0f));

    Polygon2D point(kMemTempAlloc);
    const Vector2f single[1] = {{4.0f, 4.0f}};
    // The bounds of one point have no extent, so the offset moves to the point and both sizes are
    // raised to the smallest allowed value.
    point.SetOnePath(single, 1);
    MessageData pointData = MessageData::Make(MessageParameterType(kPolygon2DParameterID), &point);
    node->SendMessageToComponents(g_OnSetPolygon2DMessage, pointData);
    EXPECT_EQ(box->GetOffset(), Vector2f(4.0f, 4.0f));
    EXPECT_EQ(box->GetSize(), Vector2f(0.0001f, 0.0001f)) << "a single point gives the smallest box";
}
