/*
 * Steps a thousand controllers through ninety frames, first in a plain loop and then as jobs, and
 * expects the written-out controller memories to match byte for byte. The copies share one
 * controller constant, one clip table and one allocator, while each has a driver of its own, so
 * the job for index k may change only driver k. Reset rebuilds the drivers and therefore has to
 * run while no job is under way.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"

namespace
{
constexpr uint32_t kConcurrentCopies = 1000;
constexpr uint32_t kConcurrentFrames = 90;
constexpr uint32_t kConcurrentSpeed = 1, kConcurrentJump = 2;

// Idle, a 1D Move tree on Speed and a Jump from any state on a trigger, as the trace fixture.
ControllerBuild ConcurrentLocomotion()
{
    ControllerBuild build;
    build.parameters = {{kConcurrentSpeed, kValueTypeFloat, 0.0f}, {kConcurrentJump, kValueTypeTrigger, 0.0f}};
    StateMachineBuild machine;
    StateBuild idle, move, jump;
    idle.state.nameId = 1;
    idle.motions = {ClipMotion(0)};
    move.state.nameId = 2;
    MotionDescription tree;
    NodeDescription root;
    root.parameterId = kConcurrentSpeed;
    root.children = {1, 2};
    root.thresholds = {0.0f, 1.0f};
    NodeDescription walk, run;
    walk.clip = 1;
    run.clip = 2;
    tree.nodes = {root, walk, run};
    move.motions = {tree};
    jump.state.nameId = 3;
    jump.motions = {ClipMotion(3)};
    machine.states = {idle, move, jump};
    TransitionBuild toMove, toIdle, toJump, land;
    toMove.from = 0;
    toMove.transition.destination = 1;
    toMove.transition.duration = 0.25f;
    // Mode 3 passes above the threshold and mode 4 below it. The speeds that Run sets start at
    // 0.25 and pass this one; its final 0 passes the one back to Idle.
    toMove.conditions = {{3, kConcurrentSpeed, 0.1f}};
    toIdle.from = 1;
    toIdle.transition.destination = 0;
    toIdle.transition.duration = 0.25f;
    toIdle.conditions = {{4, kConcurrentSpeed, 0.1f}};
    toJump.from = -1;
    toJump.transition.destination = 2;
    toJump.transition.duration = 0.1f;
    toJump.conditions = {{1, kConcurrentJump, 0.0f}};
    land.from = 2;
    land.transition.destination = 0;
    land.transition.duration = 0.2f;
    // Without a condition, the exit time alone ends the jump, at 0.9 of its 1.2 s clip.
    land.transition.hasExitTime = true;
    land.transition.exitTime = 0.9f;
    machine.transitions = {toMove, toIdle, toJump, land};
    build.stateMachines.push_back(machine);
    return build;
}

struct ConcurrentCopies
{
    // Members are destroyed in reverse order, so the drivers go first and the allocator last. Each
    // driver is built on the constant, the clip table and the allocator above it.
    CountingBlobAllocator blobs;
    // Indexed by clip number: Idle, walk, run, jump. Walk and run differ in length, so the speed
    // parameter affects the timing of Move as well as its weights.
    TestClips clips{blobs, {2.0f, 1.0f, 0.75f, 1.2f}};
    BuiltController controller{ConcurrentLocomotion(), blobs};
    std::vector<std::unique_ptr<ControllerDriver>> drivers;

    void Reset()
    {
        // New drivers rather than rewound ones, so nothing from the previous run can carry over
        // into the next comparison.
        drivers.clear();
        for (uint32_t k = 0; k < kConcurrentCopies; ++k)
        {
            drivers.push_back(std::make_unique<ControllerDriver>(controller.Constant(), clips.set, blobs));
            drivers.back()->Prepare();
        }
    }

    // Each copy its own script: speed changes and jumps at frames drawn from its index.
    void Run(uint32_t k)
    {
        ControllerDriver& driver = *drivers[k];
        for (uint32_t f = 0; f < kConcurrentFrames; ++f)
        {
            // Speed is set in frames 5 to 24, the jump in 30 to 69 and the stop in 70, so the
            // order is the same for every copy. Copy 123 sets speed 0.373 in frame 8, jumps in
            // frame 33 and adds 0.0006 s to each step.
            if (f == 5 + k % 20)
                driver.SetFloat(kConcurrentSpeed, 0.25f + 0.001f * static_cast<float>(k % 700));
            if (f == 30 + k % 40)
                driver.SetBool(kConcurrentJump, true);
            if (f == 70)
                driver.SetFloat(kConcurrentSpeed, 0.0f);
            driver.Step(1.0f / 30.0f + 0.0001f * static_cast<float>(k % 13));
        }
    }

    // Joins the memories in index order, so a given copy occupies the same place in two results as
    // long as their sizes agree. Call it only after the jobs have finished.
    std::vector<uint8_t> Memories()
    {
        std::vector<uint8_t> bytes;
        for (auto& driver : drivers)
        {
            dynamic_array<uint8_t> block(kMemTempAlloc);
            WriteControllerMemoryBlob(driver->Memory(), block);
            bytes.insert(bytes.end(), block.begin(), block.end());
        }
        return bytes;
    }
};

// The user data must be the ConcurrentCopies, which has to stay alive until the fence has been
// synced.
void RunConcurrentCopy(void* userData, uint32_t index)
{
    static_cast<ConcurrentCopies*>(userData)->Run(index);
}
} // namespace

TEST(StateMachineConcurrency, ControllersSteppedOnWorkersGiveTheInlineMemories)
{
    ConcurrentCopies copies;
    copies.Reset();
    for (uint32_t k = 0; k < kConcurrentCopies; ++k)
        copies.Run(k);
    const std::vector<uint8_t> inlineMemories = copies.Memories();
    for (int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        copies.Reset();
        // With 0 workers no queue is created, so scheduling without one is covered too.
        if (workers > 0)
            CreateJobQueue("State Machine Test Jobs", "State Machine Worker", workers);
        JobFence fence;
        ScheduleJobForEach(fence, RunConcurrentCopy, &copies, kConcurrentCopies);
        // Waits for every copy before the queue is destroyed and the memories are read.
        SyncFence(fence);
        if (workers > 0)
            DestroyJobQueue();
        const std::vector<uint8_t> memories = copies.Memories();
        // The sizes are compared first because memcmp reads the same number of bytes from both
        // buffers.
        if (memories.size() == inlineMemories.size())
        {
            EXPECT_EQ(std::memcmp(memories.data(), inlineMemories.data(), memories.size()), 0);
        }
        else
        {
            ADD_FAILURE() << "the memories differ in size";
        }
    }
    copies.drivers.clear();
}
