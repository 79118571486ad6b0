// One particle frame (the update slot, then the end-of-frame pass) of 100 systems of 5,000 particles
// each, with size and colour over lifetime on, against peers in the same run; the reporter prints
// each ratio of real times (the work runs on the job workers), engine over peer:
// - the frame on 1 and on 7 workers against a plain scalar loop on one thread that takes the same
//   integrate and age step over the same arrays, and against a copy of the bytes the update reads
//   and writes (aim: at most 2); the 1-worker frame over the 7-worker one is the scaling (aim: near
//   7 on an idle machine);
// - 20 script setters on each of the 100 systems per frame, each syncing the system first, right
//   after the update slot (jobs in flight) and after the end-of-frame pass: "setters ms" is the
//   setters' own time per frame in each;
// and the allocation calls of the main thread per frame after warm-up ("heap allocs/frame": aim 0
// outside "TempJobAlloc", counted apart as "job allocs/frame": the update jobs' contexts).
#include <benchmark/benchmark.h>

#include <string>

#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
constexpr int kFrameSystems = 100;
constexpr int kFrameParticles = 5000;
constexpr int kFrameSetters = 20;
constexpr int kFrameWarmUp = 10;
constexpr float kFrameStep = 1.0f / 60.0f;

double NowNanoseconds()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Counts the main thread's allocation calls by whether they are the jobs' temporary memory.
uint64_t g_JobAllocations = 0;
void CountAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempJobAlloc)
        ++g_JobAllocations;
}

// The systems on GameObjects of their own, each holding 5,000 long-lived particles that move;
// every frame is 1/60 s.
struct FrameWorld
{
    FrameWorld()
    {
        SetWorldPlaying(false);
        // No time manager in this program: the manager's frame times are set as its update would.
        ParticleSystemManager& manager = GetParticleSystemManager();
        manager.deltaTime = manager.unscaledDeltaTime = kFrameStep;
        Rand random(2027);
        std::vector<ParticleRecord> records(kFrameParticles);
        for (int s = 0; s < kFrameSystems; ++s)
        {
            GameObject& gameObject = CreateGameObject("Frame", {"Transform", "ParticleSystem"});
            gameObjects.push_back(&gameObject);
            auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
            ParticleSystemModules& modules = system->GetModules();
            modules.initial.SetMaxNumParticles(kFrameParticles);
            modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            modules.size.SetEnabled(true);
            modules.color.SetEnabled(true);
            for (ParticleRecord& record : records)
            {
                record = ParticleRecord{};
                for (int axis = 0; axis < 3; ++axis)
                {
                    record.position[axis] = random.GetFloat() * 20.0f - 10.0f;
                    record.velocity[axis] = random.GetFloat() * 2.0f - 1.0f;
                    record.size[axis] = 1.0f;
                }
                record.color = 0xFFFFFFFFu;
                record.randomSeed = random.Get();
                record.startLifetime = 100000.0f;
                record.remainingLifetime = 100000.0f - random.GetFloat();
            }
            system->Play();
            system->SetParticles(records.data(), kFrameParticles);
            systems.push_back(system);
        }
    }
    ~FrameWorld()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyGameObject(*gameObject);
    }
    void Update() { UpdateAllParticleSystems(); }
    void Frame()
    {
        Update();
        FinishAllParticleSystems();
    }
    // The script setters of a frame: each syncs its system's jobs first, as the bindings do.
    void Setters()
    {
        for (ParticleSystem* system : systems)
        {
            for (int i = 0; i < kFrameSetters; ++i)
            {
                system->SyncJobs(false);
                system->SetStartSize(1.0f + 0.01f * float(i));
            }
        }
    }

    std::vector<GameObject*> gameObjects;
    std::vector<ParticleSystem*> systems;
};

// The same storages' integrate and age step, one particle at a time on this thread.
void BM_FrameScalarPeer(benchmark::State& state)
{
    FrameWorld world;
    const float step = kFrameStep;
    for (auto _ : state)
    {
        for (ParticleSystem* system : world.systems)
        {
            ParticleSystemParticles& p = system->GetParticles();
            const size_t n = p.GetParticleCount();
            for (size_t i = 0; i < n; ++i)
            {
                p.agePercent[i] += step * p.inverseStartLifetime[i] * 100.0f;
                p.position.x[i] += (p.velocity.x[i] + p.moduleVelocity.x[i]) * step;
                p.position.y[i] += (p.velocity.y[i] + p.moduleVelocity.y[i]) * step;
                p.position.z[i] += (p.velocity.z[i] + p.moduleVelocity.z[i]) * step;
            }
            benchmark::DoNotOptimize(p.position.x.data());
        }
    }
}
BENCHMARK(BM_FrameScalarPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// A copy of what the update reads and writes per particle: positions, velocities, module
// velocities, ages, inverse lifetimes, seeds, start and current sizes and colours.
void BM_FrameCopyPeer(benchmark::State& state)
{
    FrameWorld world;
    constexpr size_t kArrays = 3 + 3 + 3 + 1 + 1 + 1 + 1 + 1 + 1;
    std::vector<float> source(size_t(kFrameSystems) * kFrameParticles * kArrays, 1.0f);
    std::vector<float> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_FrameCopyPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticleFrame(benchmark::State& state)
{
    const int workers = int(state.range(0));
    CreateJobQueue("Particle Bench Jobs", "Particle Bench Worker", workers);
    {
        FrameWorld world;
        for (int i = 0; i < kFrameWarmUp; ++i)
            world.Frame();
        g_JobAllocations = 0;
        SetAllocationCountHook(&CountAllocation);
        const uint64_t allocationsBefore = GetThreadAllocationCount();
        for (auto _ : state)
            world.Frame();
        const double frames = double(state.iterations());
        SetAllocationCountHook(nullptr);
        const double allocations = double(GetThreadAllocationCount() - allocationsBefore);
        state.counters["job allocs/frame"] = double(g_JobAllocations) / frames;
        state.counters["heap allocs/frame"] = (allocations - double(g_JobAllocations)) / frames;
    }
    DestroyJobQueue();
}
BENCHMARK(BM_ParticleFrame)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The setters' time: after the update slot (busy) or after the end-of-frame pass (idle).
void RunSetters(benchmark::State& state, bool busy)
{
    CreateJobQueue("Particle Bench Jobs", "Particle Bench Worker", 3);
    {
        FrameWorld world;
        for (int i = 0; i < kFrameWarmUp; ++i)
            world.Frame();
        double setters = 0.0;
        for (auto _ : state)
        {
            world.Update();
            if (!busy)
                FinishAllParticleSystems();
            const double start = NowNanoseconds();
            world.Setters();
            setters += NowNanoseconds() - start;
            if (busy)
                FinishAllParticleSystems();
        }
        state.counters["setters ms"] = setters / double(state.iterations()) / 1e6;
    }
    DestroyJobQueue();
}

void BM_SettersWithJobsInFlight(benchmark::State& state)
{
    RunSetters(state, true);
}
BENCHMARK(BM_SettersWithJobsInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SettersWithNoJobInFlight(benchmark::State& state)
{
    RunSetters(state, false);
}
BENCHMARK(BM_SettersWithNoJobInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();
// Every pair of the program, the data passes' too: the runner interleaves the benchmarks, so a
// counter that reads its peer's time may have run before the peer.
class ParticleRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const char* pairs[][2] = {{"BM_CurveEvaluate4Optimized", "BM_CurveKeyedPerParticle"},
            {"BM_BoundsFromParticles", "BM_BoundsStreamRead"}, {"BM_BoundsProcedural", "BM_BoundsFromParticles"},
            {"BM_GrowReserveAllGroups", "BM_GrowMemcpy"}, {"BM_BillboardDefault", "BM_BillboardStreamPeer"},
            {"BM_BillboardDefault", "BM_BillboardScalarPeer"}, {"BM_BillboardFacing", "BM_BillboardStreamPeer"},
            {"BM_BillboardFacing", "BM_BillboardScalarPeer"}, {"BM_BillboardStretched", "BM_BillboardStreamPeer"},
            {"BM_BillboardStretched", "BM_BillboardScalarPeer"}, {"BM_SmallParticleBatch", "BM_LineBatchPeer"},
            {"BM_MeshWriter", "BM_MeshWriterCopyPeer"}, {"BM_TrailWriter", "BM_TrailLineBuilderPeer"}};
        for (const auto& pair : pairs)
            PrintRatio(pair[0], TimeByPrefix(pair[0]), pair[1], TimeByPrefix(pair[1]));
        for (const char* frame : {"BM_ParticleFrame/1", "BM_ParticleFrame/7"})
        {
            PrintRatio(frame, TimeByPrefix(frame), "BM_FrameScalarPeer", TimeByPrefix("BM_FrameScalarPeer"));
            PrintRatio(frame, TimeByPrefix(frame), "BM_FrameCopyPeer", TimeByPrefix("BM_FrameCopyPeer"));
        }
        PrintRatio("BM_ParticleFrame/1", TimeByPrefix("BM_ParticleFrame/1"), "BM_ParticleFrame/7", TimeByPrefix("BM_ParticleFrame/7"));
        for (const char* workers : {"BM_ParticleGeometryBatch/3", "BM_ParticleGeometryBatch/7"})
            PrintRatio("BM_ParticleGeometryBatch/1", TimeByPrefix("BM_ParticleGeometryBatch/1"), workers, TimeByPrefix(workers));
        for (const char* arg : {"/0", "/1", "/2", "/3"})
        {
            const std::string shape = std::string("BM_ShapeEmission") + arg;
            const std::string shapeOracle = std::string("BM_ShapeEmissionScalarOracle") + arg;
            PrintRatio(shape.c_str(), TimeByPrefix(shape.c_str()), shapeOracle.c_str(), TimeByPrefix(shapeOracle.c_str()));
            const std::string module = std::string("BM_LifetimeModule") + arg;
            const std::string moduleOracle = std::string("BM_LifetimeModuleScalarOracle") + arg;
            PrintRatio(module.c_str(), TimeByPrefix(module.c_str()), moduleOracle.c_str(), TimeByPrefix(moduleOracle.c_str()));
        }
        PrintRatio("BM_SizeChain", Time("BM_SizeChain"), "BM_SizeChainTriad", Time("BM_SizeChainTriad"));
        PrintRatio("BM_ConstantVelocity", Time("BM_ConstantVelocity"), "BM_ConstantVelocityTriad", Time("BM_ConstantVelocityTriad"));
        PrintRatio("BM_NoiseUpdate/0", TimeByPrefix("BM_NoiseUpdate/0"), "BM_NoisePlainField", TimeByPrefix("BM_NoisePlainField"));
        for (const char* workers : {"BM_NoiseUpdate/1", "BM_NoiseUpdate/3", "BM_NoiseUpdate/7"})
            PrintRatio(workers, TimeByPrefix(workers), "BM_NoiseUpdate/0", TimeByPrefix("BM_NoiseUpdate/0"));
    }
};
} // namespace

// The engine core started as the player starts it: the frame world makes GameObjects.
int main(int argc, char** argv)
{
    return RunEngineBenchmarks<ParticleRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
