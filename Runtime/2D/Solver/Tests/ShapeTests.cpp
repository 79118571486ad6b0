/*
 * Checks the geometry of polygon, circle, capsule, edge and chain shapes by calling them directly,
 * without stepping a world. Shapes are built as locals from points or sizes and then queried for
 * hulls, child edges, point containment, ray hits, bounds and mass, with the pose passed as an
 * argument. Chains answer these queries by child index, and the single-piece shapes are given
 * index 0. Duplicates are the exception to local storage: they come from a pool and must go back
 * to it through DestroyShape. Many expected values depend on a skin of 0.01, which shapes count
 * differently.
 */
#include <cmath>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"

namespace solver2d
{
namespace
{
using ShapeTests = SolverTest;

TEST_F(ShapeTests, PolygonSetUsesTheFirstEightPointsAndWeldsNearOnes)
{
    // Ten points on a circle: only the first eight form the hull.
    b2Vec2 points[10];
    for (int32_t i = 0; i < 10; ++i)
    {
        // The last angle is 5.4 radians, less than a full turn, so the ten points are all
        // different and each would be a corner of the full hull.
        float angle = 0.6f * static_cast<float>(i);
        points[i] = {std::cos(angle), std::sin(angle)};
    }
    b2PolygonShape polygon;
    polygon.Set(points, 10);
    EXPECT_EQ(polygon.m_pointCount, 8);
    for (int32_t i = 0; i < polygon.m_pointCount; ++i)
    {
        bool fromFirstEight = false;
        // The hull may reorder its points but stores them unchanged, so each is compared exactly
        // with all eight candidates.
        for (int32_t j = 0; j < 8; ++j)
            fromFirstEight |= polygon.m_points[i] == points[j];
        EXPECT_TRUE(fromFirstEight) << i;
    }

    // The second and third points are only 0.002 apart. Setting the same polygon again replaces
    // the earlier hull, so its count drops from eight to four.
    const b2Vec2 welded[] = {{0, 0}, {1, 0}, {1.002f, 0.0f}, {1, 1}, {0, 1}};
    polygon.Set(welded, 5);
    EXPECT_EQ(polygon.m_pointCount, 4);
}

TEST_F(ShapeTests, PolygonSetBuildsACounterClockwiseHullWithUnitNormalsAndCentroid)
{
    // The corners are given out of order, and (1, 1) lies inside the square, so it must not appear
    // in the hull.
    const b2Vec2 points[] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 1}};
    b2PolygonShape polygon;
    polygon.Set(points, 5);
    ASSERT_EQ(polygon.m_pointCount, 4);
    // The hull starts at the rightmost, lowest point and turns counter-clockwise.
    EXPECT_EQ(polygon.m_points[0], (b2Vec2{2, 0}));
    EXPECT_EQ(polygon.m_points[1], (b2Vec2{2, 2}));
    EXPECT_EQ(polygon.m_points[2], (b2Vec2{0, 2}));
    EXPECT_EQ(polygon.m_points[3], (b2Vec2{0, 0}));
    // Normal i belongs to the edge from point i to the next one. Edge 0 runs up from (2, 0) to (2,
    // 2), so its outward side is (1, 0).
    EXPECT_EQ(polygon.m_faceNormals[0], (b2Vec2{1, 0}));
    EXPECT_EQ(polygon.m_faceNormals[1], (b2Vec2{0, 1}));
    EXPECT_FLOAT_EQ(polygon.m_center.x, 1.0f);
    EXPECT_FLOAT_EQ(polygon.m_center.y, 1.0f);
}

TEST_F(ShapeTests, DegeneratePolygonInputFallsBack)
{
    b2PolygonShape polygon;
    const b2Vec2 collinear[] = {{0, 0}, {1, 0}, {2, 0}};
    polygon.Set(collinear, 3);
    // Points on one line enclose no area. What remains is a two-point polygon with one normal for
    // each side, centred midway between 0 and 2.
    ASSERT_EQ(polygon.m_pointCount, 2);
    EXPECT_EQ(polygon.m_faceNormals[0], -polygon.m_faceNormals[1]);
    EXPECT_FLOAT_EQ(polygon.m_center.x, 1.0f);

    const b2Vec2 two[] = {{0, 0}, {3, 1}};
    polygon.Set(two, 2);
    // Two points are too few for a hull, so they are ignored and the polygon becomes a box with
    // half sizes of 1. Points 0 and 2 are its opposite corners.
    ASSERT_EQ(polygon.m_pointCount, 4);
    EXPECT_EQ(polygon.m_points[0], (b2Vec2{-1, -1}));
    EXPECT_EQ(polygon.m_points[2], (b2Vec2{1, 1}));
    // A count of 0 takes the same fallback, and the point array may then be null.
    polygon.Set(nullptr, 0);
    EXPECT_EQ(polygon.m_pointCount, 4);
}

TEST_F(ShapeTests, ChainsCountChildrenAndClosedChainsWrap)
{
    const b2Vec2 points[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    b2ChainShape open;
    open.CreateChain(points, 5);
    EXPECT_EQ(open.ChildCount(), 4);

    b2ChainShape loop;
    loop.CreateClosedChain(points, 4);
    // The closed chain stores its first point again at the end, so four points become five and the
    // closing edge counts as an ordinary child.
    ASSERT_EQ(loop.m_pointCount, 5);
    EXPECT_EQ(loop.ChildCount(), 4);
    b2EdgeShape child;
    loop.MakeChildEdge(&child, 3);
    EXPECT_EQ(child.m_vertex1, points[3]);
    EXPECT_EQ(child.m_vertex2, points[0]);
    EXPECT_TRUE(child.m_hasVertex0);
    EXPECT_TRUE(child.m_hasVertex3);
    // The stored end point is a repeat of points[0], so the neighbour after the closing edge has
    // to be points[1]. In the same way, the neighbour before child 0 is points[3].
    EXPECT_EQ(child.m_vertex3, points[1]);
    loop.MakeChildEdge(&child, 0);
    EXPECT_EQ(child.m_vertex0, points[3]);

    // The child edge is reused after the loop set both neighbour flags, so MakeChildEdge must
    // clear the one that is missing at each end of an open chain.
    open.MakeChildEdge(&child, 0);
    EXPECT_FALSE(child.m_hasVertex0);
    EXPECT_TRUE(child.m_hasVertex3);
    open.MakeChildEdge(&child, 3);
    EXPECT_FALSE(child.m_hasVertex3);

    b2ChainShape tooShort;
    // Two points cannot close a loop, so the chain stays empty. A single point is likewise too few
    // for an open chain.
    tooShort.CreateClosedChain(points, 2);
    EXPECT_EQ(tooShort.m_pointCount, 0);
    tooShort.CreateChain(points, 1);
    EXPECT_EQ(tooShort.ChildCount(), 0);
}

TEST_F(ShapeTests, DuplicatesComeFromThePoolAndChainsCopyTheirPoints)
{
    SmallBlockPool pool;
    const b2Vec2 points[] = {{0, 0}, {1, 0}, {2, 1}};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    b2Shape* copy = chain.Duplicate(&pool);
    auto* chainCopy = static_cast<b2ChainShape*>(copy);
    // The copy has its own point array, so neither chain depends on the lifetime of the other.
    EXPECT_NE(chainCopy->m_points, chain.m_points);
    EXPECT_EQ(chainCopy->m_points[2], points[2]);
    // The copy must be returned to the pool it was taken from.
    DestroyShape(copy, &pool);

    b2PolygonShape box;
    box.SetRectangle(1.0f, 2.0f);
    b2Shape* boxCopy = box.Duplicate(&pool);
    EXPECT_EQ(boxCopy->m_type, kShapePolygon);
    EXPECT_EQ(static_cast<b2PolygonShape*>(boxCopy)->m_points[2], (b2Vec2{1, 2}));
    DestroyShape(boxCopy, &pool);
}

TEST_F(ShapeTests, PointTestsFollowTheSkinRule)
{
    b2PolygonShape rounded;
    rounded.SetRectangle(1.0f, 1.0f);
    // A radius of 0.51 counts as 0.5 beyond the box, since the 0.01 skin is left out. The border
    // is therefore at 1.5, between the two points tested.
    rounded.m_radius = 0.51f;
    EXPECT_TRUE(rounded.ContainsPoint(kIdentityPose, {1.45f, 0.0f}));
    EXPECT_FALSE(rounded.ContainsPoint(kIdentityPose, {1.55f, 0.0f}));

    b2PolygonShape sharp;
    sharp.SetRectangle(1.0f, 1.0f);
    EXPECT_TRUE(sharp.ContainsPoint(kIdentityPose, {1.0f, 0.5f}));
    // The sharp box leaves out its skin entirely: 0.005 beyond the side is already outside. The
    // chain below behaves alike, while the edge counts its full 0.01.
    EXPECT_FALSE(sharp.ContainsPoint(kIdentityPose, {1.005f, 0.5f}));

    const b2Vec2 points[] = {{0, 0}, {2, 0}};
    b2ChainShape chain;
    chain.CreateChain(points, 2);
    EXPECT_TRUE(chain.ContainsPoint(kIdentityPose, {1.0f, 0.0f}));
    EXPECT_FALSE(chain.ContainsPoint(kIdentityPose, {1.0f, 0.005f}));

    b2EdgeShape edge;
    edge.Set(points[0], points[1]);
    EXPECT_TRUE(edge.ContainsPoint(kIdentityPose, {1.0f, 0.009f}));
    EXPECT_FALSE(edge.ContainsPoint(kIdentityPose, {1.0f, 0.011f}));

    b2CircleShape circle;
    circle.m_radius = 1.0f;
    circle.m_p = {1.0f, 0.0f};
    // The pose shifts without turning. The circle's centre goes from (1, 0) to (2, 0), so it
    // covers x from 1 to 3.
    b2Pose moved = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    EXPECT_TRUE(circle.ContainsPoint(moved, {2.9f, 0.0f}));
    EXPECT_FALSE(circle.ContainsPoint(moved, {0.9f, 0.0f}));

    b2CapsuleShape capsule;
    // The second size is the distance between the cap centres, here at y = ±1, so the tip is at
    // 1.5. The point (0.45, 1.45) is about 0.64 from the upper centre, more than the radius of
    // 0.5.
    capsule.SetVertical(0.5f, 2.0f);
    EXPECT_TRUE(capsule.ContainsPoint(kIdentityPose, {0.0f, 1.45f}));
    EXPECT_FALSE(capsule.ContainsPoint(kIdentityPose, {0.45f, 1.45f}));
}

TEST_F(ShapeTests, RayCastsHitFromOutsideAndNeverFromInside)
{
    struct Row
    {
        const char* name;
        const b2Shape* shape;
        b2Vec2 p1, p2;
        bool hit;
        float fraction;
        b2Vec2 normal;
    };
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2CapsuleShape capsule;
    capsule.SetHorizontal(0.5f, 2.0f);
    b2PolygonShape box;
    box.SetRectangle(1.0f, 1.0f);
    b2PolygonShape roundedBox;
    roundedBox.SetRectangle(1.0f, 1.0f);
    roundedBox.m_radius = 0.51f;
    b2EdgeShape edge;
    edge.Set({-1, 0}, {1, 0});
    const b2Vec2 chainPoints[] = {{-2, 0}, {0, 0}, {2, 0}};
    b2ChainShape chain;
    chain.CreateChain(chainPoints, 3);

    // Fractions are measured along p1 to p2. The rounded box is met at x = -1.5, after 1.5 of 6
    // units, and the capsule's end at x = 1.5, after 2.5 of 4. The edge can be hit from both
    // sides, with the normal facing the start of the ray.
    const Row rows[] = {
        {"circle from the left", &circle, {-3, 0}, {3, 0}, true, 2.0f / 6.0f, {-1, 0}},
        {"circle from inside", &circle, {0.5f, 0}, {3, 0}, false, 0, {}},
        {"circle out of reach", &circle, {-3, 0}, {-2.5f, 0}, false, 0, {}},
        {"capsule side", &capsule, {0, 3}, {0, -3}, true, 2.5f / 6.0f, {0, 1}},
        {"capsule end", &capsule, {4, 0}, {0, 0}, true, 2.5f / 4.0f, {1, 0}},
        {"capsule from inside", &capsule, {1.2f, 0.1f}, {5, 0}, false, 0, {}},
        {"sharp box", &box, {-3, 0}, {3, 0}, true, 2.0f / 6.0f, {-1, 0}},
        {"sharp box from inside", &box, {0, 0}, {3, 0}, false, 0, {}},
        {"rounded box", &roundedBox, {-3, 0}, {3, 0}, true, 1.5f / 6.0f, {-1, 0}},
        {"edge from above", &edge, {0, 1}, {0, -1}, true, 0.5f, {0, 1}},
        {"edge from below", &edge, {0.5f, -1}, {0.5f, 1}, true, 0.5f, {0, -1}},
        {"edge parallel", &edge, {-3, 0.5f}, {3, 0.5f}, false, 0, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        b2RayCastResult result = {{0, 0}, -1.0f};
        // A maxFraction of 1 covers the whole segment. The sharp box is hit at 2/6, about 0.333,
        // which is why the last cast of this test, limited to 0.3, misses it.
        b2RayCastRequest request = {row.p1, row.p2, 1.0f};
        bool hit = row.shape->CastRay(&result, request, kIdentityPose, 0);
        ASSERT_EQ(hit, row.hit);
        if (!hit)
            continue;
        EXPECT_NEAR(result.fraction, row.fraction, 1e-5f);
        EXPECT_NEAR(result.normal.x, row.normal.x, 1e-5f);
        EXPECT_NEAR(result.normal.y, row.normal.y, 1e-5f);
    }

    // A chain casts each child as an edge.
    b2RayCastResult result;
    // The last argument picks the child. The ray falls at x = 1, which child 1 covers from 0 to 2,
    // while child 0 ends at 0.
    EXPECT_TRUE(chain.CastRay(&result, {{1, 1}, {1, -1}, 1.0f}, kIdentityPose, 1));
    EXPECT_FALSE(chain.CastRay(&result, {{1, 1}, {1, -1}, 1.0f}, kIdentityPose, 0));
    // A cast is clipped by maxFraction.
    EXPECT_FALSE(box.CastRay(&result, {{-3, 0}, {3, 0}, 0.3f}, kIdentityPose, 0));
}

TEST_F(ShapeTests, BoundsWithAndWithoutRadius)
{
    b2PolygonShape box;
    box.SetRectangle(1.0f, 1.0f);
    box.m_radius = 0.51f;
    b2Bounds bounds;
    box.ComputeBounds(&bounds, kIdentityPose, 0, false);
    EXPECT_EQ(bounds.lowerBound, (b2Vec2{-1, -1}));
    EXPECT_EQ(bounds.upperBound, (b2Vec2{1, 1}));
    box.ComputeBounds(&bounds, kIdentityPose, 0, true);
    // The radius adds 0.51 less the 0.01 skin, so the side moves from -1 to -1.5.
    EXPECT_FLOAT_EQ(bounds.lowerBound.x, -1.5f);
    EXPECT_FLOAT_EQ(bounds.upperBound.y, 1.5f);

    // A sharp edge's bounds carry its whole skin.
    b2EdgeShape edge;
    edge.Set({0, 0}, {2, 1});
    edge.ComputeBounds(&bounds, kIdentityPose, 0, true);
    EXPECT_FLOAT_EQ(bounds.lowerBound.x, -0.01f);
    EXPECT_FLOAT_EQ(bounds.upperBound.y, 1.01f);
    edge.ComputeBounds(&bounds, kIdentityPose, 0, false);
    EXPECT_EQ(bounds.lowerBound, (b2Vec2{0, 0}));

    // Circles and capsules always include their radius.
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    // The last argument is false here, yet the radius still counts: the pose puts the centre at
    // (1, 1), and 1 - 0.5 gives 0.5.
    circle.ComputeBounds(&bounds, {{1, 1}, {0, 1}}, 0, false);
    EXPECT_EQ(bounds.lowerBound, (b2Vec2{0.5f, 0.5f}));
    b2CapsuleShape capsule;
    capsule.SetVertical(0.25f, 1.0f);
    capsule.ComputeBounds(&bounds, kIdentityPose, 0, false);
    // Half the centre distance plus the radius is 0.5 + 0.25 = 0.75.
    EXPECT_EQ(bounds.upperBound, (b2Vec2{0.25f, 0.75f}));
}

TEST_F(ShapeTests, MassProperties)
{
    b2MassProperties mass;
    b2CapsuleShape capsule;
    capsule.SetHorizontal(1.0f, 2.0f);
    capsule.ComputeMassProperties(&mass, 1.0f);
    // The capsule is a 2 x 2 middle part, with area 4, and two half discs of radius 1 that add up
    // to pi.
    EXPECT_FLOAT_EQ(mass.area, 4.0f + 3.1415927f);
    EXPECT_FLOAT_EQ(mass.mass, mass.area);

    b2CircleShape circle;
    circle.m_radius = 2.0f;
    circle.m_p = {1.0f, 0.0f};
    circle.ComputeMassProperties(&mass, 2.0f);
    EXPECT_FLOAT_EQ(mass.mass, 2.0f * 3.1415927f * 4.0f);
    // Inertia is taken about the shape's origin, not its centre: half the radius squared for the
    // disc, plus the squared offset of 1.
    EXPECT_FLOAT_EQ(mass.I, mass.mass * (0.5f * 4.0f + 1.0f));

    b2PolygonShape box;
    // Half sizes of 1 and 0.5 make a 2 x 1 box, so the area is 2 and the mass at density 3 is 6.
    // Its inertia is 2.5 about its own centre plus 24 for the offset of 2.
    box.SetRectangle(1.0f, 0.5f, {2.0f, 0.0f}, 0.0f);
    box.ComputeMassProperties(&mass, 3.0f);
    EXPECT_FLOAT_EQ(mass.area, 2.0f);
    EXPECT_FLOAT_EQ(mass.mass, 6.0f);
    EXPECT_NEAR(mass.center.x, 2.0f, 1e-6f);
    // A box's own inertia m (w² + h²) / 12 plus the shift to the origin.
    EXPECT_NEAR(mass.I, 6.0f * (4.0f + 1.0f) / 12.0f + 6.0f * 4.0f, 1e-4f);

    b2EdgeShape edge;
    edge.Set({0, 0}, {2, 2});
    edge.ComputeMassProperties(&mass, 5.0f);
    // An edge has no area, so even at density 5 it has no mass, but its centre is still set to the
    // midpoint.
    EXPECT_EQ(mass.mass, 0.0f);
    EXPECT_EQ(mass.center, (b2Vec2{1, 1}));
}
} // namespace
} // namespace solver2d
