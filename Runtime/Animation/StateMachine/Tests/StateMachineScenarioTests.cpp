/*
 * Drives small controllers step by step and checks which transitions start, how they progress, and
 * what interrupts, completes or redirects them. Scenarios are either tables of frames given to
 * RunScenario or single steps with checks after them, and a few tests call the condition,
 * transition and interruption functions directly. State lives in the rig from one step to the
 * next, so the order in which parameters are set and steps are taken is part of what is tested.
 * Clips last one second, which makes times and fractions of a state interchangeable.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/StateMachine/StateEvaluation.h"
#include "Runtime/Animation/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"

namespace
{
constexpr uint32_t kScenarioGo = 2, kScenarioJump = 3, kScenarioMode = 4, kScenarioSpeed = 1;
// RunScenario skips a float field that holds NaN.
constexpr float kUnchecked = NAN;

// A is state 0 and B is state 1. Transitions name states by these indices, whereas goto requests
// use the name ids 100 and 200.
ControllerBuild ScenarioTwoStates(std::vector<TransitionBuild> transitions)
{
    ControllerBuild build;
    build.parameters = {{kScenarioSpeed, kValueTypeFloat, 0.0f}, {kScenarioGo, kValueTypeBool, 0.0f}, {kScenarioJump, kValueTypeTrigger, 0.0f},
        {kScenarioMode, kValueTypeInt, 0.0f}};
    StateMachineBuild machine;
    machine.states = {ClipState("A", 0, 100), ClipState("B", 1, 200)};
    machine.transitions = std::move(transitions);
    build.stateMachines.push_back(machine);
    return build;
}

// Serves triggers as well as bools. A failed assertion returns from this helper only; the calling
// test records the failure and goes on.
void SetScenarioBool(StateMachineRig& rig, uint32_t id, bool value)
{
    ASSERT_TRUE(rig.driver->SetBool(id, value));
}
}

TEST(StateMachineConditions, ModesAcceptTheirTypesOnly)
{
    CountingBlobAllocator blobs;
    TestParameters parameters(blobs, {{1, kValueTypeFloat}, {2, kValueTypeInt}, {3, kValueTypeBool}, {4, kValueTypeTrigger}});
    // The trigger, parameter 4, is left unset so that the cases see one true and one false value.
    parameters.SetFloat(1, 0.5f);
    parameters.SetInt(2, 3);
    parameters.SetBool(3, true);
    struct Case
    {
        uint32_t mode, id;
        float threshold;
        bool expected;
    };
    // A mode passes only for the types it knows. Mode 1 wants true and mode 2 false, on bools and
    // triggers; 3 is greater and 4 less, on floats and ints; 6 is equal and 7 not equal, on ints.
    // So {6, 1, 0.5} is false although the float is exactly 0.5. {4, 2, 3.5} holds because 3 <
    // 3.5; cutting the threshold down to 3 would make it false.
    const Case cases[] = {
        {1, 3, 0, true}, {2, 3, 0, false}, {1, 4, 0, false}, {2, 4, 0, true}, {1, 1, 0, false},
        {3, 1, 0.25f, true}, {4, 1, 0.25f, false}, {3, 2, 2.5f, true}, {4, 2, 3.5f, true}, {3, 3, 0, false},
        {6, 2, 3, true}, {7, 2, 3, false}, {6, 1, 0.5f, false}, {7, 2, 4, true},
        // Modes outside the table, and a parameter the layout lacks, are false.
        {5, 1, -100, false}, {0, 3, 0, false}, {8, 2, 3, false}, {1, 99, 0, false},
    };
    for (const Case& c : cases)
    {
        ConditionConstant condition{c.mode, c.id, c.threshold, 0.0f};
        EXPECT_EQ(EvaluateCondition(condition, parameters.layout, parameters.values), c.expected)
            << "mode " << c.mode << " parameter " << c.id;
    }
    // Comparisons with NaN are false in both directions, so neither greater nor less may pass.
    parameters.SetFloat(1, NAN);
    for (uint32_t mode : {3u, 4u})
    {
        EXPECT_FALSE(EvaluateCondition(ConditionConstant{mode, 1, 0.0f, 0.0f}, parameters.layout, parameters.values));
    }
}

TEST(StateMachineTransitions, ExitTimesFireInEveryLoopTheyCross)
{
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    struct Case
    {
        float exitTime, before, now;
        bool matched;
        float offset;
    };
    // An exit time below 1 comes round in each loop. From 2.7 to 2.8 the state crosses 2.75,
    // leaving an offset of 2.8 − 2.75 = 0.05, while 3.8 to 3.9 lies wholly past 3.75. An exit time
    // of 1.5 is reached in the second loop: 1.4 to 1.6 crosses it with 0.1 to spare.
    const Case cases[] = {
        {0.75f, 0.7f, 0.8f, true, 0.05f},
        {0.75f, 2.7f, 2.8f, true, 0.05f},
        {0.75f, 3.8f, 3.9f, false, 0.0f},
        // Across a loop end: the next loop's exit time counts.
        {0.75f, 0.9f, 1.8f, true, 0.05f},
        {1.5f, 1.4f, 1.6f, true, 0.1f},
        {1.5f, 1.6f, 1.7f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        transition.m_ExitTime = c.exitTime;
        // The timing takes the present time first and the earlier one second, the reverse of the
        // order in the table.
        TransitionTiming timing{nullptr, c.now, c.before};
        TransitionResult result;
        EvaluateTransition(transition, timing, result, nullptr);
        EXPECT_EQ(result.matched, c.matched) << c.exitTime << " across " << c.before << " to " << c.now;
        if (c.matched)
        {
            EXPECT_NEAR(result.exitOffset, c.offset, 1e-5f);
        }
    }
    // Neither exit time nor conditions: never.
    TransitionConstant bare;
    TransitionResult result;
    EvaluateTransition(bare, TransitionTiming{nullptr, 0.5f, 0.4f}, result, nullptr);
    EXPECT_FALSE(result.matched);
}

TEST(StateMachineScenario, ExitTimeCarriesItsOffsetIntoTheDestination)
{
    // With no conditions the exit time alone fires the transition, and a duration of 0 lets it
    // complete in the same step.
    TransitionBuild toB = Transition(0, 1, {}, 0.0f);
    toB.transition.hasExitTime = true;
    toB.transition.exitTime = 0.75f;
    StateMachineRig rig(ScenarioTwoStates({toB}));
    // The last frame shows B running on from the offset it was given: 0.125 + 0.25 = 0.375.
    RunScenario(rig, {
                         {0.5f, nullptr, 0, 0.5f, -1, 0.0f, 1, 0, {25, 128, 128}},
                         // 0.5 → 0.875 crosses 0.75: B starts 0.125 in, completing at once.
                         {0.375f, nullptr, 1, 0.125f, -1, 0.0f, kUnchecked, kUnchecked, {26, 25, 128}},
                         {0.25f, nullptr, 1, 0.375f, -1, 0.0f, 1, 0, {28, 128, 128}},
                     });
}

TEST(StateMachineScenario, ModeFiveNeverFires)
{
    // Speed is 0, so any reading of mode 5 as "greater than −1000" would start the transition in
    // the first step.
    StateMachineRig rig(ScenarioTwoStates({Transition(0, 1, {{5, kScenarioSpeed, -1000.0f}})}));
    for (int f = 0; f < 5; ++f)
        rig.driver->Step(0.1f);
    EXPECT_EQ(rig.Memory().m_CurrentStateIndex, 0u);
    EXPECT_FALSE(rig.Memory().m_InTransition);
}

TEST(StateMachineScenario, TriggersAreConsumedOnlyByTransitionsThatStart)
{
    // Any state → A on Jump is refused while in A; A → B on Go and Jump starts and consumes it.
    StateMachineRig rig(ScenarioTwoStates({Transition(-1, 0, {{1, kScenarioJump, 0}}), Transition(0, 1, {{1, kScenarioGo, 0}, {1, kScenarioJump, 0}})}));
    bool jump = false;
    RunScenario(rig, {{0.1f, [](StateMachineRig& r) { SetScenarioBool(r, kScenarioJump, true); }, 0, 0.1f, -1, 0.0f, 1, 0, {25, 128, 128}}});
    ASSERT_TRUE(rig.driver->GetBool(kScenarioJump, jump));
    EXPECT_TRUE(jump) << "refused by m_CanTransitionToSelf: not consumed";
    // Jump is still set from the step before, so setting Go now makes both conditions of A → B
    // pass. The time goes on to 0.2 because the same rig is used.
    RunScenario(rig, {{0.1f, [](StateMachineRig& r) { SetScenarioBool(r, kScenarioGo, true); }, 0, 0.2f, 1, 0.0f, 1, 0, {28, 25, 128}}});
    ASSERT_TRUE(rig.driver->GetBool(kScenarioJump, jump));
    EXPECT_FALSE(jump) << "consumed by the transition that started, cleared after the step";
}

TEST(StateMachineScenario, TransitionBlendsCompletesAndCleans)
{
    StateMachineRig rig(ScenarioTwoStates({Transition(0, 1, {{1, kScenarioGo, 0}}, 0.5f)}));
    // The transition takes 0.5 of A's one second, so a step of 0.25 advances it by half. It starts
    // at 0, stands at 0.5 with equal weights, and completes in the third frame with B at 0.25 +
    // 0.25 = 0.5. In that frame B still plays on the next side, hence weights 0 and 1; the clean
    // in the fourth frame swaps the sides and the weights read 1 and 0.
    RunScenario(rig, {
                         {0.25f, [](StateMachineRig& r) { SetScenarioBool(r, kScenarioGo, true); }, 0, 0.25f, 1, 0.0f, 1, 0, {25, 25, 128}},
                         {0.25f, nullptr, 0, 0.5f, 1, 0.5f, 0.5f, 0.5f, {28, 28, 128}},
                         {0.25f, nullptr, 1, 0.5f, -1, 0.0f, 0, 1, {26, 28, 128}},
                         {0.25f, [](StateMachineRig& r) { SetScenarioBool(r, kScenarioGo, false); }, 1, 0.75f, -1, 0.0f, 1, 0, {28, 128, 128}},
                     });
    EXPECT_EQ(rig.Mixer().m_Log, (std::vector<std::string>{"clean"}));
    // A is remembered as the state that was left, even after the clean.
    EXPECT_EQ(rig.Memory().m_ExitStateIndex, 0u);
}

TEST(StateMachineScenario, ZeroDurationCompletesInTheStepThatStartsIt)
{
    StateMachineRig rig(ScenarioTwoStates({Transition(0, 1, {{1, kScenarioGo, 0}}, 0.0f)}));
    rig.driver->Step(0.1f);
    SetScenarioBool(rig, kScenarioGo, true);
    rig.driver->Step(0.1f);
    // Start and completion fall in one step, so B is current without a step in which both states
    // are blended.
    EXPECT_TRUE(rig.Output().transitionCompleted);
    EXPECT_EQ(rig.Memory().m_CurrentStateIndex, 1u);
    EXPECT_FLOAT_EQ(rig.Memory().m_CurrentStatePreviousTime, 0.0f) << "the next state was evaluated once, at its start";
    SetScenarioBool(rig, kScenarioGo, false);
    rig.driver->Step(0.1f);
    EXPECT_NEAR(rig.Memory().m_CurrentStatePreviousTime, 0.1f, 1e-6f);
}

TEST(StateMachineScenario, GotoRequestsStayPendingOrStartADynamicTransition)
{
    // Both transitions depend on Go and lead to A, one from the next state's list and one from the
    // any-state list. They stand ready as candidates to interrupt the goto.
    StateMachineRig rig(ScenarioTwoStates({Transition(1, 0, {{1, kScenarioGo, 0}}, 0.1f), Transition(-1, 0, {{1, kScenarioGo, 0}}, 0.1f)}));
    rig.driver->Step(0.1f);
    rig.driver->RequestGoto(0, 12345, 0.0f, 1.0f, false);
    rig.driver->Step(0.1f);
    EXPECT_TRUE(rig.Memory().m_ActiveGotoState) << "a request naming no state stays pending";
    EXPECT_FALSE(rig.Memory().m_InTransition);
    // Replaces the pending request. 200 is the name id of B, 0.25 the point at which B starts, and
    // 1 the length of the transition.
    rig.driver->RequestGoto(0, 200, 0.25f, 1.0f, false);
    rig.driver->Step(0.1f);
    EXPECT_TRUE(rig.Memory().m_InDynamicTransition);
    EXPECT_EQ(rig.Memory().m_NextStateIndex, 1u);
    // A dynamic transition has no entry in the controller's lists, so its index is −1.
    EXPECT_EQ(rig.Memory().m_TransitionIndex, -1);
    EXPECT_NEAR(rig.Memory().m_NextStatePreviousTime, 0.25f, 1e-6f) << "the next state starts at the offset";
    // Transitions whose conditions pass do not interrupt a dynamic transition.
    SetScenarioBool(rig, kScenarioGo, true);
    for (int f = 0; f < 3; ++f)
    {
        rig.driver->Step(0.1f);
        EXPECT_FALSE(rig.Output().interrupted);
    }
    EXPECT_EQ(rig.Memory().m_NextStateIndex, 1u);
    // Four steps of 0.1 over a length of 1, counting the step that took up the request.
    EXPECT_NEAR(rig.Memory().m_TransitionTime, 0.4f, 1e-5f);
}

namespace
{
// A → C runs (A's second transition, on Q); candidates: A → B on P (before it in A's list), A → D
// on R (after it), C → D on W (the next state's list), any → B on V.
constexpr uint32_t kInterruptP = 5, kInterruptQ = 6, kInterruptR = 7, kInterruptV = 8, kInterruptW = 9;

ControllerBuild InterruptionController(int32_t source, bool ordered, bool runFromAnyState)
{
    ControllerBuild build;
    build.parameters = {{kInterruptP, kValueTypeBool, 0}, {kInterruptQ, kValueTypeBool, 0}, {kInterruptR, kValueTypeBool, 0}, {kInterruptV, kValueTypeBool, 0},
        {kInterruptW, kValueTypeBool, 0}};
    StateMachineBuild machine;
    machine.states = {ClipState("A", 0, 100), ClipState("B", 1, 200), ClipState("C", 2, 300), ClipState("D", 3, 400)};
    // Turns a transition into the one to be interrupted. Its length of 5 keeps it running when the
    // candidate is tried one step later.
    auto running = [&](TransitionBuild t) {
        t.transition.interruptionSource = source;
        t.transition.orderedInterruption = ordered;
        t.transition.duration = 5.0f;
        return t;
    };
    // The order matters. A's list is P, Q, R, so P comes before the running transition on Q and R
    // after it, which is what ordered interruption tells apart.
    machine.transitions = {Transition(0, 1, {{1, kInterruptP, 0}}), Transition(0, 2, {{1, kInterruptQ, 0}}), Transition(0, 3, {{1, kInterruptR, 0}}),
        Transition(2, 3, {{1, kInterruptW, 0}})};
    // A keeps its own transition on Q in this case, so setting Q satisfies both. The any-state one
    // is expected to win, and the test confirms it by a source index of −1.
    if (runFromAnyState)
        machine.transitions.push_back(running(Transition(-1, 2, {{1, kInterruptQ, 0}})));
    else
        machine.transitions[1] = running(machine.transitions[1]);
    // Added last, so that in the any-state list V comes after the running transition when that one
    // is there too.
    machine.transitions.push_back(Transition(-1, 1, {{1, kInterruptV, 0}}));
    build.stateMachines.push_back(machine);
    return build;
}
}

TEST(StateMachineScenario, InterruptionSourcesAndOrderPickTheListsTested)
{
    struct Case
    {
        int32_t source;
        bool ordered;
        bool fromAnyState;
        uint32_t candidate;
        bool interrupts;
    };
    // Source 0 allows no interruption, 1 tests the current state's list, 2 the next state's, 3
    // current then next, and 4 next then current; sources 1 to 4 test the any-state list first.
    // Ordered, a list stops at the running transition: with source 1, P at place 0 interrupts Q at
    // place 1, but R at place 2 does so only when unordered.
    const Case cases[] = {
        {0, false, false, kInterruptP, false}, {0, false, false, kInterruptV, false}, {0, false, false, kInterruptW, false},
        {1, true, false, kInterruptP, true}, {1, true, false, kInterruptR, false}, {1, false, false, kInterruptR, true}, {1, true, false, kInterruptV, true},
        {1, true, false, kInterruptW, false},
        {2, true, false, kInterruptW, true}, {2, true, false, kInterruptP, false}, {2, true, false, kInterruptV, true},
        // Source then destination: ordered, the next state's list lies past the running one's pass.
        {3, true, false, kInterruptP, true}, {3, true, false, kInterruptW, false}, {3, false, false, kInterruptW, true},
        {4, true, false, kInterruptW, true}, {4, true, false, kInterruptP, true}, {4, true, false, kInterruptR, false},
        // Running from the any-state list (V is listed after it there): ordered, nothing else is tested.
        {1, true, true, kInterruptV, false}, {1, true, true, kInterruptP, false}, {1, false, true, kInterruptP, true}, {1, false, true, kInterruptV, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << c.source << (c.ordered ? " ordered" : "") << (c.fromAnyState ? " any" : "")
                                        << " candidate " << c.candidate);
        StateMachineRig rig(InterruptionController(c.source, c.ordered, c.fromAnyState));
        rig.driver->Step(0.1f);
        SetScenarioBool(rig, kInterruptQ, true);
        rig.driver->Step(0.1f);
        // Cleared again so that in the next step the candidate is the only parameter set, and an
        // interruption can come from nothing else.
        SetScenarioBool(rig, kInterruptQ, false);
        // Fatal, because the case means nothing unless A → C, or any → C, is the transition now
        // running.
        ASSERT_EQ(rig.Memory().m_NextStateIndex, 2u);
        ASSERT_EQ(rig.Memory().m_TransitionSourceStateIndex, c.fromAnyState ? -1 : 0);
        SetScenarioBool(rig, c.candidate, true);
        rig.driver->Step(0.1f);
        EXPECT_EQ(rig.Output().interrupted, c.interrupts);
        if (c.interrupts)
        {
            // The candidates lead to B or D and never to C, so a changed next state proves that
            // the candidate took over.
            EXPECT_NE(rig.Memory().m_NextStateIndex, 2u);
            EXPECT_TRUE(rig.Memory().m_InInterruptedTransition);
            EXPECT_EQ(rig.Output().interruptedActivity, 26);
            EXPECT_EQ(rig.Mixer().m_Log, (std::vector<std::string>{"interrupt"}));
        }
        else
        {
            EXPECT_EQ(rig.Memory().m_NextStateIndex, 2u);
        }
    }
}

TEST(StateMachineInterruption, PassTablesFollowTheSource)
{
    struct Case
    {
        int32_t source;
        uint32_t passes;
        int32_t kinds[3];
        int32_t activeFromCurrent, activeFromNext;
    };
    // Kind 0 is the any-state list, 1 the current state's, 2 the next state's, and −1 no list. An
    // unknown source such as 9 behaves like 0. Pass 0 reports kind 0 even where the pass count is
    // 0, so the count and not the kind tells whether to test it.
    const Case cases[] = {
        {0, 0, {0, -1, -1}, -1, -1}, {1, 2, {0, 1, -1}, 1, -1}, {2, 2, {0, 2, -1}, -1, 1}, {3, 3, {0, 1, 2}, 1, 2},
        {4, 3, {0, 2, 1}, 2, 1}, {9, 0, {0, -1, -1}, -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(InterruptionPassCount(c.source), c.passes) << c.source;
        for (uint32_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ(InterruptionListKind(c.source, k), c.kinds[k]) << c.source << " pass " << k;
        }
        EXPECT_EQ(InterruptionActivePass(c.source, 0), 0);
        // The reverse lookup, from a list kind to the pass that tests it. Source 4 tests kinds 0,
        // 2, 1, so kind 1 is found in pass 2 and kind 2 in pass 1; a list that the source never
        // tests gives −1.
        EXPECT_EQ(InterruptionActivePass(c.source, 1), c.activeFromCurrent) << c.source;
        EXPECT_EQ(InterruptionActivePass(c.source, 2), c.activeFromNext) << c.source;
    }
}

namespace
{
// The destination is passed through to A's transition on Go, so the caller chooses between a state
// index and a selector. Selector n is written as kSelectorStateBase + n.
ControllerBuild SelectorController(std::vector<SelectorBuild> selectors, uint32_t destination)
{
    ControllerBuild build = ScenarioTwoStates({Transition(0, destination, {{1, kScenarioGo, 0}})});
    build.stateMachines[0].selectors = std::move(selectors);
    // A second state machine, to see the update stop at an invalid dispatcher.
    StateMachineBuild second;
    second.states = {ClipState("Z", 0, 900)};
    build.stateMachines.push_back(second);
    return build;
}
}

TEST(StateMachineScenario, SelectorsSetTheirBitsAndSendTheirMessages)
{
    // Entry selector 0 → exit selector 1 → B.
    SelectorBuild entry{true, 7001, {{kSelectorStateBase + 1, {}}}};
    // Its way to B has a condition on Go, the same parameter that starts the transition, so
    // selectors are seen to test conditions of their own.
    SelectorBuild exit{false, 7002, {{1, {{1, kScenarioGo, 0}}}}};
    StateMachineRig rig(SelectorController({entry, exit}, kSelectorStateBase));
    SetScenarioBool(rig, kScenarioGo, true);
    rig.driver->Step(0.1f);
    EXPECT_EQ(rig.Memory().m_NextStateIndex, 1u);
    EXPECT_EQ(rig.Memory().m_TransitionType, 1u | 2u | 4u);
    const auto& messages = rig.driver->Dispatcher().m_Messages;
    // Messages come in the order in which the selectors are followed, the entry one with mask 32
    // and the exit one with 64. The size check is fatal because both are indexed.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].fullPathId, 7001u);
    EXPECT_EQ(messages[0].mask, 32u);
    EXPECT_EQ(messages[1].fullPathId, 7002u);
    EXPECT_EQ(messages[1].mask, 64u);
    // Both state machines were stepped, since the dispatcher stayed valid throughout.
    EXPECT_EQ(rig.driver->StepsRun(), 2u);
}

TEST(StateMachineScenario, ASelectorCycleEndsAtStateZero)
{
    // The two selectors lead to each other without conditions. With two of them the walk stops
    // after 2 + 1 = 3: it follows the first, the second and the first again, sends a message for
    // each, and settles on state 0.
    SelectorBuild first{true, 7001, {{kSelectorStateBase + 1, {}}}};
    SelectorBuild second{true, 7002, {{kSelectorStateBase, {}}}};
    StateMachineRig rig(SelectorController({first, second}, kSelectorStateBase));
    SetScenarioBool(rig, kScenarioGo, true);
    rig.driver->Step(0.1f);
    EXPECT_TRUE(rig.Memory().m_InTransition);
    EXPECT_EQ(rig.Memory().m_NextStateIndex, 0u);
    EXPECT_EQ(rig.driver->Dispatcher().m_Messages.size(), 3u) << "selector count + 1 selectors followed";
}

TEST(StateMachineScenario, AnInvalidDispatcherStopsTheUpdate)
{
    // Followed normally this selector leads to state 1, so ending at state 0 below shows that the
    // walk was cut short.
    SelectorBuild entry{true, 7001, {{1, {}}}};
    StateMachineRig rig(SelectorController({entry}, kSelectorStateBase));
    // The first message, the one sent for the entry selector, makes the dispatcher invalid in the
    // middle of the step.
    rig.driver->Dispatcher().m_InvalidateAfter = 1;
    SetScenarioBool(rig, kScenarioGo, true);
    rig.driver->Step(0.1f);
    EXPECT_EQ(rig.driver->StepsRun(), 1u) << "the second state machine is not stepped";
    EXPECT_EQ(rig.Memory().m_NextStateIndex, 0u) << "the destination resolves to state 0";
}

TEST(StateMachineScenario, FirstEvaluationTurnsActivityIntoEnter)
{
    StateMachineRig rig(ScenarioTwoStates({}));
    // A step of length 0 does not count as the first evaluation, so the memory's flag is still 0
    // after it.
    rig.driver->Step(0.0f);
    EXPECT_EQ(rig.driver->Memory().m_FirstEval, 0);
    FakeClipPlayable& clip = rig.Mixer().Current().Clip(0);
    // Overwrites what the first step left, so the 25 found below must have been written by the
    // next one.
    clip.m_Settings.m_Activity = 128;
    rig.driver->Step(0.1f);
    EXPECT_EQ(clip.m_Settings.m_FirstEval, 1);
    EXPECT_EQ(clip.m_Settings.m_Activity, 25);
    EXPECT_EQ(rig.Output().currentActivity, 25);
    // The first evaluation is now over, and the following step reports 28 instead of 25.
    EXPECT_EQ(rig.driver->Memory().m_FirstEval, 2);
    rig.driver->Step(0.1f);
    EXPECT_EQ(rig.Output().currentActivity, 28);
    EXPECT_EQ(clip.m_Settings.m_Activity, 28);
}

TEST(StateMachineScenario, LayerMixersTakeLayerWeightTimesAutoWeight)
{
    ControllerBuild build = ScenarioTwoStates({Transition(0, 1, {{1, kScenarioGo, 0}}, 0.5f)});
    StateMachineBuild other;
    other.states = {ClipState("Z", 0, 900)};
    build.stateMachines.push_back(other);
    // Each layer names its state machine, its motion set and its weight. Both machines play a
    // clip, which gives them an auto weight of 1, so the products are 1 × 1 and 0.5 × 1.
    build.layers = {{0, 0, 1.0f, false}, {1, 0, 0.5f, false}};
    StateMachineRig rig(build);
    rig.driver->Step(0.1f);
    EXPECT_EQ(rig.driver->LayerMixerWeight(0), 1.0f);
    EXPECT_EQ(rig.driver->LayerMixerWeight(1), 0.5f);
}

TEST(StateMachineScenario, AStateMachineWithoutStatesOnlyClearsItsAutoWeights)
{
    ControllerBuild build;
    StateMachineBuild empty;
    empty.motionSetCount = 2;
    build.stateMachines.push_back(empty);
    StateMachineRig rig(build);
    // Set to something other than 0 first, so that the zeros after the step can only be the step's
    // work.
    float* weights = rig.Memory().m_MotionSetAutoWeightArray.Get();
    weights[0] = weights[1] = 0.5f;
    // A byte copy, padding included: a member-wise copy leaves the padding to whatever the stack
    // held, and the comparison below covers it.
    unsigned char before[sizeof(StateMachineMemory)];
    std::memcpy(before, static_cast<const void*>(&rig.Memory()), sizeof(before));
    rig.driver->Step(0.1f);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(weights[1], 0.0f);
    // Compares from this field to the end of the struct, which shows that the step left the rest
    // of the memory alone. Fields declared ahead of it are outside the comparison.
    const size_t stateAt = offsetof(StateMachineMemory, m_CurrentStateIndex);
    EXPECT_EQ(std::memcmp(before + stateAt, reinterpret_cast<const unsigned char*>(&rig.Memory()) + stateAt,
                  sizeof(StateMachineMemory) - stateAt),
        0);
    // Its workspace holds per motion set the records of a tree of 0 nodes.
    EXPECT_EQ(GetLargestBlendTreeNodeCount(*rig.controller->Constant().GetStateMachine(0)), 0u);
}

TEST(StateMachineScenario, AnInterruptedTransitionFreezesTheCurrentStateUntilItCompletes)
{
    // A → C runs (source 1, ordered); A → B on P, listed before it, interrupts it.
    StateMachineRig rig(InterruptionController(1, true, false));
    rig.driver->Step(0.1f);
    SetScenarioBool(rig, kInterruptQ, true);
    rig.driver->Step(0.1f);
    // Q is cleared and P set before the same step, so only the interrupting transition has its
    // condition met.
    SetScenarioBool(rig, kInterruptQ, false);
    SetScenarioBool(rig, kInterruptP, true);
    rig.driver->Step(0.1f);
    SetScenarioBool(rig, kInterruptP, false);
    ASSERT_TRUE(rig.Output().interrupted);
    ASSERT_EQ(rig.Memory().m_NextStateIndex, 1u);
    EXPECT_EQ(rig.Memory().m_InterruptedStateIndex, 2u) << "the next state as the step began";
    // Taken after the interrupting step. The blended pose is held from there on, so this time must
    // not move until the transition ends.
    const float frozen = rig.Memory().m_CurrentStatePreviousTime;
    // The interrupting transition lasts 0.25 of A's second: it completes within three steps.
    int steps = 0;
    // The bound of 10 makes a transition that never completes fail the count below instead of
    // hanging the test. Each step advances it by 0.1 / 0.25 = 0.4, giving 0.4, 0.8 and then 1.2,
    // which completes it in the third.
    while (rig.Memory().m_InTransition && steps < 10)
    {
        rig.driver->Step(0.1f);
        ++steps;
        // Left out for the completing step, in which B has already become the current state.
        if (rig.Memory().m_InTransition)
        {
            EXPECT_EQ(rig.Memory().m_CurrentStatePreviousTime, frozen) << "the interrupted pose's state does not advance";
            EXPECT_EQ(rig.Output().currentActivity, 28);
            EXPECT_TRUE(rig.Memory().m_InInterruptedTransition);
        }
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(rig.Memory().m_CurrentStateIndex, 1u);
    // Completion only marks the clean as due. The next step carries it out and ends the
    // interrupted state, so the log shows the clean after the interrupt.
    EXPECT_TRUE(rig.Memory().m_CleanAfterTransition);
    rig.driver->Step(0.1f);
    EXPECT_FALSE(rig.Memory().m_InInterruptedTransition);
    EXPECT_EQ(rig.Mixer().m_Log, (std::vector<std::string>{"interrupt", "clean"}));
}
