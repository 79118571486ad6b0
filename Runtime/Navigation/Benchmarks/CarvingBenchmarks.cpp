// Obstacle carving of one 256 x 256-cell tile (a flat grid of 32 x 32 quads written by the tile
// writer) with 1, 8 and 32 boxes, against a full rebuild of the same 64 m floor tile through the
// build chain with the same boxes as "Not Walkable" sources (aim: the carve 10x cheaper, a ratio
// of 0.1 or less), and against the navigation peer's tile cache rebuilding the same floor with the
// same 8 boxes (its obstacles added, then updates until it is up to date), in the same run. The
// algorithms differ, so the ratios time them only. The carve also counts its heap allocations
// outside "TempAlloc" and the result's "AI" ("allocs/carve", aim 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Benchmarks/PeerTileCacheFloor.h"
#include "Runtime/Navigation/Building/Runtime/Tests/ShapeScene.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
constexpr int kCarveBenchCells = 256;
constexpr float kCarveBenchCellSize = 0.25f;
constexpr float kCarveBenchCellHeight = 0.125f;
constexpr float kCarveBenchEdge = kCarveBenchCells * kCarveBenchCellSize;
constexpr float kCarveBenchRadius = 0.5f;
constexpr float kCarveBenchHeight = 2.0f;
constexpr float kCarveBenchClimb = 0.4f;

// The same boxes for both sides: upright, axis-aligned, standing on the floor inside the tile.
std::vector<ObstacleCarveData> CarveBenchBoxes(int count)
{
    std::mt19937 random(0x43415256);
    std::uniform_real_distribution<float> across(4.0f, kCarveBenchEdge - 4.0f);
    std::uniform_real_distribution<float> size(0.5f, 2.0f);
    std::vector<ObstacleCarveData> boxes;
    for (int i = 0; i < count; ++i)
    {
        ObstacleCarveData box = {};
        box.kind = kObstacleCarveBox;
        box.centre = Vector3f(across(random), 1.0f, across(random));
        box.extents = Vector3f(size(random), 1.0f, size(random));
        box.axisX = Vector3f(1, 0, 0);
        box.axisY = Vector3f(0, 1, 0);
        box.axisZ = Vector3f(0, 0, 1);
        box.boundsMin = box.centre - box.extents;
        box.boundsMax = box.centre + box.extents;
        boxes.push_back(box);
    }
    std::sort(boxes.begin(), boxes.end(), CompareObstaclesForCarve);
    return boxes;
}

const dynamic_array<uint8_t>& CarveBenchTile()
{
    static dynamic_array<uint8_t> s_Tile(kMemAI);
    if (s_Tile.empty())
    {
        NavTestGrid grid;
        grid.quadsPerSide = 32;
        grid.cellsPerTile = kCarveBenchCells;
        grid.cellSize = kCarveBenchCellSize;
        grid.cellHeight = kCarveBenchCellHeight;
        s_Tile = MakeGridTile(grid);
    }
    return s_Tile;
}

uint64_t s_CarveBenchForeignAllocations = 0;

void CountForeignAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempAlloc && label != kMemAI)
        ++s_CarveBenchForeignAllocations;
}

void BM_NavCarveTile(benchmark::State& state)
{
    const dynamic_array<uint8_t>& tile = CarveBenchTile();
    const std::vector<ObstacleCarveData> boxes = CarveBenchBoxes(int(state.range(0)));
    s_CarveBenchForeignAllocations = 0;
    SetAllocationCountHook(CountForeignAllocation);
    for (auto _ : state)
    {
        uint8_t* carved = nullptr;
        uint32_t size = 0;
        const CarveStatus status = BuildCarvedTile(carved, size, tile.data(), tile.size(), boxes.data(), int(boxes.size()),
            kCarveBenchHeight, kCarveBenchRadius, kCarveBenchCellSize / 64.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        benchmark::DoNotOptimize(status);
        FreeMemory(carved, kMemAI);
    }
    SetAllocationCountHook(nullptr);
    state.counters["allocs/carve"] = double(s_CarveBenchForeignAllocations) / double(state.iterations());
}

// The floor as a box whose top is the writer tile's floor (y 0), a little inside the tile so that
// the build lists this one tile, and the boxes standing on it as "Not Walkable" sources.
void BM_NavRebuildTile(benchmark::State& state)
{
    NavBuild::ShapeScene scene;
    scene.state.settings.cellSize = kCarveBenchCellSize;
    scene.state.settings.tileSize = kCarveBenchCells;
    scene.state.settings.agentRadius = kCarveBenchRadius;
    scene.state.settings.agentHeight = kCarveBenchHeight;
    scene.state.settings.agentClimb = kCarveBenchClimb;
    const float inside = kCarveBenchEdge - kCarveBenchCellSize;
    bool added = scene.Add(NavBuild::kPreparedSourceBox, {kCarveBenchEdge / 2, -0.1f, kCarveBenchEdge / 2}, {inside, 0.2f, inside});
    for (const ObstacleCarveData& box : CarveBenchBoxes(int(state.range(0))))
    {
        added = added && scene.Add(NavBuild::kPreparedSourceBox, {box.centre.x, box.centre.y, box.centre.z},
                             {2 * box.extents.x, 2 * box.extents.y, 2 * box.extents.z}, uint8_t(NavBuild::kNotWalkableAreaIndex));
    }
    scene.Configure();
    if (!added || scene.state.tiles.size() != 1 || scene.Build().size() <= sizeof(TileHeader))
    {
        state.SkipWithError("the floor's build does not make exactly one walkable tile");
        return;
    }
    for (auto _ : state)
    {
        scene.state.results[0].blob.clear();
        benchmark::DoNotOptimize(scene.Build().data());
    }
}

// The peer's layers are at most 255 cells wide, so the same floor is its 2 x 2 tiles of 128 cells.
PeerTileCacheFloorSettings CarveBenchPeerFloor()
{
    PeerTileCacheFloorSettings settings;
    settings.edge = kCarveBenchEdge;
    settings.tileCells = 128;
    settings.cellSize = kCarveBenchCellSize;
    settings.cellHeight = kCarveBenchCellHeight;
    settings.agentRadius = kCarveBenchRadius;
    settings.agentHeight = kCarveBenchHeight;
    settings.agentClimb = kCarveBenchClimb;
    settings.maxTiles = 16;
    settings.maxPolys = 16384;
    return settings;
}

void BM_PeerTileCacheObstacles(benchmark::State& state)
{
    PeerTileCacheFloor floor(CarveBenchPeerFloor());
    if (!floor.built)
    {
        state.SkipWithError("the peer's tile cache could not be built");
        return;
    }
    const std::vector<ObstacleCarveData> boxes = CarveBenchBoxes(int(state.range(0)));
    std::vector<dtObstacleRef> refs(boxes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const float bmin[3] = {boxes[i].boundsMin.x, boxes[i].boundsMin.y, boxes[i].boundsMin.z};
            const float bmax[3] = {boxes[i].boundsMax.x, boxes[i].boundsMax.y, boxes[i].boundsMax.z};
            floor.cache->addBoxObstacle(bmin, bmax, &refs[i]);
        }
        floor.UpdateUntilDone();
        state.PauseTiming();
        for (const dtObstacleRef ref : refs)
            floor.cache->removeObstacle(ref);
        floor.UpdateUntilDone();
        state.ResumeTiming();
    }
}

[[maybe_unused]] const bool s_CarveRebuildRatios = BenchmarkTimesReporter::RegisterRatio("BM_NavCarveTile/1", "BM_NavRebuildTile/1") &&
                                                 BenchmarkTimesReporter::RegisterRatio("BM_NavCarveTile/8", "BM_NavRebuildTile/8") &&
                                                 BenchmarkTimesReporter::RegisterRatio("BM_NavCarveTile/32", "BM_NavRebuildTile/32");
[[maybe_unused]] const bool s_CarveRatio = BenchmarkTimesReporter::RegisterRatio("BM_NavCarveTile/8", "BM_PeerTileCacheObstacles/8");
} // namespace

BENCHMARK(BM_NavCarveTile)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavRebuildTile)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerTileCacheObstacles)->Arg(8)->Unit(benchmark::kMicrosecond);
