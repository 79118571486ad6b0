/*
 * Checks PathCorridor, the list of polygons an agent follows with a position on its first polygon
 * and a target on its last, against a real grid tile in a navigation store. A test builds the tile
 * with Grid, names quads by Q and their centres by C, sets a path and then compares the path after
 * an operation with a written-out list. The operations covered are resetting, retargeting, finding
 * corners, splicing, advancing, shortening, crossing links and repairing. Staleness ties the
 * corridor to the store: it holds the store's change stamp, and a change of the store makes it
 * stale.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Crowd/PathCorridor.h"
#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

namespace
{
// Copies the path, so a list taken before an operation can still be compared after the corridor
// has changed its own.
std::vector<NavRef> CorridorPath(const PathCorridor& corridor)
{
    return std::vector<NavRef>(corridor.Path(), corridor.Path() + corridor.PathCount());
}
} // namespace

class PathCorridorTest : public NavQueryWorldTest
{
protected:
    // The default 4 x 4 grid of 1 m quads.
    NavRef Grid(const NavTestGrid& grid = NavTestGrid())
    {
        m_Grid = grid;
        m_Tile = Attach(MakeGridTile(m_Grid), Surface());
        return m_Tile;
    }
    NavRef Q(int x, int z) const { return Quad(m_Tile, m_Grid, x, z); }
    Vector3f C(int x, int z) const { return QuadCentre(m_Grid, x, z); }

    NavTestGrid m_Grid;
    NavRef m_Tile = 0;
};

TEST_F(PathCorridorTest, ResetsStampsAndTheStaleTest)
{
    Grid();
    PathCorridor corridor(&Store());
    // A reset gives a path of one polygon, with position and target on the same point, and takes
    // over the store's present stamp.
    corridor.ResetCorridor(Q(1, 1), C(1, 1));
    EXPECT_TRUE(corridor.IsValid());
    EXPECT_FALSE(corridor.IsCorridorStale());
    EXPECT_EQ(corridor.Stamp(), Store().ChangeStamp());
    EXPECT_TRUE(corridor.RetargetOnLastPolygon(Q(1, 1), Vector3f(1.2f, 0, 1.7f)));
    EXPECT_EQ(corridor.Target(), Vector3f(1.2f, 0, 1.7f)) << "the point itself, not placed";
    // Retargeting moves the target within the last polygon only; a target on another polygon needs
    // a new path, so it is refused.
    EXPECT_FALSE(corridor.RetargetOnLastPolygon(Q(2, 1), C(2, 1)));
    // A connection added changes the store's stamp.
    NavLinkParams params;
    params.start = C(0, 0);
    params.end = C(3, 3);
    params.up = Vector3f(0, 1, 0);
    params.flags = 1;
    // Asserted, because the stale checks that follow mean nothing if no link was added.
    ASSERT_NE(Store().CreateNavLink(params, 0.5f, 1.0f), 0u);
    EXPECT_TRUE(corridor.IsCorridorStale());
    EXPECT_FALSE(corridor.RetargetOnLastPolygon(Q(1, 1), C(1, 1))) << "not on a stale corridor";
    corridor.SetCorridorStale(false);
    EXPECT_FALSE(corridor.IsCorridorStale());
    // A stale mark is kept as stamp 0, the same value PathQueue hands out for results that must
    // not be relied on.
    corridor.SetCorridorStale(true);
    EXPECT_EQ(corridor.Stamp(), 0u);
    // An invalidated corridor still has one path entry, the null reference, so the path is never
    // empty here and IsValid has to look at the reference rather than the count.
    corridor.InvalidateCorridor();
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{0}));
    EXPECT_FALSE(corridor.IsValid());
    corridor.ResetCorridor(0, C(0, 0));
    EXPECT_FALSE(corridor.IsValid());
}

TEST_F(PathCorridorTest, ASetPathPlacesItsTargetOnTheLastPolygon)
{
    Grid();
    PathCorridor corridor(&Store());
    const NavQuery& query = NewQuery();
    const NavRef path[] = {Q(0, 0), Q(1, 0), Q(2, 0)};
    // The last quad covers x from 2 to 3, so the target at x = 5 is pulled back to its edge at x =
    // 3. The flag passed as true comes back from IsPartial.
    corridor.SetCorridorPath(Vector3f(5, 0, 0.5f), path, 3, true, query);
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>(path, path + 3)));
    ExpectNavPoint(corridor.Target(), Vector3f(3, 0, 0.5f));
    EXPECT_TRUE(corridor.IsPartial());
    // Collapsing gives up the way there: only the last polygon is left and the position jumps to
    // the target.
    corridor.CollapseToTarget();
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{Q(2, 0)}));
    EXPECT_EQ(corridor.Position(), corridor.Target());
}

TEST_F(PathCorridorTest, CornersSkipThePositionAndStopAtALinkEntry)
{
    NavTestGrid grid;
    // Quads are numbered x + 4 * z, so these four take out the whole column x = 2. The link from
    // quad (1, 1) to quad (3, 1) is then the only way across.
    grid.holes = {2, 6, 10, 14};
    Grid(grid);
    NavLinkParams params;
    params.start = Vector3f(1.5f, 0, 1.5f);
    params.end = Vector3f(3.5f, 0, 1.5f);
    params.up = Vector3f(0, 1, 0);
    params.flags = 1;
    const NavRef link = Store().CreateNavLink(params, 0.5f, 1.0f);
    ASSERT_NE(link, 0u);
    const NavQuery& query = NewQuery();
    PathCorridor corridor(&Store());
    Vector3f points[4];
    uint8_t flags[4];
    NavRef refs[4];
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int count = -1;

    corridor.ResetCorridor(Q(1, 1), C(1, 1));
    EXPECT_EQ(corridor.ComputeCorners(points, flags, refs, count, 4, query), kNavSucceeded);
    EXPECT_EQ(count, 0) << "standing on the target";

    const NavRef viaLink[] = {Q(0, 1), Q(1, 1), link, Q(3, 1), Q(3, 2)};
    corridor.ResetCorridor(Q(0, 1), Vector3f(0.5f, 0, 1.2f));
    corridor.SetCorridorPath(C(3, 2), viaLink, 5, false, query);
    // There is room for 4 corners, so a count of 1 comes from stopping at the link and not from a
    // full buffer. The way beyond is left for when the link has been crossed.
    ASSERT_EQ(corridor.ComputeCorners(points, flags, refs, count, 4, query), kNavSucceeded);
    ASSERT_EQ(count, 1) << "nothing beyond the link entry";
    EXPECT_EQ(flags[0], kNavCornerConnection);
    EXPECT_EQ(refs[0], link);

    // Standing on the entry itself: the entry is kept though it lies at the position.
    const NavRef fromEntry[] = {Q(1, 1), link, Q(3, 1)};
    // A corner at the agent's position is normally skipped, as in the first case. The link entry
    // is the exception: without it an agent standing there would not learn that a link begins.
    corridor.ResetCorridor(Q(1, 1), params.start);
    corridor.SetCorridorPath(C(3, 1), fromEntry, 3, false, query);
    ASSERT_EQ(corridor.ComputeCorners(points, flags, refs, count, 4, query), kNavSucceeded);
    ASSERT_GE(count, 1);
    EXPECT_EQ(flags[0], kNavCornerConnection);
    ExpectNavPoint(points[0], params.start);
}

TEST_F(PathCorridorTest, SplicesJoinAtTheFurthestCommonPolygon)
{
    Grid();
    PathCorridor corridor(&Store());
    const NavQuery& query = NewQuery();
    const NavRef path[] = {Q(0, 0), Q(0, 1), Q(1, 1), Q(2, 1), Q(3, 1)};
    corridor.SetCorridorPath(C(3, 1), path, 5, false, query);
    // No polygon in common means there is nowhere to join, so the splice fails and must leave the
    // path untouched.
    const NavRef disjoint[] = {Q(3, 3), Q(2, 3)};
    EXPECT_FALSE(corridor.SpliceShortcut(disjoint, 2));
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>(path, path + 5)));
    // The lists share (0, 0) and (2, 1). Joining at the further one, (2, 1), replaces everything
    // before it by the shortcut and keeps only (3, 1) of the old path; joining at (0, 0) would
    // have changed nothing.
    const NavRef shortcut[] = {Q(0, 0), Q(1, 0), Q(2, 0), Q(2, 1)};
    EXPECT_TRUE(corridor.SpliceShortcut(shortcut, 4));
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{Q(0, 0), Q(1, 0), Q(2, 0), Q(2, 1), Q(3, 1)}));
    // Slid from (0, 0) off the corridor into (0, 1) and (0, 2): back along the way it went.
    const NavRef visited[] = {Q(0, 0), Q(0, 1), Q(0, 2)};
    // Only (0, 0) is shared. The visited polygons are put in front in reverse, (0, 2), (0, 1), (0,
    // 0), so the path starts where the agent now stands and leads back to the old one.
    EXPECT_TRUE(corridor.SpliceMoved(visited, 3));
    EXPECT_EQ(CorridorPath(corridor),
        (std::vector<NavRef>{Q(0, 2), Q(0, 1), Q(0, 0), Q(1, 0), Q(2, 0), Q(2, 1), Q(3, 1)}));
}

// Crowd frames must not allocate once every corridor has held its longest path: the splices swap
// the path with its scratch list, so both need that room.
TEST_F(PathCorridorTest, ACorridorThatHeldItsLongestPathAllocatesNoMore)
{
    Grid();
    PathCorridor corridor(&Store());
    const NavQuery& query = NewQuery();
    std::vector<NavRef> longest;
    // The 16 quads are cycled through to reach 100 entries, so references repeat and neighbours in
    // the list need not touch. That is enough here, as the test is about room and not about a
    // usable way.
    for (int i = 0; i < 100; ++i)
        longest.push_back(Q(i % 4, (i / 4) % 4));
    corridor.SetCorridorPath(C(3, 3), longest.data(), int(longest.size()), false, query);
    // Taken only after the longest path has been set, since that first call may allocate.
    const uint64_t before = GetThreadAllocationCount();
    const NavRef shortcut[] = {Q(3, 3), Q(2, 3), longest[90]};
    EXPECT_TRUE(corridor.SpliceShortcut(shortcut, 3));
    corridor.SetCorridorPath(C(3, 3), longest.data(), int(longest.size()), false, query);
    const NavRef visited[] = {longest[0], Q(3, 3)};
    EXPECT_TRUE(corridor.SpliceMoved(visited, 2));
    corridor.ResetCorridor(Q(0, 0), C(0, 0));
    // Holding a shorter path in between must not give up the room, so setting 100 entries again
    // has to fit without a new allocation.
    corridor.SetCorridorPath(C(3, 3), longest.data(), 60, false, query);
    corridor.SetCorridorPath(C(3, 3), longest.data(), int(longest.size()), false, query);
    // Read with PathCount because CorridorPath would build a vector of its own before the count is
    // compared.
    EXPECT_EQ(corridor.PathCount(), 100);
    EXPECT_EQ(GetThreadAllocationCount(), before);
}

TEST_F(PathCorridorTest, AdvancingSlidesThePositionAndDropsThePolygonsLeft)
{
    Grid();
    PathCorridor corridor(&Store());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    const NavRef path[] = {Q(0, 0), Q(1, 0), Q(2, 0)};
    corridor.ResetCorridor(Q(0, 0), C(0, 0));
    corridor.SetCorridorPath(C(2, 0), path, 3, false, query);
    // Only x and z count as movement. A height of 7 over the same spot leaves position and path as
    // they were.
    corridor.AdvancePosition(Vector3f(0.5f, 7.0f, 0.5f), query, filter);
    EXPECT_EQ(corridor.Position(), C(0, 0)) << "a point straight above changes nothing";
    EXPECT_EQ(corridor.PathCount(), 3);
    // The move crosses from quad (0, 0) into (1, 0), so the quad left behind is dropped and the
    // path begins with the one the agent is on.
    corridor.AdvancePosition(Vector3f(1.5f, 0, 0.5f), query, filter);
    ExpectNavPoint(corridor.Position(), Vector3f(1.5f, 0, 0.5f));
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{Q(1, 0), Q(2, 0)}));
    // Into a wall: the wall point.
    corridor.AdvancePosition(Vector3f(1.5f, 0, -2.0f), query, filter);
    ExpectNavPoint(corridor.Position(), Vector3f(1.5f, 0, 0));
}

TEST_F(PathCorridorTest, ShortcutsByRayAndBySearchCutTheLongWayRound)
{
    Grid();
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    // Quads (0, 0) and (1, 0) share an edge, so the two in the middle are a detour that both ways
    // of shortening can cut.
    const NavRef longWay[] = {Q(0, 0), Q(0, 1), Q(1, 1), Q(1, 0)};
    PathCorridor corridor(&Store());
    corridor.ResetCorridor(Q(0, 0), C(0, 0));
    corridor.SetCorridorPath(C(1, 0), longWay, 4, false, query);
    corridor.ShortenByRaycast(C(1, 0), query, filter);
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{Q(0, 0), Q(1, 0)}));

    // Puts the long way back, so the search has the same detour to remove. The position is still
    // the one from the reset, on the first quad.
    corridor.SetCorridorPath(C(1, 0), longWay, 4, false, query);
    EXPECT_TRUE(corridor.ShortenBySearch(query, filter));
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{Q(0, 0), Q(1, 0)}));
    // The path is already down to two polygons, so there is nothing between them to save and the
    // call reports no change.
    EXPECT_FALSE(corridor.ShortenBySearch(query, filter)) << "two polygons are not searched";
}

TEST_F(PathCorridorTest, EnteringALinkDropsThePolygonsBeforeIt)
{
    NavTestGrid grid;
    // Takes out the column x = 2, which leaves the link as the only join between the two sides.
    grid.holes = {2, 6, 10, 14};
    Grid(grid);
    NavLinkParams params;
    params.start = Vector3f(1.5f, 0, 1.5f);
    params.end = Vector3f(3.5f, 0, 1.5f);
    params.up = Vector3f(0, 1, 0);
    params.flags = 1;
    const NavRef link = Store().CreateNavLink(params, 0.5f, 1.0f);
    const NavQuery& query = NewQuery();
    PathCorridor corridor(&Store());
    const NavRef path[] = {Q(0, 1), Q(1, 1), link, Q(3, 1), Q(3, 2)};
    corridor.ResetCorridor(Q(0, 1), C(0, 1));
    corridor.SetCorridorPath(C(3, 2), path, 5, false, query);
    Vector3f start, end;
    // Differs from the link only above bit 48, yet it is not the reference in the path. The whole
    // reference must match, and a refusal leaves the path as it was, as the next call shows.
    EXPECT_FALSE(corridor.EnterOffMeshLink(link + (NavRef(1) << 48), params.start, start, end));
    // Entering drops what lies before the link but keeps the link itself as the first entry. The
    // position is moved to the far end at once, before the crossing is finished.
    ASSERT_TRUE(corridor.EnterOffMeshLink(link, params.start, start, end));
    ExpectNavPoint(start, params.start);
    ExpectNavPoint(end, params.end);
    EXPECT_EQ(corridor.Position(), end);
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{link, Q(3, 1), Q(3, 2)}));
    // Crossed: the corridor starts on the polygon at the far end again.
    EXPECT_FALSE(corridor.LeaveOffMeshLink(Q(3, 1)));
    // Leaving is allowed only while the link given is the first entry. It removes that entry and
    // nothing else, so the position stays at the far end, and a second call finds a polygon in
    // front and is refused.
    EXPECT_TRUE(corridor.LeaveOffMeshLink(link));
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{Q(3, 1), Q(3, 2)}));
    EXPECT_EQ(corridor.Position(), end);
    EXPECT_FALSE(corridor.LeaveOffMeshLink(link));
}

TEST_F(PathCorridorTest, ARepairRoutesAroundAnUnusableFourthPolygon)
{
    NavTestGrid grid;
    grid.quadAreas = {{3, 3}}; // quad (3, 0)
    Grid(grid);
    NavQuery& query = NewQuery();
    NavAreaFilter filter;
    // Leaves out bit 3 alone, which makes the quad of area 3 unusable while the rest of the grid
    // can still be passed.
    filter.requiredFlags = ~(1u << 3);
    const NavRef path[] = {Q(0, 0), Q(1, 0), Q(2, 0), Q(3, 0), Q(3, 1), Q(3, 2), Q(3, 3)};
    PathCorridor corridor(&Store());
    corridor.ResetCorridor(Q(0, 0), C(0, 0));
    corridor.SetCorridorPath(C(3, 3), path, 7, false, query);
    CorridorRepairAgent agent;
    agent.autoRepath = true;
    NavRef polygon = 0;
    Vector3f point;
    // Starts as true so that the false expected below must have been written by the repair.
    bool repath = true;
    ASSERT_TRUE(corridor.RepairCorridorStart(agent, query, filter, polygon, point, repath));
    const std::vector<NavRef> repaired = CorridorPath(corridor);
    ASSERT_GE(repaired.size(), 4u);
    // The repair replaces the piece around the unusable quad. Start and goal are kept, which is
    // why no new path has to be asked for.
    EXPECT_EQ(repaired.front(), Q(0, 0));
    EXPECT_EQ(repaired.back(), Q(3, 3));
    for (const NavRef ref : repaired)
        EXPECT_NE(ref, Q(3, 0));
    EXPECT_FALSE(repath) << "the end stayed the same";

    // All usable: nothing to do.
    const std::vector<NavRef> before = CorridorPath(corridor);
    EXPECT_TRUE(corridor.RepairCorridorStart(agent, query, filter, polygon, point, repath));
    EXPECT_EQ(CorridorPath(corridor), before);
}

TEST_F(PathCorridorTest, ARepairWithoutAGoalNearTheStartReportsTheCorridorUnusable)
{
    // A strip whose every polygon past the first became unusable, the target far from any other.
    NavTestGrid grid;
    grid.quadsPerSide = 10;
    grid.cellsPerTile = 20;
    grid.cellSize = 0.2f;
    // Keeps only the row z = 0 of the 10 by 10 grid: quads 10 to 99 become holes, and quads 1 to 9
    // get the area the filter refuses. Quad (0, 0) is the single polygon left to stand on.
    for (int q = 10; q < 100; ++q)
        grid.holes.push_back(q);
    for (int q = 1; q < 10; ++q)
        grid.quadAreas.push_back({q, 3});
    Grid(grid);
    NavQuery& query = NewQuery();
    NavAreaFilter filter;
    filter.requiredFlags = ~(1u << 3);
    std::vector<NavRef> path;
    for (int x = 0; x < 10; ++x)
        path.push_back(Q(x, 0));
    PathCorridor corridor(&Store());
    corridor.ResetCorridor(Q(0, 0), C(0, 0));
    corridor.SetCorridorPath(C(9, 0), path.data(), 10, false, query);
    CorridorRepairAgent agent;
    agent.radius = 0.01f;
    NavRef polygon = 0;
    Vector3f point;
    bool repath = false;
    // With no usable polygon to head for, the repair fails but still reports through polygon where
    // the agent can stand.
    EXPECT_FALSE(corridor.RepairCorridorStart(agent, query, filter, polygon, point, repath));
    EXPECT_EQ(polygon, Q(0, 0)) << "reset onto the usable start";
    // An idle agent is simply reset where it stands.
    agent.idle = true;
    EXPECT_TRUE(corridor.RepairCorridorStart(agent, query, filter, polygon, point, repath));
    EXPECT_EQ(CorridorPath(corridor), (std::vector<NavRef>{Q(0, 0)}));
}
