// 5,000 generic Animators (30 transforms and 2 floats in their value layout, two outputs each at
// weights 0.6 and 0.4) through one frame of both output passes: µs per Animator, inline and as one
// job per Animator on 0, 1, 3 and 7 workers ("speedup" against the inline run, aim near-linear),
// with the heap allocations per Animator per frame outside "TempJobAlloc" after warm-up
// ("allocations", aim 0). The outputs' playables write every transform and float, so each pass
// blends the whole layout. The program starts the memory manager itself.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr uint32_t kAnimators = 5000;
// With three values per transform and two floats, the layout has 30 × 3 + 2 = 92 values.
constexpr uint32_t kTransforms = 30;

// Writes every value of the layout, and a velocity in the root-motion pass.
class WritingPlayable final : public AnimatorOutputPlayable
{
public:
    // The flag is set here because no binding step runs in this program.
    explicit WritingPlayable(float seed) : m_Seed(seed) { SetFlags(kBound); }
    void EvaluatePose(const AnimatorEvaluationSettings&, AnimatorPassContext&, AnimatorNodeResult& target) override { Write(target); }
    void EvaluateRootMotion(const AnimatorEvaluationSettings&, AnimatorPassContext&, AnimatorNodeResult& target) override
    {
        Write(target);
        target.output->rootMotion->velocity = BlobFloat4{m_Seed, 0.0f, m_Seed, 0.0f};
        target.output->hasRootMotion = 1;
    }

private:
    // One loop over the positions also indexes the quaternions and scales, so the layout must have
    // equally many of all three, as GenericAnimator builds it.
    void Write(AnimatorNodeResult& target) const
    {
        ValueArray& values = *target.output->values;
        ValueArrayMask& mask = *target.output->valueMask;
        for (uint32_t i = 0; i < values.m_Positions.size(); ++i)
        {
            // The seed makes the values differ between playables: with seed 0.05, transform 3 gets
            // x = 3.05.
            values.m_Positions[i] = BlobFloat4{m_Seed + float(i), 0.0f, 0.0f, 0.0f};
            values.m_Quaternions[i] = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
            values.m_Scales[i] = BlobFloat4{1.0f, 1.0f, 1.0f, 0.0f};
            mask.m_Positions[i] = mask.m_Quaternions[i] = mask.m_Scales[i] = 1;
        }
        for (uint32_t i = 0; i < values.m_Floats.size(); ++i)
        {
            values.m_Floats[i] = m_Seed * float(i);
            mask.m_Floats[i] = 1;
        }
    }
    float m_Seed;
};

// One Animator with all the records its job points at. The job and entries hold raw pointers to
// sibling members, so an instance must stay at its address once constructed.
struct GenericAnimator
{
    // Declared first, so it is destroyed after the members below it.
    ChainedBlobAllocator blobs{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AvatarOutput output;
    AvatarInput input;
    AvatarMemory memory;
    AnimatorEvaluationSettings settings;
    AnimatorRootMotionResults results;
    std::unique_ptr<WritingPlayable> first, second;
    // Both entries point at this counter and carry a copy of its value. Nothing here changes it,
    // so the two stay equal.
    uint32_t slotVersion = 10;
    AnimatorOutputEntry entries[2];
    AnimatorOutputJob job;

    explicit GenericAnimator(float seed)
    {
        std::vector<uint32_t> types;
        for (uint32_t i = 0; i < kTransforms; ++i)
            types.insert(types.end(), {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale});
        types.insert(types.end(), {kValueTypeFloat, kValueTypeFloat});
        // The constant comes first: the default values and the output's values are both laid out
        // from it.
        values = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), blobs);
        defaults = CreateValueArray(*values, blobs);
        AvatarOutputCreateValues(output, true, *values, blobs);
        settings.values = values;
        settings.defaultValues = defaults;
        settings.rootPositionIndex = settings.rootRotationIndex = settings.rootScaleIndex = 0;
        settings.gravityWeightIndex = 1;
        settings.rootTransform = true;
        settings.hasRootMotion = true;
        input.deltaTime = 1.0f / 30.0f;
        first = std::make_unique<WritingPlayable>(seed);
        // Half the seed gives the two outputs different values to blend, except where the seed is
        // 0.
        second = std::make_unique<WritingPlayable>(seed * 0.5f);
        entries[0] = AnimatorOutputEntry{0.6f, first.get(), &slotVersion, slotVersion};
        entries[1] = AnimatorOutputEntry{0.4f, second.get(), &slotVersion, slotVersion};
        job.outputs = entries;
        job.outputCount = 2;
        job.settings = &settings;
        job.input = &input;
        job.memory = &memory;
        job.output = &output;
        job.results = &results;
    }
};

// Built on the first call and shared by both benchmarks, which call it before starting their
// clocks. The unique_ptrs keep each animator in place while the vector grows.
std::vector<std::unique_ptr<GenericAnimator>>& Animators()
{
    static std::vector<std::unique_ptr<GenericAnimator>> animators = [] {
        std::vector<std::unique_ptr<GenericAnimator>> made;
        // The seeds repeat every 97 animators, from 0 to 0.096: animator 100 gets 0.003.
        for (uint32_t i = 0; i < kAnimators; ++i)
            made.push_back(std::make_unique<GenericAnimator>(0.001f * float(i % 97)));
        return made;
    }();
    return animators;
}

// `data` is the address of the whole vector and `index` picks the animator. Jobs with different
// indices work on different records, so they need no lock between them.
void EvaluateJob(void* data, unsigned index)
{
    GenericAnimator& animator = *(*static_cast<std::vector<std::unique_ptr<GenericAnimator>>*>(data))[index];
    AnimatorEvaluateRootMotionOutputs(animator.job);
    AnimatorEvaluatePoseOutputs(animator.job);
}

// The monotonic clock isn't moved by changes to the system time, so differences between two
// readings hold.
double Nanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// A plain integer, not an atomic: its hook is installed only around the inline loop, when no job
// queue of this program is running.
uint64_t g_OtherAllocations = 0;
void CountOtherAllocations(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc)
        ++g_OtherAllocations;
}

// Stays 0 until the inline benchmark has run; the job benchmark then leaves out its "speedup"
// counter.
double g_InlineNanoseconds = 0.0;

void BM_OutputPassesInline(benchmark::State& state)
{
    auto& animators = Animators();
    // One untimed frame for each animator, so that first-use allocations fall before the count is
    // reset. The index comes from the element's offset in the vector.
    for (auto& a : animators)
        EvaluateJob(&animators, unsigned(&a - animators.data()));
    g_OtherAllocations = 0;
    SetAllocationCountHook(&CountOtherAllocations);
    const double start = Nanoseconds();
    for (auto _ : state)
        for (unsigned i = 0; i < kAnimators; ++i)
            EvaluateJob(&animators, i);
    // Time for one frame of the whole crowd. If that is 10 ms, the counter below gives 10,000,000
    // / 1000 / 5000 = 2 µs per Animator.
    const double perPass = (Nanoseconds() - start) / double(state.iterations());
    // Removed before the counters are filled in, since inserting them may allocate and would be
    // counted too.
    SetAllocationCountHook(nullptr);
    g_InlineNanoseconds = perPass;
    state.counters["us_per_animator"] = perPass / 1000.0 / kAnimators;
    state.counters["allocations"] = double(g_OtherAllocations) / double(state.iterations()) / kAnimators;
}
BENCHMARK(BM_OutputPassesInline)->Unit(benchmark::kMillisecond);

void BM_OutputPassesAsJobs(benchmark::State& state)
{
    auto& animators = Animators();
    const int32_t workers = int32_t(state.range(0));
    // The queue is created before the clock starts and destroyed after it is read, so thread
    // start-up stays out of the result and the next run can create a queue of its own size.
    if (workers > 0)
        CreateJobQueue("Animator Output Jobs", "Animator Output Worker", workers);
    const double start = Nanoseconds();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, EvaluateJob, &animators, kAnimators);
        // Waiting inside the iteration keeps frames apart: without it, two frames' jobs could work
        // on the same animator at once.
        SyncFence(fence);
    }
    const double perPass = (Nanoseconds() - start) / double(state.iterations());
    if (workers > 0)
        DestroyJobQueue();
    state.counters["us_per_animator"] = perPass / 1000.0 / kAnimators;
    // Above 1 is faster than inline: 10 ms inline against 2.5 ms here gives 4.
    if (g_InlineNanoseconds > 0.0)
        state.counters["speedup"] = g_InlineNanoseconds / perPass;
}
// Registered after the inline benchmark, whose time it divides by. Real time is used because the
// calling thread's processor time would miss the work done on the workers.
BENCHMARK(BM_OutputPassesAsJobs)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // Stored before benchmark::Initialize, which removes the flags it recognises from argv.
    StoreCommandLine(argc, argv);
    // The allocators must be up before any animator is made; Animators() builds them on first use,
    // not during static initialisation, which keeps that order.
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
