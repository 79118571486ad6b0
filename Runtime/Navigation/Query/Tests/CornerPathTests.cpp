/*
 * Checks how CornerPath reduces a corridor of polygons to the points where the path turns, with a
 * flag and a polygon reference beside each point. The tests attach small generated tiles to a
 * surface, get corridors from SearchCorridor or write them by hand, and pass them through
 * RunCornerPath, which also watches for writes past the given capacity. Expected corners follow
 * from the grid geometry, with 1 m quads unless a test sets another count per side.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

namespace
{
// The result of one CornerPath call. RunCornerPath trims the three arrays to the reported count,
// so equal indices describe the same corner.
struct Corners
{
    NavStatus status = 0;
    std::vector<Vector3f> points;
    std::vector<uint8_t> flags;
    std::vector<NavRef> refs;
};

Corners RunCornerPath(const NavQuery& query, const Vector3f& start, const Vector3f& end, const std::vector<NavRef>& path,
    int maxPoints)
{
    Corners out;
    // One spare entry of each array past maxPoints must stay untouched.
    out.points.assign(size_t(maxPoints) + 1, Vector3f(-99, -99, -99));
    out.flags.assign(size_t(maxPoints) + 1, uint8_t(0xEE));
    out.refs.assign(size_t(maxPoints) + 1, NavRef(0xDEAD));
    // Starts at -1 so that a call that leaves the count alone differs from one that writes a
    // number. The resize below treats a negative count as empty.
    int count = -1;
    out.status = query.CornerPath(start, end, path.data(), int(path.size()), out.points.data(), out.flags.data(),
        out.refs.data(), &count, maxPoints);
    EXPECT_EQ(out.flags[size_t(maxPoints)], 0xEE) << "nothing written past maxPoints";
    EXPECT_EQ(out.refs[size_t(maxPoints)], NavRef(0xDEAD));
    out.points.resize(size_t(count < 0 ? 0 : count));
    out.flags.resize(out.points.size());
    out.refs.resize(out.points.size());
    return out;
}

// The row z = 0 and the column x = 0 of the 4 x 4 grid: an L around the corner (1, 1).
NavTestGrid LShape()
{
    NavTestGrid grid;
    // Quads are numbered z * 4 + x, so 5, 6 and 7 are x = 1 to 3 in row z = 1. Seven of the
    // sixteen quads remain.
    grid.holes = {5, 6, 7, 9, 10, 11, 13, 14, 15};
    return grid;
}
} // namespace

class CornerPathTest : public NavQueryWorldTest
{
};

TEST_F(CornerPathTest, ACorridorOfOnePolygonGivesItsStartAndEnd)
{
    const NavTestGrid grid;
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    const NavQuery& query = NewQuery();
    const NavRef quad = Quad(tile, grid, 1, 1);
    // Both points lie inside quad (1, 1), so the path has no portal to cross and consists of its
    // two ends.
    const Corners two = RunCornerPath(query, Vector3f(1.2f, 0, 1.3f), Vector3f(1.8f, 0, 1.6f), {quad}, 8);
    EXPECT_EQ(two.status, kNavSucceeded);
    ASSERT_EQ(two.points.size(), 2u);
    EXPECT_EQ(two.flags, (std::vector<uint8_t>{kNavCornerStart, kNavCornerEnd}));
    EXPECT_EQ(two.refs, (std::vector<NavRef>{quad, quad}));
    // The start on the end: only the end remains.
    const Corners one = RunCornerPath(query, Vector3f(1.2f, 0, 1.3f), Vector3f(1.2f, 0, 1.3f), {quad}, 8);
    EXPECT_EQ(one.status, kNavSucceeded);
    ASSERT_EQ(one.points.size(), 1u);
    EXPECT_EQ(one.flags[0], kNavCornerEnd);
}

TEST_F(CornerPathTest, AnLShapedCorridorTurnsAtItsInnerCornerWhicheverWayItRuns)
{
    const NavTestGrid grid = LShape();
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    // a is (3.5, 0, 0.5) and b is (0.5, 0, 3.5), the two tips of the L.
    const Vector3f a = QuadCentre(grid, 3, 0), b = QuadCentre(grid, 0, 3);
    const std::vector<NavRef> forward = SearchCorridor(query, Quad(tile, grid, 3, 0), Quad(tile, grid, 0, 3), a, b);
    // Four quads along z = 0 and three more up x = 0; the quad at the bend is shared.
    ASSERT_EQ(forward.size(), 7u);
    const Corners there = RunCornerPath(query, a, b, forward, 8);
    EXPECT_EQ(there.status, kNavSucceeded);
    ASSERT_EQ(there.points.size(), 3u);
    ExpectNavPoint(there.points[1], Vector3f(1, 0, 1));
    EXPECT_EQ(there.flags, (std::vector<uint8_t>{kNavCornerStart, 0, kNavCornerEnd}));
    // The point (1, 1) ends both the portal into quad (0, 0) and the one from there into quad (0,
    // 1). The expected reference is the polygon behind the later portal.
    EXPECT_EQ(there.refs[1], Quad(tile, grid, 0, 1)) << "the corner names the corridor entry it leads into";

    // Run backwards every portal comes the other way round; the area test turns it back.
    const std::vector<NavRef> backward(forward.rbegin(), forward.rend());
    const Corners back = RunCornerPath(query, b, a, backward, 8);
    ASSERT_EQ(back.points.size(), 3u);
    ExpectNavPoint(back.points[1], Vector3f(1, 0, 1));
}

TEST_F(CornerPathTest, AShortPointArrayKeepsTheStartAndTheFirstCorner)
{
    const NavTestGrid grid = LShape();
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const Vector3f a = QuadCentre(grid, 3, 0), b = QuadCentre(grid, 0, 3);
    const std::vector<NavRef> path = SearchCorridor(query, Quad(tile, grid, 3, 0), Quad(tile, grid, 0, 3), a, b);
    // The whole path has three points, so room for two drops the end and sets the truncation bit
    // beside success.
    const Corners cut = RunCornerPath(query, a, b, path, 2);
    EXPECT_EQ(cut.status, kNavSucceeded | kNavResultTruncated);
    ASSERT_EQ(cut.points.size(), 2u);
    ExpectNavPoint(cut.points[1], Vector3f(1, 0, 1));
    EXPECT_EQ(cut.flags, (std::vector<uint8_t>{kNavCornerStart, 0})) << "no end flag on a cut path";
    // Room for exactly the whole path is not a cut.
    const Corners exact = RunCornerPath(query, a, b, path, 3);
    EXPECT_EQ(exact.status, kNavSucceeded);
    EXPECT_EQ(exact.flags, (std::vector<uint8_t>{kNavCornerStart, 0, kNavCornerEnd}));
}

TEST_F(CornerPathTest, AConnectionCornerCarriesTheConnectionAndThePointAfterItTheLandingPolygon)
{
    NavTestGrid grid;
    // Removing x = 2 in all four rows leaves no walkable way to x = 3, so a corridor that reaches
    // quad (3, 3) has to use the connection.
    grid.holes = {2, 6, 10, 14}; // column x = 3 is an island
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavLinkParams params;
    // The connection starts in quad (1, 1) and lands in quad (3, 1), across the missing column.
    params.start = Vector3f(1.5f, 0, 1.5f);
    params.end = Vector3f(3.5f, 0, 1.5f);
    params.up = Vector3f(0, 1, 0);
    params.flags = 1;
    const NavRef connection = Store().CreateNavLink(params, 0.5f, 1.0f);
    ASSERT_NE(connection, 0u);
    NavQuery& query = NewQuery();
    const Vector3f a(0.5f, 0, 0.5f), b = QuadCentre(grid, 3, 3);
    const std::vector<NavRef> path = SearchCorridor(query, Quad(tile, grid, 0, 0), Quad(tile, grid, 3, 3), a, b);
    // The corridor must really end in the goal polygon; a partial one could stop before the gap
    // and say nothing about the connection.
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(path.back(), Quad(tile, grid, 3, 3));
    const Corners corners = RunCornerPath(query, a, b, path, 16);
    ASSERT_EQ(corners.status, kNavSucceeded);
    // The array size stands for "not found". The assertion after the loop then fails, and it also
    // ensures that entry + 1 is a valid index.
    size_t entry = corners.points.size();
    for (size_t i = 0; i < corners.points.size(); ++i)
    {
        if (corners.flags[i] == kNavCornerConnection)
            entry = i;
    }
    ASSERT_LT(entry + 1, corners.points.size());
    EXPECT_EQ(corners.refs[entry], connection);
    ExpectNavPoint(corners.points[entry], params.start);
    EXPECT_EQ(corners.refs[entry + 1], Quad(tile, grid, 3, 1)) << "the polygon the connection lands on";
    ExpectNavPoint(corners.points[entry + 1], params.end);
    EXPECT_EQ(corners.flags.back(), kNavCornerEnd);
    EXPECT_EQ(corners.flags.front(), kNavCornerStart);
}

TEST_F(CornerPathTest, APortalAlongHalfAnEdgeIsNarrowedToThatHalf)
{
    // The right tile's quads are 2 m: its quad (0, 0) meets two 1 m quads of the left tile.
    const NavTestGrid left;
    NavTestGrid right;
    right.tileX = 1;
    // Two quads per side over the 4 m tile. Hole 2 is quad (0, 1), so of the column at x = 4 only
    // the quad from z = 0 to z = 2 remains.
    right.quadsPerSide = 2;
    right.holes = {2};
    const int32_t surface = Surface();
    const NavRef leftTile = Attach(MakeGridTile(left), surface);
    const NavRef rightTile = Attach(MakeGridTile(right), surface);
    const NavQuery& query = NewQuery();
    const NavRef big = Quad(rightTile, right, 0, 0);
    const NavRef upper = Quad(leftTile, left, 3, 1);
    Vector3f l, r;
    // The big quad's edge runs from z = 0 to z = 2, but the upper quad touches it from z = 1 to z
    // = 2, and the portal must be that shorter stretch.
    ASSERT_EQ(query.SharedPortal(big, upper, l, r), kNavSucceeded);
    ExpectNavPoint(l, Vector3f(4, 0, 1), 0.01f);
    ExpectNavPoint(r, Vector3f(4, 0, 2), 0.01f);
    // A line that would cross the whole edge below z = 1 is pulled round the half's end.
    const Vector3f a(5.9f, 0, 0.1f), b(3.5f, 0, 1.2f);
    const Corners corners = RunCornerPath(query, a, b, {big, upper}, 8);
    ASSERT_EQ(corners.points.size(), 3u);
    ExpectNavPoint(corners.points[1], Vector3f(4, 0, 1), 0.01f);
    // Polygons that are not neighbours share no portal: a stale corridor fails.
    EXPECT_EQ(query.SharedPortal(big, Quad(leftTile, left, 0, 0), l, r), kNavFailed | kNavBadArgument);
    // Quad (0, 0) of the left tile lies at x = 0 to 1, far from the big quad, so the second step
    // of this corridor has no portal.
    const Corners stale = RunCornerPath(query, a, b, {big, Quad(leftTile, left, 0, 0)}, 8);
    EXPECT_EQ(stale.status, kNavFailed | kNavBadArgument);
}

TEST_F(CornerPathTest, BadCorridorsAndPositionsAreRefused)
{
    const NavTestGrid grid;
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    const NavQuery& query = NewQuery();
    const NavRef quad = Quad(tile, grid, 1, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Vector3f start, end;
        std::vector<NavRef> path;
    };
    // Each case spoils one input and keeps the others valid, so a refusal points to that input.
    // The stale reference adds 3 at bit 48 and leaves the lower bits as they were.
    const Case cases[] = {
        {"no first reference", Vector3f(1, 0, 1), Vector3f(2, 0, 2), {0}},
        {"a stale first reference", Vector3f(1, 0, 1), Vector3f(2, 0, 2), {quad + (NavRef(3) << 48)}},
        {"a NaN start", Vector3f(nan, 0, 1), Vector3f(2, 0, 2), {quad}},
        {"a NaN end", Vector3f(1, 0, 1), Vector3f(2, nan, 2), {quad}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Corners corners = RunCornerPath(query, c.start, c.end, c.path, 4);
        EXPECT_EQ(corners.status, kNavFailed | kNavBadArgument);
        // RunCornerPath turns a negative count into an empty list, so this holds whether the call
        // wrote 0 or left the count at -1.
        EXPECT_TRUE(corners.points.empty());
    }
}

TEST_F(CornerPathTest, AFunnelOnATurnedSurfaceTurnsAtThePlacedCorner)
{
    // 90 degrees about y and moved: local (x, z) lies at world (10 + z, y, -x).
    const Quaternionf quarterTurn(0, 0.7071068f, 0, 0.7071068f);
    const NavTestGrid grid = LShape();
    const NavRef tile = Attach(MakeGridTile(grid), Surface(Vector3f(10, 0, 0), quarterTurn));
    NavQuery& query = NewQuery();
    // Applies the same placement by hand: local (3.5, 0.5) becomes world (10.5, 0, -3.5).
    auto placed = [](float x, float z) { return Vector3f(10.0f + z, 0.0f, -x); };
    const Vector3f a = placed(3.5f, 0.5f), b = placed(0.5f, 3.5f);
    const std::vector<NavRef> path = SearchCorridor(query, Quad(tile, grid, 3, 0), Quad(tile, grid, 0, 3), a, b);
    ASSERT_EQ(path.size(), 7u);
    const Corners corners = RunCornerPath(query, a, b, path, 8);
    ASSERT_EQ(corners.status, kNavSucceeded);
    ASSERT_EQ(corners.points.size(), 3u);
    // The inner corner (1, 1) is expected at world (11, 0, -1). The tolerance allows for rounding
    // in the rotation.
    ExpectNavPoint(corners.points[1], placed(1.0f, 1.0f), 1e-4f);
}
