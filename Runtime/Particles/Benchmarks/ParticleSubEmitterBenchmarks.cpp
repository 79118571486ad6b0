// The birth sub-emitter pass of 10,000 parents, a child of 10 a second each over a step of 0.02 s
// (about 2,000 children a pass, spawned with their start values into the child's store), against
// a plain scalar loop of the same emission counting (the carried fraction per parent, no
// particles made); the ratio the reporter prints is the pass's processor time over the loop's.
// With it the heap allocations of a warm pass ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleSubEmitterEmission.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

// Its own namespace: the benchmark program's files share compilation batches.
namespace ParticleSubEmitterBench
{
constexpr size_t kParents = 10000;
constexpr float kRate = 10.0f;
constexpr float kStep = 0.02f;

// A parent of 10,000 live particles at ages spread over their 1 s lives, with one birth child of
// 10 a second whose store is emptied before every pass.
struct BirthBench
{
    BirthBench()
    {
        parent = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
        child = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
        ParticleSystemModules& m = child->GetModules();
        m.shape.SetEnabled(false);
        m.emission.rateOverTime.Reset(kMinMaxCurveScalar, kRate);
        m.emission.burstCount = 0;
        m.initial.maxNumParticles = 1000000;
        ParticleSystemParticles& p = parent->GetParticles();
        p.ReserveForCount(kParents);
        p.Resize(kParents);
        p.SetEmissionAccumulatorCount(1);
        Rand random(2027);
        for (size_t i = 0; i < kParents; ++i)
        {
            p.position.x[i] = random.GetFloat();
            p.position.y[i] = random.GetFloat();
            p.position.z[i] = random.GetFloat();
            p.velocity.x[i] = p.velocity.y[i] = 0.0f;
            p.velocity.z[i] = 1.0f;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
            p.size.x[i] = 1.0f;
            p.rotation.z[i] = 0.0f;
            p.agePercent[i] = 2.0f + random.GetFloat() * 96.0f;
            p.inverseStartLifetime[i] = 1.0f;
            p.randomSeed[i] = random.Get();
            p.emissionAccumulator[0][i] = random.GetFloat();
        }
        target = ParticleUpdateTarget{child, kSubEmitterBirth, 0};
        context.system = parent;
        context.targets = &target;
        context.targetCount = 1;
        context.birthCount = 1;
        child->GetParticles().ReserveForCount(4 * size_t(kParents * kRate * kStep) + 64);
    }
    ~BirthBench()
    {
        DestroyObjectInstance(parent);
        DestroyObjectInstance(child);
    }
    BirthBench(const BirthBench&) = delete;
    BirthBench& operator=(const BirthBench&) = delete;

    void Pass()
    {
        child->GetParticles().Resize(0);
        const float steps[4] = {kStep, kStep, kStep, kStep};
        EmitBirthSubEmitters(context, parent->GetParticles(), 0, kParents, steps);
    }

    ParticleSystem* parent = nullptr;
    ParticleSystem* child = nullptr;
    ParticleUpdateTarget target;
    ParticleSystemUpdateContext context;
};

void BM_SubEmitterBirthPass(benchmark::State& state)
{
    BirthBench bench;
    bench.Pass();
    size_t made = 0;
    for (auto _ : state)
    {
        bench.Pass();
        made += bench.child->GetParticles().GetParticleCount();
    }
    state.counters["children"] = double(made) / double(state.iterations());
}
BENCHMARK(BM_SubEmitterBirthPass)->Unit(benchmark::kMicrosecond);

// The same counting one parent at a time: the age, the carried fraction, the whole particles of
// the step, the fraction carried on.
void BM_SubEmitterBirthCountingScalarPeer(benchmark::State& state)
{
    BirthBench bench;
    const ParticleSystemParticles& p = bench.parent->GetParticles();
    std::vector<float> carried(p.emissionAccumulator[0].begin(), p.emissionAccumulator[0].begin() + kParents);
    uint64_t made = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParents; ++i)
        {
            const float age = 0.01f * p.agePercent[i] / p.inverseStartLifetime[i];
            if (!(age >= 0.0f && age < 1.0f))
                continue;
            const float due = carried[i] + kRate * kStep;
            const float whole = std::floor(due);
            carried[i] = due - whole;
            made += uint64_t(whole);
        }
        benchmark::DoNotOptimize(made);
        benchmark::ClobberMemory();
    }
    state.counters["children"] = double(made) / double(state.iterations());
}
BENCHMARK(BM_SubEmitterBirthCountingScalarPeer)->Unit(benchmark::kMicrosecond);

const bool kRatios[] = {
    BenchmarkTimesReporter::RegisterCpuRatio("BM_SubEmitterBirthPass", "BM_SubEmitterBirthCountingScalarPeer"),
};

uint64_t g_Allocations = 0;
void CountAllocation(size_t, MemLabelIdentifier)
{
    ++g_Allocations;
}

void BM_SubEmitterBirthAllocations(benchmark::State& state)
{
    BirthBench bench;
    bench.Pass();
    uint64_t total = 0;
    for (auto _ : state)
    {
        g_Allocations = 0;
        SetAllocationCountHook(&CountAllocation);
        bench.Pass();
        SetAllocationCountHook(nullptr);
        total += g_Allocations;
    }
    state.counters["allocations"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_SubEmitterBirthAllocations)->Unit(benchmark::kMicrosecond);
} // namespace ParticleSubEmitterBench
