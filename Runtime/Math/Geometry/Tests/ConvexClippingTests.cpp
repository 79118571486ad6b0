/*
 * Checks the clipping of a convex polygon by a plane, where the side with non-negative distance is
 * kept. ClipPolygonByPlane fills an output polygon afresh on each call and also appends the points
 * where edges cross the plane to a second list whose count belongs to the caller. Fixed cases pin
 * the order and the duplicates of the output, and a randomised test checks the general rules. A
 * small buffer struct gives each test a clean start for both lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Geometry/ConvexClipping.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Output and crossing buffers with room for any polygon the tests clip.
struct ClipTestsBuffers
{
    Vector3f m_Out[64];
    Vector3f m_Crossings[64];
    // Starts at a count no row expects, so that a refused polygon must have its count set to 0 by
    // the call itself.
    uint8_t m_OutCount = 77;
    // Has to be zero before the first call, because clipping adds to this count and never clears
    // it.
    int m_CrossingCount = 0;
};
} // namespace

// Edges are visited in order, and each gives its crossing, if it has one, and then its end vertex
// if that is kept. The first edge ends at vertex 1, so the output starts there and vertex 0 comes
// last. In the first row the edge from (1, 1, 0) to (0.5, -1, 0) is cut halfway, at (0.75, 0, 0).
TEST(ConvexClipping, PolygonClippingKeepsTheInsideAndStartsAtTheSecondVertex)
{
    const Plane keepUpperHalf(Vector3f(0, 1, 0), 0.0f); // keeps y >= 0
    struct Row
    {
        const char* name;
        Vector3f in[4];
        uint8_t count;
        bool produced;
        uint8_t outCount;
        Vector3f out[5];
        int crossings;
    };
    // In the row with vertices on the plane, (1, 0, 0) and (0, 0, 0) each appear twice: once as a
    // kept vertex and once as a crossing. Users of the output must therefore expect edges of zero
    // length.
    const Row rows[] = {
        {"one vertex behind turns a triangle into a quad",
         {Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(0.5f, -1, 0)}, 3, true, 4,
         {Vector3f(1, 1, 0), Vector3f(0.75f, 0, 0), Vector3f(0.25f, 0, 0), Vector3f(0, 1, 0)}, 2},
        {"two vertices behind leave a triangle",
         {Vector3f(0, 2, 0), Vector3f(1, -2, 0), Vector3f(-1, -2, 0)}, 3, true, 3,
         {Vector3f(0.5f, 0, 0), Vector3f(-0.5f, 0, 0), Vector3f(0, 2, 0)}, 2},
        {"wholly behind gives nothing",
         {Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(0, -2, 0)}, 3, false, 0, {}, 0},
        {"a polygon in the plane stays whole",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0, 1)}, 4, true, 4,
         {Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 0)}, 0},
        // The edges leaving the plane towards the outside vertex cross it at their ends (t = 0 and 1).
        {"vertices on the plane beside an outside one come back as crossings too",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0.5f, -1, 0)}, 3, true, 4,
         {Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}, 2},
        {"two vertices are refused at once", {Vector3f(0, 1, 0), Vector3f(1, 1, 0)}, 2, false, 0, {}, 0},
        {"no vertices are refused at once", {}, 0, false, 0, {}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ClipTestsBuffers buffers;
        EXPECT_EQ(ClipPolygonByPlane(row.count, row.in, keepUpperHalf, buffers.m_OutCount, buffers.m_Out, buffers.m_CrossingCount,
                                     buffers.m_Crossings),
                  row.produced);
        // Stops the row on a wrong count, so the loop below does not read output entries that were
        // never filled.
        ASSERT_EQ(buffers.m_OutCount, row.outCount);
        for (int i = 0; i < row.outCount; ++i)
            EXPECT_TRUE(CompareApproximately(buffers.m_Out[i], row.out[i], 1e-6f)) << "vertex " << i;
        EXPECT_EQ(buffers.m_CrossingCount, row.crossings);
    }
}

TEST(ConvexClipping, CrossingPointsCollectOverCallsUntilTheCallerResets)
{
    const Plane keepUpperHalf(Vector3f(0, 1, 0), 0.0f);
    const Vector3f triangle[3] = {Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(0.5f, -1, 0)};
    const Vector3f shifted[3] = {Vector3f(4, 1, 0), Vector3f(5, 1, 0), Vector3f(4.5f, -1, 0)};
    ClipTestsBuffers buffers;
    ClipPolygonByPlane(3, triangle, keepUpperHalf, buffers.m_OutCount, buffers.m_Out, buffers.m_CrossingCount, buffers.m_Crossings);
    // The second call overwrites the output polygon but adds its two crossings behind the first
    // two. This lets a caller clip several faces by one plane and gather all the cut points in one
    // list.
    ClipPolygonByPlane(3, shifted, keepUpperHalf, buffers.m_OutCount, buffers.m_Out, buffers.m_CrossingCount, buffers.m_Crossings);
    ASSERT_EQ(buffers.m_CrossingCount, 4);
    const Vector3f expected[4] = {Vector3f(0.75f, 0, 0), Vector3f(0.25f, 0, 0), Vector3f(4.75f, 0, 0), Vector3f(4.25f, 0, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(CompareApproximately(buffers.m_Crossings[i], expected[i], 1e-6f)) << "crossing " << i;
}

// Random convex polygons (regular polygons turned and moved in 3D) against random planes: every output
// vertex satisfies the plane inequality, crossings lie on the plane, every kept input vertex survives and
// nothing else is produced.
TEST(ConvexClipping, ClippedPolygonsSatisfyThePlaneInequality)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> sides(3, 12);
    int partial = 0;
    for (int trial = 0; trial < 1000; ++trial)
    {
        const int count = sides(random);
        Vector3f axisU(unit(random), unit(random), unit(random));
        Vector3f axisV(unit(random), unit(random), unit(random));
        // Nearly parallel axes would flatten the polygon into a sliver. The axes need not be
        // perpendicular or of equal length, since a stretched or sheared regular polygon is still
        // convex.
        if (SqrMagnitude(Cross(axisU, axisV)) < 0.01f)
            continue;
        const Vector3f centre(unit(random), unit(random), unit(random));
        Vector3f polygon[12];
        for (int i = 0; i < count; ++i)
        {
            const float angle = 6.2831853f * i / count;
            polygon[i] = centre + axisU * std::cos(angle) + axisV * std::sin(angle);
        }
        Vector3f normal(unit(random), unit(random), unit(random));
        // A very short vector has no reliable direction to normalise, so the trial is dropped.
        if (SqrMagnitude(normal) < 0.01f)
            continue;
        const Plane plane(Normalize(normal), unit(random) * 0.5f);

        SCOPED_TRACE(trial);
        ClipTestsBuffers buffers;
        ClipPolygonByPlane(static_cast<uint8_t>(count), polygon, plane, buffers.m_OutCount, buffers.m_Out, buffers.m_CrossingCount,
                           buffers.m_Crossings);
        int inside = 0;
        // Counts with the same rule as the clipping, so a vertex at distance exactly 0 is inside.
        for (int i = 0; i < count; ++i)
            inside += plane.GetDistanceToPoint(polygon[i]) >= 0.0f ? 1 : 0;
        for (int i = 0; i < buffers.m_OutCount; ++i)
            EXPECT_GE(plane.GetDistanceToPoint(buffers.m_Out[i]), -1e-5f);
        for (int i = 0; i < buffers.m_CrossingCount; ++i)
            EXPECT_NEAR(plane.GetDistanceToPoint(buffers.m_Crossings[i]), 0.0f, 1e-5f);
        // A convex polygon crosses a plane at most twice, and only when it has vertices on both sides.
        EXPECT_LE(buffers.m_CrossingCount, 2);
        // Each crossing is also a vertex of the output. A polygon wholly inside gives count + 0
        // and one wholly outside gives 0 + 0, so the equation holds in those cases too.
        EXPECT_EQ(buffers.m_OutCount, inside + buffers.m_CrossingCount);
        if (inside > 0 && inside < count)
        {
            ++partial;
            EXPECT_EQ(buffers.m_CrossingCount, 2);
        }
    }
    // Makes sure the random trials really cut enough polygons; if nearly all fell on one side of
    // their plane, the checks above would pass without testing much.
    EXPECT_GT(partial, 100);
}
