/*
 * Checks the queries that look at the surroundings of one polygon: CollectLocalPolys,
 * PolyBoundarySegments and NearestWall. Regular layouts come from grid tiles, while stacked or
 * looped ones are built by LinkedQuadTile, where links are stated by hand. Boundary wraps the
 * segment query and watches the entry past its capacity. Order matters in the boundary and
 * collection tests, which compare results by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

namespace
{
// One flat quad of a hand-made tile, in 1 m cells: its corners (x0, z0)-(x1, z1), its height in
// half-metre cell heights and, per edge (-x, +z, +x, -z), the polygon it links to or -1. Links
// are declared, not derived from the geometry, so stacked and looped layouts are easy to write.
struct LinkedQuad
{
    uint16_t x0, z0, x1, z1, y;
    int links[4];
};

// Builds a tile blob from the quads, giving each its own four vertices. Quads that touch in space
// share no vertex, so their only connection is the declared link. Polygon i of the tile is
// quads[i], which is what the link numbers refer to.
dynamic_array<uint8_t> LinkedQuadTile(const std::vector<LinkedQuad>& quads)
{
    std::vector<uint16_t> vertices;
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;
    for (const LinkedQuad& q : quads)
    {
        const uint16_t base = uint16_t(vertices.size() / 3);
        // The corner order makes side s run from corner s to the next one: side 0 is -x, then +z,
        // +x and -z, the same order as LinkedQuad::links.
        const uint16_t corners[4][2] = {{q.x0, q.z0}, {q.x0, q.z1}, {q.x1, q.z1}, {q.x1, q.z0}};
        for (const auto& c : corners)
        {
            vertices.push_back(c[0]);
            vertices.push_back(q.y);
            vertices.push_back(c[1]);
        }
        // Each polygon takes twelve values: six vertex slots, then six neighbour slots. A quad
        // uses four of each, and the two spare vertex slots hold 0xFFFF.
        for (int s = 0; s < 6; ++s)
            polygons.push_back(s < 4 ? uint16_t(base + s) : uint16_t(0xFFFF));
        // A negative link becomes 0x800F, as do the two spare slots. The s < 4 test comes first
        // and keeps the index inside the four links.
        for (int s = 0; s < 6; ++s)
            polygons.push_back(s < 4 && q.links[s] >= 0 ? uint16_t(q.links[s]) : uint16_t(0x800F));
        flags.push_back(1);
        areas.push_back(0);
    }
    TileBuildInput input;
    // The input holds plain pointers into the local vectors, so the vectors must stay alive and
    // unchanged until WriteTileBlob returns.
    input.meshVertices = vertices.data();
    input.meshVertexCount = int32_t(vertices.size() / 3);
    input.meshPolygons = polygons.data();
    input.polygonFlags = flags.data();
    input.polygonAreas = areas.data();
    input.polygonCount = int32_t(quads.size());
    input.slotsPerPolygon = 6;
    input.boundsMax[0] = 4.0f;
    input.boundsMax[1] = 4.0f;
    input.boundsMax[2] = 4.0f;
    input.cellSize = 1.0f;
    input.cellHeight = 0.5f;
    input.buildTree = true;
    dynamic_array<uint8_t> blob(kMemAI);
    EXPECT_TRUE(WriteTileBlob(input, blob));
    return blob;
}

struct Segment
{
    Vector3f a, b;
    NavRef ref;
};

std::vector<Segment> Boundary(const NavQuery& query, NavRef ref, const NavAreaFilter& filter, bool withRefs,
    NavStatus& outStatus, int maxSegments = 32)
{
    // A segment takes six floats, its two end points. One extra segment at the end shows whether
    // the query wrote past maxSegments.
    std::vector<float> points(size_t(maxSegments + 1) * 6, -99.0f);
    std::vector<NavRef> refs(size_t(maxSegments + 1), NavRef(0xDEAD));
    int count = -1;
    outStatus = query.PolyBoundarySegments(ref, filter, points.data(), withRefs ? refs.data() : nullptr, &count, maxSegments);
    EXPECT_EQ(points[size_t(maxSegments) * 6], -99.0f) << "nothing written past maxSegments";
    EXPECT_EQ(refs[size_t(maxSegments)], NavRef(0xDEAD));
    std::vector<Segment> out;
    // A count still at -1 skips the loop, so a query that wrote nothing yields an empty list.
    for (int i = 0; i < count; ++i)
        out.push_back({Vector3f(&points[size_t(i) * 6]), Vector3f(&points[size_t(i) * 6 + 3]), withRefs ? refs[size_t(i)] : 0});
    return out;
}
} // namespace

class LocalNeighbourhoodTest : public NavQueryWorldTest
{
};

TEST_F(LocalNeighbourhoodTest, TheUpperFloorOfAHelixIsLeftOutWhereItCoversTheLowerOne)
{
    // A (y 0) -> B (y 0.5) -> C (y 1) -> D (y 1.5) -> E (y 2), E right above A.
    const NavRef tile = Attach(LinkedQuadTile({
                                   {0, 0, 1, 1, 0, {-1, -1, 1, -1}}, // A
                                   {1, 0, 2, 1, 1, {0, 2, -1, -1}},  // B
                                   {1, 1, 2, 2, 2, {3, -1, -1, 1}},  // C
                                   {0, 1, 1, 2, 3, {-1, -1, 2, 4}},  // D
                                   {0, 0, 1, 1, 4, {-1, 3, -1, -1}}, // E
                               }),
        Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    struct Case
    {
        const char* name;
        float radius;
        int maxResult;
        NavStatus status;
        std::vector<NavRef> refs, parents;
    };
    // The polygon index sits in the low bits of a reference, so the tile's reference also names
    // polygon 0, and tile | 2 names C.
    const NavRef a = tile, b = tile | 1, c = tile | 2, d = tile | 3;
    // Parents run in step with refs, and the start has parent 0. With radius 0.5 the portal to B
    // at x = 1 is exactly in reach of the centre (0.5, 0.5), while the portal from B to C comes no
    // nearer than (1, 1), about 0.71 away.
    const Case cases[] = {
        {"everything in reach: E overlaps A", 5.0f, 8, kNavSucceeded, {a, b, c, d}, {0, a, b, c}},
        {"a radius that reaches only the first portal", 0.5f, 8, kNavSucceeded, {a, b}, {0, a}},
        {"room for two", 5.0f, 2, kNavSucceeded | kNavResultTruncated, {a, b}, {0, a}},
        {"room for none", 5.0f, 0, kNavSucceeded | kNavResultTruncated, {}, {}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Eight results at most plus one guard entry, which is placed at maxResult for each case.
        NavRef refs[9], parents[9];
        refs[k.maxResult] = 0xDEAD;
        int count = -1;
        EXPECT_EQ(query.CollectLocalPolys(a, Vector3f(0.5f, 0, 0.5f), k.radius, filter, refs, parents, &count, k.maxResult),
            k.status);
        EXPECT_EQ(std::vector<NavRef>(refs, refs + count), k.refs);
        EXPECT_EQ(std::vector<NavRef>(parents, parents + count), k.parents);
        EXPECT_EQ(refs[k.maxResult], NavRef(0xDEAD));
    }
    // Starts at 5 to show that a refused call resets the count to 0.
    int count = 5;
    NavRef refs[2];
    EXPECT_EQ(query.CollectLocalPolys(a + (NavRef(1) << 48), Vector3f(0.5f, 0, 0.5f), 1, filter, refs, nullptr, &count, 2),
        kNavFailed | kNavBadArgument);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(query.CollectLocalPolys(a, Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0.5f), 1, filter, refs,
                  nullptr, &count, 2),
        kNavFailed | kNavBadArgument);
}

TEST_F(LocalNeighbourhoodTest, AnEdgeWithTwoPartialLinksSplitsIntoTwoPortalsAndThreeWalls)
{
    NavTestGrid big;
    // One quad covers the whole 4 m tile, so its +x edge is a single edge of 4 m.
    big.quadsPerSide = 1;
    // Column x = 0 of the right tile keeps only its quads at z in [1, 1.5] and [2.5, 3].
    NavTestGrid right;
    right.tileX = 1;
    right.quadsPerSide = 8;
    // Quads are 0.5 m wide and numbered z * 8 + x, so these multiples of 8 are column x = 0
    // without rows 2 and 5.
    right.holes = {0, 8, 24, 32, 48, 56};
    const int32_t surface = Surface();
    const NavRef bigTile = Attach(MakeGridTile(big), surface);
    const NavRef rightTile = Attach(MakeGridTile(right), surface);
    const NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    NavStatus status = 0;
    const std::vector<Segment> all = Boundary(query, bigTile, filter, true, status);
    EXPECT_EQ(status, kNavSucceeded);
    // Edges -z, -x and +z are tile sides without neighbours: whole walls. Then the +x edge, run
    // from z 4 to z 0: each portal, then the wall before it, then the wall after the last.
    ASSERT_EQ(all.size(), 8u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(all[size_t(i)].ref, 0u);
    const NavRef upper = Quad(rightTile, right, 0, 5), lower = Quad(rightTile, right, 0, 2);
    struct Expected
    {
        float z0, z1;
        NavRef ref;
    };
    // Each portal precedes the wall between it and the previous one: portal 3 to 2.5, wall 4 to 3,
    // portal 1.5 to 1, wall 2.5 to 1.5, and last the rest from 1 to 0.
    const Expected plusX[] = {{3.0f, 2.5f, upper}, {4.0f, 3.0f, 0}, {1.5f, 1.0f, lower}, {2.5f, 1.5f, 0}, {1.0f, 0.0f, 0}};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const Segment& s = all[size_t(3 + i)];
        ExpectNavPoint(s.a, Vector3f(4, 0, plusX[i].z0), 0.02f);
        ExpectNavPoint(s.b, Vector3f(4, 0, plusX[i].z1), 0.02f);
        EXPECT_EQ(s.ref, plusX[i].ref);
    }
    const std::vector<Segment> walls = Boundary(query, bigTile, filter, false, status);
    // Eight segments less the two portals. The gaps between the portals stay separate walls.
    EXPECT_EQ(walls.size(), 6u) << "the same walls without the portals";
    const std::vector<Segment> cut = Boundary(query, bigTile, filter, true, status, 2);
    EXPECT_EQ(status, kNavSucceeded | kNavResultTruncated);
    EXPECT_EQ(cut.size(), 2u);
}

TEST_F(LocalNeighbourhoodTest, AnExcludedNeighbourIsAWallOnlyWhenPortalsAreNotAskedFor)
{
    NavTestGrid grid;
    grid.quadAreas = {{1, 3}}; // quad (1, 0)
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    const NavQuery& query = NewQuery();
    NavAreaFilter filter;
    // Clearing bit 3 shuts out the quad given area 3, while the neighbour on the +z side still
    // passes and so is missing from the walls below.
    filter.requiredFlags = ~(1u << 3);
    NavStatus status = 0;
    const std::vector<Segment> walls = Boundary(query, Quad(tile, grid, 0, 0), filter, false, status);
    // From the edge -z (last vertex to vertex 0): -z, -x, then +x towards the excluded quad.
    ASSERT_EQ(walls.size(), 3u);
    ExpectNavPoint(walls[2].a, Vector3f(1, 0, 1));
    ExpectNavPoint(walls[2].b, Vector3f(1, 0, 0));
    const std::vector<Segment> all = Boundary(query, Quad(tile, grid, 0, 0), filter, true, status);
    // With references asked for, all four edges are listed: two walls with reference 0 and two
    // portals.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].ref, 0u);
    EXPECT_EQ(all[1].ref, 0u);
    EXPECT_EQ(all[2].ref, Quad(tile, grid, 0, 1));
    EXPECT_EQ(all[3].ref, Quad(tile, grid, 1, 0)) << "a portal to the excluded polygon, with its reference";
}

TEST_F(LocalNeighbourhoodTest, TheNearestWallOfASquareRoom)
{
    const NavTestGrid grid;
    const NavRef tile = Attach(MakeGridTile(grid), Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    float distance = 0.0f;
    Vector3f point, normal;
    uint32_t flags = 0;
    // The centre of the 4 m room is 2 m from all four walls, so any of them may win. The test
    // therefore compares the normal with the direction from the returned point and does not fix
    // the point.
    ASSERT_EQ(query.NearestWall(Quad(tile, grid, 1, 1), Vector3f(2, 0, 2), filter, distance, point, normal, &flags),
        kNavSucceeded);
    EXPECT_NEAR(distance, 2.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-5f);
    EXPECT_EQ(normal.y, 0.0f);
    ExpectNavPoint(normal, (Vector3f(2, 0, 2) - point) / 2.0f);
    EXPECT_EQ(flags, 1u);
    // The distances from here are 1.5 to x = 0, 2.5 to x = 4, 2.25 to z = 0 and 1.75 to z = 4, so
    // the answer is unique. The null flags pointer must be accepted too.
    ASSERT_EQ(query.NearestWall(Quad(tile, grid, 1, 2), Vector3f(1.5f, 0, 2.25f), filter, distance, point, normal, nullptr),
        kNavSucceeded);
    EXPECT_NEAR(distance, 1.5f, 1e-5f);
    ExpectNavPoint(point, Vector3f(0, 0, 2.25f));
    ExpectNavPoint(normal, Vector3f(1, 0, 0));
    // From a point on the wall line the edge's own inward side.
    ASSERT_EQ(query.NearestWall(Quad(tile, grid, 0, 1), Vector3f(0, 0, 1.5f), filter, distance, point, normal, nullptr),
        kNavSucceeded);
    // At distance 0 the direction from wall to centre has no length and cannot be normalized, so
    // the normal has to come from the edge.
    EXPECT_NEAR(distance, 0.0f, 1e-6f);
    ExpectNavPoint(normal, Vector3f(1, 0, 0));
}

TEST_F(LocalNeighbourhoodTest, WithoutAWallInReachTheDistanceIsTheRootOfTheLargestFloat)
{
    // Two quads linked to each other on every edge: nothing is a wall.
    const NavRef tile = Attach(LinkedQuadTile({
                                   {0, 0, 1, 1, 0, {1, 1, 1, 1}},
                                   {1, 0, 2, 1, 0, {0, 0, 0, 0}},
                               }),
        Surface());
    NavQuery& query = NewQuery();
    const NavAreaFilter filter;
    float distance = 0.0f;
    // Starts as (5, 5, 5) so that the zero normal expected below must have been written by the
    // query.
    Vector3f point, normal(5, 5, 5);
    ASSERT_EQ(query.NearestWall(tile, Vector3f(0.5f, 0, 0.5f), filter, distance, point, normal, nullptr), kNavSucceeded);
    // Exact equality is intended: the search distance keeps its starting value, the largest float,
    // and its square root is returned.
    EXPECT_EQ(distance, std::sqrt(std::numeric_limits<float>::max()));
    EXPECT_EQ(point, Vector3f(0.5f, 0, 0.5f)) << "no hit: the centre";
    EXPECT_EQ(normal, Vector3f(0, 0, 0));
    // A changed high part makes the reference stale, which must be refused and not reported as a
    // search without a wall.
    EXPECT_EQ(query.NearestWall(tile + (NavRef(1) << 48), Vector3f(0.5f, 0, 0.5f), filter, distance, point, normal, nullptr),
        kNavFailed | kNavBadArgument);
}
