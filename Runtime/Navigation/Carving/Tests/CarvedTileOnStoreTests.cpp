/*
 * Carves obstacles out of a flat 20 x 20 floor tile, attaches the result to a tile store and
 * checks the remaining mesh against geometry worked out independently here. Each obstacle pairs
 * the record handed to the carver with a point-in-footprint test, so the expected lost area can be
 * found by sampling rather than by asking the carver. The fixture owns the carved blob, store and
 * query: a test first carves and attaches, then measures area, corners or paths, and teardown
 * detaches and frees everything before comparing memory. Path tests compare the engine's route
 * with a closed-form length, and one of them also with a separate Dijkstra and funnel search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Building/Runtime/Tests/ShapeScene.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
constexpr float kStoreRadius = 0.5f;
constexpr float kStoreHeight = 2.0f;
constexpr float kStoreCellSize = 0.5f;
// Comes to 0.0078125 units. The carver receives it as its tolerance, and the checks allow the same
// slack where corners and path segments meet a hole's rim.
constexpr float kStoreTolerance = kStoreCellSize / 64.0f;

// The 20 x 20 floor tile of 4 x 4 quads, flat at y 0, as the tile writer makes it.
dynamic_array<uint8_t> StoreFloorTile()
{
    NavTestGrid grid;
    grid.quadsPerSide = 4;
    // 40 cells of 0.5 give the side of 20, so each of the 4 x 4 quads is 5 x 5 and the whole floor
    // has an area of 400, the figure the tests subtract from.
    grid.cellsPerTile = 40;
    grid.cellSize = kStoreCellSize;
    return MakeGridTile(grid);
}

// The same floor built by the build chain from a 20 x 20 box with its top at y 0, at the same cell
// size and agent: the ledge and the radius erosion inset its sides by a cell or two.
dynamic_array<uint8_t> StoreBuiltFloorTile()
{
    NavBuild::ShapeScene scene;
    scene.state.settings.cellSize = kStoreCellSize;
    scene.state.settings.agentRadius = kStoreRadius;
    scene.state.settings.agentHeight = kStoreHeight;
    // The box is given by centre and full size: a centre at y -0.1 with height 0.2 puts its top at
    // y 0, and 10 +- 10 covers 0 to 20 in x and z.
    EXPECT_TRUE(scene.Add(NavBuild::kPreparedSourceBox, {10, -0.1f, 10}, {20, 0.2f, 20}));
    scene.Configure();
    // The caller treats the build result as one tile blob, so the scene has to be configured into
    // exactly one tile.
    EXPECT_EQ(scene.state.tiles.size(), 1u);
    return dynamic_array<uint8_t>(scene.Build(), kMemAI);
}

// An obstacle and the test's own answer to "is this x-z point inside its footprint grown by the
// agent radius": mitred corners, so a box grows into a larger box and an upright capsule's
// enclosing octagon into an octagon whose apothem is the capsule radius plus the agent radius.
struct StoreObstacle
{
    enum Shape
    {
        kYawedBox,
        kTiltedCube,
        kUprightCapsule,
    };
    ObstacleCarveData data;
    Shape shape;
    // For a yawed box or a capsule this is only a bounding box, used for quick rejection and for
    // limiting the sampled range; for the tilted cube it is the footprint itself.
    float reachX, reachZ; // half size of the grown footprint's box around the centre

    bool Inside(float x, float z) const
    {
        const float dx = x - data.centre.x, dz = z - data.centre.z;
        if (std::fabs(dx) > reachX || std::fabs(dz) > reachZ)
            return false;
        if (shape == kYawedBox)
        {
            // The box is symmetric about its centre, so projecting the offset on each horizontal
            // axis and comparing absolute values covers all four sides. Growing each extent by the
            // radius keeps the corners square instead of rounding them.
            return std::fabs(dx * data.axisX.x + dz * data.axisX.z) <= data.extents.x + kStoreRadius &&
                   std::fabs(dx * data.axisZ.x + dz * data.axisZ.z) <= data.extents.z + kStoreRadius;
        }
        if (shape == kTiltedCube)
            return true; // its grown outline is its box
        // Unit normals of a regular octagon, at 22.5 degrees and every 45 degrees from there,
        // which places its corners on the x and z axes and on the diagonals. A point is inside
        // when its distance along no normal exceeds the apothem.
        static const float kNormals[8][2] = {{0.9238795f, 0.3826834f}, {0.3826834f, 0.9238795f},
            {-0.3826834f, 0.9238795f}, {-0.9238795f, 0.3826834f}, {-0.9238795f, -0.3826834f},
            {-0.3826834f, -0.9238795f}, {0.3826834f, -0.9238795f}, {0.9238795f, -0.3826834f}};
        for (const auto& n : kNormals)
        {
            if (dx * n[0] + dz * n[1] > data.extents.x + kStoreRadius)
                return false;
        }
        return true;
    }
};

// Fills the carve record with the ungrown box and keeps the grown size only in the reach. The
// reach must come from the grown extents turned by the yaw, not from the bounds plus the radius:
// extents 1.5 by 0.5 at yaw 0.5 have an x bound of about 1.56, and the grown 2 by 1 box reaches
// about 2.23, more than 2.06.
StoreObstacle StoreBox(const Vector3f& centre, const Vector3f& extents, float yawRadians)
{
    StoreObstacle o;
    const float c = std::cos(yawRadians), s = std::sin(yawRadians);
    ObstacleCarveData& d = o.data;
    d.kind = kObstacleCarveBox;
    d.centre = centre;
    d.extents = extents;
    d.axisX = Vector3f(c, 0, -s);
    d.axisY = Vector3f(0, 1, 0);
    d.axisZ = Vector3f(s, 0, c);
    const Vector3f world(std::fabs(c) * extents.x + std::fabs(s) * extents.z, extents.y,
        std::fabs(s) * extents.x + std::fabs(c) * extents.z);
    d.boundsMin = centre - world;
    d.boundsMax = centre + world;
    o.shape = StoreObstacle::kYawedBox;
    const float grownX = extents.x + kStoreRadius, grownZ = extents.z + kStoreRadius;
    o.reachX = std::fabs(c) * grownX + std::fabs(s) * grownZ;
    o.reachZ = std::fabs(s) * grownX + std::fabs(c) * grownZ;
    return o;
}

// A cube of half size e tilted by `tilt` radians about x: its outline from above is x in +-e,
// z in +-e (cos + sin).
StoreObstacle StoreTiltedCube(const Vector3f& centre, float e, float tilt)
{
    StoreObstacle o;
    // Neither value is made absolute below, so the tilt has to lie between zero and a quarter
    // turn. With e = 1 and 30 degrees, cos + sin is about 1.366, giving a z reach of about 1.866
    // while the x reach is 1.5.
    const float c = std::cos(tilt), s = std::sin(tilt);
    ObstacleCarveData& d = o.data;
    d.kind = kObstacleCarveBox;
    d.centre = centre;
    d.extents = Vector3f(e, e, e);
    d.axisX = Vector3f(1, 0, 0);
    d.axisY = Vector3f(0, c, s);
    d.axisZ = Vector3f(0, -s, c);
    const Vector3f world(e, e * (c + s), e * (c + s));
    d.boundsMin = centre - world;
    d.boundsMax = centre + world;
    o.shape = StoreObstacle::kTiltedCube;
    o.reachX = e + kStoreRadius;
    o.reachZ = e * (c + s) + kStoreRadius;
    return o;
}

// Builds an upright capsule record whose y extent is the full half height, caps included in the
// bounds.
StoreObstacle StoreCapsule(const Vector3f& centre, float radius, float halfHeight)
{
    StoreObstacle o;
    ObstacleCarveData& d = o.data;
    d.kind = kObstacleCarveCapsule;
    d.centre = centre;
    d.extents = Vector3f(radius, halfHeight, radius);
    d.axisX = Vector3f(1, 0, 0);
    d.axisY = Vector3f(0, 1, 0);
    d.axisZ = Vector3f(0, 0, 1);
    d.boundsMin = centre - d.extents;
    d.boundsMax = centre + d.extents;
    o.shape = StoreObstacle::kUprightCapsule;
    // The factor is 1 / cos(22.5 degrees), the ratio of an octagon's corner distance to its
    // apothem. Corners lie on the axes, so this is the exact reach: radius 0.75 gives an apothem
    // of 1.25 and a reach of about 1.353.
    o.reachX = o.reachZ = 1.0823922f * (radius + kStoreRadius);
    return o;
}

// Twice the signed x-z area of triangle a, b, c. It is negative for the winding the tile polygons
// use: (0, 0), (0, 1), (1, 1) in x-z gives -1. Convexity checks therefore expect values at or
// below zero.
float StoreCross(const float* a, const float* b, const float* c)
{
    return (b[0] - a[0]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[0] - a[0]);
}

// A store holding one tile on one surface; "AI" is back where it was at the end.
class CarvedTileOnStore : public testing::Test
{
protected:
    void SetUp() override { m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI); }

    void TearDown() override
    {
        // A zero reference means nothing was attached, so there is nothing to detach. The order
        // matters: the tile leaves the store before the store is deleted and before the blob it
        // was attached from is freed, and the query goes before the store it was built on.
        if (m_Tile != 0)
        {
            EXPECT_EQ(m_Store->DetachTile(m_Tile, m_Surface, nullptr, nullptr), kNavSucceeded);
        }
        delete m_Query;
        delete m_Store;
        FreeMemory(m_Blob, kMemAI);
        // Replacing the floor with an empty array releases its storage; otherwise the floor's
        // bytes would still be live in the comparison that follows.
        m_Floor = dynamic_array<uint8_t>(kMemAI);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }

    // Carves the floor (obstacles in carve order) and attaches the result.
    void CarveAndAttach(const std::vector<StoreObstacle>& obstacles, dynamic_array<uint8_t> floor = StoreFloorTile())
    {
        // Call this at most once per test, since it overwrites the raw pointers that teardown
        // releases once. It has to stay a void function because the ASSERT macros return from it
        // without a value, so its results are left in members.
        m_Floor = std::move(floor);
        std::vector<ObstacleCarveData> sorted;
        for (const StoreObstacle& o : obstacles)
            sorted.push_back(o.data);
        // Only the copied records are sorted. The caller's obstacle list keeps its own order,
        // which the union sampling and the failure messages index.
        std::sort(sorted.begin(), sorted.end(), CompareObstaclesForCarve);
        // The zero position and identity rotation, repeated for the surface below, make tile,
        // surface and obstacle coordinates the same, so the checks can compare vertices with
        // obstacle centres directly.
        ASSERT_EQ(BuildCarvedTile(m_Blob, m_Size, m_Floor.data(), m_Floor.size(), sorted.data(), int(sorted.size()),
                      kStoreHeight, kStoreRadius, kStoreTolerance, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)),
            CarveStatus::Carved);
        // Besides checking the blob, this fills the array pointers through which the tests read
        // polygons and vertices.
        ASSERT_EQ(ValidateTileBlob(m_Blob, m_Size, &m_Arrays), kNavSucceeded);
        m_Store = new NavMeshTileStore();
        NavMeshBuildSettings settings;
        settings.cellSize = kStoreCellSize;
        settings.agentRadius = kStoreRadius;
        settings.agentHeight = kStoreHeight;
        m_Surface = m_Store->CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        ASSERT_EQ(m_Store->AttachTile(m_Blob, int32_t(m_Size), 0, m_Surface, &m_Tile), kNavSucceeded);
        m_Query = new NavQuery(m_Store, 256);
    }

    const TileHeader& Header() const { return *reinterpret_cast<const TileHeader*>(m_Blob); }
    // Goes from a polygon's corner slot to its vertex index and then to a packed x, y, z triple,
    // hence the factor 3. The slot must be below the polygon's vertexCount; callers wrap it
    // themselves.
    const float* Vertex(int32_t polygon, int slot) const
    {
        return m_Arrays.vertices + 3 * m_Arrays.polygons[polygon].vertexIndices[slot];
    }

    float Area() const { return StoreArea(m_Blob, m_Size); }

    // The x-z area of a tile's polygons.
    static float StoreArea(const uint8_t* blob, size_t size)
    {
        TileArrays arrays = {};
        EXPECT_EQ(ValidateTileBlob(blob, size, &arrays), kNavSucceeded);
        const TileHeader& header = *reinterpret_cast<const TileHeader*>(blob);
        float area = 0.0f;
        for (int32_t p = 0; p < header.polygonCount; ++p)
        {
            const TilePolygon& polygon = arrays.polygons[p];
            const float* first = arrays.vertices + 3 * polygon.vertexIndices[0];
            // Splits each polygon into a fan of triangles from its first corner, which is exact
            // for convex polygons. The cross product is negative for the tile winding, so
            // subtracting it adds area: a 5 x 5 quad contributes 12.5 twice.
            for (int k = 2; k < polygon.vertexCount; ++k)
            {
                area -= 0.5f * StoreCross(first, arrays.vertices + 3 * polygon.vertexIndices[k - 1],
                                   arrays.vertices + 3 * polygon.vertexIndices[k]);
            }
        }
        return area;
    }

    // The area of the union of the obstacles' grown footprints over the 20 x 20 tile, sampled at
    // 1/64 of a cell: each obstacle counts the samples around it that no earlier obstacle holds.
    static float StoreUnionArea(const std::vector<StoreObstacle>& obstacles)
    {
        const float step = kStoreCellSize / 64.0f;
        // 20 / 0.0078125 gives 2560 samples per side.
        const int perSide = int(20.0f / step);
        long covered = 0;
        for (size_t i = 0; i < obstacles.size(); ++i)
        {
            const StoreObstacle& o = obstacles[i];
            // The extra sample on both ends makes up for the truncation to int, and Inside decides
            // exactly afterwards. Clamping to the tile drops whatever hangs over its edge: a grown
            // box spanning x -1 to 2 counts only from 0 to 2.
            const int x0 = std::max(0, int((o.data.centre.x - o.reachX) / step) - 1);
            const int x1 = std::min(perSide - 1, int((o.data.centre.x + o.reachX) / step) + 1);
            const int z0 = std::max(0, int((o.data.centre.z - o.reachZ) / step) - 1);
            const int z1 = std::min(perSide - 1, int((o.data.centre.z + o.reachZ) / step) + 1);
            for (int iz = z0; iz <= z1; ++iz)
            {
                for (int ix = x0; ix <= x1; ++ix)
                {
                    // Samples sit at the middle of their small squares, so each one stands for one
                    // square of the tile.
                    const float x = (float(ix) + 0.5f) * step, z = (float(iz) + 0.5f) * step;
                    if (!o.Inside(x, z))
                        continue;
                    bool earlier = false;
                    for (size_t j = 0; j < i && !earlier; ++j)
                        earlier = obstacles[j].Inside(x, z);
                    covered += earlier ? 0 : 1;
                }
            }
        }
        // Scales the share of covered samples to the tile's area of 400. A grown 3 x 3 box holds
        // 384 x 384 samples, and 400 * 147456 / 6553600 is 9.
        return 400.0f * float(covered) / (float(perSide) * float(perSide));
    }

    // Carves the built floor: every polygon stays convex with at most 6 corners and keeps the
    // floor's area and flags, no corner lies inside a grown footprint by more than the tolerance,
    // and the area lost is the union of the grown footprints within `relative`.
    void ExpectBuiltFloorLosesTheGrownFootprints(const std::vector<StoreObstacle>& obstacles, float relative)
    {
        dynamic_array<uint8_t> floor = StoreBuiltFloorTile();
        ASSERT_GT(floor.size(), sizeof(TileHeader));
        // Measured before the carve because the floor is moved away on the next line. The build
        // chain insets the sides, so this area is used as the baseline rather than 400.
        const float floorArea = StoreArea(floor.data(), floor.size());
        CarveAndAttach(obstacles, std::move(floor));
        for (int32_t p = 0; p < Header().polygonCount; ++p)
        {
            const TilePolygon& polygon = m_Arrays.polygons[p];
            EXPECT_EQ(polygon.area, 0);
            EXPECT_EQ(polygon.flags, 1u);
            const int n = polygon.vertexCount;
            ASSERT_LE(n, 6);
            for (int k = 0; k < n; ++k)
            {
                const float* v = Vertex(p, k);
                EXPECT_TRUE(std::isfinite(v[1]));
                // A convex corner in the tile's winding gives zero or less; the small positive
                // allowance lets nearly straight corners pass despite rounding.
                EXPECT_LE(StoreCross(Vertex(p, (k + n - 1) % n), v, Vertex(p, (k + 1) % n)), 1e-4f)
                    << "polygon " << p << " corner " << k;
                for (size_t i = 0; i < obstacles.size(); ++i)
                {
                    // Inside by more than the tolerance: every point the tolerance away along x
                    // or z is inside too (the footprints are convex).
                    const StoreObstacle& o = obstacles[i];
                    const float t = kStoreTolerance;
                    EXPECT_FALSE(o.Inside(v[0] - t, v[2]) && o.Inside(v[0] + t, v[2]) && o.Inside(v[0], v[2] - t) &&
                                 o.Inside(v[0], v[2] + t))
                        << "polygon " << p << " corner " << k << " lies inside obstacle " << i;
                }
            }
        }
        // The union is sampled over the full 20 x 20 square, not over the inset built floor. The
        // comparison therefore needs obstacles whose grown footprints stay clear of the tile's
        // sides, or area the floor never had would be counted as lost.
        const float unionArea = StoreUnionArea(obstacles);
        EXPECT_NEAR(floorArea - Area(), unionArea, relative * unionArea);
    }

    // The length of the engine's path over the attached tile: its search's corridor between the
    // nearest polygons, then its straight path, none of whose segments crosses the centre's hole
    // (the box of half size 1 at (10, 10) grown by the radius).
    float EnginePathLength(const Vector3f& start, const Vector3f& goal)
    {
        NavAreaFilter filter;
        NavRef startRef = 0, goalRef = 0;
        Vector3f startOnMesh, goalOnMesh;
        m_Query->NearestPoly(start, Vector3f(0.5f, 1, 0.5f), filter, &startRef, &startOnMesh);
        m_Query->NearestPoly(goal, Vector3f(0.5f, 1, 0.5f), filter, &goalRef, &goalOnMesh);
        EXPECT_NE(startRef, 0u);
        EXPECT_NE(goalRef, 0u);
        const std::vector<NavRef> corridor = SearchCorridor(*m_Query, startRef, goalRef, startOnMesh, goalOnMesh);
        EXPECT_FALSE(corridor.empty());
        // EXPECT does not stop the function, so an empty corridor has to return here before back()
        // is called on it.
        if (corridor.empty())
            return 0.0f;
        EXPECT_EQ(corridor.back(), goalRef) << "the search reaches the goal's polygon";
        Vector3f corners[16];
        uint8_t flags[16];
        NavRef refs[16];
        int count = 0;
        EXPECT_EQ(m_Query->CornerPath(startOnMesh, goalOnMesh, corridor.data(), int(corridor.size()), corners, flags, refs,
                      &count, 16),
            kNavSucceeded);
        // Four points are the least for a route round the hole: the start, two hole corners and
        // the goal.
        EXPECT_GE(count, 4) << "the engine's path turns at the hole's corners";
        const float grown = 1 + kStoreRadius;
        float length = 0.0f;
        for (int i = 0; i + 1 < count; ++i)
        {
            length += Magnitude(corners[i + 1] - corners[i]);
            // Testing the middle is enough to catch a segment that cuts straight across. One that
            // runs along a side has its middle on the rim, for example (8.5, 10), whose offset of
            // 1.5 is not below 1.5 minus the tolerance.
            const Vector3f middle = (corners[i] + corners[i + 1]) * 0.5f;
            EXPECT_FALSE(std::fabs(middle.x - 10) < grown - kStoreTolerance && std::fabs(middle.z - 10) < grown - kStoreTolerance)
                << "the engine's segment " << i << " crosses the hole";
        }
        return length;
    }

    int64_t m_AIAtStart = 0;
    dynamic_array<uint8_t> m_Floor{kMemAI};
    // The carved tile, written by BuildCarvedTile. The fixture keeps ownership while the store
    // uses it, so it must stay alive until the tile is detached.
    uint8_t* m_Blob = nullptr;
    uint32_t m_Size = 0;
    TileArrays m_Arrays = {};
    NavMeshTileStore* m_Store = nullptr;
    NavQuery* m_Query = nullptr;
    int32_t m_Surface = 0;
    // Zero until AttachTile succeeds; teardown relies on that to decide whether to detach.
    NavRef m_Tile = 0;
};
} // namespace

TEST_F(CarvedTileOnStore, ABoxAtTheCentreLeavesAHoleOfTheBoxGrownByTheAgentRadius)
{
    CarveAndAttach({StoreBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f)});
    const float grown = 1 + kStoreRadius;
    // The grown box is 3 x 3, so the lost area should be 9, give or take 0.09.
    EXPECT_NEAR(400.0f - Area(), (2 * grown) * (2 * grown), 0.01f * (2 * grown) * (2 * grown));
    for (int32_t p = 0; p < Header().polygonCount; ++p)
    {
        const TilePolygon& polygon = m_Arrays.polygons[p];
        EXPECT_EQ(polygon.area, 0);
        EXPECT_EQ(polygon.flags, 1u);
        // Corners outside the hole do not prove that a polygon avoids it, since a large one could
        // span it. The mean of a convex polygon's corners lies within the polygon, so it is tested
        // against the hole as well.
        float mean[3] = {0, 0, 0};
        for (int k = 0; k < polygon.vertexCount; ++k)
        {
            const float* v = Vertex(p, k);
            EXPECT_FALSE(std::fabs(v[0] - 10) < grown - kStoreTolerance && std::fabs(v[2] - 10) < grown - kStoreTolerance)
                << "polygon " << p << " reaches into the grown box";
            for (int a = 0; a < 3; ++a)
                mean[a] += v[a] / float(polygon.vertexCount);
        }
        EXPECT_FALSE(std::fabs(mean[0] - 10) < grown && std::fabs(mean[2] - 10) < grown) << "polygon " << p << " covers the hole";
    }
    NavAreaFilter filter;
    NavRef nearest = 0;
    Vector3f point;
    // The query starts in the middle of the hole and needs extents larger than 1.5 to find floor
    // at all. The answer must lie between 1.5 away, the middle of a side, and about 2.121 away, a
    // corner.
    m_Query->NearestPoly(Vector3f(10, 0, 10), Vector3f(4, 2, 4), filter, &nearest, &point);
    ASSERT_NE(nearest, 0u);
    const float distance = std::sqrt((point.x - 10) * (point.x - 10) + (point.z - 10) * (point.z - 10));
    EXPECT_GE(distance, grown - kStoreTolerance) << "the nearest point lies on the hole's rim";
    EXPECT_LE(distance, grown * 1.4143f);
    m_Query->NearestPoly(Vector3f(2, 0, 2), Vector3f(1, 1, 1), filter, &nearest, &point);
    EXPECT_NE(nearest, 0u);
}

TEST_F(CarvedTileOnStore, EightOverlappingObstaclesLeaveConvexPolygonsAndTheFloorMinusTheirUnion)
{
    const std::vector<StoreObstacle> obstacles = {
        StoreBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f),
        StoreBox(Vector3f(11.5f, 1, 10.5f), Vector3f(1.5f, 1, 0.5f), 0.5f), // overlaps the first
        StoreBox(Vector3f(0.5f, 1, 6), Vector3f(1, 1, 1), 0.0f),            // across the -x side
        StoreBox(Vector3f(14, 1, 19.8f), Vector3f(2, 1, 0.6f), 0.0f),        // across the +z side
        StoreCapsule(Vector3f(5, 1.5f, 15), 0.75f, 1.5f),
        StoreCapsule(Vector3f(6, 1.5f, 14.5f), 0.5f, 1.5f),                  // overlaps the capsule before
        StoreTiltedCube(Vector3f(15, 1.5f, 5), 1.0f, 0.5235988f),
        StoreBox(Vector3f(19.6f, 1, 0.4f), Vector3f(0.8f, 1, 0.8f), 0.0f),   // over the +x, -z corner
    };
    CarveAndAttach(obstacles);
    for (int32_t p = 0; p < Header().polygonCount; ++p)
    {
        const int n = m_Arrays.polygons[p].vertexCount;
        ASSERT_LE(n, 6);
        for (int k = 0; k < n; ++k)
            EXPECT_LE(StoreCross(Vertex(p, (k + n - 1) % n), Vertex(p, k), Vertex(p, (k + 1) % n)), 1e-4f)
                << "polygon " << p << " corner " << k;
    }
    const float unionArea = StoreUnionArea(obstacles);
    // The allowance is 2% of the removed area rather than of the whole floor, so errors in the
    // holes are not hidden by the much larger untouched area.
    EXPECT_NEAR(Area(), 400.0f - unionArea, 0.02f * unionArea);
}

TEST_F(CarvedTileOnStore, ABuiltFloorTileLosesTheBoxGrownByTheAgentRadius)
{
    ExpectBuiltFloorLosesTheGrownFootprints({StoreBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f)}, 0.01f);
    // Checks the sampler itself against the closed-form 9, since the other union comparisons rest
    // on it.
    const float grown = 1 + kStoreRadius;
    EXPECT_NEAR(StoreUnionArea({StoreBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f)}), (2 * grown) * (2 * grown),
        0.01f * (2 * grown) * (2 * grown));
}

TEST_F(CarvedTileOnStore, ABuiltFloorTileLosesTheUnionOfSeveralOverlappingObstacles)
{
    // All these grown footprints stay well within the tile, which the comparison with the inset
    // floor depends on.
    ExpectBuiltFloorLosesTheGrownFootprints({
                                                StoreBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f),
                                                StoreBox(Vector3f(11.5f, 1, 10.5f), Vector3f(1.5f, 1, 0.5f), 0.5f),
                                                StoreBox(Vector3f(5, 1, 5), Vector3f(0.5f, 1, 1.5f), 0.0f),
                                                StoreCapsule(Vector3f(5, 1.5f, 15), 0.75f, 1.5f),
                                                StoreTiltedCube(Vector3f(15, 1.5f, 5), 1.0f, 0.5235988f),
                                            },
        0.02f);
}

namespace
{
// The same quantity as StoreCross with the opposite sign: positive when c lies to the right of the
// line from a to b, with x to the right and z up. Points inside a tile polygon are therefore at or
// above zero for every edge.
float StoreTriArea2(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

// The test's own shortest path: Dijkstra over the carved polygons' links (centroid to centroid),
// then the funnel through the portals of that corridor. Answers the corner points.
std::vector<Vector3f> StoreOwnPath(const TileHeader& header, const TileArrays& arrays, const Vector3f& start,
    const Vector3f& goal)
{
    const int32_t count = header.polygonCount;
    // Wraps the corner number, so k + 1 is valid for a polygon's last edge too.
    const auto vertex = [&arrays](int32_t p, int k) {
        const float* v = arrays.vertices + 3 * arrays.polygons[p].vertexIndices[k % arrays.polygons[p].vertexCount];
        return Vector3f(v[0], v[1], v[2]);
    };
    const auto contains = [&](int32_t p, const Vector3f& point) {
        const int n = arrays.polygons[p].vertexCount;
        for (int k = 0; k < n; ++k)
        {
            if (StoreTriArea2(vertex(p, k), vertex(p, k + 1), point) < 0.0f)
                return false;
        }
        return true;
    };
    std::vector<Vector3f> centroid(static_cast<size_t>(count), Vector3f(0, 0, 0));
    int32_t from = -1, to = -1;
    for (int32_t p = 0; p < count; ++p)
    {
        for (int k = 0; k < arrays.polygons[p].vertexCount; ++k)
            centroid[size_t(p)] = centroid[size_t(p)] + vertex(p, k) / float(arrays.polygons[p].vertexCount);
        // The first polygon that contains the point is kept. Points on an edge count as inside, so
        // one on a shared edge could match two polygons.
        from = from < 0 && contains(p, start) ? p : from;
        to = to < 0 && contains(p, goal) ? p : to;
    }
    EXPECT_GE(from, 0);
    EXPECT_GE(to, 0);
    if (from < 0 || to < 0)
        return {};
    // 1e30 marks a polygon that has not been reached, and the selection below skips those.
    std::vector<float> cost(size_t(count), 1e30f);
    std::vector<int32_t> parent(size_t(count), -1);
    std::vector<bool> done(size_t(count), false);
    cost[size_t(from)] = 0.0f;
    for (;;)
    {
        int32_t best = -1;
        for (int32_t p = 0; p < count; ++p)
        {
            if (!done[size_t(p)] && cost[size_t(p)] < 1e30f && (best < 0 || cost[size_t(p)] < cost[size_t(best)]))
                best = p;
        }
        // Stops when nothing reachable is left or when the goal is the cheapest open polygon, at
        // which point its cost can no longer drop.
        if (best < 0 || best == to)
            break;
        done[size_t(best)] = true;
        for (int k = 0; k < arrays.polygons[best].vertexCount; ++k)
        {
            // An edge link of 0 has no neighbour, and border links are skipped since this search
            // covers a single tile. Other links hold the neighbour's index plus one, so link 5
            // leads to polygon 4.
            const uint16_t link = arrays.polygons[best].edgeLinks[k];
            if (link == 0 || (link & kNavEdgeOnBorder) != 0)
                continue;
            const int32_t next = int32_t(link) - 1;
            const float through = cost[size_t(best)] + Magnitude(centroid[size_t(next)] - centroid[size_t(best)]);
            if (through < cost[size_t(next)])
            {
                cost[size_t(next)] = through;
                parent[size_t(next)] = best;
            }
        }
    }
    EXPECT_TRUE(parent[size_t(to)] >= 0 || to == from) << "the goal is reachable through the links";
    std::vector<int32_t> corridor;
    // Follows parents back from the goal and inserts at the front, so the corridor reads start to
    // goal. The start polygon's parent of -1 ends the loop.
    for (int32_t p = to; p >= 0; p = parent[size_t(p)])
        corridor.insert(corridor.begin(), p);

    // Portals: the shared edge from each polygon into the next, its start on the left.
    std::vector<Vector3f> lefts = {start}, rights = {start};
    for (size_t i = 0; i + 1 < corridor.size(); ++i)
    {
        const int32_t a = corridor[i];
        for (int k = 0; k < arrays.polygons[a].vertexCount; ++k)
        {
            if (arrays.polygons[a].edgeLinks[k] == uint16_t(corridor[i + 1] + 1))
            {
                lefts.push_back(vertex(a, k));
                rights.push_back(vertex(a, k + 1));
                break;
            }
        }
    }
    // The goal closes the list as a portal of zero width, as the start opened it, which makes the
    // funnel test the goal against its last sides.
    lefts.push_back(goal);
    rights.push_back(goal);

    std::vector<Vector3f> points = {start};
    Vector3f apex = start, left = lefts[0], right = rights[0];
    size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
    for (size_t i = 1; i < lefts.size(); ++i)
    {
        const Vector3f& l = lefts[i];
        const Vector3f& r = rights[i];
        // At or below zero means the new right point narrows the funnel or keeps its width; a
        // point that would widen it is ignored.
        if (StoreTriArea2(apex, right, r) <= 0.0f)
        {
            // A side that still equals the apex has no direction yet and takes the new point.
            // Otherwise the point must remain right of the left side; once it crosses over, the
            // left point becomes a corner of the path.
            if (apex == right || StoreTriArea2(apex, left, r) > 0.0f)
            {
                right = r;
                rightIndex = i;
            }
            else
            {
                points.push_back(left);
                apex = left;
                apexIndex = leftIndex;
                right = left = apex;
                // Scanning resumes at the portal after the new apex, because the portals already
                // passed were judged from the old one. Both sides collapse onto the apex so that
                // the next portal opens a fresh funnel.
                rightIndex = leftIndex = i = apexIndex;
                continue;
            }
        }
        // The mirror image for the left side, with signs reversed; crossing over the right side
        // turns the right point into a corner.
        if (StoreTriArea2(apex, left, l) >= 0.0f)
        {
            if (apex == left || StoreTriArea2(apex, right, l) < 0.0f)
            {
                left = l;
                leftIndex = i;
            }
            else
            {
                points.push_back(right);
                apex = right;
                apexIndex = rightIndex;
                left = right = apex;
                leftIndex = rightIndex = i = apexIndex;
                continue;
            }
        }
    }
    points.push_back(goal);
    return points;
}
} // namespace

TEST_F(CarvedTileOnStore, APathAcrossTheHoleGoesAroundItsCorners)
{
    CarveAndAttach({StoreBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f)});
    // The opposite offsets of 0.1 make the routes on both sides of the hole equally long, so the
    // tests do not depend on which side a search picks.
    const Vector3f start(9.9f, 0, 6), goal(10.1f, 0, 14);
    const std::vector<Vector3f> path = StoreOwnPath(Header(), m_Arrays, start, goal);
    ASSERT_GE(path.size(), 4u) << "the straight line crosses the hole";
    float length = 0.0f;
    const float grown = 1 + kStoreRadius;
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        length += Magnitude(path[i + 1] - path[i]);
        // Samples the inside of each segment at steps of a tenth, which catches a crossing that
        // both end points would miss.
        for (float t = 0.1f; t < 1.0f; t += 0.1f)
        {
            const Vector3f p = path[i] + (path[i + 1] - path[i]) * t;
            EXPECT_FALSE(std::fabs(p.x - 10) < grown - kStoreTolerance && std::fabs(p.z - 10) < grown - kStoreTolerance)
                << "segment " << i << " crosses the hole";
        }
    }
    // Around two corners of the grown box: start to (8.5, 8.5), its side, then (8.5, 11.5) to the goal
    // (or the mirror image on the +x side, as long).
    const float expected = std::sqrt(1.4f * 1.4f + 2.5f * 2.5f) + 3.0f + std::sqrt(1.6f * 1.6f + 2.5f * 2.5f);
    // The expected length is about 8.83 while the straight line is about 8.00, so a 1% allowance
    // cannot accept a path that ignores the hole.
    EXPECT_NEAR(length, expected, 0.01f * expected);

    // The engine's own search and straight path on the attached carved tile go the same way.
    const float engineLength = EnginePathLength(start, goal);
    EXPECT_NEAR(engineLength, expected, 0.01f * expected);
    EXPECT_NEAR(engineLength, length, 0.01f * length);
}

TEST_F(CarvedTileOnStore, TheEnginesPathOnACarvedBuiltFloorTileGoesAroundTheHole)
{
    // The built floor's inset sides do not affect the answer: the route stays near the centre, so
    // the length expected on the grid floor applies here too.
    CarveAndAttach({StoreBox(Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f)}, StoreBuiltFloorTile());
    const float expected = std::sqrt(1.4f * 1.4f + 2.5f * 2.5f) + 3.0f + std::sqrt(1.6f * 1.6f + 2.5f * 2.5f);
    EXPECT_NEAR(EnginePathLength(Vector3f(9.9f, 0, 6), Vector3f(10.1f, 0, 14)), expected, 0.01f * expected);
}
