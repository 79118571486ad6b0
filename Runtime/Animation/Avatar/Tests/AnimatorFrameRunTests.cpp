// One Animator's frames end to end through the harness: a procedural humanoid walked by a
// controller of an idle and a walk, the walk's events fired into a script on the managed runtime,
// a trigger, the recorder, and the output pose against the retarget of the same muscles.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorHarness.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Scripting/AnimationEventFiring.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// TempJobAlloc allocations made on this thread while the hook is installed.
int g_FrameTempJobAllocations = 0;
void CountFrameTempJobAllocations(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempJobAlloc)
        ++g_FrameTempJobAllocations;
}

std::string EventArgumentError(const char* function)
{
    return std::string("Failed to call AnimationEvent ") + function +
           " of class Probe.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, "
           "float, int, enum, Object and AnimationEvent.";
}

std::vector<uint8_t> ControllerMemoryCopy(ControllerMemory& memory)
{
    dynamic_array<uint8_t> block(kMemDynamicArray);
    BlobWriteTransfer writer;
    if (!writer.Init(block, 0, -2))
        return {};
    writer.WriteRoot(memory, 8);
    return std::vector<uint8_t>(block.begin(), block.end());
}

class AnimatorFrameRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeAnimationModule();
        ASSERT_TRUE(m_Scene.Start());
        m_Rig = &m_Scene.MakeGameObject("Rig");
        m_Scene.AddScript(*m_Rig, "Probe");
        TakeBehaviourLog();

        std::string error;
        m_Clips = CreateAnimationSet(2, m_Blobs);
        ASSERT_NE(m_Clips, nullptr);
        const std::vector<HarnessCurve> curves[2] = {AnimCoreIdleCurves(), AnimCoreWalkCurves()};
        for (uint32_t i = 0; i < 2; ++i)
        {
            ClipMuscleConstant* clip = BuildHarnessClip(curves[i], true, m_Blobs, error);
            ASSERT_NE(clip, nullptr) << error;
            m_Clips->m_Clips[i].m_Clip = clip;
            m_Clips->m_Clips[i].m_ClipIndex = int32_t(i);
        }
        m_Controller = std::make_unique<BuiltController>(AnimCoreLocoController(false), m_Blobs);

        AnimatorHarnessSetup setup;
        setup.controller = &m_Controller->Constant();
        setup.clips = m_Clips;
        HarnessClipEvent onStep;
        onStep.time = 0.5f;
        onStep.name = "OnStep";
        onStep.floatParameter = 0.5f;
        HarnessClipEvent onBad;
        onBad.time = 0.75f;
        onBad.name = "OnBad";
        setup.events = {{}, {onStep, onBad}};
        SetHarnessHumanoid(setup, m_Avatar);
        m_Harness = std::make_unique<AnimatorHarness>(setup, m_Blobs);
        m_Harness->onEvent = [this](const HarnessClipEvent& fired, int32_t, float) {
            AnimationEvent event;
            event.time = fired.time;
            event.functionName = fired.name.c_str();
            event.floatParameter = fired.floatParameter;
            event.intParameter = fired.intParameter;
            event.data = fired.stringParameter.c_str();
            FireAnimationEvent(event, *m_Rig->GetTransform(), nullptr, nullptr, nullptr);
        };
    }
    void TearDown() override
    {
        m_Harness.reset();
        m_Controller.reset();
        CleanupAnimationModule();
    }

    const char* State() { return kAnimCoreStates[m_Harness->Driver().StateMachine(0).m_CurrentStateIndex]; }
    float Scale() const { return m_Avatar.set.rig.human.m_Scale; }

    BehaviourTestScene m_Scene;
    GameObject* m_Rig = nullptr;
    HumanoidAvatar m_Avatar;
    ChainedBlobAllocator m_Blobs{kMemAnimation};
    AnimationSet* m_Clips = nullptr;
    std::unique_ptr<BuiltController> m_Controller;
    std::unique_ptr<AnimatorHarness> m_Harness;
};

TEST_F(AnimatorFrameRunTest, TheWalkMovesTheHumanByItsScaleFiresItsEventsAndJumpsOnTheTrigger)
{
    LogCapture capture;
    ASSERT_TRUE(m_Harness->Driver().SetFloat(AnimCoreNameId("Speed"), 1.0f));
    // The first step leaves Idle; the walk then moves 1.5 units a second in the human's own scale.
    float deltaZ = 0.0f;
    for (int step = 1; step <= 31; ++step)
    {
        m_Harness->Step(kAnimCoreStep);
        if (step == 1)
            continue;
        EXPECT_NEAR(m_Harness->Results().deltaPosition.z, 0.05f * Scale(), 1e-5f) << "step " << step;
        deltaZ += m_Harness->Results().deltaPosition.z;
    }
    char line[64];
    std::snprintf(line, sizeof line, "state=%s dz/scale=%.4f", State(), double(deltaZ / Scale()));
    EXPECT_STREQ(line, "state=Move dz/scale=1.5000");
    EXPECT_NEAR(deltaZ / Scale(), 30 * 0.05f, 1e-4f);

    for (int step = 32; step <= 90; ++step)
        m_Harness->Step(kAnimCoreStep);
    const std::string log = TakeBehaviourLog();
    EXPECT_EQ(log, "OnStep count=1 f=0.5 OnStep count=2 f=0.5 OnStep count=3 f=0.5");
    EXPECT_EQ(capture.CountContaining(EventArgumentError("OnBad")), 3u);

    const uint32_t jump = AnimCoreNameId("Jump");
    ASSERT_TRUE(m_Harness->Driver().SetBool(jump, true));
    m_Harness->Step(kAnimCoreStep);
    EXPECT_STREQ(State(), "Jump");
    bool triggered = true;
    ASSERT_TRUE(m_Harness->Driver().GetBool(jump, triggered));
    EXPECT_FALSE(triggered) << "the trigger is consumed by the transition it fired";
}

TEST_F(AnimatorFrameRunTest, TheRecorderClampsItsFramesAndASeekGivesBackThatFramesMemories)
{
    LogCapture capture;
    ASSERT_TRUE(m_Harness->Driver().SetFloat(AnimCoreNameId("Speed"), 1.0f));
    m_Harness->StartRecording(20000);
    EXPECT_EQ(capture.CountContaining("Could not allocate requested frameCount for Animator Recording. 10000 frames where "
                                      "allocated."),
        1u);
    std::vector<AvatarMemory> avatars;
    std::vector<std::vector<uint8_t>> controllers;
    for (int step = 0; step < 60; ++step)
    {
        m_Harness->Step(kAnimCoreStep);
        avatars.push_back(*m_Avatar.memory);
        // A restored frame tells its state machines to rebind: so does the copy it is compared with.
        ControllerMemory& memory = m_Harness->Driver().Memory();
        std::vector<bool> resets;
        for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
        {
            resets.push_back(memory.GetStateMachineMemory(i)->m_ResetPlayableGraph);
            memory.GetStateMachineMemory(i)->m_ResetPlayableGraph = true;
        }
        controllers.push_back(ControllerMemoryCopy(memory));
        for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
            memory.GetStateMachineMemory(i)->m_ResetPlayableGraph = resets[i];
    }
    AnimatorRecorder& recorder = m_Harness->Recorder();
    char line[64];
    std::snprintf(line, sizeof line, "recorder start=%g stop=%.4f", double(recorder.GetStartTime()),
        double(recorder.GetStopTime()));
    EXPECT_STREQ(line, "recorder start=0 stop=1.9667");

    const AnimatorRecorder::SeekResult frame = recorder.Seek(1.0f);
    ASSERT_NE(frame.avatarMemory, nullptr);
    ASSERT_NE(frame.controllerMemory, nullptr);
    // The frames are 1/30 s apart from 0: the one at (or just before) 1.0 is the 30th or 31st.
    const int index = int(std::lround(frame.time / kAnimCoreStep));
    ASSERT_TRUE(index == 29 || index == 30) << frame.time;
    EXPECT_LE(frame.time, 1.0f);
    EXPECT_EQ(std::memcmp(frame.avatarMemory, &avatars[size_t(index)], offsetof(AvatarMemory, m_SkeletonPoseOutputReady) + 1), 0);
    const std::vector<uint8_t>& expected = controllers[size_t(index)];
    EXPECT_EQ(std::memcmp(frame.controllerMemory, expected.data(), expected.size()), 0);
}

// The harness's one output has weight 1: a whole frame evaluates it straight into the Animator's
// output, with no node output and the passes' masks on their own stacks, so it asks
// "TempJobAlloc" for nothing.
TEST_F(AnimatorFrameRunTest, AFullWeightFrameAsksTheJobAllocatorForNothing)
{
    ASSERT_TRUE(m_Harness->Driver().SetFloat(AnimCoreNameId("Speed"), 1.0f));
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    for (int step = 0; step < 3; ++step)
    {
        g_FrameTempJobAllocations = 0;
        SetAllocationCountHook(&CountFrameTempJobAllocations);
        m_Harness->Step(kAnimCoreStep);
        SetAllocationCountHook(nullptr);
        EXPECT_EQ(g_FrameTempJobAllocations, 0) << "step " << step;
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes);
}

// The output pose of the run is the retarget of the muscles the walk gives at the state's time,
// computed here on a second avatar from the clip alone.
TEST_F(AnimatorFrameRunTest, TheOutputPoseIsTheRetargetOfTheWalksMuscles)
{
    ASSERT_TRUE(m_Harness->Driver().SetFloat(AnimCoreNameId("Speed"), 1.0f));
    for (int step = 0; step < 12; ++step)
        m_Harness->Step(kAnimCoreStep);
    ASSERT_STREQ(State(), "Move");
    const float time = m_Harness->Driver().StateMachine(0).m_CurrentStatePreviousTime;

    const ClipMuscleConstant& walk = *m_Clips->m_Clips[1].m_Clip;
    std::vector<float> values(size_t(walk.m_Clip->GetCurveCount()) + 1);
    ClipSampleCache* cache = CreateClipSampleCache(*walk.m_Clip, m_Blobs);
    float position = 0.0f, cycles = 0.0f;
    SampleClip(*walk.m_Clip, ComputeClipTime(true, position, cycles, false, time, 0.0f, 1.0f, 0.0f, 1.0f), *cache, values.data());
    ClipEvaluationInput input;
    input.time = input.previousTime = time;
    RootMotionOutput motion;
    EvaluateRootMotion(walk, input, values.data(), values.data(), motion, true);
    HumanPose muscles;
    HumanPoseClear(muscles);
    EvaluateClipHumanPose(walk, input, values.data(), motion, muscles);
    DestroyClipSampleCache(cache, m_Blobs);

    HumanoidAvatar reference;
    reference.SetPose(muscles);
    reference.input->deltaTime = kAnimCoreStep;
    AvatarRetargetHumanPose(*reference.constant, *reference.input, *reference.output, *reference.memory, *reference.workspace, false);
    AvatarWriteSkeletonPose(*reference.constant, *reference.input, *reference.output, *reference.memory, *reference.workspace);

    // The rig's nodes below the hips: the hips and above carry the run's root motion.
    const SkeletonPose& ran = *m_Avatar.output->skeletonPose;
    const SkeletonPose& expected = *reference.output->skeletonPose;
    const int32_t hips = HumanoidAvatar::kFirstRigNode + m_Avatar.set.rig.Node(kHumanHips);
    int compared = 0;
    for (uint32_t n = uint32_t(hips) + 1; n < ran.m_X.size(); ++n)
    {
        const Xform& a = ran.m_X[n];
        const Xform& b = expected.m_X[n];
        const float lanes[2][10] = {{a.t.x, a.t.y, a.t.z, a.q.x, a.q.y, a.q.z, a.q.w, a.s.x, a.s.y, a.s.z},
            {b.t.x, b.t.y, b.t.z, b.q.x, b.q.y, b.q.z, b.q.w, b.s.x, b.s.y, b.s.z}};
        for (int lane = 0; lane < 10; ++lane)
            EXPECT_NEAR(lanes[0][lane], lanes[1][lane], 1e-6f) << "node " << n << " lane " << lane;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}
} // namespace
