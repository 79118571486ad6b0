// Loading an animator controller whose blob takes about 5 MB of stored bytes (the binary read into
// a new controller, then ApplyLoadedState's check, clip links and binding set) against a memcpy of
// the same bytes into new memory ("x_memcpy", aim at most 4); and building the binding set of 100
// clips of 200 float curves each against a std::sort of the same 20,000 binding hashes
// ("x_sort"); and an override controller's rebuild of its binding set over those 100 clips (each
// swapped for another of them) against the build a plain controller makes of its clip list
// ("x_plain", aim at most 1.2), heap allocations per build counted. The peers run in the same
// program, so the ratios compare one machine with itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Animation/Clips/Tests/StoredMuscleClip.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideController.h"
// The controller is made by the state machine tests' builder; its source is compiled here, as the
// module's test objects already claim the file for their batches in this build folder.
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.cpp"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/TransferReadCorruption.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// 12,000 states of two transitions and a two-leaf 1D tree each: about 5 MB stored.
constexpr uint32_t kStateCount = 12000;
// Together 100 clips of 200 curves give the 20,000 bindings that both the set build and the sort
// peer work on. The set checks below compare m_ClipCount with this constant.
constexpr uint32_t kClipCount = 100;
constexpr uint32_t kCurvesPerClip = 200;

// Builds the description in plain vectors; ControllerBytes turns it into a blob and stores it. The
// sizes follow from kStateCount: 12,000 states, 24,000 transitions and 36,000 tree nodes.
ControllerBuild LargeController()
{
    ControllerBuild build;
    build.parameters = {{1, 1, 0.0f}, {2, 9, 0.0f}};
    StateMachineBuild machine;
    for (uint32_t s = 0; s < kStateCount; ++s)
    {
        StateBuild state;
        state.state.nameId = s;
        NodeDescription root;
        root.parameterId = 1;
        // The children are indices into the motion's node list, which is filled below as {root, a,
        // b}, so 1 is a and 2 is b. Changing the order of that list means changing these numbers
        // too.
        root.children = {1, 2};
        root.thresholds = {0.0f, 1.0f};
        NodeDescription a;
        // Neighbouring states use overlapping pairs out of four clips: state 2 blends clips 2 and
        // 3, state 3 blends clips 3 and 0. The indices stay below 4, the length of the clip list
        // ControllerBytes gives the controller.
        a.clip = int32_t(s % 4);
        NodeDescription b;
        b.clip = int32_t((s + 1) % 4);
        state.motions = {MotionDescription{{root, a, b}}};
        machine.states.push_back(state);
        for (uint32_t t = 0; t < 2; ++t)
        {
            TransitionBuild transition;
            transition.from = int32_t(s);
            // The two transitions lead to the next state and the one after it. The remainder wraps
            // the end round: state 11,999 goes to states 0 and 1, so no destination falls outside
            // the machine.
            transition.transition.destination = (s + 1 + t) % kStateCount;
            transition.conditions = {{3, 1, 0.5f}};
            machine.transitions.push_back(transition);
        }
    }
    build.stateMachines = {machine};
    return build;
}

AnimatorController* NewController()
{
    return static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
}

// Returns the stored form of the large controller, made on the first call and kept for the rest of
// the program. That first call creates and destroys a controller object, so the object model must
// be set up before it; later calls just return the same vector.
const std::vector<uint8_t>& ControllerBytes()
{
    static const std::vector<uint8_t> s_Bytes = [] {
        ChainedBlobAllocator arena(kMemTempAlloc);
        // The arena is declared before the built controller that takes it, so it is destroyed
        // after it.
        BuiltController built(LargeController(), arena);
        AnimatorController* controller = NewController();
        controller->SetName("Large");
        controller->SetControllerConstant(&built.Constant(), 0);
        // Four entries of ID 0 fill the clip list, so the clip indices 0 to 3 in the states are in
        // range although no clip object stands behind them. The load benchmark therefore measures
        // the links without real clips.
        for (uint32_t c = 0; c < 4; ++c)
            controller->EditAnimationClips().push_back(0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The writer and the transfer live in their own scope, and Finish runs before it
            // closes, so the bytes are complete when they are copied out below.
            MemoryCacheWriter target(bytes);
            BinaryStreamWriteTransfer transfer;
            transfer.Init(0, -2, 0).Init(target);
            transfer.TransferRoot(*controller, "AnimatorController");
            transfer.GetCache().Finish();
        }
        DestroyObjectInstance(controller);
        // The stored size, as a file holds it: the blob's bytes reserve its first block.
        std::vector<uint8_t> stored(bytes.begin(), bytes.end());
        const uint32_t size = uint32_t(stored.size());
        // Overwrites the four bytes at offset 12 of the copy with the total size, in the machine's
        // own byte order. The offset is tied to the layout the binary writer produces, so a change
        // to the fields before the blob would move it.
        std::memcpy(stored.data() + 12, &size, 4);
        return stored;
    }();
    return s_Bytes;
}

// The model is set up just for the possible first call of ControllerBytes and torn down before the
// loop. The reference stays valid after that, because the bytes sit in a static std::vector and
// not in an engine object.
void BM_ControllerBlobCopy(benchmark::State& state)
{
    // The stored controller is written once, by whichever benchmark runs first.
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    const std::vector<uint8_t>& bytes = ControllerBytes();
    TearDownObjectModelForTest();
    for (auto _ : state)
    {
        // The target is allocated anew in each iteration because the load also fills new memory.
        // The uninitialized resize keeps a clearing pass out of the peer's time, which would
        // flatter the ratio.
        dynamic_array<uint8_t> copy(kMemTempAlloc);
        copy.resize_uninitialized(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ControllerBlobCopy)->Unit(benchmark::kMillisecond);

// Times creation, read and ApplyLoadedState as one unit. The two error checks keep a failed load,
// which could end early, from being reported as a fast one.
void BM_ControllerBlobLoad(benchmark::State& state)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    const std::vector<uint8_t>& stored = ControllerBytes();
    // The reader takes a dynamic_array, so the stored bytes are copied over once, outside the
    // timed loop.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    std::memcpy(bytes.data(), stored.data(), stored.size());
    for (auto _ : state)
    {
        AnimatorController* controller = NewController();
        {
            MemoryCacheReader source(bytes);
            BinaryStreamReadTransfer transfer;
            BlockCacheReader& reader = transfer.Init(0, kMemDefault);
            reader.Init(source, 0, bytes.size());
            transfer.TransferRoot(*controller, "AnimatorController");
            if (TransferReadWasCorrupt(transfer))
                state.SkipWithError("the controller read found its bytes corrupt");
        }
        // Runs after the transfer has gone out of scope, on a controller whose fields are all
        // read. It stays inside the timing, since the check and the binding set are part of what
        // loading costs.
        controller->ApplyLoadedState(0);
        if (controller->GetControllerConstant(true) == nullptr)
            state.SkipWithError("the controller was refused");
        // Destruction is left out of the time but still happens in each iteration; otherwise every
        // pass would leave another 5 MB controller behind.
        state.PauseTiming();
        DestroyObjectInstance(controller);
        state.ResumeTiming();
    }
    state.counters["stored_bytes"] = double(stored.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
    TearDownObjectModelForTest();
}
BENCHMARK(BM_ControllerBlobLoad)->Unit(benchmark::kMillisecond);

// Filled by MakeBoundClips with one hash per binding, and sorted in copies by the sort peer. It is
// cleared on each call, so it holds 20,000 entries however often the benchmarks are run.
std::vector<uint32_t> g_BindingHashes;

// Makes real clips by the route a stored one takes: a StoredMuscleClip is filled by hand, written
// to bytes and read back into a new AnimationClip. The object model must be set up, and the caller
// destroys the returned clips before tearing it down.
std::vector<AnimationClip*> MakeBoundClips()
{
    // The fixed seed makes each call produce the same paths, so the sort peer and the builds see
    // equal data from run to run.
    std::mt19937 random(7);
    std::vector<AnimationClip*> clips;
    g_BindingHashes.clear();
    for (uint32_t c = 0; c < kClipCount; ++c)
    {
        StoredMuscleClip stored(kMemTempAlloc);
        // The Clip is placed in the stored clip's own blob memory, which lasts until the end of
        // this loop pass; by then its contents have been written out and read back.
        Clip* curves = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
        stored.muscle->m_Clip = curves;
        // One frame of 200 curves needs 1 * 200 samples, which is the length of the sample array
        // allocated below. The value deltas likewise take one entry per curve.
        curves->m_DenseClip.m_FrameCount = 1;
        curves->m_DenseClip.m_CurveCount = kCurvesPerClip;
        curves->m_DenseClip.m_SampleRate = 30.0f;
        AllocateBlobArray(curves->m_DenseClip.m_SampleArray, kCurvesPerClip, stored.blobs);
        AllocateBlobArray(stored.muscle->m_ValueArrayDelta, kCurvesPerClip, stored.blobs);
        for (uint32_t b = 0; b < kCurvesPerClip; ++b)
        {
            // Half the properties are shared with other clips, as the clips of one character's
            // controller share most of theirs.
            GenericBinding binding;
            // An even b gives the same path and attribute in all the clips, an odd b a random
            // path. So the 20,000 bindings hold at most 100 + 100 * 100 = 10,100 different pairs,
            // and the builder has duplicates to merge.
            binding.path = (b % 2 == 0) ? b : uint32_t(random());
            binding.attribute = 0x1000u + b;
            binding.typeID = 23;
            stored.bindings.genericBindings.push_back(binding);
            // The attributes stay below 65,536, so multiplying by 65,537 repeats them in both
            // halves: for b = 4, 0x1004 becomes 0x10041004, and XOR with path 4 gives 0x10041000.
            g_BindingHashes.push_back(binding.path ^ (binding.attribute * 65537u));
        }
        // The type tree describes the layout of the stored clip, and the type-checked read below
        // is given its root. Tree, write and read must agree on the type and the root name, so
        // they are made from the same object.
        TypeTree tree(kMemTempAlloc);
        TypeTreeBuildTransfer build;
        build.Init(&tree, 0, &stored, int32_t(sizeof(stored)));
        build.TransferRoot(stored, "AnimationClip");
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter target(bytes);
            BinaryStreamWriteTransfer transfer;
            transfer.Init(0, -2, 0).Init(target);
            transfer.TransferRoot(stored, "AnimationClip");
            transfer.GetCache().Finish();
        }
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        MemoryCacheReader source(bytes);
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        reader.Init(source, 0, bytes.size());
        transfer.TransferRoot(*clip, "AnimationClip");
        // Ends the reader while the byte buffer and the source it reads from are still alive.
        reader.End();
        clips.push_back(clip);
    }
    return clips;
}

// The clips are made for their side effect of filling g_BindingHashes; the loop itself does not
// touch them.
void BM_SetBindingsSortPeer(benchmark::State& state)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    std::vector<AnimationClip*> clips = MakeBoundClips();
    std::vector<uint32_t> hashes;
    for (auto _ : state)
    {
        // Starts each pass from the unsorted list. Sorting in place would hand every later pass
        // sorted input, a different and usually cheaper job.
        hashes = g_BindingHashes;
        std::sort(hashes.begin(), hashes.end());
        benchmark::DoNotOptimize(hashes.data());
    }
    for (AnimationClip* clip : clips)
        DestroyObjectInstance(clip);
    TearDownObjectModelForTest();
}
BENCHMARK(BM_SetBindingsSortPeer)->Unit(benchmark::kMicrosecond);

void BM_SetBindingsBuild(benchmark::State& state)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    std::vector<AnimationClip*> clips = MakeBoundClips();
    // Checked before the loop, so that clips without a muscle clip do not turn the build into a
    // measurement of little or no work.
    for (AnimationClip* clip : clips)
        if (clip->GetMuscleClip() == nullptr)
            state.SkipWithError("a clip was refused its muscle clip");
    ChainedBlobAllocator arena(kMemTempAlloc);
    for (auto _ : state)
    {
        AnimationSetBindings* set = BuildAnimationSetBindings(clips.data(), clips.size(), arena);
        if (set == nullptr || set->curveMaps == nullptr || set->curveMaps->m_ClipCount != kClipCount)
            state.SkipWithError("the set was not built");
        benchmark::DoNotOptimize(set);
        state.PauseTiming();
        // Frees the set's memory with the clock stopped. The set pointer is dead from here on,
        // which is why the checks come first.
        arena.Release();
        state.ResumeTiming();
    }
    for (AnimationClip* clip : clips)
        DestroyObjectInstance(clip);
    TearDownObjectModelForTest();
}
BENCHMARK(BM_SetBindingsBuild)->Unit(benchmark::kMicrosecond);

// One state with one motion is enough here: the benchmarks using this controller time the binding
// set of its clip list, not its state machine.
ControllerBuild OneStateController()
{
    StateBuild state;
    state.motions = {ClipMotion(0)};
    StateMachineBuild machine;
    machine.states = {state};
    ControllerBuild build;
    build.stateMachines = {machine};
    return build;
}

// A plain controller of one tiny state machine over the 100 bound clips, and the IDs of its clips.
struct OverriddenClips
{
    // Members are initialized in the order they are declared: the clips first, then the arena,
    // then the built controller that needs the arena. The object model must already be set up, as
    // both the clips and the controller are engine objects.
    std::vector<AnimationClip*> clips;
    ChainedBlobAllocator arena{kMemTempAlloc};
    BuiltController built{OneStateController(), arena};
    AnimatorController* controller = NewController();
    dynamic_array<int32_t> ids{kMemTempAlloc};

    OverriddenClips() : clips(MakeBoundClips())
    {
        controller->SetControllerConstant(&built.Constant(), 0);
        for (AnimationClip* clip : clips)
        {
            controller->EditAnimationClips().push_back(clip->GetInstanceID());
            ids.push_back(clip->GetInstanceID());
        }
    }
    // The controller goes before the clips it lists. The built constant and its arena are members,
    // so they are released after this body has run.
    ~OverriddenClips()
    {
        DestroyObjectInstance(controller);
        for (AnimationClip* clip : clips)
            DestroyObjectInstance(clip);
    }
};

void BM_PlainControllerSetBuild(benchmark::State& state)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    {
        // The inner scope destroys the fixture's engine objects before the object model is torn
        // down.
        OverriddenClips fixture;
        LabelBlobAllocator heap(kMemBaseObject);
        // A first build and destroy outside the count takes any one-time allocations, so the
        // second one shows what a repeated build costs.
        DestroyAnimationSetBindings(BuildAnimationSetBindingsFromReferences(fixture.ids.data(), fixture.ids.size(), heap), heap);
        const uint64_t before = GetThreadAllocationCount();
        DestroyAnimationSetBindings(BuildAnimationSetBindingsFromReferences(fixture.ids.data(), fixture.ids.size(), heap), heap);
        state.counters["allocations_per_build"] = double(GetThreadAllocationCount() - before);
        for (auto _ : state)
        {
            AnimationSetBindings* set = BuildAnimationSetBindingsFromReferences(fixture.ids.data(), fixture.ids.size(), heap);
            if (set == nullptr || set->curveMaps == nullptr || set->curveMaps->m_ClipCount != kClipCount)
                state.SkipWithError("the set was not built");
            benchmark::DoNotOptimize(set);
            // The destroy is timed along with the build, and must use the same allocator that
            // built the set.
            DestroyAnimationSetBindings(set, heap);
        }
    }
    TearDownObjectModelForTest();
}
BENCHMARK(BM_PlainControllerSetBuild)->Unit(benchmark::kMicrosecond);

void BM_OverrideControllerSetRebuild(benchmark::State& state)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    {
        OverriddenClips fixture;
        auto* overrides = static_cast<AnimatorOverrideController*>(
            CreateObjectOfType(AnimatorOverrideController::GetClassTypeRecord()));
        overrides->SetController(fixture.controller->GetInstanceID());
        // Each clip is replaced by its neighbour, and the last by the first: 0 by 1, 99 by 0. The
        // result is the same 100 clips in another order, so the rebuild has as much to bind as the
        // plain build.
        for (size_t i = 0; i < fixture.ids.size(); ++i)
            overrides->SetClip(fixture.ids[i], fixture.ids[(i + 1) % fixture.ids.size()], false);
        overrides->RebuildCaches();
        const uint64_t before = GetThreadAllocationCount();
        overrides->RebuildCaches();
        state.counters["allocations_per_build"] = double(GetThreadAllocationCount() - before);
        for (auto _ : state)
        {
            overrides->RebuildCaches();
            // The pointer is fetched again after each rebuild, and the set stays with the override
            // controller; it is not destroyed here.
            const AnimationSetBindings* set = overrides->GetAnimationSetBindings();
            if (set == nullptr || set->curveMaps == nullptr || set->curveMaps->m_ClipCount != kClipCount)
                state.SkipWithError("the set was not built");
            benchmark::DoNotOptimize(set);
        }
        // The override controller goes first, while the controller and clips it refers to still
        // exist.
        DestroyObjectInstance(overrides);
    }
    TearDownObjectModelForTest();
}
BENCHMARK(BM_OverrideControllerSetRebuild)->Unit(benchmark::kMicrosecond);

// The constants exist so that the registrations run at program start, before main. The names are
// plain text and must match the benchmark functions: a renamed benchmark still compiles here but
// its ratio no longer finds it. The measured benchmark comes first, its peer second.
[[maybe_unused]] const bool kOverrideRatio =
    BenchmarkTimesReporter::RegisterCpuRatio("BM_OverrideControllerSetRebuild", "BM_PlainControllerSetBuild");
[[maybe_unused]] const bool kLoadRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_ControllerBlobLoad", "BM_ControllerBlobCopy");
[[maybe_unused]] const bool kSetRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_SetBindingsBuild", "BM_SetBindingsSortPeer");
} // namespace
