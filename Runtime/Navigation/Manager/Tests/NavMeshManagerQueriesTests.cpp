/*
 * Checks the manager's queries on small flat floors: raycasts, position sampling, the closest
 * edge, paths with their corners, and the triangulation. Load turns a list of grids into a data
 * asset and registers it with a new manager; the tests then query that manager and compare points,
 * distances and flags that follow by hand from the 4 m tiles. Tiles with neighbouring tileX join
 * into one floor, while a gap in tileX leaves an island. CalculatePath has to come before
 * CalculatePathCorners, which reads the path it filled in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
constexpr float kQueryInfinity = std::numeric_limits<float>::infinity();

// Floors of 4 x 4 quads of 1 m per tile (tile x spans 4x .. 4x + 4), at height 0.
class NavMeshManagerQueriesTest : public testing::Test
{
protected:
    // No manager is made here: one test needs a bare one, and the others get theirs from Load.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
        m_Filter.agentTypeID = -1;
    }
    void TearDown() override
    {
        m_Manager.reset();
        if (m_Data != nullptr)
            DestroyObjectInstance(m_Data);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }
    // Overwrites m_Data without freeing the old object, so a test that loads twice must drop the
    // manager and destroy the data in between.
    NavMeshManager& Load(const std::vector<NavTestGrid>& grids)
    {
        m_Data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        m_Data->GetBuildSettings().cellSize = 0.5f;
        m_Data->GetBuildSettings().tileSize = 8;
        m_Data->GetBuildSettings().agentRadius = 0.5f;
        m_Data->GetBuildSettings().agentHeight = 2.0f;
        for (const NavTestGrid& grid : grids)
        {
            NavMeshTileData tile;
            tile.m_MeshData = MakeGridTile(grid);
            m_Data->GetTiles().push_back(std::move(tile));
        }
        m_Manager = std::make_unique<NavMeshManager>();
        EXPECT_NE(m_Manager->AddNavMeshData(m_Data), 0);
        return *m_Manager;
    }
    // The tile stays 4 m wide whatever the quad count: 4 quads per side are 1 m each, a single one
    // is 4 m.
    static NavTestGrid Grid(int32_t tileX, int quadsPerSide = 4)
    {
        NavTestGrid grid;
        grid.tileX = tileX;
        grid.quadsPerSide = quadsPerSide;
        return grid;
    }

    int64_t m_AIAtStart = 0;
    NavAreaFilter m_Filter;
    NavMeshData* m_Data = nullptr;
    std::unique_ptr<NavMeshManager> m_Manager;
};

void ExpectQueryNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The comparison is exact because a miss has to write infinity itself, not just something large,
// and reset the other fields to 0.
void ExpectQueryMiss(const QueryHit& hit)
{
    EXPECT_EQ(hit.position.x, kQueryInfinity);
    EXPECT_EQ(hit.position.z, kQueryInfinity);
    EXPECT_EQ(hit.distance, kQueryInfinity);
    EXPECT_EQ(hit.normal, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(hit.mask, 0);
    EXPECT_EQ(hit.hit, 0);
}
} // namespace

TEST_F(NavMeshManagerQueriesTest, WithoutANavigationMeshEveryQueryMissesAtOnce)
{
    NavMeshManager manager;
    QueryHit hit;
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), m_Filter));
    ExpectQueryMiss(hit);
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(), m_Filter, 10.0f));
    ExpectQueryMiss(hit);
    EXPECT_FALSE(manager.FindClosestEdge(hit, Vector3f(), m_Filter));
    ExpectQueryMiss(hit);
    NavMeshPathData path;
    EXPECT_EQ(manager.CalculatePath(path, Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), m_Filter), 0);
    // Status 2 stands for no path at all, next to 0 for a complete and 1 for a partial one in the
    // path test below.
    EXPECT_EQ(path.status, 2);
    NavMeshTriangulation triangulation;
    triangulation.areas.push_back(3);
    manager.Triangulate(triangulation);
    EXPECT_TRUE(triangulation.areas.empty());
    EXPECT_EQ(triangulation.areas.capacity(), 0u) << "the storage is freed";
}

TEST_F(NavMeshManagerQueriesTest, ARaycastStopsAtTheFirstWallOrReportsWhereItEndedOnTheMesh)
{
    NavMeshManager& manager = Load({Grid(0), Grid(1)});
    struct Row
    {
        const char* name;
        Vector3f source;
        Vector3f target;
        bool hit;
        Vector3f position;
        Vector3f normal;
    };
    // The floor covers x 0 to 8 and z 0 to 4. The second ray passes the tile border at x 4 without
    // stopping and leaves at x 8 after 7 m; the normal points back into the floor.
    const Row rows[] = {
        {"staying on the mesh: no hit, the target itself", {0.5f, 0.0f, 0.5f}, {6.5f, 0.0f, 0.5f}, false,
            {6.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}},
        {"through the far border", {1.0f, 0.0f, 2.0f}, {12.0f, 0.0f, 2.0f}, true, {8.0f, 0.0f, 2.0f},
            {-1.0f, 0.0f, 0.0f}},
        {"a source above the floor starts from its nearest point", {2.0f, 1.0f, 2.0f}, {2.0f, 1.0f, -3.0f}, true,
            {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QueryHit hit;
        EXPECT_EQ(manager.Raycast(hit, row.source, row.target, m_Filter), row.hit);
        EXPECT_EQ(hit.hit, row.hit ? 1 : 0);
        ExpectQueryNear(hit.position, row.position);
        ExpectQueryNear(hit.normal, row.normal);
        // The distance counts from the source as given, not from its point on the floor: in the
        // third row, from (2, 1, 2) to (2, 0, 0), it is sqrt(1 + 4) = 2.236 and not 2.
        const Vector3f d(hit.position.x - row.source.x, hit.position.y - row.source.y, hit.position.z - row.source.z);
        EXPECT_NEAR(hit.distance, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1e-4f);
        EXPECT_EQ(hit.mask, 1) << "area 0's flag";
    }
    QueryHit hit;
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(std::nanf(""), 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 1.0f), m_Filter));
    ExpectQueryMiss(hit);
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(kQueryInfinity, 0.0f, 1.0f), m_Filter));
    ExpectQueryMiss(hit);
}

TEST_F(NavMeshManagerQueriesTest, SamplePositionFindsTheNearestPointWithinTheDistanceOnly)
{
    NavMeshManager& manager = Load({Grid(0)});
    struct Row
    {
        const char* name;
        Vector3f position;
        float maxDistance;
        bool hit;
        Vector3f point;
        float distance;
    };
    // In the third row the nearest point is (4, 0, 2), 1 m away in x and 1.9 m in height. Each is
    // under 2, but the straight line is sqrt(1 + 3.61) = 2.147, so the sample misses.
    const Row rows[] = {
        {"3 m above the floor with 5", {2.0f, 3.0f, 2.0f}, 5.0f, true, {2.0f, 0.0f, 2.0f}, 3.0f},
        {"too short: +inf", {2.0f, 3.0f, 2.0f}, 1.0f, false, {kQueryInfinity, kQueryInfinity, kQueryInfinity},
            kQueryInfinity},
        {"within the box but farther in a straight line", {5.0f, 1.9f, 2.0f}, 2.0f, false,
            {kQueryInfinity, kQueryInfinity, kQueryInfinity}, kQueryInfinity},
        {"a NaN distance", {2.0f, 0.0f, 2.0f}, std::nanf(""), false, {kQueryInfinity, kQueryInfinity, kQueryInfinity},
            kQueryInfinity},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QueryHit hit;
        EXPECT_EQ(manager.SamplePosition(hit, row.position, m_Filter, row.maxDistance), row.hit);
        if (!row.hit)
        {
            ExpectQueryMiss(hit);
            continue;
        }
        ExpectQueryNear(hit.position, row.point);
        EXPECT_NEAR(hit.distance, row.distance, 1e-4f);
        EXPECT_EQ(hit.normal, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(hit.mask, 1);
        EXPECT_EQ(hit.hit, 1);
    }
}

TEST_F(NavMeshManagerQueriesTest, TheClosestEdgeIsTheNearestWall)
{
    NavMeshManager& manager = Load({Grid(0)});
    QueryHit hit;
    // The point hovers 0.5 m over the floor and the height does not count: the distance is 1, not
    // sqrt(1.25) = 1.118. The other walls are 1.5, 2.5 and 3 m off, so the nearest one is
    // unambiguous.
    ASSERT_TRUE(manager.FindClosestEdge(hit, Vector3f(1.0f, 0.5f, 2.5f), m_Filter));
    EXPECT_EQ(hit.hit, 1);
    EXPECT_NEAR(hit.distance, 1.0f, 1e-4f);
    ExpectQueryNear(hit.position, Vector3f(0.0f, 0.0f, 2.5f));
    ExpectQueryNear(hit.normal, Vector3f(1.0f, 0.0f, 0.0f));
}

TEST_F(NavMeshManagerQueriesTest, PathsAreCompletePartialToAnIslandOrRefusedForNonFinitePoints)
{
    // Tiles 0 and 2 leave x 4 to 8 empty, so nothing connects the first floor with the second.
    NavMeshManager& manager = Load({Grid(0), Grid(2)});
    NavMeshPathData path;
    const int32_t count = manager.CalculatePath(path, Vector3f(0.5f, 0.0f, 0.5f), Vector3f(3.5f, 0.0f, 3.5f), m_Filter);
    ASSERT_GT(count, 0);
    EXPECT_EQ(path.status, 0);
    EXPECT_EQ(int32_t(path.polygons.size()), count);
    EXPECT_EQ(path.polygons.capacity() % 32, 0u);
    // The path carries the store's change stamp from the time of the call, which ties it to the
    // state of the mesh it was computed on.
    EXPECT_EQ(uint32_t(path.stamp), manager.GetTileStore()->ChangeStamp());
    ExpectQueryNear(path.sourcePoint, Vector3f(0.5f, 0.0f, 0.5f));
    ExpectQueryNear(path.targetPoint, Vector3f(3.5f, 0.0f, 3.5f));

    // NaN or infinity anywhere: 0 and the path as it was.
    const std::vector<NavRef> before(path.polygons.begin(), path.polygons.end());
    const float nan = std::nanf("");
    // The complete path from above is passed in as the output, so a refused call that touched its
    // polygons or status would show. Each bad point is tried as source and as target.
    for (const Vector3f& bad : {Vector3f(nan, 0.0f, 0.0f), Vector3f(0.0f, kQueryInfinity, 0.0f)})
    {
        EXPECT_EQ(manager.CalculatePath(path, bad, Vector3f(1.0f, 0.0f, 1.0f), m_Filter), 0);
        EXPECT_EQ(manager.CalculatePath(path, Vector3f(1.0f, 0.0f, 1.0f), bad, m_Filter), 0);
        EXPECT_EQ(std::vector<NavRef>(path.polygons.begin(), path.polygons.end()), before);
        EXPECT_EQ(path.status, 0);
    }
    // The island ends at x 12, 18 m short of this target; the call returns 0 and again leaves the
    // old status.
    EXPECT_EQ(manager.CalculatePath(path, Vector3f(1.0f, 0.0f, 1.0f), Vector3f(30.0f, 0.0f, 1.0f), m_Filter), 0)
        << "no polygon near the target";
    EXPECT_EQ(path.status, 0);

    // The island from x = 8: partial, ending on the last reachable polygon's boundary nearest it.
    const int32_t partial = manager.CalculatePath(path, Vector3f(0.5f, 0.0f, 1.5f), Vector3f(9.5f, 0.0f, 1.5f), m_Filter);
    ASSERT_GT(partial, 0);
    EXPECT_EQ(path.status, 1);
    // The route stops at the wall at x 4, straight across from the target, and targetPoint is
    // moved there instead of staying at (9.5, 0, 1.5).
    ExpectQueryNear(path.targetPoint, Vector3f(4.0f, 0.0f, 1.5f));
    EXPECT_NE(path.stamp, 0);
}

TEST_F(NavMeshManagerQueriesTest, CornersNeedRoomForTwoAndUseHeapBuffersForLargeRequests)
{
    NavMeshManager& manager = Load({Grid(0), Grid(1)});
    NavMeshPathData path;
    ASSERT_GT(manager.CalculatePath(path, Vector3f(0.5f, 0.0f, 0.5f), Vector3f(7.5f, 0.0f, 0.5f), m_Filter), 0);
    std::vector<Vector3f> corners(300);
    // A path has at least a start and an end, so room for one corner is refused with 0, as is a
    // null buffer.
    EXPECT_EQ(manager.CalculatePathCorners(corners.data(), 1, path), 0);
    EXPECT_EQ(manager.CalculatePathCorners(nullptr, 300, path), 0);
    // The maximum only limits the output: from 2, the smallest accepted, to 300 the same two
    // corners must come back. The tile border at x 4 adds none.
    for (int32_t maximum : {2, 249, 250, 300})
    {
        SCOPED_TRACE(maximum);
        const int32_t count = manager.CalculatePathCorners(corners.data(), maximum, path);
        ASSERT_EQ(count, 2) << "straight along one row: start and end";
        ExpectQueryNear(corners[0], Vector3f(0.5f, 0.0f, 0.5f));
        ExpectQueryNear(corners[1], Vector3f(7.5f, 0.0f, 0.5f));
    }
    NavMeshPathData empty;
    EXPECT_EQ(manager.CalculatePathCorners(corners.data(), 10, empty), 0);
}

TEST_F(NavMeshManagerQueriesTest, TriangulationFansEveryPolygonWithItsOwnProjectedVertices)
{
    {
        NavMeshManager& manager = Load({Grid(0, 1)});
        NavMeshTriangulation out;
        manager.Triangulate(out);
        ASSERT_EQ(out.vertices.size(), 4u);
        // A polygon of n vertices becomes n - 2 triangles fanned from its first vertex; areas has
        // one entry for each triangle, not for each polygon.
        EXPECT_EQ(std::vector<int32_t>(out.indices.begin(), out.indices.end()), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(std::vector<int32_t>(out.areas.begin(), out.areas.end()), (std::vector<int32_t>{0, 0}));
        for (const Vector3f& v : out.vertices)
        {
            EXPECT_TRUE(v.x == 0.0f || v.x == 4.0f);
            EXPECT_TRUE(v.z == 0.0f || v.z == 4.0f);
        }
        // Load runs again below and would overwrite the pointer, leaving the first asset alive at
        // the byte check in TearDown.
        m_Manager.reset();
        DestroyObjectInstance(m_Data);
        m_Data = nullptr;
    }
    // Two tiles of 16 quads, one quad of area 3.
    NavTestGrid areas = Grid(1);
    areas.quadAreas = {{5, 3}};
    NavMeshManager& manager = Load({Grid(0), areas});
    NavMeshTriangulation out;
    manager.Triangulate(out);
    // That is 128 vertices; sharing them within each tile's 5 x 5 lattice would give only 50.
    EXPECT_EQ(out.vertices.size(), 2u * 16u * 4u) << "no vertex shared between polygons";
    EXPECT_EQ(out.indices.size(), 2u * 16u * 6u);
    ASSERT_EQ(out.areas.size(), 2u * 16u * 2u);
    int area3 = 0;
    for (int32_t area : out.areas)
        area3 += area == 3 ? 1 : 0;
    // The one quad of area 3 is fanned into two triangles, and both carry its area.
    EXPECT_EQ(area3, 2);
}
