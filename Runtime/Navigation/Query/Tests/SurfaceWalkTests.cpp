/*
 * Checks rays and slides over small grid tiles against results worked out by hand. Each test
 * attaches its tiles to a surface, takes a query and walks from a known quad; default quads are 1
 * m wide, so positions can be read as quads. Most rays go through Walk, which gathers the outputs
 * of one call; refusals and null arrays are tried on the query directly. Sentinels behind the
 * arrays and odd starting counts show writes past the limit and counts left unset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

namespace
{
struct RayCase
{
    RayWalkResult hit{};
    NavStatus status = 0;
    std::vector<NavRef> path;
};

// Runs one ray with a path array one longer than the limit it passes on; the extra slot must keep
// its 0xDEAD. The count starts at -1, so a call that leaves it alone yields an empty path instead
// of a huge size.
RayCase Walk(const NavQuery& query, NavRef start, const Vector3f& a, const Vector3f& b, const NavAreaFilter& filter,
    int maxPath = 16)
{
    RayCase out;
    out.path.assign(size_t(maxPath) + 1, NavRef(0xDEAD));
    int count = -1;
    out.status = query.WalkRay(start, a, b, filter, out.hit, out.path.data(), &count, maxPath);
    EXPECT_EQ(out.path[size_t(maxPath)], NavRef(0xDEAD)) << "nothing written past maxPath";
    out.path.resize(size_t(count < 0 ? 0 : count));
    return out;
}
} // namespace

class SurfaceWalkTest : public NavQueryWorldTest
{
};

TEST_F(SurfaceWalkTest, RaysStopAtTheEndAWallOrAnExcludedPolygon)
{
    NavTestGrid grid;
    grid.quadAreas = {{1, 5}, {2, 3}}; // quad (1, 0) costs 2 below, quad (2, 0) is excluded
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    const NavQuery& query = NewQuery();
    NavAreaFilter filter;
    filter.costPerArea[5] = 2.0f;
    // Bit 3 is the one left out, which shuts out quad (2, 0) with its area 3 while area 5 stays
    // open.
    filter.requiredFlags = ~(1u << 3);
    const NavRef q00 = Quad(tile, grid, 0, 0), q10 = Quad(tile, grid, 1, 0), q20 = Quad(tile, grid, 2, 0);
    struct Case
    {
        const char* name;
        Vector3f a, b;
        // A fraction of the way from a to b, not metres.
        float t;
        Vector3f normal;
        // The polygon the ray ended in and the one behind the edge that stopped it: 0 at a wall,
        // the excluded polygon at a filtered edge, and lastRef again when the ray reaches b.
        NavRef lastRef, nextRef;
        std::vector<NavRef> path;
        float pathCost;
    };
    // In the first wall case x runs from 0.5 to -0.5 and meets the wall x = 0 at t = 0.5; the
    // normal points back to the ray's side.
    const Case cases[] = {
        {"inside the start polygon", Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.7f), 1.0f, Vector3f(), q00, q00,
            {q00}, std::sqrt(0.36f + 0.25f)},
        {"a wall halfway", Vector3f(0.5f, 0, 0.5f), Vector3f(-0.5f, 0, 0.5f), 0.5f, Vector3f(1, 0, 0), q00, 0, {q00},
            0.5f},
        {"a diagonal wall halfway", Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, -0.5f), 0.5f, Vector3f(0, 0, 1), q00, 0,
            {q00}, 0.5f},
        // 3 m long: 1/6 over quad (0, 0) at cost 1, 1/3 over quad (1, 0) at cost 2.
        {"an excluded polygon stops the ray at its edge", Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), 0.5f,
            Vector3f(-1, 0, 0), q10, q20, {q00, q10}, 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RayCase ray = Walk(query, q00, c.a, c.b, filter);
        EXPECT_EQ(ray.status, kNavSucceeded);
        EXPECT_NEAR(ray.hit.t, c.t, 1e-5f);
        ExpectNavPoint(ray.hit.normal, c.normal);
        EXPECT_EQ(ray.hit.lastRef, c.lastRef);
        EXPECT_EQ(ray.hit.nextRef, c.nextRef);
        EXPECT_EQ(ray.path, c.path);
        EXPECT_NEAR(ray.hit.pathCost, c.pathCost, 1e-4f);
    }
    // A path array too short: the walk goes on, the status says so.
    const RayCase cut = Walk(query, q00, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter, 1);
    EXPECT_EQ(cut.status, kNavSucceeded | kNavResultTruncated);
    EXPECT_EQ(cut.path, (std::vector<NavRef>{q00}));
    EXPECT_EQ(cut.hit.nextRef, q20);
    RayWalkResult hit{};
    EXPECT_EQ(query.WalkRay(q00, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter, hit, nullptr, nullptr, 0),
        kNavSucceeded)
        << "no path array asked for, none cut";
}

TEST_F(SurfaceWalkTest, ARayCrossesABorderOnlyWithinTheLinkedPartOfTheEdge)
{
    // The left tile lacks its quad (3, 1): the right tile's 2 m quad (0, 0) meets only quad (3, 0).
    NavTestGrid left;
    // Holes count quads along x first: 7 is 1 * 4 + 3 in this tile of 4 per side, and 2 is 1 * 2 +
    // 0 in the right one of 2 per side.
    left.holes = {7};
    NavTestGrid right;
    right.tileX = 1;
    right.quadsPerSide = 2;
    right.holes = {2};
    const int32_t surface = Surface();
    const NavRef leftTile = Attach(MakeGridTile(left), surface);
    const NavRef rightTile = Attach(MakeGridTile(right), surface);
    const NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    const NavRef big = Quad(rightTile, right, 0, 0);
    // From x = 5 to 3.2 is 1.8 m, with the border at x = 4, 1 m along. At z = 0.5 quad (3, 0) lies
    // across it; at z = 1.5 there is the hole, so that ray stops at 1 / 1.8.
    const RayCase low = Walk(query, big, Vector3f(5, 0, 0.5f), Vector3f(3.2f, 0, 0.5f), filter);
    EXPECT_NEAR(low.hit.t, 1.0f, 1e-6f);
    EXPECT_EQ(low.path, (std::vector<NavRef>{big, Quad(leftTile, left, 3, 0)}));
    const RayCase high = Walk(query, big, Vector3f(5, 0, 1.5f), Vector3f(3.2f, 0, 1.5f), filter);
    EXPECT_NEAR(high.hit.t, 1.0f / 1.8f, 1e-5f) << "the upper half of the edge is a wall";
    EXPECT_EQ(high.hit.nextRef, 0u);
    EXPECT_EQ(high.path, (std::vector<NavRef>{big}));
}

TEST_F(SurfaceWalkTest, ARayOnATurnedSurfaceReportsAWorldNormal)
{
    const Quaternionf quarterTurn(0, 0.7071068f, 0, 0.7071068f); // 90 degrees about y: local +x is world -z
    const NavTestGrid grid;
    const NavRef tile = Attach(MakeGridTile(grid), Surface(Vector3f(10, 0, 0), quarterTurn));
    const NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    // Local (0.5, 0.5) is world (10.5, 0, -0.5); local -x is world +z.
    const RayCase ray = Walk(query, Quad(tile, grid, 0, 0), Vector3f(10.5f, 0, -0.5f), Vector3f(10.5f, 0, 0.5f), filter);
    EXPECT_NEAR(ray.hit.t, 0.5f, 1e-5f);
    // The wall is local x = 0 with local normal +x, which the quarter turn makes world -z; a
    // normal left in tile space would read (1, 0, 0).
    ExpectNavPoint(ray.hit.normal, Vector3f(0, 0, -1), 1e-5f);
}

TEST_F(SurfaceWalkTest, SlidingStopsAtTheWallPointNearestTheTarget)
{
    const NavTestGrid grid;
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    const NavRef q00 = Quad(tile, grid, 0, 0), q10 = Quad(tile, grid, 1, 0);
    struct Case
    {
        const char* name;
        Vector3f a, b;
        Vector3f result;
        std::vector<NavRef> visited;
    };
    // In the second case a straight ray would meet z = 0 a third of the way along, at x = 0.83 in
    // the first quad. The slide goes on to the surface point nearest the target, (1.5, 0, 0), and
    // so visits quad (1, 0) too.
    const Case cases[] = {
        {"within one polygon", Vector3f(0.3f, 0, 0.3f), Vector3f(0.7f, 0, 0.6f), Vector3f(0.7f, 0, 0.6f), {q00}},
        {"beyond the -z wall of the next quad", Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, -1), Vector3f(1.5f, 0, 0),
            {q00, q10}},
        {"into the next quad", Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), {q00, q10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f result;
        NavRef visited[9];
        visited[8] = 0xDEAD;
        int count = -1;
        EXPECT_EQ(query.SlideAlongSurface(q00, c.a, c.b, filter, result, visited, &count, 8), kNavSucceeded);
        ExpectNavPoint(result, c.result);
        EXPECT_EQ(std::vector<NavRef>(visited, visited + count), c.visited);
        EXPECT_EQ(visited[8], NavRef(0xDEAD));
    }
    Vector3f result;
    NavRef visited[1];
    int count = -1;
    // The second case again with room for one reference: the truncation flag joins success instead
    // of replacing it.
    EXPECT_EQ(query.SlideAlongSurface(q00, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, -1), filter, result, visited, &count, 1),
        kNavSucceeded | kNavResultTruncated);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(visited[0], q00) << "the visited polygons are kept from the start";
}

TEST_F(SurfaceWalkTest, WalksRefuseBadStartsAndPositions)
{
    NavTestGrid grid;
    grid.quadAreas = {{0, 3}};
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavLinkParams params;
    params.start = Vector3f(1.5f, 0, 1.5f);
    params.end = Vector3f(2.5f, 0, 2.5f);
    params.up = Vector3f(0, 1, 0);
    params.flags = 1;
    // Gives a live reference of a kind other than polygon, which neither walk may start from.
    const NavRef connection = Store().CreateNavLink(params, 0.5f, 1.0f);
    NavQuery& query = NewQuery();
    NavAreaFilter filter;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const NavRef q11 = Quad(tile, grid, 1, 1);
    struct Case
    {
        const char* name;
        NavRef start;
        Vector3f a, b;
        NavStatus ray, slide;
    };
    // The stale start adds 2 to the bits from 48 up and leaves the rest of a live reference as it
    // was. The infinity sits in y alone, so a check of x and z would let it through.
    const Case cases[] = {
        {"no start", 0, Vector3f(1, 0, 1), Vector3f(2, 0, 2), kNavFailed | kNavBadArgument, kNavFailed | kNavBadArgument},
        {"a stale start", q11 + (NavRef(2) << 48), Vector3f(1, 0, 1), Vector3f(2, 0, 2), kNavFailed | kNavBadArgument,
            kNavFailed | kNavBadArgument},
        {"a connection start", connection, Vector3f(1, 0, 1), Vector3f(2, 0, 2), kNavFailed | kNavBadArgument,
            kNavFailed | kNavBadArgument},
        {"a NaN start position", q11, Vector3f(nan, 0, 1), Vector3f(2, 0, 2), kNavFailed | kNavBadArgument,
            kNavFailed | kNavBadArgument},
        {"an infinite target", q11, Vector3f(1.5f, 0, 1.5f), Vector3f(2, std::numeric_limits<float>::infinity(), 2),
            kNavFailed | kNavBadArgument, kNavFailed | kNavBadArgument},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RayWalkResult hit{};
        NavRef path[4] = {};
        // A value that must not survive: both walks have to set the count to 0 even when they
        // refuse.
        int count = 7;
        EXPECT_EQ(query.WalkRay(c.start, c.a, c.b, filter, hit, path, &count, 4), c.ray);
        EXPECT_EQ(count, 0);
        Vector3f result(9, 9, 9);
        count = 7;
        EXPECT_EQ(query.SlideAlongSurface(c.start, c.a, c.b, filter, result, path, &count, 4), c.slide);
        EXPECT_EQ(count, 0);
    }
    // Quad (0, 0) has area 3 and is shut out by asking for bit 0. Its reference and the positions
    // are well formed, so the status is a plain failure without kNavBadArgument.
    filter.requiredFlags = 1u;
    Vector3f result;
    NavRef visited[4];
    int count = 0;
    EXPECT_EQ(query.SlideAlongSurface(Quad(tile, grid, 0, 0), Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), filter,
                  result, visited, &count, 4),
        kNavFailed)
        << "an excluded start polygon";
}
