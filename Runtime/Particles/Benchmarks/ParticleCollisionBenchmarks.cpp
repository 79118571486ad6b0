// The collision step against its peers in the same program; each ratio the reporter prints after
// the table is the step's processor time over its peer's:
// - the plane search of 100,000 particles against 6 planes (a box of half size 10 round particles
//   spread inside it) against a plain scalar loop of the same test on the same arrays (aim: at
//   most 1/3);
// - the trigger pass of 4,000 particles against one collider, through a physics stand-in that
//   answers at once, against that stand-in's call on the same blocks alone (the layer's cost);
// - the world step of 4,000 particles through a stand-in that answers at once against its call
//   on the same blocks alone (aim: at most 1.5), with the number of queries a frame of medium
//   quality makes ("queries", the budget);
// and the heap allocations of each warm pass ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/Collision/CollisionPlanes.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

// Its own namespace: the benchmark program's files share compilation batches.
namespace ParticleCollisionBench
{
template<typename Pass>
void TimePasses(benchmark::State& state, Pass&& pass)
{
    for (auto _ : state)
        pass();
}

uint64_t g_Allocations = 0;
void CountAllocation(size_t, MemLabelIdentifier)
{
    ++g_Allocations;
}

// Times the pass after one warm-up call and reports its heap allocations a call ("allocations",
// aim 0).
template<typename Pass>
void TimeWarmPasses(benchmark::State& state, Pass&& pass)
{
    pass();
    uint64_t total = 0;
    for (auto _ : state)
    {
        g_Allocations = 0;
        SetAllocationCountHook(&CountAllocation);
        pass();
        SetAllocationCountHook(nullptr);
        total += g_Allocations;
    }
    state.counters["allocations"] = double(total) / double(state.iterations());
}

struct ParticleDeleter
{
    void operator()(ParticleSystemParticles* p) const { p->Release(); }
};
using ParticlesHandle = std::unique_ptr<ParticleSystemParticles, ParticleDeleter>;

// Particles inside the box of half size `half`, moving anywhere.
ParticlesHandle MakeParticles(size_t count, float half)
{
    ParticlesHandle p(ParticleSystemParticles::Create(kMemParticles));
    p->ReserveForCount(count);
    p->Resize(count);
    Rand random(2027);
    for (size_t i = 0; i < count; ++i)
    {
        p->position.x[i] = (random.GetFloat() * 2.0f - 1.0f) * half;
        p->position.y[i] = (random.GetFloat() * 2.0f - 1.0f) * half;
        p->position.z[i] = (random.GetFloat() * 2.0f - 1.0f) * half;
        p->velocity.x[i] = random.GetFloat() * 2.0f - 1.0f;
        p->velocity.y[i] = random.GetFloat() * 2.0f - 1.0f;
        p->velocity.z[i] = random.GetFloat() * 2.0f - 1.0f;
        p->moduleVelocity.x[i] = p->moduleVelocity.y[i] = p->moduleVelocity.z[i] = 0.0f;
        p->size.x[i] = 0.1f + 0.1f * random.GetFloat();
        p->agePercent[i] = 50.0f;
        p->inverseStartLifetime[i] = 1.0f;
        p->randomSeed[i] = random.Get();
    }
    p->FillTail();
    return p;
}

// The six faces of the box of half size 10, open inwards.
std::vector<CollisionPlane> BoxPlanes()
{
    std::vector<CollisionPlane> planes;
    const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int32_t a = 0; a < 3; ++a)
    {
        planes.push_back(CollisionPlane{axes[a], 10.0f, 10 + 2 * a});
        planes.push_back(CollisionPlane{axes[a] * -1.0f, 10.0f, 11 + 2 * a});
    }
    return planes;
}

constexpr size_t kPlaneParticles = 100000;

void BM_PlaneSearchScalarPeer(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kPlaneParticles, 10.0f);
    const std::vector<CollisionPlane> planes = BoxPlanes();
    std::vector<int32_t> hits;
    hits.reserve(kPlaneParticles);
    TimePasses(state, [&] {
        hits.clear();
        const ParticleSystemParticles& q = *p;
        for (size_t i = 0; i < kPlaneParticles; ++i)
        {
            const float r = q.size.x[i] * 0.5f;
            const float vx = q.velocity.x[i] + q.moduleVelocity.x[i];
            const float vy = q.velocity.y[i] + q.moduleVelocity.y[i];
            const float vz = q.velocity.z[i] + q.moduleVelocity.z[i];
            for (const CollisionPlane& plane : planes)
            {
                const float u = plane.normal.x * q.position.x[i] + plane.normal.y * q.position.y[i] + plane.normal.z * q.position.z[i]
                    + plane.distance;
                if (u > r)
                    continue;
                if (plane.normal.x * vx + plane.normal.y * vy + plane.normal.z * vz == 0.0f)
                    continue;
                hits.push_back(int32_t(i));
                break;
            }
        }
        benchmark::DoNotOptimize(hits.data());
    });
    state.counters["hits"] = double(hits.size());
}
BENCHMARK(BM_PlaneSearchScalarPeer)->Unit(benchmark::kMicrosecond);

void BM_PlaneSearch(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kPlaneParticles, 10.0f);
    const std::vector<CollisionPlane> planes = BoxPlanes();
    dynamic_array<CollisionCandidate> candidates(kMemTempAlloc);
    candidates.reserve(kPlaneParticles);
    TimePasses(state, [&] {
        candidates.clear();
        FindPlaneCandidates(*p, planes.data(), planes.size(), 0.5f, 0, candidates);
        benchmark::DoNotOptimize(candidates.data());
    });
    state.counters["hits"] = double(candidates.size());
}
BENCHMARK(BM_PlaneSearch)->Unit(benchmark::kMicrosecond);

// Answers at once: a trigger lane is inside when it ends below y = 0, a world lane hits y = 0
// when its segment crosses it. Counts its calls and the particles the world calls ask about.
class InstantPhysics : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void CollideParticlesWithWorld(const float*, const PhysicsParticleBlock* blocks, uint32_t blockCount, int32_t particleCount,
        const PhysicsParticleCollisionParameters&, dynamic_array<PhysicsParticleCollisionEvent>& events,
        dynamic_array<PhysicsParticleForce>&) override
    {
        ++calls;
        for (uint32_t b = 0; b < blockCount; ++b)
        {
            for (int32_t lane = 0; lane < 4; ++lane)
            {
                const PhysicsParticleBlock& block = blocks[b];
                if (block.index[lane] >= particleCount)
                    continue;
                ++asked;
                if (!(block.startY[lane] > 0.0f && block.endY[lane] <= 0.0f))
                    continue;
                PhysicsParticleCollisionEvent event = {};
                event.particleIndex = block.index[lane];
                event.normal[1] = 1.0f;
                event.contact[0] = block.startX[lane];
                event.contact[2] = block.startZ[lane];
                event.colliderInstanceID = event.bodyOrColliderInstanceID = 5;
                events.push_back(event);
            }
        }
    }
    void TestParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const*, int32_t) override
    {
        for (uint32_t b = 0; b < blockCount; ++b)
        {
            for (int32_t lane = 0; lane < 4; ++lane)
                blocks[b].result[lane] = blocks[b].endY[lane] < 0.0f ? 1 : 0;
        }
    }
    int64_t calls = 0;
    int64_t asked = 0;
};

constexpr size_t kQueryParticles = 4000;
constexpr float kStep = 1.0f / 60.0f;

struct CollisionBench
{
    std::unique_ptr<ParticleSystemModules> modules = std::make_unique<ParticleSystemModules>();
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleSystemUpdateContext context;
    InstantPhysics physics;
    PhysicsQueryInterface* previous = &GetPhysicsQueryInterface();
    CollisionBench()
    {
        settings.moveWithTransform = kParticleSimulationWorld;
        SetPhysicsQueryInterface(&physics);
    }
    ~CollisionBench() { SetPhysicsQueryInterface(previous); }
};

// The blocks the trigger pass and the world step build, for their peers.
template<typename Block>
std::vector<Block> MakeBlocks(const ParticleSystemParticles& p)
{
    std::vector<Block> blocks((p.GetParticleCount() + 3) / 4);
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        Block& b = blocks[i / 4];
        const size_t lane = i % 4;
        b.startX[lane] = p.position.x[i] - p.velocity.x[i] * kStep;
        b.startY[lane] = p.position.y[i] - p.velocity.y[i] * kStep;
        b.startZ[lane] = p.position.z[i] - p.velocity.z[i] * kStep;
        b.endX[lane] = p.position.x[i];
        b.endY[lane] = p.position.y[i];
        b.endZ[lane] = p.position.z[i];
        b.radius[lane] = p.size.x[i] * 0.5f;
    }
    return blocks;
}

void BM_TriggerPeer(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kQueryParticles, 1.0f);
    CollisionBench bench;
    std::vector<PhysicsParticleTriggerBlock> blocks = MakeBlocks<PhysicsParticleTriggerBlock>(*p);
    Component* colliders[1] = {nullptr};
    TimePasses(state, [&] {
        GetPhysicsQueryInterface().TestParticleTriggers(blocks.data(), uint32_t(blocks.size()), colliders, 1);
        benchmark::DoNotOptimize(blocks.data());
    });
}
BENCHMARK(BM_TriggerPeer)->Unit(benchmark::kMicrosecond);

void BM_TriggerPass(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kQueryParticles, 1.0f);
    CollisionBench bench;
    TriggerModule& trigger = bench.modules->trigger;
    trigger.SetEnabled(true);
    trigger.inside = TriggerModule::kActionCallback;
    trigger.enter = TriggerModule::kActionCallback;
    trigger.exit = TriggerModule::kActionCallback;
    // A collider slot filled as the main thread would; the stand-in never looks at it.
    bench.context.triggerColliders[0] = reinterpret_cast<Component*>(&bench);
    bench.context.triggerCollider3DCount = 1;
    TimeWarmPasses(state, [&] {
        for (dynamic_array<uint32_t>& list : p->triggerParticleIndices)
            list.clear();
        trigger.Update(&bench.context, bench.settings, bench.state, *p, 0, kStep);
        benchmark::DoNotOptimize(p->agePercent.data());
    });
}
BENCHMARK(BM_TriggerPass)->Unit(benchmark::kMicrosecond);

void BM_WorldPeer(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kQueryParticles, 1.0f);
    CollisionBench bench;
    std::vector<PhysicsParticleBlock> blocks = MakeBlocks<PhysicsParticleBlock>(*p);
    for (size_t i = 0; i < kQueryParticles; ++i)
        blocks[i / 4].index[i % 4] = int32_t(i);
    dynamic_array<PhysicsParticleCollisionEvent> events(kMemTempAlloc);
    dynamic_array<PhysicsParticleForce> forces(kMemTempAlloc);
    const float dt4[4] = {kStep, kStep, kStep, kStep};
    PhysicsParticleCollisionParameters parameters;
    parameters.maxCollisionShapes = 256;
    TimePasses(state, [&] {
        events.clear();
        GetPhysicsQueryInterface().CollideParticlesWithWorld(dt4, blocks.data(), uint32_t(blocks.size()), int32_t(kQueryParticles),
            parameters, events, forces);
        benchmark::DoNotOptimize(events.data());
    });
}
BENCHMARK(BM_WorldPeer)->Unit(benchmark::kMicrosecond);

// The world step's blocks, query and answers: the particles stay above y = 0, so the stand-in
// answers no hit and no response runs.
void BM_WorldStep(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kQueryParticles, 1.0f);
    for (size_t i = 0; i < kQueryParticles; ++i)
        p->position.y[i] = 2.0f + p->position.y[i];
    CollisionBench bench;
    CollisionModule& collision = bench.modules->collision;
    collision.SetEnabled(true);
    collision.type = 1;
    TimeWarmPasses(state, [&] {
        collision.Update(&bench.context, bench.settings, bench.state, *p, 0, kStep);
        benchmark::DoNotOptimize(p->position.x.data());
    });
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMicrosecond);

// Medium quality with a budget of 256: the particles the stand-in is asked about a frame of one
// step ("queries", counted by the stand-in) are the budget.
void BM_MediumQualityQueries(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kQueryParticles, 1.0f);
    CollisionBench bench;
    CollisionModule& collision = bench.modules->collision;
    collision.SetEnabled(true);
    collision.type = 1;
    collision.quality = 1;
    collision.PreparePlanes(bench.context);
    int64_t frames = 0;
    int64_t asked = 0;
    int64_t most = 0;
    TimeWarmPasses(state, [&] {
        bench.state.raycastQuota = 256;
        const int64_t before = bench.physics.asked;
        collision.Update(&bench.context, bench.settings, bench.state, *p, 0, kStep);
        asked += bench.physics.asked - before;
        most = std::max(most, bench.physics.asked - before);
        ++frames;
    });
    // The window does not wrap within a frame: the frame that reaches the last particle asks only
    // the rest (160 of 4,000), so the mean is 4,000 / 16 = 250 and the most is the budget.
    state.counters["queries"] = double(asked) / double(frames);
    state.counters["most queries"] = double(most);
}
BENCHMARK(BM_MediumQualityQueries)->Unit(benchmark::kMicrosecond);

const bool kRatios[] = {
    BenchmarkTimesReporter::RegisterCpuRatio("BM_PlaneSearch", "BM_PlaneSearchScalarPeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_TriggerPass", "BM_TriggerPeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_WorldStep", "BM_WorldPeer"),
};


// Planes with events: a warm step (candidates, events and the value arrays kept) allocates nothing.
void BM_CollisionAllocations(benchmark::State& state)
{
    ParticlesHandle p = MakeParticles(kQueryParticles, 10.0f);
    CollisionBench bench;
    CollisionModule& collision = bench.modules->collision;
    collision.SetEnabled(true);
    collision.collisionMessages = true;
    const std::vector<CollisionPlane> planes = BoxPlanes();
    bench.context.collisionPlanes = static_cast<CollisionPlane*>(AllocateMemory(sizeof(CollisionPlane) * planes.size(), 16, kMemTempJobAlloc));
    for (const CollisionPlane& plane : planes)
        bench.context.collisionPlanes[bench.context.collisionPlaneCount++] = plane;
    // Every particle reaches the floor plane: y at -10.
    for (size_t i = 0; i < kQueryParticles; ++i)
        p->position.y[i] = -10.0f;
    TimeWarmPasses(state, [&] {
        p->collisionEvents.clear();
        collision.Update(&bench.context, bench.settings, bench.state, *p, 0, kStep);
    });
    FreeCollisionPlanes(bench.context.collisionPlanes, bench.context.collisionPlaneCount);
}
BENCHMARK(BM_CollisionAllocations)->Unit(benchmark::kMicrosecond);
} // namespace ParticleCollisionBench
