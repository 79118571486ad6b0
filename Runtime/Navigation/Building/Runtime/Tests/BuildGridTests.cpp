/*
 * Checks how PrepareBuildGrid turns a state's sources and a build box into tiles, through its
 * three outcomes: tiles to build, nothing to build, and a refusal. Each test fills a fresh state,
 * with bounds already computed for every source, and then looks at the sources, tiles and results
 * left in it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Navigation/Building/Runtime/BuildGrid.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/TriangleMeshGeometry.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
using namespace NavBuild;

// A flat box, 0.2 high, centred at (x, 0, z) without rotation. The bounds are computed last
// because they follow from the kind, size and matrix set before.
PreparedSource BoxAt(float x, float z, float size)
{
    PreparedSource source;
    source.kind = kPreparedSourceBox;
    source.size[0] = source.size[2] = size;
    source.size[1] = 0.2f;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, z, 1};
    std::memcpy(source.matrix.m_Data, m, sizeof(m));
    ComputePreparedSourceBounds(source);
    return source;
}

TEST(NavBuildGrid, TheBoxIsCutToTheSourcesAndSplitIntoTiles)
{
    NavMeshBuildState state;
    state.settings.tileSize = 60; // 10 m tiles at cell 1/6
    // A size of 9 around 4.5 covers 0 to 9, and around 24.5 it covers 20 to 29. These numbers are
    // exact in floating point, so the cut bounds can be compared with EXPECT_EQ.
    state.sources.push_back(BoxAt(4.5f, 4.5f, 9));
    state.sources.push_back(BoxAt(24.5f, 4.5f, 9));
    state.sources.push_back(BoxAt(500, 500, 10)); // outside the box: dropped
    const float centre[3] = {0, 0, 0}, extent[3] = {100, 100, 100};
    ASSERT_EQ(PrepareBuildGrid(state, centre, extent), BuildGridOutcome::kTiles);
    EXPECT_EQ(state.sources.size(), 2u);
    // x from 0 to 29 (tiles 0..2, the middle one holding no source), z from 0 to 9 (tile 0).
    ASSERT_EQ(state.tiles.size(), 3u);
    EXPECT_EQ(state.tiles[0].x, 0);
    EXPECT_EQ(state.tiles[2].x, 2);
    EXPECT_EQ(state.tiles[2].z, 0);
    EXPECT_EQ(state.results.size(), 3u);
    EXPECT_EQ(state.config.boundsMin[0], 0.0f);
    EXPECT_EQ(state.config.boundsMax[0], 29.0f);
}

TEST(NavBuildGrid, SourcesAllOutsideTheBoxLeaveNothingAndTheirGeometryIsReleased)
{
    const float positions[] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    const uint16_t indices[] = {0, 1, 2};
    SharedMeshGeometry* geometry = CreateTriangleMeshGeometry(positions, 3, indices, 3);
    NavMeshBuildState state;
    PreparedSource mesh;
    mesh.kind = kPreparedSourceMesh;
    mesh.matrix.SetIdentity();
    mesh.geometryExtent[0] = mesh.geometryExtent[2] = 1.0f;
    mesh.geometryCentre[0] = 300.0f;
    // The source needs a reference of its own, since dropping it releases one. The count of 1
    // checked at the end is the test's own reference, released on the last line.
    geometry->AddRef();
    mesh.geometry = geometry;
    ComputePreparedSourceBounds(mesh);
    state.sources.push_back(mesh);
    const float centre[3] = {0, 0, 0}, extent[3] = {10, 10, 10};
    EXPECT_EQ(PrepareBuildGrid(state, centre, extent), BuildGridOutcome::kNothing);
    EXPECT_TRUE(state.sources.empty());
    EXPECT_TRUE(state.tiles.empty());
    EXPECT_EQ(geometry->GetRefCount(), 1);
    geometry->Release();
}

TEST(NavBuildGrid, NonFiniteOrHugeBoundsAreRefused)
{
    struct Row
    {
        float extent;
        float cellSize;
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {nan, 1.0f / 6.0f, "NavMeshBuilder: build bounds are not finite"},
        {infinity, 1.0f / 6.0f, "NavMeshBuilder: build bounds are not finite"},
        // 2e6 m across at 1/6 m cells and 256-cell tiles: 46876 tiles a side.
        {1e6f, 1.0f / 6.0f, "NavMeshBuilder: build bounds need 2197359376 tiles, more than 1048576"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        NavMeshBuildState state;
        state.settings.cellSize = row.cellSize;
        // The source is as wide as the largest box, so cutting the box to the sources cannot
        // shrink it below the tile limit. The expected count, 46876 squared, is above 2147483647,
        // so the message also shows that the product does not overflow a signed 32-bit integer.
        state.sources.push_back(BoxAt(0, 0, 2e6f));
        const float centre[3] = {0, 0, 0}, extent[3] = {row.extent, 10, row.extent};
        LogCapture capture;
        EXPECT_EQ(PrepareBuildGrid(state, centre, extent), BuildGridOutcome::kRefused);
        EXPECT_TRUE(capture.Contains(row.message)) << (capture.Messages().empty() ? "" : capture.Messages()[0]);
        EXPECT_TRUE(state.tiles.empty());
    }
}
} // namespace
