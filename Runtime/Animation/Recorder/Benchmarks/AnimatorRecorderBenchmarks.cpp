// Recording one Animator frame (its avatar memory and the memory of a two-layer controller, laid
// out by the blob writer into two blocks of the Animator's label) against a plain copy of the same
// bytes into blocks allocated the same way: "ratio" is the recorder's time over the copy's (aim
// at most 1.5). A ring of 600 frames, so the ring's frees are part of every frame after warm-up.
// The program starts the memory manager itself.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Recorder/AnimatorRecorder.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr int32_t kRingFrames = 600;
double g_CopyNanoseconds = 0.0;

struct RecordedAnimator
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ControllerBuild build;
    std::unique_ptr<BuiltController> controller;
    ControllerMemory* memory = nullptr;
    AvatarMemory avatar;

    RecordedAnimator()
    {
        build.parameters = {{1, kValueTypeFloat, 0.5f}, {2, kValueTypeTrigger, 0.0f}, {3, kValueTypeInt, 2.0f}};
        StateMachineBuild machine;
        for (uint32_t i = 0; i < 6; ++i)
        {
            StateBuild state;
            state.name = "S";
            state.state.nameId = 100 + i;
            state.motions = {ClipMotion(i % 2)};
            machine.states.push_back(state);
        }
        build.stateMachines = {machine, machine};
        controller = std::make_unique<BuiltController>(build, blobs);
        memory = CreateControllerMemory(controller->Constant(), blobs);
    }
    ~RecordedAnimator() { DestroyControllerMemory(memory, blobs); }
};

RecordedAnimator& Animator()
{
    static RecordedAnimator animator;
    return animator;
}

double Nanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The peer: the same two contiguous blocks copied with memcpy into blocks of the same label,
// the oldest pair freed as the ring turns.
void BM_CopyOfTheFrameBytes(benchmark::State& state)
{
    RecordedAnimator& animator = Animator();
    dynamic_array<uint8_t> controllerBytes(kMemDynamicArray);
    WriteControllerMemoryBlob(*animator.memory, controllerBytes);
    std::vector<void*> ring(size_t(kRingFrames) * 2, nullptr);
    size_t slot = 0;
    const double start = Nanoseconds();
    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
            if (ring[slot + size_t(k)] != nullptr)
                FreeMemory(ring[slot + size_t(k)], kMemAnimation);
        void* avatar = AllocateMemory(sizeof(AvatarMemory), 16, kMemAnimation);
        std::memcpy(avatar, &animator.avatar, sizeof(AvatarMemory));
        void* controller = AllocateMemory(controllerBytes.size(), 16, kMemAnimation);
        std::memcpy(controller, controllerBytes.data(), controllerBytes.size());
        ring[slot] = avatar;
        ring[slot + 1] = controller;
        slot = (slot + 2) % ring.size();
        benchmark::DoNotOptimize(controller);
    }
    g_CopyNanoseconds = (Nanoseconds() - start) / double(state.iterations());
    for (void* block : ring)
        if (block != nullptr)
            FreeMemory(block, kMemAnimation);
    state.counters["bytes"] = double(sizeof(AvatarMemory) + controllerBytes.size());
}
BENCHMARK(BM_CopyOfTheFrameBytes);

void BM_RecorderFrame(benchmark::State& state)
{
    RecordedAnimator& animator = Animator();
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Init(kRingFrames);
    for (int i = 0; i < kRingFrames; ++i)
        recorder.RecordFrame(animator.avatar, animator.memory, 1.0f / 60.0f);
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    const double start = Nanoseconds();
    for (auto _ : state)
        recorder.RecordFrame(animator.avatar, animator.memory, 1.0f / 60.0f);
    const double perFrame = (Nanoseconds() - start) / double(state.iterations());
    // Two blocks a frame are the recording itself; the blob writer's own stack comes from the
    // thread's temporary allocator.
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore) / double(state.iterations());
    if (g_CopyNanoseconds > 0.0)
        state.counters["ratio"] = perFrame / g_CopyNanoseconds;
}
BENCHMARK(BM_RecorderFrame);
} // namespace

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
