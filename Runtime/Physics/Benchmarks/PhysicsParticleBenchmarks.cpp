// 100,000 particles falling through 200 static boxes in one frame: the query interface's world
// collision (four-lane blocks, one overlap query, block rejection) against one Bullet sphere sweep
// per particle on the same world. The time is of one call, which carries every particle;
// "allocations/call" counts the heap allocations of the interface's call after a warm-up.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitScene.h"

namespace
{
// Each benchmark builds its own copy of the same seeded world, with particles packed four to a
// block, and moves them all through it once per iteration. The layer takes the whole array of
// blocks in one call and answers with a list of events. The Bullet side unpacks the lanes and
// sweeps a sphere for each of them through the Bullet world beneath the same physics scene. Start,
// end and radius come from the same blocks, so both sides answer the same motion.
constexpr int kParticleCount = 100000;
constexpr int kParticleBoxes = 200;
constexpr float kParticleStep = 0.02f;

// Boxes over 60 m square up to 10 m high; particles in the same volume, moving up to 8 m/s for one
// step, about one in twenty of them inside or next to a box.
struct ParticleBenchmarkScene
{
    // Declared before the blocks, so physics is running before the constructor body makes any box,
    // and it is torn down after the blocks are gone.
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable&) {}};
    dynamic_array<PhysicsParticleBlock> blocks{kMemTempAlloc};

    ParticleBenchmarkScene()
    {
        // The fixed seed gives both benchmarks the same boxes and particles. They draw from one
        // stream, so another number of boxes also changes the particles.
        std::mt19937 random(109);
        std::uniform_real_distribution<float> place(-30.0f, 30.0f);
        std::uniform_real_distribution<float> height(0.0f, 10.0f);
        std::uniform_real_distribution<float> size(1.0f, 3.0f);
        std::uniform_real_distribution<float> speed(-8.0f, 8.0f);
        for (int i = 0; i < kParticleBoxes; ++i)
            scene.Make("box", {"BoxCollider"}, Vector3f(place(random), height(random), place(random)),
                Vector3f(size(random), size(random), size(random)));
        // Called once the boxes are all placed and before anything queries the world, since they
        // were positioned through their Transforms.
        scene.manager->SyncTransforms();
        // 100,000 / 4 = 25,000 blocks. The count has to stay a multiple of four, or the last
        // particles would index past the end.
        blocks.resize_initialized(kParticleCount / 4);
        for (int i = 0; i < kParticleCount; ++i)
        {
            // Particle 10 goes to block 10 / 4 = 2, lane 10 % 4 = 2.
            PhysicsParticleBlock& block = blocks[size_t(i / 4)];
            const int lane = i % 4;
            block.index[lane] = i;
            block.startX[lane] = place(random), block.startY[lane] = height(random), block.startZ[lane] = place(random);
            // The end is the start plus velocity times the step: at most 8 * 0.02 = 0.16 m along
            // each axis.
            block.endX[lane] = block.startX[lane] + speed(random) * kParticleStep;
            block.endY[lane] = block.startY[lane] + speed(random) * kParticleStep;
            block.endZ[lane] = block.startZ[lane] + speed(random) * kParticleStep;
            // The same radius as the Bullet side's sphere; change them together.
            block.radius[lane] = 0.05f;
        }
    }
};

void BM_PhysicsParticleWorldCollision(benchmark::State& state)
{
    ParticleBenchmarkScene scene;
    PhysicsQueryInterface& physics = GetPhysicsQueryInterface();
    PhysicsParticleCollisionParameters parameters;
    // Larger than the 200 boxes of the world, so they cannot exceed this limit.
    parameters.maxCollisionShapes = 256;
    const float dt4[4] = {kParticleStep, kParticleStep, kParticleStep, kParticleStep};
    dynamic_array<PhysicsParticleCollisionEvent> events(kMemTempAlloc);
    dynamic_array<PhysicsParticleForce> forces(kMemTempAlloc);
    // An untimed call with the same input, so that first-use growth of the buffers stays out of
    // the time and the allocation count.
    physics.CollideParticlesWithWorld(dt4, scene.blocks.data(), uint32_t(scene.blocks.size()), kParticleCount, parameters, events, forces);
    uint64_t allocations = 0;
    size_t hits = 0;
    for (auto _ : state)
    {
        // Empties the list, so that events.size() below counts this call's events alone.
        events.resize_uninitialized(0);
        const uint64_t before = GetThreadAllocationCount();
        physics.CollideParticlesWithWorld(dt4, scene.blocks.data(), uint32_t(scene.blocks.size()), kParticleCount, parameters, events, forces);
        allocations += GetThreadAllocationCount() - before;
        hits += events.size();
    }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.counters["allocations/call"] = double(allocations) / double(state.iterations());
}

void BM_PhysicsParticleWorldCollisionWithBullet(benchmark::State& state)
{
    ParticleBenchmarkScene scene;
    // The Bullet world that holds the boxes made through the manager, so both sides search the
    // same bodies.
    btCollisionWorld& world = *GetPhysicsScene()->GetWorld()->world;
    btSphereShape sphere(0.05f);
    size_t hits = 0;
    for (auto _ : state)
        for (const PhysicsParticleBlock& block : scene.blocks)
            for (int lane = 0; lane < 4; ++lane)
            {
                const btTransform from(btQuaternion::getIdentity(), btVector3(block.startX[lane], block.startY[lane], block.startZ[lane]));
                const btTransform to(btQuaternion::getIdentity(), btVector3(block.endX[lane], block.endY[lane], block.endZ[lane]));
                // A new callback for each sweep, because it remembers the closest hit and would
                // cut the next sweep short.
                btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
                world.convexSweepTest(&sphere, from, to, callback);
                hits += callback.hasHit() ? 1 : 0;
            }
    state.counters["hits"] = double(hits) / double(state.iterations());
}

BENCHMARK(BM_PhysicsParticleWorldCollision)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_PhysicsParticleWorldCollisionWithBullet)->Unit(benchmark::kMicrosecond)->Iterations(5);

// Runs at program start; the strings must stay equal to the benchmark function names.
const bool s_PhysicsParticleRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsParticleWorldCollision", "BM_PhysicsParticleWorldCollisionWithBullet");
} // namespace
