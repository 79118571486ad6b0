// 1,000 humanoid Animators (the procedural rig walked by the frame run's controller, feet IK on)
// through whole harness frames: the controller step, both output passes, the avatar steps and
// the event walk. µs per Animator with the avatar steps in the four-lane form and in the plain
// scalar form ("lane_speedup": the scalar frame's time over the lane frame's, both measured in
// this run), then one job per Animator on 0, 1, 3 and 7 workers ("speedup" against the inline
// lane run), and the heap allocations per Animator per frame outside "TempJobAlloc" after warm-up.
// The waiting thread runs jobs too, so W workers make W + 1 threads. "threads_busy" is the
// processor time of the whole process over the wall time: on a loaded machine whose scheduler
// shares processors between sessions rather than threads, it stays far below W + 1 and the
// speed-up with it, which is the machine and not the frame. "overflow_allocations" counts the job
// allocations per frame that found "TempJobAlloc" full and went to the overflow heap, whose lock
// and page faults serialise the workers: it should be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorHarness.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kHarnessHumanoids = 1000;

struct SharedClips
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AnimationSet* clips = nullptr;
    std::unique_ptr<BuiltController> controller;

    SharedClips()
    {
        std::string error;
        clips = CreateAnimationSet(2, blobs);
        const std::vector<HarnessCurve> curves[2] = {AnimCoreIdleCurves(), AnimCoreWalkCurves()};
        for (uint32_t i = 0; i < 2; ++i)
        {
            clips->m_Clips[i].m_Clip = BuildHarnessClip(curves[i], true, blobs, error);
            clips->m_Clips[i].m_ClipIndex = int32_t(i);
        }
        controller = std::make_unique<BuiltController>(AnimCoreLocoController(true), blobs);
    }
};

struct HumanoidAnimator
{
    HumanoidAvatar avatar;
    ChainedBlobAllocator blobs{kMemAnimation};
    std::unique_ptr<AnimatorHarness> harness;

    HumanoidAnimator(SharedClips& shared, bool scalar, float speed)
    {
        AnimatorHarnessSetup setup;
        setup.controller = &shared.controller->Constant();
        setup.clips = shared.clips;
        SetHarnessHumanoid(setup, avatar);
        setup.scalarAvatarSteps = scalar;
        harness = std::make_unique<AnimatorHarness>(setup, blobs);
        harness->Driver().SetFloat(AnimCoreNameId("Speed"), speed);
        // The driver's mixers log their calls for the tests; a benchmark frame must not grow it.
        harness->Driver().Mixer(0, 0).m_Logging = false;
    }
};

SharedClips& Shared()
{
    static SharedClips shared;
    return shared;
}

using Crowd = std::vector<std::unique_ptr<HumanoidAnimator>>;

Crowd& Humanoids(bool scalar)
{
    static Crowd crowds[2];
    Crowd& crowd = crowds[scalar ? 1 : 0];
    if (crowd.empty())
        for (uint32_t i = 0; i < kHarnessHumanoids; ++i)
            crowd.push_back(std::make_unique<HumanoidAnimator>(Shared(), scalar, 0.5f + 0.5f * float(i % 7) / 6.0f));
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

double g_HarnessLaneNanoseconds = 0.0;
double g_HarnessScalarNanoseconds = 0.0;

void BM_HarnessHumanoidFrames(benchmark::State& state)
{
    const bool scalar = state.range(0) != 0;
    Crowd& crowd = Humanoids(scalar);
    for (int warm = 0; warm < 3; ++warm)
        for (unsigned i = 0; i < kHarnessHumanoids; ++i)
            HarnessStepJob(&crowd, i);
    g_HarnessOtherAllocations = 0;
    SetAllocationCountHook(&CountHarnessOtherAllocations);
    const double start = HarnessNanoseconds();
    for (auto _ : state)
        for (unsigned i = 0; i < kHarnessHumanoids; ++i)
            HarnessStepJob(&crowd, i);
    const double perFrame = (HarnessNanoseconds() - start) / double(state.iterations());
    SetAllocationCountHook(nullptr);
    (scalar ? g_HarnessScalarNanoseconds : g_HarnessLaneNanoseconds) = perFrame;
    state.counters["us_per_animator"] = perFrame / 1000.0 / kHarnessHumanoids;
    state.counters["allocations"] = double(g_HarnessOtherAllocations) / double(state.iterations()) / kHarnessHumanoids;
    if (scalar && g_HarnessLaneNanoseconds > 0.0)
        state.counters["lane_speedup"] = perFrame / g_HarnessLaneNanoseconds;
}
// Lane first: the scalar run reports the ratio.
BENCHMARK(BM_HarnessHumanoidFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HarnessHumanoidFramesAsJobs(benchmark::State& state)
{
    Crowd& crowd = Humanoids(false);
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Animator Harness Jobs", "Animator Harness Worker", workers);
    g_HarnessOverflowAllocations = 0;
    SetAllocationCountHook(&CountHarnessOverflowAllocations);
    const double start = HarnessNanoseconds();
    const double processorStart = HarnessNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, HarnessStepJob, &crowd, kHarnessHumanoids);
        SyncFence(fence);
    }
    const double wall = HarnessNanoseconds() - start;
    const double processor = HarnessNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - processorStart;
    SetAllocationCountHook(nullptr);
    const double perFrame = wall / double(state.iterations());
    if (workers > 0)
        DestroyJobQueue();
    state.counters["us_per_animator"] = perFrame / 1000.0 / kHarnessHumanoids;
    state.counters["overflow_allocations"] = double(g_HarnessOverflowAllocations.load()) / double(state.iterations());
    state.counters["threads_busy"] = wall > 0.0 ? processor / wall : 0.0;
    if (g_HarnessLaneNanoseconds > 0.0)
        state.counters["speedup"] = g_HarnessLaneNanoseconds / perFrame;
}
BENCHMARK(BM_HarnessHumanoidFramesAsJobs)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
