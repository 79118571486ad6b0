// The engine's fixed 2D step with 1000 bodies held in effectors against the same step without
// them, in the same run, one thread: a walled tank whose left half is an area effector's trigger
// and whose right half is a buoyancy effector's fluid, 500 never-sleeping bodies in each (boxes
// and circles, so both cut procedures run), every one wet or pushed. The world has no gravity and
// the effectors leave the bodies at rest (the area force is 0, the fluid's drags act on bodies
// that do not move), so both sides step the same solver world with the same contacts and the
// difference is the effectors' own work: their contact records, the step's effector walk and
// every record's force computation. Both as the solver benchmarks time them: the median of 1000
// steps after 100 warm-up steps. The aim for the ratio is 1.15 at most.
// The allocation benchmark counts every heap allocation of 1000 steps after warm-up, with and
// without the effectors; the aim is 0.
#include <atomic>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Benchmarks/SolverStepTiming.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr int32_t kTankBodiesPerHalf = 500;
constexpr int32_t kTankColumns = 25;
constexpr float kTankSpacing = 0.8f;
constexpr float kTankHalfWidth = kTankColumns * kTankSpacing;
constexpr float kTankDepth = 24.0f;

void EffectorTankWall(Physics2DTestScope& scope, const Vector3f& centre, const Vector2f& size)
{
    GameObject& wall = *scope.MakeNode("Wall");
    wall.GetTransform()->SetPosition(centre);
    scope.Add<BoxCollider2D>(wall)->SetSize(size);
}

// The trigger of one half, used by its effector when there is one: the effector comes first so
// the collider finds it when it is built.
template<class Effector>
Effector* EffectorTankHalf(Physics2DTestScope& scope, float centreX, bool withEffector)
{
    GameObject& half = *scope.MakeNode("Half");
    half.GetTransform()->SetPosition(Vector3f(centreX, 0.5f * kTankDepth, 0.0f));
    Effector* effector = withEffector ? scope.Add<Effector>(half) : nullptr;
    auto& trigger = *scope.Add<BoxCollider2D>(half);
    trigger.SetSize(Vector2f(kTankHalfWidth, kTankDepth));
    trigger.SetIsTrigger(true);
    trigger.SetUsedByEffector(withEffector);
    return effector;
}

void FillEffectorTankHalf(Physics2DTestScope& scope, float left)
{
    for (int32_t i = 0; i < kTankBodiesPerHalf; ++i)
    {
        GameObject& node = *scope.MakeNode("Body");
        const float x = left + (float(i % kTankColumns) + 0.5f) * kTankSpacing;
        const float y = 1.0f + float(i / kTankColumns) * kTankSpacing;
        node.GetTransform()->SetPosition(Vector3f(x, y, 0.0f));
        auto& body = *scope.Add<Rigidbody2D>(node);
        body.SetSleepMode(Rigidbody2D::kNeverSleep);
        if (i % 2 == 0)
            scope.Add<BoxCollider2D>(node)->SetSize(Vector2f(0.5f, 0.5f));
        else
            scope.Add<CircleCollider2D>(node)->SetRadius(0.25f);
    }
}

// The tank: floor, two outer walls and a divider, a trigger over each half, 1000 bodies apart
// from each other, the fluid's surface through the middle rows.
struct EffectorTank
{
    AreaEffector2D* area = nullptr;
    BuoyancyEffector2D* fluid = nullptr;

    int32_t RecordCount() const
    {
        return (area != nullptr ? area->GetContactRecordCount() : 0) + (fluid != nullptr ? fluid->GetContactRecordCount() : 0);
    }
};

EffectorTank BuildEffectorTank(Physics2DTestScope& scope, bool withEffectors)
{
    EffectorTank tank;
    scope.Settings().SetGravity(Vector2f(0.0f, 0.0f));
    EffectorTankWall(scope, Vector3f(0.0f, -0.5f, 0.0f), Vector2f(2.0f * kTankHalfWidth + 2.0f, 1.0f));
    EffectorTankWall(scope, Vector3f(-kTankHalfWidth - 0.5f, 0.5f * kTankDepth, 0.0f), Vector2f(1.0f, kTankDepth));
    EffectorTankWall(scope, Vector3f(kTankHalfWidth + 0.5f, 0.5f * kTankDepth, 0.0f), Vector2f(1.0f, kTankDepth));
    EffectorTankWall(scope, Vector3f(0.0f, 0.5f * kTankDepth, 0.0f), Vector2f(0.2f, kTankDepth));
    tank.area = EffectorTankHalf<AreaEffector2D>(scope, -0.5f * kTankHalfWidth, withEffectors);
    if (AreaEffector2D* area = tank.area)
    {
        area->SetForceMagnitude(0.0f);
        area->SetDrag(0.5f);
        area->SetAngularDrag(0.5f);
    }
    tank.fluid = EffectorTankHalf<BuoyancyEffector2D>(scope, 0.5f * kTankHalfWidth, withEffectors);
    if (BuoyancyEffector2D* fluid = tank.fluid)
    {
        fluid->SetSurfaceLevel(8.3f - 0.5f * kTankDepth);
    }
    FillEffectorTankHalf(scope, -kTankHalfWidth + 0.1f);
    FillEffectorTankHalf(scope, 0.1f);
    return tank;
}

void TimeEffectorTank(benchmark::State& state, bool withEffectors)
{
    for (auto _ : state)
    {
        Physics2DTestScope scope;
        const EffectorTank tank = BuildEffectorTank(scope, withEffectors);
        Physics2DManager& manager = scope.Manager();
        const float step = scope.FixedStep();
        const double median = solver2d::TimeSteps([&] { manager.Simulate(step); });
        state.SetIterationTime(median / 1000.0);
        state.counters["contacts"] = double(manager.GetWorld()->GetContactCount());
        state.counters["effector_records"] = double(tank.RecordCount());
    }
}

void BM_EffectorTankStepWithEffectors(benchmark::State& state)
{
    TimeEffectorTank(state, true);
}

void BM_EffectorTankStepWithoutEffectors(benchmark::State& state)
{
    TimeEffectorTank(state, false);
}

std::atomic<int64_t> s_EffectorStepAllocations{0};
std::atomic<int64_t> s_EffectorStepPhysics2DAllocations{0};

void CountEffectorStepAllocation(size_t, MemLabelIdentifier label)
{
    s_EffectorStepAllocations.fetch_add(1, std::memory_order_relaxed);
    if (label == kMemPhysics2D)
        s_EffectorStepPhysics2DAllocations.fetch_add(1, std::memory_order_relaxed);
}

void BM_EffectorTankHeapAllocationsPerStep(benchmark::State& state)
{
    constexpr int32_t kTankWarmUp = 100;
    constexpr int32_t kTankCounted = 1000;
    for (auto _ : state)
    {
        Physics2DTestScope scope;
        BuildEffectorTank(scope, state.range(0) != 0);
        Physics2DManager& manager = scope.Manager();
        const float step = scope.FixedStep();
        for (int32_t i = 0; i < kTankWarmUp; ++i)
            manager.Simulate(step);
        s_EffectorStepAllocations = 0;
        s_EffectorStepPhysics2DAllocations = 0;
        SetAllocationCountHook(&CountEffectorStepAllocation);
        for (int32_t i = 0; i < kTankCounted; ++i)
            manager.Simulate(step);
        SetAllocationCountHook(nullptr);
        state.counters["allocations_per_step"] = double(s_EffectorStepAllocations.load()) / kTankCounted;
        state.counters["physics2d_allocations_per_step"] = double(s_EffectorStepPhysics2DAllocations.load()) / kTankCounted;
    }
}

BENCHMARK(BM_EffectorTankStepWithEffectors)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectorTankStepWithoutEffectors)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectorTankHeapAllocationsPerStep)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
const bool s_EffectorStepRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_EffectorTankStepWithEffectors", "BM_EffectorTankStepWithoutEffectors");
} // namespace
