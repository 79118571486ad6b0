#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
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

PreparedSource BuilderBox(float x, float z, float sx, float sz, float y = -0.1f, float sy = 0.2f)
{
    return BoxSourceAt(x, y, z, sx, sy, sz);
}

// Runs one build of `sources` against the asset and applies it; answers the tiles it built.
class RuntimeBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Asset = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        m_Settings.manualTileSize = 1;
        m_Settings.tileSize = 32; // 5.33 m tiles
    }
    void TearDown() override { DestroyObjectInstance(m_Asset); }

    struct BuildRun
    {
        std::set<std::pair<int32_t, int32_t>> built;
        std::vector<int32_t> removed;
        float progress = 0.0f;
        bool done = false;
    };

    BuildRun Build(const std::vector<PreparedSource>& sources)
    {
        BuildRun run;
        NavMeshBuildState* state = CreateBuildState();
        for (const PreparedSource& source : sources)
            state->sources.push_back(source);
        const float centre[3] = {0, 0, 0}, extent[3] = {1000, 100, 1000};
        EXPECT_TRUE(BuildNavMeshData(m_Asset->GetTiles(), *state, m_Settings, centre, extent));
        for (const TileCoordinate& tile : state->tiles)
            run.built.insert({tile.x, tile.z});
        run.removed.assign(state->removals.begin(), state->removals.end());
        ApplyBuildResults(*m_Asset, *state, AABB(Vector3f(0, 0, 0), Vector3f(1000, 100, 1000)), nullptr);
        run.done = IsBuildDone(state);
        run.progress = GetBuildProgress(state);
        FreeBuildState(state);
        return run;
    }

    NavMeshData* m_Asset = nullptr;
    NavMeshBuildSettings m_Settings;
};

TEST_F(RuntimeBuilderTest, ASecondIdenticalBuildKeepsEveryTileAndBuildsNothing)
{
    const std::vector<PreparedSource> floor = {BuilderBox(8, 8, 16, 16)};
    const BuildRun first = Build(floor);
    EXPECT_TRUE(first.done);
    EXPECT_EQ(first.progress, 1.0f);
    EXPECT_EQ(first.built.size(), 9u); // 16 m over 5.33 m tiles: 3 × 3
    EXPECT_TRUE(first.removed.empty());
    ASSERT_EQ(m_Asset->GetTiles().size(), 9u);
    for (const NavMeshTileData& tile : m_Asset->GetTiles())
    {
        EXPECT_TRUE(tile.m_Hash.IsValid());
        EXPECT_GE(tile.m_MeshData.size(), sizeof(TileHeader));
    }
    const BuildRun second = Build(floor);
    EXPECT_TRUE(second.built.empty());
    EXPECT_TRUE(second.removed.empty());
    EXPECT_EQ(m_Asset->GetTiles().size(), 9u);
}

// Tiles are 32 cells of 1/6 m with a border of 6 cells: tile 1's bordered box starts at x 26/6 m
// and tile 0's ends at 38/6 m. Moves far apart, and across those edges by less than a cell either
// way, where a box joins or leaves a neighbour's hash.
TEST_F(RuntimeBuilderTest, MovingOneBoxRebuildsExactlyTheTilesItsBoxTouchedBeforeOrAfter)
{
    struct Move
    {
        float fromX, fromZ, toX, toZ;
    };
    const float edge = 26.0f / 6.0f, end = 38.0f / 6.0f;
    const Move moves[] = {
        {2, 2, 13, 13},
        {edge - 0.6f, 2, edge - 0.45f, 2},   // the box's right side from 0.1 m short of tile 1's box to 0.05 m into it
        {edge - 0.45f, 2, edge - 0.52f, 2},  // and back out by 0.02 m
        {2, edge - 0.6f, 2, edge - 0.45f},   // the same along z
        {end + 0.6f, 2, end + 0.45f, 2},     // the box's left side from 0.1 m beyond tile 0's box to 0.05 m into it
        {2, end + 0.6f, 2, end + 0.45f},
        {13, 13, 13.01f, 13},
    };
    for (const Move& move : moves)
    {
        SCOPED_TRACE(testing::Message() << "(" << move.fromX << ", " << move.fromZ << ") to (" << move.toX << ", " << move.toZ << ")");
        std::vector<PreparedSource> scene = {BuilderBox(8, 8, 16, 16), BuilderBox(move.fromX, move.fromZ, 1, 1, 0.5f, 1.0f)};
        Build(scene);
        const size_t stored = m_Asset->GetTiles().size();
        PreparedSource moved = BuilderBox(move.toX, move.toZ, 1, 1, 0.5f, 1.0f);
        // The tiles whose bordered boxes the box overlaps at either place.
        NavMeshBuildSettings checked = m_Settings;
        std::set<std::pair<int32_t, int32_t>> expected;
        BuildConfig config;
        const float low[3] = {0, -0.2f, 0}, high[3] = {16, 1.0f, 16};
        ComputeBuildConfig(checked, low, high, config);
        for (const PreparedSource* box : {&scene[1], &moved})
        {
            PreparedSource bounded = *box;
            ComputePreparedSourceBounds(bounded);
            for (int32_t z = 0; z < 3; ++z)
                for (int32_t x = 0; x < 3; ++x)
                {
                    BuildConfig tile;
                    ASSERT_TRUE(ClipBuildConfigToTile(config, x, z, tile));
                    if (bounded.boundsMin[0] <= tile.boundsMax[0] && tile.boundsMin[0] <= bounded.boundsMax[0] &&
                        bounded.boundsMin[2] <= tile.boundsMax[2] && tile.boundsMin[2] <= bounded.boundsMax[2])
                        expected.insert({x, z});
                }
        }
        scene[1] = moved;
        const BuildRun rebuilt = Build(scene);
        EXPECT_EQ(rebuilt.built, expected);
        EXPECT_EQ(rebuilt.removed.size(), expected.size());
        EXPECT_EQ(m_Asset->GetTiles().size(), stored);
        EXPECT_LT(expected.size(), 9u);
    }
}

TEST_F(RuntimeBuilderTest, SourcesAllOutsideTheBoundsRemoveEveryStoredTileAndScheduleNothing)
{
    Build({BuilderBox(8, 8, 16, 16)});
    ASSERT_EQ(m_Asset->GetTiles().size(), 9u);
    NavMeshBuildState* state = CreateBuildState();
    state->sources.push_back(BuilderBox(500, 500, 4, 4));
    const float centre[3] = {0, 0, 0}, extent[3] = {50, 50, 50};
    ASSERT_TRUE(BuildNavMeshData(m_Asset->GetTiles(), *state, m_Settings, centre, extent));
    EXPECT_TRUE(IsBuildDone(state));
    EXPECT_TRUE(state->results.empty());
    EXPECT_EQ(state->removals.size(), 9u);
    EXPECT_EQ(GetBuildProgress(state), 0.0f);
    ApplyBuildResults(*m_Asset, *state, AABB(Vector3f(0, 0, 0), Vector3f(50, 50, 50)), nullptr);
    EXPECT_TRUE(m_Asset->GetTiles().empty());
    FreeBuildState(state);
}

TEST_F(RuntimeBuilderTest, ACancelledBuildLeavesItsTilesUnbuiltAndNullStatesAreIgnored)
{
    NavMeshBuildState* state = CreateBuildState();
    state->sources.push_back(BuilderBox(8, 8, 16, 16));
    state->cancel = 1;
    const float centre[3] = {0, 0, 0}, extent[3] = {100, 100, 100};
    ASSERT_TRUE(BuildNavMeshData(m_Asset->GetTiles(), *state, m_Settings, centre, extent));
    // Cancelled before the hashes: no tile has one, so none is built.
    EXPECT_TRUE(state->results.empty());
    CancelBuild(state);
    EXPECT_TRUE(IsBuildDone(state));
    FreeBuildState(state);
    CancelBuild(nullptr);
    EXPECT_TRUE(IsBuildDone(nullptr));
    EXPECT_EQ(GetBuildProgress(nullptr), 0.0f);
    FreeBuildState(nullptr);
}
} // namespace
