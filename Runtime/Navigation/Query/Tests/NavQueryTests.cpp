/*
 * Attaches small tiles built in memory to a store and checks which polygons the queries find, in
 * what batches, and at what points and heights. The fixture creates one store and one query object
 * on first use and holds the tile blobs until both are gone. A test creates a surface, attaches
 * tiles to it and then queries in world space. Most expected values are worked out by hand, while
 * one randomised test compares the search with a scan over every polygon in the box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/PolyBatchVisitor.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
// Records what a box query delivers. Each call adds one entry to batches and one to tiles, so a
// tile delivered in two batches appears twice in tiles, while found joins the refs of all batches
// in the order they arrive.
class BatchRecorder : public PolyBatchVisitor
{
public:
    void Process(const TileSlot& tile, const NavRef* refs, const TilePolygon* const*, int count) override
    {
        batches.push_back(count);
        tiles.push_back(tile.tileHeader->tileX);
        for (int i = 0; i < count; ++i)
            found.push_back(refs[i]);
    }
    std::vector<int> batches;
    std::vector<int> tiles;
    std::vector<NavRef> found;
};

// A store whose blobs the test keeps; "AI" is back where it was at the end.
class NavQueryTest : public testing::Test
{
protected:
    void SetUp() override { m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI); }

    void TearDown() override
    {
        // The query was built on a pointer to the store, and the store was given pointers into the
        // blobs, so they go in that order. The blobs made here carry the kMemAI label and must be
        // released before the live bytes are compared.
        delete m_Query;
        delete m_Store;
        m_Blobs.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }

    NavMeshTileStore& Store()
    {
        if (m_Store == nullptr)
            m_Store = new NavMeshTileStore();
        return *m_Store;
    }

    NavQuery& Query()
    {
        if (m_Query == nullptr)
            m_Query = new NavQuery(&Store(), 128);
        return *m_Query;
    }

    // With the default position and rotation, local and world coordinates are the same. Tests that
    // pass a placement rely on the queries to convert between the two.
    int32_t Surface(const NavMeshBuildSettings& settings, const Vector3f& position = Vector3f(0, 0, 0),
        const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        return Store().CreateSurface(4, settings, position, rotation);
    }

    NavRef Attach(dynamic_array<uint8_t> blob, int32_t surface)
    {
        // The blob moves into the fixture first, so that the address given to the store belongs to
        // memory that outlives the store. If attaching fails, the expectation is recorded and the
        // test goes on.
        m_Blobs.emplace_back(std::move(blob));
        NavRef ref = 0;
        EXPECT_EQ(Store().AttachTile(m_Blobs.back().data(), int32_t(m_Blobs.back().size()), 0, surface, &ref),
            kNavSucceeded);
        return ref;
    }

    int64_t m_AIAtStart = 0;
    NavMeshTileStore* m_Store = nullptr;
    NavQuery* m_Query = nullptr;
    std::vector<dynamic_array<uint8_t>> m_Blobs;
};

// A tile edge is 8 cells of 0.5, which is 4 units, so a square of size 4 fills one tile.
NavMeshBuildSettings SmallTiles()
{
    NavMeshBuildSettings settings;
    settings.cellSize = 0.5f;
    settings.tileSize = 8;
    return settings;
}

// A tile of one square polygon from (x0, z0) to (x0 + size, z0 + size) at height y, written in
// cells of 1; the tile's grid position is (tileX, tileY).
dynamic_array<uint8_t> SquareTile(int32_t tileX, int32_t tileY, float x0, float z0, float y, int size,
    bool buildTree = true, uint32_t flags = 1)
{
    // The corners run (0, 0), (0, size), (size, size), (size, 0) in x-z, counted in cells from the
    // lower bounds. Cells are 1 wide, so these are also units.
    const std::vector<uint16_t> vertices = {0, 0, 0, 0, 0, uint16_t(size), uint16_t(size), 0, uint16_t(size),
        uint16_t(size), 0, 0};
    const std::vector<uint16_t> polygon = {0, 1, 2, 3, 0xFFFF, 0xFFFF, 0x800F, 0x800F, 0x800F, 0x800F, 0x800F, 0x800F};
    const uint8_t area = 0;
    TileBuildInput input;
    // The input holds plain pointers to the locals and to the flags parameter, so the blob has to
    // be written before this function returns.
    input.meshVertices = vertices.data();
    input.meshVertexCount = 4;
    input.meshPolygons = polygon.data();
    input.polygonFlags = &flags;
    input.polygonAreas = &area;
    input.polygonCount = 1;
    input.slotsPerPolygon = 6;
    input.tileX = tileX;
    input.tileY = tileY;
    input.boundsMin[0] = x0;
    input.boundsMin[1] = y;
    input.boundsMin[2] = z0;
    input.boundsMax[0] = x0 + float(size);
    input.boundsMax[1] = y + 1.0f;
    input.boundsMax[2] = z0 + float(size);
    input.cellSize = 1.0f;
    input.cellHeight = 1.0f;
    input.buildTree = buildTree;
    dynamic_array<uint8_t> blob(kMemAI);
    EXPECT_TRUE(WriteTileBlob(input, blob));
    return blob;
}
} // namespace

TEST_F(NavQueryTest, TheDefaultTileEdgeDecidesWhichTileColumnsABoxVisits)
{
    const NavMeshBuildSettings defaults; // tile edge 256 / 6 = 42.666668
    const int32_t surface = Surface(defaults);
    // Column -1 ends at x = 0, inside the second box only.
    Attach(SquareTile(-1, 0, -42.0f, 0.0f, 0.0f, 42, false), surface);
    Attach(SquareTile(0, 0, 0.0f, 0.0f, 0.0f, 42, false), surface);
    struct Case
    {
        float minX, maxX;
        std::vector<int> tiles;
    };
    // The edge is about 42.67, so a minimum of 0 falls in column 0, while -0.5 falls in column -1
    // and brings in the left tile too.
    const Case cases[] = {{0.0f, 1.0f, {0}}, {-0.5f, 1.0f, {-1, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.minX);
        BatchRecorder recorder;
        // The box is passed as a centre and half sizes: -0.5 to 1 becomes 0.25 and 0.75.
        Store().CollectPolysInBox(-1, Vector3f((c.minX + c.maxX) / 2, 0.5f, 1.0f),
            Vector3f((c.maxX - c.minX) / 2, 0.5f, 0.5f), recorder);
        EXPECT_EQ(recorder.tiles, c.tiles);
    }
}

TEST_F(NavQueryTest, AQueryForOneAgentTypeIgnoresSurfacesOfAnother)
{
    NavMeshBuildSettings settings = SmallTiles();
    const int32_t humanoid = Surface(settings);
    Attach(MakeGridTile(NavTestGrid{}), humanoid);
    BatchRecorder three;
    // Both queries use the same box. The hit for type 0 below shows that this one comes back empty
    // because of the agent type and not because the box misses the tile.
    Store().CollectPolysInBox(3, Vector3f(2, 0, 2), Vector3f(1, 1, 1), three);
    EXPECT_TRUE(three.found.empty());
    BatchRecorder zero;
    Store().CollectPolysInBox(0, Vector3f(2, 0, 2), Vector3f(1, 1, 1), zero);
    EXPECT_FALSE(zero.found.empty());
}

TEST_F(NavQueryTest, FortyOverlappingPolygonsComeInBatchesOf32And8WithOrWithoutATree)
{
    for (const bool tree : {true, false})
    {
        SCOPED_TRACE(tree);
        NavTestGrid grid;
        grid.quadsPerSide = 8;
        // Removes the last three rows of the 8 by 8 grid, 24 quads, which leaves 40 polygons: a
        // full batch of 32 and a rest of 8.
        grid.holes = {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
        grid.buildTree = tree;
        NavMeshBuildSettings settings = SmallTiles();
        const int32_t surface = Surface(settings);
        const NavRef tile = Attach(MakeGridTile(grid), surface);
        BatchRecorder recorder;
        Store().CollectPolysInBox(-1, Vector3f(2, 0.5f, 2), Vector3f(3, 1, 3), recorder);
        EXPECT_EQ(recorder.batches, (std::vector<int>{32, 8}));
        ASSERT_EQ(recorder.found.size(), 40u);
        // The order of the refs may differ with and without a tree, so they are sorted first. The
        // polygon index sits in the low bits of a ref, so the sorted list must be the tile's ref
        // with 0 to 39.
        std::vector<NavRef> sorted = recorder.found;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(sorted[size_t(i)], tile | NavRef(i));
        // Both passes use the same store and the same grid position. Without this the second pass
        // would find the first tile's polygons as well.
        Store().DeleteSurface(surface);
        Store().DetachTile(tile, surface, nullptr, nullptr);
    }
}

TEST_F(NavQueryTest, NearestPolyPrefersThePolygonThePointIsAbove)
{
    NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 4;
    const int32_t surface = Surface(settings);
    const NavRef upper = Attach(SquareTile(0, 0, 0.0f, 0.0f, 3.0f, 4), surface);
    const NavRef lower = Attach(SquareTile(1, 0, 4.0f, 0.0f, 0.0f, 4), surface);
    const NavAreaFilter filter;
    NavRef found = 0;
    Vector3f point;
    // Above the upper square's edge region, 0.2 from the lower square beside it.
    const Vector3f center(3.8f, 3.5f, 2.0f);
    // The upper square is 0.5 straight below the centre, while the lower one is about 3.5 away,
    // nearly all of it in y.
    Query().NearestPoly(center, Vector3f(2, 4, 2), filter, &found, &point);
    EXPECT_EQ(found, upper);
    EXPECT_FLOAT_EQ(point.y, 3.0f);
    // Too short in y to reach the upper surface's point: the nearer of the others.
    Query().NearestPoly(Vector3f(3.8f, 0.2f, 2.0f), Vector3f(2, 0.3f, 2), filter, &found, &point);
    EXPECT_EQ(found, lower);
    EXPECT_FLOAT_EQ(point.x, 4.0f);
    // This box reaches both squares. The upper is 2.8 above the point and the lower about 0.28
    // away, and the store's search returns the nearer one although the point lies within the upper
    // square's outline.
    EXPECT_EQ(Store().NearestPolyForAgentType(0, Vector3f(3.8f, 0.2f, 2.0f), Vector3f(2, 4, 2), &point), lower);
}

// The search skips polygons by their bounds; it must still pick what testing every polygon of the
// box picks, over floors stacked in y, holes, a slope and a tilted surface, with boxes too short
// in y to reach a floor and boxes reaching past the tiles.
TEST_F(NavQueryTest, NearestPolyPicksWhatTestingEveryPolygonInTheBoxPicks)
{
    const int32_t ground = Surface(SmallTiles());
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 2; ++x)
        {
            NavTestGrid grid;
            grid.tileX = x;
            grid.tileY = z;
            grid.slopeCellsPerQuad = x == 1 && z == 0 ? 1 : 0;
            grid.holes = x == 0 && z == 1 ? std::vector<int>{5, 6, 9} : std::vector<int>{};
            Attach(MakeGridTile(grid), ground);
        }
    NavTestGrid upper;
    upper.baseHeight = 1.5f;
    Attach(MakeGridTile(upper), Surface(SmallTiles(), Vector3f(1.0f, 0.0f, 1.0f)));
    // Tilted 20 degrees about x.
    Attach(MakeGridTile(NavTestGrid()), Surface(SmallTiles(), Vector3f(6.0f, 0.5f, 2.0f),
                                            Quaternionf(0.1736482f, 0.0f, 0.0f, 0.9848078f)));

    // The seed is fixed, so the trial number in a failure message points to the same box when the
    // test is run again.
    std::mt19937 random(0x51A7);
    std::uniform_real_distribution<float> across(-1.0f, 11.0f);
    std::uniform_real_distribution<float> up(-1.0f, 3.0f);
    std::uniform_real_distribution<float> reach(0.1f, 3.0f);
    const NavAreaFilter filter;
    for (int trial = 0; trial < 600; ++trial)
    {
        const Vector3f center(across(random), up(random), across(random));
        // The y reach is halved, to between 0.05 and 1.5, so that many boxes stop short of a
        // floor.
        const Vector3f extents(reach(random), reach(random) * 0.5f, reach(random));
        // Every polygon of the box, in the order the search visits them.
        NavRef refs[256];
        int count = 0;
        Query().CollectPolysInBox(center, extents, filter, refs, &count, 256);
        // Two candidates are kept apart: over for polygons whose outline contains the centre,
        // beside for the rest. A polygon beside the centre may be nearer and still lose to one
        // over it.
        struct Best
        {
            float distance = std::numeric_limits<float>::max();
            NavRef ref = 0;
            Vector3f point;
        } over, beside;
        for (int i = 0; i < count; ++i)
        {
            const TileSlot* tile = nullptr;
            const TilePolygon* polygon = nullptr;
            ASSERT_EQ(Store().ResolveRef(refs[i], &tile, &polygon), kNavSucceeded);
            // Distances are measured in the tile's own space, and only a new best is converted to
            // world space. Moving and rotating a surface does not change lengths.
            const Vector3f local = NavTileLocalPoint(*tile, center);
            bool inside = false;
            Vector3f point = NearestOutlinePoint(*tile, *polygon, local, inside);
            // For a centre inside the outline the point still has the centre's height, so the
            // surface height must replace y before the distance is taken.
            Query().SurfaceHeightLocal(refs[i], point, point.y);
            Best& best = inside ? over : beside;
            // The strict comparison keeps the first of two equal distances, so ties depend on the
            // refs arriving in the order the search visits them.
            if (SqrMagnitude(point - local) < best.distance)
                best = Best{SqrMagnitude(point - local), refs[i], NavTileWorldPoint(*tile, point)};
        }
        const AABB box(center, extents);
        // Only the best of each kind is tested against the box. If the best polygon over the
        // centre has its point outside, the choice passes to the best one beside it, not to a
        // second one over it, and if that fails too nothing is expected.
        const Best* expected = over.ref != 0 && box.Contains(over.point)       ? &over
                               : beside.ref != 0 && box.Contains(beside.point) ? &beside
                                                                              : nullptr;
        NavRef found = 0;
        Vector3f point;
        Query().NearestPoly(center, extents, filter, &found, &point);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        ASSERT_EQ(found, expected != nullptr ? expected->ref : 0u);
        if (expected != nullptr)
        {
            EXPECT_EQ(point, expected->point);
        }
    }
}

TEST_F(NavQueryTest, APolygonMissingEveryRequiredFlagIsNeverReturned)
{
    const int32_t surface = Surface(SmallTiles());
    Attach(SquareTile(0, 0, 0.0f, 0.0f, 0.0f, 4, true, 2u), surface);
    NavAreaFilter filter;
    filter.requiredFlags = 1u;
    // Preset to a value that is not 0, to show that a search without a result clears the ref while
    // it leaves the point alone.
    NavRef found = 123;
    Vector3f point(9, 9, 9);
    Query().NearestPoly(Vector3f(1, 0, 1), Vector3f(2, 2, 2), filter, &found, &point);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(point, Vector3f(9, 9, 9)) << "the point is written only when a polygon was found";
    // The polygon has flag 2. It shares no bit with 1 and is rejected, but shares one with 3, and
    // one common bit is enough.
    filter.requiredFlags = 3u;
    Query().NearestPoly(Vector3f(1, 0, 1), Vector3f(2, 2, 2), filter, &found, &point);
    EXPECT_NE(found, 0u);
    NavRef refs[4];
    int count = 0;
    filter.requiredFlags = 1u;
    Query().CollectPolysInBox(Vector3f(1, 0, 1), Vector3f(2, 2, 2), filter, refs, &count, 4);
    EXPECT_EQ(count, 0);
}

TEST_F(NavQueryTest, DetailHeightsTakeTheTriangleWithinItsToleranceAndTheNearestEdgeBeyond)
{
    // A sloped grid tile: quad (0, 0) rises from y 0 at x 0 to y 1 at x 2.
    NavTestGrid grid;
    grid.quadsPerSide = 2;
    grid.cellsPerTile = 4;
    grid.cellSize = 1.0f;
    grid.cellHeight = 0.5f;
    // Two cells of 0.5 make a rise of 1 over a quad 2 units wide, so height is x / 2 on the first
    // quad.
    grid.slopeCellsPerQuad = 2;
    NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 4;
    const NavRef tile = Attach(MakeGridTile(grid), Surface(settings));
    const TileSlot* slot = Store().TileOfRef(tile);
    struct Case
    {
        const char* name;
        Vector3f point;
        bool inTriangle;
        float height;
    };
    // The quad's fan triangles are (0, 1, 2) and (0, 2, 3); its diagonal runs from (0, 0) to (2, 2).
    const Case cases[] = {
        {"on the diagonal, u + v = 1", Vector3f(1.0f, 0, 1.0f), true, 0.5f},
        {"0.00005 outside the outline", Vector3f(-0.00005f, 0, 1.0f), true, 0.0f},
        {"well outside: the nearest detail edge", Vector3f(-1.0f, 0, 1.0f), false, 0.0f},
        {"beyond +x: the nearest edge's height", Vector3f(3.0f, 0, 1.0f), false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float height = -7.0f;
        // The point at x = 3 lies past quad 0, and only that polygon is asked, so it misses. The
        // nearest edge is then the one at x = 2, with height 1.
        EXPECT_EQ(DetailHeightInTriangles(*slot, 0, c.point, height), c.inTriangle);
        if (c.inTriangle)
        {
            EXPECT_NEAR(height, c.height, 1e-4f);
        }
        else
        {
            EXPECT_NEAR(DetailHeightFromNearestEdge(*slot, 0, c.point), c.height, 1e-5f);
        }
    }
}

TEST_F(NavQueryTest, NearestPointsOnAPolygonAndItsOutline)
{
    // A single quad covers the 4 by 4 tile, so the height is x / 4 all over. The tile's ref serves
    // as the polygon's ref, since the polygon index is 0.
    NavTestGrid grid;
    grid.quadsPerSide = 1;
    grid.cellsPerTile = 4;
    grid.cellSize = 1.0f;
    grid.cellHeight = 0.5f;
    grid.slopeCellsPerQuad = 2; // y from 0 at x 0 to 1 at x 4
    NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 4;
    const NavRef polygon = Attach(MakeGridTile(grid), Surface(settings));
    Vector3f out;
    ASSERT_EQ(Query().NearestPointOnOutline(polygon, Vector3f(2, 5, 2), out), kNavSucceeded);
    EXPECT_EQ(out, Vector3f(2, 5, 2)) << "an inside point is unchanged, its height included";
    ASSERT_EQ(Query().NearestPointOnPoly(polygon, Vector3f(2, 5, 2), out), kNavSucceeded);
    EXPECT_NEAR(out.y, 0.5f, 1e-5f);
    // x = 6 is beyond the quad and is pulled back to the edge at x = 4, where the surface is 1
    // high.
    ASSERT_EQ(Query().NearestPointOnPoly(polygon, Vector3f(6, 5, 2), out), kNavSucceeded);
    EXPECT_NEAR(out.x, 4.0f, 1e-5f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
    ASSERT_EQ(Query().DropPointOntoPoly(out, polygon, Vector3f(1, 9, 3)), kNavSucceeded);
    EXPECT_NEAR(out.y, 0.25f, 1e-5f);
    EXPECT_EQ(Query().NearestPointOnPoly(0, Vector3f(), out), kNavFailed | kNavBadArgument);
    // Changing the upper bits gives a ref that no longer resolves. The call reports failure, yet
    // the position passed in is still written to the output.
    EXPECT_EQ(Query().DropPointOntoPoly(out, polygon + (NavRef(1) << 48), Vector3f(1, 2, 3)), kNavFailed | kNavBadArgument);
    EXPECT_EQ(out, Vector3f(1, 2, 3));
}

TEST_F(NavQueryTest, APolygonOfARotatedSurfaceReportsItsRotatedUpAxis)
{
    // A quarter turn about x, as 0.7071068 is the sine and cosine of 45 degrees, half the angle.
    // It takes local +y to world +z and local +z to world -y.
    const int32_t turned = Surface(SmallTiles(), Vector3f(0, 0, 0), Quaternionf(0.7071068f, 0, 0, 0.7071068f));
    const NavRef polygon = Attach(SquareTile(0, 0, 0.0f, 0.0f, 0.0f, 4), turned);
    Vector3f up;
    ASSERT_EQ(Query().PolyUpAxis(polygon, up), kNavSucceeded);
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    EXPECT_NEAR(up.y, 0.0f, 1e-6f);
    EXPECT_NEAR(up.z, 1.0f, 1e-6f);
    // Queries go through the placement: local (1, 0, 1) lies at world (1, -1, 0).
    NavRef found = 0;
    Vector3f point;
    const NavAreaFilter filter;
    // The centre is 0.2 off the turned polygon along world z, so the nearest point has z = 0 and
    // comes back in world coordinates.
    Query().NearestPoly(Vector3f(1.0f, -1.0f, 0.2f), Vector3f(0.5f, 0.5f, 0.5f), filter, &found, &point);
    EXPECT_EQ(found, polygon);
    EXPECT_NEAR(point.x, 1.0f, 1e-5f);
    EXPECT_NEAR(point.y, -1.0f, 1e-5f);
    EXPECT_NEAR(point.z, 0.0f, 1e-5f);
}

TEST_F(NavQueryTest, SmallMainPoolsStillGetOneBucket)
{
    for (const int nodes : {1, 2, 3, 4, 4096})
    {
        SCOPED_TRACE(nodes);
        // This query lives for one pass of the loop, so it is gone before TearDown deletes the
        // store it was built on.
        NavQuery query(&Store(), nodes);
        ASSERT_NE(query.MainNodePool(), nullptr);
        // There is one bucket for every four nodes but never fewer than one: 4096 nodes give 1024,
        // while 1 to 4 nodes give 1. The local pool keeps its 64 nodes and 32 buckets whatever
        // size is asked for.
        EXPECT_EQ(query.MainNodePool()->BucketCount(), nodes < 8 ? 1 : (nodes / 4));
        EXPECT_NE(query.MainNodePool()->GetNode(42), nullptr);
        EXPECT_EQ(query.LocalNodePool()->Capacity(), 64);
        EXPECT_EQ(query.LocalNodePool()->BucketCount(), 32);
    }
    // With no nodes there is no main pool at all, so callers must expect null here, but the local
    // pool still exists.
    NavQuery none(&Store(), 0);
    EXPECT_EQ(none.MainNodePool(), nullptr);
    EXPECT_NE(none.LocalNodePool(), nullptr);
}
