// 1,000 humanoid Animators (the procedural rig, feet IK on, two layers over four clips: the frame
// run's locomotion and an upper-body layer at half weight) and 5,000 generic ones (30 transforms
// and 2 floats in their value layout, two clips rotating every transform) through whole harness
// frames: the controller step, both output passes, the avatar steps and the event walk. µs per
// Animator with the avatar steps in the four-lane form and in the plain scalar form
// ("lane_speedup": the scalar frame's time over the lane frame's, both measured in this run; a
// generic Animator has no avatar steps, and its passes have one form only), then one job per
// Animator on 0, 1, 3 and 7 workers ("speedup" against the inline lane run of the same crowd),
// and the heap allocations per Animator per frame outside "TempJobAlloc" after warm-up.
// The waiting thread runs jobs too, so W workers make W + 1 threads. "threads_busy" is the
// processor time of the whole process over the wall time: on a loaded machine whose scheduler
// shares processors between sessions rather than threads, it stays far below W + 1 and the
// speed-up with it, which is the machine and not the frame. "overflow_allocations" counts the job
// allocations per frame that found "TempJobAlloc" full and went to the overflow heap, whose lock
// and page faults serialise the workers: it should be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <string>
#include <memory>
#include <vector>

#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorHarness.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kHarnessHumanoids = 1000;
constexpr uint32_t kHarnessGenerics = 5000;
constexpr uint32_t kHarnessGenericTransforms = 30;

struct HarnessSharedClips
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AnimationSet* clips = nullptr;
    std::unique_ptr<BuiltController> controller;
    std::vector<std::vector<NamedCurveValue>> bindings;

    HarnessSharedClips(const std::vector<std::vector<NamedCurve>>& curves, const ControllerBuild& build)
    {
        std::string error;
        const uint32_t count = uint32_t(curves.size());
        clips = CreateAnimationSet(count, blobs);
        bindings.resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            clips->m_Clips[i].m_Clip = BuildNamedCurveClip(curves[i], true, blobs, error, &bindings[i]);
            clips->m_Clips[i].m_ClipIndex = int32_t(i);
        }
        controller = std::make_unique<BuiltController>(build, blobs);
    }
};

// The generic clips: every transform turns about y, the idle a little and the walk further, with
// the first one's position moving forward in the walk.
std::vector<NamedCurve> HarnessGenericCurves(float turn, float forward)
{
    std::vector<NamedCurve> curves;
    for (uint32_t t = 0; t < kHarnessGenericTransforms; ++t)
    {
        const float angle = turn * (1.0f + 0.01f * float(t));
        const std::string at = "rotation:" + std::to_string(t);
        curves.push_back({at + ".y", {0, 0, 0, 0, 0.5f, std::sin(angle), 0, 0, 1, 0, 0, 0}});
        curves.push_back({at + ".w", {0, 1, 0, 0, 0.5f, std::cos(angle), 0, 0, 1, 1, 0, 0}});
    }
    curves.push_back({"position:0.z", {0, 0, forward, forward, 1, forward, forward, forward}});
    curves.push_back({"float:0", {0, 0, 1, 1, 1, 1, 1, 1}});
    return curves;
}

HarnessSharedClips& HumanoidClips()
{
    static HarnessSharedClips shared({AnimCoreIdleCurves(), AnimCoreWalkCurves(), AnimCoreLeanCurves(), AnimCoreLookCurves()},
        AnimCoreTwoLayerController(true));
    return shared;
}

HarnessSharedClips& GenericClips()
{
    static HarnessSharedClips shared({HarnessGenericCurves(0.1f, 0.0f), HarnessGenericCurves(0.6f, 1.5f)}, AnimCoreLocoController(false));
    return shared;
}

struct HarnessAnimator
{
    virtual ~HarnessAnimator() = default;
    std::unique_ptr<AnimatorHarness> harness;
};

struct HumanoidHarnessAnimator final : HarnessAnimator
{
    HumanoidAvatar avatar;
    ChainedBlobAllocator blobs{kMemAnimation};

    HumanoidHarnessAnimator(HarnessSharedClips& shared, bool scalar, float speed)
    {
        AnimatorHarnessSetup setup;
        setup.controller = &shared.controller->Constant();
        setup.clips = shared.clips;
        SetHarnessHumanoid(setup, avatar);
        setup.scalarAvatarSteps = scalar;
        harness = std::make_unique<AnimatorHarness>(setup, blobs);
        harness->Driver().SetFloat(AnimCoreNameId("Speed"), speed);
        harness->Driver().SetFloat(AnimCoreNameId("Lean"), 1.0f - speed);
        // The driver's mixers log their calls for the tests; a benchmark frame must not grow it.
        harness->Driver().Mixer(0, 0).m_Logging = false;
        harness->Driver().Mixer(1, 0).m_Logging = false;
    }
    ~HumanoidHarnessAnimator() override { harness.reset(); }
};

// A generic Animator: no avatar, its value layout and output, the records the passes read.
struct GenericHarnessAnimator final : HarnessAnimator
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    AvatarInput input;
    AvatarMemory memory;
    AvatarOutput output;

    GenericHarnessAnimator(HarnessSharedClips& shared, float speed)
    {
        std::vector<uint32_t> types;
        for (uint32_t i = 0; i < kHarnessGenericTransforms; ++i)
            types.insert(types.end(), {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale});
        types.insert(types.end(), {kValueTypeFloat, kValueTypeFloat});
        values = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), blobs);
        AvatarOutputCreateValues(output, true, *values, blobs);
        AnimatorHarnessSetup setup;
        setup.controller = &shared.controller->Constant();
        setup.clips = shared.clips;
        setup.bindings = shared.bindings;
        setup.input = &input;
        setup.memory = &memory;
        setup.output = &output;
        setup.values = values;
        harness = std::make_unique<AnimatorHarness>(setup, blobs);
        harness->Driver().SetFloat(AnimCoreNameId("Speed"), speed);
        harness->Driver().Mixer(0, 0).m_Logging = false;
    }
    ~GenericHarnessAnimator() override
    {
        harness.reset();
        AvatarOutputDestroyValues(&output, blobs);
        DestroyValueArrayConstant(values, blobs);
    }
};

using Crowd = std::vector<std::unique_ptr<HarnessAnimator>>;

float HarnessCrowdSpeed(uint32_t i)
{
    return 0.5f + 0.5f * float(i % 7) / 6.0f;
}

Crowd& Humanoids(bool scalar)
{
    static Crowd crowds[2];
    Crowd& crowd = crowds[scalar ? 1 : 0];
    if (crowd.empty())
        for (uint32_t i = 0; i < kHarnessHumanoids; ++i)
            crowd.push_back(std::make_unique<HumanoidHarnessAnimator>(HumanoidClips(), scalar, HarnessCrowdSpeed(i)));
    return crowd;
}

Crowd& HarnessGenerics()
{
    static Crowd crowd;
    if (crowd.empty())
        for (uint32_t i = 0; i < kHarnessGenerics; ++i)
            crowd.push_back(std::make_unique<GenericHarnessAnimator>(GenericClips(), HarnessCrowdSpeed(i)));
    return crowd;
}

void HarnessStepJob(void* data, unsigned index)
{
    (*static_cast<Crowd*>(data))[index]->harness->Step(1.0f / 30.0f);
}

double HarnessNanoseconds(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec now;
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

uint64_t g_HarnessOtherAllocations = 0;
void CountHarnessOtherAllocations(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc)
        ++g_HarnessOtherAllocations;
}

// Called from the workers too.
std::atomic<uint64_t> g_HarnessOverflowAllocations{0};
void CountHarnessOverflowAllocations(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempOverflow)
        g_HarnessOverflowAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Per crowd (0 humanoid, 1 generic): the inline lane frame the other runs are measured by.
double g_HarnessLaneNanoseconds[2] = {};
double g_HarnessScalarNanoseconds = 0.0;

Crowd& HarnessCrowdOf(int64_t kind, bool scalar)
{
    return kind == 0 ? Humanoids(scalar) : HarnessGenerics();
}

void BM_HarnessFrames(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    const bool scalar = state.range(1) != 0;
    Crowd& crowd = HarnessCrowdOf(kind, scalar);
    const unsigned count = unsigned(crowd.size());
    for (int warm = 0; warm < 3; ++warm)
        for (unsigned i = 0; i < count; ++i)
            HarnessStepJob(&crowd, i);
    g_HarnessOtherAllocations = 0;
    SetAllocationCountHook(&CountHarnessOtherAllocations);
    const double start = HarnessNanoseconds();
    for (auto _ : state)
        for (unsigned i = 0; i < count; ++i)
            HarnessStepJob(&crowd, i);
    const double perFrame = (HarnessNanoseconds() - start) / double(state.iterations());
    SetAllocationCountHook(nullptr);
    (scalar ? g_HarnessScalarNanoseconds : g_HarnessLaneNanoseconds[kind]) = perFrame;
    state.counters["us_per_animator"] = perFrame / 1000.0 / count;
    state.counters["allocations"] = double(g_HarnessOtherAllocations) / double(state.iterations()) / count;
    if (scalar && g_HarnessLaneNanoseconds[kind] > 0.0)
        state.counters["lane_speedup"] = perFrame / g_HarnessLaneNanoseconds[kind];
}
// {crowd, scalar}: lane first, so that the scalar run reports the ratio.
BENCHMARK(BM_HarnessFrames)->ArgNames({"generic", "scalar"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

void BM_HarnessFramesAsJobs(benchmark::State& state)
{
    const int64_t kind = state.range(0);
    Crowd& crowd = HarnessCrowdOf(kind, false);
    const unsigned count = unsigned(crowd.size());
    const int32_t workers = int32_t(state.range(1));
    if (workers > 0)
        CreateJobQueue("Animator Harness Jobs", "Animator Harness Worker", workers);
    g_HarnessOverflowAllocations = 0;
    SetAllocationCountHook(&CountHarnessOverflowAllocations);
    const double start = HarnessNanoseconds();
    const double processorStart = HarnessNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, HarnessStepJob, &crowd, count);
        SyncFence(fence);
    }
    const double wall = HarnessNanoseconds() - start;
    const double processor = HarnessNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - processorStart;
    SetAllocationCountHook(nullptr);
    const double perFrame = wall / double(state.iterations());
    if (workers > 0)
        DestroyJobQueue();
    state.counters["us_per_animator"] = perFrame / 1000.0 / count;
    state.counters["overflow_allocations"] = double(g_HarnessOverflowAllocations.load()) / double(state.iterations());
    state.counters["threads_busy"] = wall > 0.0 ? processor / wall : 0.0;
    if (g_HarnessLaneNanoseconds[kind] > 0.0)
        state.counters["speedup"] = g_HarnessLaneNanoseconds[kind] / perFrame;
}
BENCHMARK(BM_HarnessFramesAsJobs)
    ->ArgNames({"generic", "workers"})
    ->ArgsProduct({{0, 1}, {0, 1, 3, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
