/*
 * Carries out what scripts ask of engine objects: destroying, unloading, finding, timed calls,
 * messages by name and component lookup by name. Several of these run script code midway, such as
 * OnDisable or a message receiver, which may destroy the object in hand. The usual guard is to
 * note an instance ID first and compare FindRegisteredObject's answer with the held pointer
 * afterwards. Timed calls are queued under the behaviour's ID with InvokeCallback, and the cancel
 * and query functions find them again by that same pair.
 */
#include "Runtime/Mono/ScriptObjectOperations.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptingMethodCache.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Calls queued by InvokeRepeatingFromScript carry both flags.
constexpr uint32_t kScriptInvokeMode = kDelayedCallFixedStep | kDelayedCallFrameUpdate;
// Hide flag 4 marks objects that only the find-everything mode returns.
constexpr uint32_t kFindHiddenObjectFlag = 4;

// The ID is read before the loop because the GameObject may be gone when it is needed. The
// component count is read again on each pass, since an OnDisable can also remove components.
void DisableBehavioursForDestroy(GameObject& gameObject)
{
    const int32_t id = gameObject.GetInstanceID();
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(index);
        // Empty component entries and components that cannot be disabled are passed over.
        if (component == nullptr || !component->IsDerivedFrom(*Behaviour::GetClassTypeRecord()))
            continue;
        component->SetEnabled(false);
        // Its OnDisable may have destroyed the GameObject.
        if (FindRegisteredObject(id) != &gameObject)
            return;
    }
}

// A queued call outlives the string its caller passed in, so it needs a copy of its own. "Fire"
// has length 4 and takes 5 bytes, the terminator included. The name must not be null.
char* CopyInvokeName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(AllocateMemory(length + 1, 1, kMemMono, kAllocateOptionNone, __FILE__, __LINE__));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Has to name the same memory label as CopyInvokeName, whose blocks it releases.
void FreeInvokeName(void* name)
{
    FreeMemory(name, kMemMono);
}

// The text is compared, not the pointer, because each queued call holds its own copy of the name.
bool InvokeNameEquals(void* userData, void* name)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(name)) == 0;
}

bool PassesFindObjectsFilter(Object& object, int32_t mode)
{
    // This test comes first, so the flag outweighs everything below: hide flags 6 contain bit 4,
    // and such an object is returned in kFindObjectsAll mode and in no other.
    if ((object.GetHideFlags() & kFindHiddenObjectFlag) != 0)
        return mode == kFindObjectsAll;
    // Outside the scene mode, every object without the flag passes, persistent and inactive ones
    // included.
    if (mode != kFindObjectsInScene)
        return true;
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        return static_cast<GameObject&>(object).IsActiveInHierarchy();
    // This has to stand before the component test: a behaviour of this kind passes without a
    // GameObject, while the test below would refuse it for having none.
    if (MonoBehaviour* behaviour = AsMonoBehaviour(&object); behaviour != nullptr && behaviour->GetScriptKind() == 1)
        return true;
    if (object.IsDerivedFrom(*Component::GetClassTypeRecord()))
    {
        const GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActiveInHierarchy();
    }
    // Objects that are neither GameObjects nor components have no active state, so not being
    // persistent is enough.
    return true;
}
} // namespace

// Destruction -------------------------------------------------------------------------------------

void DestroyObjectFromScript(int32_t instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ReportError("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really "
                    "want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    if (instanceID == 0)
        return;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return;
    // Behaviours are switched off at once only when no delay is asked for. With a delay of 2.5
    // they stay enabled and the object is merely queued.
    if (delay <= 0.0f)
    {
        if (object->IsDerivedFrom(*Behaviour::GetClassTypeRecord()))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            DisableBehavioursForDestroy(gameObject);
            if (Transform* transform = gameObject.GetTransform())
            {
                // Named by ID: an OnDisable may destroy or move any of the children meanwhile.
                dynamic_array<int32_t> children(kMemTempAlloc);
                // Only direct children are collected. A child transform without a GameObject is
                // entered as 0 and skipped in the next loop.
                for (Transform* child : transform->GetChildrenInternal())
                    children.push_back(child->GetGameObjectPtr() != nullptr ? child->GetGameObjectPtr()->GetInstanceID() : 0);
                for (int32_t childID : children)
                {
                    // An ID that no longer resolves belongs to a child destroyed by an earlier
                    // OnDisable.
                    Object* child = childID != 0 ? FindRegisteredObject(childID) : nullptr;
                    if (child != nullptr && child->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
                        DisableBehavioursForDestroy(*static_cast<GameObject*>(child));
                }
            }
        }
        // A disable call may have destroyed it already.
        object = FindRegisteredObject(instanceID);
        if (object == nullptr)
            return;
    }
    // The permission check comes after the disable calls, so a refused object may already have
    // been disabled.
    if (CheckDestroyAllowed(object))
        DestroyObjectDelayed(object, delay);
}

// Needs no running world, unlike DestroyObjectFromScript, and takes the object itself rather than
// its ID. Null is ignored.
void DestroyObjectImmediateFromScript(Object* object)
{
    if (object != nullptr && CheckDestroyAllowed(object))
        DestroyObject(object, false);
}

void UnloadAssetFromScript(Object* object)
{
    if (object == nullptr)
        return;
    // Scene objects are refused with an error logged for the object, and nothing is changed.
    if (!object->IsPersistent())
    {
        ReportFixedPlace("UnloadAsset can only be used on assets;", kLogModeError, "", 0, object->GetInstanceID());
        return;
    }
    // The asset bundle type is looked up by name and may be absent. It is used only if it was
    // found and has a runtime index.
    const TypeRecord* assetBundle = FindTypeByName("AssetBundle");
    MonoBehaviour* behaviour = AsMonoBehaviour(object);
    // A scriptable object is natively a MonoBehaviour and so a Component as well. Without this
    // exception the component test below would refuse it, although it can be an asset.
    const bool scriptAsset = behaviour != nullptr && behaviour->IsScriptableObjectKind();
    if (object->IsDerivedFrom(*GameObject::GetClassTypeRecord())
        || (assetBundle != nullptr && assetBundle->HasRuntimeIndex() && object->IsDerivedFrom(*assetBundle))
        || (object->IsDerivedFrom(*Component::GetClassTypeRecord()) && !scriptAsset))
    {
        ReportFixedPlace("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                         "Components or AssetBundles",
            kLogModeError, "", 0, object->GetInstanceID());
        return;
    }
    if (behaviour != nullptr)
    {
        // OnDisable may have destroyed it already.
        const int32_t instanceID = object->GetInstanceID();
        // OnDisable runs before the registry is locked, so script code does not execute while the
        // lock is held.
        behaviour->CallDisableBeforeUnload();
        if (FindRegisteredObject(instanceID) != object)
            return;
    }
    // DeleteObjectUnlocked does no locking itself, so the lock has to surround it.
    LockObjectRegistry();
    DeleteObjectUnlocked(object);
    UnlockObjectRegistry();
}

// Finding objects ---------------------------------------------------------------------------------

ScriptingArrayPtr NewScriptingArrayFromObjects(const ScriptingObjectPtr* objects, size_t count, ScriptingClassPtr elementClass)
{
    // The elements are references, hence the pointer size. A count of 0 gives an empty array, not
    // null.
    ScriptingArrayPtr array = NewScriptingArray(elementClass, sizeof(ScriptingObjectPtr), static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i), objects[i]);
    return array;
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr typeObject, int32_t mode)
{
    ScriptingClassPtr klass = typeObject != nullptr ? GetScriptingClassFromTypeObject(typeObject) : nullptr;
    if (klass == nullptr)
    {
        ReportError("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    // Null here means that the class has no native counterpart, so there are no engine objects to
    // search.
    const TypeRecord* type = GetNativeTypeForScriptingClass(klass);
    if (type == nullptr)
    {
        const core::string message = FormatString(
            "FindAllObjectsOfType: The type has to be derived from QueltEngine.Object. Type is %s.", GetScriptingClassName(klass));
        ReportError(message.c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    // The native search is coarse: different script classes share one native type. The managed
    // class is therefore tested for each wrapper below.
    FindObjectsOfType(type, objects);
    dynamic_array<ScriptingObjectPtr> wrappers(kMemTempAlloc);
    for (Object* object : objects)
    {
        if (!PassesFindObjectsFilter(*object, mode))
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(object);
        // Objects for which no wrapper could be had are left out, so the array holds no null
        // entries from them.
        if (wrapper != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(wrapper), klass))
            wrappers.push_back(wrapper);
    }
    // A search without matches gives an empty array; null is returned only for an unusable type.
    return NewScriptingArrayFromObjects(wrappers.data(), wrappers.size(), klass);
}

// Invoke ------------------------------------------------------------------------------------------

void InvokeRepeatingFromScript(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate)
{
    // The manager is tested before the name is copied, because without a manager nobody would free
    // the copy. Afterwards the copy goes to the manager together with its release function.
    DelayedCallManager* delayed = GetDelayedCallManager();
    if (delayed == nullptr)
        return;
    delayed->CallDelayed(&InvokeCallback, behaviour.GetInstanceID(), CopyInvokeName(name), &FreeInvokeName, kScriptInvokeMode, delay, repeatRate);
}

int32_t InvokeCallback(Object* object, void* name)
{
    MonoBehaviour* behaviour = AsMonoBehaviour(object);
    // A behaviour may have lost its managed instance while the call was waiting; the call then
    // does nothing.
    if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
        CallMethodByName(*behaviour, static_cast<const char*>(name));
    return 1;
}

void CancelInvokeByName(MonoBehaviour& behaviour, const char* name)
{
    // The cast drops const only to fit the parameter; InvokeNameEquals just reads the string.
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeCallback, &InvokeNameEquals, const_cast<char*>(name));
}

void CancelAllInvokes(MonoBehaviour& behaviour)
{
    // No comparer is given, so the name plays no part. The callback still limits this to calls
    // queued through InvokeCallback, and other delayed calls of the behaviour stay.
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeCallback, nullptr, nullptr);
}

bool IsInvokingByName(MonoBehaviour& behaviour, const char* name)
{
    DelayedCallManager* delayed = GetDelayedCallManager();
    // Without a manager nothing can be waiting, so the answer is false.
    return delayed != nullptr
        && delayed->HasDelayedCall(behaviour.GetInstanceID(), &InvokeCallback, &InvokeNameEquals, const_cast<char*>(name));
}

bool IsInvokingAny(MonoBehaviour& behaviour)
{
    DelayedCallManager* delayed = GetDelayedCallManager();
    return delayed != nullptr && delayed->HasDelayedCall(behaviour.GetInstanceID(), &InvokeCallback, nullptr, nullptr);
}

// Messages by name --------------------------------------------------------------------------------

bool SendMessageToGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr value)
{
    if (!gameObject.IsActiveInHierarchy())
        return false;
    // This only warns; the message is still sent.
    if ((GetDestroyRestrictionFlags() & kDestroyRestrictedApplyingLoadedState) != 0)
        ReportWarning("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool called = false;
    // The count is read again after every call: a receiver may add or remove components.
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        MonoBehaviour* behaviour = AsMonoBehaviour(gameObject.GetComponentPtrAtIndex(index));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        // Looked up by name alone, whatever the parameters. A count that does not fit is reported
        // later by CallMethodChecked.
        ScriptingMethodPtr method = FindScriptingMethodCached(behaviour->GetClass(), name);
        if (method == nullptr)
            continue;
        CallMethodOrStartCoroutine(*behaviour, method, value);
        // Counts as called once a method was found, even if it raised or its parameters did not
        // fit.
        called = true;
        // The comparison uses only the address and the saved ID. Once the GameObject is gone the
        // loop has to end, because its component list went with it.
        if (FindRegisteredObject(gameObjectID) != &gameObject)
            return true;
    }
    return called;
}

bool SendMessageUpwardsFromGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr value)
{
    const int32_t id = gameObject.GetInstanceID();
    bool called = SendMessageToGameObject(gameObject, name, value);
    // If a receiver destroyed the starting object, its transform cannot be asked for a parent, so
    // the walk ends with what was reached so far.
    if (FindRegisteredObject(id) != &gameObject)
        return called;
    Transform* transform = gameObject.GetTransform();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    while (parent != nullptr)
    {
        GameObject* parentObject = parent->GetGameObjectPtr();
        if (parentObject == nullptr)
            break;
        const int32_t parentID = parentObject->GetInstanceID();
        // The |= runs the call on every pass, which "called || ..." would skip after the first
        // success.
        called |= SendMessageToGameObject(*parentObject, name, value);
        if (FindRegisteredObject(parentID) != parentObject)
            break;
        // Read after the call, so a receiver that moves the parent elsewhere changes the path of
        // the remaining walk.
        parent = parent->GetParent();
    }
    return called;
}

bool BroadcastMessageFromGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr value)
{
    bool called = SendMessageToGameObject(gameObject, name, value);
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return called;
    // The children are named by ID: a receiver may destroy or move any of them meanwhile.
    dynamic_array<int32_t> children(kMemTempAlloc);
    for (Transform* child : transform->GetChildrenInternal())
        children.push_back(child->GetGameObjectPtr() != nullptr ? child->GetGameObjectPtr()->GetInstanceID() : 0);
    // The walk is depth first: each child finishes its whole subtree before the next begins. A
    // child destroyed meanwhile is skipped, but one that was only moved away still gets the
    // message.
    for (int32_t childID : children)
    {
        if (childID == 0)
            continue;
        Object* child = FindRegisteredObject(childID);
        if (child != nullptr && child->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
            called |= BroadcastMessageFromGameObject(*static_cast<GameObject*>(child), name, value);
    }
    return called;
}

// Component by name -------------------------------------------------------------------------------

ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const char* name)
{
    const TypeRecord* engineClass = FindTypeByName(name);
    // An engine component class takes precedence over a script of the same name. If the GameObject
    // has no such component the answer is null, and scripts are not searched.
    if (engineClass != nullptr && engineClass->HasRuntimeIndex() && engineClass->IsDerivedFrom(*Component::GetClassTypeRecord()))
    {
        Component* component = FindComponentOfType(gameObject, *engineClass);
        return component != nullptr ? GetOrCreateManagedWrapper(component) : nullptr;
    }
    ScriptingClassPtr klass = nullptr;
    if (MonoScript* script = FindMonoScriptByFullName(core::string(name)))
        klass = script->GetScriptingClass();
    // Used when no script asset gave a class: the full class names of the behaviours on this
    // GameObject are compared instead. An empty name skips this.
    if (klass == nullptr && name[0] != '\0')
    {
        for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
        {
            MonoBehaviour* behaviour = AsMonoBehaviour(gameObject.GetComponentPtrAtIndex(index));
            if (behaviour != nullptr && behaviour->GetClass() != nullptr
                && GetScriptingClassFullName(behaviour->GetClass()) == name)
                klass = behaviour->GetClass();
        }
    }
    if (klass == nullptr)
        return nullptr;
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        MonoBehaviour* behaviour = AsMonoBehaviour(gameObject.GetComponentPtrAtIndex(index));
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        // The first behaviour in component order whose instance is of the class or derived from it
        // wins, so asking for a base class can return a derived script. Behaviours without an
        // instance are passed over.
        if (instance != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(instance), klass))
            return instance;
    }
    return nullptr;
}
