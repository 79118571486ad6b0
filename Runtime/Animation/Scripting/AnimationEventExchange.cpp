/*
 * Copies one clip event between the native AnimationEvent and a managed object, field by field.
 * Both directions first ask FieldsOf for the handles and offsets of the object's class, and give
 * up before touching anything when that lookup is incomplete. Numbers are then read and written in
 * place at their offsets, while strings and object references are stored through the runtime's
 * field setter. The lookup lives in one static that both directions share, so it describes one
 * class at a time.
 */
#include "Runtime/Animation/Scripting/AnimationEventExchange.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// What an Animator hands its events: nine 32-bit fields of state information and the clip's
// {instance ID, weight}.
constexpr int kAnimatorStateInfoSize = 36;
// Copied as raw bytes from the event's firingClipInfo, so the order and sizes of the members are
// fixed: four bytes of ID, then four of weight.
struct AnimatorClipInfoRecord
{
    int32_t instanceID;
    float weight;
};

// The offsets mean something only once `complete` is true; both exchange functions check that flag
// before they use any of them.
struct EventFields
{
    ScriptingClassPtr klass = nullptr;
    ScriptingFieldPtr time, functionName, stringParameter, objectParameter, floatParameter, intParameter, messageOptions,
        source, stateSender, stateInfo, clipInfo;
    // Seven of the eleven fields keep an offset here, those written in place. The two strings, the
    // object parameter and the state sender are reached through their field handles instead.
    int timeOffset, floatOffset, intOffset, optionsOffset, sourceOffset, stateInfoOffset, clipInfoOffset;
    bool complete = false;
};

// The fields of the class the object has; looked up again when the class changes (a reload).
const EventFields& FieldsOf(ScriptingObjectPtr managed)
{
    static EventFields fields;
    const ScriptingClassPtr klass = GetManagedObjectClass(managed);
    // A failed lookup is returned from here too: a class that lacks a field stays incomplete and
    // is not searched again until an object of another class has come in between.
    if (fields.klass == klass)
        return fields;
    // Clears the previous class's result, so that `complete` is false again if the search below
    // stops early.
    fields = EventFields{};
    fields.klass = klass;
    fields.time = GetScriptingClassFieldByName(klass, "m_Time");
    fields.functionName = GetScriptingClassFieldByName(klass, "m_FunctionName");
    fields.stringParameter = GetScriptingClassFieldByName(klass, "m_StringParameter");
    fields.objectParameter = GetScriptingClassFieldByName(klass, "m_ObjectReferenceParameter");
    fields.floatParameter = GetScriptingClassFieldByName(klass, "m_FloatParameter");
    fields.intParameter = GetScriptingClassFieldByName(klass, "m_IntParameter");
    fields.messageOptions = GetScriptingClassFieldByName(klass, "m_MessageOptions");
    fields.source = GetScriptingClassFieldByName(klass, "m_Source");
    fields.stateSender = GetScriptingClassFieldByName(klass, "m_StateSender");
    fields.stateInfo = GetScriptingClassFieldByName(klass, "m_AnimatorStateInfo");
    fields.clipInfo = GetScriptingClassFieldByName(klass, "m_AnimatorClipInfo");
    const ScriptingFieldPtr all[] = {fields.time, fields.functionName, fields.stringParameter, fields.objectParameter,
        fields.floatParameter, fields.intParameter, fields.messageOptions, fields.source, fields.stateSender, fields.stateInfo,
        fields.clipInfo};
    // Offsets are asked for only when all eleven handles are known; one missing name leaves the
    // whole set unusable rather than partly filled.
    for (ScriptingFieldPtr field : all)
        if (field == nullptr)
            return fields;
    fields.timeOffset = GetScriptingFieldOffset(fields.time);
    fields.floatOffset = GetScriptingFieldOffset(fields.floatParameter);
    fields.intOffset = GetScriptingFieldOffset(fields.intParameter);
    fields.optionsOffset = GetScriptingFieldOffset(fields.messageOptions);
    fields.sourceOffset = GetScriptingFieldOffset(fields.source);
    fields.stateInfoOffset = GetScriptingFieldOffset(fields.stateInfo);
    fields.clipInfoOffset = GetScriptingFieldOffset(fields.clipInfo);
    fields.complete = true;
    return fields;
}

// The offset counts from the start of the object, header included, and is added to the object
// pointer as it is: with a 16-byte header, the first field can lie at 16.
template<class T>
T& At(ScriptingObjectPtr managed, int offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(managed) + offset);
}

template<class T>
T ReadAt(ScriptingObjectPtr managed, int offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(managed) + offset, sizeof(T));
    return value;
}

// Gives the bare pointer stored in the field, null when the field holds no reference.
ScriptingObjectPtr ReadReference(ScriptingObjectPtr managed, ScriptingFieldPtr field)
{
    return ReadAt<ScriptingObjectPtr>(managed, GetScriptingFieldOffset(field));
}
} // namespace

bool AnimationEventToManaged(const AnimationEvent& event, ScriptingObjectPtr managed)
{
    const EventFields& fields = FieldsOf(managed);
    if (!fields.complete)
        return false;
    At<float>(managed, fields.timeOffset) = event.time;
    SetScriptingObjectReferenceField(managed, fields.functionName, reinterpret_cast<ScriptingObjectPtr>(EngineStringToScriptingString(event.functionName)));
    SetScriptingObjectReferenceField(managed, fields.stringParameter, reinterpret_cast<ScriptingObjectPtr>(EngineStringToScriptingString(event.data)));
    SetScriptingObjectReferenceField(managed, fields.objectParameter, GetManagedWrapperForInstanceID(event.objectReferenceParameter));
    At<float>(managed, fields.floatOffset) = event.floatParameter;
    At<int32_t>(managed, fields.intOffset) = event.intParameter;
    At<int32_t>(managed, fields.optionsOffset) = event.messageOptions;
    // The state is tested first, so an event that carries both a state and a clip record is marked
    // 1, not 2.
    At<int32_t>(managed, fields.sourceOffset) = event.firingState != nullptr ? 1 : event.firingClipInfo != nullptr ? 2 : 0;
    ScriptingObjectPtr sender = nullptr;
    if (event.firingState != nullptr)
        sender = const_cast<AnimationState*>(static_cast<const AnimationState*>(event.firingState))->GetScriptingObject();
    // Written even when null, so that a reused object does not keep the sender of an earlier
    // event.
    SetScriptingObjectReferenceField(managed, fields.stateSender, sender);
    // Without an Animator's records the script's own values stay: a record a script reuses keeps
    // what it held.
    if (event.firingStateInfo != nullptr)
        std::memcpy(&At<char>(managed, fields.stateInfoOffset), event.firingStateInfo, kAnimatorStateInfoSize);
    if (event.firingClipInfo != nullptr)
    {
        // A local copy, so that clearing the ID leaves the Animator's own record as it was. The
        // weight is passed on either way: {1234, 0.5} with its clip gone arrives as {0, 0.5}.
        AnimatorClipInfoRecord clipInfo{0, 0.0f};
        std::memcpy(&clipInfo, event.firingClipInfo, sizeof(clipInfo));
        // A clip that is gone (neither in memory nor loadable) is handed on as none.
        if (clipInfo.instanceID != 0 && ResolveInstanceID(clipInfo.instanceID) == nullptr)
            clipInfo.instanceID = 0;
        std::memcpy(&At<char>(managed, fields.clipInfoOffset), &clipInfo, sizeof(clipInfo));
    }
    return true;
}

bool AnimationEventFromManaged(ScriptingObjectPtr managed, AnimationEvent& event)
{
    const EventFields& fields = FieldsOf(managed);
    if (!fields.complete)
        return false;
    event.time = ReadAt<float>(managed, fields.timeOffset);
    event.functionName = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(ReadReference(managed, fields.functionName)));
    event.data = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(ReadReference(managed, fields.stringParameter)));
    // The event keeps an ID and not the pointer, so it never refers to an object destroyed later;
    // the ID is turned into a wrapper again when the event is next written to a managed object.
    const Object* parameter = static_cast<const Object*>(GetWrapperNativePointer(ReadReference(managed, fields.objectParameter)));
    event.objectReferenceParameter = parameter != nullptr ? parameter->GetInstanceID() : 0;
    event.floatParameter = ReadAt<float>(managed, fields.floatOffset);
    event.intParameter = ReadAt<int32_t>(managed, fields.intOffset);
    event.messageOptions = ReadAt<int32_t>(managed, fields.optionsOffset);
    return true;
}
