// Boxes falling into a pile: one 0.02 s step through the player's physics manager (GameObjects with
// box colliders and rigid bodies) and through the kit layer alone, each against the same scene
// stepped by Bullet directly (same shapes, masses, materials, iterations and insertion order). And
// a world of 16,000 boxes asleep on the floor, the way a large level rests, through the layer and
// through Bullet: what the layer adds to such a step must stay one pass over its bodies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/BulletSpinCap.h"

namespace
{
// Three pile types build the same boxes on the same floor and offer the same Step, so one template
// can time any of them. BM_PileStep times a falling pile after a short warm-up and counts
// allocations through a hook; BM_SleepingStep times a resting world and checks that it stayed at
// rest. Positions come from two plain functions of the box index, which gives the sides identical
// starts. At the end the reporter looks up the times by benchmark name and prints each side
// against Bullet. A setting changed in one pile has to be changed in the others.
constexpr int kPileSteps = 150;
constexpr int kSleepingBodies = 16000;
constexpr int kSleepingSteps = 50;

btVector3 PileBoxPosition(int index)
{
    // Layers of 10 by 10 boxes, 1.1 m apart, so unit boxes start with 0.1 m gaps; each layer is
    // shifted 0.05 m along x. Box 237 is in layer 2 at place 37: x = 7.7 - 5 + 0.1 = 2.8, y = 0.6
    // + 2.2 = 2.8, z = 3.3 - 5 = -1.7.
    const int perLayer = 100;
    const int layer = index / perLayer;
    const int inLayer = index % perLayer;
    return btVector3(1.1f * (inLayer % 10) - 5.0f + 0.05f * layer, 0.6f + 1.1f * layer, 1.1f * (inLayer / 10) - 5.0f);
}

// Rows of boxes 1.5 m apart, resting on the floor (which reaches 100 m out).
btVector3 SleepingBoxPosition(int index)
{
    // 16,000 boxes fill exactly 125 rows of 128. Centres run from -96 to 94.5 along x and to 90
    // along z, so all of them are over the floor.
    constexpr int kPerRow = 128;
    // A height of 0.5 is half a box, so the boxes touch the floor's top at y = 0 and have no way
    // to fall.
    return btVector3(1.5f * float(index % kPerRow) - 96.0f, 0.5f, 1.5f * float(index / kPerRow) - 96.0f);
}

// Where the boxes start and whether they start asleep.
struct PileLayout
{
    // The defaults give the falling, awake pile; kSleepingLayout replaces both fields.
    btVector3 (*place)(int index) = &PileBoxPosition;
    bool asleep = false;
};
constexpr PileLayout kSleepingLayout{&SleepingBoxPosition, true};

// Keeps every pair with the same contact flags and ignores the filter data, so filtering removes
// no contacts from the pile.
KitFilterResult PileShader(uint32_t, const KitFilterData&, uint32_t, const KitFilterData&, uint16_t& pairFlags)
{
    pairFlags = kKitPairContactDefault;
    return kKitFilterKeep;
}

// The pile built straight on the kit, with no GameObjects. It owns the physics object, the scene
// and the actors, and gives them back in the destructor.
struct LayerPile
{
    KitPhysics* physics = nullptr;
    KitScene* scene = nullptr;
    std::vector<KitActor*> actors;

    explicit LayerPile(int count, PileLayout layout = PileLayout())
    {
        physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), nullptr);
        KitMaterial* material = physics->CreateMaterial(0.5f, 0.5f, 0.0f);
        // Bullet multiplies the two frictions of a pair, so the layer must too: 0.5 * 0.5 = 0.25
        // at each contact.
        material->SetFrictionCombineMode(kKitCombineMultiply);
        material->SetRestitutionCombineMode(kKitCombineMultiply);
        KitSceneDesc desc;
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        desc.filterShader = &PileShader;
        scene = physics->CreateScene(desc);
        // Centred at -0.5 with a half height of 0.5, the floor has its top at y = 0.
        KitTransform floorPose;
        floorPose.p = Vector3f(0.0f, -0.5f, 0.0f);
        KitRigidStatic* floor = physics->CreateRigidStatic(floorPose);
        floor->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(100.0f, 0.5f, 100.0f)), *material, 11));
        scene->AddActor(*floor);
        actors.push_back(floor);
        // Bullet itself works out the inertia of a unit box of mass 1, about 1/6 on each axis, so
        // that both sides turn alike.
        btBoxShape reference(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        reference.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < count; ++i)
        {
            const btVector3 p = layout.place(i);
            KitTransform pose;
            pose.p = Vector3f(p.x(), p.y(), p.z());
            KitRigidDynamic* body = physics->CreateRigidDynamic(pose);
            body->AttachShape(*physics->CreateShape(KitGeometry::Box(Vector3f(0.5f, 0.5f, 0.5f)), *material, 11));
            body->SetMassSpaceInertiaTensor(Vector3f(inertia.x(), inertia.y(), inertia.z()));
            // Bullet's construction info has no damping by default.
            body->SetAngularDamping(0.0f);
            // The 6 equals m_numIterations in BulletPile; the solver work is comparable only while
            // they agree.
            body->SetSolverIterationCounts(6, 1);
            scene->AddActor(*body);
            // Put to sleep once it is in the scene, the same order as in BulletPile.
            if (layout.asleep)
                body->PutToSleep();
            actors.push_back(body);
        }
    }
    ~LayerPile()
    {
        // Actors go first, then the scene that held them, then the physics object that created
        // them all.
        for (KitActor* actor : actors)
            actor->Release();
        scene->Release();
        physics->Release();
    }
    void Step()
    {
        scene->Simulate(0.02f);
        // Fetching before the next Simulate closes the step, so the measured time covers the whole
        // of it.
        scene->FetchResults(true);
    }
    // Samples the last box only. It needs a count of at least 1: with no boxes the last actor is
    // the floor, which is no KitRigidDynamic.
    bool Asleep() const { return static_cast<const KitRigidDynamic*>(actors.back())->IsSleeping(); }
};

// The pile as a game has it: the floor and every box a GameObject, all with one material of
// friction 0.5 combined by product (what Bullet does) and no angular drag.
struct ManagerPile
{
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable&) {}};
    PhysicMaterial* material = nullptr;

    explicit ManagerPile(int count)
    {
        material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
        material->Reset();
        material->SetDynamicFriction(0.5f);
        material->SetStaticFriction(0.5f);
        material->SetBounciness(0.0f);
        // The 1 is the product mode for both friction and bounce.
        material->SetFrictionCombine(1);
        material->SetBounceCombine(1);
        // Called after the setters and before any collider receives the material.
        material->ApplyLoadedState(0);
        // The scale makes a floor of 200 by 1 by 200 m, the same as the half extents 100, 0.5, 100
        // of the other piles.
        Place(scene.Make("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(200.0f, 1.0f, 200.0f)));
        for (int i = 0; i < count; ++i)
        {
            const btVector3 p = PileBoxPosition(i);
            GameObject& box = scene.Make("box", {"BoxCollider", "Rigidbody"}, Vector3f(p.x(), p.y(), p.z()));
            Place(box);
            static_cast<Rigidbody*>(FindComponentOfType(box, *Rigidbody::GetClassTypeRecord()))->SetAngularDrag(0.0f);
        }
    }
    // The objects go before the material their colliders refer to. The list is then cleared
    // because the scene's own destructor walks it and would destroy them a second time.
    ~ManagerPile()
    {
        for (GameObject* gameObject : scene.gameObjects)
            DestroyGameObject(*gameObject);
        scene.gameObjects.clear();
        DestroyObjectInstance(material);
    }
    // Gives the object's collider the shared material, by instance ID. The object must have a
    // Collider, since the lookup's result is used unchecked.
    void Place(GameObject& gameObject)
    {
        static_cast<Collider*>(FindComponentOfType(gameObject, *Collider::GetClassTypeRecord()))->SetMaterial(material->GetInstanceID());
    }
    void Step() { scene.Step(); }
};

// The world keeps pointers to the configuration, dispatcher, broadphase and solver, so they are
// declared before it and destroyed after it. The bodies come last and are freed first, which is
// why the destructor must take them out of the world.
struct BulletPile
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

    explicit BulletPile(int count, PileLayout layout = PileLayout())
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = 6;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        // The final argument asks for the callback before each tick, not after it.
        world.setInternalTickCallback(&CapBulletSpins, nullptr, true);
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
        floor.setFriction(0.5f);
        floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        // The floor is the first object in, as in the other piles. Its mask leaves out the static
        // group, so it pairs only with objects that can move.
        world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < count; ++i)
        {
            // With no motion state, the body starts from m_startWorldTransform, set on the next
            // line.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            info.m_startWorldTransform.setOrigin(layout.place(i));
            info.m_friction = 0.5f;
            bodies.emplace_back(new btRigidBody(info));
            // Bullet squares these before comparing, so a body may fall asleep below 0.1 m/s and
            // 0.1 rad/s, a squared speed of 0.01.
            bodies.back()->setSleepingThresholds(std::sqrt(0.01f), std::sqrt(0.01f));
            world.addRigidBody(bodies.back().get());
            if (layout.asleep)
                bodies.back()->setActivationState(ISLAND_SLEEPING);
        }
    }
    ~BulletPile()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeCollisionObject(&floor);
    }
    // With zero substeps allowed Bullet takes exactly one tick of the given 0.02 s, with no time
    // carried over to the next call.
    void Step() { world.stepSimulation(0.02f, 0, 0.02f); }
    bool Asleep() const { return !bodies.back()->isActive(); }
};

// Allocations the stepping thread makes outside Bullet's own label.
thread_local uint64_t t_PileAllocations = 0;
// The counter is per thread, so allocations made by worker threads do not reach the number the
// benchmark reports.
void CountPileAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemPhysics)
        ++t_PileAllocations;
}

// Works for any type built from a box count and having Step. The hook is installed after the
// warm-up and removed before the pile is destroyed, so only the timed steps are counted.
template<class Pile>
void BM_PileStep(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)));
    // Warm-up: the pile's pair tables and report buffers reach their size.
    for (int i = 0; i < 5; ++i)
        pile.Step();
    SetAllocationCountHook(&CountPileAllocation);
    // An earlier run on this thread may have left its total here.
    t_PileAllocations = 0;
    for (auto _ : state)
        pile.Step();
    SetAllocationCountHook(nullptr);
    state.counters["boxes"] = static_cast<double>(state.range(0));
    state.counters["allocs/step"] = static_cast<double>(t_PileAllocations) / static_cast<double>(state.iterations());
}

void BM_PhysicsPileStepThroughTheManager(benchmark::State& state)
{
    BM_PileStep<ManagerPile>(state);
}
void BM_PhysicsPileStepThroughTheLayer(benchmark::State& state)
{
    BM_PileStep<LayerPile>(state);
}
void BM_PhysicsPileStepWithBullet(benchmark::State& state)
{
    BM_PileStep<BulletPile>(state);
}
// The fixed iteration count makes each side time the same 150 steps, 3 s of the fall. Left to
// choose its own count, a faster side would run on into the settled pile and time easier steps.
BENCHMARK(BM_PhysicsPileStepThroughTheManager)->Arg(1000)->Arg(5000)->Iterations(kPileSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsPileStepThroughTheLayer)->Arg(1000)->Arg(5000)->Iterations(kPileSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsPileStepWithBullet)->Arg(1000)->Arg(5000)->Iterations(kPileSteps)->Unit(benchmark::kMillisecond);

// Needs a Pile that takes a layout and has Asleep, which ManagerPile does not. One untimed step
// comes first, and the check runs after the loop so that it adds nothing to the time.
template<class Pile>
void BM_SleepingStep(benchmark::State& state)
{
    Pile pile(static_cast<int>(state.range(0)), kSleepingLayout);
    pile.Step();
    for (auto _ : state)
        pile.Step();
    // A world that woke up would time another thing than the one named.
    if (!pile.Asleep())
        state.SkipWithError("the bodies woke up");
    state.counters["bodies"] = static_cast<double>(state.range(0));
}

void BM_PhysicsSleepingBodiesStepThroughTheLayer(benchmark::State& state)
{
    BM_SleepingStep<LayerPile>(state);
}
void BM_PhysicsSleepingBodiesStepWithBullet(benchmark::State& state)
{
    BM_SleepingStep<BulletPile>(state);
}
BENCHMARK(BM_PhysicsSleepingBodiesStepThroughTheLayer)->Arg(kSleepingBodies)->Iterations(kSleepingSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsSleepingBodiesStepWithBullet)->Arg(kSleepingBodies)->Iterations(kSleepingSteps)->Unit(benchmark::kMillisecond);

class PhysicsRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // These must be the values given to Arg above, since they form part of the benchmark
        // names.
        for (const char* count : {"1000", "5000"})
        {
            const std::string bullet = std::string("BM_PhysicsPileStepWithBullet/") + count;
            for (const char* side : {"BM_PhysicsPileStepThroughTheManager/", "BM_PhysicsPileStepThroughTheLayer/"})
            {
                const std::string ours = std::string(side) + count;
                // The library appends the iteration count to the name, as in
                // ".../1000/iterations:150", so the lookup goes by prefix.
                PrintRatio(ours, TimeByPrefix(ours), bullet, TimeByPrefix(bullet));
            }
        }
        // One size is registered here, so the name up to the slash is enough to find it.
        const std::string ours = "BM_PhysicsSleepingBodiesStepThroughTheLayer/";
        const std::string bullet = "BM_PhysicsSleepingBodiesStepWithBullet/";
        PrintRatio(ours, TimeByPrefix(ours), bullet, TimeByPrefix(bullet));
    }
};
} // namespace

int main(int argc, char** argv)
{
    // The layer first: it installs the allocator Bullet then uses for both piles.
    return RunEngineBenchmarks<PhysicsRatioReporter>(argc, argv, [] { LayerPile warm(1); });
}
