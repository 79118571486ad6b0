#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

namespace
{
// A state message's own arguments: the Animator, the state info and the layer; a state machine
// message's: the Animator and the path ID. A method may take the playable after them.
constexpr int kStateMessageArguments = 3;
constexpr int kStateMachineMessageArguments = 2;

struct MessageEntry
{
    uint32_t message;
    const char* methodName;
    int32_t slot;
    bool stateMessage;
};

constexpr MessageEntry kMessages[] = {
    {kMessageOnStateEnter, "OnStateEnter", kSlotModule0, true},
    {kMessageOnStateExit, "OnStateExit", kSlotModule0 + 1, true},
    {kMessageOnStateUpdate, "OnStateUpdate", kSlotModule0 + 2, true},
    {kMessageOnStateMove, "OnStateMove", kSlotModule0 + 3, true},
    {kMessageOnStateIK, "OnStateIK", kSlotModule0 + 4, true},
    {kMessageOnStateMachineEnter, "OnStateMachineEnter", kSlotModule0 + 5, false},
    {kMessageOnStateMachineExit, "OnStateMachineExit", kSlotModule0 + 6, false},
};

const MessageEntry* FindMessage(uint32_t message)
{
    for (const MessageEntry& entry : kMessages)
        if (entry.message == message)
            return &entry;
    return nullptr;
}

// A method takes the message's arguments, and may take the playable after them; any other shape
// is reported and the method is never called.
ScriptingMethodPtr ValidateMessageMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context, bool stateMessage)
{
    const AnimationModuleClasses& classes = GetAnimationModuleClasses();
    // Only state machine behaviours receive these messages: a method of the same name on any
    // other script is its own business.
    if (classes.stateMachineBehaviour == nullptr || !IsScriptingSubclassOf(klass, classes.stateMachineBehaviour))
        return nullptr;
    const ScriptingClassPtr int32 = GetCommonScriptingClasses().int32;
    ScriptingClassPtr expected[4];
    int count = 0;
    expected[count++] = classes.animator;
    if (stateMessage)
        expected[count++] = classes.animatorStateInfo;
    expected[count++] = int32;
    expected[count++] = classes.animatorControllerPlayable;
    const int parameters = GetScriptingMethodParameterCount(method);
    const int checkedCount = parameters == count - 1 ? count - 1 : count;
    return CheckMethodParameters(method, klass, expected, checkedCount, context, GetMonoManager()) ? method : nullptr;
}

ScriptingMethodPtr ValidateStateMessageMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    return ValidateMessageMethod(method, klass, context, true);
}

ScriptingMethodPtr ValidateStateMachineMessageMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    return ValidateMessageMethod(method, klass, context, false);
}

ScriptingObjectPtr AnimatorArgument(Object* animator)
{
    return animator != nullptr ? GetOrCreateManagedWrapper(animator) : nullptr;
}
} // namespace

void RegisterStateMachineBehaviourMethodSlots()
{
    for (const MessageEntry& entry : kMessages)
        SetScriptMethodSlot(entry.slot, entry.stateMessage ? &ValidateStateMessageMethod : &ValidateStateMachineMessageMethod,
            entry.methodName);
}

bool StateMachineBehaviourPlayer::SendStateMessage(const AnimatorStateInfoRecord& info, int32_t layer, uint32_t message)
{
    // The runtime copies value arguments in, so the callee cannot change the caller's record.
    AnimatorStateInfoRecord state = info;
    ManagedArgumentList arguments;
    arguments.AddEngineObject(AnimatorArgument(m_Animator));
    arguments.AddStruct(&state);
    arguments.AddInt(layer);
    return Dispatch(uint32_t(state.fullPathHash), layer, arguments, message, true);
}

void StateMachineBehaviourPlayer::SendStateMachineMessage(uint32_t pathId, int32_t layer, uint32_t message)
{
    ManagedArgumentList arguments;
    arguments.AddEngineObject(AnimatorArgument(m_Animator));
    arguments.AddInt(int32_t(pathId));
    Dispatch(pathId, layer, arguments, message, false);
}

bool StateMachineBehaviourPlayer::Dispatch(uint32_t stateId, int32_t layer, const ManagedArgumentList& arguments,
    uint32_t message, bool stateMessage)
{
    const dynamic_array<int32_t>& instances = m_Owner.GetStateMachineBehaviours();
    const StateMachineBehaviourVectorDescription& description = m_Owner.GetStateMachineBehaviourVectorDescription();
    const StateMachineBehaviourSlice range = FindStateMachineBehaviourRange(description, stateId, layer);
    const MessageEntry* entry = FindMessage(message);
    const int baseCount = stateMessage ? kStateMessageArguments : kStateMachineMessageArguments;
    bool result = false;
    for (uint32_t i = range.start; i < range.start + range.count && i < description.indices.size(); ++i)
    {
        // A message may destroy the controller data, and with it the lists read here.
        if (!m_Owner.IsValid())
            return result;
        const uint32_t index = description.indices[i];
        if (index >= instances.size() || instances[index] == 0)
            continue;
        const int32_t id = instances[index];
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ResolveReferenceOfClass(id, MonoBehaviour::GetClassTypeRecord()));
        if (behaviour == nullptr || !behaviour->GetEnabled())
            continue;
        const ScriptingObjectPtr instance = behaviour->GetInstance();
        if (instance == nullptr)
            continue;
        if (entry == nullptr)
        {
            const core::string text = FormatString("Unknow Message ID: %x", message);
            ReportLogEntry(text.c_str(), 0, "", 0, kLogModeWarning, m_Animator != nullptr ? m_Animator->GetInstanceID() : 0);
            continue;
        }
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        const ScriptingMethodPtr method = cache != nullptr ? cache->GetMethod(entry->slot) : nullptr;
        if (method == nullptr)
            continue;
        ManagedMethodCall call;
        call.InitForTarget(instance, method);
        call.CopyFrom(arguments);
        // The handle is a copy of the call's own: the runtime copies it in, and every behaviour
        // of the range gets the same one.
        PlayableHandle handle = m_Playable;
        if (GetScriptingMethodParameterCount(method) == baseCount + 1)
            call.AddStruct(&handle);
        call.SetContextInstanceID(id);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(&exception);
        if (exception == nullptr)
            result = true;
    }
    return result;
}
