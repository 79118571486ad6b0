// The controller playable's layer and state queries and its state commands: reads of the constant
// and the state machine memory, and goto requests the next update carries out.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerPlayable.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/ControllerWorkspace.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Core/Logging/LogEntry.h"

namespace
{
// Reports a warning with no source file or line. The context is the instance ID of the object
// concerned, or 0 when there is none to name.
void Warn(const char* message, int32_t context)
{
    ReportLogEntry(message, 0, "", 0, kLogModeWarning, context);
}

// A state answers to three hashes: full path, path and name. Callers may therefore pass whichever
// they hold, and a hash of the bare name can match states in different places.
bool StateHasHash(const StateConstant& state, uint32_t hash)
{
    return state.m_FullPathID == hash || state.m_PathID == hash || state.m_NameID == hash;
}
} // namespace

// Gatekeeper for the layer queries: true means m_Constant is non-null and the index is in range,
// and callers dereference on that basis. An invalid playable or a null constant fails silently,
// while a bad index on a working playable also logs a warning.
bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (!IsValid() || m_Constant == nullptr)
        return false;
    // The sign test has to come first, because the cast would turn -1 into 4294967295. With 3
    // layers, 0 to 2 pass, and -1 and 3 are refused.
    if (layer < 0 || uint32_t(layer) >= m_Constant->m_LayerCount)
    {
        // The longest text, with an 11-character index such as -2147483648, takes 34 bytes
        // including the terminator, so 64 leaves room.
        char message[64];
        std::snprintf(message, sizeof(message), "Invalid Layer Index '%d'", layer);
        Warn(message, m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
        return false;
    }
    return true;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() && m_Constant != nullptr ? int32_t(m_Constant->m_LayerCount) : 0;
}

// The constant keeps only the hash of the layer name, so the text comes from the controller's
// string lookup. Failure gives an empty string, not null.
const char* AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    if (!ValidateLayerIndex(layer) || m_Controller == nullptr)
        return "";
    const char* name = m_Controller->StringFromID(m_Constant->GetLayer(uint32_t(layer))->m_Binding);
    return name != nullptr ? name : "";
}

// Hashes the name and compares it with the layers' binding IDs, so no controller object is needed.
// The first match wins. An unknown name gives -1, which GotoState takes as a request to search the
// layers, so check the result before passing it on.
int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsValid() || m_Constant == nullptr || name == nullptr)
        return -1;
    const uint32_t id = ControllerParameterID(name, std::strlen(name));
    for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l)
        if (m_Constant->GetLayer(l)->m_Binding == id)
            return int32_t(l);
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // When validation fails, layer 0 still reports full weight and other indices report 0, so a
    // caller without a usable controller sees a plausible base layer.
    if (!ValidateLayerIndex(layer))
        return layer == 0 ? 1.0f : 0.0f;
    return m_Memory->m_LayerWeights.Get()[layer];
}

// Writes straight into the controller memory that GetLayerWeight reads. The value is not clamped,
// and a bad index changes nothing beyond the logged warning.
void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (ValidateLayerIndex(layer))
        m_Memory->m_LayerWeights.Get()[layer] = weight;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

// Tells whether the layer's state machine has a state for this hash. A layer without a state
// machine answers false.
bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t hash) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetLayerStateMachineConstant(layer);
    return machine != nullptr && FindStateIndex(*machine, hash) >= 0;
}

// Fills the record for one of four slots: 0 current, 1 next, 2 exit, 3 interrupted. Timing comes
// from the state machine memory, while hashes, speed, tag and loop come from the constant. On
// false the record is left untouched, so callers must check the result before reading it.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t slot, AnimatorStateInfoRecord& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetLayerStateMachineConstant(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (machine == nullptr || memory == nullptr)
        return false;
    uint32_t index = 0;
    float time = 0.0f, duration = 0.0f, modifier = 0.0f;
    switch (slot)
    {
    case 0:
        index = memory->m_CurrentStateIndex;
        time = memory->m_CurrentStatePreviousTime;
        duration = memory->m_CurrentStateDuration;
        modifier = memory->m_CurrentStateSpeedModifier;
        break;
    case 1:
        // The next state has meaning only during a transition, so outside one this slot fails
        // instead of returning leftover values.
        if (!memory->m_InTransition)
            return false;
        index = memory->m_NextStateIndex;
        time = memory->m_NextStatePreviousTime;
        duration = memory->m_NextStateDuration;
        modifier = memory->m_NextStateSpeedModifier;
        break;
    case 2:
        index = memory->m_ExitStateIndex;
        time = memory->m_ExitStatePreviousTime;
        duration = memory->m_ExitStateDuration;
        modifier = memory->m_ExitStateSpeedModifier;
        break;
    case 3:
        index = memory->m_InterruptedStateIndex;
        time = memory->m_InterruptedStatePreviousTime;
        duration = memory->m_InterruptedStateDuration;
        modifier = memory->m_InterruptedStateSpeedModifier;
        break;
    default:
        return false;
    }
    // Slots 2 and 3 test no flag of their own, so this range check is what rejects an index that
    // names no state. It also protects the array access below.
    if (index >= machine->m_StateConstantArray.size())
        return false;
    const StateConstant& state = *machine->m_StateConstantArray[index].Get();
    info.nameHash = int32_t(state.m_NameID);
    info.pathHash = int32_t(state.m_PathID);
    info.fullPathHash = int32_t(state.m_FullPathID);
    info.normalizedTime = time;
    info.length = duration;
    info.speed = state.m_Speed;
    info.speedMultiplier = modifier;
    info.tagHash = int32_t(state.m_TagID);
    info.loop = state.m_Loop ? 1 : 0;
    return true;
}

// Succeeds only while the layer is in a transition. The time comes from memory and the hashes from
// the active transition's constant.
bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfoRecord& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = GetLayerStateMachineConstant(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (machine == nullptr || memory == nullptr || !memory->m_InTransition)
        return false;
    const TransitionConstant* transition = GetActiveTransition(*machine, *memory);
    // A running transition may have no constant behind it. It is then still reported, with zero
    // hashes and type 0.
    info.fullPathHash = transition != nullptr ? int32_t(transition->m_FullPathID) : 0;
    info.userNameHash = transition != nullptr ? int32_t(transition->m_UserID) : 0;
    info.nameHash = transition != nullptr ? int32_t(transition->m_ID) : 0;
    info.normalizedTime = memory->m_TransitionTime;
    // The || binds tighter than ?:, so the result is 1 when there is no constant or when the
    // source index is -1, and 0 otherwise.
    info.anyState = transition == nullptr || memory->m_TransitionSourceStateIndex == -1 ? 1 : 0;
    info.transitionType = transition != nullptr ? int32_t(memory->m_TransitionType) : 0;
    return true;
}

namespace
{
// The clip mixer holding a state's clips and the share of the state mixer it stands for.
AnimationPlayable* ClipSide(const AnimationStateMixerPlayable& mixer, bool current, float& factor)
{
    // Input 0 carries the current state's weight and the next state gets the remainder: a weight
    // of 0.25 gives factor 0.25 for current and 0.75 for next.
    const float w0 = mixer.GetInputWeight(0);
    factor = current ? w0 : 1.0f - w0;
    return mixer.GetClipMixer(current);
}
} // namespace

int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    if (!ValidateLayerIndex(layer))
        return 0;
    const AnimationStateMixerPlayable* mixer = GetLayerStateMixer(layer);
    if (mixer == nullptr || mixer->IsInterrupted())
        return 0;
    float factor = 0.0f;
    const AnimationPlayable* side = ClipSide(*mixer, current, factor);
    int32_t count = 0;
    // The bound k + 1 leaves out the mixer's last input: with 4 inputs, 0 to 2 are examined. A
    // null side ends the loop at once and gives 0.
    for (int32_t k = 0; side != nullptr && k + 1 < side->GetInputCount(); ++k)
        count += side->GetInputWeight(k) != 0.0f ? 1 : 0;
    return count;
}

// Appends to the array without clearing it, so the caller decides whether old entries stay. False
// means the layer could not be read; true with nothing added means that no clip contributes.
bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    const AnimationStateMixerPlayable* mixer = GetLayerStateMixer(layer);
    if (memory == nullptr || mixer == nullptr || (current && memory->m_InInterruptedTransition))
        return false;
    float factor = 0.0f;
    const AnimationPlayable* side = ClipSide(*mixer, current, factor);
    if (side == nullptr)
        return true;
    clips.reserve(clips.size() + size_t(side->GetInputCount()));
    for (int32_t k = 0; k + 1 < side->GetInputCount(); ++k)
    {
        const AnimationPlayable* input = side->GetAnimationInput(k);
        const AnimationClip* asset = input != nullptr ? StateClipAsset(*input) : nullptr;
        if (asset == nullptr)
            continue;
        const float weight = side->GetInputWeight(k);
        if (weight == 0.0f)
            continue;
        // The reported weight is the clip's share of the whole layer mix. With input 0 of the
        // state mixer at 0.25, a next-state clip weighted 0.5 is listed at 0.75 * 0.5 = 0.375.
        clips.push_back(AnimatorClipInfo{asset->GetInstanceID(), factor * weight});
    }
    return true;
}

// Looks up the text for the state's path hash, not its name hash. Asking for the next state
// outside a transition gives an empty string.
const char* AnimatorControllerPlayable::GetStateName(int32_t layer, bool current) const
{
    if (!ValidateLayerIndex(layer) || m_Controller == nullptr)
        return "";
    const StateMachineConstant* machine = GetLayerStateMachineConstant(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (machine == nullptr || memory == nullptr || (!current && !memory->m_InTransition))
        return "";
    const uint32_t index = current ? memory->m_CurrentStateIndex : memory->m_NextStateIndex;
    if (index >= machine->m_StateConstantArray.size())
        return "";
    const char* name = m_Controller->StringFromID(machine->m_StateConstantArray[index].Get()->m_PathID);
    return name != nullptr ? name : "";
}

const char* AnimatorControllerPlayable::ResolveHash(uint32_t hash) const
{
    const char* name = m_Controller != nullptr ? m_Controller->StringFromID(hash) : nullptr;
    return name != nullptr ? name : "";
}

// Checks a goto request and settles its layer. The layer is passed by reference because -1 is
// replaced here by the layer found. For an explicit layer the hash is not checked against the
// states, so true does not prove that the state exists.
bool AnimatorControllerPlayable::ValidateGotoState(int32_t& layer, uint32_t hash) const
{
    if (!IsValid() || m_Constant == nullptr)
        return false;
    if (layer == -1)
    {
        if (hash == 0)
            layer = 0;
        else
        {
            for (uint32_t l = 0; l < m_Constant->m_LayerCount && layer == -1; ++l)
            {
                const LayerConstant& constant = *m_Constant->GetLayer(l);
                // Layers with a non-zero motion set index are skipped, since a goto on such a
                // layer is refused further down. The machine index is checked before the machine
                // is fetched.
                if (constant.m_StateMachineMotionSetIndex == 0 && constant.m_StateMachineIndex < m_Constant->m_StateMachineCount &&
                    FindStateIndex(*m_Constant->GetStateMachine(constant.m_StateMachineIndex), hash) >= 0)
                    layer = int32_t(l);
            }
            if (layer == -1)
                Warn("Animator.GotoState: State could not be found", 0);
        }
    }
    // After a failed search the layer is still -1, so this call refuses it and logs the invalid
    // index as a second warning.
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& constant = *m_Constant->GetLayer(uint32_t(layer));
    // An index of -1 marks a layer without a state machine and is refused silently. Other
    // out-of-range indices get a warning.
    if (constant.m_StateMachineIndex == uint32_t(-1))
        return false;
    if (constant.m_StateMachineIndex >= m_Constant->m_StateMachineCount)
    {
        Warn("Animator.GotoState: Cannot find statemachine", 0);
        return false;
    }
    if (constant.m_StateMachineMotionSetIndex != 0)
    {
        Warn("Calling Animator.GotoState on Synchronize layer", 0);
        return false;
    }
    return true;
}

// Records a request in the layer's slot and raises the flag in its memory; no state changes here.
// There is one slot per layer, so a second call before the request is consumed overwrites the
// first.
void AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t hash, bool fixedTime, float time, float transitionDuration,
    float normalizedTransitionTime)
{
    if (!ValidateGotoState(layer, hash))
        return;
    StateMachineMemory& memory = *GetLayerStateMachineMemory(layer);
    // Only negative infinity is below the lowest finite float, so it serves as the marker for no
    // start time given. A request without a time does nothing if the layer already rests in that
    // state; otherwise it starts at 0. An explicit 0 skips this test and so restarts the state.
    if (time < std::numeric_limits<float>::lowest())
    {
        const StateMachineConstant& machine = *GetLayerStateMachineConstant(layer);
        const bool onCurrent = memory.m_CurrentStateIndex < machine.m_StateConstantArray.size() &&
                               StateHasHash(*machine.m_StateConstantArray[memory.m_CurrentStateIndex].Get(), hash);
        if (!memory.m_InTransition && onCurrent)
            return;
        time = 0.0f;
    }
    memory.m_ActiveGotoState = true;
    GotoStateRequest& request = m_Requests->m_GotoRequests[layer];
    request.stateId = int32_t(hash);
    request.fixedDuration = fixedTime;
    // The start time goes into one of two fields and the other is zeroed, so a slot's old value
    // cannot leak in. For example, time 0.5 gives offset 0 and 0.5 carried seconds with fixedTime,
    // and offset 0.5 and 0 seconds without.
    request.normalizedOffset = fixedTime ? 0.0f : time;
    request.carriedSeconds = fixedTime ? time : 0.0f;
    request.transitionDuration = transitionDuration;
    request.transitionTime = normalizedTransitionTime;
}

// The index counts state machines, not layers; a layer's machine index comes from its
// LayerConstant. Bad indices give null without a warning.
const StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(uint32_t index) const
{
    if (!IsValid() || m_Constant == nullptr || m_Workspace == nullptr || index >= m_Constant->m_StateMachineCount)
        return nullptr;
    return m_Workspace->m_StateMachineOutputs[index];
}
