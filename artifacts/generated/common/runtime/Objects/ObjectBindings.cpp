// The internal calls of Object and Component: cloning, destruction, searches by type, names, hide
// flags, identity checks, and a component's access to its GameObject, its siblings and messages.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Objects/ComponentFastPath.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Objects/MessageBindings.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// Wrappers are resolved to native objects, handed to the engine's cloning, destruction, search and
// message functions, and the results are wrapped again, with a null result staying null. How a
// missing native object is treated depends on the binding: it raises where the object is needed,
// is passed on as null where the callee deals with it, and is ignored or described as text in a
// few places. Component bindings take one more step, from the component to its GameObject, through
// a raising helper or one that returns null. Objects are resolved before strings are converted,
// because raising skips destructors.
ScriptingObjectPtr WrapperOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// Object

ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr data)
{
    return WrapperOrNull(CloneObject(NativeOrRaise<Object>(data)));
}

ScriptingObjectPtr Object_Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, bool worldPositionStays)
{
    // The parent must be a Transform. Both objects are resolved before cloning starts, so a
    // missing one raises without leaving a clone behind.
    Transform& parentTransform = NativeOrRaise<Transform>(parent);
    Object& source = NativeOrRaise<Object>(data);
    return WrapperOrNull(CloneObjectWithParent(source, parentTransform, worldPositionStays));
}

ScriptingObjectPtr Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, const Vector3f* position,
    const Quaternionf* rotation)
{
    // Position and rotation come by address and are read without a check, so the caller must pass
    // both.
    return WrapperOrNull(InstantiateObjectAt(NativeOrRaise<Object>(data), *position, *rotation));
}

ScriptingObjectPtr Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent,
    const Vector3f* position, const Quaternionf* rotation)
{
    Transform& parentTransform = NativeOrRaise<Transform>(parent);
    Object& source = NativeOrRaise<Object>(data);
    return WrapperOrNull(InstantiateObjectAtWithParent(source, parentTransform, *position, *rotation));
}

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    // The distance in bytes from the start of a native object to its instance ID. The native
    // binding tests expect 8 and read the ID at that place.
    return Object::GetOffsetOfInstanceIDInCPlusPlusObject();
}

void Object_EnsureRunningOnMainThread()
{
    if (!CurrentThread::IsMainThread())
        RaiseInvalidOperationException("EnsureRunningOnMainThread can only be called from the main thread");
}

void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    // The request carries the instance ID and the delay instead of a native pointer, so nothing in
    // this call has to resolve the object.
    DestroyObjectFromScript(GetInstanceIDOfWrapper(object), delay);
}

void Object_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets)
{
    // The player has no asset database to protect: the flag changes nothing here.
    (void)allowDestroyingAssets;
    // A missing native object does not raise here; it is passed on as null.
    DestroyObjectImmediateFromScript(NativeOrNull<Object>(object));
}

ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr type)
{
    // Uses the same scope as FindSceneObjectsOfType, so the two give the same kind of result;
    // FindObjectsOfTypeIncludingAssets is the one that widens it.
    return FindAllObjectsOfType(type, kFindObjectsInScene);
}

ScriptingStringPtr Object_get_name(ScriptingObjectPtr self)
{
    return ScriptingStringFromUTF8(NativeOrRaise<Object>(self).GetName());
}

void Object_set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // Resolved in a statement of its own before the name is converted. If it raised while the
    // converted string was alive, the string's destructor would be skipped.
    Object& object = NativeOrRaise<Object>(self);
    object.SetName(ScriptingStringToUTF8(value).c_str());
}

void Object_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object* object = NativeOrNull<Object>(target);
    NativeSceneManager* scenes = GetNativeSceneManager();
    // Does nothing, and raises nothing, when the object is gone or there is no scene manager.
    if (object != nullptr && scenes != nullptr)
        scenes->DontDestroyOnLoad(object);
}

int32_t Object_get_hideFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(NativeOrRaise<Object>(self).GetHideFlags());
}

void Object_set_hideFlags(ScriptingObjectPtr self, int32_t value)
{
    // The cast keeps the bits: -1 from managed code arrives as 0xFFFFFFFF, and get_hideFlags turns
    // it back the same way.
    NativeOrRaise<Object>(self).SetHideFlags(static_cast<uint32_t>(value));
}

ScriptingArrayPtr Object_FindSceneObjectsOfType(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindObjectsInScene);
}

ScriptingArrayPtr Object_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindObjectsIncludingAssets);
}

ScriptingStringPtr Object_ToString(ScriptingObjectPtr wrapper)
{
    Object* object = NativeOrNull<Object>(wrapper);
    // A destroyed object can still be printed: it gives the text "null" where get_name would
    // raise.
    if (object == nullptr)
        return ScriptingStringFromUTF8("null");
    // Builds the name followed by the type in parentheses: a Transform named Arm gives "Arm
    // (QueltEngine.Transform)". A script shows its full class name without that prefix.
    core::string text(object->GetName());
    text += " (";
    if (MonoBehaviour* behaviour = AsMonoBehaviour(object))
        text += behaviour->GetScriptFullClassName();
    else
    {
        text += "QueltEngine.";
        text += object->GetTypeRecord()->className;
    }
    text += ")";
    return ScriptingStringFromUTF8(text.c_str());
}

bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    // 0 stands for no object and is answered without taking the lock.
    if (instanceID == 0)
        return false;
    {
        // The lock covers the registry lookup alone. It is released at the end of the block, so it
        // is not held by this function while the stored objects are asked.
        ObjectRegistryAutoLock lock;
        if (FindRegisteredObject(instanceID) != nullptr)
            return true;
    }
    StoredObjectManager* stored = GetStoredObjectManager();
    // An object that is not in the registry still counts as existing when the stored objects can
    // supply it. Without a manager the answer is false.
    return stored != nullptr && stored->IsObjectAvailable(instanceID);
}

// Component

// A component's GameObject, for the bindings that need one: a component without it is treated
// like a missing native object (NullReferenceException) instead of being followed to null.
GameObject& ComponentGameObjectOrRaise(ScriptingObjectPtr self)
{
    GameObject* gameObject = NativeOrRaise<Component>(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseNullReferenceException();
    return *gameObject;
}

// Turns both a missing component and a component without GameObject into null. It serves the fast
// path and the message bindings, whose callees raise by themselves.
GameObject* ComponentGameObjectOrNull(ScriptingObjectPtr self)
{
    Component* component = NativeOrNull<Component>(self);
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    GameObject* gameObject = NativeOrRaise<Component>(self).GetGameObjectPtr();
    // Checked here and not through ComponentGameObjectOrRaise, so that a component without
    // GameObject gets its own message instead of a NullReferenceException.
    if (gameObject == nullptr)
        RaiseQueltException("The component is not attached to any game object!");
    // The first component is the Transform; a GameObject being torn down may have none left.
    return WrapperOrNull(gameObject->GetComponentCount() > 0 ? gameObject->GetComponentPtrAtIndex(0) : nullptr);
}

ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
{
    // A component without GameObject gives null here, where get_transform raises.
    return WrapperOrNull(NativeOrRaise<Component>(self).GetGameObjectPtr());
}

// `this` is always a live wrapper here; its native object and GameObject are still checked.
void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    // Null is passed on so that the result slot is cleared before the exception is raised.
    WriteFirstComponentOrRaise(ComponentGameObjectOrNull(self), type, oneFurtherThanResultValue);
}

ScriptingObjectPtr Component_GetComponent(ScriptingObjectPtr self, ScriptingStringPtr typeName)
{
    GameObject& gameObject = ComponentGameObjectOrRaise(self);
    return GetComponentByName(gameObject, ScriptingStringToUTF8(typeName).c_str());
}

// Asks for all matches on the component's own GameObject, with no search through the hierarchy and
// inactive ones included.
void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr searchType, ScriptingObjectPtr resultList)
{
    ComponentQuery query;
    query.gameObject = &ComponentGameObjectOrRaise(self);
    query.type = searchType;
    query.resultList = resultList;
    query.recursive = false;
    query.singleResult = false;
    query.includeInactive = true;
    query.direction = 0;
    query.typedResult = false;
    // The matches are delivered through resultList, so the returned value is dropped.
    ExecuteComponentQuery(query);
}

// The send-message options are accepted and not used: no receiver is not an error. A component
// without GameObject raises like a missing native object.
void Component_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    SendMessageOrRaise(ComponentGameObjectOrNull(self), methodName, value, &SendMessageUpwardsFromGameObject);
}

void Component_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    // The message goes to the component's GameObject, not to this component alone, through the
    // same sender that GameObject_SendMessage uses.
    SendMessageOrRaise(ComponentGameObjectOrNull(self), methodName, value, &SendMessageToGameObject);
}

void Component_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    SendMessageOrRaise(ComponentGameObjectOrNull(self), methodName, value, &BroadcastMessageFromGameObject);
}
} // namespace

#include "ObjectBindings.gen.h"
