// Report delivery for 1,000 touching pairs: a step of 1,000 boxes at rest on a floor through the
// player's physics manager, every box's GameObject answering "OnCollisionStay" (the kit's reports
// built from the manifolds, recorded and delivered to both sides), against the same resting scene
// stepped by Bullet directly followed by a bare walk over its manifolds' points. The boxes sleep
// on both sides, so the step itself is small and the difference is the reports.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Manager/PhysicsReports.h"

/// Answers "OnCollisionStay" by counting the points it is told about.
class StayCounter : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(StayCounter, Component)
public:
    StayCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    uint32_t GetMessageInterestMask() const override { return 1u << g_OnCollisionStayMessage.m_Index; }
    static uint64_t& Points()
    {
        static uint64_t points = 0;
        return points;
    }
};
QUELT_IMPLEMENT_OBJECT_CLASS(StayCounter, 1740213801, false)

namespace
{
constexpr int kTouchingBoxes = 1000;
constexpr int kSettleSteps = 60;

btVector3 RestingBoxPosition(int index)
{
    // Apart from one another, each resting on the floor: one touching pair per box.
    return btVector3(2.0f * static_cast<float>(index % 40) - 40.0f, 0.5f, 2.0f * static_cast<float>(index / 40) - 25.0f);
}

// Each record reaches both sides; its points are counted once.
void CountStay(Object*, int32_t, MessageData* data)
{
    const CollisionRecord* record = data->GetValue<const CollisionRecord*>();
    if (record->flip == 0)
        StayCounter::Points() += record->pointCount;
}

struct ManagerScene
{
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable& table) {
        table.RegisterHandler(*StayCounter::GetClassTypeRecord(), g_OnCollisionStayMessage, &CountStay, nullptr);
    }};

    ManagerScene()
    {
        scene.Make("floor", {"StayCounter", "BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(200.0f, 1.0f, 200.0f));
        for (int i = 0; i < kTouchingBoxes; ++i)
        {
            const btVector3 p = RestingBoxPosition(i);
            scene.Make("box", {"StayCounter", "BoxCollider", "Rigidbody"}, Vector3f(p.x(), p.y(), p.z()));
        }
    }
    void Step() { scene.Step(); }
    uint64_t Points() const { return StayCounter::Points(); }
    int Awake() const
    {
        int awake = 0;
        for (GameObject* gameObject : scene.gameObjects)
            if (auto* body = static_cast<Rigidbody*>(FindComponentOfType(*gameObject, *Rigidbody::GetClassTypeRecord())))
                awake += body->GetActor()->IsSleeping() ? 0 : 1;
        return awake;
    }
};

struct BulletScene
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(100.0f, 0.5f, 100.0f)};
    btCollisionObject floor;
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    uint64_t points = 0;

    BulletScene()
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = 6;
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
        world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kTouchingBoxes; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            info.m_startWorldTransform.setOrigin(RestingBoxPosition(i));
            bodies.emplace_back(new btRigidBody(info));
            bodies.back()->setSleepingThresholds(0.1f, 0.1f);
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BulletScene()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeCollisionObject(&floor);
    }
    // The step, then what any reader of the contacts does at least: every manifold's points.
    void Step()
    {
        world.stepSimulation(0.02f, 0, 0.02f);
        btVector3 sum(0.0f, 0.0f, 0.0f);
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            for (int p = 0; p < manifold->getNumContacts(); ++p)
            {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                if (point.getDistance() > manifold->getContactProcessingThreshold())
                    continue;
                sum += point.getPositionWorldOnB() + point.m_normalWorldOnB * point.getAppliedImpulse();
                ++points;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    uint64_t Points() const { return points; }
    int Awake() const
    {
        int awake = 0;
        for (const auto& body : bodies)
            awake += body->isActive() ? 1 : 0;
        return awake;
    }
};

template<class Scene>
void BM_ReportStep(benchmark::State& state)
{
    Scene scene;
    for (int i = 0; i < kSettleSteps; ++i)
        scene.Step();
    const uint64_t before = scene.Points();
    for (auto _ : state)
        scene.Step();
    state.counters["pairs"] = kTouchingBoxes;
    state.counters["awake"] = scene.Awake();
    state.counters["points/step"] = static_cast<double>(scene.Points() - before) / static_cast<double>(state.iterations());
}

void BM_PhysicsReportsThroughTheManager(benchmark::State& state)
{
    BM_ReportStep<ManagerScene>(state);
}
void BM_PhysicsReportsBareManifoldWalk(benchmark::State& state)
{
    BM_ReportStep<BulletScene>(state);
}
BENCHMARK(BM_PhysicsReportsThroughTheManager)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsReportsBareManifoldWalk)->Iterations(200)->Unit(benchmark::kMillisecond);

const bool s_PhysicsReportRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsReportsThroughTheManager", "BM_PhysicsReportsBareManifoldWalk");
} // namespace
