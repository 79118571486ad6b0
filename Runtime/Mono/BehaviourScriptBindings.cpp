// The internal calls behind the managed Object, GameObject, Component, Behaviour,
// MonoBehaviour, ScriptableObject, Coroutine and Application classes of the core module:
// each turns its managed arguments into engine values and forwards to the operation. A binding
// whose managed object holds no engine object raises a NullReferenceException before anything
// else; raising does not return, so nothing that needs releasing is held at that point.
#include <cstdint>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{

// Gives the engine object behind a managed wrapper, or raises and does not come back. The type is
// taken on the caller's word: nothing here checks that the object really is a `Class`, so each
// binding must name the type its managed class stands for.
template<class Class>
Class& BindingNativeOrRaise(ScriptingObjectPtr wrapper)
{
    void* native = GetWrapperNativePointer(wrapper);
    if (native == nullptr)
        RaiseNullReferenceException();
    // The pointer goes through Object first because that is the type the wrapper's untyped pointer
    // is taken to have; a direct cast from void* to the derived class would skip any base-class
    // adjustment.
    return *static_cast<Class*>(static_cast<Object*>(native));
}

// Shorthand for the GameObject bindings, whose `self` is the managed game object.
GameObject& GameObjectOrRaise(ScriptingObjectPtr wrapper)
{
    return BindingNativeOrRaise<GameObject>(wrapper);
}

// Shorthand for the MonoBehaviour bindings below; they all pass `self` through it before touching
// another argument.
MonoBehaviour& BehaviourOrRaise(ScriptingObjectPtr wrapper)
{
    return BindingNativeOrRaise<MonoBehaviour>(wrapper);
}

// Object

void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    // Works with the instance ID instead of the pointer and does not go through
    // BindingNativeOrRaise, so this binding raises nothing itself for a wrapper without an engine
    // object.
    DestroyObjectFromScript(GetInstanceIDOfWrapper(object), delay);
}

void Object_DestroyImmediate(ScriptingObjectPtr object)
{
    // The pointer is passed on untested, so DestroyObjectImmediateFromScript receives null when
    // the wrapper holds none.
    DestroyObjectImmediateFromScript(static_cast<Object*>(GetWrapperNativePointer(object)));
}

// ScriptableObject

void ScriptableObject_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    // Only passes the managed object to the warning; the binding makes no engine object of its
    // own. The two CreateInstance bindings below are the ones that return an instance.
    WarnScriptableObjectNew(self);
}

ScriptingObjectPtr ScriptableObject_CreateInstanceFromName(ScriptingStringPtr className)
{
    return CreateScriptableObjectInstance(ScriptingStringToUTF8(className));
}

ScriptingObjectPtr ScriptableObject_CreateInstanceFromType(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type, true);
}

ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr type)
{
    // The search scope is fixed here: managed code chooses the type, not the kind of search.
    return FindAllObjectsOfType(type, kFindObjectsInScene);
}

int32_t Object_GetInstanceIDOf(ScriptingObjectPtr object)
{
    // Like Destroy, asks for the ID without raising, so the answer for a wrapper without an engine
    // object is whatever GetInstanceIDOfWrapper gives.
    return GetInstanceIDOfWrapper(object);
}

ScriptingStringPtr Object_GetName(ScriptingObjectPtr object)
{
    return ScriptingStringFromUTF8(BindingNativeOrRaise<Object>(object).GetName());
}

void Object_SetName(ScriptingObjectPtr object, ScriptingStringPtr name)
{
    // The object is checked in a statement of its own, before the name is converted. A raise does
    // not return, so a converted string alive at that point would never be released.
    Object& native = BindingNativeOrRaise<Object>(object);
    // The temporary string lives until the end of this statement, so the character pointer is
    // valid during SetName and not after it.
    native.SetName(ScriptingStringToUTF8(name).c_str());
}

// GameObject and Component

void GameObject_SetActive(ScriptingObjectPtr self, bool value)
{
    GameObjectOrRaise(self).SetActive(value);
}

bool GameObject_GetActiveSelf(ScriptingObjectPtr self)
{
    return GameObjectOrRaise(self).IsSelfActive();
}

bool GameObject_GetActiveInHierarchy(ScriptingObjectPtr self)
{
    return GameObjectOrRaise(self).IsActiveInHierarchy();
}

// The send-message option is accepted and not used: no receiver is not an error.
void GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int32_t)
{
    // Kept apart from the call below: C++ does not fix the order in which arguments are evaluated,
    // so written inline the name could be converted before the check raises. The other bindings
    // that take a name follow the same pattern.
    GameObject& gameObject = GameObjectOrRaise(self);
    SendMessageToGameObject(gameObject, ScriptingStringToUTF8(name).c_str(), value);
}

void GameObject_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int32_t)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    // `value` travels on as a managed reference, without conversion or a null test here.
    SendMessageUpwardsFromGameObject(gameObject, ScriptingStringToUTF8(name).c_str(), value);
}

void GameObject_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int32_t)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    BroadcastMessageFromGameObject(gameObject, ScriptingStringToUTF8(name).c_str(), value);
}

ScriptingObjectPtr GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // No string is converted in this call, so the check can stand inside the argument list.
    return GetComponentByManagedTypeFast(GameObjectOrRaise(self), type);
}

ScriptingObjectPtr GameObject_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Checked first for the same reason as in the message bindings: the name must not yet be
    // converted when the raise happens.
    GameObject& gameObject = GameObjectOrRaise(self);
    return GetComponentByName(gameObject, ScriptingStringToUTF8(name).c_str());
}

// Packs the flat argument list of the managed call into one ComponentQuery, which
// ExecuteComponentQuery then carries out. The parameter order has to match the managed
// declaration; the three adjacent bools would be swapped without any compiler complaint.
ScriptingObjectPtr GameObject_QueryComponents(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr list,
    bool recursive, bool singleResult, bool includeInactive, int32_t direction, bool typedResult)
{
    ComponentQuery query;
    // Can raise while `query` already exists, so ComponentQuery must not gain members that hold
    // something to release before this point.
    query.gameObject = &GameObjectOrRaise(self);
    query.type = type;
    query.resultList = list;
    query.recursive = recursive;
    query.singleResult = singleResult;
    query.includeInactive = includeInactive;
    // Forwarded as a plain integer; its range is not checked here.
    query.direction = direction;
    query.typedResult = typedResult;
    return ExecuteComponentQuery(query);
}

ScriptingObjectPtr Component_GetGameObject(ScriptingObjectPtr component)
{
    // Two different empty cases: a wrapper without an engine component raises, while a component
    // that belongs to no game object gives a managed null.
    GameObject* gameObject = BindingNativeOrRaise<Component>(component).GetGameObjectPtr();
    return gameObject != nullptr ? GetOrCreateManagedWrapper(gameObject) : nullptr;
}

// MonoBehaviour

void MonoBehaviour_InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr name, float delay, float repeatRate)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    // The rate is checked before the name is converted: the raise leaves nothing behind.
    if (!(repeatRate > kMinimumInvokeRepeatRate) && repeatRate != 0.0f)
        RaiseQueltException("Invoke repeat rate has to be larger than 0.00001F)");
    // Gets here with a rate of exactly 0 or one above the minimum. Negative rates raise, and so
    // does NaN: it fails the `>` comparison, hence the negated form, and it also differs from 0.
    // The delay is passed on unchecked.
    InvokeRepeatingFromScript(behaviour, ScriptingStringToUTF8(name).c_str(), delay, repeatRate);
}

void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    // Cancels by method name; the binding without a name, below, covers all invokes of the
    // behaviour.
    CancelInvokeByName(behaviour, ScriptingStringToUTF8(name).c_str());
}

void MonoBehaviour_CancelInvokeAll(ScriptingObjectPtr self)
{
    // A function of its own rather than CancelInvoke with a null name, so no string is involved.
    CancelAllInvokes(BehaviourOrRaise(self));
}

bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    // The name is converted afresh on each call, which a script asking every frame pays for every
    // frame.
    return IsInvokingByName(behaviour, ScriptingStringToUTF8(name).c_str());
}

bool MonoBehaviour_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAny(BehaviourOrRaise(self));
}

ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    // The name is needed only while the coroutine is being started: the converted string is gone
    // by the time the result is wrapped, so StartCoroutineByName must not keep the pointer.
    Coroutine* coroutine = StartCoroutineByName(behaviour, ScriptingStringToUTF8(name).c_str(), value);
    // The engine's record is turned into a managed object here; the result of the start is not
    // tested first.
    return WrapCoroutine(coroutine);
}

ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    // Takes the enumerator itself instead of a method name. StartCoroutineChecked already returns
    // a managed object, so WrapCoroutine is not needed.
    return StartCoroutineChecked(BehaviourOrRaise(self), enumerator);
}

void MonoBehaviour_StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    // Cast straight to Coroutine, not through Object as in BindingNativeOrRaise: this wrapper's
    // pointer is a coroutine record. Only `self` is checked, so a routine without a record reaches
    // StopCoroutine as null.
    StopCoroutine(behaviour, static_cast<Coroutine*>(GetWrapperNativePointer(routine)));
}

void MonoBehaviour_StopCoroutineViaEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    // Identifies the coroutine by the enumerator it was started with, for scripts that kept that
    // instead of the Coroutine object.
    StopCoroutineByEnumerator(BehaviourOrRaise(self), enumerator);
}

void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    MonoBehaviour& behaviour = BehaviourOrRaise(self);
    // Third way to name what is to stop, after the record and the enumerator: the method name.
    StopCoroutineByName(behaviour, ScriptingStringToUTF8(name).c_str());
}

void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
{
    StopAllCoroutines(BehaviourOrRaise(self));
}

// Coroutine: run by the managed finalizer, on the runtime's finalizer thread.
void Coroutine_ReleaseCoroutine(void* record)
{
    // Takes the raw record pointer, not a wrapper, and only queues it. Releasing it directly would
    // touch coroutine state from a thread other than the one running scripts.
    QueueCoroutineRelease(static_cast<Coroutine*>(record));
}

// Application

void Application_Quit()
{
    // Only raises two request flags and returns, so the calling script carries on after Quit.
    // Without an input manager the request is dropped.
    if (InputManager* input = GetInputManagerPtr())
        input->quitRequested = input->quitRequestedSecondary = true;
}


// The cast to an untyped pointer drops the signature, so the compiler cannot compare a binding
// with its managed declaration. Whoever changes a parameter or return type here must change the
// managed side in the same step.
#define QUELT_BEHAVIOUR_BINDING(managedName, function) RegisterInternalCall(managedName, reinterpret_cast<const void*>(&function))

// Ties each managed name, written as namespace, class and method, to its function. A binding
// missing from this list compiles but is not registered by this file.
void RegisterBehaviourScriptBindings()
{
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Object::Destroy", Object_Destroy);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Object::DestroyImmediate", Object_DestroyImmediate);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Object::FindObjectsOfType", Object_FindObjectsOfType);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Object::GetInstanceIDOf", Object_GetInstanceIDOf);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Object::GetName", Object_GetName);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Object::SetName", Object_SetName);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::SetActive", GameObject_SetActive);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::GetActiveSelf", GameObject_GetActiveSelf);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::GetActiveInHierarchy", GameObject_GetActiveInHierarchy);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::SendMessage", GameObject_SendMessage);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::SendMessageUpwards", GameObject_SendMessageUpwards);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::BroadcastMessage", GameObject_BroadcastMessage);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::GetComponentFastPath", GameObject_GetComponentFastPath);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::GetComponentByName", GameObject_GetComponentByName);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.GameObject::QueryComponents", GameObject_QueryComponents);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Component::GetGameObject", Component_GetGameObject);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::InvokeDelayed", MonoBehaviour_InvokeDelayed);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::CancelInvoke", MonoBehaviour_CancelInvoke);
    // The managed name differs from the function's here and for IsInvokingAll: both carry an
    // "Internal_" prefix. The string is what has to match the managed method.
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::Internal_CancelInvokeAll", MonoBehaviour_CancelInvokeAll);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::IsInvoking", MonoBehaviour_IsInvoking);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::Internal_IsInvokingAll", MonoBehaviour_IsInvokingAll);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::StartCoroutineManaged", MonoBehaviour_StartCoroutineManaged);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::StartCoroutineManaged2", MonoBehaviour_StartCoroutineManaged2);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::StopCoroutineManaged", MonoBehaviour_StopCoroutineManaged);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::StopCoroutineViaEnumeratorManaged",
        MonoBehaviour_StopCoroutineViaEnumeratorManaged);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::StopCoroutine", MonoBehaviour_StopCoroutine);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.MonoBehaviour::StopAllCoroutines", MonoBehaviour_StopAllCoroutines);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Coroutine::ReleaseCoroutine", Coroutine_ReleaseCoroutine);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.ScriptableObject::Internal_CreateScriptableObject",
        ScriptableObject_Internal_CreateScriptableObject);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.ScriptableObject::CreateInstanceFromName", ScriptableObject_CreateInstanceFromName);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CreateInstanceFromType);
    QUELT_BEHAVIOUR_BINDING("QueltEngine.Application::Quit", Application_Quit);
}

#undef QUELT_BEHAVIOUR_BINDING

// Announces the bindings through a constructor, so no start-up code has to name this file's
// registrar.
struct BehaviourScriptBindingsRegistration
{
    // Hands over only the function's address; the table above is filled when that function is
    // called. This runs during static initialisation, where the order between source files is not
    // fixed, so AddInternalCallRegistrar must not depend on another file's objects being
    // constructed already.
    BehaviourScriptBindingsRegistration() { AddInternalCallRegistrar(&RegisterBehaviourScriptBindings); }
};
// Looks unused, but its construction is the only thing here that makes the registrar known.
BehaviourScriptBindingsRegistration s_BehaviourScriptBindings;
} // namespace
