// The navigation manager's write-back of 10,000 agents (each on a GameObject of its own, every
// one moved since the last frame) against a plain loop storing the same positions into the same
// Transforms' slots, the memory floor of the pass; the write-back with 0, 1, 3 and 7 workers. The
// 0-worker write-back also counts its allocations per frame after warm-up ("allocs/frame", aim 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Benchmarks/NavigationBenchWorld.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
constexpr int kWriteBackBenchSide = 100; // agents per row and column
constexpr int kWriteBackBenchTiles = 10; // 4 m tiles per side
constexpr float kWriteBackBenchSpacing = 0.38f;
constexpr float kWriteBackBenchStep = 0.02f;

// The manager with a 40 x 40 m floor and the agents on it, made once for every run and taken
// down before the program exits.
struct WriteBackBenchWorld
{
    NavMeshData* data = nullptr;
    std::vector<NavMeshAgent*> agents;
    std::vector<Transform*> transforms;

    WriteBackBenchWorld()
    {
        EnsureAllClassesRegistered();
        CreateNavMeshManager();
        NavMeshAgent::InitializeClass();
        data = MakeNavigationBenchFloor(kWriteBackBenchTiles);
        GetNavMeshManager()->AddNavMeshData(data);
        for (int z = 0; z < kWriteBackBenchSide; ++z)
            for (int x = 0; x < kWriteBackBenchSide; ++x)
            {
                // Placed before the agent is added: it joins the crowd where it stands.
                GameObject& gameObject = CreateGameObject("agent", {"Transform"});
                gameObject.GetTransform()->SetPosition(Vector3f(0.2f + kWriteBackBenchSpacing * float(x), 0.0f,
                    0.2f + kWriteBackBenchSpacing * float(z)));
                gameObject.AddComponentByName("NavMeshAgent", nullptr);
                auto* agent =
                    static_cast<NavMeshAgent*>(FindComponentOfType(gameObject, *NavMeshAgent::GetClassTypeRecord()));
                agent->SetUpdateRotation(false);
                agents.push_back(agent);
                transforms.push_back(gameObject.GetTransform());
            }
    }

    ~WriteBackBenchWorld()
    {
        for (Transform* transform : transforms)
            DestroyGameObject(*transform->GetGameObjectPtr());
        NavMeshAgent::CleanupClass();
        DestroyNavMeshManager();
        DestroyObjectInstance(data);
    }

    // Untimed: every crowd agent a little along x, back and forth, so that each frame writes
    // every Transform.
    void MoveCrowdAgents(benchmark::State& state)
    {
        state.PauseTiming();
        CrowdManager& crowd = *GetNavMeshManager()->GetCrowd();
        for (NavMeshAgent* agent : agents)
            if (CrowdAgent* crowdAgent = crowd.GetAgent(agent->GetCrowdHandle()))
                crowdAgent->position.x += m_Step;
        m_Step = -m_Step;
        state.ResumeTiming();
    }

    float m_Step = 0.001f;
};

WriteBackBenchWorld* s_WriteBackBenchWorld = nullptr;

void ReleaseWriteBackBenchWorld()
{
    delete s_WriteBackBenchWorld;
    s_WriteBackBenchWorld = nullptr;
}

WriteBackBenchWorld& GetWriteBackBenchWorld()
{
    ClaimNavigationBenchWorld(&ReleaseWriteBackBenchWorld);
    if (s_WriteBackBenchWorld == nullptr)
        s_WriteBackBenchWorld = new WriteBackBenchWorld();
    return *s_WriteBackBenchWorld;
}

void BM_NavAgentWriteBack(benchmark::State& state)
{
    WriteBackBenchWorld& world = GetWriteBackBenchWorld();
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Write-back Bench Jobs", "Write-back Bench Worker", workers);
    NavMeshManager& manager = *GetNavMeshManager();
    // Warm-up: the manager's lists reach their size.
    manager.WriteBackAgentTransforms(kWriteBackBenchStep);
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        world.MoveCrowdAgents(state);
        const uint64_t before = GetThreadAllocationCount();
        manager.WriteBackAgentTransforms(kWriteBackBenchStep);
        allocations += GetThreadAllocationCount() - before;
    }
    if (workers == 0)
        state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
    if (workers > 0)
        DestroyJobQueue();
}

// The floor: the crowd positions stored straight into the slots, no hierarchy walk, no check.
void BM_PlainPositionStore(benchmark::State& state)
{
    WriteBackBenchWorld& world = GetWriteBackBenchWorld();
    const CrowdManager& crowd = *GetNavMeshManager()->GetCrowd();
    for (auto _ : state)
    {
        world.MoveCrowdAgents(state);
        for (size_t i = 0; i < world.agents.size(); ++i)
        {
            const Transform& transform = *world.transforms[i];
            transform.GetHierarchy()->localTRS[transform.GetHierarchyIndex()].position =
                crowd.GetAgent(world.agents[i]->GetCrowdHandle())->position;
        }
        benchmark::ClobberMemory();
    }
}
} // namespace

[[maybe_unused]] const bool s_WriteBackRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_NavAgentWriteBack/0", "BM_PlainPositionStore") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavAgentWriteBack/7", "BM_PlainPositionStore") &&
    BenchmarkTimesReporter::RegisterRatio("BM_NavAgentWriteBack/7", "BM_NavAgentWriteBack/0");

BENCHMARK(BM_NavAgentWriteBack)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_PlainPositionStore)->Unit(benchmark::kMicrosecond)->Iterations(50);
