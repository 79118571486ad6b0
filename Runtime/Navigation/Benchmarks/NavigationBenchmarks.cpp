// The tile store and its queries against the navigation peer in the same run, on a mesh of 8 x 8
// tiles of 256 x 256 cells, each a grid of 32 x 32 quads with holes, written by the tile writer
// (the same tiles repacked for the peer): attaching all 64 tiles with their stitching, 1e6
// nearest-polygon queries with half extents (2, 4, 2), and 1e5 box searches; then path queries
// (search, corridor and corners, 4096 nodes) between points up to 12 m apart, with the search nodes
// each used, rays, slides along the surface and wall distances. The store's queries also count
// their heap allocations after warm-up ("allocs/query", aim 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/PolyBatchVisitor.h"
#include "Runtime/Navigation/Query/SearchNodePool.h"
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
// Times each store operation and its peer counterpart on the same generated mesh and the same
// recorded inputs, then prints the ratio of each pair. The mesh, the query points and the walks
// are built once, on first use, and shared by the benchmarks that need them. Store benchmarks
// attach the shared blobs to a store of their own, while the peer's path, ray, slide and wall runs
// share one mesh whose query is set up again for each. References stored in the walks are used on
// these separately built meshes, so tiles must be added everywhere in the same order.
constexpr int kBenchTiles = 8;
constexpr int kBenchCells = 256;
constexpr float kBenchCellSize = 0.25f;
constexpr float kBenchCellHeight = 0.125f;
// 256 cells of 0.25 m make a 64 m tile, so 32 quads a side are 2 m each and the 8 x 8 floor is 512
// m wide.
constexpr float kBenchTileEdge = kBenchCells * kBenchCellSize;
constexpr int kBenchNearestQueries = 1000000;
constexpr int kBenchBoxQueries = 100000;
constexpr int kBenchPathQueries = 10000;
constexpr int kBenchWalkQueries = 1000000;
constexpr int kBenchWallQueries = 100000;

struct NavBenchMesh
{
    std::vector<dynamic_array<uint8_t>> blobs;
    std::vector<std::vector<unsigned char>> peerTiles;
    std::vector<Vector3f> points;
    // Two entries for each box: the centre at an even index, its half extents right after it.
    // Loops step by 2 and query counts halve the size.
    std::vector<Vector3f> boxes; // centre, half extents
};

// Builds the mesh on the first call, with non-empty blobs as the mark that it is done. Benchmarks
// call it before their timed loop, so the building is not measured.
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
            // The start differs between tiles and the step of 37 moves each hole one row on and
            // five columns over, which scatters them. Tile (1, 2) starts at 33 % 17 = 16 and goes
            // on with 53, 90 and so on. The start is at most 16, so each tile has 28 holes.
            for (int hole = (x * 7 + y * 13) % 17; hole < 32 * 32; hole += 37)
                grid.holes.push_back(hole);
            s_Mesh.blobs.push_back(MakeGridTile(grid));
            s_Mesh.peerTiles.emplace_back();
            RepackTileForPeer(s_Mesh.blobs.back().data(), s_Mesh.blobs.back().size(), kBenchCellSize, kBenchCellHeight,
                0.4f, s_Mesh.peerTiles.back());
        }
    }
    // A fixed seed, so that runs can be compared with each other.
    std::mt19937 random(0x4E4156);
    std::uniform_real_distribution<float> across(0.0f, kBenchTiles * kBenchTileEdge);
    // Points lie up to 0.3 m above or below zero height, so the queries have a vertical distance
    // to resolve; the half heights used, 4 m for points and 1 m for boxes, cover it.
    std::uniform_real_distribution<float> lift(-0.3f, 0.3f);
    std::uniform_real_distribution<float> size(0.5f, 4.0f);
    for (int i = 0; i < kBenchNearestQueries; ++i)
        s_Mesh.points.push_back(Vector3f(across(random), lift(random), across(random)));
    for (int i = 0; i < kBenchBoxQueries; ++i)
    {
        s_Mesh.boxes.push_back(Vector3f(across(random), lift(random), across(random)));
        // Boxes are 1 to 8 m wide. With 2 m quads the largest overlaps about 5 x 5 of them, far
        // below the 256 results the searches have room for.
        s_Mesh.boxes.push_back(Vector3f(size(random), 1.0f, size(random)));
    }
    return s_Mesh;
}

// Cell size and cells per tile must match those the tiles were generated with, since the surface
// places tiles by them.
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
        // Getting the mesh first makes sure that the blobs exist. They are static and so outlive
        // each store they are attached to.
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
        // The store lives on the heap so that its destruction can fall inside the pause below.
        // Creating the store and its surface is timed together with the attaching.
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
        // Adding takes the tile buffers as mutable, so each iteration starts from a fresh copy and
        // the shared tiles stay as they were packed. The copying and the peer's construction
        // happen while the clock is stopped.
        std::vector<std::vector<unsigned char>> copies = mesh.peerTiles;
        PeerNavMesh* peer = new PeerNavMesh(kBenchTileEdge, 64, 2048);
        state.ResumeTiming();
        for (std::vector<unsigned char>& tile : copies)
            peer->AddRepackedTile(tile);
        state.PauseTiming();
        // The peer goes before the copies leave scope at the end of the iteration, as its tiles
        // refer to these buffers.
        delete peer;
        state.ResumeTiming();
    }
}

void BM_NavQueryNearestPoly(benchmark::State& state)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    NavBenchStore bench;
    // Zero search nodes are enough here: finding a polygon near a point expands no path. The box,
    // ray and slide runs do the same, while the path and wall runs ask for 4096.
    NavQuery query(&bench.store, 0);
    const NavAreaFilter filter;
    const Vector3f half(2.0f, 4.0f, 2.0f);
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        // The count is read once around the whole batch rather than around each query, so reading
        // it adds next to nothing to the measured time.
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
    // Two iterations over 1e6 points divide by 2e6, so even a single allocation in the run shows
    // as a value above zero.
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
    // Halved because two vectors describe one box.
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

// Start and end points with their polygons in both systems, for the path, ray, slide and wall runs.
struct NavBenchWalk
{
    Vector3f start;
    Vector3f end;
    NavRef startRef;
    NavRef endRef;
    uint64_t peerStart;
    uint64_t peerEnd;
};

// Draws random pairs until `count` of them have both ends on the mesh, so the result has exactly
// that size. `reach` limits the offset on each axis, not the distance: 12 allows a diagonal of
// almost 17 m. A reach of 0 makes the end equal to the start.
std::vector<NavBenchWalk> MakeBenchWalks(int count, float reach, uint32_t seed)
{
    NavBenchMesh& mesh = GetNavBenchMesh();
    // The store and the peer mesh stay for the rest of the program and serve each later call. The
    // references found here are then used on other stores and another peer mesh, which works
    // because those receive the same tiles in the same order.
    static NavBenchStore* s_Store = new NavBenchStore();
    static PeerNavMesh* s_Peer = nullptr;
    static std::vector<std::vector<unsigned char>> s_PeerTiles;
    if (s_Peer == nullptr)
    {
        s_Peer = new PeerNavMesh(kBenchTileEdge, 64, 2048);
        // The copy is static because the peer mesh, which is never deleted, keeps using its
        // buffers.
        s_PeerTiles = mesh.peerTiles;
        for (std::vector<unsigned char>& tile : s_PeerTiles)
            s_Peer->AddRepackedTile(tile);
    }
    NavQuery query(&s_Store->store, 0);
    const NavAreaFilter filter;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> across(1.0f, kBenchTiles * kBenchTileEdge - 1.0f);
    std::uniform_real_distribution<float> offset(-reach, reach);
    std::vector<NavBenchWalk> walks;
    while (int(walks.size()) < count)
    {
        NavBenchWalk walk{};
        walk.start = Vector3f(across(random), 0.0f, across(random));
        walk.end = walk.start + Vector3f(offset(random), 0.0f, offset(random));
        Vector3f point;
        // The box is only 0.2 m wide, so a point well inside a hole finds nothing and keeps the
        // zero reference from the initialiser. The same happens to an end that lies off the floor,
        // and the pair is drawn again.
        query.NearestPoly(walk.start, Vector3f(0.1f, 1.0f, 0.1f), filter, &walk.startRef, &point);
        query.NearestPoly(walk.end, Vector3f(0.1f, 1.0f, 0.1f), filter, &walk.endRef, &point);
        if (walk.startRef == 0 || walk.endRef == 0)
            continue;
        const TileSlot* a = s_Store->store.TileOfRef(walk.startRef);
        const TileSlot* b = s_Store->store.TileOfRef(walk.endRef);
        // Tile coordinates and the index within the tile name the polygon in both systems, since
        // repacking keeps the polygon order. This gives the peer the very polygon the store found,
        // so neither side pays for a lookup in the timed loops.
        walk.peerStart = s_Peer->RefOf({a->tileHeader->tileX, a->tileHeader->tileY, int32_t(NavRefIndex(walk.startRef))});
        walk.peerEnd = s_Peer->RefOf({b->tileHeader->tileX, b->tileHeader->tileY, int32_t(NavRefIndex(walk.endRef))});
        walks.push_back(walk);
    }
    return walks;
}

// Made once and read by both the store's and the peer's benchmark, so the two answer the same
// queries. The three functions below work alike with their own reach and seed.
const std::vector<NavBenchWalk>& BenchPaths()
{
    static const std::vector<NavBenchWalk> s_Walks = MakeBenchWalks(kBenchPathQueries, 12.0f, 11);
    return s_Walks;
}

const std::vector<NavBenchWalk>& BenchRays()
{
    // With at most 3 m on each axis a ray crosses no more than two grid lines each way, so it
    // touches about five quads and the 32 path entries are ample.
    static const std::vector<NavBenchWalk> s_Walks = MakeBenchWalks(kBenchWalkQueries, 3.0f, 12);
    return s_Walks;
}

const std::vector<NavBenchWalk>& BenchSlides()
{
    static const std::vector<NavBenchWalk> s_Walks = MakeBenchWalks(kBenchWalkQueries, 0.7f, 13);
    return s_Walks;
}

const std::vector<NavBenchWalk>& BenchWalls()
{
    // The wall searches use the start alone, hence the reach of 0.
    static const std::vector<NavBenchWalk> s_Walks = MakeBenchWalks(kBenchWallQueries, 0.0f, 14);
    return s_Walks;
}

// One peer mesh serves several benchmarks, and each call sets up its query again with the given
// node count. A reference from an earlier call names the same object, so it sees the new count
// too.
PeerNavMesh& BenchPeer(int maxNodes)
{
    static PeerNavMesh* s_Peer = nullptr;
    static std::vector<std::vector<unsigned char>> s_Tiles;
    if (s_Peer == nullptr)
    {
        s_Peer = new PeerNavMesh(kBenchTileEdge, 64, 2048);
        s_Tiles = GetNavBenchMesh().peerTiles;
        for (std::vector<unsigned char>& tile : s_Tiles)
            s_Peer->AddRepackedTile(tile);
    }
    s_Peer->InitQuery(maxNodes);
    return *s_Peer;
}

void BM_NavQueryPath(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchPaths();
    NavBenchStore bench;
    NavQuery query(&bench.store, 4096);
    const NavAreaFilter filter;
    uint64_t allocations = 0;
    int64_t nodes = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (const NavBenchWalk& walk : walks)
        {
            // The corner buffers live on the stack: 256 polygons and 64 corners, under 2000 bytes.
            NavRef path[128];
            Vector3f corners[64];
            uint8_t flags[64];
            int count = 0;
            // The calls depend on each other: the search begins, is stepped until it no longer
            // runs, is sealed, and then hands over its corridor. The corridor's polygon count in
            // turn bounds the corner pass.
            NavStatus status = query.BeginPathSearch(walk.startRef, walk.endRef, walk.start, walk.end, filter);
            // Each step may expand up to 4096 nodes. A search that ends in the first call skips
            // the loop.
            while ((status & kNavRunning) != 0)
                status = query.StepPathSearch(4096);
            // Read while the pool still holds this search, before the next walk begins another
            // one.
            nodes += query.MainNodePool()->NodeCount();
            query.SealPathSearch(&count);
            // Overwrites the count from sealing with the number of polygons actually copied, 128
            // at the most.
            query.TakeCorridor(path, &count, 128);
            int cornerCount = 0;
            query.CornerPath(walk.start, walk.end, path, count, corners, flags, nullptr, &cornerCount, 64);
            benchmark::DoNotOptimize(cornerCount);
        }
        allocations += GetThreadAllocationCount() - before;
    }
    // With one iteration over 10000 walks, both counters are averages over 10000 queries.
    const double queries = double(state.iterations() * walks.size());
    state.counters["allocs/query"] = double(allocations) / queries;
    state.counters["nodes/query"] = double(nodes) / queries;
}

void BM_PeerFindPath(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchPaths();
    PeerNavMesh& peer = BenchPeer(4096);
    int64_t nodes = 0;
    for (auto _ : state)
    {
        for (const NavBenchWalk& walk : walks)
        {
            // The same limits as in the store's run, 128 polygons and 64 corners, so that neither
            // side stops earlier than the other.
            uint64_t path[128];
            Vector3f corners[64];
            const int count = peer.FindPath(walk.peerStart, walk.peerEnd, walk.start, walk.end, path, 128);
            nodes += peer.LastNodeCount();
            benchmark::DoNotOptimize(peer.FindStraightPath(walk.start, walk.end, path, count, corners, 64));
        }
    }
    state.counters["nodes/query"] = double(nodes) / double(state.iterations() * walks.size());
}

void BM_NavQueryWalkRay(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchRays();
    NavBenchStore bench;
    NavQuery query(&bench.store, 0);
    const NavAreaFilter filter;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (const NavBenchWalk& walk : walks)
        {
            RayWalkResult hit{};
            NavRef path[32];
            int count = 0;
            query.WalkRay(walk.startRef, walk.start, walk.end, filter, hit, path, &count, 32);
            benchmark::DoNotOptimize(hit.t);
        }
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocs/query"] = double(allocations) / double(state.iterations() * walks.size());
}

void BM_PeerRaycast(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchRays();
    // The peer needs a node pool here as well, though a smaller one than for paths; the slides use
    // the same size.
    PeerNavMesh& peer = BenchPeer(2048);
    for (auto _ : state)
    {
        for (const NavBenchWalk& walk : walks)
        {
            float t = 0.0f;
            Vector3f normal;
            uint64_t path[32];
            benchmark::DoNotOptimize(peer.Raycast(walk.peerStart, walk.start, walk.end, t, normal, path, 32));
        }
    }
}

void BM_NavQuerySlideAlongSurface(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchSlides();
    NavBenchStore bench;
    NavQuery query(&bench.store, 0);
    const NavAreaFilter filter;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (const NavBenchWalk& walk : walks)
        {
            Vector3f result;
            // A slide spans at most 0.7 m on each axis, well under a 2 m quad, so few polygons are
            // visited.
            NavRef visited[16];
            int count = 0;
            query.SlideAlongSurface(walk.startRef, walk.start, walk.end, filter, result, visited, &count, 16);
            benchmark::DoNotOptimize(result);
        }
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocs/query"] = double(allocations) / double(state.iterations() * walks.size());
}

void BM_PeerMoveAlongSurface(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchSlides();
    PeerNavMesh& peer = BenchPeer(2048);
    for (auto _ : state)
    {
        for (const NavBenchWalk& walk : walks)
        {
            Vector3f result;
            uint64_t visited[16];
            benchmark::DoNotOptimize(peer.MoveAlongSurface(walk.peerStart, walk.start, walk.end, result, visited, 16));
        }
    }
}

void BM_NavQueryNearestWall(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchWalls();
    NavBenchStore bench;
    // Looking for the nearest wall spreads from polygon to polygon, so it needs search nodes, and
    // it gets as many as the path run.
    NavQuery query(&bench.store, 4096);
    const NavAreaFilter filter;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (const NavBenchWalk& walk : walks)
        {
            float distance = 0.0f;
            Vector3f point, normal;
            query.NearestWall(walk.startRef, walk.start, filter, distance, point, normal, nullptr);
            benchmark::DoNotOptimize(distance);
        }
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocs/query"] = double(allocations) / double(state.iterations() * walks.size());
}

void BM_PeerFindDistanceToWall(benchmark::State& state)
{
    const std::vector<NavBenchWalk>& walks = BenchWalls();
    PeerNavMesh& peer = BenchPeer(4096);
    for (auto _ : state)
    {
        for (const NavBenchWalk& walk : walks)
        {
            float distance = 0.0f;
            Vector3f point, normal;
            // Far enough that the nearest wall always lies inside, as our search has no limit.
            benchmark::DoNotOptimize(peer.DistanceToWall(walk.peerStart, walk.start, 1000.0f, distance, point, normal));
        }
    }
}

// Prints one ratio for each pair of benchmarks after the times. Names are looked up by prefix
// because the library adds the fixed iteration count to them, as in BM_NavQueryPath/iterations:1.
// No name in the table may therefore be the beginning of another benchmark's name.
class NavigationRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // A new pair of benchmarks needs a row here to get its ratio printed.
        const struct
        {
            const char* engine;
            const char* peer;
        } pairs[] = {
            {"BM_NavStoreAttachTiles", "BM_PeerAddTiles"},
            {"BM_NavQueryNearestPoly", "BM_PeerFindNearestPoly"},
            {"BM_NavStoreCollectPolysInBox", "BM_PeerQueryPolygons"},
            {"BM_NavQueryPath", "BM_PeerFindPath"},
            {"BM_NavQueryWalkRay", "BM_PeerRaycast"},
            {"BM_NavQuerySlideAlongSurface", "BM_PeerMoveAlongSurface"},
            {"BM_NavQueryNearestWall", "BM_PeerFindDistanceToWall"},
        };
        for (const auto& pair : pairs)
            PrintRatio(pair.engine, TimeByPrefix(pair.engine), pair.peer, TimeByPrefix(pair.peer));
    }
};
} // namespace

// Attaching and the box searches leave the iteration count to the library. The other runs fix it,
// as one pass already covers between 1e4 and 1e6 queries; both sides of a pair use the same count.
BENCHMARK(BM_NavStoreAttachTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerAddTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavQueryNearestPoly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerFindNearestPoly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NavStoreCollectPolysInBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerQueryPolygons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavQueryPath)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerFindPath)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NavQueryWalkRay)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerRaycast)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NavQuerySlideAlongSurface)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerMoveAlongSurface)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NavQueryNearestWall)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerFindDistanceToWall)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // The reporter is chosen by type, so the shared runner prints this program's ratios.
    return RunEngineBenchmarks<NavigationRatioReporter>(argc, argv);
}
