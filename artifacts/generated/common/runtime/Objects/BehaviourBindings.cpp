// The internal calls of Behaviour (enabling) and MonoBehaviour (delayed calls, coroutines, the
// GUI-layout flag and the script's class name).
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

namespace
{
// Behaviour

bool Behaviour_get_enabled(ScriptingObjectPtr self)
{
    return NativeOrRaise<Behaviour>(self).GetEnabled();
}

// A managed bool arrives as one byte that need not be 0 or 1.
void Behaviour_set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    NativeOrRaise<Behaviour>(self).SetEnabled(value != 0);
}

bool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    return NativeOrRaise<Behaviour>(self).IsAddedToManager();
}

// MonoBehaviour

MonoBehaviour& BehaviourOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<MonoBehaviour>(self);
}

// The coroutine bindings' kind check, after the native one: a registered script component.
MonoBehaviour& ScriptBehaviourOrRaise(ScriptingObjectPtr self, const char* refusal)
{
    Object& object = NativeOrRaise<Object>(self);
    MonoBehaviour* behaviour = object.GetInstanceID() != 0 ? AsMonoBehaviour(&object) : nullptr;
    if (behaviour == nullptr)
        RaiseArgumentException("%s", refusal);
    return *behaviour;
}

constexpr const char* kStartRefusal = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopRefusal = "Coroutines can only be stopped on a MonoBehaviour";

void MonoBehaviour_Internal_CancelInvokeAll(ScriptingObjectPtr self)
{
    CancelAllInvokes(BehaviourOrRaise(self));
}

bool MonoBehaviour_Internal_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAny(BehaviourOrRaise(self));
}

void InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    // The rate is checked before the name is converted: the raise leaves nothing behind.
    if (!(repeatRate > kMinimumInvokeRepeatRate) && repeatRate != 0.0f)
        RaiseQueltException("Invoke repeat rate has to be larger than 0.00001F)");
    InvokeRepeatingFromScript(behaviour, ScriptingStringToUTF8(methodName).c_str(), time, repeatRate);
}

void MonoBehaviour_Invoke(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time)
{
    InvokeDelayed(self, methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate)
{
    InvokeDelayed(self, methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    CancelInvokeByName(behaviour, ScriptingStringToUTF8(methodName).c_str());
}

bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    return IsInvokingByName(behaviour, ScriptingStringToUTF8(methodName).c_str());
}

// The checks run in this order: the argument ("(null)"), the native object, the kind.
ScriptingObjectPtr MonoBehaviour_StartCoroutine_Auto_Internal(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    RaiseNullReferenceIfNull(routine);
    return StartCoroutineChecked(ScriptBehaviourOrRaise(self, kStartRefusal), routine);
}

ScriptingObjectPtr MonoBehaviour_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    RaiseNullReferenceIfNull(methodName);
    ScriptBehaviourOrRaise(self, kStartRefusal);
    Coroutine* coroutine = nullptr;
    bool gone = false;
    {
        const core::string name = ScriptingStringToUTF8(methodName);
        // Converting the name may have let other code run: the behaviour is read again, and
        // raised on (after the name is released) when it is gone.
        MonoBehaviour* behaviour = AsMonoBehaviour(NativeOrNull<Object>(self));
        if (behaviour != nullptr)
            coroutine = StartCoroutineByName(*behaviour, name.c_str(), value);
        else
            gone = true;
    }
    if (gone)
        RaiseNullReferenceException();
    return WrapCoroutine(coroutine);
}

void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    StopCoroutineByName(behaviour, ScriptingStringToUTF8(methodName).c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    RaiseNullReferenceIfNull(routine);
    StopCoroutineByEnumerator(ScriptBehaviourOrRaise(self, kStopRefusal), routine);
}

void MonoBehaviour_StopCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    // A Coroutine object keeps its native record at byte 16, as wrappers do.
    void* record = GetWrapperNativePointer(routine);
    RaiseNullReferenceIfNull(record);
    StopCoroutine(ScriptBehaviourOrRaise(self, kStopRefusal), static_cast<Coroutine*>(record));
}

void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
{
    StopAllCoroutines(BehaviourOrRaise(self));
}

bool MonoBehaviour_get_useGUILayout(ScriptingObjectPtr self)
{
    return BehaviourOrRaise(self).GetUseGUILayout();
}

void MonoBehaviour_set_useGUILayout(ScriptingObjectPtr self, uint8_t value)
{
    BehaviourOrRaise(self).SetUseGUILayout(value != 0);
}

ScriptingStringPtr MonoBehaviour_GetScriptClassName(ScriptingObjectPtr self)
{
    const core::string name = BehaviourOrRaise(self).GetScriptClassName();
    return ScriptingStringFromUTF8(name.c_str());
}
} // namespace

#include "BehaviourBindings.gen.h"
