// The carving state over the navigation manager's singleton with real obstacles on GameObjects:
// which tiles a collection asks for (new, moved and removed obstacles, added surfaces, the reach
// round a tile), slot reuse, and the tiles the store holds after the results are applied: carved,
// and the baked tile back where an obstacle left; the same mesh for every worker count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/Tests/NavComponentTest.h"
#include "Runtime/Navigation/Manager/NavMeshCarving.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr float kCarveStep = 0.02f;

class NavMeshCarvingTest : public NavComponentTest
{
protected:
    static NavMeshCarving& Carving() { return *Manager().GetCarving(); }

    // `tiles` 4 m tiles along x (z 0 to 4), agent radius 0.5 and height 2.
    int32_t LoadFloor(int tiles)
    {
        m_Surface = NavComponentTest::LoadFloor(tiles);
        return m_Surface;
    }
    // A carving box of half-size 0.5 standing at the point, carved at once (not only when still).
    NavMeshObstacle& MakeCarver(const Vector3f& position)
    {
        auto* obstacle = ComponentOf<NavMeshObstacle>(MakeObject({"Transform", "NavMeshObstacle"}, position));
        obstacle->SetCarving(true);
        obstacle->SetCarveOnlyStationary(false);
        obstacle->SetEnabled(true);
        return *obstacle;
    }
    // The slot pass and the collection, without the jobs: what would be asked for.
    static std::vector<int32_t> RequestedTiles()
    {
        Manager().UpdateObstacles(kCarveStep);
        Carving().CollectCarveRequests();
        std::vector<int32_t> tiles;
        for (const CarveRequest& request : Carving().GetRequests())
            tiles.push_back(request.tileIndex);
        return tiles;
    }
    // One frame: obstacles and carve jobs, then the next frame's first slot applying them.
    static void Frame()
    {
        Manager().UpdateObstaclesAndCarving(kCarveStep);
        Manager().Update(kCarveStep);
    }
    // The tile record's blob stands in the store (not a carved one).
    bool IsBaked(int32_t tileIndex) const
    {
        const SurfaceInstance* surface = Manager().FindSurface(m_Surface);
        const TileSlot* slot = Manager().GetTileStore()->TileOfRef(surface->tileRefs[size_t(tileIndex)]);
        return slot != nullptr && slot->blob == surface->data->GetTiles()[size_t(tileIndex)].m_MeshData.data();
    }
    // A polygon right under the point (within 1 cm).
    static bool OnMesh(const Vector3f& point)
    {
        NavRef ref = 0;
        Vector3f nearest;
        return Manager().FindNearestPolygon(point, Vector3f(0.01f, 1.0f, 0.01f), NavAreaFilter(), ref, nearest);
    }

    int32_t m_Surface = 0;
};
} // namespace

TEST_F(NavMeshCarvingTest, ACarvingObstacleCutsItsTileAndTheBakedTileComesBackWhereItLeaves)
{
    LoadFloor(3);
    NavMeshObstacle& obstacle = MakeCarver(Vector3f(2, 0, 2));
    Frame();
    EXPECT_FALSE(OnMesh(Vector3f(2, 0, 2))) << "the hole";
    EXPECT_TRUE(OnMesh(Vector3f(0.5f, 0, 0.5f)));
    EXPECT_FALSE(IsBaked(0));
    EXPECT_TRUE(IsBaked(1));

    // Moved into the middle tile: the first tile gets a request of its own without obstacles.
    TransformOf(obstacle).SetPosition(Vector3f(6, 0, 2));
    Manager().UpdateObstacles(kCarveStep);
    Carving().CollectCarveRequests();
    bool leftTileAsked = false;
    for (const CarveRequest& request : Carving().GetRequests())
        leftTileAsked = leftTileAsked || (request.tileIndex == 0 && request.obstacleCount == 0);
    EXPECT_TRUE(leftTileAsked);
    Carving().ScheduleCarveJobs();
    Carving().ApplyCarveResults();
    EXPECT_TRUE(IsBaked(0)) << "restored";
    EXPECT_TRUE(OnMesh(Vector3f(2, 0, 2)));
    EXPECT_FALSE(OnMesh(Vector3f(6, 0, 2)));

    // The only obstacle goes: its tile is baked again after the next apply.
    obstacle.SetEnabled(false);
    Frame();
    EXPECT_TRUE(IsBaked(1));
    EXPECT_TRUE(OnMesh(Vector3f(6, 0, 2)));
}

TEST_F(NavMeshCarvingTest, ACollectionAsksForTheTilesWithinReachOfChangedObstaclesOnly)
{
    struct Row
    {
        const char* name;
        Vector3f position;
        std::vector<int32_t> tiles;
    };
    // Tiles span x 0-4, 4-8, 8-12; the box is 1 m wide; 1.415 × 0.5 = 0.7075 round each tile.
    const Row rows[] = {
        {"inside the first tile", Vector3f(2, 0, 2), {0}},
        {"across the first border", Vector3f(4, 0, 2), {0, 1}},
        {"0.65 m short of the second tile: within reach", Vector3f(2.85f, 0, 2), {0, 1}},
        {"0.75 m short of the second tile: out of reach", Vector3f(2.75f, 0, 2), {0}},
        {"above the floor within the agent height", Vector3f(2, 2.2f, 2), {0}},
        {"well above the agent height", Vector3f(2, 5.0f, 2), {}},
    };
    LoadFloor(3);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NavMeshObstacle& obstacle = MakeCarver(row.position);
        EXPECT_EQ(RequestedTiles(), row.tiles) << "a new obstacle's first collection";
        EXPECT_TRUE(Carving().GetDirtyBounds().empty());
        for (const CarveRequest& request : Carving().GetRequests())
            EXPECT_EQ(request.obstacleCount, 1u) << "nothing restored on its account";
        Carving().ApplyCarveResults();
        // Nothing changed: the next collection asks for nothing.
        EXPECT_TRUE(RequestedTiles().empty());
        obstacle.SetEnabled(false);
        Manager().UpdateObstacles(kCarveStep);
        Carving().CollectCarveRequests();
        Carving().ScheduleCarveJobs();
        Carving().ApplyCarveResults();
        for (int32_t tile = 0; tile < 3; ++tile)
            EXPECT_TRUE(IsBaked(tile)) << tile;
    }
}

TEST_F(NavMeshCarvingTest, SlotsAreReusedLastFreedFirstAndSurfacesListedOnce)
{
    LoadFloor(1);
    NavMeshObstacle& first = MakeCarver(Vector3f(1, 0, 1));
    NavMeshObstacle& second = MakeCarver(Vector3f(3, 0, 3));
    NavMeshObstacle& third = MakeCarver(Vector3f(3, 0, 1));
    Frame();
    const auto slotOf = [](const NavMeshObstacle& obstacle) {
        return Manager().GetObstacles()[size_t(obstacle.GetManagerIndex())].carveSlot;
    };
    EXPECT_EQ(slotOf(first), 0);
    EXPECT_EQ(slotOf(second), 1);
    EXPECT_EQ(slotOf(third), 2);
    first.SetCarving(false);
    second.SetCarving(false);
    Frame();
    EXPECT_EQ(slotOf(first), -1);
    second.SetCarving(true);
    Frame();
    EXPECT_EQ(slotOf(second), 1) << "the last freed slot";

    Carving().AddSurface(7);
    Carving().AddSurface(3);
    Carving().AddSurface(7);
    EXPECT_EQ(Carving().GetSurfaces().size(), 2u);
    EXPECT_EQ(Carving().GetSurfaces()[0], 3);
}

TEST_F(NavMeshCarvingTest, DataLoadedUnderAnObstacleIsCarvedBeforeTheLoadReturns)
{
    // The obstacle makes the navigation mesh; the floor comes later and is cut at once.
    MakeCarver(Vector3f(2, 0, 2));
    Manager().UpdateObstaclesAndCarving(kCarveStep);
    LoadFloor(1);
    EXPECT_FALSE(OnMesh(Vector3f(2, 0, 2)));
    EXPECT_TRUE(OnMesh(Vector3f(0.5f, 0, 0.5f)));
    EXPECT_TRUE(Carving().GetRequests().empty()) << "applied";
}

TEST_F(NavMeshCarvingTest, ARebuiltTileUnderAnObstacleIsCarvedAgainAtOnce)
{
    LoadFloor(2);
    MakeCarver(Vector3f(2, 0, 2));
    MakeCarver(Vector3f(6, 0, 2));
    Frame();
    ASSERT_FALSE(OnMesh(Vector3f(2, 0, 2)));
    ASSERT_FALSE(OnMesh(Vector3f(6, 0, 2)));
    // The asset's first record gets a new blob of the same floor, as a rebuild would give it.
    NavMeshData& data = *m_Data.back();
    NavTestGrid grid;
    data.GetTiles()[0].m_MeshData = MakeGridTile(grid);
    dynamic_array<int32_t> changed(kMemTempAlloc);
    changed.push_back(0);
    Manager().UpdateNavMeshData(m_Surface, data.GetBuildSettings(), changed);
    EXPECT_FALSE(OnMesh(Vector3f(2, 0, 2))) << "carved again before the call returns";
    EXPECT_FALSE(OnMesh(Vector3f(6, 0, 2))) << "the unchanged record's carve too";
    EXPECT_TRUE(OnMesh(Vector3f(0.5f, 0, 0.5f)));
    EXPECT_FALSE(IsBaked(0));
}

TEST_F(NavMeshCarvingTest, OutsidePlayTheCarveIsAppliedInTheSameStep)
{
    LoadFloor(1);
    SetWorldPlaying(false);
    MakeCarver(Vector3f(2, 0, 2));
    Manager().UpdateObstaclesAndCarving(kCarveStep);
    EXPECT_FALSE(OnMesh(Vector3f(2, 0, 2)));
    EXPECT_TRUE(Carving().GetRequests().empty());
}

TEST_F(NavMeshCarvingTest, ACarveOnlyStationaryObstacleIsCarvedOnceItStandsStill)
{
    LoadFloor(1);
    NavMeshObstacle& obstacle = MakeCarver(Vector3f(2, 0, 2));
    obstacle.SetCarveOnlyStationary(true);
    Frame();
    ASSERT_FALSE(OnMesh(Vector3f(2, 0, 2)));
    TransformOf(obstacle).SetPosition(Vector3f(3, 0, 2));
    Frame();
    ASSERT_TRUE(obstacle.IsMoving());
    EXPECT_TRUE(OnMesh(Vector3f(2, 0, 2))) << "no longer carved while it moves";
    EXPECT_TRUE(OnMesh(Vector3f(3, 0, 2)));
    EXPECT_NE(Manager().GetObstacles()[0].crowdHandle, 0u) << "avoided instead";
    for (int frame = 0; frame < 30 && obstacle.IsMoving(); ++frame)
        Frame();
    Frame();
    EXPECT_FALSE(obstacle.IsMoving());
    EXPECT_FALSE(OnMesh(Vector3f(3, 0, 2)));
    EXPECT_EQ(Manager().GetObstacles()[0].crowdHandle, 0u);
}

namespace
{
// Obstacles moving over a strip of tiles, carved in jobs: the mesh after every frame as the
// triangulation's vertices, in the order the store holds them.
class NavMeshCarvingConcurrency : public NavMeshCarvingTest
{
protected:
    std::vector<float> RunScene(int frames)
    {
        std::vector<NavMeshObstacle*> obstacles;
        for (int i = 0; i < 5; ++i)
            obstacles.push_back(&MakeCarver(Vector3f(1.0f + 2.2f * float(i), 0, 1.0f + 0.5f * float(i % 3))));
        std::vector<float> trace;
        for (int frame = 0; frame < frames; ++frame)
        {
            for (size_t i = 0; i < obstacles.size(); ++i)
            {
                const float x = 1.0f + 2.2f * float(i) + 0.3f * float(frame % 7);
                TransformOf(*obstacles[i]).SetPosition(Vector3f(x, 0, 1.0f + 0.5f * float((i + size_t(frame)) % 3)));
            }
            Frame();
            NavMeshTriangulation mesh;
            Manager().Triangulate(mesh);
            trace.push_back(float(mesh.vertices.size()));
            for (const Vector3f& v : mesh.vertices)
                trace.insert(trace.end(), {v.x, v.y, v.z});
        }
        for (NavMeshObstacle* obstacle : obstacles)
            Destroy(*obstacle);
        Frame();
        return trace;
    }
};
} // namespace

TEST_F(NavMeshCarvingConcurrency, EveryWorkerCountCarvesTheTilesOfTheMainThreadPass)
{
    LoadFloor(3);
    const std::vector<float> alone = RunScene(12);
    for (int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Carve Test Jobs", "Carve Worker", workers);
        const std::vector<float> shared = RunScene(12);
        DestroyJobQueue();
        ASSERT_EQ(shared.size(), alone.size());
        EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(float)), 0);
    }
}
