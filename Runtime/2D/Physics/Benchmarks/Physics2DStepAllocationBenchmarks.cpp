// Heap allocations of the engine's fixed 2D step once warm: a playing world of 200 boxes falling
// onto a ground collider and coming to rest (contacts begin, stay and are reported), one kinematic
// body moved by its Transform before every step, a crowd of 600 kinematic bodies all moved before
// every step (enough Transforms for the collections to go wide on workers) and one interpolated
// body, 100 warm-up steps,
// then every allocation call of the next 1000 steps counted on every thread, with the job system
// on 0 and 7 workers. The counters are the allocations per step, under "Physics2D" and under any
// label; the aim is 0.
#include <atomic>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
std::atomic<int64_t> s_StepAllocations{0};
std::atomic<int64_t> s_StepPhysics2DAllocations{0};

void CountStepAllocation(size_t, MemLabelIdentifier label)
{
    s_StepAllocations.fetch_add(1, std::memory_order_relaxed);
    if (label == kMemPhysics2D)
        s_StepPhysics2DAllocations.fetch_add(1, std::memory_order_relaxed);
}

void BM_HeapAllocationsPerFixedStep(benchmark::State& state)
{
    constexpr int32_t kWarmUp = 100;
    constexpr int32_t kCounted = 1000;
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Physics2D Allocation Benchmark", "Worker Thread", workers);
    for (auto _ : state)
    {
        Physics2DTestScope scope;
        SetWorldPlaying(true);
        GameObject& ground = *scope.MakeNode("Ground");
        ground.GetTransform()->SetLocalScale(Vector3f(100.0f, 1.0f, 1.0f));
        scope.Add<BoxCollider2D>(ground);
        for (int32_t i = 0; i < 200; ++i)
        {
            GameObject& box = *scope.MakeNode("Box");
            box.GetTransform()->SetPosition(Vector3f(float(i % 40) * 1.2f - 24.0f, 1.5f + float(i / 40) * 1.2f, 0.0f));
            scope.Add<Rigidbody2D>(box);
            scope.Add<BoxCollider2D>(box);
        }
        GameObject& mover = *scope.MakeNode("Mover");
        mover.GetTransform()->SetPosition(Vector3f(0.0f, 20.0f, 0.0f));
        scope.Add<Rigidbody2D>(mover)->SetBodyType(Rigidbody2D::kKinematic, false);
        scope.Add<BoxCollider2D>(mover);
        constexpr int32_t kCrowd = 600;
        std::vector<Transform*> crowd;
        for (int32_t i = 0; i < kCrowd; ++i)
        {
            GameObject& member = *scope.MakeNode("Crowd");
            member.GetTransform()->SetPosition(Vector3f(float(i % 60) * 2.0f - 60.0f, 100.0f + float(i / 60) * 2.0f, 0.0f));
            scope.Add<Rigidbody2D>(member)->SetBodyType(Rigidbody2D::kKinematic, false);
            scope.Add<BoxCollider2D>(member);
            crowd.push_back(member.GetTransform());
        }
        GameObject& smooth = *scope.MakeNode("Interpolated");
        smooth.GetTransform()->SetPosition(Vector3f(30.0f, 5.0f, 0.0f));
        scope.Add<Rigidbody2D>(smooth)->SetInterpolation(Rigidbody2D::kInterpolate);
        scope.Add<BoxCollider2D>(smooth);

        Physics2DManager& manager = scope.Manager();
        const float step = scope.FixedStep();
        int32_t frame = 0;
        auto stepOnce = [&] {
            mover.GetTransform()->SetPosition(Vector3f(float(frame % 50) * 0.1f, 20.0f, 0.0f));
            for (int32_t i = 0; i < kCrowd; ++i)
                crowd[size_t(i)]->SetPosition(Vector3f(float(i % 60) * 2.0f - 60.0f + float(frame % 50) * 0.01f,
                    100.0f + float(i / 60) * 2.0f, 0.0f));
            manager.Simulate(step);
            manager.InterpolatePoses();
            ++frame;
        };
        for (int32_t i = 0; i < kWarmUp; ++i)
            stepOnce();
        s_StepAllocations = 0;
        s_StepPhysics2DAllocations = 0;
        SetAllocationCountHook(&CountStepAllocation);
        for (int32_t i = 0; i < kCounted; ++i)
            stepOnce();
        SetAllocationCountHook(nullptr);
        state.counters["allocations_per_step"] = double(s_StepAllocations.load()) / kCounted;
        state.counters["physics2d_allocations_per_step"] = double(s_StepPhysics2DAllocations.load()) / kCounted;
        SetWorldPlaying(false);
    }
    if (workers > 0)
        DestroyJobQueue();
}

BENCHMARK(BM_HeapAllocationsPerFixedStep)->Arg(0)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
