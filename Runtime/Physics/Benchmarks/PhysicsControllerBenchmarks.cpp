// Character controllers walking among static boxes: 1,000 controllers each making one move per
// step among 5,000 boxes, through the player's CharacterController components, against a bare loop
// of the same three Bullet sweeps per controller (up by the step, sideways, down by the step and the
// fall) in a Bullet world of the same boxes: the controller's own work as a ratio. Heap
// allocations per move are counted after a warm-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Physics/Benchmarks/PhysicsBenchmarkAllocations.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Character/CharacterController.h"

namespace
{
// The grids give 100 × 50 = 5,000 boxes and 50 × 20 = 1,000 controllers. ControllerStart places
// controllers at every second box column and row, so enlarging the controller grid needs a larger
// box grid as well.
constexpr int kControllerBoxColumns = 100;
constexpr int kControllerBoxRows = 50;
constexpr float kControllerBoxSpacing = 3.0f;
constexpr int kControllerColumns = 50;
constexpr int kControllerRows = 20;
constexpr int kControllerWarmUpSteps = 3;
// Only the Bullet side reads this step height and the skin below. The player side sets just radius
// and height on its components, so these two must agree with what the components use for the
// sweeps to match.
constexpr float kControllerStep = 0.3f;
constexpr float kControllerSkin = 0.08f;
const btVector3 kControllerMotion(0.05f, -0.2f, 0.03f);

btVector3 ControllerBoxCentre(int column, int row)
{
    return btVector3(kControllerBoxSpacing * (static_cast<float>(column) - 0.5f * kControllerBoxColumns), 0.5f,
        kControllerBoxSpacing * (static_cast<float>(row) - 0.5f * kControllerBoxRows));
}

// Between four boxes, the capsule resting on the floor.
btVector3 ControllerStart(int index)
{
    // The offset of 5 rows keeps the controllers near the middle of the grid. Index 0 takes box
    // (0, 5) at (-150, 0.5, -60) and starts at (-148.5, 1.08, -58.5); the last, 999, takes box
    // (98, 43), which still has neighbours on both sides. Height 1.08 is half the capsule, 1.0,
    // plus the skin of 0.08.
    const btVector3 corner = ControllerBoxCentre(2 * (index % kControllerColumns), 2 * (index / kControllerColumns) + 5);
    return corner + btVector3(0.5f * kControllerBoxSpacing, 0.58f, 0.5f * kControllerBoxSpacing);
}

struct PlayerControllers
{
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable&) {}};
    // Plain pointers to components that belong to the scene's objects; nothing here deletes them.
    std::vector<CharacterController*> controllers;

    PlayerControllers()
    {
        scene.Make("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(400.0f, 1.0f, 400.0f));
        for (int row = 0; row < kControllerBoxRows; ++row)
            for (int column = 0; column < kControllerBoxColumns; ++column)
            {
                const btVector3 c = ControllerBoxCentre(column, row);
                scene.Make("box", {"BoxCollider"}, Vector3f(c.x(), c.y(), c.z()));
            }
        for (int i = 0; i < kControllerColumns * kControllerRows; ++i)
        {
            const btVector3 p = ControllerStart(i);
            GameObject& gameObject = scene.Make("controller", {"CharacterController"}, Vector3f(p.x(), p.y(), p.z()));
            auto* controller = static_cast<CharacterController*>(FindComponentOfType(gameObject, *CharacterController::GetClassTypeRecord()));
            // The same capsule as the Bullet side, whose shape takes the cylinder's height without
            // the caps: 1.0 + 2 × 0.5 = 2.0.
            controller->SetRadius(0.5f);
            controller->SetHeight(2.0f);
            controllers.push_back(controller);
        }
    }

    void Step()
    {
        const Vector3f motion(kControllerMotion.x(), kControllerMotion.y(), kControllerMotion.z());
        for (CharacterController* controller : controllers)
            controller->Move(motion);
    }
};

// The three sweeps of a controller's move with Bullet alone: each goes the whole way or stops
// the skin short of what it meets.
struct BulletControllers
{
    // The world points to the three members above it, and the objects point to the shapes, so each
    // is declared after what it uses and destroyed before it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btBoxShape floorShape{btVector3(200.0f, 0.5f, 200.0f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btCapsuleShape capsule{0.5f, 1.0f};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btVector3> positions;

    BulletControllers()
    {
        Add(floorShape, btVector3(0.0f, -0.5f, 0.0f));
        for (int row = 0; row < kControllerBoxRows; ++row)
            for (int column = 0; column < kControllerBoxColumns; ++column)
                Add(boxShape, ControllerBoxCentre(column, row));
        for (int i = 0; i < kControllerColumns * kControllerRows; ++i)
            positions.push_back(ControllerStart(i));
        // Nothing in the world moves after this, so the bounds are brought up to date once and not
        // per step. The controllers are only positions, not objects in the world, and do not meet
        // each other.
        world.updateAabbs();
    }
    ~BulletControllers()
    {
        // The objects vector is destroyed before the world, which holds plain pointers to its
        // elements, so they have to leave the world first.
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }

    void Add(btCollisionShape& shape, const btVector3& centre)
    {
        objects.emplace_back(new btCollisionObject());
        objects.back()->setCollisionShape(&shape);
        objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), centre));
        // The mask leaves out other static objects, so the floor and the boxes form no pairs among
        // themselves. The sweep's default filter group is still accepted.
        world.addCollisionObject(objects.back().get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }

    // Casts the capsule the skin further than asked, then takes the skin off the hit distance.
    // Going down 0.42 casts 0.50; with the floor 0.30 below, the hit fraction is about 0.6 and the
    // move 0.6 × 0.50 - 0.08 = 0.22, which leaves the skin as the gap. A hit closer than the skin
    // would give a negative move, so it is held at 0.
    void Sweep(btVector3& position, const btVector3& direction, float distance)
    {
        const btTransform from(btQuaternion::getIdentity(), position);
        const btTransform to(btQuaternion::getIdentity(), position + direction * (distance + kControllerSkin));
        btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
        world.convexSweepTest(&capsule, from, to, result);
        const float moved = result.hasHit() ? btMax(result.m_closestHitFraction * (distance + kControllerSkin) - kControllerSkin, 0.0f) : distance;
        position += direction * moved;
    }

    void Step()
    {
        // Its length is about 0.058. The x and z motion must not both be zero, because normalizing
        // divides by that length.
        const btVector3 lateral(kControllerMotion.x(), 0.0f, kControllerMotion.z());
        const float lift = kControllerStep - kControllerSkin;
        for (btVector3& position : positions)
        {
            Sweep(position, btVector3(0.0f, 1.0f, 0.0f), lift);
            Sweep(position, lateral.normalized(), lateral.length());
            // Undoes the lift of 0.22 and adds the fall of 0.2, since the motion's y is negative:
            // 0.42 in all. Positions carry over from step to step.
            Sweep(position, btVector3(0.0f, -1.0f, 0.0f), lift - kControllerMotion.y());
        }
    }
};

// Works with any type that has a default constructor and a Step() making one move per controller.
// Construction and warm-up come before the counting hook is set, so their allocations are left
// out.
template<class Controllers>
void BM_ControllerStep(benchmark::State& state)
{
    Controllers controllers;
    for (int i = 0; i < kControllerWarmUpSteps; ++i)
        controllers.Step();
    const PhysicsAllocationCount allocations = CountPhysicsAllocations([&] {
        for (auto _ : state)
            controllers.Step();
    });
    // 30 iterations × 1,000 controllers = 30,000 moves, the divisor for both allocation counters.
    const double moves = static_cast<double>(state.iterations()) * kControllerColumns * kControllerRows;
    state.counters["controllers"] = kControllerColumns * kControllerRows;
    state.counters["kit allocs/move"] = static_cast<double>(allocations.physics) / moves;
    state.counters["other allocs/move"] = static_cast<double>(allocations.other) / moves;
}

void BM_PhysicsControllersThroughThePlayer(benchmark::State& state)
{
    BM_ControllerStep<PlayerControllers>(state);
}

void BM_PhysicsControllersWithBulletSweeps(benchmark::State& state)
{
    BM_ControllerStep<BulletControllers>(state);
}

BENCHMARK(BM_PhysicsControllersThroughThePlayer)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsControllersWithBulletSweeps)->Iterations(30)->Unit(benchmark::kMillisecond);

const bool s_PhysicsControllerRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsControllersThroughThePlayer", "BM_PhysicsControllersWithBulletSweeps");
} // namespace
