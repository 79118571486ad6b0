// A step of a world of sleeping bodies (16,000 boxes asleep on a floor, the way a large level
// rests): the kit layer against the same world stepped by Bullet directly. What the layer adds to
// each step must stay a pass over its actors, not more.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
// Passed to the benchmarks as their argument, so it reaches each world through its constructor's
// count.
constexpr int kSleepingBodies = 16000;
constexpr int kSleepingSteps = 50;

// Rows of boxes 1.5 m apart, resting on the floor.
btVector3 SleeperPosition(int index)
{
    // 16,000 boxes fill exactly 125 rows, from -96 to 94.5 in x and to 90 in z, well inside the
    // floor's 200 m half extent. Index 130 is the third box of the second row, at x = -93, z =
    // -94.5. With 1 m boxes the gap between neighbours is 0.5 m, so each one touches only the
    // floor.
    constexpr int kPerRow = 128;
    return btVector3(1.5f * float(index % kPerRow) - 96.0f, 0.5f, 1.5f * float(index / kPerRow) - 96.0f);
}

// Every pair is kept, whatever its filter data, so the resting contacts with the floor are not
// filtered away.
KitFilterResult SleeperShader(uint32_t, const KitFilterData&, uint32_t, const KitFilterData&, uint16_t& pairFlags)
{
    pairFlags = kKitPairContactDefault;
    return kKitFilterKeep;
}

// The sleeping world made from the layer's objects, with the floor first in the list and the boxes
// after it. All of them are raw pointers that the destructor releases.
struct LayerSleepers
{
    KitPhysics* physics = nullptr;
    KitScene* scene = nullptr;
    std::vector<KitActor*> actors;

    explicit LayerSleepers(int count)
    {
        physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
        KitMaterial* material = physics->CreateMaterial(0.5f, 0.5f, 0.0f);
        KitSceneDesc desc;
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        desc.filterShader = &SleeperShader;
        scene = physics->CreateScene(desc);
        KitTransform floorPose;
        floorPose.p = Vector3f(0.0f, -0.5f, 0.0f);
        KitRigidStatic* floor = physics->CreateRigidStatic(floorPose);
        floor->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(200.0f, 0.5f, 200.0f)), *material, 11));
        scene->AddActor(*floor);
        actors.push_back(floor);
        for (int i = 0; i < count; ++i)
        {
            const btVector3 p = SleeperPosition(i);
            KitTransform pose;
            pose.p = Vector3f(p.x(), p.y(), p.z());
            KitRigidDynamic* body = physics->CreateRigidDynamic(pose);
            body->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)), *material, 11));
            body->SetSolverIterationCounts(6, 1);
            scene->AddActor(*body);
            // Put to sleep by hand and not left to settle, so that even the first step meets a
            // world at rest.
            body->PutToSleep();
            actors.push_back(body);
        }
    }
    // The actors are released before their scene, and the physics object that created both goes
    // last.
    ~LayerSleepers()
    {
        for (KitActor* actor : actors)
            actor->Release();
        scene->Release();
        physics->Release();
    }
    // Reads only the last box added, as a sample for the rest. The cast holds only if count is at
    // least 1, since otherwise the last actor is the static floor.
    bool Asleep() const { return static_cast<const KitRigidDynamic*>(actors.back())->IsSleeping(); }
    void Step()
    {
        scene->Simulate(0.02f);
        scene->FetchResults(true);
    }
};

// The same boxes in Bullet alone. The world is declared after the parts it points to, and the
// bodies after the world, so they are freed first and must have been removed from it by then.
struct BulletSleepers
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(200.0f, 0.5f, 200.0f)};
    btCollisionObject floor;
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit BulletSleepers(int count)
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = 6;
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
        floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < count; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            info.m_startWorldTransform.setOrigin(SleeperPosition(i));
            // The friction given to the layer's material.
            info.m_friction = 0.5f;
            bodies.emplace_back(new btRigidBody(info));
            world.addRigidBody(bodies.back().get());
            // Bullet leaves static objects out of its islands, so the shared floor doesn't link
            // the boxes: each is an island of its own and one waking would not wake the others
            // through it.
            bodies.back()->setActivationState(ISLAND_SLEEPING);
        }
    }
    ~BulletSleepers()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeCollisionObject(&floor);
    }
    // Needs at least one body, like its counterpart above.
    bool Asleep() const { return !bodies.back()->isActive(); }
    // One undivided step of 0.02 s, the length the layer simulates.
    void Step() { world.stepSimulation(0.02f, 0, 0.02f); }
};

template<class World>
void BM_SleepersStep(benchmark::State& state)
{
    World sleepers(static_cast<int>(state.range(0)));
    // One step outside the timing takes whatever work only a first step has.
    sleepers.Step();
    for (auto _ : state)
        sleepers.Step();
    // A world that woke up would time another thing than the one named.
    if (!sleepers.Asleep())
        state.SkipWithError("the bodies woke up");
    state.counters["bodies"] = static_cast<double>(state.range(0));
}

void BM_PhysicsSleepingBodiesStepThroughTheLayer(benchmark::State& state)
{
    BM_SleepersStep<LayerSleepers>(state);
}
void BM_PhysicsSleepingBodiesStepWithBullet(benchmark::State& state)
{
    BM_SleepersStep<BulletSleepers>(state);
}
// Both worlds get the same 16,000 boxes and the same 50 timed steps, 1 s of simulated time.
BENCHMARK(BM_PhysicsSleepingBodiesStepThroughTheLayer)->Arg(kSleepingBodies)->Iterations(kSleepingSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsSleepingBodiesStepWithBullet)->Arg(kSleepingBodies)->Iterations(kSleepingSteps)->Unit(benchmark::kMillisecond);

// Evaluated during static initialization for its registration; the two strings have to follow the
// names of the functions above.
const bool s_PhysicsSleepingBodiesRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsSleepingBodiesStepThroughTheLayer", "BM_PhysicsSleepingBodiesStepWithBullet");
} // namespace
