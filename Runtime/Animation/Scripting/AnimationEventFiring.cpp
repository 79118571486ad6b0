/*
 * Walks the components of a GameObject and calls the matching method on its script behaviours,
 * with the event turned into the one argument that method accepts. FireAnimationEvent does the
 * walk and finds the method by name, InvokeAnimationEventOnBehaviour prepares and makes a single
 * call, and AddEventArgument chooses the value by the parameter's class. Two scope objects hold
 * state around a call: the event's firing pointers, which are read while a managed AnimationEvent
 * is filled in, and the destroy restriction. An enumerator that a handler returns is started as a
 * coroutine on its behaviour.
 */
#include "Runtime/Animation/Scripting/AnimationEventFiring.h"

#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Scripting/AnimationEventExchange.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingMethodCache.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
// Where the engine's AnimationEvent argument puts each field (the object header is 16 bytes).
struct EventFieldOffset
{
    const char* name;
    int offset;
};
// References take 8 bytes here, and the numbers between them 4. The state record fills 72 to 108,
// the 36 bytes that AnimationEventToManaged copies, and the clip record starts right behind it.
constexpr EventFieldOffset kEventLayout[] = {{"m_Time", 16}, {"m_FunctionName", 24}, {"m_StringParameter", 32},
    {"m_ObjectReferenceParameter", 40}, {"m_FloatParameter", 48}, {"m_IntParameter", 52}, {"m_MessageOptions", 56},
    {"m_Source", 60}, {"m_StateSender", 64}, {"m_AnimatorStateInfo", 72}, {"m_AnimatorClipInfo", 108}};
} // namespace

// An assembly with another layout of the class (auto layout, other fields) would have the fields
// written over something else: such a class gets null arguments, and one log line says why.
bool AnimationEventClassHasExpectedLayout(ScriptingClassPtr klass)
{
    // The verdict is kept for one class at a time: the same pointer skips the search, another one
    // starts it afresh. s_Reported is not reset with it, so a second class that does not match
    // adds no further log line.
    static ScriptingClassPtr s_Checked = nullptr;
    static bool s_Matches = false;
    static bool s_Reported = false;
    if (klass != s_Checked)
    {
        s_Checked = klass;
        s_Matches = true;
        for (const EventFieldOffset& field : kEventLayout)
        {
            ScriptingFieldPtr found = GetScriptingClassFieldByName(klass, field.name);
            if (found == nullptr || GetScriptingFieldOffset(found) != field.offset)
            {
                s_Matches = false;
                break;
            }
        }
    }
    if (!s_Matches && !s_Reported)
    {
        s_Reported = true;
        ReportLogEntry("The managed class AnimationEvent does not have the expected layout; AnimationEvent arguments are "
                       "passed as null.",
            0, "", 0, kLogModeError, 0);
    }
    return s_Matches;
}

namespace
{
// The entry carries the behaviour's instance ID, which ties the message to the behaviour whose
// method was refused.
void ReportArgumentError(const MonoBehaviour& behaviour, ScriptingMethodPtr method)
{
    const ScriptingClassPtr klass = behaviour.GetClass();
    const core::string message = FormatString(
        "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter "
        "can only be: string, float, int, enum, Object and AnimationEvent.",
        GetScriptingMethodName(method), klass != nullptr ? GetScriptingClassName(klass) : "");
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, behaviour.GetInstanceID());
}

// The managed class an object presents to scripts: a script behaviour's own class, else its
// engine type's.
ScriptingClassPtr ScriptClassOf(Object& object)
{
    // Script behaviours share one type record, so the record alone could not tell a parameter of
    // one script class from a parameter of another.
    if (object.GetTypeRecord() == MonoBehaviour::GetClassTypeRecord())
        return static_cast<MonoBehaviour&>(object).GetClass();
    return GetScriptingClassForTypeOrBase(object.GetTypeRecord());
}

// kReady means that exactly one argument was added, possibly null; kError means that none was, and
// the call must not be made.
enum class ArgumentResult
{
    kReady,
    kError,
};

// Adds the one argument `parameterClass` asks for.
ArgumentResult AddEventArgument(ManagedMethodCall& call, ScriptingClassPtr parameterClass, const AnimationEvent& event)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Classes are compared for identity, with no numeric conversion: a method that takes a double
    // matches none of the tests here and ends as an argument error.
    if (parameterClass == common.single)
    {
        call.AddFloat(event.floatParameter);
        return ArgumentResult::kReady;
    }
    if (parameterClass == common.int32)
    {
        call.AddInt(event.intParameter);
        return ArgumentResult::kReady;
    }
    if (parameterClass == common.string)
    {
        call.AddString(event.data.c_str());
        return ArgumentResult::kReady;
    }
    const ScriptingClassPtr eventClass = GetAnimationModuleClasses().animationEvent;
    if (eventClass != nullptr && parameterClass == eventClass)
    {
        // Stays null when the layout does not match, the object cannot be created or the copy is
        // refused. The handler is still called then, with null as its argument.
        ScriptingObjectPtr managed = nullptr;
        if (AnimationEventClassHasExpectedLayout(eventClass))
        {
            managed = NewScriptingObject(eventClass);
            if (managed != nullptr && !AnimationEventToManaged(event, managed))
                managed = nullptr;
        }
        call.AddObject(managed);
        return ArgumentResult::kReady;
    }
    const ScriptingClassPtr engineObject = FindQueltEngineClass("Object");
    if (engineObject != nullptr && IsScriptingSubclassOf(parameterClass, engineObject))
    {
        // An ID of 0 and an ID that no longer resolves are treated alike: the handler gets null
        // instead of being skipped.
        Object* object = event.objectReferenceParameter != 0 ? ResolveInstanceID(event.objectReferenceParameter) : nullptr;
        if (object == nullptr)
        {
            call.AddNullObject();
            return ArgumentResult::kReady;
        }
        // A live object must also fit the parameter. One of an unrelated class is not replaced by
        // null: it falls through to the argument error, and the method is not called.
        const ScriptingClassPtr objectClass = ScriptClassOf(*object);
        if (objectClass != nullptr && IsScriptingSubclassOf(objectClass, parameterClass))
        {
            call.AddEngineObject(GetOrCreateManagedWrapper(object));
            return ArgumentResult::kReady;
        }
        // An object class is never an enum: the argument error follows.
    }
    // Enum parameters share the event's int: with intParameter 2, a method taking an int and one
    // taking an enum are both given 2.
    if (IsScriptingClassEnum(parameterClass))
    {
        call.AddEnum(event.intParameter);
        return ArgumentResult::kReady;
    }
    return ArgumentResult::kError;
}

// Restores the destroy restriction however the call ends.
class DestroyRestrictionScope
{
public:
    // Setting the new flags hands back the earlier ones, so nested scopes, as when a handler
    // causes another event to fire, each put back what they found.
    explicit DestroyRestrictionScope(uint32_t flags) : m_Previous(SetDestroyRestrictionFlags(flags)) {}
    ~DestroyRestrictionScope() { SetDestroyRestrictionFlags(m_Previous); }
    // A copy would restore the flags a second time, at the end of its own life.
    DestroyRestrictionScope(const DestroyRestrictionScope&) = delete;
    DestroyRestrictionScope& operator=(const DestroyRestrictionScope&) = delete;

private:
    uint32_t m_Previous;
};

// Clears the event's firing fields when the call is over.
class FiringFieldsScope
{
public:
    // These three fields are written although the event is const: they belong to the call in
    // progress, not to the clip's data, and reach AnimationEventToManaged without extra
    // parameters.
    FiringFieldsScope(const AnimationEvent& event, AnimationState* state, const void* stateInfo, const void* clipInfo)
        : m_Event(event)
    {
        event.firingState = state;
        event.firingStateInfo = stateInfo;
        event.firingClipInfo = clipInfo;
    }
    // The pointers belong to the caller of the firing and may not outlive it, so none may stay
    // behind in the event.
    ~FiringFieldsScope()
    {
        m_Event.firingState = nullptr;
        m_Event.firingStateInfo = nullptr;
        m_Event.firingClipInfo = nullptr;
    }
    FiringFieldsScope(const FiringFieldsScope&) = delete;
    FiringFieldsScope& operator=(const FiringFieldsScope&) = delete;

private:
    // Held by reference, so the event has to stay in place until the scope ends.
    const AnimationEvent& m_Event;
};
} // namespace

bool InvokeAnimationEventOnBehaviour(MonoBehaviour& behaviour, const AnimationEvent& event, AnimationState* state,
    const void* stateInfo, const void* clipInfo, ScriptingMethodPtr method)
{
    const ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || method == nullptr)
        return false;
    // Has to come before the argument is built, since the source, the sender and the Animator's
    // records are taken from these fields. Every return below clears them again.
    FiringFieldsScope firing(event, state, stateInfo, clipInfo);

    ManagedMethodCall call;
    call.InitForTarget(instance, method);
    call.SetContextInstanceID(behaviour.GetInstanceID());
    const int parameterCount = GetScriptingMethodParameterCount(method);
    if (parameterCount > 1)
    {
        ReportArgumentError(behaviour, method);
        return true;
    }
    if (parameterCount == 1)
    {
        const ScriptingClassPtr parameterClass = GetScriptingClassFromType(GetScriptingMethodParameterType(method, 0));
        if (parameterClass == nullptr || AddEventArgument(call, parameterClass, event) == ArgumentResult::kError)
        {
            ReportArgumentError(behaviour, method);
            return true;
        }
    }

    ScriptingObjectPtr result = nullptr;
    {
        // The block ends the restriction as soon as the handler returns, before a coroutine is
        // started from its result.
        DestroyRestrictionScope restriction(kDestroyRestrictedInCallbacks);
        ScriptingObjectPtr exception = nullptr;
        // An exception is received here and not passed on: the result is dropped, so no coroutine
        // starts, and FireAnimationEvent goes on to the next behaviour.
        result = call.Invoke(&exception);
        if (exception != nullptr)
            result = nullptr;
    }
    if (result != nullptr)
    {
        const ScriptingTypePtr returnType = GetScriptingMethodReturnType(method);
        const ScriptingClassPtr returnClass = returnType != nullptr ? GetScriptingClassFromType(returnType) : nullptr;
        // The declared return type decides, not the object returned: a method declared to return a
        // plain object starts no coroutine, even if it hands back an enumerator.
        if (returnClass != nullptr && returnClass == GetCommonScriptingClasses().iEnumerator)
            StartCoroutineChecked(behaviour, result);
    }
    return true;
}

bool FireAnimationEvent(const AnimationEvent& event, Component& component, AnimationState* state, const void* stateInfo,
    const void* clipInfo)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    // Taken before any handler runs, because afterwards the registry is asked whether this ID
    // still belongs to this GameObject.
    const int32_t gameObjectID = gameObject->GetInstanceID();
    // The count is read again after every call: a handler may add (or remove) components.
    for (int32_t index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        Component* candidate = gameObject->GetComponentPtrAtIndex(index);
        // The exact record check is what makes the cast below valid; engine components and empty
        // slots are passed over.
        if (candidate == nullptr || candidate->GetTypeRecord() != MonoBehaviour::GetClassTypeRecord())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*candidate);
        const ScriptingClassPtr klass = behaviour.GetClass();
        if (klass == nullptr)
            continue;
        // Looked up for each behaviour, since classes may declare the same name differently: one
        // may take a float and another nothing, and each is called in its own way.
        ScriptingMethodPtr method = FindScriptingMethodCached(klass, event.functionName.c_str());
        if (method == nullptr)
            continue;
        // The result is not used: a behaviour without a managed instance is passed over, and the
        // others still get the event.
        InvokeAnimationEventOnBehaviour(behaviour, event, state, stateInfo, clipInfo, method);
        // A handler may have destroyed the GameObject (deferred destruction keeps it for now).
        if (!IsStillRegistered(gameObjectID, *gameObject))
            break;
    }
    // True even when no behaviour has the method; it says only that the GameObject was active when
    // the event fired.
    return true;
}
