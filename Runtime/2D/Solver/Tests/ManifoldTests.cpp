/*
 * Checks the routines that turn two shapes and their poses into a contact manifold of zero, one or
 * two points, with ids naming the features that produced them. The tests place a pair by hand,
 * often just on either side of a boundary, so that a small change in a rule flips the result.
 * Where world values matter, the manifold goes on to b2BuildWorldManifold with the same poses and
 * radii, which yields the normal, the points and the separations. The last test takes the clipping
 * step by itself, without shapes.
 */
#include <cmath>

#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"

namespace solver2d
{
namespace
{
using ManifoldTests = SolverTest;

TEST_F(ManifoldTests, CirclesTouchingExactlyMakeOnePointAndApartNone)
{
    b2CircleShape a, b;
    a.m_radius = 1.0f;
    b.m_radius = 0.5f;
    b2ContactManifold manifold;
    // The centres are exactly the radius sum apart, 1.0 + 0.5, so this pins down that equality
    // still counts as touching.
    b2CollideCirclePair(&manifold, &a, kIdentityPose, &b, PoseAt(1.5f, 0.0f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, kManifoldCircles);
    // The manifold still holds the point from the call before, so the routine has to reset the
    // count itself.
    b2CollideCirclePair(&manifold, &a, kIdentityPose, &b, PoseAt(1.5001f, 0.0f));
    EXPECT_EQ(manifold.pointCount, 0);

    b2CollideCirclePair(&manifold, &a, kIdentityPose, &b, PoseAt(0.0f, 1.4f));
    b2WorldContactManifold world;
    // The rims lie at y = 1.0 for A and 1.4 - 0.5 = 0.9 for B. The separation is 1.4 - 1.5 = -0.1,
    // the world point is midway at 0.95, and the normal runs from A to B.
    b2BuildWorldManifold(&world, manifold, kIdentityPose, a.m_radius, PoseAt(0.0f, 1.4f), b.m_radius);
    EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(world.separations[0], -0.1f, 1e-6f);
    EXPECT_NEAR(world.points[0].y, 0.95f, 1e-6f);
}

TEST_F(ManifoldTests, ACircleCentreInsideAPolygonTakesTheFaceOfLargestSeparation)
{
    b2PolygonShape box;
    box.SetRectangle(1.0f, 1.0f);
    b2CircleShape circle;
    circle.m_radius = 0.2f;
    b2ContactManifold manifold;
    // The centre is 0.3 behind the right face and 0.9 behind the top one, and deeper still behind
    // the other two. The largest separation, -0.3, picks the right face, whose midpoint (1, 0)
    // becomes the local point.
    b2CollidePolygonCircle(&manifold, &box, kIdentityPose, &circle, PoseAt(0.7f, 0.1f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, kManifoldFaceA);
    EXPECT_EQ(manifold.localNormal, (b2Vec2{1.0f, 0.0f}));
    EXPECT_EQ(manifold.localPoint, (b2Vec2{1.0f, 0.0f}));

    // Beyond a corner the normal points from the corner to the centre.
    b2CollidePolygonCircle(&manifold, &box, kIdentityPose, &circle, PoseAt(1.1f, 1.1f));
    // The centre is about 0.141 from the corner (1, 1), within the radius of 0.2. At (1.2, 1.2)
    // the distance is about 0.283 and the contact is gone.
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_NEAR(manifold.localNormal.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(manifold.localPoint, (b2Vec2{1.0f, 1.0f}));
    b2CollidePolygonCircle(&manifold, &box, kIdentityPose, &circle, PoseAt(1.2f, 1.2f));
    EXPECT_EQ(manifold.pointCount, 0);
}

TEST_F(ManifoldTests, AnEdgeLeavesPointsInItsNeighboursRegionToTheNeighbour)
{
    b2EdgeShape edge;
    edge.Set({0.0f, 0.0f}, {1.0f, 0.0f});
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2ContactManifold manifold;
    // The centre lies beyond the first end, sqrt(0.04 + 0.09) = 0.36 from vertex 0. With no
    // neighbour set, that vertex answers as a circle contact.
    b2CollideEdgeCircle(&manifold, &edge, kIdentityPose, &circle, PoseAt(-0.2f, 0.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, kManifoldCircles);
    EXPECT_EQ(manifold.points[0].id.cf.indexA, 0);

    edge.m_hasVertex0 = true;
    // The neighbour runs from (-1, 0) to (0, 0) and the centre projects onto it at x = -0.2. The
    // contact belongs to that edge, and reporting it here as well would double it.
    edge.m_vertex0 = {-1.0f, 0.0f};
    b2CollideEdgeCircle(&manifold, &edge, kIdentityPose, &circle, PoseAt(-0.2f, 0.3f));
    EXPECT_EQ(manifold.pointCount, 0);

    // Over the edge's interior the neighbour makes no difference. The circle is below the line, so
    // the normal flips to point down at it.
    b2CollideEdgeCircle(&manifold, &edge, kIdentityPose, &circle, PoseAt(0.5f, -0.3f));
    ASSERT_EQ(manifold.pointCount, 1);
    EXPECT_EQ(manifold.type, kManifoldFaceA);
    EXPECT_EQ(manifold.localNormal, (b2Vec2{0.0f, -1.0f}));
}

TEST_F(ManifoldTests, ABoxOnAChainJointGetsNoContactFromTheGhostSide)
{
    const b2Vec2 points[] = {{-2.0f, 0.0f}, {0.0f, 0.0f}, {2.0f, 0.0f}};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    b2PolygonShape box;
    box.SetRectangle(0.5f, 0.5f);
    // The box's bottom hovers 0.01 above the line while its sides straddle or just meet the inner
    // vertex at x = 0. That is where an edge tested without its neighbour could push sideways.
    for (float x : {-0.5f, 0.0f, 0.3f, 0.5f})
    {
        SCOPED_TRACE(x);
        b2Pose pose = PoseAt(x, 0.51f);
        for (int32_t child = 0; child < 2; ++child)
        {
            b2EdgeShape edge;
            chain.MakeChildEdge(&edge, child);
            b2ContactManifold manifold;
            b2CollideEdgePolygon(&manifold, &edge, kIdentityPose, &box, pose);
            // An edge may report nothing for a given position. The test does not demand a contact;
            // it forbids one whose normal leans away from straight up.
            if (manifold.pointCount == 0)
                continue;
            b2WorldContactManifold world;
            b2BuildWorldManifold(&world, manifold, kIdentityPose, edge.m_radius, pose, box.m_radius);
            EXPECT_GT(world.normal.y, 0.999f) << "child " << child;
        }
    }
}

TEST_F(ManifoldTests, AStackedBoxMakesTwoPointsThatKeepTheirKeys)
{
    b2PolygonShape ground;
    ground.SetRectangle(5.0f, 0.5f);
    b2PolygonShape box;
    box.SetRectangle(0.5f, 0.5f);
    b2ContactManifold first, second;
    // The ground's top is at 0.5 and the box's bottom at 0.505, a gap the polygon radii still
    // cover. The second pose is a small slide and sink, as between two steps.
    b2CollidePolygonPair(&first, &ground, kIdentityPose, &box, PoseAt(0.0f, 1.005f));
    b2CollidePolygonPair(&second, &ground, kIdentityPose, &box, PoseAt(0.01f, 1.004f));
    ASSERT_EQ(first.pointCount, 2);
    ASSERT_EQ(second.pointCount, 2);
    EXPECT_EQ(first.type, kManifoldFaceA);
    EXPECT_NE(first.points[0].id.key, first.points[1].id.key);
    // Equal keys let a later step recognise the same point, so they must survive the small move,
    // and here in the same order.
    EXPECT_EQ(first.points[0].id.key, second.points[0].id.key);
    EXPECT_EQ(first.points[1].id.key, second.points[1].id.key);
}

// The separation of poly1's deepest face against poly2, computed here from the definition.
float DeepestSeparation(const b2PolygonShape& poly1, const b2Pose& pose1, const b2PolygonShape& poly2,
    const b2Pose& pose2)
{
    // Starting from the lowest value lets the first face replace it however deep the overlap is.
    float best = -kSolverMaxFloat;
    for (int32_t i = 0; i < poly1.m_pointCount; ++i)
    {
        b2Vec2 n = Rotate(pose1.rotation, poly1.m_faceNormals[i]);
        b2Vec2 v = Apply(pose1, poly1.m_points[i]);
        // The smallest distance over poly2's vertices is how far poly2 reaches behind this face,
        // and the largest of those over all faces is the result. For two upright boxes of half
        // extent 1 with centres 1.995 apart, the facing side gives -0.005 and the others -2 or
        // less.
        float s = kSolverMaxFloat;
        for (int32_t j = 0; j < poly2.m_pointCount; ++j)
            s = std::fmin(s, Dot(n, Apply(pose2, poly2.m_points[j]) - v));
        best = std::fmax(best, s);
    }
    return best;
}

TEST_F(ManifoldTests, BBecomesTheReferenceOnlyWhenItsFaceIsDeeperByMoreThanTheTolerance)
{
    b2PolygonShape boxA, boxB;
    boxA.SetRectangle(1.0f, 1.0f);
    boxB.SetRectangle(1.0f, 1.0f);
    struct Row
    {
        float angle;
        bool bIsReference;
    };
    // Turning A makes B's bottom face the deeper one by about angle squared.
    const Row rows[] = {{0.0f, false}, {0.018f, false}, {0.026f, true}, {0.05f, true}};
    // By that measure 0.018 gains about 0.0003 and 0.026 about 0.0007, on either side of the
    // tolerance of 0.0005. Inside it A stays the reference, which keeps type and ids from flipping
    // back and forth on a nearly aligned pair.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.angle);
        b2Pose poseA = PoseAt(0.0f, 0.0f, row.angle);
        b2Pose poseB = PoseAt(0.0f, 1.995f);
        float sepA = DeepestSeparation(boxA, poseA, boxB, poseB);
        float sepB = DeepestSeparation(boxB, poseB, boxA, poseA);
        // Confirms the row's expectation from the independent computation first, so that an error
        // in the table is not mistaken for one in the collide routine.
        ASSERT_EQ(sepB > sepA + 0.0005f, row.bIsReference) << sepA << " " << sepB;
        b2ContactManifold manifold;
        b2CollidePolygonPair(&manifold, &boxA, poseA, &boxB, poseB);
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(manifold.type, row.bIsReference ? kManifoldFaceB : kManifoldFaceA);
        // The unclipped incident points are (reference face, vertex); flipped they read (vertex, face).
        for (int32_t i = 0; i < manifold.pointCount; ++i)
        {
            const b2FeatureKey id = manifold.points[i].id;
            if (id.cf.typeA == id.cf.typeB)
                continue;
            EXPECT_EQ(id.cf.typeA, row.bIsReference ? kFeatureVertex : kFeatureFace);
        }
    }
}

TEST_F(ManifoldTests, CrossingCapsulesCollideAsTwoPointPolygonsWithTheirRadii)
{
    b2PolygonShape a, b;
    // Both capsules are two-point polygons whose thickness is all in the radius. B's lower end is
    // 0.45 above A's segment, so the separation is 0.45 - 0.25 - 0.25 = -0.05.
    a.SetSegment({-1.0f, 0.0f}, {1.0f, 0.0f});
    a.m_radius = 0.25f;
    b.SetSegment({0.0f, 0.45f}, {0.0f, 1.45f});
    b.m_radius = 0.25f;
    b2ContactManifold manifold;
    b2CollideRoundedPolygonPair(&manifold, &a, kIdentityPose, &b, kIdentityPose);
    ASSERT_GE(manifold.pointCount, 1);
    b2WorldContactManifold world;
    b2BuildWorldManifold(&world, manifold, kIdentityPose, a.m_radius, kIdentityPose, b.m_radius);
    EXPECT_NEAR(std::fabs(world.normal.y), 1.0f, 1e-5f);
    EXPECT_NEAR(world.separations[0], -0.05f, 1e-5f);

    // Apart by more than the radii: nothing.
    b.SetSegment({0.0f, 0.55f}, {0.0f, 1.55f});
    b2CollideRoundedPolygonPair(&manifold, &a, kIdentityPose, &b, kIdentityPose);
    EXPECT_EQ(manifold.pointCount, 0);
}

// Two rounded segments end to end on the x axis, A over x -1..1, B's near end `gap` beyond A's:
// the side planes reach the radius sum past A's ends, so at a gap of exactly the radius sum the
// incident face touches a side plane in one point and clipping fails; the corner pair then makes
// a circles contact, worked by hand in each row (points in each shape's own frame).
TEST_F(ManifoldTests, RoundedPolygonsFallBackToTheNearestCornersWhenClippingFails)
{
    b2PolygonShape a, b;
    a.SetSegment({0.0f, 0.0f}, {2.0f, 0.0f});
    a.m_radius = 0.5f;
    b.SetSegment({0.0f, 0.0f}, {2.0f, 0.0f});
    b.m_radius = 0.5f;
    // A's own points run from 0 to 2 and the pose shifts them by -1. Local and world coordinates
    // therefore differ, and mixing them up would show in the rows.
    const b2Pose poseA = PoseAt(-1.0f, 0.0f);
    struct Row
    {
        float bX;
        int32_t pointCount;
        b2ManifoldType type;
        b2Vec2 localPoint;
        b2Vec2 pointOnB;
        b2Vec2 worldNormal;
        b2Vec2 worldPoint;
    };
    const Row rows[] = {
        // B right of A: A's corner (1, 0) and B's end (2, 0).
        {2.0f, 1, kManifoldCircles, {2.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}},
        // B left of A: A's corner (-1, 0) and B's end (-2, 0).
        {-4.0f, 1, kManifoldCircles, {0.0f, 0.0f}, {2.0f, 0.0f}, {-1.0f, 0.0f}, {-1.5f, 0.0f}},
        // Past the radius sum: the fallback finds the corners 1.25 apart, no contact.
        {2.25f, 0, kManifoldCircles, {}, {}, {}, {}},
        // Nearer: B's end lies inside the side plane, clipping keeps two points on A's face.
        {1.75f, 2, kManifoldFaceA, {1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, -1.0f}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bX);
        const b2Pose poseB = PoseAt(row.bX, 0.0f);
        b2ContactManifold manifold;
        b2CollideRoundedPolygonPair(&manifold, &a, poseA, &b, poseB);
        ASSERT_EQ(manifold.pointCount, row.pointCount);
        if (row.pointCount == 0)
            continue;
        EXPECT_EQ(manifold.type, row.type);
        EXPECT_EQ(manifold.localPoint, row.localPoint);
        EXPECT_EQ(manifold.points[0].localPoint, row.pointOnB);
        if (row.type != kManifoldCircles)
        {
            // Neither pose has a rotation, so the local normal can be compared with the row's
            // world normal directly.
            EXPECT_EQ(manifold.localNormal, row.worldNormal);
            continue;
        }
        // A circles manifold takes its direction from the two stored points, so its local normal
        // stays zero, and the key names no feature.
        EXPECT_EQ(manifold.localNormal, kVec2Zero);
        EXPECT_EQ(manifold.points[0].id.key, 0u);
        b2WorldContactManifold world;
        b2BuildWorldManifold(&world, manifold, poseA, a.m_radius, poseB, b.m_radius);
        EXPECT_EQ(world.normal, row.worldNormal);
        EXPECT_EQ(world.points[0], row.worldPoint);
        EXPECT_EQ(world.separations[0], 0.0f);

        // Sharp clipping has no corner fallback.
        b2CollidePolygonPair(&manifold, &a, poseA, &b, poseB);
        EXPECT_EQ(manifold.pointCount, 0);
    }
}

TEST_F(ManifoldTests, ClippingKeepsTheInnerSideAndKeysTheCut)
{
    b2ClipVertex in[2];
    in[0].v = {-1.0f, 0.0f};
    in[0].id = MakeFeatureKey(0, 3, kFeatureFace, kFeatureVertex);
    in[1].v = {1.0f, 0.0f};
    in[1].id = MakeFeatureKey(0, 4, kFeatureFace, kFeatureVertex);
    b2ClipVertex out[2];
    // Against the plane x = 0.5 the inputs lie at -1.5 and +0.5, so the first is kept and the
    // second is replaced by the cut at -1 + 2 * (1.5 / 2) = 0.5.
    ASSERT_EQ(b2ClipToPlane(out, in, {1.0f, 0.0f}, 0.5f, 7), 2);
    EXPECT_EQ(out[0].v, in[0].v);
    EXPECT_FLOAT_EQ(out[1].v.x, 0.5f);
    EXPECT_EQ(out[1].id.cf.indexA, 7);
    // The cut takes its B index from the first input point, 3 and not 4, and its A index from the
    // argument 7, so the key depends on the clipping vertex and not on the position.
    EXPECT_EQ(out[1].id.cf.indexB, 3);
    EXPECT_EQ(out[1].id.cf.typeA, kFeatureVertex);
    EXPECT_EQ(out[1].id.cf.typeB, kFeatureFace);
    // With the plane at x = -2 both points are outside, and the count of 0 is the sign that out
    // holds no usable segment.
    EXPECT_EQ(b2ClipToPlane(out, in, {1.0f, 0.0f}, -2.0f, 7), 0);
}
} // namespace
} // namespace solver2d
