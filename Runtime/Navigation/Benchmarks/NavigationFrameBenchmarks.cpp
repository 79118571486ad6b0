// One navigation frame, both of the manager's slots, on a 40 x 40 m floor of 100 tiles: 200
// agents on GameObjects walking to random targets (a new one on arrival, untimed), with 10 carving
// boxes sliding back and forth among them (carved while they move), against the same agents
// without obstacles: the carving's overhead as a ratio (aim 1.3 at most), in ms per frame, with 0
// and 3 workers. The carving frames report the carve work's share of the frame ("carve share":
// applying last frame's results, collecting and scheduling), both kinds their allocation calls per
// frame after warm-up on every thread, heap ("heap allocs/frame": aim 0 without obstacles; a
// carving frame allocates each carved tile and its polygon links under "AI") and temporary ("temp
// allocs/frame": the carve jobs' "TempAlloc" and the job system's). The navigation peer runs the
// same scene in the same run, timing only: its tile cache on the same floor in 4 m tiles, the same
// boxes (grown by the agent radius, as carving grows them) moved each frame as its cache moves
// obstacles (removed and added again, then updated until the mesh is up to date), and its crowd
// with the same agents, starts and targets ("cache share": the tile cache's part of its frame).
#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCrowd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Benchmarks/NavigationBenchWorld.h"
#include "Runtime/Navigation/Benchmarks/PeerTileCacheFloor.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshCarving.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
constexpr int kFrameBenchTiles = 10;        // 4 m tiles per side
constexpr float kFrameBenchEdge = 40.0f;
constexpr int kFrameBenchAgents = 200;
constexpr int kFrameBenchObstacles = 10;
constexpr float kFrameBenchStep = 0.02f;
constexpr float kFrameBenchAgentRadius = 0.5f; // the agents' default
constexpr int kFrameBenchWarmUp = 30;
constexpr int kFrameBenchQueueWarmUp = 20;

Vector3f FrameBenchRandomPoint(std::mt19937& random)
{
    std::uniform_real_distribution<float> across(1.0f, kFrameBenchEdge - 1.0f);
    return Vector3f(across(random), 0.0f, across(random));
}

// Each box slides 2 m back and forth along x on a row of its own, 0.1 m a frame: past the move
// threshold every frame.
Vector3f FrameBenchObstaclePosition(int frame, int obstacle)
{
    const float phase = float((frame + obstacle * 7) % 40);
    const float offset = phase < 20.0f ? 0.1f * phase : 0.1f * (40.0f - phase);
    return Vector3f(3.0f + 3.5f * float(obstacle) + offset, 0.0f, 2.0f + 3.8f * float(obstacle));
}

struct FrameBenchWorld
{
    NavMeshData* data = nullptr;
    std::vector<GameObject*> agentObjects;
    std::vector<NavMeshAgent*> agents;
    std::vector<GameObject*> obstacleObjects;
    std::mt19937 random{0x4E415646};
    int frame = 0;

    explicit FrameBenchWorld(bool withObstacles)
    {
        EnsureAllClassesRegistered();
        CreateNavMeshManager();
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeTransformSystem();
        data = MakeNavigationBenchFloor(kFrameBenchTiles);
        GetNavMeshManager()->AddNavMeshData(data);
        for (int i = 0; i < kFrameBenchAgents; ++i)
        {
            // Placed before the agent is added: it joins the crowd where it stands.
            GameObject& gameObject = CreateGameObject("agent", {"Transform"});
            gameObject.GetTransform()->SetPosition(RandomPoint());
            gameObject.AddComponentByName("NavMeshAgent", nullptr);
            auto* agent =
                static_cast<NavMeshAgent*>(FindComponentOfType(gameObject, *NavMeshAgent::GetClassTypeRecord()));
            agent->SetDestination(RandomPoint());
            agentObjects.push_back(&gameObject);
            agents.push_back(agent);
        }
        for (int i = 0; withObstacles && i < kFrameBenchObstacles; ++i)
        {
            GameObject& gameObject = CreateGameObject("obstacle", {"Transform", "NavMeshObstacle"});
            auto* obstacle =
                static_cast<NavMeshObstacle*>(FindComponentOfType(gameObject, *NavMeshObstacle::GetClassTypeRecord()));
            obstacle->SetCarving(true);
            obstacle->SetCarveOnlyStationary(false);
            obstacle->SetEnabled(true);
            obstacleObjects.push_back(&gameObject);
        }
        MoveObstacles();
        for (int warm = 0; warm < kFrameBenchWarmUp; ++warm)
            RunFrame();
    }

    ~FrameBenchWorld()
    {
        for (GameObject* gameObject : agentObjects)
            DestroyGameObject(*gameObject);
        for (GameObject* gameObject : obstacleObjects)
            DestroyGameObject(*gameObject);
        NavMeshObstacle::CleanupClass();
        NavMeshAgent::CleanupClass();
        DestroyNavMeshManager();
        DestroyObjectInstance(data);
    }

    Vector3f RandomPoint() { return FrameBenchRandomPoint(random); }

    void MoveObstacles()
    {
        for (size_t i = 0; i < obstacleObjects.size(); ++i)
            obstacleObjects[i]->GetTransform()->SetPosition(FrameBenchObstaclePosition(frame, int(i)));
    }

    // Untimed: the next frame's obstacle poses and new targets for the agents that arrived.
    void PrepareFrame()
    {
        ++frame;
        MoveObstacles();
        for (NavMeshAgent* agent : agents)
            if (agent->GetCrowdHandle() != 0 && agent->GetRemainingDistance() < 0.5f)
                agent->SetDestination(RandomPoint());
    }

    static void RunFrame()
    {
        NavMeshManager& manager = *GetNavMeshManager();
        manager.Update(kFrameBenchStep);
        manager.UpdateObstaclesAndCarving(kFrameBenchStep);
    }
};

FrameBenchWorld* s_FrameBenchWorld = nullptr;
bool s_FrameBenchObstacles = false;

void ReleaseFrameBenchWorld()
{
    delete s_FrameBenchWorld;
    s_FrameBenchWorld = nullptr;
}

// One world at a time, of the kind asked for.
FrameBenchWorld& GetFrameBenchWorld(bool withObstacles)
{
    ClaimNavigationBenchWorld(&ReleaseFrameBenchWorld);
    if (s_FrameBenchWorld == nullptr || s_FrameBenchObstacles != withObstacles)
    {
        ReleaseFrameBenchWorld();
        s_FrameBenchWorld = new FrameBenchWorld(withObstacles);
        s_FrameBenchObstacles = withObstacles;
    }
    return *s_FrameBenchWorld;
}

std::atomic<bool> s_FrameBenchCounting{false};
std::atomic<uint64_t> s_FrameBenchHeapAllocations{0};
std::atomic<uint64_t> s_FrameBenchTempAllocations{0};

void CountFrameAllocation(size_t, MemLabelIdentifier label)
{
    if (!s_FrameBenchCounting.load(std::memory_order_relaxed))
        return;
    std::atomic<uint64_t>& count = label > kMemLastTempLabel ? s_FrameBenchHeapAllocations : s_FrameBenchTempAllocations;
    count.fetch_add(1, std::memory_order_relaxed);
}

void RunFrameBenchmark(benchmark::State& state, bool withObstacles)
{
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Navigation Frame Bench Jobs", "Navigation Frame Bench Worker", workers);
    FrameBenchWorld& world = GetFrameBenchWorld(withObstacles);
    NavMeshManager& manager = *GetNavMeshManager();
    // A world made under another run's job queue: this queue's pools fill in frames of its own.
    for (int warm = 0; warm < kFrameBenchQueueWarmUp; ++warm)
    {
        world.PrepareFrame();
        FrameBenchWorld::RunFrame();
    }
    s_FrameBenchHeapAllocations = 0;
    s_FrameBenchTempAllocations = 0;
    SetAllocationCountHook(&CountFrameAllocation);
    double carveSeconds = 0.0, frameSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        state.PauseTiming();
        world.PrepareFrame();
        state.ResumeTiming();
        s_FrameBenchCounting = true;
        const Clock::time_point start = Clock::now();
        // Last frame's carve results, as the first slot would apply them: timed apart.
        if (NavMeshCarving* carving = manager.GetCarving())
            carving->ApplyCarveResults();
        const Clock::time_point applied = Clock::now();
        manager.Update(kFrameBenchStep);
        const Clock::time_point updated = Clock::now();
        manager.UpdateObstaclesAndCarving(kFrameBenchStep);
        const Clock::time_point end = Clock::now();
        s_FrameBenchCounting = false;
        carveSeconds += std::chrono::duration<double>(applied - start).count()
            + std::chrono::duration<double>(end - updated).count();
        frameSeconds += std::chrono::duration<double>(end - start).count();
    }
    SetAllocationCountHook(nullptr);
    const double frames = double(state.iterations());
    state.counters["heap allocs/frame"] = double(s_FrameBenchHeapAllocations.load()) / frames;
    state.counters["temp allocs/frame"] = double(s_FrameBenchTempAllocations.load()) / frames;
    if (withObstacles && frameSeconds > 0.0)
        state.counters["carve share"] = carveSeconds / frameSeconds;
    // The jobs of the last schedule finish before the queue goes.
    if (NavMeshCarving* carving = manager.GetCarving())
        carving->ApplyCarveResults();
    if (workers > 0)
        DestroyJobQueue();
}

void BM_NavFrameWithCarving(benchmark::State& state)
{
    RunFrameBenchmark(state, true);
}

void BM_NavFrameWithoutObstacles(benchmark::State& state)
{
    RunFrameBenchmark(state, false);
}
} // namespace

// The obstacles' boxes: the new obstacle's unit box at the pose, grown by the agent radius.
void PeerFrameObstacleBox(int frame, int obstacle, float* outMin, float* outMax)
{
    const Vector3f centre = FrameBenchObstaclePosition(frame, obstacle);
    const Vector3f half(0.5f + kFrameBenchAgentRadius, 0.5f, 0.5f + kFrameBenchAgentRadius);
    for (int axis = 0; axis < 3; ++axis)
    {
        outMin[axis] = centre[axis] - half[axis];
        outMax[axis] = centre[axis] + half[axis];
    }
}

void BM_PeerNavFrameWithObstacles(benchmark::State& state)
{
    PeerTileCacheFloorSettings settings;
    settings.edge = kFrameBenchEdge;
    settings.tileCells = 16;
    settings.cellSize = 0.25f;
    settings.cellHeight = 0.125f;
    settings.agentRadius = kFrameBenchAgentRadius;
    settings.agentHeight = 2.0f;
    settings.agentClimb = 0.4f;
    settings.maxTiles = 128;
    settings.maxPolys = 1024;
    PeerTileCacheFloor floor(settings);
    dtCrowd* crowd = dtAllocCrowd();
    if (!floor.built || crowd == nullptr || !crowd->init(kFrameBenchAgents, kFrameBenchAgentRadius, floor.navMesh))
    {
        dtFreeCrowd(crowd);
        state.SkipWithError("the peer's tile cache and crowd could not be set up");
        return;
    }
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
    crowd->setObstacleAvoidanceParams(3, &high);
    dtCrowdAgentParams params{};
    params.radius = kFrameBenchAgentRadius;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.collisionQueryRange = 3.5f * 2.0f + 0.5f;
    params.pathOptimizationRange = 15.0f;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_OPTIMIZE_VIS |
                         DT_CROWD_OPTIMIZE_TOPO;
    params.obstacleAvoidanceType = 3;
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();
    const float extents[3] = {10.0f, 7.5f, 10.0f};
    auto sendTo = [&](int index, const Vector3f& target) {
        const float point[3] = {target.x, target.y, target.z};
        dtPolyRef ref = 0;
        float nearest[3];
        query->findNearestPoly(point, extents, crowd->getFilter(0), &ref, nearest);
        if (ref != 0)
            crowd->requestMoveTarget(index, ref, nearest);
    };
    // The same draws as the engine's world: each agent's start, then its target.
    std::mt19937 random{0x4E415646};
    for (int i = 0; i < kFrameBenchAgents; ++i)
    {
        const Vector3f start = FrameBenchRandomPoint(random);
        const float startPos[3] = {start.x, start.y, start.z};
        const int index = crowd->addAgent(startPos, &params);
        const Vector3f target = FrameBenchRandomPoint(random);
        if (index >= 0)
            sendTo(index, target);
    }
    std::vector<dtObstacleRef> obstacles(size_t(kFrameBenchObstacles), 0);
    int frame = 0;
    bool obstaclesPlaced = true;
    auto moveObstacles = [&] {
        for (int i = 0; i < kFrameBenchObstacles; ++i)
        {
            if (obstacles[size_t(i)] != 0)
                floor.cache->removeObstacle(obstacles[size_t(i)]);
            float low[3], high[3];
            PeerFrameObstacleBox(frame, i, low, high);
            obstacles[size_t(i)] = 0;
            obstaclesPlaced =
                dtStatusSucceed(floor.cache->addBoxObstacle(low, high, &obstacles[size_t(i)])) && obstaclesPlaced;
        }
        floor.UpdateUntilDone();
    };
    auto prepareFrame = [&] {
        ++frame;
        for (int i = 0; i < crowd->getAgentCount(); ++i)
        {
            const dtCrowdAgent* agent = crowd->getAgent(i);
            if (agent == nullptr || !agent->active || agent->targetState != DT_CROWDAGENT_TARGET_VALID)
                continue;
            const float dx = agent->targetPos[0] - agent->npos[0], dz = agent->targetPos[2] - agent->npos[2];
            if (dx * dx + dz * dz < 0.25f)
                sendTo(i, FrameBenchRandomPoint(random));
        }
    };
    moveObstacles();
    for (int warm = 0; warm < kFrameBenchWarmUp; ++warm)
    {
        prepareFrame();
        moveObstacles();
        crowd->update(kFrameBenchStep, nullptr);
    }
    using Clock = std::chrono::steady_clock;
    double cacheSeconds = 0.0, frameSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        prepareFrame();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        moveObstacles();
        const Clock::time_point cached = Clock::now();
        crowd->update(kFrameBenchStep, nullptr);
        const Clock::time_point end = Clock::now();
        cacheSeconds += std::chrono::duration<double>(cached - start).count();
        frameSeconds += std::chrono::duration<double>(end - start).count();
    }
    if (frameSeconds > 0.0)
        state.counters["cache share"] = cacheSeconds / frameSeconds;
    int walking = 0;
    for (int i = 0; i < crowd->getAgentCount(); ++i)
        walking += crowd->getAgent(i)->active && crowd->getAgent(i)->state == DT_CROWDAGENT_STATE_WALKING ? 1 : 0;
    // Agents standing still or boxes the cache refused would time less than the scene.
    state.counters["walking"] = double(walking);
    if (!obstaclesPlaced)
        state.SkipWithError("the peer's tile cache refused an obstacle");
    dtFreeCrowd(crowd);
}

[[maybe_unused]] const bool s_FrameRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_NavFrameWithCarving/0", "BM_NavFrameWithoutObstacles/0") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavFrameWithCarving/3", "BM_NavFrameWithoutObstacles/3") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavFrameWithCarving/0", "BM_PeerNavFrameWithObstacles");

BENCHMARK(BM_NavFrameWithoutObstacles)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_NavFrameWithCarving)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PeerNavFrameWithObstacles)->Unit(benchmark::kMillisecond)->Iterations(100);
