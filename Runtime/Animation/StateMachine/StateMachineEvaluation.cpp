/*
 * Advances a state machine by one step and blends two states while a transition runs. A step
 * evaluates the current state, then starts a requested goto or searches the transition lists, then
 * evaluates the next state and sets the mixer weights, and finally makes the next state current
 * once the transition time reaches 1. StateMachineMemory carries the progress from step to step,
 * whereas the activity codes in StateMachineOutput are reset in each full step. Order matters
 * throughout: clips are bound before a state is evaluated, and weights are read after it. The
 * mixer cleanup that follows a completed transition waits for the next step.
 */
#include "Runtime/Animation/StateMachine/StateMachineEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/StateMachine/StateEvaluation.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/StateMachine/StateParameters.h"
#include "Runtime/Animation/StateMachine/StatePlayables.h"

namespace
{
// An index past the end gives null instead of a bad read. That also covers negative indices, which
// become very large once cast to unsigned.
const StateConstant* StateAt(const StateMachineConstant& constant, uint32_t index)
{
    return index < constant.m_StateConstantArray.size() ? constant.m_StateConstantArray[index].Get() : nullptr;
}

// `motionSet` is not checked, so output.mixers needs an entry for each motion set counted in the
// memory. Single entries may be null.
StateMixerPlayable* MixerAt(const StateMachineOutput& output, uint32_t motionSet)
{
    return output.mixers != nullptr ? output.mixers[motionSet] : nullptr;
}

// Tells whether a side contributes anything in this motion set. The answer depends on weights
// written by the latest EvaluateState, so it has to be asked after evaluation.
bool SideHasWeightedInputs(const StateMachineOutput& output, uint32_t motionSet, bool currentSide)
{
    StateMixerPlayable* mixer = MixerAt(output, motionSet);
    StateSidePlayable* side = mixer != nullptr ? mixer->GetSide(currentSide) : nullptr;
    if (side == nullptr)
        return false;
    for (uint32_t j = 0; j < side->GetInputCount(); ++j)
        if (side->GetInputWeight(j) != 0.0f)
            return true;
    return false;
}

float* AutoWeights(StateMachineMemory& memory)
{
    return memory.m_MotionSetAutoWeightArray.Get();
}

void SetAutoWeight(StateMachineMemory& memory, uint32_t motionSet, float weight)
{
    if (float* weights = AutoWeights(memory))
        weights[motionSet] = weight;
}

// While an interrupted transition runs, the current side counts as contributing without a look at
// its inputs, because the current state itself is no longer evaluated then.
void UpdateAutoWeights(const StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
        SetAutoWeight(memory, m, memory.m_InInterruptedTransition || SideHasWeightedInputs(output, m, true) ? 1.0f : 0.0f);
}

// Starts the first transition in the list that matches, so list order is priority. On success it
// writes the whole transition into `memory`, while `result` keeps how far past the exit time the
// step went, which the caller turns into the blend's first increment. `sourceIndex` is recorded so
// that later steps can find the transition again; −1 stands for the any-state list.
bool SelectTransition(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionTiming& timing,
    TransitionResult& result, const ValueArrayConstant* layout, const StateMachineConstant& constant,
    const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace,
    int32_t sourceIndex)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // A null entry ends the search instead of being skipped.
        const TransitionConstant* transition = list[i].Get();
        if (transition == nullptr)
            return false;
        EvaluateTransition(*transition, timing, result, layout);
        if (!result.matched)
            continue;
        // The self check applies only while no transition runs; during one, going back to the
        // current state is a real change. It compares the stored destination, before any selector
        // is followed.
        if (!transition->m_CanTransitionToSelf && !memory.m_InTransition &&
            transition->m_DestinationState == memory.m_CurrentStateIndex)
        {
            result.matched = false;
            continue;
        }
        // Consuming only marks the trigger in the workspace. The selectors followed next read
        // timing.values, so they still see it as set.
        ConsumeTriggers(transition->m_ConditionConstantArray.data(), transition->m_ConditionConstantArray.size(), layout, workspace);
        memory.m_InTransition = true;
        // Set before the destination is resolved, because ResolveDestination adds its own bits to
        // this value.
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex =
            ResolveDestination(constant, layout, timing.values, transition->m_DestinationState, input, memory, workspace);
        // Messages sent while following selectors can invalidate the dispatcher; the step is then
        // abandoned here, and EvaluateStateMachine returns as well.
        if (IsDispatcherInvalid(input))
            return false;
        memory.m_TransitionIndex = static_cast<int32_t>(i);
        memory.m_TransitionSourceStateIndex = sourceIndex;
        memory.m_TransitionDuration = transition->m_TransitionDuration;
        memory.m_TransitionOffset = transition->m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : timing.timeNow;
        // Leaves the goto request open, so the next step looks at it again. With stateId reset to
        // 0 below, that lookup finds nothing unless a request has been written meanwhile or a
        // state carries the id 0.
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition->m_HasFixedDuration;
        if (GotoStateRequest* request = input.gotoRequest)
        {
            request->stateId = 0;
            request->normalizedOffset = transition->m_TransitionOffset;
            // Converts the overshoot from loops to seconds: 0.1 of a 2 s state is 0.2 s. A state
            // at speed 0 has an infinite duration, and 0 times infinity would be NaN, hence the
            // test.
            request->carriedSeconds =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.exitOffset * memory.m_CurrentStateDuration;
        }
        output.nextActivity = kActivityEnter;
        return true;
    }
    return false;
}
}

// A missing dispatcher does not count as invalid; EvaluateStateMachine handles that case on its
// own.
bool IsDispatcherInvalid(const StateMachineInput& input)
{
    return input.dispatcher != nullptr && !input.dispatcher->IsValid();
}

// Reads the parameter that the condition names, and fails when it is unknown, out of range or of a
// type the mode cannot compare. Triggers are read from the bool array like plain bools.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray* values)
{
    StateParameter parameter;
    if (values == nullptr || !FindStateParameter(layout, condition.m_EventID, parameter))
        return false;
    const bool isBool = parameter.type == kValueTypeBool || parameter.type == kValueTypeTrigger;
    const bool isFloat = parameter.type == kValueTypeFloat;
    const bool isInt = parameter.type == kValueTypeInt;
    if (isBool && parameter.index >= values->m_Bools.size())
        return false;
    if (isFloat && parameter.index >= values->m_Floats.size())
        return false;
    if (isInt && parameter.index >= values->m_Ints.size())
        return false;
    const float threshold = condition.m_EventThreshold;
    switch (condition.m_ConditionMode)
    {
        case kConditionIf:
            return isBool && values->m_Bools[parameter.index] != 0;
        case kConditionIfNot:
            return isBool && values->m_Bools[parameter.index] == 0;
        case kConditionGreater:
        case kConditionLess:
        {
            if (!isFloat && !isInt)
                return false;
            // Both comparisons are strict, so a value equal to the threshold passes neither.
            // Integers are compared as floats, which are exact up to 16777216; 16777217 is rounded
            // to that number first.
            const float value = isFloat ? values->m_Floats[parameter.index] : static_cast<float>(values->m_Ints[parameter.index]);
            return condition.m_ConditionMode == kConditionGreater ? value > threshold : value < threshold;
        }
        // Equality is offered for integers only; a float parameter fails both this mode and the
        // next.
        case kConditionEquals:
            return isInt && static_cast<float>(values->m_Ints[parameter.index]) == threshold;
        case kConditionNotEqual:
            return isInt && !(static_cast<float>(values->m_Ints[parameter.index]) == threshold);
        default:
            return false;
    }
}

// All conditions must hold, and an empty list passes. Selector transitions without conditions and
// transitions with nothing but an exit time depend on that. A null entry fails the list.
bool EvaluateConditions(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* layout,
    const ValueArray* values)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = conditions[i].Get();
        if (condition == nullptr || !EvaluateCondition(*condition, layout, values))
            return false;
    }
    return true;
}

// Decides whether a transition fires in this step. The exit time, if there is one, is tested
// first, and the conditions are evaluated only if it was crossed. Time must have moved forward,
// since the exit time has to lie after `timeBefore` and not after `timeNow`.
void EvaluateTransition(const TransitionConstant& transition, const TransitionTiming& timing, TransitionResult& result,
    const ValueArrayConstant* layout)
{
    result.exitOffset = 0.0f;
    const uint32_t conditionCount = transition.m_ConditionConstantArray.size();
    // A transition with neither conditions nor an exit time does not fire at all.
    result.matched = conditionCount != 0;
    if (transition.m_HasExitTime)
    {
        result.matched = false;
        const float exitTime = transition.m_ExitTime;
        const float before = timing.timeBefore, now = timing.timeNow;
        if (exitTime <= 1.0f)
        {
            // An exit time inside the loop fires in every loop that crosses it.
            const float wholeBefore = std::trunc(before), wholeNow = std::trunc(now);
            // Measured from the loop in which the step began. With an exit time of 0.9, going from
            // 1.85 to 1.95 gives 0.9 > 0.85 and 0.95 ≥ 0.9, an overshoot of 0.05. A step from 0.8
            // to 1.1 also lands here, with 0.2. The start is excluded and the end included, so two
            // adjoining steps do not both fire on the same crossing.
            if (exitTime > before - wholeBefore && now - wholeBefore >= exitTime)
            {
                result.matched = true;
                result.exitOffset = now - wholeBefore - exitTime;
            }
            else if (wholeBefore != wholeNow && exitTime > before - wholeNow && now - wholeNow >= exitTime)
            {
                result.matched = true;
                result.exitOffset = now - wholeNow - exitTime;
            }
        }
        else if (exitTime > before && now >= exitTime)
        {
            result.matched = true;
            result.exitOffset = now - exitTime;
        }
        else
            return;
    }
    if (result.matched &&
        !EvaluateConditions(transition.m_ConditionConstantArray.data(), conditionCount, layout, timing.values))
        result.matched = false;
}

// Call this once the conditions have passed. Plain bools keep their value, as do triggers named by
// other modes. The buffer is indexed by the parameter's position among the bools, so it must be
// large enough for those.
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* layout,
    StateMachineWorkspace& workspace)
{
    if (workspace.consumedTriggers == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = conditions[i].Get();
        StateParameter parameter;
        if (condition != nullptr && condition->m_ConditionMode == kConditionIf &&
            FindStateParameter(layout, condition->m_EventID, parameter) && parameter.type == kValueTypeTrigger)
            workspace.consumedTriggers[parameter.index] = 1;
    }
}

// Follows selectors until a plain state index comes out; with a destination of 30001, selector 1
// is asked next. State 0 is the answer whenever the chain breaks: a bad index, no passing
// transition, too many hops or an invalid dispatcher. The returned index is not checked against
// the number of states, which StateAt does later.
uint32_t ResolveDestination(const StateMachineConstant& constant, const ValueArrayConstant* layout, const ValueArray* values,
    uint32_t destination, const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    const uint32_t selectorCount = constant.m_SelectorStateConstantArray.size();
    // Selector transitions that always pass can form a cycle; the data cannot name a longer
    // chain without one.
    uint32_t followed = 0;
    for (;;)
    {
        if (IsDispatcherInvalid(input) || destination == 0xFFFFFFFFu)
            return 0;
        if (destination < kSelectorStateBase)
            return destination;
        const uint32_t index = destination - kSelectorStateBase;
        if (index >= selectorCount || followed == selectorCount + 1)
            return 0;
        ++followed;
        const SelectorStateConstant* selector = constant.m_SelectorStateConstantArray[index].Get();
        if (selector == nullptr)
            return 0;
        // The bits add up along the chain: a transition through one entry and one exit selector
        // ends as 1 | 2 | 4 = 7.
        memory.m_TransitionType |= selector->m_IsEntry ? 2u : 4u;
        StateBehaviourDispatcher* dispatcher = input.dispatcher;
        if (dispatcher != nullptr && dispatcher->WantsStateMachineMessages() && !dispatcher->IsMuted())
        {
            // The message goes out before the selector's transitions are read. Send may invalidate
            // the dispatcher, so its validity is tested again before going on.
            dispatcher->Send(selector->m_FullPathID, input.layerIndex,
                selector->m_IsEntry ? uint32_t(kActivityStateMachineEnter) : uint32_t(kActivityStateMachineExit));
            if (!dispatcher->IsValid())
                return 0;
        }
        const SelectorTransitionConstant* taken = nullptr;
        for (const OffsetPtr<SelectorTransitionConstant>& slot : selector->m_TransitionConstantArray)
        {
            const SelectorTransitionConstant* transition = slot.Get();
            if (transition != nullptr &&
                EvaluateConditions(transition->m_ConditionConstantArray.Get(), transition->m_ConditionCount, layout, values))
            {
                taken = transition;
                break;
            }
        }
        if (taken == nullptr)
            return 0;
        ConsumeTriggers(taken->m_ConditionConstantArray.Get(), taken->m_ConditionCount, layout, workspace);
        destination = taken->m_Destination;
    }
}

// A state matches by its full path, path or name id. The first state in array order wins, even if
// a later one would match by full path where this one matched by name.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t s = 0; s < constant.m_StateConstantArray.size(); ++s)
    {
        const StateConstant* state = constant.m_StateConstantArray[s].Get();
        if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return static_cast<int32_t>(s);
    }
    return -1;
}

// Finds the running transition again from the list and position saved by SelectTransition. The
// result is null when nothing runs and also during a goto, which has no transition constant.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex == -1)
        return index < constant.m_AnyStateTransitionConstantArray.size() ? constant.m_AnyStateTransitionConstantArray[index].Get()
                                                                         : nullptr;
    const StateConstant* state = StateAt(constant, static_cast<uint32_t>(memory.m_TransitionSourceStateIndex));
    if (state == nullptr || index >= state->m_TransitionConstantArray.size())
        return nullptr;
    return state->m_TransitionConstantArray[index].Get();
}

// The source index is also −1 during a goto and after a completed transition, so the answer is
// meaningful only while m_TransitionIndex is not negative.
bool IsAnyStateTransition(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}

// Counts the lists to search while a transition runs, the any-state list included. With
// kInterruptionNone the count is 0, so not even any-state transitions can interrupt.
uint32_t InterruptionPassCount(int32_t source)
{
    switch (source)
    {
        case kInterruptionSource:
        case kInterruptionDestination:
            return 2;
        case kInterruptionSourceThenDestination:
        case kInterruptionDestinationThenSource:
            return 3;
        default:
            return 0;
    }
}

// Maps a search pass to a list: 0 for any-state, 1 for the current state, 2 for the next state and
// −1 when the pass does not exist. The any-state list comes first for each source.
int32_t InterruptionListKind(int32_t source, uint32_t pass)
{
    if (pass == 0)
        return 0;
    switch (source)
    {
        case kInterruptionSource:
            return pass == 1 ? 1 : -1;
        case kInterruptionDestination:
            return pass == 1 ? 2 : -1;
        case kInterruptionSourceThenDestination:
            return pass == 1 ? 1 : pass == 2 ? 2 : -1;
        case kInterruptionDestinationThenSource:
            return pass == 1 ? 2 : pass == 2 ? 1 : -1;
        default:
            return -1;
    }
}

// The reverse of InterruptionListKind: the pass in which the running transition's own list comes
// up, or −1 if the source setting does not search it. For kInterruptionDestinationThenSource, a
// transition from the current state lies in pass 2.
int32_t InterruptionActivePass(int32_t source, int32_t sourceKind)
{
    if (sourceKind == 0)
        return 0;
    switch (source)
    {
        case kInterruptionSource:
            return sourceKind == 1 ? 1 : -1;
        case kInterruptionDestination:
            return sourceKind == 2 ? 1 : -1;
        case kInterruptionSourceThenDestination:
            return sourceKind == 1 ? 1 : 2;
        case kInterruptionDestinationThenSource:
            return sourceKind == 2 ? 1 : 2;
        default:
            return -1;
    }
}

int32_t ListStateIndex(int32_t kind, const StateMachineMemory& memory)
{
    if (kind == 1)
        return static_cast<int32_t>(memory.m_CurrentStateIndex);
    if (kind == 2)
        return static_cast<int32_t>(memory.m_NextStateIndex);
    return -1;
}

// Use it together with ListTransitionCount for the same kind and memory; both resolve the state
// alike, so a null list goes with a count of 0.
const OffsetPtr<TransitionConstant>* ListTransitions(int32_t kind, const StateMachineConstant& constant,
    const StateMachineMemory& memory)
{
    const int32_t stateIndex = ListStateIndex(kind, memory);
    if (stateIndex < 0)
        return constant.m_AnyStateTransitionConstantArray.data();
    const StateConstant* state = StateAt(constant, static_cast<uint32_t>(stateIndex));
    return state != nullptr ? state->m_TransitionConstantArray.data() : nullptr;
}

uint32_t ListTransitionCount(int32_t kind, const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    const int32_t stateIndex = ListStateIndex(kind, memory);
    if (stateIndex < 0)
        return constant.m_AnyStateTransitionConstantArray.size();
    const StateConstant* state = StateAt(constant, static_cast<uint32_t>(stateIndex));
    return state != nullptr ? state->m_TransitionConstantArray.size() : 0;
}

// Keeps the current duration up to date when EvaluateState is skipped, because transition progress
// is divided by it. Playing backwards gives the same length: a base of 3 s at a rate of −1.5 lasts
// 2 s. A rate of 0 gives infinity. ComputeStateSpeed also stores the speed modifier on the way.
void UpdateCurrentStateDuration(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
    StateMachineMemory& memory)
{
    const float rate = ComputeStateSpeed(layout, state, input, memory, true);
    memory.m_CurrentStateDuration =
        rate == 0.0f ? std::numeric_limits<float>::infinity() : memory.m_NextStateBaseDuration / std::fabs(rate);
}

// Runs in the step after a completed transition, before clips are bound, and ends the interrupted
// mode so that the current state is evaluated normally again.
void CleanAfterTransition(StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
        if (StateMixerPlayable* mixer = MixerAt(output, m))
            mixer->Clean();
    memory.m_CleanAfterTransition = false;
    memory.m_InInterruptedTransition = false;
}

// An interrupted transition counts as a single input on the current side, regardless of how many
// clips went into it.
uint32_t CountWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
    bool currentSide)
{
    if (currentSide && memory.m_InInterruptedTransition)
        return 1;
    StateMixerPlayable* mixer = MixerAt(output, motionSet);
    StateSidePlayable* side = mixer != nullptr ? mixer->GetSide(currentSide) : nullptr;
    if (side == nullptr)
        return 0;
    uint32_t count = 0;
    for (uint32_t j = 0; j < side->GetInputCount(); ++j)
        count += side->GetInputWeight(j) != 0.0f ? 1 : 0;
    return count;
}

// Brings the current state to a playable condition without searching or advancing transitions.
// Binding comes first because evaluation writes to the clip playables, and the auto weights come
// last because they depend on the resulting input weights.
void PrepareStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
    StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    const StateConstant* current = StateAt(constant, memory.m_CurrentStateIndex);
    if (constant.m_StateConstantArray.size() == 0 || current == nullptr || workspace.blendTreeWorkspaces == nullptr)
        return;
    BindStateClips(constant, input, output, memory, true);
    EvaluateState(workspace.valueConstant, *current, input, output, memory, output.currentActivity,
        *workspace.blendTreeWorkspaces, true, false);
    UpdateAutoWeights(output, memory);
}

// Performs one full step. It may end early at several points, leaving the current state evaluated
// but no blend advanced: without a dispatcher, when the dispatcher becomes invalid during the
// search, or when no transition is running.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
    StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    output.interrupted = false;
    if (constant.m_StateConstantArray.size() == 0)
    {
        for (uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
            SetAutoWeight(memory, m, 0.0f);
        return;
    }
    const ValueArrayConstant* layout = workspace.valueConstant;
    BlendTreeWorkspaceSet* treeWorkspaces = workspace.blendTreeWorkspaces;
    const StateConstant* current = StateAt(constant, memory.m_CurrentStateIndex);
    // Memories come from recorder frames and copies: one that names no state plays nothing.
    if (current == nullptr || treeWorkspaces == nullptr)
        return;
    const uint32_t motionSets = memory.m_MotionSetCount;

    output.transitionCompleted = false;
    output.currentActivity = output.nextActivity = output.interruptedActivity = kActivityNone;
    // Takes back the codes of the previous step on both sides; those that apply now are set again
    // further down.
    DispatchActivity(kActivityNone, memory, output, true);
    DispatchActivity(kActivityNone, memory, output, false);

    bool bindCurrent = false;
    // Cleaning clears the interrupted flag, so the current side may be bound again. While an
    // interrupted transition still runs, the current side is left unbound.
    if (memory.m_CleanAfterTransition)
    {
        CleanAfterTransition(output, memory);
        bindCurrent = true;
    }
    else if (!memory.m_InInterruptedTransition)
        bindCurrent = true;
    // Clips that are already in place are kept; binding happens when motion set 0 shows no
    // weighted input or the graph was reset.
    if (bindCurrent && (!SideHasWeightedInputs(output, 0, true) || memory.m_ResetPlayableGraph))
        BindStateClips(constant, input, output, memory, true);

    // Starts from the current state at full weight on input 0 and the next state at none on input
    // 1. The blend further down replaces these values if a transition is running.
    for (uint32_t m = 0; m < motionSets; ++m)
        if (StateMixerPlayable* mixer = MixerAt(output, m))
        {
            mixer->SetInputWeight(0, 1.0f);
            mixer->SetInputWeight(1, 0.0f);
        }

    // Saved before EvaluateState moves the time on, so the interval from this value to the new one
    // is what exit times are tested against. In an interrupted transition the time stands still,
    // both ends are equal and no exit time is crossed.
    const float timeBefore = memory.m_CurrentStatePreviousTime;
    if (memory.m_InInterruptedTransition)
    {
        UpdateCurrentStateDuration(layout, *current, input, memory);
        output.currentActivity = kActivityUpdate;
    }
    else
        EvaluateState(layout, *current, input, output, memory, output.currentActivity, *treeWorkspaces, true, false);

    const bool beganInTransition = memory.m_InTransition;
    // Keeps a copy of the next state before a goto or a new transition can overwrite it. The copy
    // is taken in each step of a transition, so it describes an interruption only when
    // output.interrupted is set.
    if (beganInTransition)
    {
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
    UpdateAutoWeights(output, memory);

    bool started = false, gotoStarted = false;
    GotoStateRequest* request = input.gotoRequest;
    // A goto takes precedence over the transition lists and needs no transition constant, hence
    // the two −1 indices. If the id is unknown, m_ActiveGotoState stays set and the lookup is
    // repeated in the next step.
    if (memory.m_ActiveGotoState && request != nullptr)
    {
        const int32_t found = FindStateIndex(constant, static_cast<uint32_t>(request->stateId));
        if (found >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = static_cast<uint32_t>(found);
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->transitionDuration;
            memory.m_TransitionOffset = request->normalizedOffset;
            memory.m_TransitionTime = request->transitionTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = request->fixedDuration;
            // A goto that begins 0.1 into its blend with an offset of 0.25 puts the next state at
            // 0.35.
            memory.m_NextStatePreviousTime = request->transitionTime + request->normalizedOffset;
            output.interrupted = beganInTransition;
            output.nextActivity = kActivityEnter;
            gotoStarted = started = true;
        }
    }

    if (input.dispatcher == nullptr)
        return;
    const TransitionConstant* running = GetActiveTransition(constant, memory);
    // With no transition constant running there are two passes: the any-state list, then the
    // current state's own list.
    const uint32_t passes = running != nullptr ? InterruptionPassCount(running->m_InterruptionSource) : 2;
    // Uses the numbering of InterruptionListKind. A source that is neither any-state nor the
    // current state came from the list of a state that was next at the time.
    const int32_t sourceKind = memory.m_TransitionSourceStateIndex == -1                                      ? 0
                               : memory.m_TransitionSourceStateIndex == static_cast<int32_t>(memory.m_CurrentStateIndex) ? 1
                                                                                                              : 2;
    const int32_t activePass =
        running == nullptr || sourceKind == 0 ? 0 : InterruptionActivePass(running->m_InterruptionSource, sourceKind);

    const float scaledStep = input.deltaTime * input.speed;
    TransitionResult last;
    // A goto cannot be interrupted by transitions: the flag blocks this search until the blend is
    // complete. Skipping the loop also preserves the output.interrupted value that the goto has
    // set.
    if (!memory.m_InDynamicTransition && !gotoStarted)
        for (uint32_t k = 0; k < passes; ++k)
        {
            const int32_t kind = running != nullptr ? InterruptionListKind(running->m_InterruptionSource, k) : (k == 0 ? 0 : 1);
            if (kind < 0)
                break;
            uint32_t count = ListTransitionCount(kind, constant, memory);
            // With ordered interruption only transitions of higher priority may take over. If the
            // running one is entry 2 of the current state's list, the any-state pass is searched
            // in full, the next pass sees entries 0 and 1, and later passes see none.
            if (beganInTransition && running != nullptr && running->m_OrderedInterruption)
            {
                // −1 as unsigned never lies below a pass.
                if (static_cast<uint32_t>(activePass) < k)
                    count = 0;
                else if (static_cast<int32_t>(k) == activePass && sourceKind != 2)
                    count = std::min(count, static_cast<uint32_t>(std::max(memory.m_TransitionIndex, 0)));
            }
            TransitionTiming timing;
            timing.values = input.values;
            int32_t sourceIndex;
            if (kind == 2)
            {
                // The next state is evaluated further down, so its stored time is still that of
                // the previous step. The start of the interval is worked out backwards: at 0.5
                // with a step of 0.02 s and a duration of 2 s it is 0.49.
                timing.timeNow = memory.m_NextStatePreviousTime;
                timing.timeBefore = timing.timeNow - scaledStep / memory.m_NextStateDuration;
                sourceIndex = static_cast<int32_t>(memory.m_NextStateIndex);
            }
            else
            {
                timing.timeNow = memory.m_CurrentStatePreviousTime;
                timing.timeBefore = timeBefore;
                sourceIndex = kind == 1 ? static_cast<int32_t>(memory.m_CurrentStateIndex) : -1;
            }
            const OffsetPtr<TransitionConstant>* list = ListTransitions(kind, constant, memory);
            const bool startedHere = list != nullptr && SelectTransition(list, count, timing, last, layout, constant, input,
                                                            output, memory, workspace, sourceIndex);
            if (IsDispatcherInvalid(input))
                return;
            output.interrupted = startedHere && beganInTransition;
            if (startedHere)
            {
                started = true;
                break;
            }
        }

    if (output.interrupted)
    {
        output.interruptedActivity = kActivityExit;
        // Interrupt is called on the first interruption only. If the new transition is interrupted
        // in turn, the mixers are already in that mode and just have their active input flagged.
        if (!memory.m_InInterruptedTransition)
        {
            for (uint32_t m = 0; m < motionSets; ++m)
                if (StateMixerPlayable* mixer = MixerAt(output, m))
                    mixer->Interrupt(output.ikOnFeet);
            memory.m_InInterruptedTransition = true;
        }
        for (uint32_t m = 0; m < motionSets; ++m)
            if (StateMixerPlayable* mixer = MixerAt(output, m))
                mixer->FlagActiveInput();
    }
    if (!memory.m_InTransition)
        return;
    // The next side gets its clips when a new next state was chosen or the graph was reset, and
    // before that state is evaluated below.
    if (started || memory.m_ResetPlayableGraph)
        BindStateClips(constant, input, output, memory, false);

    const TransitionConstant* active = GetActiveTransition(constant, memory);
    const bool fixed = memory.m_FixedTransition || (active != nullptr && active->m_HasFixedDuration);
    const float currentDuration = memory.m_CurrentStateDuration;
    // A fixed transition is measured in seconds, another in loops of the current state. For a
    // duration of 0.25 and a step of 0.02 s, the fixed one advances by 0.08; with a current state
    // of 2 s the other advances by 0.01 / 0.25 = 0.04. An infinite current duration makes the
    // second kind add no progress.
    const float divisor = fixed || currentDuration == 0.0f ? 1.0f : currentDuration;
    // In the step that starts a transition only the time past the exit point counts, not the whole
    // step. An overshoot of 0.05 in a 2 s state is 0.1 s, which puts a fixed 0.25 s blend at 0.4.
    const float progress = last.matched ? 0.0f : scaledStep / divisor;
    const float carry = last.exitOffset * (fixed ? (std::isinf(currentDuration) ? 1.0f : currentDuration) : 1.0f);
    // A duration of 0 adds a full 1, so a blend that starts at 0 is complete within this step.
    const float increment = memory.m_TransitionDuration == 0.0f ? 1.0f : (carry + progress) / memory.m_TransitionDuration;
    memory.m_TransitionTime += increment;
    // Only the weight is clamped. The stored time can stay below 0, for example after a goto with
    // a negative start, and the blend then waits at 0.
    const float blend = memory.m_TransitionTime < 0.0f ? 0.0f : std::min(1.0f, memory.m_TransitionTime);

    if (const StateConstant* next = StateAt(constant, memory.m_NextStateIndex))
    {
        EvaluateState(layout, *next, input, output, memory, output.nextActivity, *treeWorkspaces, false,
            memory.m_InDynamicTransition && gotoStarted);
        output.ikOnFeet = output.ikOnFeet || next->m_IKOnFeet;
    }
    // Sent after the evaluation, since DispatchActivity reaches only inputs that have weight, and
    // evaluation is what gives them weight.
    if (started)
        DispatchActivity(kActivityEnter, memory, output, false);

    for (uint32_t m = 0; m < motionSets; ++m)
    {
        StateMixerPlayable* mixer = MixerAt(output, m);
        if (mixer == nullptr)
            continue;
        const bool currentWeighted = memory.m_InInterruptedTransition || SideHasWeightedInputs(output, m, true);
        const bool nextWeighted = SideHasWeightedInputs(output, m, false);
        // With clips on one side only, that side keeps the full mixer weight and the fade moves to
        // the motion set's auto weight. At a blend of 0.3, a current side alone gets mixer weights
        // 1 and 0 with auto weight 0.7; a next side alone gets 0 and 1 with auto weight 0.3.
        if (currentWeighted && !nextWeighted)
        {
            mixer->SetInputWeight(0, 1.0f);
            mixer->SetInputWeight(1, 0.0f);
            SetAutoWeight(memory, m, 1.0f - blend);
        }
        else if (!currentWeighted && nextWeighted)
        {
            mixer->SetInputWeight(0, 0.0f);
            mixer->SetInputWeight(1, 1.0f);
            SetAutoWeight(memory, m, blend);
        }
        else
        {
            mixer->SetInputWeight(0, 1.0f - blend);
            mixer->SetInputWeight(1, blend);
        }
    }

    // Tests the unclamped time. The order inside matters: the outgoing state is copied to the exit
    // fields and gets its exit code while it is still the current one, and only then does the next
    // state take its place.
    if (memory.m_TransitionTime >= 1.0f)
    {
        output.transitionCompleted = true;
        memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.currentActivity = kActivityExit;
        DispatchActivity(kActivityExit, memory, output, true);
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionOffset = 0.0f;
        memory.m_InDynamicTransition = false;
        // The mixers keep their present inputs for this step's output, with the new current state
        // still on the next side; the following step cleans and rebinds them.
        memory.m_CleanAfterTransition = true;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
}
