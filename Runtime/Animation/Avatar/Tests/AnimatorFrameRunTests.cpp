// One humanoid Animator's frames end to end: the procedural humanoid walked by a controller of an
// idle and a walk, the walk's events fired into a script on the managed runtime, a trigger, the
// recorder, and the output pose against the retarget of the same muscles.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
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

class AnimatorFrameRunTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        InitializeAnimationModule();
        AnimationSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        PlayWorld();

        std::string error;
        m_Avatar = MakeProceduralHumanoid(
            [this](const char* name, GameObject* parent) -> GameObject& { return m_Scene.MakeGameObject(name, parent); }, m_Rig, error);
        ASSERT_NE(m_Avatar, nullptr) << error;
        m_Scene.AddScript(*m_Rig, "Probe");
        if (m_PlaysLoco)
        {
            NamedClipEvent onStep;
            onStep.time = 0.5f;
            onStep.name = "OnStep";
            onStep.floatParameter = 0.5f;
            NamedClipEvent onBad;
            onBad.time = 0.75f;
            onBad.name = "OnBad";
            Play(AnimCoreLocoController(false), {{"Idle", AnimCoreIdleCurves(), true, {}}, {"Walk", AnimCoreWalkCurves(), true, {onStep, onBad}}});
        }
    }
    // An Animator on the rig playing `build` over `clips`.
    void Play(const ControllerBuild& build, const std::vector<NamedCurveClipDescription>& clips)
    {
        m_Controller = std::make_unique<NamedCurveController>(build, clips, "Loco");
        ASSERT_NE(m_Controller->Controller(), nullptr) << m_Controller->Error();
        m_Animator = static_cast<Animator*>(m_Rig->AddComponentByName("Animator", nullptr));
        ASSERT_NE(m_Animator, nullptr);
        m_Animator->SetAvatar(m_Avatar);
        m_Animator->SetRuntimeAnimatorController(m_Controller->Controller());
        ASSERT_TRUE(m_Animator->Prepare());
        ASSERT_TRUE(m_Animator->IsHuman());
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        if (m_Animator != nullptr)
        {
            m_Animator->SetRuntimeAnimatorController(nullptr);
            if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Animator->GetGraphHandle()))
                graph->FlushPendingDestroys();
        }
        m_Controller.reset();
        if (m_Avatar != nullptr)
            DestroyObjectInstance(m_Avatar);
        AnimationSceneTest::TearDown();
        CleanupAnimationModule();
    }

    void Step() { m_Animator->UpdateManually(kAnimCoreStep); }
    // The current state of the base layer by the fixture's names, "?" for none of them.
    std::string State() const
    {
        const AnimatorStateInfoRecord info = m_Animator->GetAnimatorStateInfo(0, 0);
        for (const char* name : kAnimCoreStates)
            if (uint32_t(info.fullPathHash) == AnimCoreNameId((std::string("Base Layer.") + name).c_str()))
                return name;
        return "?";
    }
    float Scale() const { return m_Animator->GetHumanScale(); }
    int32_t Id(const char* name) const { return int32_t(AnimCoreNameId(name)); }

    std::unique_ptr<NamedCurveController> m_Controller;
    GameObject* m_Rig = nullptr;
    Avatar* m_Avatar = nullptr;
    Animator* m_Animator = nullptr;
    /// Set: the set-up plays the locomotion controller of an idle and a walk.
    bool m_PlaysLoco = true;
};

TEST_F(AnimatorFrameRunTest, TheWalkMovesTheHumanByItsScaleFiresItsEventsAndJumpsOnTheTrigger)
{
    LogCapture capture;
    ASSERT_EQ(m_Animator->SetFloat(Id("Speed"), 1.0f), kAnimatorParameterSuccess);
    // The first step leaves Idle; the walk then moves 1.5 units a second in the human's own scale.
    float deltaZ = 0.0f;
    for (int step = 1; step <= 31; ++step)
    {
        Step();
        if (step == 1)
            continue;
        EXPECT_NEAR(m_Animator->GetDeltaPosition().z, 0.05f * Scale(), 1e-5f) << "step " << step;
        deltaZ += m_Animator->GetDeltaPosition().z;
    }
    char line[64];
    std::snprintf(line, sizeof line, "state=%s dz/scale=%.4f", State().c_str(), double(deltaZ / Scale()));
    EXPECT_STREQ(line, "state=Move dz/scale=1.5000");
    EXPECT_NEAR(deltaZ / Scale(), 30 * 0.05f, 1e-4f);

    for (int step = 32; step <= 90; ++step)
        Step();
    const std::string log = TakeBehaviourLog();
    EXPECT_EQ(log, "OnStep count=1 f=0.5 OnStep count=2 f=0.5 OnStep count=3 f=0.5");
    EXPECT_EQ(capture.CountContaining(EventArgumentError("OnBad")), 3u);

    ASSERT_EQ(m_Animator->SetTrigger(Id("Jump")), kAnimatorParameterSuccess);
    Step();
    EXPECT_EQ(State(), "Jump");
    bool triggered = true;
    ASSERT_EQ(m_Animator->GetBool(Id("Jump"), triggered), kAnimatorParameterSuccess);
    EXPECT_FALSE(triggered) << "the trigger is consumed by the transition it fired";
}

TEST_F(AnimatorFrameRunTest, TheRecorderClampsItsFramesAndASeekGivesBackThatFramesMemories)
{
    LogCapture capture;
    ASSERT_EQ(m_Animator->SetFloat(Id("Speed"), 1.0f), kAnimatorParameterSuccess);
    m_Animator->StartRecording(20000);
    EXPECT_EQ(capture.CountContaining("Could not allocate requested frameCount for Animator Recording. 10000 frames where "
                                      "allocated."),
        1u);
    ASSERT_NE(m_Animator->GetInternalControllerPlayable(), nullptr);
    std::vector<AvatarMemory> avatars;
    std::vector<std::vector<uint8_t>> controllers;
    for (int step = 0; step < 60; ++step)
    {
        Step();
        avatars.push_back(*m_Animator->GetEvaluation().m_Scratch);
        // A restored frame tells its state machines to rebind: so does the copy it is compared with.
        ControllerMemory& memory = *m_Animator->GetInternalControllerPlayable()->GetControllerMemory();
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
    AnimatorRecorder& recorder = m_Animator->GetRecorder();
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

// The frame's job-temporary blocks (the entry tables, the clips' previous samples, the event
// ranges) live no longer than the frame: each one gives back all it took.
TEST_F(AnimatorFrameRunTest, EachFrameGivesBackAllItTookFromTheJobAllocator)
{
    ASSERT_EQ(m_Animator->SetFloat(Id("Speed"), 1.0f), kAnimatorParameterSuccess);
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    for (int step = 0; step < 3; ++step)
    {
        Step();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << "step " << step;
    }
}

// The output pose of the run is the retarget of the muscles the walk gives at the state's time,
// computed here on records of its own over the same avatar, from the clip alone.
TEST_F(AnimatorFrameRunTest, TheOutputPoseIsTheRetargetOfTheWalksMuscles)
{
    ASSERT_EQ(m_Animator->SetFloat(Id("Speed"), 1.0f), kAnimatorParameterSuccess);
    for (int step = 0; step < 12; ++step)
        Step();
    ASSERT_EQ(State(), "Move");
    const float time = std::fmod(m_Animator->GetAnimatorStateInfo(0, 0).normalizedTime, 1.0f);

    ChainedBlobAllocator blobs{kMemAnimation};
    const ClipMuscleConstant& walk = *m_Controller->Clip(1)->GetMuscleClip();
    std::vector<float> values(size_t(walk.m_Clip->GetCurveCount()) + 1);
    ClipSampleCache* cache = CreateClipSampleCache(*walk.m_Clip, blobs);
    float position = 0.0f, cycles = 0.0f;
    SampleClip(*walk.m_Clip, ComputeClipTime(true, position, cycles, false, time, 0.0f, 1.0f, 0.0f, 1.0f), *cache, values.data());
    ClipEvaluationInput input;
    input.time = input.previousTime = time;
    RootMotionOutput motion;
    EvaluateRootMotion(walk, input, values.data(), values.data(), motion, true);
    HumanPose muscles;
    HumanPoseClear(muscles);
    EvaluateClipHumanPose(walk, input, values.data(), motion, muscles);
    DestroyClipSampleCache(cache, blobs);

    const AvatarConstant& constant = *m_Avatar->GetAvatarConstant();
    AvatarInput* referenceInput = CreateAvatarInput(blobs);
    AvatarMemory* referenceMemory = CreateAvatarMemory(blobs);
    AvatarWorkspace* referenceWorkspace = CreateAvatarWorkspace(constant, blobs);
    AvatarOutput* referenceOutput = CreateAvatarOutput(constant, false, blobs);
    *referenceOutput->humanPose = muscles;
    *referenceOutput->humanPoseBase = muscles;
    referenceInput->deltaTime = kAnimCoreStep;
    AvatarRetargetHumanPose(constant, *referenceInput, *referenceOutput, *referenceMemory, *referenceWorkspace, false);
    AvatarWriteSkeletonPose(constant, *referenceInput, *referenceOutput, *referenceMemory, *referenceWorkspace);

    // The Transforms of the avatar's nodes below the hips: the hips and above carry the run's
    // root motion.
    const BoundTransformSet& bound = *m_Animator->GetEvaluation().m_BoundTransforms;
    const SkeletonPose& expected = *referenceOutput->skeletonPose;
    ASSERT_EQ(bound.m_NodeCount, expected.m_X.size());
    const int32_t hips = constant.m_HumanSkeletonIndexArray[uint32_t(constant.m_Human->m_HumanBoneIndex[kHumanHips])];
    int compared = 0;
    for (uint32_t n = uint32_t(hips) + 1; n < bound.m_NodeCount; ++n)
    {
        if (bound.m_Transforms[n] == nullptr)
            continue;
        const Transform& t = *bound.m_Transforms[n];
        const Vector3f p = t.GetLocalPosition();
        const Quaternionf q = t.GetLocalRotation();
        const Vector3f s = t.GetLocalScale();
        const Xform& b = expected.m_X[n];
        // q and -q are one rotation.
        const float sign = q.x * b.q.x + q.y * b.q.y + q.z * b.q.z + q.w * b.q.w < 0.0f ? -1.0f : 1.0f;
        const float lanes[2][10] = {{p.x, p.y, p.z, sign * q.x, sign * q.y, sign * q.z, sign * q.w, s.x, s.y, s.z},
            {b.t.x, b.t.y, b.t.z, b.q.x, b.q.y, b.q.z, b.q.w, b.s.x, b.s.y, b.s.z}};
        for (int lane = 0; lane < 10; ++lane)
            EXPECT_NEAR(lanes[0][lane], lanes[1][lane], 1e-6f) << t.GetName() << " (node " << n << ") lane " << lane;
        ++compared;
    }
    EXPECT_GT(compared, 10);
    DestroyAvatarOutput(referenceOutput, blobs);
    DestroyAvatarWorkspace(referenceWorkspace, blobs);
    DestroyAvatarMemory(referenceMemory, blobs);
    DestroyAvatarInput(referenceInput, blobs);
}
// A second layer at weight 0.5 overriding the locomotion with clips of its own: each muscle is
// its layer's clip value by the layer's share, and the body moves by the base layer alone.
class AnimatorLayerBlendTest : public AnimatorFrameRunTest
{
protected:
    void SetUp() override
    {
        m_PlaysLoco = false;
        AnimatorFrameRunTest::SetUp();
    }
};

// A two-key curve with flat ends, as the fixtures' clips are written, at time t of its one second.
float FlatHermite(float from, float to, float t)
{
    return from + (to - from) * (3.0f * t * t - 2.0f * t * t * t);
}

int32_t Muscle(const char* name)
{
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        if (std::string(HumanMuscleName(i)) == name)
            return i;
    return -1;
}

TEST_F(AnimatorLayerBlendTest, AnUpperLayerOverridesByItsWeightAndTheBodyMovesByTheBaseLayerAlone)
{
    ASSERT_NO_FATAL_FAILURE(Play(AnimCoreTwoLayerController(false),
        {{"Idle", AnimCoreIdleCurves(), true, {}}, {"Walk", AnimCoreWalkCurves(), true, {}}, {"Lean", AnimCoreLeanCurves(), true, {}},
            {"Look", AnimCoreLookCurves(), true, {}}}));
    ASSERT_EQ(m_Animator->SetFloat(Id("Speed"), 1.0f), kAnimatorParameterSuccess);
    ASSERT_EQ(m_Animator->SetFloat(Id("Lean"), 0.0f), kAnimatorParameterSuccess);

    const int32_t spine = Muscle("Spine Front-Back");
    const int32_t chest = Muscle("Chest Front-Back");
    ASSERT_GE(spine, 0);
    ASSERT_GE(chest, 0);
    for (int step = 0; step < 12; ++step)
    {
        Step();
        if (step == 0)
            continue; // the step that enters Move
        SCOPED_TRACE(step);
        // The body: the walk's 0.05 a step at full weight, not halved by the layer above it.
        EXPECT_NEAR(m_Animator->GetDeltaPosition().z, 0.05f * Scale(), 1e-5f);
        const float walkTime = std::fmod(m_Animator->GetAnimatorStateInfo(0, 0).normalizedTime, 1.0f);
        const float leanTime = std::fmod(m_Animator->GetAnimatorStateInfo(1, 0).normalizedTime, 1.0f);
        const float walkSpine = walkTime <= 0.5f ? FlatHermite(0.0f, 0.5f, 2.0f * walkTime) : FlatHermite(0.5f, 0.0f, 2.0f * walkTime - 1.0f);
        const HumanPose& pose = *m_Animator->GetEvaluation().m_PoseMemory->humanPose;
        EXPECT_NEAR(pose.m_DoFArray[spine], 0.5f * walkSpine, 1e-5f);
        EXPECT_NEAR(pose.m_DoFArray[chest], 0.5f * FlatHermite(0.3f, 0.5f, leanTime), 1e-5f);
    }
}
} // namespace
