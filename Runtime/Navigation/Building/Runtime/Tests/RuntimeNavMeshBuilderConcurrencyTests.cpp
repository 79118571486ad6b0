/*
 * Checks that tile jobs produce identical bytes for different worker counts and that a cancelled
 * build leaves the asset empty. One helper runs the full cycle on a fresh asset: fill a state,
 * build, perhaps cancel, apply, copy the tiles and free. The tests vary the global job queue
 * around it, which is created before the helper runs and destroyed after it returns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h"
#include "Runtime/Navigation/Building/Runtime/Tests/ShapeScene.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
using namespace NavBuild;

// A floor of 4 × 4 tiles with a few blocks, built by the tile jobs; answers every stored blob.
std::vector<std::vector<uint8_t>> BuildScene(bool cancelAtOnce)
{
    EnsureAllClassesRegistered();
    auto* asset = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
    NavMeshBuildSettings settings;
    settings.manualTileSize = 1;
    settings.tileSize = 32;
    NavMeshBuildState* state = CreateBuildState();
    // The floor spans 0 to 20 along x and z; 20 / 5.33 is 3.75, hence four tiles each way.
    state->sources.push_back(BoxSourceAt(10, -0.1f, 10, 20, 0.2f, 20));
    for (int i = 0; i < 6; ++i)
        state->sources.push_back(BoxSourceAt(2.0f + 3.0f * float(i), 0.4f, 3.0f + 2.5f * float(i), 1.5f, 0.8f, 1.5f));
    const float centre[3] = {0, 0, 0}, extent[3] = {100, 100, 100};
    EXPECT_TRUE(BuildNavMeshData(asset->GetTiles(), *state, settings, centre, extent));
    if (cancelAtOnce)
        CancelBuild(state);
    // Applied even after a cancel, so that the result shows whether cancelled tiles are kept out.
    ApplyBuildResults(*asset, *state, AABB(Vector3f(0, 0, 0), Vector3f(100, 100, 100)), nullptr);
    std::vector<std::vector<uint8_t>> blobs;
    for (const NavMeshTileData& tile : asset->GetTiles())
        blobs.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
    FreeBuildState(state);
    DestroyObjectInstance(asset);
    return blobs;
}

TEST(RuntimeNavMeshBuilderConcurrency, TilesBuildToTheSameBytesOnAnyNumberOfWorkers)
{
    const std::vector<std::vector<uint8_t>> alone = BuildScene(false);
    // The reference run has no global queue. Fixing its count at 16 keeps the comparisons below
    // from passing on empty results.
    ASSERT_EQ(alone.size(), 16u);
    for (const int32_t workers : {1, 3, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Navigation Test Jobs", "Navigation Worker", workers);
        const std::vector<std::vector<uint8_t>> shared = BuildScene(false);
        DestroyJobQueue();
        EXPECT_EQ(shared, alone);
    }
}

TEST(RuntimeNavMeshBuilderConcurrency, ACancelWhileTileJobsRunWaitsForThemAndIsNeverApplied)
{
    CreateJobQueue("Navigation Test Jobs", "Navigation Worker", 3);
    const std::vector<std::vector<uint8_t>> cancelled = BuildScene(true);
    DestroyJobQueue();
    EXPECT_TRUE(cancelled.empty());
}
} // namespace
