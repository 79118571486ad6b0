// One tile's build time, against the navigation peer's build chain over the same triangles with
// the same configuration, in the same run: a 200 × 200 m scene of 2,000 boxes and ramps on a
// floor, split into 256-cell tiles at cell 1/6; each iteration builds the next tile in turn. Ours
// goes from the prepared sources to the tile blob (BuildNavMeshTile); the peer's from the same
// triangles to its polygon and detail meshes. "hook blocks/tile" counts the voxel steps' blocks
// and "allocs/tile" every other heap allocation of a tile (aim: none beyond the blob's).
#include <benchmark/benchmark.h>

#include <atomic>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <recastnavigation/Recast.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
#include "Runtime/Navigation/Building/Runtime/BuildGrid.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/SourceTriangles.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"

namespace
{
constexpr float kBuildBenchDegrees = 3.14159265f / 180.0f;

struct BuildBenchScene
{
    NavBuild::NavMeshBuildState state;
    // Per tile: the triangles of the sources touching it, for the peer.
    std::vector<std::vector<float>> tileVertices;
    std::vector<std::vector<int>> tileTriangles;
    std::vector<NavBuild::BuildConfig> tileConfigs;
};

void AddBenchBox(NavBuild::NavMeshBuildState& state, float x, float y, float z, float sx, float sy, float sz, float roll)
{
    NavBuild::PreparedSource source;
    source.kind = NavBuild::kPreparedSourceBox;
    source.size[0] = sx;
    source.size[1] = sy;
    source.size[2] = sz;
    const float c = std::cos(roll * kBuildBenchDegrees), s = std::sin(roll * kBuildBenchDegrees);
    const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(source.matrix.m_Data, m, sizeof(m));
    NavBuild::ComputePreparedSourceBounds(source);
    state.sources.push_back(source);
}

BuildBenchScene& GetBuildBenchScene()
{
    static BuildBenchScene* scene = [] {
        auto* built = new BuildBenchScene();
        NavBuild::NavMeshBuildState& state = built->state;
        AddBenchBox(state, 100, -0.1f, 100, 200, 0.2f, 200, 0);
        std::mt19937 generator(2000);
        std::uniform_real_distribution<float> place(2.0f, 198.0f), size(0.5f, 4.0f), height(0.2f, 3.0f), roll(5.0f, 35.0f);
        for (int i = 0; i < 2000; ++i)
        {
            const bool ramp = i % 4 == 0;
            const float h = height(generator);
            AddBenchBox(state, place(generator), ramp ? 0.5f : h / 2.0f, place(generator), size(generator) * (ramp ? 2.0f : 1.0f),
                ramp ? 0.2f : h, size(generator), ramp ? roll(generator) : 0.0f);
        }
        const float centre[3] = {100, 0, 100}, extent[3] = {110, 50, 110};
        NavBuild::PrepareBuildGrid(state, centre, extent);
        dynamic_array<float> vertices(kMemTempAlloc);
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        for (const NavBuild::TileCoordinate& coordinate : state.tiles)
        {
            NavBuild::BuildConfig tile;
            NavBuild::ClipBuildConfigToTile(state.config, coordinate.x, coordinate.z, tile);
            built->tileConfigs.push_back(tile);
            std::vector<float> tileVertices;
            std::vector<int> tileTriangles;
            for (const NavBuild::PreparedSource& source : state.sources)
            {
                if (source.boundsMax[0] < tile.boundsMin[0] || source.boundsMax[2] < tile.boundsMin[2] ||
                    source.boundsMin[0] > tile.boundsMax[0] || source.boundsMin[2] > tile.boundsMax[2])
                    continue;
                NavBuild::CollectSourceTriangles(source, vertices, triangles);
                const int base = int(tileVertices.size() / 3);
                tileVertices.insert(tileVertices.end(), vertices.begin(), vertices.end());
                for (int32_t index : triangles)
                    tileTriangles.push_back(base + index);
            }
            built->tileVertices.push_back(std::move(tileVertices));
            built->tileTriangles.push_back(std::move(tileTriangles));
        }
        return built;
    }();
    return *scene;
}

std::atomic<int64_t> s_HookBlocks{0};

void* CountingBuildAlloc(size_t size, NavBuild::BuildAllocHint hint)
{
    s_HookBlocks.fetch_add(1, std::memory_order_relaxed);
    return NavBuild::EngineBuildAlloc(size, hint);
}

void BM_NavBuildTile(benchmark::State& state)
{
    BuildBenchScene& scene = GetBuildBenchScene();
    NavBuild::SetBuildAllocator(&CountingBuildAlloc, &NavBuild::EngineBuildFree);
    s_HookBlocks = 0;
    uint32_t next = 0;
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    for (auto _ : state)
    {
        const uint32_t tile = next++ % uint32_t(scene.state.tiles.size());
        scene.state.results[tile].blob.clear();
        NavBuild::BuildNavMeshTile(&scene.state, tile);
        benchmark::DoNotOptimize(scene.state.results[tile].blob.data());
    }
    const double tiles = double(state.iterations());
    state.counters["hook blocks/tile"] = double(s_HookBlocks.load()) / tiles;
    state.counters["allocs/tile"] = double(GetThreadAllocationCount() - allocationsBefore - uint64_t(s_HookBlocks.load())) / tiles;
    NavBuild::InstallEngineBuildAllocator();
}

void BM_PeerBuildTile(benchmark::State& state)
{
    BuildBenchScene& scene = GetBuildBenchScene();
    uint32_t next = 0;
    rcContext context(false);
    for (auto _ : state)
    {
        const uint32_t index = next++ % uint32_t(scene.tileConfigs.size());
        const NavBuild::BuildConfig& tile = scene.tileConfigs[index];
        const std::vector<float>& vertices = scene.tileVertices[index];
        const std::vector<int>& triangles = scene.tileTriangles[index];
        const int vertexCount = int(vertices.size() / 3), triangleCount = int(triangles.size() / 3);
        rcHeightfield* heightfield = rcAllocHeightfield();
        rcCompactHeightfield* compact = rcAllocCompactHeightfield();
        rcContourSet* contours = rcAllocContourSet();
        rcPolyMesh* mesh = rcAllocPolyMesh();
        rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
        std::vector<unsigned char> areas(size_t(triangleCount), 0);
        rcCreateHeightfield(&context, *heightfield, tile.width, tile.height, tile.boundsMin, tile.boundsMax, tile.cellSize, tile.cellHeight);
        rcMarkWalkableTriangles(&context, tile.walkableSlopeAngle, vertices.data(), vertexCount, triangles.data(), triangleCount,
            areas.data());
        rcRasterizeTriangles(&context, vertices.data(), vertexCount, triangles.data(), areas.data(), triangleCount, *heightfield,
            tile.walkableClimb);
        rcFilterLowHangingWalkableObstacles(&context, tile.walkableClimb, *heightfield);
        rcFilterLedgeSpans(&context, tile.walkableHeight, tile.walkableClimb, *heightfield);
        rcFilterWalkableLowHeightSpans(&context, tile.walkableHeight, *heightfield);
        if (rcBuildCompactHeightfield(&context, tile.walkableHeight, tile.walkableClimb, *heightfield, *compact)
            && rcErodeWalkableArea(&context, tile.walkableRadius, *compact)
            && rcBuildRegionsMonotone(&context, *compact, tile.borderSize, tile.minRegionArea, 0)
            && rcBuildContours(&context, *compact, tile.maxSimplificationError, 0, *contours, RC_CONTOUR_TESS_WALL_EDGES)
            && rcBuildPolyMesh(&context, *contours, 6, *mesh))
            rcBuildPolyMeshDetail(&context, *mesh, *compact, tile.detailSampleDist, tile.detailSampleMaxError, *detail);
        benchmark::DoNotOptimize(detail->nverts);
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(mesh);
        rcFreePolyMeshDetail(detail);
    }
}

[[maybe_unused]] const bool s_TileBuildRatio = BenchmarkTimesReporter::RegisterRatio("BM_NavBuildTile", "BM_PeerBuildTile");
} // namespace

BENCHMARK(BM_NavBuildTile)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PeerBuildTile)->Unit(benchmark::kMillisecond)->Iterations(50);
