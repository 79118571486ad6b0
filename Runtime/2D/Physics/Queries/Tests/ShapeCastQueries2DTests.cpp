/*
 * Sweeps circles, boxes, capsules and whole colliders through small scenes and checks which
 * colliders are met, in what order, and at what point and distance. The scenes are built with the
 * helpers of the base fixture, and ShapeCastWorld adds wrappers that run one cast with a default
 * filter and return its hits. Most expectations are worked out by hand from the positions and
 * sizes in the scene. The last two tests measure the separation of two colliders instead, once
 * against a second world holding the same circles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Queries/ColliderDistance2D.h"
#include "Runtime/2D/Physics/Queries/ShapeCastQueries2D.h"
#include "Runtime/2D/Physics/Queries/Tests/Physics2DQueryTest.h"
#include "Runtime/2D/Solver/Collision/TimeOfImpact.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"

namespace
{
// Keeps the order of the hits, so comparing the result with a list checks order and number as well
// as names. It goes through the game object, so two colliders on one object give the same name.
std::vector<std::string> CastHitNames(const dynamic_array<RaycastHit2D>& hits)
{
    std::vector<std::string> names;
    for (const RaycastHit2D& hit : hits)
        names.push_back(hit.collider->GetGameObjectPtr()->GetName());
    return names;
}

using CastNameList = std::vector<std::string>;

// Each wrapper fills a new, empty list, so a test sees the hits of its own cast alone. The tests
// that check appending, or the forms with a maximum, call Physics2DQueries directly.
class ShapeCastWorld : public Physics2DQueryTest
{
protected:
    dynamic_array<RaycastHit2D> CircleCast(const Vector2f& origin, float radius, const Vector2f& direction,
        float distance)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        Physics2DQueries::CircleCastAll(origin, radius, direction, distance, QueryFilter2D(), nullptr, false, hits);
        return hits;
    }
    dynamic_array<RaycastHit2D> BoxCast(const Vector2f& origin, const Vector2f& size, const Vector2f& direction,
        float distance, float angle = 0.0f)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        Physics2DQueries::BoxCastAll(origin, size, angle, direction, distance, QueryFilter2D(), nullptr, false, hits);
        return hits;
    }
    dynamic_array<RaycastHit2D> ColliderCast(Collider2D& collider, const Vector2f& direction, float distance,
        bool ignoreSiblings)
    {
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        // The distance is the last argument here, after the output list, unlike in the circle and
        // box casts above.
        Physics2DQueries::ColliderCastAll(collider, direction, QueryFilter2D(), ignoreSiblings, hits, distance);
        return hits;
    }
};
} // namespace

TEST_F(ShapeCastWorld, ABoxCastAtAWallStopsAtItsSkinWithThePointOnTheFaceAndTheNormalBack)
{
    // The wall is 1 wide around x = 5, so its near face is at x = 4.5.
    Box("Wall", Vector3f(5.0f, 0.0f, 0.0f), Vector2f(1.0f, 4.0f));
    const dynamic_array<RaycastHit2D> hits = BoxCast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f), 10.0f);
    ASSERT_EQ(CastHitNames(hits), (CastNameList{"Wall"}));
    const RaycastHit2D& hit = hits[0];
    // The impact leaves the two cores the solver's impact target apart, inside both 0.01 skins.
    const float gap = solver2d::ImpactTarget(0.01f, 0.01f);
    // The box's leading side is 0.5 ahead of its centre, so touching the face would put the centre
    // at 4.5 - 0.5 = 4.0. The cast stops short of that by the gap.
    EXPECT_NEAR(hit.centre.x, 4.5f - 0.5f - gap, 0.0015f);
    EXPECT_EQ(hit.centre.y, 0.0f);
    EXPECT_NEAR(hit.point.x, 4.5f, 0.01f) << "on the wall's face";
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-5f) << "two equally deep points give their midpoint";
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(hit.normal.y, 0.0f, 1e-6f);
    // The cast covers 10 units, so a fraction of 0.4 is a distance of 4. It starts at x = 0 and
    // runs along x, which makes the distance equal to the centre's x as well.
    EXPECT_NEAR(hit.distance, hit.fraction * 10.0f, 1e-5f);
    EXPECT_NEAR(hit.distance, hit.centre.x, 1e-5f);

    // Turned by 10 degrees the box lands on one corner: that corner is the point.
    const dynamic_array<RaycastHit2D> corner =
        BoxCast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f), 10.0f, 10.0f);
    ASSERT_EQ(corner.size(), 1u);
    // The factor turns degrees into radians. Turning (0.5, -0.5) by 10 degrees gives x = 0.5c +
    // 0.5s, about 0.579, the largest x of the four corners, and y = 0.5s - 0.5c, about -0.406.
    const float c = std::cos(10.0f * 0.017453292f), s = std::sin(10.0f * 0.017453292f);
    EXPECT_NEAR(corner[0].point.y, 0.5f * s - 0.5f * c, 0.01f) << "the corner (0.5, -0.5) turned leads";
}

TEST_F(ShapeCastWorld, CastSizesBelowTheLimitReportNothing)
{
    Box("Wall", Vector3f(5.0f, 0.0f, 0.0f));
    // A radius of 0.0001 is refused and 0.0002 is accepted, so the limit lies between them. The
    // wall is in the path both times, so an empty result comes from the size alone.
    EXPECT_TRUE(CircleCast(Vector2f(0.0f, 0.0f), 0.0001f, Vector2f(1.0f, 0.0f), 10.0f).empty());
    EXPECT_EQ(CircleCast(Vector2f(0.0f, 0.0f), 0.0002f, Vector2f(1.0f, 0.0f), 10.0f).size(), 1u);
    // One side that is too small is enough to refuse the cast, even when the other is 1. The first
    // capsule below shows the same with its second side.
    EXPECT_TRUE(BoxCast(Vector2f(0.0f, 0.0f), Vector2f(0.0001f, 1.0f), Vector2f(1.0f, 0.0f), 10.0f).empty());
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    EXPECT_EQ(Physics2DQueries::CapsuleCastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0001f), 0, 0.0f,
                  Vector2f(1.0f, 0.0f), 10.0f, QueryFilter2D(), nullptr, false, hits), 0);
    EXPECT_EQ(Physics2DQueries::CapsuleCastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 2.0f), 0, 0.0f,
                  Vector2f(1.0f, 0.0f), 10.0f, QueryFilter2D(), nullptr, false, hits), 1);
    // With room for 0 hits the call returns 0, although the wall is in the path.
    RaycastHit2D one;
    EXPECT_EQ(Physics2DQueries::CircleCast(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), 10.0f, QueryFilter2D(),
                  nullptr, false, &one, 0), 0);
}

TEST_F(ShapeCastWorld, DistancesInfiniteNegativeAndNonFinite)
{
    // The near face is at 4 - 0.5 = 3.5, so a circle of radius 0.5 stops with its centre near x =
    // 3.
    Box("Wall", Vector3f(3.5f + 0.5f, 0.0f, 0.0f));
    Box("Behind", Vector3f(-3.0f, 0.0f, 0.0f));
    const float inf = std::numeric_limits<float>::infinity();
    // A fraction of an infinite length has no use, so the hit carries the distance in both fields.
    const dynamic_array<RaycastHit2D> far = CircleCast(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), inf);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_NEAR(far[0].fraction, far[0].distance, 1e-3f) << "fractions become distances";
    EXPECT_NEAR(far[0].distance, 3.0f, 0.02f);

    EXPECT_TRUE(CircleCast(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), -10.0f).empty())
        << "a negative distance reports nothing behind the origin";
    // Direction and distance are both negative here, so their product points at Wall. The cast
    // still reports nothing: the sign of the distance decides, not the product.
    EXPECT_TRUE(CircleCast(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(-1.0f, 0.0f), -10.0f).empty());
    // NaN is put into one input at a time: the origin, the radius, the angle and the distance.
    // Each one alone must give an empty result.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(CircleCast(Vector2f(nan, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), 10.0f).empty());
    EXPECT_TRUE(CircleCast(Vector2f(0.0f, 0.0f), nan, Vector2f(1.0f, 0.0f), 10.0f).empty());
    EXPECT_TRUE(BoxCast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f), 10.0f, nan).empty());
    EXPECT_TRUE(CircleCast(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), nan).empty());
}

TEST_F(ShapeCastWorld, StartingInsideIsReportedOnlyWhenTheSettingsSaySo)
{
    Box("Inside", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    // A circle of radius 0.5 whose centre is 0.4955 from the face at x = 4.5: within the time of
    // impact's tolerance of its target, so t is 0, while the skins overlap.
    Box("Touching", Vector3f(5.0f, 10.0f, 0.0f));
    // One cast with the setting for starting inside switched on or off, and the names it must
    // report.
    struct Case
    {
        bool startIn;
        Vector2f origin;
        CastNameList want;
    };
    // Each start that overlaps is tried with the setting on and off. The last row starts clear of
    // the box: the circle's edge is at 3.6 + 0.5 = 4.1, which is 0.4 from the face, so a cast of
    // 0.5 reaches it even with the setting off.
    const Case cases[] = {
        {true, {0.0f, 0.0f}, {"Inside"}},
        {false, {0.0f, 0.0f}, {}},
        {true, {4.5f - 0.4955f, 10.0f}, {"Touching"}},
        {false, {4.5f - 0.4955f, 10.0f}, {}},
        {false, {3.6f, 10.0f}, {"Touching"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.startIn << " from " << c.origin.x << ", " << c.origin.y);
        // The setting is read from the shared settings and not passed to the query, so it must be
        // in place before the cast.
        Settings().SetQueriesStartInColliders(c.startIn);
        const dynamic_array<RaycastHit2D> hits = CircleCast(c.origin, 0.5f, Vector2f(1.0f, 0.0f), 0.5f);
        EXPECT_EQ(CastHitNames(hits), c.want);
        if (!hits.empty() && c.startIn)
        {
            // In these rows a hit is an overlap at the start, so its fraction must be 0 but for
            // rounding.
            EXPECT_LE(hits[0].fraction, 1.1920929e-6f);
        }
    }
}

TEST_F(ShapeCastWorld, AColliderMetByTwoShapesIsReportedOnceForTheNearer)
{
    // The two boxes are centred at x = 4 and x = 6 with half extents of 0.4, so their near faces
    // are at 3.6 and 5.6. The circle's path crosses both, and a record for each shape would list
    // Pair twice.
    MultiBox("Pair", Vector3f(5.0f, 0.0f, 0.0f), {{{-1.0f, 0.0f}, {0.4f, 0.4f}}, {{1.0f, 0.0f}, {0.4f, 0.4f}}});
    Box("Beyond", Vector3f(9.0f, 0.0f, 0.0f));
    const dynamic_array<RaycastHit2D> hits = CircleCast(Vector2f(0.0f, 0.0f), 0.2f, Vector2f(1.0f, 0.0f), 20.0f);
    ASSERT_EQ(CastHitNames(hits), (CastNameList{"Pair", "Beyond"}));
    EXPECT_NEAR(hits[0].point.x, 3.6f, 0.01f) << "the nearer box's face";
    EXPECT_LT(hits[0].fraction, hits[1].fraction);
}

TEST_F(ShapeCastWorld, ColliderCastsIgnoreThemselvesAndOptionallyTheirSiblings)
{
    // Both colliders sit on this one object, so a hit on the sibling is listed as "Body". The
    // circle at x = 2 lies between the mover and Target at x = 4.
    GameObject& body = Node("Body", Vector3f(0.0f, 0.0f, 0.0f));
    scope->Add<Rigidbody2D>(body)->SetBodyType(Rigidbody2D::kKinematic, false);
    auto& mover = *scope->Add<BoxCollider2D>(body);
    auto& sibling = *scope->Add<CircleCollider2D>(body);
    sibling.SetOffset(Vector2f(2.0f, 0.0f));
    sibling.SetRadius(0.25f);
    Box("Target", Vector3f(4.0f, 0.0f, 0.0f));
    // The static pair is at y = 5, out of the mover's path, and the colliders at y = 0 are out of
    // theirs.
    BoxCollider2D& staticA = Box("StaticA", Vector3f(0.0f, 5.0f, 0.0f));
    Box("StaticB", Vector3f(2.0f, 5.0f, 0.0f));

    // "Body" appears once, for the sibling; the mover itself overlaps its own start but is not
    // reported.
    EXPECT_EQ(CastHitNames(ColliderCast(mover, Vector2f(1.0f, 0.0f), 10.0f, false)), (CastNameList{"Body", "Target"}))
        << "the sibling circle is in the way";
    EXPECT_EQ(CastHitNames(ColliderCast(mover, Vector2f(1.0f, 0.0f), 10.0f, true)), (CastNameList{"Target"}));

    // A static collider's siblings are every static collider.
    EXPECT_EQ(CastHitNames(ColliderCast(staticA, Vector2f(1.0f, 0.0f), 10.0f, false)), (CastNameList{"StaticB"}));
    EXPECT_TRUE(ColliderCast(staticA, Vector2f(1.0f, 0.0f), 10.0f, true).empty());

    // Appends, counting only its own records; the maximum form copies the nearest.
    dynamic_array<RaycastHit2D> merged(kMemTempAlloc);
    // The list already holds one record, so the call must return 1, its own count, while the size
    // becomes 2.
    merged.push_back(RaycastHit2D());
    EXPECT_EQ(Physics2DQueries::ColliderCastAll(mover, Vector2f(1.0f, 0.0f), QueryFilter2D(), true, merged, 10.0f), 1);
    EXPECT_EQ(merged.size(), 2u);
    RaycastHit2D nearest;
    // Two colliders are in the path but there is room for one, so the nearer, the sibling circle,
    // must be the one kept.
    EXPECT_EQ(Physics2DQueries::ColliderCast(mover, Vector2f(1.0f, 0.0f), QueryFilter2D(), false, &nearest, 1, 10.0f), 1);
    EXPECT_EQ(nearest.collider, &sibling);
}

TEST_F(ShapeCastWorld, EdgesCastAgainstEdgesMeetNothing)
{
    // Both edges are upright and span the same heights, so the moving one passes right over Fence
    // at x = 3 without a hit.
    EdgeCollider2D& moving = Edge("Moving", Vector3f(0.0f, 0.0f, 0.0f), {{0.0f, -1.0f}, {0.0f, 1.0f}});
    Edge("Fence", Vector3f(3.0f, 0.0f, 0.0f), {{0.0f, -1.0f}, {0.0f, 1.0f}});
    EXPECT_TRUE(ColliderCast(moving, Vector2f(1.0f, 0.0f), 10.0f, false).empty());
    // A box behind the fence shows that an edge can be cast and does meet shapes with an area.
    Box("Block", Vector3f(6.0f, 0.0f, 0.0f));
    EXPECT_EQ(CastHitNames(ColliderCast(moving, Vector2f(1.0f, 0.0f), 10.0f, false)), (CastNameList{"Block"}));
}

TEST_F(ShapeCastWorld, DistanceBetweenCirclesMatchesTheAnalyticValueAndThePeer)
{
    // The centres differ by (4, 3), which is 5 long, and taking off both radii of 1 leaves 3. The
    // unit vector from B to A is (0.8, 0.6), and each point lies one radius along it from its own
    // centre: (4.2, 0.4) on A and (1.8, -1.4) on B.
    CircleCollider2D& a = Circle("A", Vector3f(5.0f, 1.0f, 0.0f), 1.0f);
    CircleCollider2D& b = Circle("B", Vector3f(1.0f, -2.0f, 0.0f), 1.0f);
    ColliderSeparation2D result;
    Physics2DQueries::Distance(result, a, b);
    ASSERT_EQ(result.valid, 1);
    EXPECT_NEAR(result.distance, 3.0f, 1e-5f) << "centres 5 apart";
    EXPECT_NEAR(result.normal.x, 0.8f, 1e-5f) << "from B to A";
    EXPECT_NEAR(result.normal.y, 0.6f, 1e-5f);
    EXPECT_NEAR(result.pointA.x, 5.0f - 0.8f, 1e-5f);
    EXPECT_NEAR(result.pointA.y, 1.0f - 0.6f, 1e-5f);
    EXPECT_NEAR(result.pointB.x, 1.0f + 0.8f, 1e-5f);
    EXPECT_NEAR(result.pointB.y, -2.0f + 0.6f, 1e-5f);

    // The same two circles are built in the peer world, whose distance and points must agree with
    // the query's. This catches a mistake that the hand-worked numbers might share.
    solverpeer::PeerWorld peer(0.0f, 0.0f);
    const int32_t peerA = peer.AddBody(0, 5.0f, 1.0f, 0.0f, false);
    peer.AddCircle(peerA, 1.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f);
    const int32_t peerB = peer.AddBody(0, 1.0f, -2.0f, 0.0f, false);
    peer.AddCircle(peerB, 1.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f);
    float pointA[2], pointB[2];
    EXPECT_NEAR(peer.FirstFixtureDistance(peerA, peerB, pointA, pointB), result.distance, 1e-5f);
    EXPECT_NEAR(pointA[0], result.pointA.x, 1e-5f);
    EXPECT_NEAR(pointA[1], result.pointA.y, 1e-5f);
    EXPECT_NEAR(pointB[0], result.pointB.x, 1e-5f);
    EXPECT_NEAR(pointB[1], result.pointB.y, 1e-5f);
}

TEST_F(ShapeCastWorld, DistanceOfOverlappingAndShapelessColliders)
{
    // A spans x from -0.5 to 0.5 and B from 0.3 to 1.3, an overlap of 0.2. The two skins of 0.01
    // deepen it to 0.22, reported as a negative distance.
    BoxCollider2D& a = Box("A", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D& b = Box("B", Vector3f(0.8f, 0.0f, 0.0f));
    ColliderSeparation2D result;
    Physics2DQueries::Distance(result, a, b);
    EXPECT_EQ(result.valid, 1);
    EXPECT_NEAR(result.distance, -0.2f - 0.02f, 1e-4f) << "the overlap, skins included";
    // The normal has the opposite sense to the separated case, where it runs from the second
    // collider to the first.
    EXPECT_NEAR(result.normal.x, 1.0f, 1e-5f) << "overlapping, from A into B";
    EXPECT_GT(result.pointA.x, result.pointB.x) << "the points have crossed";

    // Two crossing edges: no distance (within their skins) and no contact type for the pair.
    EdgeCollider2D& first = Edge("First", Vector3f(10.0f, 0.0f, 0.0f), {{-1.0f, 0.0f}, {1.0f, 0.0f}});
    EdgeCollider2D& second = Edge("Second", Vector3f(10.0f, 0.0f, 0.0f), {{0.0f, -1.0f}, {0.0f, 1.0f}});
    // Both edges must have shapes, or the invalid result below could come from an empty collider
    // instead of from the pair.
    ASSERT_FALSE(first.GetShapes().empty());
    ASSERT_FALSE(second.GetShapes().empty());
    // 7 is neither of the values the query writes, so the 0 expected below must have been stored
    // by this call.
    result.valid = 7;
    Physics2DQueries::Distance(result, first, second);
    EXPECT_EQ(result.valid, 0) << "no pair gave a value: not a success";
    EXPECT_EQ(result.distance, 0.0f);

    // The collider is added disabled at the same place as A, yet the overlap gives no valid
    // result.
    auto& disabled = *scope->Add<BoxCollider2D>(Node("Disabled", Vector3f(0.0f, 0.0f, 0.0f)), false);
    Physics2DQueries::Distance(result, a, disabled);
    EXPECT_EQ(result.valid, 0);
}
