/*
 * StateMachineRig owns the parts and prepares the driver in its constructor, so a test can set
 * parameters and step at once. RunScenario plays a list of frames on a rig, applying each frame's
 * changes, stepping, and comparing state machine 0 with what the frame expects. ClipState and
 * Transition shorten the descriptions from which the controllers are built.
 */
#pragma once
// Test support: a controller built from a description, a clip table, and the driver over fake
// playables, all on one counting allocator that must be empty again when the rig goes.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"

struct StateMachineRig
{
    // Declared first so that it outlives the parts that allocate from it.
    CountingBlobAllocator blobs;
    std::unique_ptr<TestClips> clips;
    std::unique_ptr<BuiltController> controller;
    std::unique_ptr<ControllerDriver> driver;

    // Six clips of one second by default, so a state's time in seconds and in loops is the same
    // number. A test that uses a clip index above 5 has to pass its own lengths.
    explicit StateMachineRig(const ControllerBuild& build, std::vector<float> clipLengths = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f})
    {
        clips = std::make_unique<TestClips>(blobs, clipLengths);
        controller = std::make_unique<BuiltController>(build, blobs);
        driver = std::make_unique<ControllerDriver>(controller->Constant(), clips->set, blobs);
        driver->Prepare();
    }
    ~StateMachineRig()
    {
        // Members would be destroyed only after this body has run, too late for the count, so they
        // are released here by hand. The driver goes first because it was built on the constant
        // and the clip table.
        driver.reset();
        controller.reset();
        clips.reset();
        EXPECT_EQ(blobs.GetLiveBlocks(), 0u) << "every record of the controller is freed";
    }

    StateMachineMemory& Memory(uint32_t machine = 0) { return driver->StateMachine(machine); }
    StateMachineOutput& Output(uint32_t machine = 0) { return driver->Output(machine); }
    FakeStateMixer& Mixer(uint32_t machine = 0, uint32_t motionSet = 0) { return driver->Mixer(machine, motionSet); }
};

/// One frame of a scenario: what is set before the step, and what the step leaves (NAN or −2:
/// not checked).
struct ScenarioFrame
{
    float deltaTime;
    std::function<void(StateMachineRig&)> before;
    int32_t current;
    float time;
    // The index of the next state, or −1 when no transition is expected to be running.
    int32_t next;
    float transitionTime;
    float weight0;
    float weight1;
    // In the order current, next, interrupted.
    int32_t activity[3];
};

// The rig keeps its state between calls, so a test can split a scenario and look at something in
// between. Frame numbers in failure messages start again at 0 with each call.
inline void RunScenario(StateMachineRig& rig, const std::vector<ScenarioFrame>& frames)
{
    for (size_t f = 0; f < frames.size(); ++f)
    {
        const ScenarioFrame& frame = frames[f];
        // Without a callback the parameters stay as the earlier frames left them.
        if (frame.before)
            frame.before(rig);
        rig.driver->Step(frame.deltaTime);
        const StateMachineMemory& memory = rig.Memory();
        const StateMachineOutput& output = rig.Output();
        SCOPED_TRACE(testing::Message() << "frame " << f);
        if (frame.current != -2)
        {
            EXPECT_EQ(static_cast<int32_t>(memory.m_CurrentStateIndex), frame.current);
        }
        // NaN has to be found with isnan, since it compares unequal even to itself.
        if (!std::isnan(frame.time))
        {
            EXPECT_NEAR(memory.m_CurrentStatePreviousTime, frame.time, 1e-4f);
        }
        if (frame.next != -2)
        {
            // The stored next index counts only during a transition; outside one, −1 is compared
            // instead.
            EXPECT_EQ(memory.m_InTransition ? static_cast<int32_t>(memory.m_NextStateIndex) : -1, frame.next);
        }
        if (!std::isnan(frame.transitionTime))
        {
            EXPECT_NEAR(memory.m_TransitionTime, frame.transitionTime, 1e-4f);
        }
        if (!std::isnan(frame.weight0))
        {
            EXPECT_NEAR(rig.Mixer().GetInputWeight(0), frame.weight0, 1e-4f);
        }
        if (!std::isnan(frame.weight1))
        {
            EXPECT_NEAR(rig.Mixer().GetInputWeight(1), frame.weight1, 1e-4f);
        }
        const int32_t activities[3] = {output.currentActivity, output.nextActivity, output.interruptedActivity};
        for (int a = 0; a < 3; ++a)
            if (frame.activity[a] != -2)
            {
                EXPECT_EQ(activities[a], frame.activity[a]) << "activity " << a;
            }
    }
}

// The full path id is the name id plus 1000, so a lookup or message that mixed up the two would
// show: name 100 has path 1100.
inline StateBuild ClipState(const char* name, uint32_t clip, uint32_t nameId)
{
    StateBuild state;
    state.name = name;
    state.state.nameId = nameId;
    state.state.fullPathId = nameId + 1000;
    state.state.loop = true;
    state.motions.push_back(ClipMotion(clip));
    return state;
}

// A source of −1 puts the transition in the any-state list. The destination is a state index, or
// kSelectorStateBase plus a selector index.
inline TransitionBuild Transition(int32_t from, uint32_t to, std::vector<ConditionDescription> conditions, float duration = 0.25f)
{
    TransitionBuild transition;
    transition.from = from;
    transition.transition.destination = to;
    transition.transition.duration = duration;
    transition.conditions = std::move(conditions);
    return transition;
}
