// The tile store and its queries against the navigation peer in the same run, on a mesh of 8 x 8
// tiles of 256 x 256 cells, each a grid of 32 x 32 quads with holes, written by the tile writer
// (the same tiles repacked for the peer): attaching all 64 tiles with their stitching, 1e6
// nearest-polygon queries with half extents (2, 4, 2), and 1e5 box searches. The store's queries
// also count their heap allocations after warm-up ("allocs/query", aim 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/PolyBatchVisitor.h"
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
constexpr int kBenchTiles = 8;
constexpr int kBenchCells = 256;
constexpr float kBenchCellSize = 0.25f;
constexpr float kBenchCellHeight = 0.125f;
constexpr float kBenchTileEdge = kBenchCells * kBenchCellSize;
constexpr int kBenchNearestQueries = 1000000;
constexpr int kBenchBoxQueries = 100000;

struct NavBenchMesh
{
    std::vector<dynamic_array<uint8_t>> blobs;
    std::vector<std::vector<unsigned char>> peerTiles;
    std::vector<Vector3f> points;
    std::vector<Vector3f> boxes; // centre, half extents
};

NavBenchMesh& GetNavBenchMesh()
{
    static NavBenchMesh s_Mesh;
    if (!s_Mesh.blobs.empty())
        return s_Mesh;
    for (int y = 0; y < kBenchTiles; ++y)
    {
        for (int x = 0; x < kBenchTiles; ++x)
        {
            NavTestGrid grid;
            grid.tileX = x;
            grid.tileY = y;
            grid.quadsPerSide = 32;
            grid.cellsPerTile = kBenchCells;
            grid.cellSize = kBenchCellSize;
            grid.cellHeight = kBenchCellHeight;
            for (int hole = (x * 7 + y * 13) % 17; hole < 32 * 32; hole += 37)
                grid.holes.push_back(hole);
            s_Mesh.blobs.push_back(MakeGridTile(grid));
            s_Mesh.peerTiles.emplace_back();
            RepackTileForPeer(s_Mesh.blobs.back().data(), s_Mesh.blobs.back().size(), kBenchCellSize, kBenchCellHeight,
                0.4f, s_Mesh.peerTiles.back());
        }
    }
    std::mt19937 random(0x4E4156);
    std::uniform_real_distribution<float> across(0.0f, kBenchTiles * kBenchTileEdge);
    std::uniform_real_distribution<float> lift(-0.3f, 0.3f);
    std::uniform_real_distribution<float> size(0.5f, 4.0f);
    for (int i = 0; i < kBenchNearestQueries; ++i)
        s_Mesh.points.push_back(Vector3f(across(random), lift(random), across(random)));
    for (int i = 0; i < kBenchBoxQueries; ++i)
    {
        s_Mesh.boxes.push_back(Vector3f(across(random), lift(random), across(random)));
        s_Mesh.boxes.push_back(Vector3f(size(random), 1.0f, size(random)));
    }
    return s_Mesh;
}

NavMeshBuildSettings NavBenchSettings()
{
    NavMeshBuildSettings settings;
    settings.cellSize = kBenchCellSize;
    settings.tileSize = kBenchCells;
    return settings;
}

// A store with every tile attached, its blobs the bench mesh's.
struct NavBenchStore
{
    NavMeshTileStore store;
    int32_t surface = 0;

    NavBenchStore()
    {
        NavBenchMesh& mesh = GetNavBenchMesh();
        surface = store.CreateSurface(64, NavBenchSettings(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        for (dynamic_array<uint8_t>& blob : mesh.blobs)
            store.AttachTile(blob.data(), int32_t(blob.size()), 0, surface, nullptr);
    }
};

class NavBenchCounter : public PolyBatchVisitor
{
public:
    void Process(const TileSlot&, const NavRef*, const TilePolygon* const*, int count) override { m_Count += count; }
    int64_t m_Count = 0;
};

void BM_NavStoreAttachTiles(benchmark::State& state)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    for (auto _ : state)
    {
        NavMeshTileStore* store = new NavMeshTileStore();
        const int32_t surface = store->CreateSurface(64, NavBenchSettings(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        for (dynamic_array<uint8_t>& blob : mesh.blobs)
            store->AttachTile(blob.data(), int32_t(blob.size()), 0, surface, nullptr);
        state.PauseTiming();
        delete store;
        state.ResumeTiming();
    }
}

void BM_PeerAddTiles(benchmark::State& state)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::vector<unsigned char>> copies = mesh.peerTiles;
        PeerNavMesh* peer = new PeerNavMesh(kBenchTileEdge, 64, 2048);
        state.ResumeTiming();
        for (std::vector<unsigned char>& tile : copies)
            peer->AddRepackedTile(tile);
        state.PauseTiming();
        delete peer;
        state.ResumeTiming();
    }
}

void BM_NavQueryNearestPoly(benchmark::State& state)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    NavBenchStore bench;
    NavQuery query(&bench.store, 0);
    const NavAreaFilter filter;
    const Vector3f half(2.0f, 4.0f, 2.0f);
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (const Vector3f& point : mesh.points)
        {
            NavRef ref = 0;
            Vector3f nearest;
            query.NearestPoly(point, half, filter, &ref, &nearest);
            benchmark::DoNotOptimize(ref);
        }
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocs/query"] = double(allocations) / double(state.iterations() * mesh.points.size());
}

void BM_PeerFindNearestPoly(benchmark::State& state)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    PeerNavMesh peer(kBenchTileEdge, 64, 2048);
    std::vector<std::vector<unsigned char>> tiles = mesh.peerTiles;
    for (std::vector<unsigned char>& tile : tiles)
        peer.AddRepackedTile(tile);
    const Vector3f half(2.0f, 4.0f, 2.0f);
    for (auto _ : state)
    {
        for (const Vector3f& point : mesh.points)
        {
            Vector3f nearest;
            benchmark::DoNotOptimize(peer.NearestPoly(point, half, nearest));
        }
    }
}

void BM_NavStoreCollectPolysInBox(benchmark::State& state)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    NavBenchStore bench;
    NavQuery query(&bench.store, 0);
    const NavAreaFilter filter;
    NavRef refs[256];
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (size_t i = 0; i < mesh.boxes.size(); i += 2)
        {
            int count = 0;
            query.CollectPolysInBox(mesh.boxes[i], mesh.boxes[i + 1], filter, refs, &count, 256);
            benchmark::DoNotOptimize(count);
        }
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocs/query"] = double(allocations) / double(state.iterations() * (mesh.boxes.size() / 2));
}

void BM_PeerQueryPolygons(benchmark::State& state)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    PeerNavMesh peer(kBenchTileEdge, 64, 2048);
    std::vector<std::vector<unsigned char>> tiles = mesh.peerTiles;
    for (std::vector<unsigned char>& tile : tiles)
        peer.AddRepackedTile(tile);
    PeerPolygonKey keys[256];
    for (auto _ : state)
    {
        for (size_t i = 0; i < mesh.boxes.size(); i += 2)
            benchmark::DoNotOptimize(peer.QueryPolygons(mesh.boxes[i], mesh.boxes[i + 1], keys, 256));
    }
}

class NavigationRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const struct
        {
            const char* engine;
            const char* peer;
        } pairs[] = {
            {"BM_NavStoreAttachTiles", "BM_PeerAddTiles"},
            {"BM_NavQueryNearestPoly", "BM_PeerFindNearestPoly"},
            {"BM_NavStoreCollectPolysInBox", "BM_PeerQueryPolygons"},
        };
        for (const auto& pair : pairs)
            PrintRatio(pair.engine, TimeByPrefix(pair.engine), pair.peer, TimeByPrefix(pair.peer));
    }
};
} // namespace

BENCHMARK(BM_NavStoreAttachTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerAddTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavQueryNearestPoly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerFindNearestPoly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NavStoreCollectPolysInBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerQueryPolygons)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<NavigationRatioReporter>(argc, argv);
}
