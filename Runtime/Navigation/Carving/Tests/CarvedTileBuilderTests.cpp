/*
 * Runs BuildCarvedTile on small tiles made by the tile writer and checks the resulting blob:
 * header, polygons, edge links, detail meshes, area and fitness for the tile store. The usual path
 * is to build a source blob, describe obstacles as ObstacleCarveData, call Carve and read the
 * CarveResult through ValidateTileBlob, which yields typed arrays. A footprint is the obstacle
 * grown by the agent radius, so the expected areas count kBuilderRadius on both sides. CarveResult
 * owns its blob, so arrays read from it are for use only while it lives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
constexpr float kBuilderRadius = 0.5f;
constexpr float kBuilderHeight = 2.0f;
constexpr float kBuilderCellSize = 0.5f;
constexpr float kBuilderTolerance = kBuilderCellSize / 64.0f;

// The 20 x 20 floor: 4 x 4 quads of 5 units, flat at y 0, written by the tile writer.
dynamic_array<uint8_t> BuilderFloorTile()
{
    NavTestGrid grid;
    grid.quadsPerSide = 4;
    grid.cellsPerTile = 40;
    grid.cellSize = kBuilderCellSize;
    return MakeGridTile(grid);
}

// A 4 x 4 square of two flat triangles with fan detail (no detail vertices).
dynamic_array<uint8_t> BuilderTriangleTile()
{
    // Vertices are in cells, so 8 * 0.5 puts the far corners at 4 units.
    const uint16_t vertices[] = {0, 0, 0, 0, 0, 8, 8, 0, 8, 8, 0, 0};
    // Triangle 0: (0,0), (0,4), (4,0); triangle 1: (4,0), (0,4), (4,4); they share edge 1-3.
    const uint16_t polygons[] = {0, 1, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0x8000, 1, 0x8003, 0x800F, 0x800F, 0x800F,
        3, 1, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x8001, 0x8002, 0x800F, 0x800F, 0x800F};
    const uint32_t flags[] = {1, 1};
    // Two different areas let a test see that pieces keep the one of their source.
    const uint8_t areas[] = {0, 3};
    TileBuildInput input;
    input.meshVertices = vertices;
    input.meshVertexCount = 4;
    input.meshPolygons = polygons;
    input.polygonFlags = flags;
    input.polygonAreas = areas;
    input.polygonCount = 2;
    input.slotsPerPolygon = 6;
    input.boundsMax[0] = 4;
    input.boundsMax[1] = 1;
    input.boundsMax[2] = 4;
    input.cellSize = kBuilderCellSize;
    input.cellHeight = 0.25f;
    dynamic_array<uint8_t> blob(kMemAI);
    EXPECT_TRUE(WriteTileBlob(input, blob));
    return blob;
}

ObstacleCarveData BuilderBox(const Vector3f& centre, const Vector3f& extents)
{
    ObstacleCarveData box = {};
    box.kind = kObstacleCarveBox;
    box.centre = centre;
    box.extents = extents;
    // With the unit axes the bounds are simply centre plus and minus extents; a turned box needs
    // its axes and bounds worked out together.
    box.axisX = Vector3f(1, 0, 0);
    box.axisY = Vector3f(0, 1, 0);
    box.axisZ = Vector3f(0, 0, 1);
    box.boundsMin = centre - extents;
    box.boundsMax = centre + extents;
    return box;
}

// One call's result, freed with the object.
struct CarveResult
{
    CarveStatus status = CarveStatus::NotBuilt;
    uint8_t* blob = nullptr;
    uint32_t size = 0;

    CarveResult() = default;
    // A copy would free the same blob twice.
    CarveResult(const CarveResult&) = delete;
    // Calls that leave no blob end here too, so this also runs on a null pointer.
    ~CarveResult() { FreeMemory(blob, kMemAI); }

    const TileHeader& Header() const { return *reinterpret_cast<const TileHeader*>(blob); }
    TileArrays Arrays() const
    {
        TileArrays arrays = {};
        EXPECT_EQ(ValidateTileBlob(blob, size, &arrays), kNavSucceeded);
        return arrays;
    }
};

void Carve(CarveResult& result, const dynamic_array<uint8_t>& tile, const std::vector<ObstacleCarveData>& obstacles,
    const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
{
    result.status = BuildCarvedTile(result.blob, result.size, tile.data(), tile.size(), obstacles.data(),
        int(obstacles.size()), kBuilderHeight, kBuilderRadius, kBuilderTolerance, position, rotation);
}

float BuilderPolygonArea(const float* vertices, const TilePolygon& polygon)
{
    // Fans out from the first vertex and is positive for polygons that run clockwise seen from
    // above, as the source tiles' do; a flipped piece would lower the tile's total.
    float area = 0.0f;
    const float* o = vertices + 3 * polygon.vertexIndices[0];
    for (int k = 2; k < polygon.vertexCount; ++k)
    {
        const float* a = vertices + 3 * polygon.vertexIndices[k - 1];
        const float* b = vertices + 3 * polygon.vertexIndices[k];
        area += 0.5f * ((a[2] - o[2]) * (b[0] - o[0]) - (a[0] - o[0]) * (b[2] - o[2]));
    }
    return area;
}

float BuilderTileArea(const TileHeader& header, const TileArrays& arrays)
{
    float area = 0.0f;
    for (int32_t p = 0; p < header.polygonCount; ++p)
        area += BuilderPolygonArea(arrays.vertices, arrays.polygons[p]);
    return area;
}
} // namespace

TEST(CarvedTileBuilder, RefusedAndEmptyCallsLeaveNoBlob)
{
    const dynamic_array<uint8_t> floor = BuilderFloorTile();
    const ObstacleCarveData box = BuilderBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1));
    // Each damaged copy differs from the good floor in one respect, so a refusal can be put down
    // to that alone.
    dynamic_array<uint8_t> version15 = floor;
    reinterpret_cast<TileHeader*>(version15.data())->version = 15;
    dynamic_array<uint8_t> badMagic = floor;
    badMagic[0] ^= 0xFF;
    dynamic_array<uint8_t> shortBlob = floor;
    shortBlob.resize_uninitialized(floor.size() - 8);
    dynamic_array<uint8_t> headerOnly = floor;
    headerOnly.resize_uninitialized(40);
    ObstacleCarveData far = BuilderBox(Vector3f(100, 1, 100), Vector3f(1, 1, 1));
    ObstacleCarveData kind2 = box;
    kind2.kind = 2;
    ObstacleCarveData nanCentre = box;
    // The bounds were copied from the good box and stay finite, so the bad value can be noticed
    // only in the field itself.
    nanCentre.centre.x = std::nanf("");
    ObstacleCarveData infiniteExtent = box;
    infiniteExtent.extents.y = INFINITY;
    ObstacleCarveData nanAxis = box;
    nanAxis.axisZ.z = std::nanf("");
    struct Case
    {
        const char* name;
        const dynamic_array<uint8_t>* tile;
        std::vector<ObstacleCarveData> obstacles;
        CarveStatus expected;
    };
    // A tile that cannot be read gives NotBuilt; an obstacle that cannot be used is passed over,
    // which leaves NothingCarved, as does an empty list.
    const Case cases[] = {
        {"no obstacles", &floor, {}, CarveStatus::NothingCarved},
        {"version 15", &version15, {box}, CarveStatus::NotBuilt},
        {"a wrong magic", &badMagic, {box}, CarveStatus::NotBuilt},
        {"a blob shorter than its counts ask", &shortBlob, {box}, CarveStatus::NotBuilt},
        {"a blob shorter than a header", &headerOnly, {box}, CarveStatus::NotBuilt},
        {"a query box missing every polygon", &floor, {far}, CarveStatus::NothingCarved},
        {"an obstacle of kind 2", &floor, {kind2}, CarveStatus::NothingCarved},
        {"a centre that is not a number", &floor, {nanCentre}, CarveStatus::NothingCarved},
        {"an infinite extent", &floor, {infiniteExtent}, CarveStatus::NothingCarved},
        {"an axis that is not a number", &floor, {nanAxis}, CarveStatus::NothingCarved},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        CarveResult result;
        result.blob = reinterpret_cast<uint8_t*>(&result); // cleared on entry, never freed as garbage
        result.size = 77;
        Carve(result, *row.tile, row.obstacles);
        EXPECT_EQ(result.status, row.expected);
        EXPECT_EQ(result.blob, nullptr);
        EXPECT_EQ(result.size, 0u);
    }
}

TEST(CarvedTileBuilder, ABoxAcrossTheMiddleOfAFlatTileKeepsTheHeaderAndMarksTheBorders)
{
    const dynamic_array<uint8_t> floor = BuilderFloorTile();
    CarveResult result;
    Carve(result, floor, {BuilderBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1))});
    ASSERT_EQ(result.status, CarveStatus::Carved);
    const TileArrays arrays = result.Arrays();
    const TileHeader& header = result.Header();
    EXPECT_EQ(std::memcmp(result.blob, floor.data(), 20), 0) << "magic, version, tile position and layer";
    EXPECT_EQ(std::memcmp(result.blob + 44, floor.data() + 44, 28), 0) << "bounds and the last word";
    EXPECT_EQ(header.treeNodeCount, 0);
    EXPECT_EQ(header.detailRecordCount, header.polygonCount);
    // The box grown by 0.5 covers 8.5 to 11.5 and takes a corner from each of the four middle
    // quads. What remains of such a quad is L-shaped and needs at least two convex pieces, so the
    // count rises above the 16 quads.
    EXPECT_GT(header.polygonCount, 16);

    int borderEdges = 0;
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const TilePolygon& polygon = arrays.polygons[p];
        // The flags are a single bit chosen by the area: area 0 gives 1, area 3 would give 8.
        EXPECT_EQ(polygon.flags, 1u << polygon.area);
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            const float* a = arrays.vertices + 3 * polygon.vertexIndices[k];
            const float* b = arrays.vertices + 3 * polygon.vertexIndices[(k + 1) % polygon.vertexCount];
            // The stored side codes differ from those of the writer's input: far x is 0x8000, far
            // z 0x8002, x = 0 is 0x8004 and z = 0 is 0x8006. An edge belongs to a side when both
            // ends lie on it, and exact comparison works because the carve leaves the border
            // coordinates as they were.
            uint16_t expected = 0xFFFF; // not on a side
            if (a[0] == 20 && b[0] == 20)
                expected = 0x8000;
            else if (a[2] == 20 && b[2] == 20)
                expected = 0x8002;
            else if (a[0] == 0 && b[0] == 0)
                expected = 0x8004;
            else if (a[2] == 0 && b[2] == 0)
                expected = 0x8006;
            if (expected != 0xFFFF)
            {
                ++borderEdges;
                EXPECT_EQ(polygon.edgeLinks[k], expected) << "polygon " << p << " edge " << k;
            }
            else
            {
                EXPECT_EQ(polygon.edgeLinks[k] & kNavEdgeOnBorder, 0) << "polygon " << p << " edge " << k;
            }
        }
    }
    // Four quads on each of four sides; the footprint stays clear of the border, so none of these
    // edges is split.
    EXPECT_EQ(borderEdges, 16);
    // The hole is 2 + 2 * 0.5 = 3 on a side, so 400 - 9 = 391 remains.
    EXPECT_NEAR(BuilderTileArea(header, arrays), 400.0f - (2 + 2 * kBuilderRadius) * (2 + 2 * kBuilderRadius), 0.01f);
}

TEST(CarvedTileBuilder, UntouchedPolygonsKeepTheirDetailBytesAndCarvedTrianglesGetFans)
{
    const dynamic_array<uint8_t> floor = BuilderFloorTile();
    TileArrays source = {};
    ASSERT_EQ(ValidateTileBlob(floor.data(), floor.size(), &source), kNavSucceeded);
    CarveResult result;
    Carve(result, floor, {BuilderBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1))});
    ASSERT_EQ(result.status, CarveStatus::Carved);
    const TileArrays arrays = result.Arrays();
    const TileHeader& header = result.Header();
    // Quad (0, 0) lies far from the box: it is found by its first vertex and keeps its detail bytes.
    int untouched = 0;
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const float* first = arrays.vertices + 3 * arrays.polygons[p].vertexIndices[0];
        // Polygon order may change in a carve, so the quad is found by its first corner and its
        // four vertices; in the source it is polygon 0.
        if (!(first[0] == 0 && first[2] == 0) || arrays.polygons[p].vertexCount != 4)
            continue;
        ++untouched;
        const TileDetailRecord& to = arrays.detailRecords[p];
        const TileDetailRecord& from = source.detailRecords[0];
        ASSERT_EQ(to.triangleCount, from.triangleCount);
        EXPECT_EQ(std::memcmp(arrays.detailTriangles + to.firstTriangle, source.detailTriangles + from.firstTriangle,
                      sizeof(TileDetailTriangle) * from.triangleCount),
            0);
    }
    EXPECT_EQ(untouched, 1);

    const dynamic_array<uint8_t> triangles = BuilderTriangleTile();
    CarveResult cut;
    // Grown by the radius, the box covers 0.25 to 1.75 in x and z. Its far corner has x + z = 3.5,
    // short of the shared edge at x + z = 4, so triangle 0 alone is cut.
    Carve(cut, triangles, {BuilderBox(Vector3f(1, 0.5f, 1), Vector3f(0.25f, 0.5f, 0.25f))});
    ASSERT_EQ(cut.status, CarveStatus::Carved);
    const TileArrays cutArrays = cut.Arrays();
    int fans = 0;
    for (int32_t p = 0; p < cut.Header().polygonCount; ++p)
    {
        const TileDetailRecord& record = cutArrays.detailRecords[p];
        if (cutArrays.polygons[p].vertexCount != 3 || record.extraVertexCount != 0)
            continue;
        ++fans;
        ASSERT_EQ(record.triangleCount, 1);
        const TileDetailTriangle& triangle = cutArrays.detailTriangles[record.firstTriangle];
        // 0x15 is binary 01 01 01, two bits for each edge: all three edges of a lone triangle are
        // the polygon's own. The bump tile's triangles have one such edge and carry 0x01.
        EXPECT_EQ(triangle.edgeFlags, 0x15);
        EXPECT_EQ(triangle.vertices[0], 0);
        EXPECT_EQ(triangle.vertices[2], 2);
    }
    EXPECT_GT(fans, 0) << "a triangle cut from a flat source triangle gets a one-triangle fan";
    for (int32_t p = 0; p < cut.Header().polygonCount; ++p)
    {
        const uint8_t area = cutArrays.polygons[p].area;
        EXPECT_TRUE(area == 0 || area == 3) << "pieces keep their source polygon's area";
    }
}

TEST(CarvedTileBuilder, ResultsAreTheSameOnEveryRunAndForTheSortedOrder)
{
    const dynamic_array<uint8_t> floor = BuilderFloorTile();
    // Two boxes share the position (4, 1, 3) and differ in size, so position alone cannot order
    // them.
    std::vector<ObstacleCarveData> obstacles = {BuilderBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1)),
        BuilderBox(Vector3f(4, 1, 7), Vector3f(0.5f, 1, 2)), BuilderBox(Vector3f(4, 1, 3), Vector3f(1.5f, 1, 0.5f)),
        BuilderBox(Vector3f(4, 1, 3), Vector3f(0.5f, 1, 0.5f))};
    std::vector<ObstacleCarveData> sorted = obstacles;
    std::sort(sorted.begin(), sorted.end(), CompareObstaclesForCarve);
    EXPECT_EQ(sorted[0].extents.x, 1.5f) << "equal positions: the larger extents first";
    EXPECT_EQ(sorted[2].centre.z, 7.0f);
    CarveResult first, second;
    Carve(first, floor, sorted);
    // The reversed list has to sort back to the same order. That needs a comparator without ties
    // between these obstacles, because std::sort does not keep the order of equal elements.
    std::reverse(obstacles.begin(), obstacles.end());
    std::sort(obstacles.begin(), obstacles.end(), CompareObstaclesForCarve);
    Carve(second, floor, obstacles);
    ASSERT_EQ(first.status, CarveStatus::Carved);
    ASSERT_EQ(second.size, first.size);
    EXPECT_EQ(std::memcmp(first.blob, second.blob, first.size), 0);
}

TEST(CarvedTileBuilder, ObstaclesAreTakenIntoTheSurfacesFrame)
{
    const dynamic_array<uint8_t> floor = BuilderFloorTile();
    CarveResult local, placed;
    const ObstacleCarveData box = BuilderBox(Vector3f(6, 1, 12), Vector3f(1, 1, 0.5f));
    Carve(local, floor, {box});
    // The surface stands at (100, 0, 50) turned 90 degrees about y: the same box in world space.
    const Vector3f position(100, 0, 50);
    // (0, sin 45, 0, cos 45) is a quarter turn about y, and turn below is the same rotation
    // written out: the x axis goes to -z and the z axis to x.
    const Quaternionf rotation(0, 0.70710677f, 0, 0.70710677f);
    ObstacleCarveData world = box;
    const auto turn = [](const Vector3f& v) { return Vector3f(v.z, v.y, -v.x); };
    // (6, 1, 12) turns to (12, 1, -6) and lands at (112, 1, 44).
    world.centre = turn(box.centre) + position;
    world.axisX = turn(box.axisX);
    world.axisY = turn(box.axisY);
    world.axisZ = turn(box.axisZ);
    const Vector3f a = turn(box.boundsMin) + position, b = turn(box.boundsMax) + position;
    // The turn negates one coordinate, so the corners swap order in z: the old minimum gives 45
    // and the old maximum 43. Min and Max sort them again.
    world.boundsMin = Min(a, b);
    world.boundsMax = Max(a, b);
    Carve(placed, floor, {world}, position, rotation);
    ASSERT_EQ(local.status, CarveStatus::Carved);
    ASSERT_EQ(placed.status, CarveStatus::Carved);
    const TileArrays localArrays = local.Arrays(), placedArrays = placed.Arrays();
    // Areas are compared instead of bytes, since the way through world space rounds the
    // coordinates.
    EXPECT_NEAR(BuilderTileArea(placed.Header(), placedArrays), BuilderTileArea(local.Header(), localArrays), 1e-3f);
    EXPECT_NEAR(BuilderTileArea(local.Header(), localArrays), 400.0f - 3.0f * 2.0f, 0.01f);
}

TEST(CarvedTileBuilder, TheCarvedTileAttachesToTheStore)
{
    // The inner scope ends before the second reading, so the floor, the result and the store have
    // all released their memory by then.
    const int64_t aiAtStart = GetMemoryLabelLiveBytes(kMemAI);
    {
        const dynamic_array<uint8_t> floor = BuilderFloorTile();
        CarveResult result;
        Carve(result, floor, {BuilderBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1))});
        ASSERT_EQ(result.status, CarveStatus::Carved);
        NavMeshTileStore store;
        NavMeshBuildSettings settings;
        settings.cellSize = kBuilderCellSize;
        const int32_t surface = store.CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        NavRef tile = 0;
        // The result keeps ownership of the blob: the tile is detached and the store destroyed
        // before the result frees it.
        EXPECT_EQ(store.AttachTile(result.blob, int32_t(result.size), 0, surface, &tile), kNavSucceeded);
        EXPECT_NE(tile, 0u);
        EXPECT_EQ(store.DetachTile(tile, surface, nullptr, nullptr), kNavSucceeded);
        store.DeleteSurface(surface);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), aiAtStart);
}

TEST(CarvedTileBuilder, ACarveThatWouldPassTheTilesPolygonLimitIsRefused)
{
    // 181 x 181 unit quads: 32761 polygons, six short of what a tile's 15-bit links can name. A small
    // box over a quad removes it and leaves two pieces of each corner neighbour: three more each.
    constexpr int n = 181;
    // 182 * 182 = 33124 vertices, which 16-bit indices can still name.
    std::vector<uint16_t> vertices;
    for (int z = 0; z <= n; ++z)
    {
        for (int x = 0; x <= n; ++x)
            vertices.insert(vertices.end(), {uint16_t(2 * x), 0, uint16_t(2 * z)});
    }
    std::vector<uint16_t> polygons;
    const auto at = [](int x, int z) { return uint16_t(x + z * (n + 1)); };
    for (int z = 0; z < n; ++z)
    {
        for (int x = 0; x < n; ++x)
        {
            polygons.insert(polygons.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z), 0xFFFF, 0xFFFF});
            // The highest neighbour index is 32760, below 0x8000, so the top bit stays free to
            // mark a border.
            polygons.push_back(x > 0 ? uint16_t(x - 1 + z * n) : uint16_t(0x8000));
            polygons.push_back(z + 1 < n ? uint16_t(x + (z + 1) * n) : uint16_t(0x8001));
            polygons.push_back(x + 1 < n ? uint16_t(x + 1 + z * n) : uint16_t(0x8002));
            polygons.push_back(z > 0 ? uint16_t(x + (z - 1) * n) : uint16_t(0x8003));
            polygons.insert(polygons.end(), {0x800F, 0x800F});
        }
    }
    const std::vector<uint32_t> flags(size_t(n * n), 1);
    const std::vector<uint8_t> areas(size_t(n * n), 0);
    TileBuildInput input;
    input.meshVertices = vertices.data();
    input.meshVertexCount = int32_t(vertices.size() / 3);
    input.meshPolygons = polygons.data();
    input.polygonFlags = flags.data();
    input.polygonAreas = areas.data();
    input.polygonCount = n * n;
    input.slotsPerPolygon = 6;
    input.boundsMax[0] = float(n);
    input.boundsMax[1] = 1;
    input.boundsMax[2] = float(n);
    input.cellSize = kBuilderCellSize;
    input.cellHeight = 0.25f;
    dynamic_array<uint8_t> tile(kMemAI);
    ASSERT_TRUE(WriteTileBlob(input, tile));
    // Grown to a half width of 0.6, a box centred on a unit quad reaches 0.1 past it on all sides.
    // The four side neighbours lose a strip and stay one rectangle; the four corner neighbours
    // lose a small square and split in two: -1 + 4 = 3 more polygons.
    const Vector3f small(0.1f, 0.5f, 0.1f);
    CarveResult one;
    Carve(one, tile, {BuilderBox(Vector3f(90.5f, 0.5f, 90.5f), small)});
    ASSERT_EQ(one.status, CarveStatus::Carved) << "32764 polygons still fit";
    EXPECT_EQ(one.Header().polygonCount, n * n + 3);
    CarveResult three;
    // The boxes lie far apart, so their gains add up: 32761 + 9 = 32770, past 32767.
    Carve(three, tile, {BuilderBox(Vector3f(20.5f, 0.5f, 20.5f), small), BuilderBox(Vector3f(90.5f, 0.5f, 90.5f), small),
        BuilderBox(Vector3f(150.5f, 0.5f, 40.5f), small)});
    EXPECT_EQ(three.status, CarveStatus::NotBuilt);
    EXPECT_EQ(three.blob, nullptr);
}

TEST(CarvedTileBuilder, ABoxOverTheWholeTileLeavesAnEmptyTileTheStoreTakes)
{
    const dynamic_array<uint8_t> floor = BuilderFloorTile();
    struct Case
    {
        const char* name;
        Vector3f extents;
    };
    // 15 + 0.5 around 10 spans -5.5 to 25.5 and covers the floor. 3e38 is itself a finite float,
    // but close to the largest, about 3.4e38, so doubling it already overflows to infinity.
    const Case cases[] = {
        {"a box larger than the tile", Vector3f(15, 1, 15)},
        {"a box so large that its volume overflows cuts nothing", Vector3f(3e38f, 1, 3e38f)},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        ObstacleCarveData box = BuilderBox(Vector3f(10, 1, 10), row.extents);
        CarveResult result;
        Carve(result, floor, {box});
        if (row.extents.x > 1e30f)
        {
            EXPECT_EQ(result.status, CarveStatus::NothingCarved);
            continue;
        }
        ASSERT_EQ(result.status, CarveStatus::Carved);
        // An emptied tile is still Carved, with a blob whose counts are zero, and so differs from
        // NothingCarved, which leaves no blob.
        EXPECT_EQ(result.Header().polygonCount, 0);
        EXPECT_EQ(result.Header().vertexCount, 0);
        TileArrays arrays;
        EXPECT_EQ(ValidateTileBlob(result.blob, result.size, &arrays), kNavSucceeded);
        NavMeshTileStore store;
        const int32_t surface = store.CreateSurface(1, NavMeshBuildSettings(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        NavRef tile = 0;
        EXPECT_EQ(store.AttachTile(result.blob, int32_t(result.size), 0, surface, &tile), kNavSucceeded);
        EXPECT_EQ(store.DetachTile(tile, surface, nullptr, nullptr), kNavSucceeded);
    }
}

namespace
{
// The 20 x 20 floor of 4 x 4 quads whose detail raises each quad's centre to `bump`: four
// triangles per quad around one detail vertex, written by the tile writer.
dynamic_array<uint8_t> BuilderBumpTile(float bump)
{
    constexpr int n = 4;
    const float quad = 5.0f;
    std::vector<uint16_t> vertices;
    for (int z = 0; z <= n; ++z)
    {
        for (int x = 0; x <= n; ++x)
            vertices.insert(vertices.end(), {uint16_t(10 * x), 0, uint16_t(10 * z)});
    }
    const auto at = [](int x, int z) { return uint16_t(x + z * (n + 1)); };
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> ranges;
    std::vector<float> detailVertices;
    std::vector<uint8_t> triangles;
    for (int z = 0; z < n; ++z)
    {
        for (int x = 0; x < n; ++x)
        {
            const int p = x + z * n;
            polygons.insert(polygons.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z), 0xFFFF, 0xFFFF});
            polygons.push_back(x > 0 ? uint16_t(p - 1) : uint16_t(0x8000));
            polygons.push_back(z + 1 < n ? uint16_t(p + n) : uint16_t(0x8001));
            polygons.push_back(x + 1 < n ? uint16_t(p + 1) : uint16_t(0x8002));
            polygons.push_back(z > 0 ? uint16_t(p - n) : uint16_t(0x8003));
            polygons.insert(polygons.end(), {0x800F, 0x800F});
            // A range is first detail vertex, vertex count, first triangle and triangle count;
            // polygon 2 gives 10, 5, 8, 4.
            ranges.insert(ranges.end(), {uint32_t(detailVertices.size() / 3), 5, uint32_t(4 * p), 4});
            const float x0 = float(x) * quad, z0 = float(z) * quad;
            // The four corners come first, in the polygon's own order, so detail slots 0 to 3
            // match the polygon's vertices and slot 4 is the raised centre.
            detailVertices.insert(detailVertices.end(), {x0, 0, z0, x0, 0, z0 + quad, x0 + quad, 0, z0 + quad, x0 + quad, 0, z0,
                                                            x0 + 0.5f * quad, bump, z0 + 0.5f * quad});
            for (int k = 0; k < 4; ++k)
            {
                // The triangle joins one side of the quad to the centre; for k = 3 that is 3, 0,
                // 4. The last word marks the first edge as lying on the polygon's outline.
                const uint16_t triangle[4] = {uint16_t(k), uint16_t((k + 1) % 4), 4, 0x01};
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(triangle);
                // A triangle is four 16-bit words, 8 bytes, which is why the count below divides
                // by 8.
                triangles.insert(triangles.end(), bytes, bytes + 8);
            }
        }
    }
    const std::vector<uint32_t> flags(size_t(n * n), 1);
    const std::vector<uint8_t> areas(size_t(n * n), 0);
    TileBuildInput input;
    input.meshVertices = vertices.data();
    input.meshVertexCount = int32_t(vertices.size() / 3);
    input.meshPolygons = polygons.data();
    input.polygonFlags = flags.data();
    input.polygonAreas = areas.data();
    input.polygonCount = n * n;
    input.slotsPerPolygon = 6;
    input.detailRanges = ranges.data();
    input.detailVertices = detailVertices.data();
    input.detailVertexCount = int32_t(detailVertices.size() / 3);
    input.detailTriangles = triangles.data();
    input.detailTriangleCount = int32_t(triangles.size() / 8);
    input.boundsMax[0] = 20;
    input.boundsMax[1] = 2;
    input.boundsMax[2] = 20;
    input.cellSize = kBuilderCellSize;
    input.cellHeight = 0.25f;
    input.buildTree = true;
    dynamic_array<uint8_t> blob(kMemAI);
    EXPECT_TRUE(WriteTileBlob(input, blob));
    return blob;
}

// The bump surface's height at (x, z): a pyramid over each 5-unit quad.
float BuilderBumpHeight(float x, float z, float bump)
{
    // u and v are the place within the quad, and the larger distance from its centre sets the
    // height: (1.25, 2.5) gives u = 0.25, v = 0.5 and half of bump. Points on quad edges give 0,
    // also at x = 20, where fmod returns 0.
    const float u = std::fmod(x, 5.0f) / 5.0f, v = std::fmod(z, 5.0f) / 5.0f;
    return bump * (1.0f - 2.0f * std::fmax(std::fabs(u - 0.5f), std::fabs(v - 0.5f)));
}
} // namespace

TEST(CarvedTileBuilder, PiecesTakeTheirHeightsAndDetailFromTheSourceDetailSurface)
{
    const float bump = 0.5f;
    const dynamic_array<uint8_t> tile = BuilderBumpTile(bump);
    TileArrays source = {};
    ASSERT_EQ(ValidateTileBlob(tile.data(), tile.size(), &source), kNavSucceeded);
    // Grown, the box covers x 7.6 to 10.8 and z 8.4 to 10.8, so it cuts four quads and leaves the
    // raised centre of quad (1, 1), at (7.5, 7.5), standing.
    CarveResult result;
    // Across the corner shared by quads (1, 1), (2, 1), (1, 2) and (2, 2), and into (1, 1)'s bump.
    Carve(result, tile, {BuilderBox(Vector3f(9.2f, 1, 9.6f), Vector3f(1.1f, 1, 0.7f))});
    ASSERT_EQ(result.status, CarveStatus::Carved);
    const TileArrays arrays = result.Arrays();
    const TileHeader& header = result.Header();
    int rebuilt = 0, untouched = 0;
    for (int32_t p = 0; p < header.polygonCount; ++p)
    {
        const TilePolygon& polygon = arrays.polygons[p];
        const int n = polygon.vertexCount;
        for (int k = 0; k < n; ++k)
        {
            const float* v = arrays.vertices + 3 * polygon.vertexIndices[k];
            // The source polygons themselves are flat at y 0, so a height above 0 at a new vertex
            // can have come only from the detail surface.
            EXPECT_NEAR(v[1], BuilderBumpHeight(v[0], v[2], bump), 1e-3f) << "polygon " << p << " vertex " << k;
        }
        const TileDetailRecord& record = arrays.detailRecords[p];
        const float* first = arrays.vertices + 3 * polygon.vertexIndices[0];
        // An untouched quad starts at multiples of 5 and still has its single centre vertex and
        // four triangles.
        const bool isSourceQuad = n == 4 && std::fmod(first[0], 5.0f) == 0.0f && std::fmod(first[2], 5.0f) == 0.0f &&
                                  record.extraVertexCount == 1 && record.triangleCount == 4;
        if (isSourceQuad)
        {
            ++untouched;
            // A first corner at (5, 10) gives 1 + 4 * 2 = 9, the quad's index in the source.
            const int32_t from = int32_t(first[0] / 5.0f) + 4 * int32_t(first[2] / 5.0f);
            EXPECT_EQ(std::memcmp(arrays.detailTriangles + record.firstTriangle,
                          source.detailTriangles + source.detailRecords[from].firstTriangle, 4 * sizeof(TileDetailTriangle)),
                0);
            EXPECT_EQ(std::memcmp(arrays.detailVertices + 3 * record.firstDetailVertex,
                          source.detailVertices + 3 * source.detailRecords[from].firstDetailVertex, 12),
                0);
            continue;
        }
        if (record.extraVertexCount == 0)
            continue;
        ++rebuilt;
        // A rebuilt detail lies on the source surface and covers its piece.
        float detailArea = 0.0f;
        for (uint32_t t = 0; t < record.triangleCount; ++t)
        {
            const TileDetailTriangle& triangle = arrays.detailTriangles[record.firstTriangle + t];
            const float* corner[3];
            for (int c = 0; c < 3; ++c)
            {
                ASSERT_GE(triangle.vertices[c], n) << "rebuilt triangles name detail vertices";
                // Indices below n name the polygon's corners and the rest count on from
                // firstDetailVertex: with n = 4, index 6 is the third detail vertex.
                corner[c] = arrays.detailVertices + 3 * (record.firstDetailVertex + triangle.vertices[c] - n);
                EXPECT_NEAR(corner[c][1], BuilderBumpHeight(corner[c][0], corner[c][2], bump), 1e-3f);
            }
            detailArea += 0.5f * ((corner[1][2] - corner[0][2]) * (corner[2][0] - corner[0][0]) -
                                     (corner[1][0] - corner[0][0]) * (corner[2][2] - corner[0][2]));
        }
        float area = 0.0f;
        for (int k = 2; k < n; ++k)
        {
            const float* o = arrays.vertices + 3 * polygon.vertexIndices[0];
            const float* a = arrays.vertices + 3 * polygon.vertexIndices[k - 1];
            const float* b = arrays.vertices + 3 * polygon.vertexIndices[k];
            area += 0.5f * ((a[2] - o[2]) * (b[0] - o[0]) - (a[0] - o[0]) * (b[2] - o[2]));
        }
        // A gap in the detail would make its area smaller and an overlap larger. The tolerance is
        // absolute up to an area of 1 and grows with larger pieces.
        EXPECT_NEAR(detailArea, area, 1e-3f * std::fmax(1.0f, area)) << "polygon " << p;
    }
    // 16 quads less the four that were cut.
    EXPECT_EQ(untouched, 12);
    EXPECT_GT(rebuilt, 0);
}

TEST(CarvedTileBuilder, AnUntouchedPolygonThatLosesARepeatedVertexInTheCleanUpStillMakesAValidTile)
{
    // Triangle 1 of the triangle tile stored with its last vertex twice: a valid tile whose fan
    // detail names slot 3. The clean-up drops the repeat, so the copied detail no longer fits it.
    const uint16_t vertices[] = {0, 0, 0, 0, 0, 8, 8, 0, 8, 8, 0, 0};
    // Polygon 1 names vertex 2 twice, which makes four vertices with one edge of zero length. That
    // edge has the filler 0x800F, and the side x = 4 moves on to the fourth edge.
    const uint16_t polygons[] = {0, 1, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0x8000, 1, 0x8003, 0x800F, 0x800F, 0x800F,
        3, 1, 2, 2, 0xFFFF, 0xFFFF, 0, 0x8001, 0x800F, 0x8002, 0x800F, 0x800F};
    const uint32_t flags[] = {1, 1};
    const uint8_t areas[] = {0, 0};
    TileBuildInput input;
    input.meshVertices = vertices;
    input.meshVertexCount = 4;
    input.meshPolygons = polygons;
    input.polygonFlags = flags;
    input.polygonAreas = areas;
    input.polygonCount = 2;
    input.slotsPerPolygon = 6;
    input.boundsMax[0] = 4;
    input.boundsMax[1] = 1;
    input.boundsMax[2] = 4;
    input.cellSize = kBuilderCellSize;
    input.cellHeight = 0.25f;
    dynamic_array<uint8_t> tile(kMemAI);
    ASSERT_TRUE(WriteTileBlob(input, tile));
    TileArrays source = {};
    ASSERT_EQ(ValidateTileBlob(tile.data(), tile.size(), &source), kNavSucceeded);
    // The writer keeps the repeat, so the polygon really enters the carve with four vertices.
    ASSERT_EQ(source.polygons[1].vertexCount, 4);
    CarveResult cut;
    // The footprint, 0.25 to 1.75, stays inside triangle 0, so polygon 1 passes through uncut.
    Carve(cut, tile, {BuilderBox(Vector3f(1, 0.5f, 1), Vector3f(0.25f, 0.5f, 0.25f))});
    ASSERT_EQ(cut.status, CarveStatus::Carved);
    // A copied fan triangle that still named slot 3 would point past the three corners left, with
    // no detail vertex behind it.
    EXPECT_EQ(ValidateTileBlob(cut.blob, cut.size, nullptr), kNavSucceeded);
}
