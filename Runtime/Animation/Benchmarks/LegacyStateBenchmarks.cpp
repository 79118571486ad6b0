// The legacy state update alone: 10,000 enabled looping states of one clip (no events, no fade)
// stepped to a new global time each pass, against a loop over plain records that only advances
// their time by speed times the time since their last step (the ratio of the two, aim at most 3). Items
// are states, so the table's rate gives the time per state.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"

namespace
{
constexpr size_t kLegacyStateCount = 10000;
constexpr double kLegacyFrameSeconds = 1.0 / 60.0;

struct LegacyStateSet
{
    AnimationClip* clip = nullptr;
    Animation* animation = nullptr;
    std::vector<AnimationState*> states;

    LegacyStateSet()
    {
        SetUpObjectModelForTest().Build();
        Animation::InitializeClass();
        clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        clip->SetLegacy(true);
        clip->SetName("Spin");
        Vector3Curve curve;
        curve.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        curve.curve.AddKey(Keyframe<Vector3f>(1.5f, Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        clip->GetPositionCurves().push_back(curve);
        clip->InvalidateRange();
        animation = static_cast<Animation*>(CreateObjectOfType(Animation::GetClassTypeRecord()));
        animation->Reset();
        for (size_t i = 0; i < kLegacyStateCount; ++i)
        {
            void* block = AllocateMemory(sizeof(AnimationState), alignof(AnimationState), kMemAnimation);
            AnimationState* state = new (block) AnimationState();
            state->Init("Spin", clip, 2, false, 0.0);
            state->SetEnabled(true);
            state->SetSpeed(0.5f + float(i % 7) * 0.25f);
            states.push_back(state);
        }
    }
    ~LegacyStateSet()
    {
        for (AnimationState* state : states)
        {
            state->~AnimationState();
            FreeMemory(state, kMemAnimation);
        }
        DestroyObjectInstance(animation);
        DestroyObjectInstance(clip);
        Animation::CleanupClass();
        TearDownObjectModelForTest();
    }
};

void BM_LegacyStateUpdate(benchmark::State& state)
{
    LegacyStateSet legacy;
    double time = 0.0;
    for (auto _ : state)
    {
        time += kLegacyFrameSeconds;
        for (AnimationState* each : legacy.states)
            benchmark::DoNotOptimize(each->Update(*legacy.animation, time));
    }
    benchmark::DoNotOptimize(legacy.states[0]->GetWrappedTime());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLegacyStateCount));
}
BENCHMARK(BM_LegacyStateUpdate)->Unit(benchmark::kMicrosecond);

// The peer: the same per-state clock and time, nothing else.
struct PlainLegacyClock
{
    double time = 0.0;
    double last = 0.0;
    float speed = 1.0f;
};

void BM_PlainTimeAdvance(benchmark::State& state)
{
    std::vector<PlainLegacyClock> clocks(kLegacyStateCount);
    for (size_t i = 0; i < kLegacyStateCount; ++i)
        clocks[i].speed = 0.5f + float(i % 7) * 0.25f;
    double time = 0.0;
    for (auto _ : state)
    {
        time += kLegacyFrameSeconds;
        for (PlainLegacyClock& clock : clocks)
        {
            const float delta = float(time - clock.last);
            clock.last = time;
            clock.time += clock.speed * delta;
            benchmark::DoNotOptimize(clock.time);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLegacyStateCount));
}
BENCHMARK(BM_PlainTimeAdvance)->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool kLegacyStateRatio = BenchmarkTimesReporter::RegisterRatio("BM_LegacyStateUpdate", "BM_PlainTimeAdvance");
} // namespace
