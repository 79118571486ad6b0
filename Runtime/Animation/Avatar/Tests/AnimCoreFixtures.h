#pragma once
// Test and benchmark support: the clips and the controller of the Animator frame run ("Loco":
// Idle, Move and Jump over an idle and a walk clip), built with the state machine tests' builder.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar/Tests/NamedCurveClip.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Hashing/Crc32.h"

inline uint32_t AnimCoreNameId(const char* name)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name)));
}

inline constexpr float kAnimCoreStep = 1.0f / 30.0f;
inline const char* const kAnimCoreStates[] = {"Idle", "Move", "Jump"};

// The walk: the motion moves forward 1.5 units over its one looping second, and the first spine
// muscle swings; the idle stands with the spine a little bent.
inline std::vector<NamedCurve> AnimCoreWalkCurves()
{
    return {{"MotionT.z", {0, 0, 1.5f, 1.5f, 1, 1.5f, 1.5f, 1.5f}}, {"MotionQ.w", {0, 1, 0, 0, 1, 1, 0, 0}},
        {"RootT.y", {0, 1, 0, 0, 1, 1, 0, 0}}, {"RootT.z", {0, 0, 1.5f, 1.5f, 1, 1.5f, 1.5f, 1.5f}},
        {"RootQ.w", {0, 1, 0, 0, 1, 1, 0, 0}}, {"Spine Front-Back", {0, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0}}};
}
inline std::vector<NamedCurve> AnimCoreIdleCurves()
{
    return {{"MotionQ.w", {0, 1, 0, 0, 1, 1, 0, 0}}, {"RootT.y", {0, 1, 0, 0, 1, 1, 0, 0}},
        {"RootQ.w", {0, 1, 0, 0, 1, 1, 0, 0}}, {"Spine Front-Back", {0, 0.2f, 0, 0, 1, 0.2f, 0, 0}}};
}

// A 1D blend of two clips on `parameter`: 0 plays `low`, 1 plays `high`.
inline MotionDescription AnimCoreBlend(const char* parameter, int32_t low, int32_t high)
{
    MotionDescription motion;
    NodeDescription root;
    root.parameterId = AnimCoreNameId(parameter);
    root.children = {1, 2};
    root.thresholds = {0.0f, 1.0f};
    NodeDescription first, second;
    first.clip = low;
    second.clip = high;
    motion.nodes = {root, first, second};
    return motion;
}

// "Loco": Speed and Jump; Idle, Move (Speed 0 → Idle, 1 → Walk) and Jump (playing Idle); Idle to
// Move at once when Speed passes 0.1, any state to Jump on the trigger, Jump back to Idle once it
// has played through.
inline ControllerBuild AnimCoreLocoController(bool ikOnFeet)
{
    ControllerBuild build;
    build.parameters = {{AnimCoreNameId("Speed"), kValueTypeFloat, 0.0f}, {AnimCoreNameId("Jump"), kValueTypeTrigger, 0.0f}};
    build.stateMachines.resize(1);
    StateMachineBuild& machine = build.stateMachines[0];
    for (uint32_t s = 0; s < 3; ++s)
    {
        StateBuild state;
        state.name = kAnimCoreStates[s];
        state.state.nameId = state.state.pathId = AnimCoreNameId(kAnimCoreStates[s]);
        state.state.fullPathId = AnimCoreNameId((std::string("Base Layer.") + kAnimCoreStates[s]).c_str());
        state.state.loop = true;
        state.state.ikOnFeet = ikOnFeet;
        if (s == 1)
            state.motions.push_back(AnimCoreBlend("Speed", 0, 1));
        else
            state.motions.push_back(ClipMotion(0));
        machine.states.push_back(state);
    }
    TransitionBuild toMove;
    toMove.from = 0;
    toMove.transition.destination = 1;
    toMove.conditions.push_back(ConditionDescription{3, AnimCoreNameId("Speed"), 0.1f});
    TransitionBuild toJump;
    toJump.from = -1;
    toJump.transition.destination = 2;
    toJump.conditions.push_back(ConditionDescription{1, AnimCoreNameId("Jump"), 0.0f});
    TransitionBuild toIdle;
    toIdle.from = 2;
    toIdle.transition.destination = 0;
    toIdle.transition.hasExitTime = true;
    toIdle.transition.exitTime = 1.0f;
    machine.transitions = {toMove, toJump, toIdle};
    return build;
}

// The upper-body layer of the two-layer rig: its clips lean the chest and turn the head, blended
// on "Lean"; the layer overrides the locomotion by half.
inline std::vector<NamedCurve> AnimCoreLeanCurves()
{
    return {{"Chest Front-Back", {0, 0.3f, 0, 0, 1, 0.5f, 0, 0}}, {"Head Turn Left-Right", {0, 0, 0.4f, 0.4f, 1, 0.4f, 0.4f, 0.4f}}};
}
inline std::vector<NamedCurve> AnimCoreLookCurves()
{
    return {{"Chest Left-Right", {0, -0.2f, 0, 0, 1, 0.2f, 0.4f, 0.4f}}, {"Head Nod Down-Up", {0, 0.1f, 0, 0, 1, -0.1f, 0, 0}}};
}

// "Loco" with a second layer over clips 2 and 3 ("Lean" blends them), at weight 0.5.
inline ControllerBuild AnimCoreTwoLayerController(bool ikOnFeet)
{
    ControllerBuild build = AnimCoreLocoController(ikOnFeet);
    build.parameters.push_back({AnimCoreNameId("Lean"), kValueTypeFloat, 0.0f});
    StateMachineBuild upper;
    StateBuild state;
    state.name = "Upper";
    state.state.nameId = state.state.pathId = AnimCoreNameId("Upper");
    state.state.fullPathId = AnimCoreNameId("Upper Layer.Upper");
    state.state.loop = true;
    state.motions.push_back(AnimCoreBlend("Lean", 2, 3));
    upper.states.push_back(state);
    build.stateMachines.push_back(upper);
    build.layers = {LayerBuild{0, 0, 1.0f, false}, LayerBuild{1, 0, 0.5f, false}};
    return build;
}
