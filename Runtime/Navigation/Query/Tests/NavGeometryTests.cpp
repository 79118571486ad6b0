/*
 * Checks four groups of plain geometry functions against values worked out by hand: the hull of
 * points in x-z, point to segment distances, the height of a point on a triangle, and the clipping
 * of a segment by a convex outline. The tests share no state, and results come back through
 * out-parameters as well as return values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Query/NavGeometry.h"

TEST(NavGeometry, ConvexHullKeepsStrictTurnsOnlyAndDropsTheRepeatedFirstPoint)
{
    // A square with a point on an edge, one inside and one repeated corner.
    std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0, 2), Vector3f(0, 0, 2),
        Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 2)};
    // One entry more than there are points. The calls further down for one point and for none
    // reuse this buffer, so they run after the corners have been checked.
    std::vector<Vector3f> hull(points.size() + 1);
    const int count = ConvexHull2D(points.data(), int(points.size()), hull.data());
    ASSERT_EQ(count, 4);
    // Sorted by x then z: the lower chain from (0, 0), clockwise in the (b - a) x (c - a) < 0 sense.
    EXPECT_EQ(hull[0], Vector3f(0, 0, 0));
    EXPECT_EQ(hull[1], Vector3f(0, 0, 2));
    EXPECT_EQ(hull[2], Vector3f(2, 0, 2));
    EXPECT_EQ(hull[3], Vector3f(2, 0, 0));
    Vector3f single = Vector3f(3, 0, 4);
    EXPECT_EQ(ConvexHull2D(&single, 1, hull.data()), 1);
    EXPECT_EQ(ConvexHull2D(nullptr, 0, hull.data()), 0);
}

TEST(NavGeometry, CollinearPointsLeaveOnlyTheTwoEndsOfTheHull)
{
    // The points come unsorted. The middle one lies exactly on the line, as 2 * 0.5 - 1 * 1 = 0,
    // so it makes no turn and is dropped.
    std::vector<Vector3f> points = {Vector3f(2, 0, 1), Vector3f(0, 0, 0), Vector3f(1, 0, 0.5f)};
    std::vector<Vector3f> hull(points.size() + 1);
    ASSERT_EQ(ConvexHull2D(points.data(), int(points.size()), hull.data()), 2);
    EXPECT_EQ(hull[0], Vector3f(0, 0, 0));
    EXPECT_EQ(hull[1], Vector3f(2, 0, 1));
}

TEST(NavGeometry, SegmentDistancesAndTheirParameters)
{
    float t = -1.0f;
    // The point's y of 9 plays no part: in x-z the nearest spot is (1, 0), at distance 1 and
    // halfway along, so t is 0.5.
    EXPECT_FLOAT_EQ(SegmentDistanceSqr2D(Vector3f(1, 9, 1), Vector3f(0, 0, 0), Vector3f(2, 0, 0), t), 1.0f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // The two ends differ in y only, so the length in x-z is zero. The result is (3 - 1)^2 + (0 -
    // 1)^2 = 5.
    EXPECT_FLOAT_EQ(SegmentDistanceSqr2D(Vector3f(3, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 5, 1), t), 5.0f);
    EXPECT_EQ(t, 0.0f) << "ends that coincide in x-z give t 0 and the distance to a";
    EXPECT_FLOAT_EQ(SegmentDistanceSqr3D(Vector3f(1, 1, 0), Vector3f(0, 0, 0), Vector3f(2, 0, 0), t), 1.0f);
    // The projection falls at -0.5 of the segment and is clamped to its start, which leaves a
    // distance of 1.
    EXPECT_FLOAT_EQ(SegmentDistanceSqr3D(Vector3f(-1, 0, 0), Vector3f(0, 0, 0), Vector3f(2, 0, 0), t), 1.0f);
    EXPECT_EQ(t, 0.0f);
}

TEST(NavGeometry, APointOnATriangleTakesItsHeightWithinTheTolerance)
{
    // The triangle lies in the plane y = x + z / 2, so (0.5, 0.5) gives 0.75 and (1, 1) gives 1.5.
    const Vector3f a(0, 0, 0), b(0, 1, 2), c(2, 2, 0);
    struct Case
    {
        Vector3f point;
        bool inside;
        float height;
    };
    const Case cases[] = {
        {Vector3f(0.5f, 0, 0.5f), true, 1.0f * 0.25f + 2.0f * 0.25f},
        {Vector3f(1, 0, 1), true, 1.5f},                  // on the edge b-c: u + v = 1
        {Vector3f(1.00005f, 0, 1.00005f), true, 1.50015f}, // just past it
        {Vector3f(1.1f, 0, 1.1f), false, 0.0f},
        {Vector3f(-0.00005f, 0, 1), true, 0.5f},
    };
    for (const Case& c0 : cases)
    {
        SCOPED_TRACE(c0.point.x);
        float height = -9.0f;
        EXPECT_EQ(PointInTriangleHeight(c0.point, a, b, c, height), c0.inside);
        if (c0.inside)
        {
            EXPECT_NEAR(height, c0.height, 1e-4f);
        }
    }
}

TEST(NavGeometry, ASegmentIsClippedAgainstAConvexOutline)
{
    // The outline of the unit square in the order the tiles write it: (0,0) (0,1) (1,1) (1,0).
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    float tmin = 0, tmax = 0;
    int entry = 0, exit = 0;
    // The segment is 4 long in x. It crosses x = 0 after 1 unit, t 0.25, and x = 1 after 2, t 0.5,
    // the latter on edge 2 from vertex 2 to 3.
    ASSERT_TRUE(SegmentOutlineOverlapXZ(Vector3f(-1, 0, 0.5f), Vector3f(3, 0, 0.5f), square, 4, tmin, tmax, entry, exit));
    EXPECT_FLOAT_EQ(tmin, 0.25f);
    EXPECT_FLOAT_EQ(tmax, 0.5f);
    EXPECT_EQ(entry, 0) << "enters across the edge from vertex 0 to 1";
    EXPECT_EQ(exit, 2);
    EXPECT_FALSE(SegmentOutlineOverlapXZ(Vector3f(-1, 0, 2), Vector3f(3, 0, 2), square, 4, tmin, tmax, entry, exit));
    ASSERT_TRUE(SegmentOutlineOverlapXZ(Vector3f(0.2f, 0, 0.5f), Vector3f(0.4f, 0, 0.5f), square, 4, tmin, tmax, entry, exit));
    EXPECT_EQ(entry, -1) << "a segment inside throughout enters nowhere";
    EXPECT_EQ(exit, -1);
}
