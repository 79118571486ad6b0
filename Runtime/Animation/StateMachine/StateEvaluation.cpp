/*
 * Advances one side, current or next, of a state machine by one step and writes the result into
 * clip playables. BindStateClips places a state's leaf clips on the side's inputs, and the leaf
 * ordinals of the blend tree output index those same inputs. EvaluateState takes a duration from
 * EvaluateStateMotions and a rate from ComputeStateSpeed, turns them into a normalized time, and
 * writes time and settings to the weighted inputs. DispatchActivity stamps an activity code on
 * inputs that carry weight. Previous time, duration and speed modifier live in StateMachineMemory,
 * separately for each side.
 */
#include "Runtime/Animation/StateMachine/StateEvaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/StateMachine/StateParameters.h"
#include "Runtime/Animation/StateMachine/StatePlayables.h"

namespace
{
// References into the state machine memory, so assigning to a field updates the chosen side
// directly.
struct SideFields
{
    float& previousTime;
    float& duration;
    float& speedModifier;
};

SideFields GetSideFields(StateMachineMemory& memory, bool currentSide)
{
    if (currentSide)
        return {memory.m_CurrentStatePreviousTime, memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier};
    return {memory.m_NextStatePreviousTime, memory.m_NextStateDuration, memory.m_NextStateSpeedModifier};
}

// Length in seconds; a playable without clip data counts as 0, which pins its time to 0.
float ClipLength(const StateClipPlayable& playable)
{
    const AnimationSetClip* clip = playable.GetClip();
    if (clip == nullptr || clip->m_Clip == nullptr)
        return 0.0f;
    return clip->m_Clip->m_StopTime - clip->m_Clip->m_StartTime;
}

// Without mixers the count is 0, and EvaluateState then uses its substitute duration. Otherwise
// the smaller count wins, so an index fits both the memory's motion sets and the workspaces.
uint32_t MotionSetCount(const StateMachineOutput& output, const StateMachineMemory& memory, const BlendTreeWorkspaceSet* set)
{
    if (output.mixers == nullptr)
        return 0;
    return set == nullptr ? memory.m_MotionSetCount : std::min(memory.m_MotionSetCount, set->m_MotionSetCount);
}

int32_t StartActivity(int32_t firstEval)
{
    return firstEval == 1 ? static_cast<int32_t>(kActivityEnter) : static_cast<int32_t>(kActivityUpdate);
}
}

// Returns the playback rate and also stores the multiplier in the side's memory, where
// EvaluateState picks it up for the clip settings. The state's own sign is dropped here: speed -2,
// multiplier 0.5 and input speed 1 give 1, while the signed speed reaches the clips through their
// settings. A negative multiplier or input speed can still make the rate negative.
float ComputeStateSpeed(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
    StateMachineMemory& memory, bool currentSide)
{
    float multiplier = 1.0f;
    if (state.m_SpeedParamID != 0)
        ReadStateFloat(layout, input.values, state.m_SpeedParamID, multiplier);
    GetSideFields(memory, currentSide).speedModifier = multiplier;
    return std::fabs(state.m_Speed) * multiplier * input.speed;
}

// Evaluates each motion set's blend tree, puts the leaf weights and settings on the side's inputs,
// and returns the combined duration that EvaluateState divides by.
float EvaluateStateMotions(const StateConstant& state, StateMixerPlayable* const* mixers, uint32_t motionSetCount,
    BlendTreeWorkspaceSet& workspaces, const ValueArrayConstant* layout, const StateMachineInput& input, bool currentSide)
{
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        ReadStateBool(layout, input.values, state.m_MirrorParamID, mirror);
    float cycle = state.m_CycleOffset;
    if (state.m_CycleOffsetParamID != 0)
        ReadStateFloat(layout, input.values, state.m_CycleOffsetParamID, cycle);
    // A NaN parameter would otherwise pass both comparisons.
    cycle = !(cycle > 0.0f) ? 0.0f : std::min(1.0f, cycle);

    const uint32_t count = std::min(motionSetCount, workspaces.m_MotionSetCount);
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        StateSidePlayable* side = mixers[i] != nullptr ? mixers[i]->GetSide(currentSide) : nullptr;
        // The leaf loop below sets only the inputs the tree reports, so weights from the previous
        // evaluation must be cleared first. This includes the fallback input, which EvaluateState
        // decides afterwards.
        if (side != nullptr)
            for (uint32_t j = 0; j < side->GetInputCount(); ++j)
                side->SetInputWeight(j, 0.0f);
        const BlendTreeConstant* tree = GetStateBlendTree(state, i);
        BlendTreeInput* treeInput = workspaces.m_Inputs[i];
        BlendTreeOutput* treeOutput = workspaces.m_Outputs[i];
        BlendTreeWorkspace* treeWorkspace = workspaces.m_Workspaces[i];
        // A motion set without a tree or workspace adds no duration, and its inputs stay at weight
        // 0.
        if (tree == nullptr || treeInput == nullptr || treeOutput == nullptr || treeWorkspace == nullptr)
            continue;
        treeInput->m_ValueConstant = layout;
        treeInput->m_Values = input.values;
        EvaluateBlendTree(*tree, *treeInput, *treeOutput, *treeWorkspace, input.clipTable);
        // The clip list ends at its count or at the first clip index of -1, whichever comes first.
        if (side != nullptr)
            for (uint32_t k = 0; k < treeOutput->m_ClipCount && treeOutput->m_Clips[k].m_ClipIndex != -1; ++k)
            {
                const BlendTreeOutputClip& leaf = treeOutput->m_Clips[k];
                side->SetInputWeight(leaf.m_LeafOrdinal, leaf.m_Weight);
                StateClipPlayable* playable = side->GetInputClip(leaf.m_LeafOrdinal);
                if (playable == nullptr || !playable->PlaysAnimationClip())
                    continue;
                StateClipSettings& settings = playable->Settings();
                settings.m_TimeScale = state.m_Speed * leaf.m_ReciprocalDuration;
                // Two mirrors cancel: a mirrored leaf in a mirrored state plays unmirrored.
                settings.m_Mirror = leaf.m_Mirror != mirror;
                settings.m_CycleOffset = cycle + leaf.m_CycleOffset + MirrorCycleOffset(mirror);
                settings.m_StateNameID = state.m_NameID;
                settings.m_StatePathID = state.m_PathID;
                settings.m_StateFullPathID = state.m_FullPathID;
                settings.m_StateTagID = state.m_TagID;
                settings.m_Loop = state.m_Loop ? 1 : 0;
            }
        // Higher motion sets override lower ones in proportion to their timing weight.
        float share = 1.0f;
        // Sets without a tree take no share from lower ones. With durations 2 and 4 and timing
        // weights 1 and 0.25, set 0 adds 2 * 1 * 0.75 = 1.5 and set 1 adds 4 * 0.25 = 1, so the
        // sum is 2.5.
        for (uint32_t m = count; m-- > i + 1;)
            if (GetStateBlendTree(state, m) != nullptr)
                share *= 1.0f - input.motionSetTimingWeights[m];
        sum += treeOutput->m_Duration * input.motionSetTimingWeights[i] * share;
    }
    return sum;
}

void EvaluateState(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
    StateMachineOutput& output, StateMachineMemory& memory, int32_t& activity, BlendTreeWorkspaceSet& workspaces,
    bool currentSide, bool startFromGoto)
{
    const uint32_t motionSets = MotionSetCount(output, memory, &workspaces);
    float baseDuration = motionSets == 0 ? 0.0f
                                         : EvaluateStateMotions(state, output.mixers, motionSets, workspaces, layout, input, currentSide);
    // The base duration is a divisor below, so a state without any motion length is treated as
    // lasting one second.
    if (baseDuration == 0.0f)
        baseDuration = 1.0f;
    if (!currentSide)
        memory.m_NextStateBaseDuration = baseDuration;

    const float rate = ComputeStateSpeed(layout, state, input, memory, currentSide);
    SideFields fields = GetSideFields(memory, currentSide);
    // At rate 0 the infinite duration turns carried seconds into 0 instead of dividing by zero.
    // With base duration 2 and rate 0.5 the duration is 4, and a delta of 0.1 steps the time by
    // 0.025. A negative rate steps backwards while the duration stays positive.
    fields.duration = rate == 0.0f ? std::numeric_limits<float>::infinity() : baseDuration / std::fabs(rate);
    const float step = rate * input.deltaTime / baseDuration;

    float time;
    GotoStateRequest* request = input.gotoRequest;
    // An active goto with state id 0 repositions this state: 0.2 carried seconds over a duration
    // of 4 plus an offset of 0.5 give 0.55. The previous time is set one step behind, so the
    // interval looks like an ordinary step, and the carried seconds are cleared so that they count
    // once.
    if (memory.m_ActiveGotoState && request != nullptr && request->stateId == 0)
    {
        time = request->carriedSeconds / fields.duration + request->normalizedOffset;
        fields.previousTime = time - step;
        memory.m_ActiveGotoState = false;
        request->carriedSeconds = 0.0f;
    }
    else if (startFromGoto && request != nullptr)
    {
        // On the next side this is the very field that fields.previousTime refers to, so it must
        // be read before the following line overwrites it.
        time = request->carriedSeconds / fields.duration + memory.m_NextStatePreviousTime;
        fields.previousTime = time - step;
        request->carriedSeconds = 0.0f;
    }
    else
        time = fields.previousTime + step;

    for (uint32_t i = 0; i < motionSets; ++i)
    {
        StateMixerPlayable* mixer = output.mixers[i];
        StateSidePlayable* side = mixer != nullptr ? mixer->GetSide(currentSide) : nullptr;
        if (side == nullptr)
            continue;
        const uint32_t inputCount = side->GetInputCount();
        bool weighted = false;
        if (GetStateBlendTree(state, i) != nullptr && inputCount > 1)
            for (uint32_t j = 0; j + 1 < inputCount; ++j)
            {
                const float weight = side->GetInputWeight(j);
                // Recorded before the skip below, so a weighted input that plays no clip still
                // counts as weighted for the fallback decision.
                weighted = weighted || weight > 0.0f;
                StateClipPlayable* playable = side->GetInputClip(j);
                if (weight == 0.0f || playable == nullptr || !playable->PlaysAnimationClip())
                    continue;
                StateClipSettings& settings = playable->Settings();
                // Only an empty activity is filled in, so a code that is already set survives.
                if (settings.m_Activity == kActivityNone && weight > 0.0f)
                    settings.m_Activity = StartActivity(input.firstEval);
                settings.m_IKOnFeet = state.m_IKOnFeet;
                float parameterTime = time;
                if (state.m_TimeParamID == 0 || !ReadStateFloat(layout, input.values, state.m_TimeParamID, parameterTime))
                {
                    // Without a readable time parameter, -1 marks the setting as unused and the
                    // clip follows the state's own time. Resetting parameterTime discards whatever
                    // the failed read may have left in it.
                    settings.m_TimeParameterPrevious = -1.0f;
                    parameterTime = time;
                }
                else if (parameterTime != settings.m_TimeParameterPrevious)
                {
                    settings.m_TimeParameterPrevious = settings.m_TimeParameterCurrent;
                    settings.m_TimeParameterCurrent = parameterTime;
                }
                const float length = ClipLength(*playable);
                // Normalized time becomes seconds without wrapping: a 2 second clip at 1.25 is set
                // to 2.5.
                playable->SetTime(static_cast<double>(length) * parameterTime);
                settings.m_PreviousTimeSeconds = length * fields.previousTime;
                settings.m_StateMemory = &memory;
                settings.m_FirstEval = input.firstEval;
                settings.m_NormalizedTime = time;
                settings.m_WriteDefaults = state.m_WriteDefaultValues;
                settings.m_Duration = fields.duration;
                settings.m_StateSpeed = state.m_Speed;
                settings.m_SpeedMultiplier = fields.speedModifier;
            }
        if (inputCount > 0)
        {
            const uint32_t fallback = inputCount - 1;
            // The fallback gets full weight only when no clip input has weight and the state does
            // not write default values.
            if (weighted || state.m_WriteDefaultValues)
            {
                side->SetInputWeight(fallback, 0.0f);
                output.fallbackActive = false;
            }
            else
            {
                side->SetInputWeight(fallback, 1.0f);
                side->SetInputFlag(fallback, 1);
                output.fallbackActive = true;
            }
        }
        if (activity == kActivityNone)
            activity = StartActivity(input.firstEval);
    }
    // Stored only after the loop, because every motion set reads the old value as the start of its
    // interval.
    fields.previousTime = time;
    output.ikOnFeet = output.ikOnFeet || state.m_IKOnFeet;
}

// Assigns clips to the side's inputs in the order the leaves appear among the tree's nodes. With
// leaves at nodes 1, 3 and 4 and four inputs, they take inputs 0, 1 and 2, and input 3 remains the
// fallback.
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
    const StateMachineMemory& memory, bool currentSide)
{
    const uint32_t stateIndex = currentSide ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
    if (stateIndex >= constant.m_StateConstantArray.size() || output.mixers == nullptr)
        return;
    const StateConstant* state = constant.m_StateConstantArray[stateIndex].Get();
    if (state == nullptr)
        return;
    for (uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
    {
        StateSidePlayable* side = output.mixers[m] != nullptr ? output.mixers[m]->GetSide(currentSide) : nullptr;
        const BlendTreeConstant* tree = GetStateBlendTree(*state, m);
        if (side == nullptr || tree == nullptr)
            continue;
        const uint32_t inputCount = side->GetInputCount();
        // The last input is the fallback: leaves never take it.
        const uint32_t clipInputs = inputCount == 0 ? 0 : inputCount - 1;
        uint32_t next = 0;
        for (uint32_t n = 0; n < tree->m_NodeCount && next < clipInputs; ++n)
        {
            const BlendTreeNodeConstant* node = tree->GetNode(n);
            if (node == nullptr || !node->IsLeaf())
                continue;
            const AnimationSet* clips = input.clipTable;
            // A clip id beyond the table yields null, but the leaf still uses up its input, so
            // later leaves keep their positions.
            const AnimationSetClip* clip =
                clips != nullptr && node->m_ClipID < clips->m_ClipCount ? &clips->m_Clips[node->m_ClipID] : nullptr;
            if (StateClipPlayable* playable = side->GetInputClip(next))
                playable->SetClip(clip);
            ++next;
        }
        // Inputs beyond the last leaf are emptied, so clips bound for an earlier state do not
        // linger.
        for (; next < clipInputs; ++next)
            if (StateClipPlayable* playable = side->GetInputClip(next))
                playable->SetClip(nullptr);
    }
}

// Overwrites the activity of weighted clip inputs with the given code, whereas EvaluateState fills
// in only an empty one. The current side is skipped on mixers whose active input is 0.
void DispatchActivity(int32_t code, const StateMachineMemory& memory, StateMachineOutput& output, bool currentSide)
{
    if (output.mixers == nullptr)
        return;
    for (uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
    {
        StateMixerPlayable* mixer = output.mixers[m];
        if (mixer == nullptr || (currentSide && mixer->GetActiveInput() == 0))
            continue;
        StateSidePlayable* side = mixer->GetSide(currentSide);
        if (side == nullptr)
            continue;
        for (uint32_t j = 0; j < side->GetInputCount(); ++j)
        {
            const float weight = side->GetInputWeight(j);
            if (weight <= 0.0f)
                continue;
            if (StateClipPlayable* playable = side->GetInputClip(j))
                playable->Settings().m_Activity = weight > 0.0f ? code : static_cast<int32_t>(kActivityNone);
        }
    }
}
