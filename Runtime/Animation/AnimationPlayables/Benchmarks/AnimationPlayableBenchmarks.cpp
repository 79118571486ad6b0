// A thousand Animators, each a graph of real animation playables over a 50-bone layout (a layer
// mixer: layer 0 a mixer of two clip playables, layer 1 a clip playable at weight 0.5 over the
// first 25 bones), through one frame of both output passes: ms per frame inline and as one job per
// Animator on 0, 1, 3 and 7 workers, against a straight loop that samples the same clips and
// blends the same arrays on one thread ("ratio ... / BM_StraightLoop", aim at most 1.5 on one
// worker; "speedup" against the inline run, aim near-linear), and the heap allocations per
// Animator per frame outside "TempJobAlloc" after warm-up ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
constexpr uint32_t kAnimators = 1000;
constexpr uint32_t kBones = 50;
// Three position components per bone, 150 curves in all; rotations and scales have no curves.
constexpr uint32_t kCurves = kBones * 3;
constexpr uint32_t kMaskedBones = 25;
constexpr float kLayerWeight = 0.5f;

// A clip whose 150 curves move the 50 bones' positions: two keys each, seeded per clip.
struct BenchClip
{
    Clip* clip = nullptr;
    ClipMuscleConstant* muscle = nullptr;
    AnimationSetClip setClip;
    std::vector<int16_t> positions, unbound;

    // Builds the streamed clip first, then the muscle constant that refers to it, then the
    // bindings that map each bone to its curves. The blobs come from the caller's allocator, which
    // therefore has to outlive the clip.
    BenchClip(ChainedBlobAllocator& blobs, float seed)
    {
        clip = CreateClip(blobs);
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(kCurves, kCurves * 2);
        for (uint32_t c = 0; c < kCurves; ++c)
        {
            AnimationCurveFloat curve;
            // The seed sets both ends: with seed 0.1, curve 10 runs from 1.0 at time 0 to 10.1 at
            // time 1.
            curve.GetKeys().push_back(Keyframe<float>(0.0f, seed * float(c), 1.0f, 1.0f));
            curve.GetKeys().push_back(Keyframe<float>(1.0f, seed + float(c), 0.0f, 0.0f));
            // The keys were pushed straight into the curve's array, so anything it cached about
            // them has to be dropped before the curve is read.
            curve.InvalidateCache();
            AddStreamedFloatCurve(*builder, int32_t(c), curve);
        }
        WriteStreamedClip(*builder, clip->m_StreamedClip, blobs);
        DestroyStreamedClipBuilder(builder);
        muscle = CreateClipMuscleConstant(blobs);
        muscle->m_Clip.Set(clip);
        muscle->m_LoopTime = true;
        // A position binding names the curve of x, with y and z on the two that follow: bone 7 is
        // bound to curve 21 and so uses 21, 22 and 23.
        for (uint32_t b = 0; b < kBones; ++b)
            positions.push_back(int16_t(b * 3));
        // -1 means no curve. One array of 50 entries can serve all the unbound kinds, because the
        // layout has 50 bones and just two floats.
        unbound.assign(kBones, -1);
        ClipValueBindings& bindings = setClip.m_Bindings;
        // The bindings point into this object's own vectors, so those must neither grow nor go
        // away while a playable uses the clip.
        bindings.m_PositionBindings = positions.data();
        bindings.m_QuaternionBindings = bindings.m_EulerBindings = bindings.m_RotationOrders = bindings.m_ScaleBindings =
            unbound.data();
        bindings.m_FloatBindings = unbound.data();
        bindings.m_IntBindings = unbound.data();
        setClip.m_Clip = muscle;
        setClip.m_CurveCount = int32_t(kCurves);
    }
};

struct Shared
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    std::unique_ptr<BenchClip> clips[3];
    SkeletonMaskElement maskElements[kMaskedBones];
    SkeletonMask mask;

    Shared()
    {
        // Position, rotation and scale for each bone in turn, then two floats: 152 values.
        std::vector<uint32_t> types;
        for (uint32_t b = 0; b < kBones; ++b)
            types.insert(types.end(), {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale});
        types.insert(types.end(), {kValueTypeFloat, kValueTypeFloat});
        values = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), blobs);
        // The three values of a bone share one ID: values 21 to 23 get 1007, the ID of bone 7. The
        // two floats both get 1050, which no mask element uses.
        for (uint32_t i = 0; i < values->m_ValueArray.m_Count; ++i)
            values->m_ValueArray[i].m_ID = 1000 + i / 3;
        defaults = CreateValueArray(*values, blobs);
        for (uint32_t k = 0; k < 3; ++k)
            clips[k] = std::make_unique<BenchClip>(blobs, 0.1f * float(k + 1));
        // The IDs match those given to the values above, 1000 to 1024, which limits the masked
        // layer to the first 25 bones.
        for (uint32_t b = 0; b < kMaskedBones; ++b)
            maskElements[b] = SkeletonMaskElement{1000 + b, 1.0f};
        mask.m_Count = kMaskedBones;
        // The mask points at the array inside this object, so a Shared must stay where it was
        // built.
        mask.m_Data.Set(maskElements);
    }
};

// One Animator's private state, used by the playable passes and the straight loop alike. The
// output, memory and sample caches belong to it alone, so jobs for different Animators write to
// different places.
struct GraphAnimator
{
    AnimationPlayable* root = nullptr;
    AnimationClipPlayable* clips[3] = {};
    float weight = 0.5f;
    double time = 0.0;
    ChainedBlobAllocator blobs{kMemAnimation};
    AvatarOutput output;
    AvatarInput input;
    AvatarMemory memory;
    AnimatorRootMotionResults results;
    AnimatorEvaluationSettings settings;
    AnimatorOutputEntry entry;
    AnimatorOutputJob job;
    // The straight loop's own state: a sample cache and values per clip, and its output.
    ClipSampleCache* caches[3] = {};
    std::vector<float> sampled[3];
    std::vector<BlobFloat4> loopPositions;
};

// Owns the graph, the shared clips and the Animators. While it lives its manager is the current
// one, and the former one is put back at the end.
struct Crowd
{
    PlayableGraphManager* manager = nullptr;
    PlayableGraphManager* previous = nullptr;
    PlayableGraph* graph = nullptr;
    Shared shared;
    std::vector<std::unique_ptr<GraphAnimator>> animators;

    Crowd()
    {
        // Placement new into engine memory, which is why the destructor calls
        // ~PlayableGraphManager itself and then frees the block under the same label.
        void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
        manager = new (block) PlayableGraphManager();
        previous = SetCurrentPlayableGraphManager(manager);
        graph = manager->CreateGraphRecord();
        // Weights run from 0.2 to about 0.765 and times from 0 to 0.30, inside the one-second
        // clips. Animator 20, for instance, gets 0.2 + 0.6 * 3 / 17, about 0.306, and time 0.20.
        for (uint32_t i = 0; i < kAnimators; ++i)
            animators.push_back(Make(0.2f + 0.6f * float(i % 17) / 17.0f, 0.01 * double(i % 31)));
    }

    std::unique_ptr<GraphAnimator> Make(float weight, double time)
    {
        auto a = std::make_unique<GraphAnimator>();
        a->weight = weight;
        a->time = time;
        auto* layers = CreatePlayable<AnimationLayerMixerPlayable>(*graph);
        auto* mixer = CreatePlayable<AnimationMixerPlayable>(*graph);
        for (uint32_t k = 0; k < 3; ++k)
        {
            a->clips[k] = CreatePlayable<AnimationClipPlayable>(*graph);
            a->clips[k]->SetClip(&shared.clips[k]->setClip);
            a->caches[k] = CreateClipSampleCache(*shared.clips[k]->clip, a->blobs);
            a->sampled[k].resize(kCurves);
        }
        // The input ports have to exist before Connect can use them.
        layers->SetInputCount(2);
        mixer->SetInputCount(2);
        graph->Connect(mixer, layers, 0, 0);
        graph->Connect(a->clips[2], layers, 0, 1);
        graph->Connect(a->clips[0], mixer, 0, 0);
        graph->Connect(a->clips[1], mixer, 0, 1);
        // The two weights add up to 1, so the mixer has no remainder to fill from the defaults.
        mixer->SetInputWeight(0, weight);
        mixer->SetInputWeight(1, 1.0f - weight);
        layers->SetInputWeight(0, 1.0f);
        layers->SetInputWeight(1, kLayerWeight);
        layers->SetLayerMasks(1, HumanPoseMaskFull(), &shared.mask);
        a->root = layers;
        AvatarOutputCreateValues(a->output, true, *shared.values, a->blobs);
        a->input.deltaTime = 1.0f / 30.0f;
        a->settings.values = shared.values;
        a->settings.defaultValues = shared.defaults;
        // The entry gets the address of the version kept in the slot together with the version as
        // it is now. The address lies in the slot and not in this local handle, so it stays good
        // after the return.
        const PlayableHandle handle = a->root->Handle();
        a->entry = AnimatorOutputEntry{1.0f, a->root, reinterpret_cast<const uint32_t*>(&handle.m_Slot->m_Version), handle.m_Version};
        // The job holds pointers to members of the same GraphAnimator. They survive the growth of
        // the animators vector, since that moves the unique_ptrs and not the objects.
        a->job.outputs = &a->entry;
        a->job.outputCount = 1;
        a->job.settings = &a->settings;
        a->job.input = &a->input;
        a->job.memory = &a->memory;
        a->job.output = &a->output;
        a->job.results = &a->results;
        a->loopPositions.resize(kBones);
        return a;
    }

    // The graph goes first, while the Animators and clips its playables refer to still exist. The
    // shared data goes last, as a member destroyed after this body.
    ~Crowd()
    {
        manager->DestroyGraph(graph->Handle());
        manager->ProcessGraphCommands();
        animators.clear();
        manager->~PlayableGraphManager();
        FreeMemory(manager, kMemDirector);
        SetCurrentPlayableGraphManager(previous);
    }
};

Crowd& TheCrowd()
{
    // Built on the first call and then shared by all the benchmarks, which keeps the set-up out of
    // their timed loops.
    static Crowd crowd;
    return crowd;
}

void EvaluateJob(void* data, unsigned index)
{
    // The index picks the Animator, so no two jobs of one frame touch the same playables or
    // output.
    GraphAnimator& a = *static_cast<Crowd*>(data)->animators[index];
    // The same time is set on each frame instead of advancing, so every iteration samples the same
    // point of the clips.
    for (AnimationClipPlayable* clip : a.clips)
        clip->SetTime(a.time);
    AnimatorEvaluateRootMotionOutputs(a.job);
    AnimatorEvaluatePoseOutputs(a.job);
}

// The peer: the same three samples and the same blend of the same arrays, by hand: positions
// from the samples, rotations and scales (which no curve animates) blended from the defaults as
// the mixer and the layer do, rotations normalised.
void StraightLoop(Crowd& crowd, GraphAnimator& a)
{
    // The time goes in without wrapping, which holds because it stays between 0 and 0.30 in clips
    // one second long.
    for (uint32_t k = 0; k < 3; ++k)
        SampleClip(*crowd.shared.clips[k]->clip, float(a.time), *a.caches[k], a.sampled[k].data());
    const ValueArray& defaults = *crowd.shared.defaults;
    ValueArray& out = *a.output.values;
    const float w = a.weight;
    for (uint32_t b = 0; b < kBones; ++b)
    {
        const float* p0 = &a.sampled[0][b * 3];
        const float* p1 = &a.sampled[1][b * 3];
        BlobFloat4 p{w * p0[0] + (1.0f - w) * p1[0], w * p0[1] + (1.0f - w) * p1[1], w * p0[2] + (1.0f - w) * p1[2], 0.0f};
        const BlobFloat4& dq = defaults.m_Quaternions[b];
        const BlobFloat4& ds = defaults.m_Scales[b];
        // Both inputs give the same default, so the sum returns it up to rounding, at the cost of
        // a real blend.
        BlobFloat4 q{dq.x * w + dq.x * (1.0f - w), dq.y * w + dq.y * (1.0f - w), dq.z * w + dq.z * (1.0f - w),
            dq.w * w + dq.w * (1.0f - w)};
        BlobFloat4 s{ds.x * w + ds.x * (1.0f - w), ds.y * w + ds.y * (1.0f - w), ds.z * w + ds.z * (1.0f - w), 0.0f};
        // The layer step moves the blend halfway to the third clip: 2 against 6 becomes 2 + (6 -
        // 2) * 0.5 = 4. Bones 25 to 49 keep the mixer's result.
        if (b < kMaskedBones)
        {
            const float* p2 = &a.sampled[2][b * 3];
            p.x += (p2[0] - p.x) * kLayerWeight;
            p.y += (p2[1] - p.y) * kLayerWeight;
            p.z += (p2[2] - p.z) * kLayerWeight;
            q.x += (dq.x - q.x) * kLayerWeight;
            q.y += (dq.y - q.y) * kLayerWeight;
            q.z += (dq.z - q.z) * kLayerWeight;
            q.w += (dq.w - q.w) * kLayerWeight;
            s.x += (ds.x - s.x) * kLayerWeight;
            s.y += (ds.y - s.y) * kLayerWeight;
            s.z += (ds.z - s.z) * kLayerWeight;
        }
        // The division needs a default rotation that is not all zero.
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        a.loopPositions[b] = p;
        out.m_Quaternions[b] = BlobFloat4{q.x / n, q.y / n, q.z / n, q.w / n};
        out.m_Scales[b] = s;
    }
}

double Nanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // A double holds whole nanoseconds exactly up to 2^53, about 104 days on this clock.
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// A plain counter, enough because the hook is installed just around the inline loop, which runs
// the passes on the calling thread.
uint64_t g_OtherAllocations = 0;
void CountOtherAllocations(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc)
        ++g_OtherAllocations;
}

// Time per frame of the last inline run, or 0 when it has not run, for example because a filter
// left it out; the job benchmark then reports no speedup.
double g_InlineNanoseconds = 0.0;

void BM_StraightLoop(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    for (auto _ : state)
        for (auto& a : crowd.animators)
            StraightLoop(crowd, *a);
    // Makes the results count as used, so the compiler cannot drop the work that wrote them.
    benchmark::DoNotOptimize(crowd.animators[0]->loopPositions.data());
}
BENCHMARK(BM_StraightLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayablePassesInline(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    // Warm-up: the first pass allocates every playable's evaluation memory.
    for (unsigned i = 0; i < kAnimators; ++i)
        EvaluateJob(&crowd, i);
    // Reset after the warm-up, so that only allocations of the steady state are counted.
    g_OtherAllocations = 0;
    SetAllocationCountHook(&CountOtherAllocations);
    const double start = Nanoseconds();
    for (auto _ : state)
        for (unsigned i = 0; i < kAnimators; ++i)
            EvaluateJob(&crowd, i);
    const double perPass = (Nanoseconds() - start) / double(state.iterations());
    SetAllocationCountHook(nullptr);
    g_InlineNanoseconds = perPass;
    // Per frame and per Animator: 5000 allocations in 10 frames give 5000 / 10 / 1000 = 0.5.
    state.counters["allocations"] = double(g_OtherAllocations) / double(state.iterations()) / kAnimators;
}
BENCHMARK(BM_PlayablePassesInline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayablePassesAsJobs(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    const int32_t workers = int32_t(state.range(0));
    // With 0 workers no queue is created. The queue is set up before the clock starts and taken
    // down after it is read, so neither is part of the speedup.
    if (workers > 0)
        CreateJobQueue("Animation Playable Jobs", "Animation Playable Worker", workers);
    const double start = Nanoseconds();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, EvaluateJob, &crowd, kAnimators);
        // Each frame waits for its jobs, because the next one schedules work on the same
        // Animators.
        SyncFence(fence);
    }
    const double perPass = (Nanoseconds() - start) / double(state.iterations());
    if (workers > 0)
        DestroyJobQueue();
    // Above 1 means faster than inline: 8 ms inline against 2 ms here gives 4.
    if (g_InlineNanoseconds > 0.0)
        state.counters["speedup"] = g_InlineNanoseconds / perPass;
}
// Real time matters here: the CPU time of the calling thread would miss what the workers do.
BENCHMARK(BM_PlayablePassesAsJobs)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Registered during static initialisation, before main runs. The && registers the second ratio
// only if the first registration returned true.
const bool g_Ratios = BenchmarkTimesReporter::RegisterRatio("BM_PlayablePassesAsJobs/1", "BM_StraightLoop") &&
    BenchmarkTimesReporter::RegisterRatio("BM_PlayablePassesInline", "BM_StraightLoop");

class AnimationPlayableBenchmarksReporter final : public BenchmarkTimesReporter
{
    void PrintRatios() override {}
};
} // namespace

int main(int argc, char** argv)
{
    (void)g_Ratios;
    return RunEngineBenchmarks<AnimationPlayableBenchmarksReporter>(argc, argv);
}
