/*
 * Exercises the sliced path search of NavQuery on small grid tiles, mostly with corridors that can
 * be counted by hand. A test attaches tiles, begins a search, steps it until the running bit
 * drops, seals it and takes the corridor. That order matters: sealing yields the polygon count,
 * and taking the corridor uses up the search state. Statuses are often compared whole, so an
 * unexpected extra flag fails a test just as a missing one does. The last test works differently:
 * it hashes the raw results of seeded searches, so that a change in a single bit shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

namespace
{
// One row of `length` quads along x (the other rows are holes), 0.4 m quads in a 4 m tile.
NavTestGrid Strip(int length)
{
    // Quad indices run along x first, so with ten quads per side 0 to 9 are row z = 0 and 10 to 99
    // are the other rows. Strip(3) keeps 0, 1 and 2 and cuts the other 97; a length above 10 still
    // gives ten quads. The edge, 20 * 0.2 = 4 m, has to equal the 8 * 0.5 = 4 m of the fixture's
    // Surface().
    NavTestGrid grid;
    grid.quadsPerSide = 10;
    grid.cellsPerTile = 20;
    grid.cellSize = 0.2f;
    for (int q = 0; q < 100; ++q)
    {
        if (q >= 10 || q >= length)
            grid.holes.push_back(q);
    }
    return grid;
}

// The three statuses are kept apart because a flag may show up late: with a goal that cannot be
// reached, searchStatus is plain success and only the seal and the take carry kNavGoalNotReached.
struct SearchResult
{
    NavStatus searchStatus = 0;
    NavStatus sealStatus = 0;
    NavStatus takeStatus = 0;
    std::vector<NavRef> corridor;
};

// Makes the four calls in their required order and goes on to seal and take even when the search
// has failed, so a caller can check how a failure travels through them. maxPath is the capacity
// offered to TakeCorridor, not a limit on the search.
SearchResult RunSearch(NavQuery& query, NavRef start, NavRef end, const Vector3f& startPos, const Vector3f& endPos,
    const NavAreaFilter& filter, int maxPath = 64)
{
    SearchResult result;
    result.searchStatus = query.BeginPathSearch(start, end, startPos, endPos, filter);
    // Only the running bit is tested, so other flags in the status neither end the loop nor
    // prolong it.
    while ((result.searchStatus & kNavRunning) != 0)
        result.searchStatus = query.StepPathSearch(1000);
    int count = 0;
    result.sealStatus = query.SealPathSearch(&count);
    // TakeCorridor writes through a raw pointer, so the vector needs its full size beforehand; it
    // is cut down afterwards to the count that came back.
    result.corridor.assign(size_t(maxPath), NavRef(0));
    result.takeStatus = query.TakeCorridor(result.corridor.data(), &count, maxPath);
    result.corridor.resize(size_t(count));
    return result;
}
} // namespace

class PathSearchTest : public NavQueryWorldTest
{
};

// A search from a polygon to itself is finished by BeginPathSearch. The later calls must still
// work: a step repeats the success, and the seal and the take deliver the one polygon although the
// node pool holds nothing.
TEST_F(PathSearchTest, StartOnTheGoalSucceedsAtOnceWithOnePolygonAndNoNode)
{
    const NavTestGrid grid;
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavRef quad = Quad(tile, grid, 1, 1);
    const NavAreaFilter filter;
    EXPECT_EQ(query.BeginPathSearch(quad, quad, QuadCentre(grid, 1, 1), QuadCentre(grid, 1, 1), filter), kNavSucceeded);
    EXPECT_EQ(query.MainNodePool()->NodeCount(), 0);
    EXPECT_EQ(query.StepPathSearch(10), kNavSucceeded);
    int count = 0;
    EXPECT_EQ(query.SealPathSearch(&count), kNavSucceeded);
    EXPECT_EQ(count, 1);
    NavRef path[4] = {};
    EXPECT_EQ(query.TakeCorridor(path, &count, 4), kNavSucceeded);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(path[0], quad);
}

// Separates two kinds of refusal. A valid polygon that the filter rejects gives plain kNavFailed,
// while a reference or position that is unusable in itself adds kNavBadArgument. One query object
// runs through all the cases, so each begin also follows an earlier failed one.
TEST_F(PathSearchTest, BadStartsAreRefusedAtTheBeginning)
{
    NavTestGrid grid;
    grid.quadAreas = {{0, 3}}; // quad (0, 0) has flags 1 << 3
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavRef excluded = Quad(tile, grid, 0, 0);
    const NavRef goal = Quad(tile, grid, 3, 3);
    NavAreaFilter filter;
    // Quad (0, 0) has flags 1 << 3 = 8, and 8 & 1 is 0, so this filter shuts it out.
    filter.requiredFlags = 1u;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        NavRef start, end;
        Vector3f startPos, endPos;
        NavStatus expected;
    };
    // In the table below, adding 1 << 48 leaves the lower 48 bits of the reference as they were,
    // so only its upper part stops matching. Index 200 lies far beyond the 4 * 4 = 16 quads of the
    // grid.
    const Vector3f a = QuadCentre(grid, 0, 0), b = QuadCentre(grid, 3, 3);
    const Case cases[] = {
        {"a start the filter excludes, though the goal is reachable", excluded, goal, a, b, kNavFailed},
        {"no start", 0, goal, a, b, kNavFailed | kNavBadArgument},
        {"a stale start", Quad(tile, grid, 1, 0) + (NavRef(1) << 48), goal, a, b, kNavFailed | kNavBadArgument},
        {"an index past the tile's polygons", tile | NavRef(200), goal, a, b, kNavFailed | kNavBadArgument},
        {"a NaN start position", Quad(tile, grid, 1, 0), goal, Vector3f(nan, 0, 1), b, kNavFailed | kNavBadArgument},
        {"an infinite end position", Quad(tile, grid, 1, 0), goal, a, Vector3f(1, inf, 1), kNavFailed | kNavBadArgument},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query.BeginPathSearch(c.start, c.end, c.startPos, c.endPos, filter), c.expected);
        EXPECT_TRUE(NavFailed(query.StepPathSearch(10)));
        // The count starts at 5 so that the check for 0 proves the seal wrote it. The path starts
        // zeroed, so an unchanged path[0] shows that the failed take stored no polygon there.
        int count = 5;
        EXPECT_EQ(query.SealPathSearch(&count), kNavFailed);
        EXPECT_EQ(count, 0);
        NavRef path[2] = {};
        EXPECT_EQ(query.TakeCorridor(path, &count, 2), kNavFailed);
        EXPECT_EQ(path[0], 0u);
    }
}

// The strip has no branches, so a budget of one node per call makes progress countable. The search
// ends when the goal is taken from the open list, not when it is first reached: quad 9 is reached
// by call 8, yet that call still reports running.
TEST_F(PathSearchTest, OneIterationPerCallKeepsTheSearchRunningAlongTenPolygons)
{
    const NavTestGrid grid = Strip(10);
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    ASSERT_EQ(query.BeginPathSearch(Quad(tile, grid, 0, 0), Quad(tile, grid, 9, 0), QuadCentre(grid, 0, 0),
                  QuadCentre(grid, 9, 0), filter),
        kNavRunning);
    // Nine polygons are expanded before the tenth, the goal, is taken.
    for (int call = 0; call < 9; ++call)
    {
        SCOPED_TRACE(call);
        // Starts at -1, a value no step reports, so a call that failed to write it would be
        // caught.
        int done = -1;
        EXPECT_EQ(query.StepPathSearch(1, &done), kNavRunning);
        EXPECT_EQ(done, 1);
    }
    int done = -1;
    EXPECT_EQ(query.StepPathSearch(1, &done), kNavSucceeded);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(query.StepPathSearch(1, &done), kNavSucceeded);
    EXPECT_EQ(done, 0) << "a finished search takes no more nodes";
    int count = 0;
    EXPECT_EQ(query.SealPathSearch(&count), kNavSucceeded);
    EXPECT_EQ(count, 10);
}

// With the goal cut off, the search runs through the whole near side and settles for the polygon
// whose outline comes closest. The goal's centre is (3.5, 1.5) and quad (1, 1) ends at x = 2,
// which leaves 1.5 m. Its neighbour (1, 0) has its nearest point at (2, 1), about 1.58 m away.
TEST_F(PathSearchTest, AGoalOnAnIslandEndsAtThePolygonThatComesNearest)
{
    NavTestGrid grid;
    grid.holes = {2, 6, 10, 14}; // column x = 2 cuts off column x = 3
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    const SearchResult result =
        RunSearch(query, Quad(tile, grid, 0, 1), Quad(tile, grid, 3, 1), QuadCentre(grid, 0, 1), QuadCentre(grid, 3, 1), filter);
    EXPECT_EQ(result.searchStatus, kNavSucceeded) << "the open list ran empty";
    EXPECT_EQ(result.sealStatus, kNavSucceeded | kNavGoalNotReached);
    EXPECT_EQ(result.takeStatus, kNavSucceeded | kNavGoalNotReached);
    ASSERT_FALSE(result.corridor.empty());
    EXPECT_EQ(result.corridor.front(), Quad(tile, grid, 0, 1));
    EXPECT_EQ(result.corridor.back(), Quad(tile, grid, 1, 1)) << "its outline comes within 1.5 m of the goal";
    // Quad (1, 3) lies off the way to the goal, so finding it closed shows that the near side was
    // searched to its far corner.
    EXPECT_TRUE(query.WasClosedInSearch(Quad(tile, grid, 1, 3)));
    EXPECT_FALSE(query.WasClosedInSearch(Quad(tile, grid, 3, 1)));
}

// Quads join only across edges, so the way from (0, 0) to (3, 3) takes 3 + 3 steps and 7 polygons,
// more than a pool of 4 nodes can hold. Running out is not a failure: the flag stays set up to the
// take, and a corridor still comes back.
TEST_F(PathSearchTest, ATinyNodePoolReportsExhaustionWithItsResult)
{
    const NavTestGrid grid;
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery(4);
    const NavAreaFilter filter;
    const SearchResult result =
        RunSearch(query, Quad(tile, grid, 0, 0), Quad(tile, grid, 3, 3), QuadCentre(grid, 0, 0), QuadCentre(grid, 3, 3), filter);
    EXPECT_FALSE(NavFailed(result.searchStatus));
    EXPECT_NE(result.searchStatus & kNavNodesExhausted, 0u);
    EXPECT_NE(result.takeStatus & kNavNodesExhausted, 0u);
    EXPECT_FALSE(result.corridor.empty());
}

// The strip's corridor has five polygons and the array has room for two. The seal knows nothing of
// the array and reports plain success; the truncation flag comes only from the take. The entries
// kept are those at the start, so the part returned can still be walked.
TEST_F(PathSearchTest, TakingACorridorIntoAShortArrayKeepsItsFirstEntries)
{
    const NavTestGrid grid = Strip(5);
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    const SearchResult result =
        RunSearch(query, Quad(tile, grid, 0, 0), Quad(tile, grid, 4, 0), QuadCentre(grid, 0, 0), QuadCentre(grid, 4, 0), filter, 2);
    EXPECT_EQ(result.sealStatus, kNavSucceeded);
    EXPECT_EQ(result.takeStatus, kNavSucceeded | kNavResultTruncated);
    EXPECT_EQ(result.corridor, (std::vector<NavRef>{Quad(tile, grid, 0, 0), Quad(tile, grid, 1, 0)}));
    // The search state is gone: a second read-out has nothing to give.
    NavRef path[2] = {};
    int count = 0;
    EXPECT_TRUE(NavFailed(query.TakeCorridor(path, &count, 2)));
}

// The portal from quad 0 to quad 1 runs along x = 0.4 from z = 0 to z = 0.4. The start sits on its
// z = 0 end, where the nearest portal point would be the corner itself. The node is placed 5
// percent of the width further in, at z = 0.02.
TEST_F(PathSearchTest, ANodeReachedFromAPortalEndSitsFivePercentIn)
{
    const NavTestGrid grid = Strip(3);
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    // The start lies on the +x, -z corner of quad 0: the end of the portal to quad 1.
    const Vector3f start(0.4f, 0.0f, 0.0f);
    ASSERT_EQ(query.BeginPathSearch(Quad(tile, grid, 0, 0), Quad(tile, grid, 2, 0), start, QuadCentre(grid, 2, 0), filter),
        kNavRunning);
    // One iteration expands just the start polygon, so the node of quad 1 can have been reached
    // only from there. Its cost is then the single leg of 0.02 m at the default area cost of 1.
    query.StepPathSearch(1);
    const SearchNode* node = query.MainNodePool()->FindNode(Quad(tile, grid, 1, 0));
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->position[0], 0.4f, 1e-6f);
    EXPECT_NEAR(node->position[2], 0.4f * 0.05f, 1e-6f);
    EXPECT_NEAR(node->cost, 0.02f, 1e-6f) << "distance times the area cost of the polygon left";
}

// The same two ends are searched three times, changing only the filter between runs: all ground
// cheap, area 4 dear, area 4 forbidden. The last two must agree on the corridor.
TEST_F(PathSearchTest, AreaCostsSteerTheCorridorAroundExpensiveGround)
{
    // A 4 x 4 grid whose middle column pair (x = 1, 2) on rows 0..2 costs 10: the cheap way round
    // goes through row 3.
    NavTestGrid grid;
    // Index is z * 4 + x, so 1 and 2 are in row 0, 5 and 6 in row 1, 9 and 10 in row 2.
    grid.quadAreas = {{1, 4}, {2, 4}, {5, 4}, {6, 4}, {9, 4}, {10, 4}};
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    NavAreaFilter filter;
    const SearchResult direct = RunSearch(query, Quad(tile, grid, 0, 0), Quad(tile, grid, 3, 0), QuadCentre(grid, 0, 0),
        QuadCentre(grid, 3, 0), filter);
    EXPECT_EQ(direct.corridor.size(), 4u) << "at cost 1 the straight row";
    // The straight row has 1 m of cheap and 2 m of dear ground, 1 + 2 * 10 = 21. The detour from
    // centre to centre is at most 9 m at cost 1, and it crosses 4 + 2 + 4 = 10 polygons.
    filter.costPerArea[4] = 10.0f;
    const SearchResult around = RunSearch(query, Quad(tile, grid, 0, 0), Quad(tile, grid, 3, 0), QuadCentre(grid, 0, 0),
        QuadCentre(grid, 3, 0), filter);
    ASSERT_EQ(around.sealStatus, kNavSucceeded);
    for (const NavRef ref : around.corridor)
        EXPECT_NE(Store().AreaOfRef(ref), 4u);
    EXPECT_EQ(around.corridor.size(), 10u);
    // Every bit but bit 4 is set. A polygon passes when it shares at least one bit with the mask,
    // so area 4, with flags 1 << 4, is left out while the other quads still pass.
    filter.requiredFlags = ~(1u << 4);
    const SearchResult excluded = RunSearch(query, Quad(tile, grid, 0, 0), Quad(tile, grid, 3, 0), QuadCentre(grid, 0, 0),
        QuadCentre(grid, 3, 0), filter);
    EXPECT_EQ(excluded.corridor, around.corridor);
}

// A search keeps references to polygons between steps, so the store may change under it. Losing
// the tile that holds both its start and its goal must turn the running search into a failed one,
// which then seals to zero polygons.
TEST_F(PathSearchTest, ATileRemovedBetweenSlicesFailsTheSearch)
{
    NavTestGrid left;
    NavTestGrid right;
    right.tileX = 1;
    const int32_t surface = Surface();
    const NavRef leftTile = Attach(MakeGridTile(left), surface);
    Attach(MakeGridTile(right), surface);
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    ASSERT_EQ(query.BeginPathSearch(Quad(leftTile, left, 0, 0), Quad(leftTile, left, 3, 3), QuadCentre(left, 0, 0),
                  QuadCentre(left, 3, 3), filter),
        kNavRunning);
    // Three iterations cannot finish: the goal is seven polygons along the way, so the search is
    // still open when the tile goes.
    query.StepPathSearch(3);
    // The right tile's polygons may have been reached; the goal's tile goes.
    ASSERT_EQ(Store().DetachTile(leftTile, surface, nullptr, nullptr), kNavSucceeded);
    EXPECT_EQ(query.StepPathSearch(100), kNavFailed);
    int count = 3;
    EXPECT_EQ(query.SealPathSearch(&count), kNavFailed);
    EXPECT_EQ(count, 0);
}

// A partial seal is given an earlier path and ends the new corridor at the furthest entry of it
// that this search reached. Here (3, 0) and (3, 1) lie beyond the holes, which leaves (1, 1), the
// third of the five entries.
TEST_F(PathSearchTest, APartialSealEndsAtTheLastPolygonOfTheOldPathTheSearchReached)
{
    NavTestGrid grid;
    grid.holes = {2, 6, 10, 14};
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    ASSERT_EQ(query.BeginPathSearch(Quad(tile, grid, 0, 0), Quad(tile, grid, 3, 0), QuadCentre(grid, 0, 0),
                  QuadCentre(grid, 3, 0), filter),
        kNavRunning);
    while ((query.StepPathSearch(100) & kNavRunning) != 0)
    {
    }
    // The old path ran to the island through polygons the search cannot reach.
    const NavRef oldPath[] = {Quad(tile, grid, 0, 0), Quad(tile, grid, 0, 1), Quad(tile, grid, 1, 1),
        Quad(tile, grid, 3, 1), Quad(tile, grid, 3, 0)};
    int count = 0;
    EXPECT_EQ(query.SealPathSearchPartial(oldPath, 5, &count), kNavSucceeded) << "no GoalNotReached from a partial seal";
    NavRef path[8] = {};
    EXPECT_EQ(query.TakeCorridor(path, &count, 8), kNavSucceeded);
    // Only the two ends are checked, because the polygons between them come from the search, which
    // may go from (0, 0) to (1, 1) by way of (1, 0) as well as (0, 1).
    ASSERT_GE(count, 2);
    EXPECT_EQ(path[0], Quad(tile, grid, 0, 0));
    EXPECT_EQ(path[count - 1], Quad(tile, grid, 1, 1));
    EXPECT_EQ(query.SealPathSearchPartial(oldPath, 0, &count), kNavFailed);
}

// A connection takes part in the search like a polygon and has its own entry in the corridor. Its
// price per metre is its override if one is set, otherwise the cost of its area.
TEST_F(PathSearchTest, AConnectionCostsItsOverrideOrItsAreaAndTheSearchWeighsIt)
{
    // A U: up column x = 0, across row z = 3, down column x = 3; a connection jumps the gap
    // between the bottoms of the two columns.
    NavTestGrid grid;
    grid.holes = {1, 2, 5, 6, 9, 10};
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavLinkParams params;
    // The ends are the centres (0.5, 0.5) and (3.5, 0.5), so the jump is 3 m long and its cost is
    // easy to compare with the walk.
    params.start = QuadCentre(grid, 0, 0);
    params.end = QuadCentre(grid, 3, 0);
    params.up = Vector3f(0, 1, 0);
    params.flags = 1;
    params.area = 0;
    const NavRef link = Store().CreateNavLink(params, 0.5f, 1.0f);
    ASSERT_NE(link, 0u);
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    auto uses = [&](const SearchResult& r) {
        return std::find(r.corridor.begin(), r.corridor.end(), link) != r.corridor.end();
    };
    const NavRef a = Quad(tile, grid, 0, 0), b = Quad(tile, grid, 3, 0);
    // At the area's cost the 3 m jump beats the 9 m walk.
    SearchResult result = RunSearch(query, a, b, QuadCentre(grid, 0, 0), QuadCentre(grid, 3, 0), filter);
    EXPECT_TRUE(uses(result));
    EXPECT_EQ(result.corridor, (std::vector<NavRef>{a, link, b}));
    // An override of 5 per metre makes the jump cost 15: the walk wins.
    ASSERT_EQ(Store().SetNavLinkCostOverride(link, 5.0f), kNavSucceeded);
    result = RunSearch(query, a, b, QuadCentre(grid, 0, 0), QuadCentre(grid, 3, 0), filter);
    EXPECT_FALSE(uses(result));
    // The walk takes four quads up, two across row 3 and four down.
    EXPECT_EQ(result.corridor.size(), 10u);
    // Clearing the override goes back to the area's cost.
    ASSERT_EQ(Store().SetNavLinkCostOverride(link, -1.0f), kNavSucceeded);
    result = RunSearch(query, a, b, QuadCentre(grid, 0, 0), QuadCentre(grid, 3, 0), filter);
    EXPECT_TRUE(uses(result));
}

// Seeded searches over three by three tiles of 1 m quads with seeded holes, on a surface turned
// and moved off the origin: each query's status, node count, corridor and corners, byte for byte.
// The fingerprint was taken when each portal looked its polygon up three times over.
TEST_F(PathSearchTest, SeededQueriesKeepTheirCorridorsAndCornersByteForByte)
{
    // The holes, the ends and so the fingerprint all depend on this one sequence. Adding, dropping
    // or reordering a single call to next changes everything drawn after it.
    uint32_t state = 29;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The unsigned product wraps at 32 bits, as intended. The low bits of such a generator
        // repeat after short periods, and the callers take small remainders, so the lowest eight
        // are dropped.
        return state >> 8;
    };
    NavMeshBuildSettings settings;
    settings.cellSize = 0.5f;
    // Sixteen cells of 0.5 m make 8 m tiles, which must match the cellsPerTile and cellSize given
    // to each grid below.
    settings.tileSize = 16;
    const int32_t surface = Store().CreateSurface(9, settings, Vector3f(5.0f, 1.0f, -3.0f),
        NormalizeSafe(Quaternionf(0.0f, 0.38f, 0.0f, 0.92f)));
    std::vector<NavTestGrid> grids;
    std::vector<NavRef> tiles;
    for (int t = 0; t < 9; ++t)
    {
        NavTestGrid grid;
        grid.tileX = t % 3;
        grid.tileY = t / 3;
        grid.quadsPerSide = 8;
        grid.cellsPerTile = 16;
        grid.cellSize = 0.5f;
        for (int q = 0; q < 64; ++q)
        {
            // About one quad in four becomes a hole, which makes corridors bend and leaves some
            // goals out of reach.
            if (next() % 4 == 0)
                grid.holes.push_back(q);
        }
        tiles.push_back(Attach(MakeGridTile(grid), surface));
        grids.push_back(grid);
    }
    // The nine tiles share one surface, so the frame of the first serves to turn surface
    // coordinates into world positions for all of them.
    const TileSlot* frame = nullptr;
    ASSERT_EQ(Store().ResolveRef(tiles[0], &frame, nullptr), kNavSucceeded);
    const auto pick = [&](NavRef& ref, Vector3f& position) {
        // Draws again until it hits a quad that is not a hole; GridPolygonIndex gives a negative
        // index for a hole.
        for (;;)
        {
            const int t = int(next() % 9);
            const int x = int(next() % 8);
            const int z = int(next() % 8);
            const int polygon = GridPolygonIndex(grids[size_t(t)], x, z);
            if (polygon < 0)
                continue;
            ref = tiles[size_t(t)] | NavRef(polygon);
            // u and v are drawn in separate statements because the order in which function
            // arguments are evaluated is not fixed, and a swap would change the positions.
            const float u = float(next() % 1000) / 1000.0f;
            const float v = float(next() % 1000) / 1000.0f;
            // Keeps the point 0.1 m or more from the quad's edges. Tile 5 is column 2, row 1, so
            // its quad (3, 2) with u = 0.5 gives x = 2 * 8 + 3 + 0.1 + 0.4 = 19.5.
            const Vector3f local(float(t % 3 * 8 + x) + 0.1f + 0.8f * u, 0.0f, float(t / 3 * 8 + z) + 0.1f + 0.8f * v);
            position = NavTileWorldPoint(*frame, local);
            return;
        }
    };
    NavQuery& query = NewQuery(4096);
    const NavAreaFilter filter;
    std::vector<uint8_t> bytes;
    // Appends the object's bytes as they lie in memory, so floats count down to their last bit and
    // 0.0 differs from -0.0. Pass only types without padding, whose bytes would be indeterminate.
    const auto put = [&bytes](const auto& value) {
        const auto* b = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), b, b + sizeof(value));
    };
    int withCorners = 0;
    for (int q = 0; q < 120; ++q)
    {
        NavRef startRef = 0, endRef = 0;
        Vector3f start, end;
        pick(startRef, start);
        pick(endRef, end);
        NavStatus status = query.BeginPathSearch(startRef, endRef, start, end, filter);
        while ((status & kNavRunning) != 0)
            status = query.StepPathSearch(7);
        put(status);
        // The node count is hashed too, so a search that finds the same corridor by visiting other
        // nodes is noticed.
        put(query.MainNodePool()->NodeCount());
        int count = 0;
        put(query.SealPathSearch(&count));
        NavRef path[128];
        put(query.TakeCorridor(path, &count, 128));
        put(count);
        // Only the count entries that were written go in; the rest of the array is uninitialised.
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(path), reinterpret_cast<const uint8_t*>(path + count));
        Vector3f corners[16];
        uint8_t flags[16];
        NavRef refs[16];
        int cornerCount = 0;
        // Sixteen corners at most: a long corridor is cut short, as a crowd agent's is.
        put(query.CornerPath(start, end, path, count, corners, flags, refs, &cornerCount, 16));
        put(cornerCount);
        for (int c = 0; c < cornerCount; ++c)
        {
            put(corners[c]);
            put(flags[c]);
            put(refs[c]);
        }
        withCorners += cornerCount > 2 ? 1 : 0;
    }
    // Keeps the fingerprint from resting on trivial results: more than 40 of the 120 queries must
    // return at least three corners.
    EXPECT_GT(withCorners, 40) << "most corridors turn corners";
    // The hash covers the order and width of everything put, so changing a type, the slice of 7 or
    // an array size can alter it even where the paths stay the same.
    EXPECT_EQ(CityHash64(bytes.data(), bytes.size()), 0x31a8c9ac5f5c7c38ull);
}
