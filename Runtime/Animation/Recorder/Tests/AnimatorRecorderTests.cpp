/*
 * Exercises AnimatorRecorder through its public calls: recording into a ring or an unbounded list,
 * seeking, and comparing what comes back. Most cases record avatar memories that carry their own
 * number, so a frame found by Seek names itself through its pivot weight, and frame n of an
 * untouched recording is timed (n - 1) * 0.5. The last case runs a real two-machine controller and
 * compares whole blocks byte by byte. The fixture measures the live bytes of kMemAnimation around
 * each test, so a recorder must live and die inside the test body.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Recorder/AnimatorRecorder.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Searched for inside the captured log text, so it has to match the recorder's message letter for
// letter, spelling included.
constexpr const char* kRecorderClampWarning =
    "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.";
constexpr const char* kRecorderNotInitialised = "Could not record Animator. Frame allocation has failed.";

// The machines differ on purpose: the first has two states joined by a transition, the second a
// single state, so a copy that mixed up the two machine records would not compare equal.
ControllerBuild RecorderTwoMachineController()
{
    ControllerBuild build;
    build.parameters = {{1, kValueTypeFloat, 0.75f}, {2, kValueTypeTrigger, 0.0f}};
    StateMachineBuild one;
    one.states = {ClipState("A", 0, 100), ClipState("B", 1, 200)};
    one.transitions = {Transition(0, 1, {{1, 2, 0}}, 0.5f)};
    StateMachineBuild two;
    two.states = {ClipState("C", 2, 300)};
    build.stateMachines = {one, two};
    return build;
}

// An avatar memory whose pivot x tells the frames apart.
AvatarMemory RecorderAvatarNumbered(float n)
{
    // Small whole numbers are exact in a float, which lets the tests compare the weight with
    // EXPECT_EQ.
    AvatarMemory memory;
    memory.m_Pivot = BlobFloat3{n, 2.0f * n, 0.0f};
    memory.m_PivotWeight = n;
    return memory;
}

class AnimatorRecorderTest : public testing::Test
{
protected:
    void SetUp() override { m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation); }
    void TearDown() override
    {
        // Runs after the test body has returned, so the destructors of its local recorders have
        // already given back their frames; whatever still counts here was leaked.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "a frame block was not freed";
    }
    // Records frames numbered 1 … count, dt 0.5 apart, without a controller.
    void RecordNumbered(AnimatorRecorder& recorder, int count)
    {
        for (int n = 1; n <= count; ++n)
        {
            // The source dies at the end of each turn, so later checks can only succeed on the
            // recorder's own copy. The first delta does not count: five frames are timed 0, 0.5,
            // 1.0, 1.5 and 2.0.
            AvatarMemory memory = RecorderAvatarNumbered(float(n));
            recorder.RecordFrame(memory, nullptr, 0.5f);
        }
    }
    int64_t m_AnimationBytes = 0;
};

TEST_F(AnimatorRecorderTest, EveryTimeIsMinusOneUntilAFrameIsRecorded)
{
    AnimatorRecorder recorder(kMemAnimation);
    EXPECT_EQ(recorder.GetFrameCount(), -1);
    EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
    EXPECT_EQ(recorder.GetStopTime(), -1.0f);
    recorder.Init(4);
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
    AnimatorRecorder::SeekResult empty = recorder.Seek(1.0f);
    EXPECT_EQ(empty.avatarMemory, nullptr);
    EXPECT_EQ(empty.controllerMemory, nullptr);
    // An empty Seek answers with a default SeekResult, whose time is 0, not the -1 that the time
    // getters give.
    EXPECT_EQ(empty.time, 0.0f);
}

TEST_F(AnimatorRecorderTest, RecordingBeforeInitWarnsAndStoresNothing)
{
    AnimatorRecorder recorder(kMemAnimation);
    LogCapture capture;
    RecordNumbered(recorder, 2);
    // Each refused frame warns by itself: two calls, two warnings.
    EXPECT_EQ(capture.CountContaining(kRecorderNotInitialised), 2u);
    EXPECT_EQ(recorder.GetRecordedFrameCount(), 0);
    EXPECT_EQ(recorder.Seek(0.0f).avatarMemory, nullptr);
    EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
}

TEST_F(AnimatorRecorderTest, FrameCountsAreClampedOrUnbounded)
{
    struct Case
    {
        int32_t requested;
        int32_t frameCount;
        size_t warnings;
    };
    // Exactly 10000 is still within the limit and stays silent, while 20000 and the largest
    // int32_t are cut to 10000 with one warning. A negative request is stored as 0, so that -1
    // keeps meaning "before Init".
    for (const Case& c : std::initializer_list<Case>{{20000, 10000, 1}, {10000, 10000, 0}, {3, 3, 0}, {0, 0, 0},
             {-7, 0, 0}, {std::numeric_limits<int32_t>::max(), 10000, 1}})
    {
        AnimatorRecorder recorder(kMemAnimation);
        LogCapture capture;
        recorder.Init(c.requested);
        EXPECT_EQ(recorder.GetFrameCount(), c.frameCount) << c.requested;
        EXPECT_EQ(capture.CountContaining(kRecorderClampWarning), c.warnings) << c.requested;
    }

    // Unbounded keeps every frame.
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Init(0);
    RecordNumbered(recorder, 25);
    EXPECT_EQ(recorder.GetRecordedFrameCount(), 25);
    EXPECT_EQ(recorder.GetStartTime(), 0.0f);
    // The 25th frame comes 24 steps of 0.5 after the first, which makes 12.
    EXPECT_EQ(recorder.GetStopTime(), 12.0f);
}

TEST_F(AnimatorRecorderTest, AFullRingKeepsTheNewestFrames)
{
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Init(3);
    RecordNumbered(recorder, 5);
    EXPECT_EQ(recorder.GetRecordedFrameCount(), 3);
    // Frames 3 to 5: the first frame is timed 0, each later one 0.5 after the one before.
    EXPECT_EQ(recorder.GetStartTime(), 1.0f);
    EXPECT_EQ(recorder.GetStopTime(), 2.0f);
    EXPECT_EQ(recorder.GetCurrentTime(), 2.0f);
    // Frames 1 and 2 were overwritten, so a time before the start falls back to frame 3, the
    // oldest one left.
    EXPECT_EQ(recorder.Seek(-1.0f).avatarMemory->m_PivotWeight, 3.0f);

    // Init discards the recording and starts over.
    recorder.Init(2);
    EXPECT_EQ(recorder.GetRecordedFrameCount(), 0);
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
    RecordNumbered(recorder, 1);
    // The clock starts over as well: the new first frame is timed 0 and does not continue from the
    // old stop time of 2.0.
    EXPECT_EQ(recorder.GetStartTime(), 0.0f);
}

TEST_F(AnimatorRecorderTest, SeekChoosesTheLastFrameNotLaterThanTheTime)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A wrapped ring (frames 3 … 6 of 6 at times 1.0 … 2.5) and an unbounded list (frames 1 … 4
    // at 0 … 1.5): the walk from the first frame must wrap the same way it records.
    struct Case
    {
        float time;
        float ringFrame;
        float listFrame;
    };
    // Six frames in four slots: 5 and 6 replace 1 and 2, so the oldest frame, 3, lies in the
    // middle of the storage and a walk in time order has to pass the end of the array.
    AnimatorRecorder ring(kMemAnimation);
    ring.Init(4);
    RecordNumbered(ring, 6);
    AnimatorRecorder list(kMemAnimation);
    list.Init(0);
    RecordNumbered(list, 4);
    // Worked case 2.49: the ring holds 1.0, 1.5, 2.0 and 2.5, so the answer is 2.0, frame 5; the
    // list ends at 1.5, so it is frame 4. NaN must give the last frame. Since every comparison
    // with NaN is false, the walk has to stop on "next frame is later" and not go on while "next
    // frame is not later".
    for (const Case& c : std::initializer_list<Case>{{-kInf, 3, 1}, {-0.5f, 3, 1}, {0.0f, 3, 1}, {0.25f, 3, 1},
             {1.0f, 3, 3}, {1.25f, 3, 3}, {1.5f, 4, 4}, {2.49f, 5, 4}, {2.5f, 6, 4}, {9.0f, 6, 4}, {kInf, 6, 4},
             {std::nanf(""), 6, 4}})
    {
        AnimatorRecorder::SeekResult fromRing = ring.Seek(c.time);
        ASSERT_NE(fromRing.avatarMemory, nullptr);
        EXPECT_EQ(fromRing.avatarMemory->m_PivotWeight, c.ringFrame) << "ring at " << c.time;
        EXPECT_EQ(fromRing.time, (c.ringFrame - 1.0f) * 0.5f) << "ring at " << c.time;
        // Seek also moves the current frame, which is where the next RecordFrame would continue.
        EXPECT_EQ(ring.GetCurrentTime(), fromRing.time);
        AnimatorRecorder::SeekResult fromList = list.Seek(c.time);
        ASSERT_NE(fromList.avatarMemory, nullptr);
        EXPECT_EQ(fromList.avatarMemory->m_PivotWeight, c.listFrame) << "list at " << c.time;
    }
}

TEST_F(AnimatorRecorderTest, RecordingAfterASeekContinuesFromTheSoughtFrame)
{
    // Both storage kinds are tried; a ring of 8 is not full after five frames, so the dropped
    // frames here are due to the seek and not to overwriting.
    for (int32_t frames : {0, 8})
    {
        AnimatorRecorder recorder(kMemAnimation);
        recorder.Init(frames);
        RecordNumbered(recorder, 5);
        // Makes frame 2 current. The next frame is timed 0.5 + 0.25 = 0.75 and frames 3 to 5 are
        // discarded, leaving 1, 2 and the new one.
        recorder.Seek(0.5f);
        AvatarMemory next = RecorderAvatarNumbered(9.0f);
        recorder.RecordFrame(next, nullptr, 0.25f);
        EXPECT_EQ(recorder.GetStopTime(), 0.75f) << frames;
        EXPECT_EQ(recorder.GetRecordedFrameCount(), 3) << frames;
        // A time far past the end would reveal an old frame still linked behind the new one.
        EXPECT_EQ(recorder.Seek(100.0f).avatarMemory->m_PivotWeight, 9.0f) << frames;
    }
}

TEST_F(AnimatorRecorderTest, AFrameRestoresBothMemoriesBitForBitAndAsksForARebind)
{
    StateMachineRig rig(RecorderTwoMachineController());
    AnimatorRecorder recorder(kMemAnimation);
    recorder.Init(0);
    std::vector<std::vector<uint8_t>> expected;
    std::vector<AvatarMemory> avatars;
    for (int step = 0; step < 4; ++step)
    {
        rig.driver->Step(0.1f);
        if (step == 1)
            rig.driver->SetBool(2, true);
        AvatarMemory avatar = RecorderAvatarNumbered(float(step));
        avatar.m_AvatarX.t = BlobFloat3{0.1f * float(step), 0.0f, 0.0f, 0.0f};
        recorder.RecordFrame(avatar, &rig.driver->Memory(), 0.1f);
        avatars.push_back(avatar);

        // What the Animator gets back: the blob writer's copy with every machine told to rebind.
        ControllerMemory& memory = rig.driver->Memory();
        // The flags are raised in the live controller memory only to build the expected bytes.
        // They are saved first and put back below, or the rig's next Step would see a rebind that
        // nobody asked for.
        std::vector<bool> resets;
        for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
        {
            resets.push_back(memory.GetStateMachineMemory(i)->m_ResetPlayableGraph);
            memory.GetStateMachineMemory(i)->m_ResetPlayableGraph = true;
        }
        dynamic_array<uint8_t> block(kMemDynamicArray);
        BlobWriteTransfer writer;
        ASSERT_TRUE(writer.Init(block, 0, -2));
        writer.WriteRoot(memory, 8);
        // Copied out because the block and its writer last for this step only.
        expected.emplace_back(block.begin(), block.end());
        for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
            memory.GetStateMachineMemory(i)->m_ResetPlayableGraph = resets[i];
    }

    // Jumps back and then forward, so restoring a frame cannot depend on the one sought before.
    for (int step : {2, 0, 3})
    {
        // Frames are timed 0, 0.1, 0.2 and 0.3. The extra 0.01 keeps rounding in the summed times
        // from selecting the frame before: step 2 seeks about 0.21 and gets the one at 0.2.
        AnimatorRecorder::SeekResult frame = recorder.Seek(0.1f * float(step) + 0.01f);
        ASSERT_NE(frame.controllerMemory, nullptr);
        // Up to the padding, which the copy zeroes and a stack record leaves as it was.
        EXPECT_EQ(std::memcmp(frame.avatarMemory, &avatars[size_t(step)], offsetof(AvatarMemory, m_SkeletonPoseOutputReady) + 1), 0) << step;
        // The two blocks lie at different addresses, so equal bytes also show that the records
        // refer to each other without absolute pointers.
        EXPECT_EQ(std::memcmp(frame.controllerMemory, expected[size_t(step)].data(), expected[size_t(step)].size()), 0)
            << step;
        // The copy is used in place: its records lie inside its own block.
        const ControllerMemory& copy = *frame.controllerMemory;
        ASSERT_EQ(copy.m_StateMachineCount, 2u);
        for (uint32_t i = 0; i < copy.m_StateMachineCount; ++i)
        {
            EXPECT_TRUE(copy.GetStateMachineMemory(i)->m_ResetPlayableGraph);
            const uint8_t* at = reinterpret_cast<const uint8_t*>(copy.GetStateMachineMemory(i));
            const uint8_t* begin = reinterpret_cast<const uint8_t*>(&copy);
            // Strictly above the start, as the root record itself sits there. A copy that still
            // referred to the Animator's live memory would fail here.
            EXPECT_TRUE(at > begin && at < begin + expected[size_t(step)].size());
        }
    }
}
} // namespace
