// The crowd's update against the navigation peer's crowd in the same run: 1000 agents (radius
// 0.5, speed 3.5, acceleration 8, the highest avoidance quality, no separation) walking to random
// targets over a 200 x 200 m floor of 4 x 4 tiles with 20 box obstacles baked in as holes (the
// same tiles repacked for the peer), 0.02 s a frame, in ms per frame; this crowd with 0, 1, 3 and
// 7 workers (the scaling is the ratio of 7 to 0); and the avoidance scoring alone on queries
// recorded from the same scene, the ceiling of the avoidance batch. The 0-worker update also
// counts its allocations per frame after warm-up ("allocs/frame", aim 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
// Builds one random scene on first use and gives the same tiles, starts and targets to this crowd
// and to the peer's, so that their frame times can be compared. A world object attaches the tiles,
// adds the agents and runs the warm-up before the timed loop of a benchmark begins; the peer
// benchmark repeats these steps by hand with matching settings. The kernel benchmark freezes a
// warmed-up world and scores queries taken from its agents. The ratios between the runs are
// registered during static initialisation, by benchmark name.
constexpr int kCrowdBenchTiles = 4;
constexpr int kCrowdBenchQuads = 25;
constexpr float kCrowdBenchCellSize = 0.25f;
constexpr int kCrowdBenchCells = 200;
// 200 cells of 0.25 m make a tile 50 m wide, so 25 quads a side are 2 m each and 4 tiles span the
// 200 m floor. The peer mesh takes this edge as its tile size, so it has to follow the cells the
// tiles are built with.
constexpr float kCrowdBenchTileEdge = kCrowdBenchCells * kCrowdBenchCellSize;
constexpr int kCrowdBenchAgents = 1000;
constexpr float kCrowdBenchStep = 0.02f;
constexpr int kCrowdBenchWarmUp = 60;

struct CrowdBenchScene
{
    std::vector<dynamic_array<uint8_t>> blobs;
    std::vector<std::vector<unsigned char>> peerTiles;
    std::vector<Vector3f> starts;
    std::vector<Vector3f> targets;
};

// The scene is built on the first call and kept for the whole program; a non-empty blobs vector
// marks it as built. Callers get a mutable reference to shared data, so a change made by one
// benchmark would reach the next.
CrowdBenchScene& GetCrowdBenchScene()
{
    static CrowdBenchScene s_Scene;
    if (!s_Scene.blobs.empty())
        return s_Scene;
    // The fixed seed gives each run the same boxes and agents. The order of the draws matters too:
    // another draw added before the agents would move all of them.
    std::mt19937 random(0x43524F57);
    // 20 boxes of 2 x 2 quads (4 x 4 m), inside tiles.
    std::vector<std::vector<int>> holes(kCrowdBenchTiles * kCrowdBenchTiles);
    std::uniform_int_distribution<int> tile(0, kCrowdBenchTiles * kCrowdBenchTiles - 1);
    // Corners run from 2 to 21, so a box covers quads 2 to 22 at the most and leaves two whole
    // quads to each tile edge. No hole therefore touches a seam between tiles.
    std::uniform_int_distribution<int> corner(2, kCrowdBenchQuads - 4);
    for (int box = 0; box < 20; ++box)
    {
        const int t = tile(random);
        const int x = corner(random);
        const int z = corner(random);
        // Adds the four quads of a box as row-major indices: x = 2, z = 3 gives 77, 78, 102 and
        // 103. Boxes are drawn independently, so two may overlap and list the same quad twice.
        for (int dz = 0; dz < 2; ++dz)
            for (int dx = 0; dx < 2; ++dx)
                holes[size_t(t)].push_back(x + dx + (z + dz) * kCrowdBenchQuads);
    }
    for (int y = 0; y < kCrowdBenchTiles; ++y)
    {
        for (int x = 0; x < kCrowdBenchTiles; ++x)
        {
            NavTestGrid grid;
            grid.tileX = x;
            grid.tileY = y;
            grid.quadsPerSide = kCrowdBenchQuads;
            grid.cellsPerTile = kCrowdBenchCells;
            grid.cellSize = kCrowdBenchCellSize;
            grid.holes = holes[size_t(x + y * kCrowdBenchTiles)];
            s_Scene.blobs.push_back(MakeGridTile(grid));
            s_Scene.peerTiles.emplace_back();
            // The peer's tile is made from the blob just written, so both systems get the same
            // polygons, and both vectors keep the same tile order.
            RepackTileForPeer(s_Scene.blobs.back().data(), s_Scene.blobs.back().size(), kCrowdBenchCellSize,
                grid.cellHeight, 0.4f, s_Scene.peerTiles.back());
        }
    }
    // Keeps points 1 m inside the outer edge, from 1 to 199 m. Holes are not looked at, so a start
    // or a target may fall inside a box.
    std::uniform_real_distribution<float> across(1.0f, kCrowdBenchTiles * kCrowdBenchTileEdge - 1.0f);
    for (int i = 0; i < kCrowdBenchAgents; ++i)
    {
        s_Scene.starts.push_back(Vector3f(across(random), 0.0f, across(random)));
        s_Scene.targets.push_back(Vector3f(across(random), 0.0f, across(random)));
    }
    return s_Scene;
}

// Radius, height, speed and acceleration must equal those in the peer benchmark's agent
// parameters, or the two crowds no longer do the same work. Type 4 is also the level whose
// parameters the kernel benchmark reads.
CrowdAgentParams CrowdBenchAgent()
{
    CrowdAgentParams params;
    params.radius = 0.5f;
    params.height = 2.0f;
    params.acceleration = 8.0f;
    params.speed = 3.5f;
    params.updateFlags = kCrowdAvoidObstacles | kCrowdAutoBraking | kCrowdAutoRepath;
    params.obstacleAvoidanceType = 4;
    return params;
}

// This system's store and crowd over the scene, every agent placed and sent off, its paths found
// in a warm-up with an unbounded search budget.
struct CrowdBenchWorld
{
    NavMeshTileStore store;
    std::unique_ptr<CrowdManager> crowd;

    CrowdBenchWorld()
    {
        CrowdBenchScene& scene = GetCrowdBenchScene();
        NavMeshBuildSettings settings;
        settings.cellSize = kCrowdBenchCellSize;
        settings.tileSize = kCrowdBenchCells;
        const int32_t surface = store.CreateSurface(16, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        // The tiles are passed as pointers into the static scene, which outlives each world built
        // on it.
        for (dynamic_array<uint8_t>& blob : scene.blobs)
            store.AttachTile(blob.data(), int32_t(blob.size()), 0, surface, nullptr);
        crowd = std::make_unique<CrowdManager>();
        crowd->Initialize(4);
        SetCrowdAvoidanceQualityLevels(*crowd);
        crowd->InitQueries(&store, nullptr, 4096);
        for (int i = 0; i < kCrowdBenchAgents; ++i)
        {
            const CrowdHandle handle = crowd->AddAgent(scene.starts[size_t(i)], 0xFFFFFFFFu, -1, CrowdBenchAgent());
            crowd->RequestMoveTarget(handle, scene.targets[size_t(i)]);
        }
        // The large budget lets path searches finish during the 60 warm-up frames (1.2 s of
        // simulated time); it goes back to 100 afterwards, so the timed frames run with a bounded
        // one.
        crowd->pathfindingIterationsPerFrame = 1 << 30;
        for (int frame = 0; frame < kCrowdBenchWarmUp; ++frame)
            crowd->Update(kCrowdBenchStep);
        crowd->pathfindingIterationsPerFrame = 100;
    }
    // The crowd was given a pointer to the store, so it goes first, while the store still stands.
    ~CrowdBenchWorld() { crowd.reset(); }
};

void BM_CrowdUpdate(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Crowd Bench Jobs", "Crowd Bench Worker", workers);
    {
        // The inner block ends the world's life before the job queue is destroyed; the queue in
        // turn is created before the world, so the warm-up already runs with the workers.
        CrowdBenchWorld world;
        uint64_t allocations = 0;
        for (auto _ : state)
        {
            const uint64_t before = GetThreadAllocationCount();
            world.crowd->Update(kCrowdBenchStep);
            allocations += GetThreadAllocationCount() - before;
        }
        // The job count of the last timed frame, not an average over the run.
        state.counters["jobs"] = double(world.crowd->LastJobCount());
        if (workers == 0)
            state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
    }
    if (workers > 0)
        DestroyJobQueue();
}

void BM_PeerCrowdUpdate(benchmark::State& state)
{
    CrowdBenchScene& scene = GetCrowdBenchScene();
    // Detour links tiles by writing into their buffers, and with flags of 0 it does not take
    // ownership of them. The mesh thus gets a private copy, which must stay alive until the mesh
    // is freed.
    std::vector<std::vector<unsigned char>> tiles = scene.peerTiles;
    dtNavMesh* mesh = dtAllocNavMesh();
    dtNavMeshParams meshParams{};
    meshParams.tileWidth = kCrowdBenchTileEdge;
    meshParams.tileHeight = kCrowdBenchTileEdge;
    meshParams.maxTiles = 16;
    // A tile has at most 25 x 25 = 625 polygons, which fits under 1024; 16 is the full 4 x 4
    // tiles.
    meshParams.maxPolys = 1024;
    mesh->init(&meshParams);
    for (std::vector<unsigned char>& tile : tiles)
        mesh->addTile(tile.data(), int(tile.size()), 0, 0, nullptr);
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(kCrowdBenchAgents, 0.5f, mesh);
    dtObstacleAvoidanceParams high{};
    high.velBias = 0.7f;
    high.weightDesVel = 0.2f;
    high.weightCurVel = 0.1f;
    high.weightSide = 0.0f;
    high.weightToi = 2.0f;
    high.horizTime = 2.0f;
    high.gridSize = 33;
    high.adaptiveDivs = 7;
    high.adaptiveRings = 3;
    high.adaptiveDepth = 3;
    // Has to follow init, which fills the avoidance slots with defaults. Seven divisions on three
    // rings plus the centre make 22 candidate velocities, tried at three depths: up to 66 for an
    // agent in each update.
    crowd->setObstacleAvoidanceParams(3, &high);
    dtCrowdAgentParams params{};
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    // Two seconds of travel at full speed, the same span as horizTime, plus the radius: 7.5 m.
    params.collisionQueryRange = 3.5f * 2.0f + 0.5f;
    params.pathOptimizationRange = 15.0f;
    params.separationWeight = 0.0f;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_OPTIMIZE_VIS |
                         DT_CROWD_OPTIMIZE_TOPO;
    params.obstacleAvoidanceType = 3;
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();
    const float extents[3] = {10.0f, 7.5f, 10.0f};
    for (int i = 0; i < kCrowdBenchAgents; ++i)
    {
        const Vector3f& start = scene.starts[size_t(i)];
        const Vector3f& target = scene.targets[size_t(i)];
        const float startPos[3] = {start.x, start.y, start.z};
        const float targetPos[3] = {target.x, target.y, target.z};
        const int index = crowd->addAgent(startPos, &params);
        dtPolyRef ref = 0;
        float nearest[3];
        // The peer wants a polygon with its target, so the point is snapped first. The wide box,
        // 10 m to each side, finds floor for targets inside a hole; if the reference stays 0, the
        // agent is left without a target.
        query->findNearestPoly(targetPos, extents, crowd->getFilter(0), &ref, nearest);
        if (index >= 0 && ref != 0)
            crowd->requestMoveTarget(index, ref, nearest);
    }
    for (int frame = 0; frame < kCrowdBenchWarmUp; ++frame)
        crowd->update(kCrowdBenchStep, nullptr);
    for (auto _ : state)
        crowd->update(kCrowdBenchStep, nullptr);
    // The crowd works on the mesh, so it is freed before it.
    dtFreeCrowd(crowd);
    dtFreeNavMesh(mesh);
}

// What the avoidance batch scores, filled for every agent of the warmed-up scene as the update
// fills it (the neighbouring agents as circles, the walls of the agent's boundary).
void BM_CrowdAvoidanceKernel(benchmark::State& state)
{
    // This world is not updated after its warm-up, so the agent pointers kept below stay valid and
    // each pass scores the same state.
    CrowdBenchWorld world;
    std::vector<std::unique_ptr<ObstacleAvoidanceQuery>> queries;
    std::vector<const CrowdAgent*> agents;
    ObstacleAvoidanceParams params;
    world.crowd->GetObstacleAvoidanceParams(4, params);
    for (int i = 0; i < world.crowd->AgentCapacity(); ++i)
    {
        const CrowdAgent* agent = world.crowd->GetAgent(MakeCrowdHandle(kCrowdHandleKindAgent, uint32_t(i), 1));
        if (agent == nullptr || agent->moveState != kCrowdMoveWalking)
            continue;
        auto query = std::make_unique<ObstacleAvoidanceQuery>();
        query->Reset(agent->position, Quaternionf::kIdentity, agent->params.radius, agent->params.height);
        for (uint32_t n = 0; n < agent->neighbourCount; ++n)
        {
            const CrowdAgent* other = world.crowd->GetAgent(agent->neighbours[n].handle);
            // The radii are added together (0.5 + 0.5 = 1 m) so that the agent itself can be
            // treated as a point against the circle.
            if (other != nullptr)
                query->AddCircle(other->position, other->velocity, other->params.radius + agent->params.radius, 0.5f);
        }
        for (int s = 0; s < agent->boundary.segmentCount; ++s)
            query->AddWall(agent->boundary.segments[s].start, agent->boundary.segments[s].end);
        // Both vectors grow together, so index i names a query and the agent it was filled for.
        queries.push_back(std::move(query));
        agents.push_back(agent);
    }
    for (auto _ : state)
    {
        // One iteration scores every recorded agent once, which makes its time comparable with one
        // frame of the update.
        for (size_t i = 0; i < queries.size(); ++i)
        {
            const CrowdAgent& agent = *agents[i];
            benchmark::DoNotOptimize(queries[i]->ComputeAvoidanceVelocity(agent.desiredSpeed,
                world.crowd->avoidancePredictionTime, agent.velocity, agent.desiredVelocity, params));
        }
    }
    state.counters["agents"] = double(queries.size());
}

// The initialiser runs before main, so the ratios are known when the reporter prints. The calls
// are chained with &&, so a false result would stop the later registrations.
[[maybe_unused]] const bool s_CrowdRatios = BenchmarkTimesReporter::RegisterRatio("BM_CrowdUpdate/0", "BM_PeerCrowdUpdate") &&
                                           BenchmarkTimesReporter::RegisterRatio("BM_CrowdUpdate/7", "BM_PeerCrowdUpdate") &&
                                           BenchmarkTimesReporter::RegisterRatio("BM_CrowdUpdate/7", "BM_CrowdUpdate/0") &&
                                           BenchmarkTimesReporter::RegisterRatio("BM_CrowdUpdate/0", "BM_CrowdAvoidanceKernel");
} // namespace

// The scene moves on with each iteration, so a fixed count makes each run time the same stretch:
// 100 frames, 2 s of simulation. The peer's count must stay equal to this one.
BENCHMARK(BM_CrowdUpdate)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PeerCrowdUpdate)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_CrowdAvoidanceKernel)->Unit(benchmark::kMillisecond)->Iterations(20);
