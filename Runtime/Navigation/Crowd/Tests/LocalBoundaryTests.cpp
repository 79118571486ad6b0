/*
 * Checks the short list of walls nearest to an agent, first by inserting segments by hand and then
 * by collecting them from a real mesh. The list holds at most eight segments, sorted by squared
 * distance in the ground plane, together with the polygon and range it was collected for.
 * UpdateLocalBoundary() replaces the earlier contents, so one boundary can be used again and
 * again.
 */
#include <gtest/gtest.h>

#include "Runtime/Navigation/Crowd/LocalBoundary.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdWorld.h"

TEST(LocalBoundaryTest, KeepsTheEightNearestSorted)
{
    LocalBoundary boundary;
    ResetLocalBoundary(boundary);
    EXPECT_EQ(boundary.segmentCount, 0);
    EXPECT_EQ(boundary.polygon, 0u);
    // The distances come in falling order, 8 down to 1, so each insertion has to move the earlier
    // ones back.
    for (int i = 0; i < 8; ++i)
        InsertLocalBoundarySegment(boundary, Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 1), float(8 - i));
    ASSERT_EQ(boundary.segmentCount, 8);
    for (int i = 1; i < 8; ++i)
        EXPECT_LE(boundary.segments[i - 1].distanceSqr, boundary.segments[i].distanceSqr);
    InsertLocalBoundarySegment(boundary, Vector3f(), Vector3f(), 9.0f);
    EXPECT_EQ(boundary.segments[7].distanceSqr, 8.0f) << "not nearer than the eighth: dropped";
    InsertLocalBoundarySegment(boundary, Vector3f(), Vector3f(), 0.5f);
    EXPECT_EQ(boundary.segmentCount, 8);
    EXPECT_EQ(boundary.segments[0].distanceSqr, 0.5f);
    EXPECT_EQ(boundary.segments[7].distanceSqr, 7.0f) << "the farthest was pushed out";
}

TEST(LocalBoundaryTest, SegmentDistanceIsMeasuredInXZ)
{
    EXPECT_FLOAT_EQ(SegmentDistanceSqrXZ(Vector3f(0, 5, 0), Vector3f(1, 0, -1), Vector3f(1, 0, 1)), 1.0f);
    // The point lies past the segment's end at z = 1, so the corner counts: 1 + 2 * 2 = 5. The
    // next line has a segment of no length, which must not divide by zero.
    EXPECT_FLOAT_EQ(SegmentDistanceSqrXZ(Vector3f(0, 0, 3), Vector3f(1, 0, -1), Vector3f(1, 0, 1)), 5.0f);
    EXPECT_FLOAT_EQ(SegmentDistanceSqrXZ(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0, 0)), 4.0f);
}

class LocalBoundaryWorldTest : public CrowdWorldTest
{
};

TEST_F(LocalBoundaryWorldTest, WallsWithinRangeAndNoOpenings)
{
    // A 6 x 6 floor whose quad (3, 2) is a hole: within 1 m of (2.5, 2.5) lie the hole's west
    // side (0.5 away) and its south and north sides (from their corners, 0.71 away); the
    // floor's edges are 2.5 m away and the portals between quads are no walls.
    Floor(6, {3 + 2 * 6});
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    const NavRef start = Quad(m_Tile, m_Grid, 2, 2);
    LocalBoundary boundary;
    ResetLocalBoundary(boundary);
    UpdateLocalBoundary(boundary, start, Vector3f(2.5f, 0, 2.5f), query, filter, 1.0f);
    EXPECT_EQ(boundary.polygon, start);
    EXPECT_EQ(boundary.range, 1.0f);
    ASSERT_EQ(boundary.segmentCount, 3);
    // Every end must lie on the hole's outline, which shows that no portal or floor edge slipped
    // in.
    for (int i = 0; i < boundary.segmentCount; ++i)
    {
        const LocalBoundarySegment& segment = boundary.segments[i];
        for (const Vector3f& end : {segment.start, segment.end})
        {
            EXPECT_GE(end.x, 3.0f);
            EXPECT_LE(end.x, 4.0f);
            EXPECT_GE(end.z, 2.0f);
            EXPECT_LE(end.z, 3.0f);
        }
    }
    EXPECT_FLOAT_EQ(boundary.segments[0].distanceSqr, 0.25f);
    EXPECT_FLOAT_EQ(boundary.segments[0].start.x, 3.0f);
    EXPECT_FLOAT_EQ(boundary.segments[0].end.x, 3.0f);
    // Both sides are nearest at a corner, 0.25 + 0.25 = 0.5. Their order is left open because they
    // tie.
    EXPECT_FLOAT_EQ(boundary.segments[1].distanceSqr, 0.5f);
    EXPECT_FLOAT_EQ(boundary.segments[2].distanceSqr, 0.5f);

    // Polygon 0 means no position on the mesh: the three walls found before must go.
    UpdateLocalBoundary(boundary, 0, Vector3f(2.5f, 0, 2.5f), query, filter, 1.0f);
    EXPECT_EQ(boundary.segmentCount, 0);
    EXPECT_EQ(boundary.polygon, 0u);
}
