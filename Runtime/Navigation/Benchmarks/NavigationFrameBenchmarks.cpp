// One navigation frame, both of the manager's slots, on a 40 x 40 m floor of 100 tiles: 200
// agents on GameObjects walking to random targets (a new one on arrival, untimed), with 10 carving
// boxes sliding back and forth among them (carved while they move), against the same agents
// without obstacles: the carving's overhead as a ratio (aim 1.3 at most), in ms per frame, with 0
// and 3 workers. The carving frames report the carve work's share of the frame ("carve share":
// applying last frame's results, collecting and scheduling), both kinds their allocation calls per
// frame after warm-up on every thread, heap ("heap allocs/frame": aim 0 without obstacles; a
// carving frame allocates each carved tile and its polygon links under "AI") and temporary ("temp
// allocs/frame": the carve jobs' "TempAlloc" and the job system's).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Benchmarks/NavigationBenchWorld.h"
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
constexpr int kFrameBenchWarmUp = 30;
constexpr int kFrameBenchQueueWarmUp = 20;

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
            GameObject& gameObject = CreateGameObject("agent", {"Transform", "NavMeshAgent"});
            gameObject.GetTransform()->SetPosition(RandomPoint());
            auto* agent =
                static_cast<NavMeshAgent*>(FindComponentOfType(gameObject, *NavMeshAgent::GetClassTypeRecord()));
            agent->SetEnabled(true);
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

    Vector3f RandomPoint()
    {
        std::uniform_real_distribution<float> across(1.0f, kFrameBenchEdge - 1.0f);
        return Vector3f(across(random), 0.0f, across(random));
    }

    // Each box slides 2 m back and forth along x on a row of its own, 0.1 m a frame: past the
    // move threshold every frame.
    void MoveObstacles()
    {
        for (size_t i = 0; i < obstacleObjects.size(); ++i)
        {
            const float phase = float((frame + int(i) * 7) % 40);
            const float offset = phase < 20.0f ? 0.1f * phase : 0.1f * (40.0f - phase);
            obstacleObjects[i]->GetTransform()->SetPosition(
                Vector3f(3.0f + 3.5f * float(i) + offset, 0.0f, 2.0f + 3.8f * float(i)));
        }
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

[[maybe_unused]] const bool s_FrameRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_NavFrameWithCarving/0", "BM_NavFrameWithoutObstacles/0") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavFrameWithCarving/3", "BM_NavFrameWithoutObstacles/3");

BENCHMARK(BM_NavFrameWithoutObstacles)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_NavFrameWithCarving)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(100);
