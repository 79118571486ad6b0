// The pair filter when 10,000 shapes meet their neighbours at once: the layer's filter (the
// engine's layer and ignore shader and the pair table) against Bullet with an overlap filter that
// accepts every pair, on the same grid of overlapping spheres. The layer's side includes making its
// actors and shapes; "pairs/s" counts the grid's neighbour pairs (the broadphase also pairs the
// diagonal neighbours, whose bounds overlap).
#include <benchmark/benchmark.h>

#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"

namespace
{
// 100 × 100 spheres, the 10,000 shapes of each side.
constexpr int kFilterGridSide = 100;

btVector3 FilterGridPosition(int index)
{
    // Spheres of radius 0.5 every 0.8: each overlaps its four neighbours in the plane.
    return btVector3(0.8f * (index % kFilterGridSide), 0.0f, 0.8f * (index / kFilterGridSide));
}

// Once installed, this replaces Bullet's own group and mask test in the pair cache, so the peer
// pays only for the call.
struct AcceptEveryPair final : btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy*, btBroadphaseProxy*) const override { return true; }
};

void BM_PhysicsFilterThroughTheLayer(benchmark::State& state)
{
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
    KitMaterial* material = physics->CreateMaterial(0.5f, 0.5f, 0.0f);
    KitSceneDesc desc;
    desc.filterShader = &LayerCollisionFilterShader;
    int64_t pairs = 0;
    for (auto _ : state)
    {
        // A new scene for each iteration, so every pair is met for the first time again; the
        // physics object and the material are shared by all iterations.
        KitScene* scene = physics->CreateScene(desc);
        std::vector<KitActor*> actors;
        for (int i = 0; i < kFilterGridSide * kFilterGridSide; ++i)
        {
            const btVector3 p = FilterGridPosition(i);
            KitTransform pose;
            pose.p = Vector3f(p.x(), p.y(), p.z());
            KitRigidDynamic* body = physics->CreateRigidDynamic(pose);
            KitShape* shape = physics->CreateShape(KitGeometry::Sphere(0.5f), *material, 11);
            KitFilterData data;
            // Cycles through four values along a row. As 100 is a multiple of 4, neighbours in the
            // same column of the grid (i and i + 100) share a value, while neighbours within a row
            // always differ.
            data.word0 = static_cast<uint32_t>(i % 4);
            data.word2 = 2;
            // Set before the shape is attached and the body added, so the filter data is in place
            // when the body enters the scene.
            shape->SetSimulationFilterData(data);
            body->AttachShape(*shape);
            body->SetFlag(kKitBodyDisableGravity, true);
            scene->AddActor(*body);
            actors.push_back(body);
        }
        // Each of 100 rows has 99 adjacent pairs, and so has each column: 2 × 100 × 99 = 19,800.
        // Diagonal neighbours are about 1.13 apart, more than two radii, and are not counted.
        pairs += 2 * kFilterGridSide * (kFilterGridSide - 1);
        // Releasing the actors and the scene is kept out of the measured time.
        state.PauseTiming();
        for (KitActor* actor : actors)
            actor->Release();
        scene->Release();
        state.ResumeTiming();
    }
    physics->Release();
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
}

void BM_PhysicsFilterWithBulletAcceptingAll(benchmark::State& state)
{
    int64_t pairs = 0;
    // All bodies share this one shape, which is declared outside the loop to outlive them.
    btSphereShape shape(0.5f);
    for (auto _ : state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        AcceptEveryPair filter;
        // Has to come before the first body is added, because pairs are filtered as they are
        // found.
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        std::vector<btRigidBody*> bodies;
        for (int i = 0; i < kFilterGridSide * kFilterGridSide; ++i)
        {
            // Without a motion state the body takes its pose from the start transform set below.
            // The inertia is that of a solid sphere: 0.4 × 1.0 × 0.5² = 0.1.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &shape, btVector3(0.1f, 0.1f, 0.1f));
            info.m_startWorldTransform.setOrigin(FilterGridPosition(i));
            btRigidBody* body = new btRigidBody(info);
            // The broadphase looks for overlaps as soon as a body is added, so the pairs form here
            // and the loop needs no simulation step.
            world.addRigidBody(body);
            bodies.push_back(body);
        }
        pairs += 2 * kFilterGridSide * (kFilterGridSide - 1);
        state.PauseTiming();
        for (btRigidBody* body : bodies)
        {
            // The world keeps plain pointers, so each body leaves it before being deleted.
            world.removeRigidBody(body);
            delete body;
        }
        state.ResumeTiming();
    }
    // The rate divides the pairs of all iterations by the measured time.
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PhysicsFilterThroughTheLayer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PhysicsFilterWithBulletAcceptingAll)->Unit(benchmark::kMillisecond)->Iterations(5);

const bool s_PhysicsFilterRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsFilterThroughTheLayer", "BM_PhysicsFilterWithBulletAcceptingAll");
} // namespace
