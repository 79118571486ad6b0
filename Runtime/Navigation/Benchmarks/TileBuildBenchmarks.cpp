// One tile's build time, against the navigation peer's build chain over the same triangles with
// the same configuration, in the same run: a 200 × 200 m scene of 2,000 boxes and ramps on a
// floor, split into 256-cell tiles at cell 1/6; each iteration builds the next tile in turn. Ours
// goes from the prepared sources to the tile blob (BuildNavMeshTile); the peer's from the same
// triangles to its polygon and detail meshes. "hook blocks/tile" counts the voxel steps' blocks
// and "allocs/tile" every other heap allocation of a tile after the first pass over the tiles
// (aim: none).
//
// On the same scene: the whole build (hashes and every tile) on 0, 1, 3 and 7 job workers
// against the peer's chain over every tile on one thread, in tiles per second with the speed-up
// over 0 workers; the rebuild after one box moved (only the tiles its bordered boxes touched
// before or after), against the peer's chain over those tiles; rasterizing the busiest tile in
// spans per second, against the peer's rasterizer and against a bare loop that reads the
// triangles and touches each covered column once (the floor); and the hash pass of a build that
// finds every tile unchanged, against SpookyHash chained over the same bytes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <recastnavigation/Recast.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/Heightfield.h"
#include "Runtime/Navigation/Building/Rasterization.h"
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
#include "Runtime/Navigation/Building/Runtime/BuildGrid.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h"
#include "Runtime/Navigation/Building/Runtime/SourceTriangles.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"
#include "Runtime/Navigation/Data/NavMeshTileData.h"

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
    const uint32_t tileCount = uint32_t(scene.state.tiles.size());
    uint32_t next = 0;
    // The first pass over the tiles is the warm-up of the allocation count: the build's kept
    // arrays and each result blob grow to their tiles' sizes there. A warm-up outside the timed
    // loop would change the heap the timed tiles see, so the count starts at the second pass.
    uint64_t allocationsBefore = GetThreadAllocationCount(), hookBlocksBefore = 0;
    for (auto _ : state)
    {
        if (next == tileCount)
        {
            allocationsBefore = GetThreadAllocationCount();
            hookBlocksBefore = uint64_t(s_HookBlocks.load());
        }
        const uint32_t tile = next++ % tileCount;
        scene.state.results[tile].blob.clear();
        NavBuild::BuildNavMeshTile(&scene.state, tile);
        benchmark::DoNotOptimize(scene.state.results[tile].blob.data());
    }
    // Read before the counters are set: each new counter's entry is an allocation of its own.
    const uint64_t hookBlocks = uint64_t(s_HookBlocks.load());
    const uint64_t allocations = GetThreadAllocationCount() - allocationsBefore - (hookBlocks - hookBlocksBefore);
    const double counted = double(next > tileCount ? next - tileCount : next);
    state.counters["hook blocks/tile"] = double(hookBlocks) / double(state.iterations());
    state.counters["allocs/tile"] = double(allocations) / counted;
    NavBuild::InstallEngineBuildAllocator();
}

// The peer's chain over one tile's triangles with the tile's configuration.
void PeerBuildTile(rcContext& context, const BuildBenchScene& scene, uint32_t index)
{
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

void BM_PeerBuildTile(benchmark::State& state)
{
    BuildBenchScene& scene = GetBuildBenchScene();
    uint32_t next = 0;
    rcContext context(false);
    for (auto _ : state)
        PeerBuildTile(context, scene, next++ % uint32_t(scene.tileConfigs.size()));
}

// A build state over the scene's sources (their own copies), ready for BuildNavMeshData.
NavBuild::NavMeshBuildState* NewBenchBuild(const BuildBenchScene& scene)
{
    NavBuild::NavMeshBuildState* build = NavBuild::CreateBuildState();
    NavBuild::CopyPreparedSources(scene.state, *build);
    return build;
}

constexpr float kBenchCentre[3] = {100, 0, 100};
constexpr float kBenchExtent[3] = {110, 50, 110};

// Runs one build against `stored` and waits for its tiles; answers how many it built.
size_t RunBenchBuild(const BuildBenchScene& scene, NavBuild::NavMeshBuildState& build,
    const dynamic_array<NavMeshTileData>& stored)
{
    NavBuild::BuildNavMeshData(stored, build, scene.state.settings, kBenchCentre, kBenchExtent);
    SyncFence(build.tileFence);
    return build.results.size();
}

// The first box on the floor (source 1) moved by `dx`, its bounds recomputed.
void MoveBenchBox(NavBuild::NavMeshBuildState& build, float dx)
{
    NavBuild::PreparedSource& box = build.sources[1];
    box.matrix.m_Data[12] += dx;
    NavBuild::ComputePreparedSourceBounds(box);
}

// Times one build of the scene (its first box moved by `move`) against `stored` per iteration,
// the state made and freed outside the timing; answers the tiles built and adds the builds' wall
// time to `seconds`.
size_t TimeBenchBuilds(benchmark::State& state, const BuildBenchScene& scene, const dynamic_array<NavMeshTileData>& stored,
    float move, double& seconds)
{
    size_t built = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        NavBuild::NavMeshBuildState* build = NewBenchBuild(scene);
        if (move != 0.0f)
            MoveBenchBox(*build, move);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        built += RunBenchBuild(scene, *build, stored);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        NavBuild::FreeBuildState(build);
        state.ResumeTiming();
    }
    return built;
}

// The job system of `workers` workers for one benchmark (none for 0).
struct BenchJobWorkers
{
    explicit BenchJobWorkers(int32_t workers) : created(workers > 0 && !IsJobQueueCreated())
    {
        if (created)
            CreateJobQueue("Navigation Bench Jobs", "Navigation Bench Worker", workers);
    }
    ~BenchJobWorkers()
    {
        if (created)
            DestroyJobQueue();
    }
    bool created;
};

double s_SerialBuildSeconds = 0.0;

void BM_NavBuildAllTiles(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    const int32_t workers = int32_t(state.range(0));
    const dynamic_array<NavMeshTileData> none(kMemTempAlloc);
    // The runs may come in any order: the speed-up needs one build without workers first.
    if (s_SerialBuildSeconds == 0.0 && workers > 0 && !IsJobQueueCreated())
    {
        NavBuild::NavMeshBuildState* build = NewBenchBuild(scene);
        const auto start = std::chrono::steady_clock::now();
        RunBenchBuild(scene, *build, none);
        s_SerialBuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        NavBuild::FreeBuildState(build);
    }
    BenchJobWorkers jobs(workers);
    if (workers > 0 && !jobs.created)
    {
        state.SkipWithError("a job queue exists already");
        return;
    }
    double seconds = 0.0;
    const size_t tiles = TimeBenchBuilds(state, scene, none, 0.0f, seconds);
    const double perBuild = seconds / double(state.iterations());
    if (workers == 0)
        s_SerialBuildSeconds = perBuild;
    state.counters["tiles/s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
    if (s_SerialBuildSeconds > 0.0)
        state.counters["speed-up"] = s_SerialBuildSeconds / perBuild;
}

void BM_PeerBuildAllTiles(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    rcContext context(false);
    size_t tiles = 0;
    for (auto _ : state)
    {
        for (uint32_t index = 0; index < uint32_t(scene.tileConfigs.size()); ++index)
            PeerBuildTile(context, scene, index);
        tiles += scene.tileConfigs.size();
    }
    state.counters["tiles/s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

// The scene's tiles as an asset stores them (hash and blob), from one full build.
const dynamic_array<NavMeshTileData>& GetBenchStoredTiles()
{
    static dynamic_array<NavMeshTileData>* stored = [] {
        auto* tiles = new dynamic_array<NavMeshTileData>(kMemAI);
        const BuildBenchScene& scene = GetBuildBenchScene();
        NavBuild::NavMeshBuildState* build = NewBenchBuild(scene);
        RunBenchBuild(scene, *build, *tiles);
        for (NavBuild::TileBuildResult& result : build->results)
        {
            NavMeshTileData tile;
            tile.m_MeshData = std::move(result.blob);
            tile.m_Hash = result.hash;
            tiles->push_back(std::move(tile));
        }
        NavBuild::FreeBuildState(build);
        return tiles;
    }();
    return *stored;
}

// The tiles (by index into the scene's grid) whose bordered boxes a source's box touches.
void TouchedBenchTiles(const BuildBenchScene& scene, const NavBuild::PreparedSource& source, std::vector<uint32_t>& outTiles)
{
    for (uint32_t index = 0; index < uint32_t(scene.tileConfigs.size()); ++index)
    {
        const NavBuild::BuildConfig& tile = scene.tileConfigs[index];
        if (source.boundsMax[0] >= tile.boundsMin[0] && source.boundsMax[2] >= tile.boundsMin[2] &&
            source.boundsMin[0] <= tile.boundsMax[0] && source.boundsMin[2] <= tile.boundsMax[2] &&
            std::find(outTiles.begin(), outTiles.end(), index) == outTiles.end())
            outTiles.push_back(index);
    }
}

constexpr float kBenchBoxMove = 40.0f;

void BM_NavRebuildAfterOneBoxMoved(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    const dynamic_array<NavMeshTileData>& stored = GetBenchStoredTiles();
    double seconds = 0.0;
    const size_t rebuilt = TimeBenchBuilds(state, scene, stored, kBenchBoxMove, seconds);
    const double perBuild = double(rebuilt) / double(state.iterations());
    state.counters["rebuilt tiles"] = perBuild;
    state.counters["of tiles"] = double(stored.size());
}

// The peer has no hashes: it is handed the tiles the move touched (of the scene before the move,
// which differ from those after by the one box) and rebuilds those.
void BM_PeerRebuildTouchedTiles(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    NavBuild::PreparedSource moved = scene.state.sources[1];
    std::vector<uint32_t> touched;
    TouchedBenchTiles(scene, moved, touched);
    moved.matrix.m_Data[12] += kBenchBoxMove;
    NavBuild::ComputePreparedSourceBounds(moved);
    TouchedBenchTiles(scene, moved, touched);
    rcContext context(false);
    for (auto _ : state)
        for (uint32_t index : touched)
            PeerBuildTile(context, scene, index);
    state.counters["rebuilt tiles"] = double(touched.size());
}

// The tile with the most triangles.
uint32_t BusiestBenchTile(const BuildBenchScene& scene)
{
    uint32_t busiest = 0;
    for (uint32_t index = 0; index < uint32_t(scene.tileTriangles.size()); ++index)
        if (scene.tileTriangles[index].size() > scene.tileTriangles[busiest].size())
            busiest = index;
    return busiest;
}

int64_t CountSpans(const NavBuild::Heightfield& heightfield)
{
    int64_t spans = 0;
    for (int32_t i = 0; i < heightfield.width * heightfield.height; ++i)
        for (const NavBuild::HeightfieldSpan* span = heightfield.columns[i]; span != nullptr; span = span->next)
            ++spans;
    return spans;
}

void BM_NavRasterizeTile(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    const uint32_t index = BusiestBenchTile(scene);
    const NavBuild::BuildConfig& tile = scene.tileConfigs[index];
    const std::vector<float>& vertices = scene.tileVertices[index];
    const std::vector<int>& triangles = scene.tileTriangles[index];
    const std::vector<uint8_t> areas(triangles.size() / 3, 63);
    NavBuild::BuildContext context;
    int64_t spans = 0;
    for (auto _ : state)
    {
        NavBuild::Heightfield* heightfield = NavBuild::AllocHeightfield();
        NavBuild::InitHeightfield(&context, *heightfield, tile.width, tile.height, tile.boundsMin, tile.boundsMax, tile.cellSize,
            tile.cellHeight);
        NavBuild::RasterizeIndexedTriangles(&context, vertices.data(), int32_t(vertices.size() / 3), triangles.data(), areas.data(),
            int32_t(triangles.size() / 3), *heightfield, tile.walkableClimb);
        state.PauseTiming();
        spans += CountSpans(*heightfield);
        state.ResumeTiming();
        NavBuild::FreeHeightfield(heightfield);
    }
    state.counters["spans/s"] = benchmark::Counter(double(spans), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(triangles.size() / 3);
}

void BM_PeerRasterizeTile(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    const uint32_t index = BusiestBenchTile(scene);
    const NavBuild::BuildConfig& tile = scene.tileConfigs[index];
    const std::vector<float>& vertices = scene.tileVertices[index];
    const std::vector<int>& triangles = scene.tileTriangles[index];
    const std::vector<unsigned char> areas(triangles.size() / 3, RC_WALKABLE_AREA);
    rcContext context(false);
    int64_t spans = 0;
    for (auto _ : state)
    {
        rcHeightfield* heightfield = rcAllocHeightfield();
        rcCreateHeightfield(&context, *heightfield, tile.width, tile.height, tile.boundsMin, tile.boundsMax, tile.cellSize,
            tile.cellHeight);
        rcRasterizeTriangles(&context, vertices.data(), int(vertices.size() / 3), triangles.data(), areas.data(),
            int(triangles.size() / 3), *heightfield, tile.walkableClimb);
        state.PauseTiming();
        for (int i = 0; i < heightfield->width * heightfield->height; ++i)
            for (const rcSpan* span = heightfield->spans[i]; span != nullptr; span = span->next)
                ++spans;
        state.ResumeTiming();
        rcFreeHeightField(heightfield);
    }
    state.counters["spans/s"] = benchmark::Counter(double(spans), benchmark::Counter::kIsRate);
}

// The floor of rasterizing: each triangle's corners read and every column under its box within
// the tile touched once, with no clipping and no span.
void BM_FloorTouchTileColumns(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    const uint32_t index = BusiestBenchTile(scene);
    const NavBuild::BuildConfig& tile = scene.tileConfigs[index];
    const std::vector<float>& vertices = scene.tileVertices[index];
    const std::vector<int>& triangles = scene.tileTriangles[index];
    std::vector<uint32_t> columns(size_t(tile.width) * size_t(tile.height));
    const float inverseCell = 1.0f / tile.cellSize;
    int64_t touched = 0;
    for (auto _ : state)
    {
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            float low[2] = {1e30f, 1e30f}, high[2] = {-1e30f, -1e30f};
            for (size_t corner = 0; corner < 3; ++corner)
            {
                const float* v = &vertices[size_t(triangles[t + corner]) * 3];
                low[0] = std::min(low[0], v[0]);
                high[0] = std::max(high[0], v[0]);
                low[1] = std::min(low[1], v[2]);
                high[1] = std::max(high[1], v[2]);
            }
            const int32_t x0 = std::max(0, int32_t((low[0] - tile.boundsMin[0]) * inverseCell));
            const int32_t x1 = std::min(tile.width - 1, int32_t((high[0] - tile.boundsMin[0]) * inverseCell));
            const int32_t z0 = std::max(0, int32_t((low[1] - tile.boundsMin[2]) * inverseCell));
            const int32_t z1 = std::min(tile.height - 1, int32_t((high[1] - tile.boundsMin[2]) * inverseCell));
            for (int32_t z = z0; z <= z1; ++z)
                for (int32_t x = x0; x <= x1; ++x)
                    ++columns[size_t(x) + size_t(z) * size_t(tile.width)];
            touched += int64_t(std::max(0, x1 - x0 + 1)) * int64_t(std::max(0, z1 - z0 + 1));
        }
        benchmark::DoNotOptimize(columns.data());
        benchmark::ClobberMemory();
    }
    state.counters["columns/s"] = benchmark::Counter(double(touched), benchmark::Counter::kIsRate);
}

// A build whose every tile is stored already: the hash job over all tiles and the comparison, no
// tile built.
void BM_NavHashPass(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    double seconds = 0.0;
    if (TimeBenchBuilds(state, scene, GetBenchStoredTiles(), 0.0f, seconds) != 0)
        state.SkipWithError("an unchanged scene rebuilt tiles");
}

// The bytes a build hashes, in the same pieces: per tile the settings, the coordinates, the
// bordered box and, for each box source overlapping it, its matrix, area, kind and size.
struct HashPiece
{
    const void* data;
    size_t length;
};

void BM_SpookyHashSameBytes(benchmark::State& state)
{
    const BuildBenchScene& scene = GetBuildBenchScene();
    static NavMeshBuildSettings settings; // the zero-padded copy a build hashes
    std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
    std::vector<std::vector<HashPiece>> tiles;
    for (uint32_t index = 0; index < uint32_t(scene.tileConfigs.size()); ++index)
    {
        const NavBuild::BuildConfig& tile = scene.tileConfigs[index];
        std::vector<HashPiece> pieces = {{&settings, sizeof(settings)}, {&scene.state.tiles[index].x, 4},
            {&scene.state.tiles[index].z, 4}, {tile.boundsMin, 12}, {tile.boundsMax, 12}};
        for (const NavBuild::PreparedSource& source : scene.state.sources)
        {
            if (source.boundsMax[0] < tile.boundsMin[0] || source.boundsMax[1] < tile.boundsMin[1] ||
                source.boundsMax[2] < tile.boundsMin[2] || source.boundsMin[0] > tile.boundsMax[0] ||
                source.boundsMin[1] > tile.boundsMax[1] || source.boundsMin[2] > tile.boundsMax[2])
                continue;
            pieces.insert(pieces.end(), {{source.matrix.m_Data, 64}, {&source.area, 1}, {&source.kind, 1}, {source.size, 12}});
        }
        tiles.push_back(std::move(pieces));
    }
    size_t bytes = 0;
    for (auto _ : state)
        for (const std::vector<HashPiece>& pieces : tiles)
        {
            uint64_t word0 = 0, word1 = 0;
            for (const HashPiece& piece : pieces)
            {
                SpookyHash128(piece.data, piece.length, &word0, &word1);
                bytes += piece.length;
            }
            benchmark::DoNotOptimize(word0 + word1);
        }
    state.counters["bytes/s"] = benchmark::Counter(double(bytes), benchmark::Counter::kIsRate);
}

[[maybe_unused]] const bool s_TileBuildRatio = BenchmarkTimesReporter::RegisterRatio("BM_NavBuildTile", "BM_PeerBuildTile");
[[maybe_unused]] const bool s_WholeBuildRatios = BenchmarkTimesReporter::RegisterRatio("BM_NavBuildAllTiles/0", "BM_PeerBuildAllTiles") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavBuildAllTiles/1", "BM_PeerBuildAllTiles") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavBuildAllTiles/3", "BM_PeerBuildAllTiles") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavBuildAllTiles/7", "BM_PeerBuildAllTiles");
[[maybe_unused]] const bool s_RebuildRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_NavRebuildAfterOneBoxMoved", "BM_PeerRebuildTouchedTiles");
[[maybe_unused]] const bool s_RasterizeRatios = BenchmarkTimesReporter::RegisterRatio("BM_NavRasterizeTile", "BM_PeerRasterizeTile") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavRasterizeTile", "BM_FloorTouchTileColumns");
[[maybe_unused]] const bool s_HashRatio = BenchmarkTimesReporter::RegisterRatio("BM_NavHashPass", "BM_SpookyHashSameBytes");
} // namespace

BENCHMARK(BM_NavBuildTile)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PeerBuildTile)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_NavBuildAllTiles)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PeerBuildAllTiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NavRebuildAfterOneBoxMoved)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PeerRebuildTouchedTiles)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NavRasterizeTile)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PeerRasterizeTile)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FloorTouchTileColumns)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NavHashPass)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SpookyHashSameBytes)->Unit(benchmark::kMillisecond)->Iterations(10);
