/*
 * Builds tiles from hand-placed shapes through the real chain and checks the blobs by their size,
 * their bytes or the polygons read back from them. A ShapeScene gathers sources, Configure turns
 * their joint bounds into a configuration and a tile list, and Build returns a reference to the
 * blob kept in the scene's results. Sources and settings therefore have to be in place before
 * Configure, and Configure before Build. Summarise validates a blob and copies its polygons into
 * plain values. A blob of exactly sizeof(TileHeader) stands for an empty tile. The configuration
 * and detail limit tests call their functions directly, without a scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Navigation/Building/DetailMesh.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/Tests/ShapeScene.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"
#include "Runtime/Navigation/Building/Runtime/TriangleMeshGeometry.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

namespace
{
using namespace NavBuild;

// What a built tile holds, read through the tile format's own checks.
struct TileSummary
{
    int32_t polygons = 0;
    // The extents start inside out, so the first corner replaces both ends; a tile without
    // polygons keeps its minimum above its maximum.
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    // Measured in plan, in x and z, so a slope counts with its footprint and not its surface.
    float area = 0.0f;
    // Entry i of areas, flags and outlines belongs to the same polygon.
    std::vector<uint8_t> areas;
    std::vector<uint32_t> flags;
    // The polygons' corners in x, z, for point tests.
    std::vector<std::vector<std::pair<float, float>>> outlines;

    // True when some polygon contains the point in plan, whatever its height. Each outline gets an
    // even-odd test: the point is inside when a ray towards greater x crosses an odd number of
    // edges.
    bool Covers(float x, float z) const
    {
        for (const auto& outline : outlines)
        {
            bool inside = false;
            // j trails i by one corner and starts at the last, so the closing edge is tested too.
            for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
            {
                const auto& a = outline[i];
                const auto& b = outline[j];
                // The strict comparison counts a corner lying exactly at z for one side only, and
                // it skips edges of constant z, so the division never meets 0. For a = (0, 0), b =
                // (4, 8) and z = 2 the crossing is at 4 * 2 / 8 = 1, so a point at x = 0.5 toggles
                // and one at x = 1.5 does not.
                if ((a.second > z) != (b.second > z) && x < (b.first - a.first) * (z - a.second) / (b.second - a.second) + a.first)
                    inside = !inside;
            }
            if (inside)
                return true;
        }
        return false;
    }
};

// Reads the polygons through the arrays that the validation fills in. The result holds copies
// only, so it stays good after the tile is built again. The blob must hold at least a header.
TileSummary Summarise(const dynamic_array<uint8_t>& blob)
{
    TileSummary summary;
    TileArrays arrays = {};
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_EQ(ValidateTileBlob(blob.data(), blob.size(), &arrays), kNavSucceeded);
    TileHeader header;
    // Copied out, since a byte array promises no alignment for a header.
    std::memcpy(&header, blob.data(), sizeof(header));
    summary.polygons = header.polygonCount;
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const TilePolygon& polygon = arrays.polygons[p];
        float twiceArea = 0.0f;
        std::vector<std::pair<float, float>> outline;
        for (int32_t j = 0; j < polygon.vertexCount; ++j)
        {
            // Vertices are three floats each; the remainder in the next line leads the last corner
            // back to the first.
            const float* a = arrays.vertices + polygon.vertexIndices[j] * 3;
            const float* b = arrays.vertices + polygon.vertexIndices[(j + 1) % polygon.vertexCount] * 3;
            // One term of the shoelace sum. A unit square gives 0 + 1 + 1 + 0 = 2, twice its area;
            // the other winding gives -2, hence the fabs below.
            twiceArea += a[0] * b[2] - b[0] * a[2];
            outline.emplace_back(a[0], a[2]);
            summary.minX = std::min(summary.minX, a[0]);
            summary.maxX = std::max(summary.maxX, a[0]);
            summary.minY = std::min(summary.minY, a[1]);
            summary.maxY = std::max(summary.maxY, a[1]);
        }
        summary.area += std::fabs(twiceArea) * 0.5f;
        summary.areas.push_back(polygon.area);
        summary.flags.push_back(polygon.flags);
        summary.outlines.push_back(outline);
    }
    return summary;
}

TEST(NavBuildTileBuild, AFloorIsInsetByTheLedgeCellAndTheRadiusErosion)
{
    ShapeScene scene;
    scene.Add(kPreparedSourceBox, {10, 0, 10}, {20, 0.2f, 20});
    scene.Configure();
    // Cell 1/6, agent radius 0.5: three cells of erosion, one border cell 3 cells wider.
    EXPECT_EQ(scene.state.config.walkableRadius, 3);
    EXPECT_EQ(scene.state.config.borderSize, 6);
    // Build takes tile 0 by default, so the extents below are the whole floor's only while there
    // is just one tile.
    ASSERT_EQ(scene.state.tiles.size(), 1u);
    const TileSummary tile = Summarise(scene.Build());
    ASSERT_GT(tile.polygons, 0);
    // At x = 0 the edge cell drops away (a ledge) and three more are eroded: 4 cells of 1/6. The
    // far side faces at x = 20 and z = 20 also reach into the next column, whose unwalkable span
    // hides the drop there: only the erosion's 3 cells.
    EXPECT_NEAR(tile.minX, 4.0f / 6.0f, 1e-4f);
    EXPECT_NEAR(tile.maxX, 20.0f - 3.0f / 6.0f, 1e-4f);
    // Four cells go on the near side and three on the far side, along x and z alike: 20 - 7/6 is
    // about 18.83, and the area about 354.7.
    const float side = 20.0f - 7.0f / 6.0f;
    EXPECT_NEAR(tile.area, side * side, 1e-2f);
    for (size_t i = 0; i < tile.areas.size(); ++i)
    {
        // A source without an area has index 0, and its flag is 1 shifted by 0.
        EXPECT_EQ(tile.areas[i], 0);
        EXPECT_EQ(tile.flags[i], 1u);
    }
}

TEST(NavBuildTileBuild, RampsWithinTheSlopeAreWalkableAndSteeperOnesAreNot)
{
    struct Row
    {
        float degrees;
        bool walkable;
    };
    // The scene keeps the default slope limit, and the two rows lie on either side of it.
    const Row rows[] = {{30.0f, true}, {50.0f, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.degrees);
        ShapeScene scene;
        scene.Add(kPreparedSourceBox, {5, 2, 5}, {8, 0.2f, 8}, 0, row.degrees);
        scene.Configure();
        const dynamic_array<uint8_t>& blob = scene.Build();
        if (row.walkable)
        {
            EXPECT_GT(Summarise(blob).polygons, 0);
        }
        else
        {
            // The steep box still fills voxels, but none are walkable, so the chain ends early and
            // only the header is written.
            EXPECT_EQ(blob.size(), sizeof(TileHeader));
        }
    }
}

TEST(NavBuildTileBuild, AStepWithinTheClimbJoinsTheFloorAndAHigherOneDoesNot)
{
    struct Row
    {
        float step;
        bool joined;
    };
    // One step just below and one just above the climb of 0.75 set below.
    const Row rows[] = {{0.7f, true}, {0.8f, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.step);
        ShapeScene scene;
        // Set before Configure, which derives the climb in voxels from it.
        scene.state.settings.agentClimb = 0.75f;
        // A floor with its top at 0, and a raised block on its right half.
        scene.Add(kPreparedSourceBox, {10, -0.1f, 10}, {20, 0.2f, 20});
        // Centred at half its height, so the block stands on the floor's top at 0 and ends at
        // `step`; it covers x from 10 to 20.
        scene.Add(kPreparedSourceBox, {15, row.step / 2.0f, 10}, {10, row.step, 20});
        scene.Configure();
        const TileSummary tile = Summarise(scene.Build());
        // Heights come from voxels, so the top is compared with some slack.
        EXPECT_NEAR(tile.maxY, row.step, 0.1f);
        // A step too high is a ledge on both sides: the eroded edges leave a gap along it.
        EXPECT_EQ(tile.Covers(10.0f, 10.0f), row.joined);
        // Points well inside both halves, so that a missing half cannot pass for the gap at x =
        // 10.
        EXPECT_TRUE(tile.Covers(5.0f, 10.0f));
        EXPECT_TRUE(tile.Covers(15.0f, 10.0f));
    }
}

TEST(NavBuildTileBuild, NotWalkableBoxesCutTheFloorAndModifierBoxesMarkTheirArea)
{
    ShapeScene plain;
    plain.Add(kPreparedSourceBox, {10, 0, 10}, {20, 0.2f, 20});
    plain.Configure();
    // The uncut floor is the measure for the cut one, so the test needs no exact inset here.
    const TileSummary whole = Summarise(plain.Build());

    ShapeScene cut;
    cut.Add(kPreparedSourceBox, {10, 0, 10}, {20, 0.2f, 20});
    // The box's top at 0.15 is only 0.05 above the floor's at 0.1, too little for a ledge, so the
    // hole comes from the area and not from the step.
    cut.Add(kPreparedSourceBox, {10, 0.05f, 10}, {4, 0.2f, 4}, uint8_t(kNotWalkableAreaIndex));
    cut.Configure();
    const TileSummary holed = Summarise(cut.Build());
    // The 4 × 4 box and the radius around it are gone.
    EXPECT_LT(holed.area, whole.area - 16.0f);

    ShapeScene marked;
    marked.Add(kPreparedSourceBox, {10, 0, 10}, {20, 0.2f, 20});
    // The box spans 2 to 8 in x and z and -1 to 1 in y, so the floor's surface at 0.1 lies within
    // it. It adds no surface of its own.
    marked.Add(kPreparedSourceModifierBox, {5, 0, 5}, {6, 2, 6}, 4);
    marked.Configure();
    const TileSummary areas = Summarise(marked.Build());
    int32_t areaFour = 0;
    for (size_t i = 0; i < areas.areas.size(); ++i)
    {
        // The flag follows the area index on marked and unmarked polygons alike: area 4 has flag
        // 16.
        EXPECT_EQ(areas.flags[i], 1u << areas.areas[i]);
        areaFour += areas.areas[i] == 4 ? 1 : 0;
    }
    EXPECT_GT(areaFour, 0);
}

TEST(NavBuildTileBuild, SourceAreasOutside0To31CountAsArea0)
{
    struct Row
    {
        uint8_t area;
        uint8_t expected;
    };
    // 31 is the last valid index and 32 the first beyond it. 200 tells a fallback to 0 from a
    // mask, since its low five bits would give 8.
    const Row rows[] = {{0, 0}, {5, 5}, {31, 31}, {32, 0}, {200, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.area));
        ShapeScene scene;
        scene.Add(kPreparedSourceBox, {5, 0, 5}, {10, 0.2f, 10}, row.area);
        scene.Configure();
        const TileSummary tile = Summarise(scene.Build());
        ASSERT_GT(tile.polygons, 0);
        for (size_t i = 0; i < tile.areas.size(); ++i)
        {
            EXPECT_EQ(tile.areas[i], row.expected);
            // Area 31 uses the top bit of the flags, so the shift has to be unsigned.
            EXPECT_EQ(tile.flags[i], 1u << row.expected);
        }
    }
}

TEST(NavBuildTileBuild, AMirroredSourceBuildsTheSameTileAsItsTwin)
{
    ShapeScene straight, mirrored;
    straight.Add(kPreparedSourceBox, {10, 0, 10}, {20, 0.2f, 20}, 0, 10.0f);
    // A box is symmetric, so mirroring x leaves the same solid but turns its triangles inside out.
    // Equal bytes show that the build restores the winding; otherwise the top would face down.
    mirrored.Add(kPreparedSourceBox, {10, 0, 10}, {20, 0.2f, 20}, 0, 10.0f, true);
    straight.Configure();
    mirrored.Configure();
    const dynamic_array<uint8_t>& a = straight.Build();
    const dynamic_array<uint8_t>& b = mirrored.Build();
    ASSERT_EQ(a.size(), b.size());
    // Two empty tiles would also be equal, so the tile must hold more than its header.
    EXPECT_GT(a.size(), sizeof(TileHeader));
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
}

TEST(NavBuildTileBuild, MeshSourcesRasterizeTheirSubMeshesAndBrokenOnesAddNothing)
{
    // A 10 × 10 square of two triangles facing up, centred on its origin.
    const float positions[] = {-5, 0, -5, -5, 0, 5, 5, 0, 5, 5, 0, -5};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    SharedMeshGeometry* square = CreateTriangleMeshGeometry(positions, 4, indices, 6);
    ASSERT_NE(square, nullptr);
    // Index 4 is one past the four vertices. The first triangle is valid, yet the whole source is
    // expected to add nothing.
    const uint16_t broken[] = {0, 1, 2, 0, 2, 4};
    SharedMeshGeometry* outOfRange = CreateTriangleMeshGeometry(positions, 4, broken, 6);
    {
        // The inner block ends the scenes, and with them their references, before the final count
        // is checked.
        ShapeScene straight, mirrored, faulty;
        straight.AddMesh(square, {6, 1, 6}, {5, 0, 5});
        mirrored.AddMesh(square, {6, 1, 6}, {5, 0, 5}, true);
        faulty.AddMesh(outOfRange, {6, 1, 6}, {5, 0, 5});
        for (ShapeScene* scene : {&straight, &mirrored, &faulty})
            scene->Configure();
        const TileSummary tile = Summarise(straight.Build());
        EXPECT_GT(tile.polygons, 0);
        // The square reaches from 1 to 11 in x and loses the ledge cell and three eroded cells at
        // its near side, as a box does.
        EXPECT_NEAR(tile.minX, 1.0f + 4.0f / 6.0f, 1e-4f);
        // Summarised above already, so this blob is read from the results and not built again.
        const dynamic_array<uint8_t>& a = straight.state.results[0].blob;
        const dynamic_array<uint8_t>& b = mirrored.Build();
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
        EXPECT_EQ(faulty.Build().size(), sizeof(TileHeader));
        // One reference of this test's own and one for each of the two scenes over `square`; the
        // faulty scene holds the other geometry.
        EXPECT_EQ(square->GetRefCount(), 3);
    }
    EXPECT_EQ(square->GetRefCount(), 1);
    square->Release();
    outOfRange->Release();
}

TEST(NavBuildTileBuild, TilesOutsideTheBoundsAreEmptyAndCancelledBuildsTouchNothing)
{
    ShapeScene scene;
    // Any value but 0, so that the header of an empty tile shows that it was filled in from the
    // settings.
    scene.state.settings.agentTypeID = 7;
    scene.Add(kPreparedSourceSphere, {3, 0, 3}, {4, 4, 4});
    scene.Add(kPreparedSourceCapsule, {9, 0, 3}, {2, 1, 2});
    scene.Configure();
    // A tile far from both shapes, with a negative coordinate to check the sign. Results are found
    // by tile index, so they must grow along with the tiles.
    scene.state.tiles.push_back(TileCoordinate{5, -2});
    scene.state.results.resize_initialized(scene.state.tiles.size());
    const uint32_t outside = uint32_t(scene.state.tiles.size() - 1);
    const dynamic_array<uint8_t>& empty = scene.Build(outside);
    ASSERT_EQ(empty.size(), sizeof(TileHeader));
    TileHeader header;
    std::memcpy(&header, empty.data(), sizeof(header));
    EXPECT_EQ(header.magic, kNavTileMagic);
    EXPECT_EQ(header.version, kNavTileVersion);
    EXPECT_EQ(header.tileX, 5);
    // The format's tileY holds the grid's z.
    EXPECT_EQ(header.tileY, -2);
    EXPECT_EQ(header.agentTypeID, 7);
    EXPECT_EQ(header.polygonCount, 0);

    // The sphere's top and the capsule (degenerate: a sphere of radius 1) give walkable caps.
    EXPECT_GT(Summarise(scene.Build(0)).polygons, 0);

    // Cleared first because a cancelled build returns before it writes even an empty tile: a
    // header here would mean that the build had run.
    scene.state.results[0].blob.clear();
    scene.state.cancel = 1;
    EXPECT_TRUE(scene.Build(0).empty());
}

TEST(NavBuildTileBuild, AnyAllocationThatFailsLeavesTheEmptyTileAndNoBlock)
{
    int32_t emptied = 0;
    // Each round lets one more allocation through before one is refused, so the refusal walks
    // through the build step by step. The loop ends with the first round in which nothing was
    // refused.
    for (int32_t skip = 0;; ++skip)
    {
        SCOPED_TRACE(skip);
        ShapeScene scene;
        scene.Add(kPreparedSourceBox, {3, 0, 3}, {6, 0.2f, 6});
        scene.Add(kPreparedSourceBox, {3, 0.3f, 3}, {1, 0.5f, 1}, uint8_t(kNotWalkableAreaIndex));
        scene.Configure();
        // Created after Configure, so that the refusal falls within the tile build itself.
        NavBuildTests::FailingBuildAllocator allocator;
        allocator.RefuseNext(skip);
        const dynamic_array<uint8_t>& blob = scene.Build();
        // Holds in each round: a chain that stops halfway has to free what it had already
        // allocated.
        EXPECT_EQ(allocator.LiveBlocks(), 0);
        if (!allocator.Refused())
        {
            EXPECT_GT(blob.size(), sizeof(TileHeader));
            // A build with so few allocations would mean that the allocator was not in use, and
            // the test would prove nothing.
            EXPECT_GT(skip, 10);
            break;
        }
        // A refused block either ends in the empty tile or (a vertex check, a hole join) only
        // simplifies the result: either way the blob is one the store accepts.
        if (blob.size() == sizeof(TileHeader))
            ++emptied;
        else
            Summarise(blob);
    }
    EXPECT_GT(emptied, 10);
}

TEST(NavBuildTileBuild, TheConfigurationFollowsTheSettings)
{
    struct Row
    {
        const char* name;
        float cellSize, agentHeight, agentClimb, agentRadius, top;
        float cs, ch;
        int32_t walkableHeight, walkableClimb, walkableRadius;
    };
    // Heights round down and climbs round up. In the third row 2.4 is height plus climb, spread
    // over 255 cells: 2.0 gives 212.5, so 212, and 0.4 gives 42.5, so 43. In the fourth, 6002.1
    // over 65,535 cells is about 0.0916: 21.8 becomes 21 and 4.4 becomes 5. In the second the
    // climb of 36 cells is held one below the height of 12.
    const Row rows[] = {
        {"defaults", 1.0f / 6.0f, 2.0f, 0.4f, 0.5f, 1.0f, 1.0f / 6.0f, 1.0f / 12.0f, 24, 5, 3},
        {"climb above the height", 1.0f / 6.0f, 1.0f, 3.0f, 0.5f, 1.0f, 1.0f / 6.0f, 1.0f / 12.0f, 12, 11, 3},
        {"cell 0 becomes 0.01", 0.0f, 2.0f, 0.4f, 0.5f, 1.0f, 0.01f, 2.4f / 255.0f, 212, 43, 50},
        {"a tall scene raises the cell height", 1.0f / 6.0f, 2.0f, 0.4f, 0.5f, 6000.0f, 1.0f / 6.0f, (6000.0f + 2.1f) / 65535.0f, 21, 5, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshBuildSettings settings;
        settings.cellSize = row.cellSize;
        settings.agentHeight = row.agentHeight;
        settings.agentClimb = row.agentClimb;
        settings.agentRadius = row.agentRadius;
        const float low[3] = {0, 0, 0};
        const float high[3] = {10, row.top, 10};
        BuildConfig config;
        ComputeBuildConfig(settings, low, high, config);
        EXPECT_FLOAT_EQ(config.cellSize, row.cs);
        EXPECT_FLOAT_EQ(config.cellHeight, row.ch);
        EXPECT_EQ(config.walkableHeight, row.walkableHeight);
        EXPECT_EQ(config.walkableClimb, row.walkableClimb);
        EXPECT_EQ(config.walkableRadius, row.walkableRadius);
        // Three cells on top of the erosion radius, in each row.
        EXPECT_EQ(config.borderSize, row.walkableRadius + 3);
        EXPECT_FLOAT_EQ(config.detailSampleDist, 6.0f * row.cs);
        // The volume reaches above the highest surface by the agent's height and 0.1, which is
        // also where the 2.1 in the tall row comes from.
        EXPECT_FLOAT_EQ(config.boundsMax[1], row.top + row.agentHeight + 0.1f);
    }
}
// Tile detail records count the vertices beyond their polygons' corners from a 16-bit base: a
// detail mesh of more is refused before the writer, and the first such tile of a build says so.
TEST(NavBuildTileBuild, DetailMeshesBeyondTheTilesDetailBaseAreRefusedAndReportedOncePerBuild)
{
    struct Case
    {
        int32_t polygons;
        int32_t corners; // of each polygon, of at most 6
        uint32_t detailVertices; // of each polygon, its corners included
        bool fits;
    };
    // Only vertices beyond the corners add up: 546 * (126 - 6) = 65,520 fits, while 13,108 * (8 -
    // 3) = 65,540 does not.
    const Case cases[] = {
        {0, 6, 6, true},
        {546, 6, 126, true},        // 65,520 beyond the corners
        {547, 6, 126, false},       // 65,640
        {13107, 3, 8, true},        // 65,535 exactly
        {13108, 3, 8, false},       // one over: 65,540
        {20000, 4, 3, true},        // fewer than the corners count as none
    };
    for (const Case& test : cases)
    {
        // Twelve slots a polygon, twice its six corners, as the check steps through them. Slots
        // without a corner keep kMeshNullIndex, which ends the corner count.
        std::vector<uint16_t> polygons(size_t(test.polygons) * 12, kMeshNullIndex);
        std::vector<DetailSubMesh> ranges(size_t(test.polygons));
        for (int32_t i = 0; i < test.polygons; ++i)
        {
            for (int32_t c = 0; c < test.corners; ++c)
                polygons[size_t(i) * 12 + size_t(c)] = uint16_t(c);
            // The check reads only the vertex count of a range.
            ranges[size_t(i)] = DetailSubMesh{0, test.detailVertices, 0, 1};
        }
        PolyMesh mesh = {};
        mesh.polys = polygons.data();
        mesh.polyCount = test.polygons;
        mesh.vertsPerPoly = 6;
        PolyMeshDetail detail = {};
        detail.meshes = ranges.data();
        detail.meshCount = test.polygons;
        EXPECT_EQ(DetailVerticesFitTile(mesh, detail), test.fits) << test.polygons << " polygons of " << test.detailVertices;
    }

    NavMeshBuildState state;
    LogCapture capture;
    ReportDetailOverflowOnce(state, 3, -2);
    // Another tile of the same build stays silent, so the one entry names the first tile.
    ReportDetailOverflowOnce(state, 4, -2);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "NavMeshBuilder: tile (3, -2) has too many detail vertices and was left empty");
    // The flag lives in the build state, so a new build reports again.
    NavMeshBuildState next;
    LogCapture again;
    ReportDetailOverflowOnce(next, 0, 0);
    EXPECT_EQ(again.Entries().size(), 1u);
}

// Every blob of a seeded scene of every source kind, areas, a mirrored shape and modifier boxes,
// against the bytes the build gave before its scratch arrays were kept between tiles. The tiles
// are built twice, forwards and then backwards, on one build state, so that a tile built after a
// larger one must not see what that one left behind.
TEST(NavBuildTileBuild, SeededTilesKeepTheirBlobsByteForByteInAnyBuildOrder)
{
    ShapeScene scene;
    // The floor's top is at 0 and lies under the centre of each shape drawn below.
    const float floorCentre[3] = {40, -0.1f, 40}, floorSize[3] = {80, 0.2f, 80};
    ASSERT_TRUE(scene.Add(kPreparedSourceBox, floorCentre, floorSize));
    uint32_t seed = 217;
    auto next = [&seed](float low, float high) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each platform,
        // which standard distributions do not promise.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and give a fraction from 0 up to, but not
        // including, 1.
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    const uint8_t kinds[] = {kPreparedSourceBox, kPreparedSourceSphere, kPreparedSourceCapsule, kPreparedSourceBox,
        kPreparedSourceModifierBox};
    for (int32_t i = 0; i < 160; ++i)
    {
        const uint8_t kind = kinds[i % 5];
        // Each value depends on the draws before it, and braced lists evaluate from left to right.
        // Adding, dropping or reordering a draw changes the scene and the expected hash.
        const float height = next(0.2f, 2.5f);
        // Shapes are lifted by half their height, while modifier boxes are centred on the floor's
        // surface so that they enclose it.
        const float centre[3] = {next(1, 79), kind == kPreparedSourceModifierBox ? 0.0f : height * 0.5f, next(1, 79)};
        const float size[3] = {next(0.5f, 5.0f), height, next(0.5f, 5.0f)};
        // The first match wins: 77 divides by both 7 and 11 and gets 1. Area 40 is out of range
        // and covers the fallback to 0.
        const uint8_t area = uint8_t(i % 7 == 0 ? 1 : i % 11 == 0 ? 40 : i % 3);
        ASSERT_TRUE(scene.Add(kind, centre, size, area, i % 4 == 0 ? next(5, 30) : 0.0f, i % 13 == 0));
    }
    scene.Configure();
    const uint32_t tiles = uint32_t(scene.state.tiles.size());
    // With too few tiles the build order could hardly matter.
    ASSERT_GE(tiles, 4u);
    auto fingerprint = [&](bool backwards) {
        std::vector<uint64_t> hashes(tiles);
        for (uint32_t k = 0; k < tiles; ++k)
        {
            const uint32_t tile = backwards ? tiles - 1 - k : k;
            const dynamic_array<uint8_t>& blob = scene.Build(tile);
            // Stored by tile and not by build order, so both directions hash the same list when
            // the blobs agree.
            hashes[tile] = CityHash64(reinterpret_cast<const char*>(blob.data()), blob.size());
        }
        return CityHash64(reinterpret_cast<const char*>(hashes.data()), hashes.size() * sizeof(uint64_t));
    };
    const uint64_t forwards = fingerprint(false);
    // A recorded value: a deliberate change to the tile bytes needs a new one.
    EXPECT_EQ(forwards, 0xa634540fa82da9e9ull) << tiles << " tiles";
    EXPECT_EQ(fingerprint(true), forwards);
    // Keeps the hashes from agreeing over tiles that are empty or nearly so.
    int32_t polygons = 0;
    for (uint32_t tile = 0; tile < tiles; ++tile)
        polygons += Summarise(scene.state.results[tile].blob).polygons;
    EXPECT_GT(polygons, int32_t(tiles) * 20);
}

// A build keeps the arrays a tile fills in its state: a tile built again allocates nothing but
// its voxel blocks, and a tile that finds every kept slot taken builds the same blob with arrays
// of its own, leaving the slots alone.
TEST(NavBuildTileBuild, ARebuiltTileAllocatesOnlyItsVoxelBlocksAndBusySlotsChangeNothing)
{
    ShapeScene scene;
    scene.Add(kPreparedSourceBox, {6, -0.1f, 6}, {12, 0.2f, 12});
    scene.Add(kPreparedSourceSphere, {3, 0, 3}, {4, 4, 4}, 2);
    scene.Add(kPreparedSourceCapsule, {9, 0.5f, 8}, {2, 3, 2}, 0, 20.0f);
    scene.Add(kPreparedSourceModifierBox, {8, 0, 3}, {3, 2, 3}, 5);
    scene.Configure();
    NavBuildTests::FailingBuildAllocator blocks;
    const std::vector<uint8_t> first(scene.Build(0).begin(), scene.Build(0).end());
    ASSERT_GT(Summarise(scene.state.results[0].blob).polygons, 0);

    // The tile has been built by now, so the kept arrays have grown to the size it needs.
    const int32_t requestsBefore = blocks.Requests();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    scene.Build(0);
    const uint64_t allocations = GetThreadAllocationCount() - allocationsBefore;
    // Both counts cover the same build: when they are equal, nothing but voxel blocks was
    // allocated.
    EXPECT_EQ(allocations, uint64_t(blocks.Requests() - requestsBefore));

    // Stands in for other tiles being built at the same moment; the next build finds no free slot.
    for (TileBuildScratch& slot : scene.state.tileScratch)
        slot.taken = 1;
    const dynamic_array<uint8_t>& busy = scene.Build(0);
    EXPECT_EQ(std::vector<uint8_t>(busy.begin(), busy.end()), first);
    // A build gives back only a slot that it took itself, so these stay taken.
    for (TileBuildScratch& slot : scene.state.tileScratch)
        EXPECT_EQ(slot.taken.load(), 1);
    // Builds here ran one after another and took the first free slot, so the second was never
    // filled, not even by the busy build.
    EXPECT_TRUE(scene.state.tileScratch[1].vertices.empty() && scene.state.tileScratch[1].vertices.capacity() == 0);
}
} // namespace
