/*
 * Steps controllers with one state of interest and checks what evaluating that state derives from
 * its settings and parameters: its time, the clip settings of its leaves, the fallback's weight
 * and the clips bound to a side. EvalOneState gives these tests the same four parameters; a test
 * sets values through the driver, steps, and then reads the memory, the mixer or the output. Two
 * tests also call the evaluation and binding functions directly. The last one covers parameter
 * damping and needs no controller.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/StateMachine/ParameterDamping.h"
#include "Runtime/Animation/StateMachine/StateEvaluation.h"
#include "Runtime/Animation/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"

namespace
{
constexpr uint32_t kEvalSpeed = 1, kEvalCycle = 2, kEvalMirror = 3, kEvalBlend = 4;

// Declares the four parameters whether or not the state refers to them; one takes effect only when
// its id is written into the state or a tree node. The speed parameter starts at 1 so that, used
// as a multiplier, it changes nothing until a test sets it.
ControllerBuild EvalOneState(StateBuild state, uint32_t motionSets = 1)
{
    ControllerBuild build;
    build.parameters = {{kEvalSpeed, kValueTypeFloat, 1.0f}, {kEvalCycle, kValueTypeFloat, 0.0f},
        {kEvalMirror, kValueTypeBool, 0.0f}, {kEvalBlend, kValueTypeFloat, 0.0f}};
    StateMachineBuild machine;
    machine.motionSetCount = motionSets;
    machine.states = {std::move(state)};
    build.stateMachines.push_back(machine);
    return build;
}

// Three leaves under a 1D node on kEvalBlend at 0, 1 and 2: clips 0, 1, 2.
MotionDescription ThreeLeafMotion(bool mirroredMiddle = false)
{
    MotionDescription motion;
    NodeDescription root;
    root.parameterId = kEvalBlend;
    // Children are indices into motion.nodes. The root is node 0, so the loop below must append
    // the leaves in order for clip k to land at node k + 1.
    root.children = {1, 2, 3};
    root.thresholds = {0.0f, 1.0f, 2.0f};
    motion.nodes.push_back(root);
    for (int32_t clip = 0; clip < 3; ++clip)
    {
        NodeDescription leaf;
        leaf.clip = clip;
        // Offsets of 0, 0.1 and 0.2 tell the leaves apart in the expected values.
        leaf.cycleOffset = 0.1f * static_cast<float>(clip);
        leaf.mirror = mirroredMiddle && clip == 1;
        motion.nodes.push_back(leaf);
    }
    return motion;
}
}

TEST(StateEvaluation, SpeedComesFromItsMagnitudeTheMultiplierAndTheInput)
{
    struct Case
    {
        float speed, multiplier, inputSpeed, timeAfterHalfSecond;
    };
    // The expected time is |speed| × multiplier × input speed × 0.5 s. A speed of −2 gives 2 × 1 ×
    // 1 × 0.5 = 1.0, the same as +2, while a multiplier of −1 keeps its sign and gives −0.5. The
    // clip lasts one second, so seconds and loops are the same number here.
    const Case cases[] = {{-2.0f, 1.0f, 1.0f, 1.0f}, {2.0f, 1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, 1.0f, -0.5f}, {1.0f, 1.0f, 0.5f, 0.25f},
        {1.0f, 0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        StateBuild state = ClipState("A", 0, 100);
        state.state.speed = c.speed;
        state.state.speedParamId = kEvalSpeed;
        StateMachineRig rig(EvalOneState(state));
        rig.driver->SetFloat(kEvalSpeed, c.multiplier);
        rig.driver->Requests().m_Speed = c.inputSpeed;
        rig.driver->Step(0.5f);
        EXPECT_NEAR(rig.Memory().m_CurrentStatePreviousTime, c.timeAfterHalfSecond, 1e-6f) << c.speed << " " << c.multiplier;
        EXPECT_EQ(rig.Memory().m_CurrentStateSpeedModifier, c.multiplier);
        // At multiplier 0 the state makes no progress and so never ends; its duration must be
        // infinite, not a finite number or NaN.
        if (c.multiplier == 0.0f)
        {
            EXPECT_TRUE(std::isinf(rig.Memory().m_CurrentStateDuration));
        }
    }
}

TEST(StateEvaluation, CycleOffsetParameterIsClampedAndMirroringShiftsIt)
{
    struct Case
    {
        float cycle;
        bool mirrored;
        float leafOffset[3];
        bool leafMirror[3];
    };
    // The clamp to 0..1 applies to the parameter and not to the sum with the leaf's own offset:
    // 1.7 becomes 1, and the leaves end at 1.0, 1.1 and 1.2.
    const Case cases[] = {
        {1.7f, false, {1.0f, 1.1f, 1.2f}, {false, true, false}},
        {-0.2f, false, {0.0f, 0.1f, 0.2f}, {false, true, false}},
        // A mirrored state plays its mirrored leaf unmirrored and shifts every cycle by half.
        {0.0f, true, {0.5f, 0.6f, 0.7f}, {true, false, true}},
    };
    for (const Case& c : cases)
    {
        StateBuild state;
        state.state.cycleOffsetParamId = kEvalCycle;
        state.state.mirrorParamId = kEvalMirror;
        state.motions.push_back(ThreeLeafMotion(true));
        StateMachineRig rig(EvalOneState(state));
        rig.driver->SetFloat(kEvalCycle, c.cycle);
        rig.driver->SetBool(kEvalMirror, c.mirrored);
        // Each blend value sits exactly on a threshold, so one leaf plays alone. The thresholds 0,
        // 1 and 2 equal the leaf numbers, which lets the value double as the index of the input to
        // read.
        for (float blend : {0.0f, 1.0f, 2.0f})
        {
            rig.driver->SetFloat(kEvalBlend, blend);
            rig.driver->Step(0.1f);
            const uint32_t leaf = static_cast<uint32_t>(blend);
            const StateClipSettings& settings = rig.Mixer().Current().Clip(leaf).m_Settings;
            EXPECT_NEAR(settings.m_CycleOffset, c.leafOffset[leaf], 1e-6f) << "cycle " << c.cycle << " leaf " << leaf;
            EXPECT_EQ(settings.m_Mirror, c.leafMirror[leaf]) << "cycle " << c.cycle << " leaf " << leaf;
        }
    }
}

TEST(StateEvaluation, HigherMotionSetsOverrideTimingByTheirWeight)
{
    CountingBlobAllocator blobs;
    {
        // Trees of 2 s and 4 s clips with timing weights 1 and 0.25: 2 × 1 × 0.75 + 4 × 0.25.
        TestClips clips(blobs, {2.0f, 4.0f});
        StateBuild build;
        build.motions = {ClipMotion(0), ClipMotion(1)};
        BuiltController controller(EvalOneState(build, 2), blobs);
        ControllerDriver driver(controller.Constant(), clips.set, blobs);
        const StateMachineConstant& machine = *controller.Constant().GetStateMachine(0);
        const StateConstant& state = *machine.m_StateConstantArray[0].Get();
        // One mixer for each motion set of state machine 0, in the same order as the state's
        // motions and the timing weights.
        StateMixerPlayable* mixers[] = {&driver.Mixer(0, 0), &driver.Mixer(0, 1)};
        const float timing[] = {1.0f, 0.25f};
        StateMachineInput input;
        input.clipTable = clips.set;
        input.values = driver.Memory().m_Values.Get();
        input.motionSetTimingWeights = timing;
        // Made by hand for the direct call below, so it has to be destroyed inside this block,
        // before the live blocks are counted.
        BlendTreeWorkspaceSet* workspaces = CreateBlendTreeWorkspaceSet(2, 1, 1, blobs);
        EXPECT_FLOAT_EQ(EvaluateStateMotions(state, mixers, 2, *workspaces, controller.Constant().m_Values.Get(), input, true), 2.5f);
        DestroyBlendTreeWorkspaceSet(workspaces, blobs);
    }
    // Counted after the inner block, because the clips, the controller and the driver hold blocks
    // until they go out of scope.
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

TEST(StateEvaluation, WithoutMotionTheFallbackTakesTheWeight)
{
    for (bool writeDefaults : {false, true})
    {
        StateBuild state;
        state.state.writeDefaultValues = writeDefaults;
        // A motion without nodes: the state has an entry for the motion set but no tree to play.
        state.motions.push_back(MotionDescription{});
        ControllerBuild build = EvalOneState(state);
        // Another state with a tree, so that the sides have a clip input and the fallback.
        build.stateMachines[0].states.push_back(ClipState("B", 0, 200));
        StateMachineRig rig(build);
        rig.driver->Step(0.5f);
        FakeSidePlayable& side = rig.Mixer().Current();
        // The fallback is the last input of a side. With write defaults off it takes the full
        // weight and the layer counts with 1; with write defaults on both are 0.
        EXPECT_EQ(side.m_Weights.back(), writeDefaults ? 0.0f : 1.0f);
        EXPECT_EQ(rig.Output().fallbackActive, !writeDefaults);
        EXPECT_FLOAT_EQ(rig.Memory().m_CurrentStatePreviousTime, 0.5f) << "a state without motion lasts one second";
        EXPECT_EQ(rig.driver->LayerMixerWeight(0), writeDefaults ? 0.0f : 1.0f);
    }
}

TEST(StateEvaluation, BindingGivesLeavesTheirInputsAndLeavesTheFallbackAlone)
{
    StateBuild state;
    state.motions.push_back(ThreeLeafMotion());
    ControllerBuild build = EvalOneState(state);
    StateBuild wide;
    // A state of four leaves makes the sides six inputs wide (one per node of its tree and the fallback).
    wide.motions.push_back(ThreeLeafMotion());
    // Node 4 does not exist yet; it is the index that the extra leaf gets when it is appended
    // below, after the root and three leaves.
    wide.motions[0].nodes[0].children.push_back(4);
    wide.motions[0].nodes[0].thresholds.push_back(3.0f);
    NodeDescription extra;
    extra.clip = 3;
    wide.motions[0].nodes.push_back(extra);
    build.stateMachines[0].states.push_back(wide);
    StateMachineRig rig(build);
    FakeSidePlayable& side = rig.Mixer().Current();
    // Four leaves and their root make five nodes, and the fallback makes six. This is fatal
    // because inputs up to 5 are indexed below.
    ASSERT_EQ(side.GetInputCount(), 6u);
    // No state uses clip 5, so finding this pointer after the binding proves that an input was not
    // touched.
    const AnimationSetClip* sentinel = &rig.clips->set->m_Clips[5];
    // Input 3 lies past the three leaves of the bound state but before the fallback, so the
    // binding must clear it.
    side.Clip(3).m_Clip = sentinel;
    side.Clip(5).m_Clip = sentinel;
    BindStateClips(*rig.controller->Constant().GetStateMachine(0), StateMachineInput{0.0f, rig.clips->set}, rig.Output(), rig.Memory(), true);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(side.Clip(i).m_Clip, &rig.clips->set->m_Clips[i]) << i;
    }
    EXPECT_EQ(side.Clip(3).m_Clip, nullptr);
    EXPECT_EQ(side.Clip(5).m_Clip, sentinel) << "the fallback input keeps what it has";
    // The fake counts a preparation only when it is given a different clip, so a second binding of
    // the same state must leave the count as it was.
    const int preparations = side.Clip(0).m_Preparations;
    BindStateClips(*rig.controller->Constant().GetStateMachine(0), StateMachineInput{0.0f, rig.clips->set}, rig.Output(), rig.Memory(), true);
    EXPECT_EQ(side.Clip(0).m_Preparations, preparations) << "an unchanged clip is not prepared again";
}

TEST(ParameterDamping, DampsTowardTheTarget)
{
    struct Case
    {
        float dampTime, current, target, deltaTime, expected;
    };
    // The step is (target − current) × |dt| / (dampTime + |dt|): from 0 to 4 with 0.3 and 0.1 it
    // is 4 × 0.1 / 0.4 = 1, and a negative dt gives the same. A damp time of zero or less jumps
    // straight to the target, and a dt of 0 leaves the value alone.
    const Case cases[] = {{0.0f, 1.0f, 5.0f, 0.1f, 5.0f}, {-1.0f, 1.0f, 5.0f, 0.1f, 5.0f}, {0.3f, 0.0f, 4.0f, 0.1f, 1.0f},
        {0.3f, 0.0f, 4.0f, -0.1f, 1.0f}, {0.3f, 2.0f, 2.0f, 0.1f, 2.0f}, {0.3f, 0.0f, 4.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        FloatDamp state{c.dampTime, c.current};
        EXPECT_FLOAT_EQ(DampFloat(state, c.target, c.deltaTime), c.expected) << c.dampTime << " " << c.deltaTime;
        // The damped value is stored as well as returned, so that the next call goes on from it.
        EXPECT_FLOAT_EQ(state.m_Value, c.expected);
        Float4Damp lanes{c.dampTime, BlobFloat4{c.current, c.current, c.current, c.current}};
        const BlobFloat4 result = DampFloat4(lanes, BlobFloat4{c.target, c.target, c.target, c.target}, c.deltaTime);
        EXPECT_FLOAT_EQ(result.w, c.expected);
    }
}
