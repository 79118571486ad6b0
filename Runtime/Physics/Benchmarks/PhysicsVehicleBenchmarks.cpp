// A hundred four-wheel cars driving slowly on a floor for 1,000 steps: through the player's
// Rigidbody and WheelCollider components (the kit vehicle's own tyre model, five sub-steps a step
// below its speed threshold), against Bullet's raycast vehicle with the same chassis, wheels and
// suspension (its own friction model, one pass a step), and against the bare batch of the same
// suspension rays (rayTest once per wheel in a world of the same floor and chassis). The ratios say
// what the wheel model costs over Bullet's and over the rays alone. Heap allocations per step are
// counted after a warm-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Physics/Benchmarks/PhysicsBenchmarkAllocations.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

namespace
{
constexpr int kVehicleColumns = 10;
constexpr int kVehicleRows = 10;
constexpr int kVehicles = kVehicleColumns * kVehicleRows;
constexpr int kWheelsPerVehicle = 4;
constexpr float kVehicleSpacing = 6.0f;
constexpr float kVehicleMass = 1500.0f;
constexpr float kVehicleStartHeight = 1.2f;
// Where a resting car's wheels stand (above the floor by less than the travel and the radius), for
// the rays that stand in for its suspension.
constexpr float kVehicleRestHeight = 0.75f;
constexpr float kWheelRadius = 0.5f;
constexpr float kSuspensionDistance = 0.3f;
constexpr float kSpring = 35000.0f;
constexpr float kDamper = 4500.0f;
constexpr float kTrack = 0.8f;
constexpr float kAxle = 1.3f;
// Slow enough to stay below the kit's speed threshold (5 m/s) for all 1,000 steps: 2 × 80 / 0.5 /
// 1500 m/s² reaches 4.3 m/s after 20 s, so every step is five sub-steps.
constexpr float kRearTorque = 80.0f;
constexpr int kSubStepsBelowThreshold = 5;
constexpr float kSpeedThreshold = 5.0f;
constexpr int kVehicleSteps = 1000;
constexpr int kVehicleWarmUpSteps = 10;
constexpr float kStep = 0.02f;
// The chassis box under each car's body, at its offset.
const btVector3 kChassisHalfExtents(0.8f, 0.2f, 2.0f);
const btVector3 kChassisOffset(0.0f, 0.5f, 0.0f);

btVector3 VehicleStart(int index, float height = kVehicleStartHeight)
{
    return btVector3(kVehicleSpacing * (static_cast<float>(index % kVehicleColumns) - 0.5f * kVehicleColumns),
        height, kVehicleSpacing * (static_cast<float>(index / kVehicleColumns) - 0.5f * kVehicleRows));
}

// Front pair first, as the rear torque below expects.
btVector3 WheelPlace(int wheel)
{
    return btVector3(wheel % 2 == 0 ? kTrack : -kTrack, 0.0f, wheel < 2 ? kAxle : -kAxle);
}

struct PlayerVehicles
{
    PlayerVehicles()
    {
        CreateVehiclesModuleInterface();
        scene = std::make_unique<PhysicsManagerBenchmarkScene>([](MessageHandlerTable&) {});
        scene->Make("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(400.0f, 1.0f, 400.0f));
        for (int i = 0; i < kVehicles; ++i)
        {
            const btVector3 start = VehicleStart(i);
            GameObject& car = scene->Make("car", {"Rigidbody"}, Vector3f(start.x(), start.y(), start.z()));
            auto* body = static_cast<Rigidbody*>(FindComponentOfType(car, *Rigidbody::GetClassTypeRecord()));
            body->SetMass(kVehicleMass);
            bodies.push_back(body);
            Child(car, Vector3f(kChassisOffset.x(), kChassisOffset.y(), kChassisOffset.z()),
                Vector3f(2.0f * kChassisHalfExtents.x(), 2.0f * kChassisHalfExtents.y(), 2.0f * kChassisHalfExtents.z()))
                .AddComponentByName("BoxCollider", nullptr);
            for (int w = 0; w < kWheelsPerVehicle; ++w)
            {
                const btVector3 place = WheelPlace(w);
                GameObject& holder = Child(car, Vector3f(place.x(), place.y(), place.z()), Vector3f(1.0f, 1.0f, 1.0f));
                holder.AddComponentByName("WheelCollider", nullptr);
                auto* wheel = static_cast<WheelCollider*>(FindComponentOfType(holder, *WheelCollider::GetClassTypeRecord()));
                wheel->SetRadius(kWheelRadius);
                wheel->SetSuspensionDistance(kSuspensionDistance);
                wheel->SetSuspensionSpring(JointSpring{kSpring, kDamper, 0.5f});
                if (w >= 2)
                    wheel->SetMotorTorque(kRearTorque);
                wheels.push_back(wheel);
            }
        }
    }
    ~PlayerVehicles()
    {
        scene.reset();
        DestroyVehiclesModuleInterface();
    }

    // Made under `car` (so they go with it), placed after joining it.
    static GameObject& Child(GameObject& car, const Vector3f& local, const Vector3f& scale)
    {
        GameObject& child = CreateGameObject("part", {"Transform"});
        child.GetTransform()->SetLocalScale(scale);
        child.GetTransform()->SetParent(car.GetTransform(), Transform::kWorldPositionStays);
        child.GetTransform()->SetLocalPosition(local);
        return child;
    }

    void Step() { scene->Step(); }
    // What would make the timing mean something else: a wheel left off, in the air, or a car fast
    // enough for one sub-step.
    const char* Fault() const
    {
        for (const WheelCollider* wheel : wheels)
            if (!wheel->IsAttached() || !wheel->IsGrounded())
                return "a wheel is not on the floor under its car";
        for (const Rigidbody* body : bodies)
            if (Magnitude(body->GetVelocity()) >= kSpeedThreshold)
                return "a car passed the speed threshold: the steps were not all five sub-steps";
        return nullptr;
    }

    std::unique_ptr<PhysicsManagerBenchmarkScene> scene;
    std::vector<Rigidbody*> bodies;
    std::vector<WheelCollider*> wheels;
};

// The floor and every chassis as Bullet objects; the chassis bodies are dynamic only in the
// vehicle world.
struct BulletVehicleWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(200.0f, 0.5f, 200.0f)};
    btBoxShape chassisBox{kChassisHalfExtents};
    btCompoundShape chassisShape;
    btDefaultMotionState floorState{btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f))};
    std::unique_ptr<btRigidBody> floor;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> chassis;

    BulletVehicleWorld(float chassisMass, float height)
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        floor = std::make_unique<btRigidBody>(0.0f, &floorState, &floorShape);
        world.addRigidBody(floor.get());
        chassisShape.addChildShape(btTransform(btQuaternion::getIdentity(), kChassisOffset), &chassisBox);
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (chassisMass > 0.0f)
            chassisShape.calculateLocalInertia(chassisMass, inertia);
        for (int i = 0; i < kVehicles; ++i)
        {
            states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), VehicleStart(i, height))));
            chassis.push_back(std::make_unique<btRigidBody>(chassisMass, states.back().get(), &chassisShape, inertia));
            chassis.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(chassis.back().get());
        }
    }
    ~BulletVehicleWorld()
    {
        for (auto& body : chassis)
            world.removeRigidBody(body.get());
        world.removeRigidBody(floor.get());
    }
    BulletVehicleWorld(const BulletVehicleWorld&) = delete;
    BulletVehicleWorld& operator=(const BulletVehicleWorld&) = delete;
};

struct BulletRaycastVehicles
{
    BulletVehicleWorld bullet{kVehicleMass, kVehicleStartHeight};
    btDefaultVehicleRaycaster raycaster{&bullet.world};
    btRaycastVehicle::btVehicleTuning tuning;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

    BulletRaycastVehicles()
    {
        // Bullet's suspension constants are per kilogram of the chassis: the spring and damper of
        // the wheel above over its quarter of the car.
        const float share = kVehicleMass / kWheelsPerVehicle;
        tuning.m_suspensionStiffness = kSpring / share;
        tuning.m_suspensionDamping = kDamper / share;
        tuning.m_suspensionCompression = kDamper / share;
        tuning.m_maxSuspensionTravelCm = 100.0f * kSuspensionDistance;
        for (int i = 0; i < kVehicles; ++i)
        {
            vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, bullet.chassis[i].get(), &raycaster));
            vehicles.back()->setCoordinateSystem(0, 1, 2);
            for (int w = 0; w < kWheelsPerVehicle; ++w)
                vehicles.back()->addWheel(WheelPlace(w), btVector3(0.0f, -1.0f, 0.0f), btVector3(-1.0f, 0.0f, 0.0f),
                    kSuspensionDistance, kWheelRadius, tuning, w < 2);
            for (int w = 2; w < kWheelsPerVehicle; ++w)
                vehicles.back()->applyEngineForce(kRearTorque / kWheelRadius, w);
            bullet.world.addAction(vehicles.back().get());
        }
    }
    ~BulletRaycastVehicles()
    {
        for (auto& vehicle : vehicles)
            bullet.world.removeAction(vehicle.get());
    }

    void Step() { bullet.world.stepSimulation(kStep, 0); }
    const char* Fault() const
    {
        for (const auto& vehicle : vehicles)
            for (int w = 0; w < vehicle->getNumWheels(); ++w)
                if (!vehicle->getWheelInfo(w).m_raycastInfo.m_isInContact)
                    return "a wheel is not on the floor under its car";
        return nullptr;
    }
};

// Each wheel's suspension ray, from its top down the travel and the radius, among the floor and
// the (here unmoving) chassis; a hit on the wheel's own chassis is passed over as the kit's filter
// passes it.
struct BulletSuspensionRays
{
    struct OwnChassisSkipped : btCollisionWorld::ClosestRayResultCallback
    {
        const btCollisionObject* own = nullptr;
        OwnChassisSkipped(const btVector3& from, const btVector3& to, const btCollisionObject* ownChassis)
            : ClosestRayResultCallback(from, to), own(ownChassis)
        {
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            return proxy->m_clientObject != own && ClosestRayResultCallback::needsCollision(proxy);
        }
    };

    BulletVehicleWorld bullet{0.0f, kVehicleRestHeight};
    int grounded = 0;

    BulletSuspensionRays() { bullet.world.updateAabbs(); }

    void Step()
    {
        grounded = 0;
        for (int i = 0; i < kVehicles; ++i)
            for (int w = 0; w < kWheelsPerVehicle; ++w)
            {
                const btVector3 from = VehicleStart(i, kVehicleRestHeight) + WheelPlace(w);
                const btVector3 to = from - btVector3(0.0f, kSuspensionDistance + kWheelRadius, 0.0f);
                OwnChassisSkipped result(from, to, bullet.chassis[i].get());
                bullet.world.rayTest(from, to, result);
                grounded += result.hasHit() ? 1 : 0;
            }
        benchmark::DoNotOptimize(grounded);
    }
    const char* Fault() const
    {
        return grounded == kVehicles * kWheelsPerVehicle ? nullptr : "a suspension ray missed the floor";
    }
};

template<class Vehicles>
void BM_VehicleSteps(benchmark::State& state, int subSteps)
{
    Vehicles vehicles;
    for (int i = 0; i < kVehicleWarmUpSteps; ++i)
        vehicles.Step();
    const PhysicsAllocationCount allocations = CountPhysicsAllocations([&] {
        for (auto _ : state)
            vehicles.Step();
    });
    if (const char* fault = vehicles.Fault())
    {
        state.SkipWithError(fault);
        return;
    }
    const double steps = static_cast<double>(state.iterations());
    const double wheelSubSteps = static_cast<double>(kVehicles) * kWheelsPerVehicle * subSteps;
    state.counters["wheels"] = kVehicles * kWheelsPerVehicle;
    state.counters["wheel-substep"] =
        benchmark::Counter(wheelSubSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["kit allocs/step"] = static_cast<double>(allocations.physics) / steps;
    state.counters["other allocs/step"] = static_cast<double>(allocations.other) / steps;
}

void BM_PhysicsVehiclesThroughThePlayer(benchmark::State& state)
{
    BM_VehicleSteps<PlayerVehicles>(state, kSubStepsBelowThreshold);
}

void BM_PhysicsVehiclesWithBulletRaycastVehicle(benchmark::State& state)
{
    BM_VehicleSteps<BulletRaycastVehicles>(state, 1);
}

void BM_PhysicsVehicleSuspensionRaysWithBullet(benchmark::State& state)
{
    BM_VehicleSteps<BulletSuspensionRays>(state, 1);
}

BENCHMARK(BM_PhysicsVehiclesThroughThePlayer)->Iterations(kVehicleSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsVehiclesWithBulletRaycastVehicle)->Iterations(kVehicleSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsVehicleSuspensionRaysWithBullet)->Iterations(kVehicleSteps)->Unit(benchmark::kMicrosecond);

const bool s_PhysicsVehicleRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsVehiclesThroughThePlayer", "BM_PhysicsVehiclesWithBulletRaycastVehicle");
const bool s_PhysicsVehicleRaysRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsVehiclesThroughThePlayer", "BM_PhysicsVehicleSuspensionRaysWithBullet");
} // namespace
