// The internal calls of GameObject: creation, component queries and additions, layer, activity,
// tags, searches by tag and by path, messages and the owning scene.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Objects/ComponentFastPath.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Objects/MessageBindings.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Geometry/CreatePrimitive.h"

namespace
{
// Managed calls arrive here with wrappers and managed strings, which are resolved to native
// objects and UTF-8 text, passed to the engine, and answered with wrappers, strings or arrays.
// Bindings that cannot go on without their GameObject resolve it through this raising helper;
// those that use NativeOrNull leave the missing case to the function they call, or need the
// pointer first as context for a log message. Several component queries share one query builder,
// while the fast path and the lookup by name take their own route. No state is kept here between
// calls.
GameObject& GameObjectOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<GameObject>(self);
}

// Fills one ComponentQuery for four of the bindings below, which then differ just in their
// arguments. GetComponent, GetComponentInChildren and GetComponentInParent pass no resultList and
// want a single result; GetComponentsInternal wants all matches and may bring a list.
ScriptingObjectPtr QueryGameObjectComponents(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr resultList,
    bool recursive, bool singleResult, bool includeInactive, int32_t direction, bool typedResult)
{
    ComponentQuery query;
    // Raises before anything is searched when the native object is gone. The query holds a plain
    // pointer, so it is meant for use within this call.
    query.gameObject = &GameObjectOrRaise(self);
    query.type = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.singleResult = singleResult;
    query.includeInactive = includeInactive;
    query.direction = direction;
    query.typedResult = typedResult;
    return ExecuteComponentQuery(query);
}

ScriptingObjectPtr GameObject_CreatePrimitive(int32_t type)
{
    return GetOrCreateManagedWrapper(CreatePrimitive(type));
}

ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // Not recursive, so this GameObject alone is searched; includeInactive is true, so the search
    // does not depend on whether the GameObject is active.
    return QueryGameObjectComponents(self, type, nullptr, false, true, true, 0, true);
}

void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResultValue)
{
    // Null is passed on instead of raising here, because the callee must store null in the
    // caller's slot before it raises. The raising helper would leave the slot unwritten.
    WriteFirstComponentOrRaise(NativeOrNull<GameObject>(self), type, oneFurtherThanResultValue);
}

ScriptingObjectPtr GameObject_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr typeName)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer from c_str() stays valid during the lookup.
    return GetComponentByName(gameObject, ScriptingStringToUTF8(typeName).c_str());
}

ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, bool includeInactive)
{
    return QueryGameObjectComponents(self, type, nullptr, true, true, includeInactive, 0, true);
}

ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // Direction 1 is what sets this apart from GetComponentInChildren. Inactive objects are left
    // out here, with no choice for the caller.
    return QueryGameObjectComponents(self, type, nullptr, true, true, false, 1, true);
}

ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
    bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse, ScriptingObjectPtr resultList)
{
    // reverse = true selects the same direction 1 that GetComponentInParent uses; false gives the
    // 0 of the other searches. The list and the array type flag are handed through as they came.
    return QueryGameObjectComponents(self, type, resultList, recursive, false, includeInactive, reverse ? 1 : 0,
        useSearchTypeAsArrayReturnType);
}

ScriptingObjectPtr GameObject_AddComponentInternal(ScriptingObjectPtr self, ScriptingStringPtr className)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    // Read before adding, since adding can run scripts that destroy the GameObject. The report
    // further down then needs just the number, not the object.
    const int32_t instanceID = gameObject.GetInstanceID();
    core::string error;
    Component* component = nullptr;
    {
        // The inner block ends the life of the converted name before a wrapper is created or an
        // error is reported.
        const core::string name = ScriptingStringToUTF8(className);
        component = gameObject.AddComponentByName(name.c_str(), &error);
    }
    if (component != nullptr)
        return GetOrCreateManagedWrapper(component);
    // A failed addition is logged as a plain message against the GameObject and answered with
    // null; the managed caller gets no exception from it.
    ReportFixedPlace(error.c_str(), kLogModeLog, "", 0, instanceID);
    return nullptr;
}

ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    // The first component is the Transform; a GameObject being torn down may have none left.
    return GetOrCreateManagedWrapper(gameObject.GetComponentCount() > 0 ? gameObject.GetComponentPtrAtIndex(0) : nullptr);
}

int32_t GameObject_get_layer(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(GameObjectOrRaise(self).GetLayer());
}

void GameObject_set_layer(ScriptingObjectPtr self, int32_t value)
{
    // A negative layer reads as a large unsigned one, which the object model refuses.
    GameObjectOrRaise(self).SetLayer(static_cast<uint32_t>(value));
}

bool GameObject_get_active(ScriptingObjectPtr self)
{
    // Answers from the state in the hierarchy, as get_activeInHierarchy does, and not from the
    // object's own flag, which get_activeSelf reads.
    return GameObjectOrRaise(self).IsActiveInHierarchy();
}

void GameObject_set_active(ScriptingObjectPtr self, bool value)
{
    GameObjectOrRaise(self).SetActive(value);
}

bool GameObject_get_activeSelf(ScriptingObjectPtr self)
{
    return GameObjectOrRaise(self).IsSelfActive();
}

bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
{
    return GameObjectOrRaise(self).IsActiveInHierarchy();
}

void GameObject_SetActiveRecursively(ScriptingObjectPtr self, bool state)
{
    GameObjectOrRaise(self).SetActiveRecursively(state);
}

bool GameObject_get_isStatic(ScriptingObjectPtr self)
{
    return GameObjectOrRaise(self).GetIsStatic();
}

void GameObject_set_isStatic(ScriptingObjectPtr self, bool value)
{
    GameObjectOrRaise(self).SetIsStatic(value);
}

bool GameObject_get_isStaticBatchable(ScriptingObjectPtr self)
{
    return GameObjectOrRaise(self).GetIsStaticBatchable();
}

ScriptingStringPtr GameObject_get_tag(ScriptingObjectPtr self)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    const TagManager* tags = GetTagManager();
    // Without a tag manager the text stays empty and ends in the same exception as a tag number
    // that has no name.
    core::string text = tags != nullptr ? tags->TagToString(gameObject.GetTag()) : core::string();
    if (text.empty())
        RaiseQueltException("GameObject has undefined tag!");
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

void GameObject_set_tag(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // Null is allowed at this point: the pointer only gives the tag lookup a context. The tag is
    // judged first, so an unknown tag returns quietly even when the GameObject is missing, and a
    // missing GameObject raises only once the tag is known.
    GameObject* gameObject = NativeOrNull<GameObject>(self);
    const int32_t tag = TagStringToIndexOrLog(value, gameObject);
    if (tag == -1)
        return;
    // The early return above keeps -1 away from this cast, which would turn it into 4294967295.
    GameObjectOrRaise(self).SetTag(static_cast<uint32_t>(tag));
}

bool GameObject_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tagName)
{
    GameObject* gameObject = NativeOrNull<GameObject>(self);
    const int32_t tag = TagStringToIndexOrLog(tagName, gameObject);
    // An unknown tag compares as false, and this is decided before a missing GameObject can raise,
    // in the same order as in set_tag.
    if (tag == -1)
        return false;
    return GameObjectOrRaise(self).GetTag() == static_cast<uint32_t>(tag);
}

ScriptingObjectPtr GameObject_FindGameObjectWithTag(ScriptingStringPtr tagName)
{
    // The searches use the throwing lookup, where set_tag and CompareTag use the logging one. A -1
    // that still comes back is treated as no match.
    const int32_t tag = TagStringToIndexOrThrow(tagName);
    if (tag == -1)
        return nullptr;
    return GetOrCreateManagedWrapper(FindGameObjectWithTag(static_cast<uint32_t>(tag)));
}

ScriptingArrayPtr GameObject_FindGameObjectsWithTag(ScriptingStringPtr tagName)
{
    // Looked up before the list below is built: raising skips the destructors of this frame, so a
    // list built earlier would not be released.
    const int32_t tag = TagStringToIndexOrThrow(tagName);
    dynamic_array<GameObject*> matches(kMemTempAlloc);
    // With -1 the list stays empty and the caller gets an array of length 0, not null.
    if (tag != -1)
        CollectGameObjectsWithTag(static_cast<uint32_t>(tag), matches);
    ScriptingClassPtr gameObjectClass = GetScriptingClassForNativeClass(GameObject::GetClassTypeRecord());
    // Created after the search, when the number of matches is known, with one pointer-sized slot
    // for each match.
    ScriptingArrayPtr array = NewScriptingArray(gameObjectClass, sizeof(void*), static_cast<uint32_t>(matches.size()));
    // Match i goes to slot i, so the array keeps the order in which the search found the objects.
    for (size_t i = 0; i < matches.size(); ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i), GetOrCreateManagedWrapper(matches[i]));
    return array;
}

// The send-message options are accepted and not used: no receiver is not an error.
void GameObject_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    // A missing GameObject is passed as null, and SendMessageOrRaise raises before it converts the
    // method name.
    SendMessageOrRaise(NativeOrNull<GameObject>(self), methodName, value, &SendMessageUpwardsFromGameObject);
}

void GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    SendMessageOrRaise(NativeOrNull<GameObject>(self), methodName, value, &SendMessageToGameObject);
}

void GameObject_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t)
{
    SendMessageOrRaise(NativeOrNull<GameObject>(self), methodName, value, &BroadcastMessageFromGameObject);
}

// Adds a component in one of two ways. A class derived from MonoBehaviour is added as the native
// type MonoBehaviour together with its script class; for other classes the native type is looked
// up by the class name. A refused type is logged against the GameObject and gives null, while a
// missing GameObject raises.
ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr componentType)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    const int32_t instanceID = gameObject.GetInstanceID();
    ScriptingClassPtr klass = GetScriptingClassFromTypeObject(componentType);
    if (klass == nullptr)
    {
        ReportFixedPlace("AddComponent asking for invalid type", kLogModeWarning, "", 0, instanceID);
        return nullptr;
    }
    ScriptingClassPtr monoBehaviourClass = GetCoreScriptingClasses().Class(kCoreRowMonoBehaviour);
    const TypeRecord* type = nullptr;
    ScriptingClassPtr scriptClass = nullptr;
    // Tested before the subclass check, so that the base class gets its own message. klass is not
    // null here, so a MonoBehaviour class that could not be found cannot match by accident.
    if (klass == monoBehaviourClass)
    {
        ReportFixedPlace("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
            kLogModeError, "", 0, instanceID);
        return nullptr;
    }
    // When the MonoBehaviour class is unknown, the class falls through to the lookup of native
    // types.
    if (monoBehaviourClass != nullptr && IsScriptingSubclassOf(klass, monoBehaviourClass))
    {
        // The script class must have a MonoScript before the component is added; one is created
        // only if the lookup finds none.
        if (FindMonoScriptForClass(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        // Scripts share this one native type, so scriptClass is what tells them apart in the call
        // below.
        type = FindTypeByName("MonoBehaviour");
        scriptClass = klass;
    }
    else
    {
        // scriptClass stays null on this path: the native type alone says what to add.
        const char* className = GetScriptingClassName(klass);
        type = FindTypeByName(className);
        if (type == nullptr)
        {
            core::string message("AddComponent asking for \"");
            message += className;
            message += "\" which is not a Quelt engine type.";
            ReportFixedPlace(message.c_str(), kLogModeWarning, "", 0, instanceID);
            return nullptr;
        }
    }
    core::string error;
    Component* component = gameObject.AddComponentInternal(type, reinterpret_cast<ScriptingClass*>(scriptClass), &error);
    if (component != nullptr)
        return GetOrCreateManagedWrapper(component);
    // An addition that fails without a message returns null and logs nothing.
    if (!error.empty())
    {
        // Adding may run script code that destroys the GameObject.
        const int32_t context = FindRegisteredObject(instanceID) != nullptr ? instanceID : 0;
        ReportFixedPlace(error.c_str(), kLogModeLog, "", 0, context);
    }
    return nullptr;
}

// Returns nothing, because the managed object already exists: self is handed over together with
// the new GameObject, instead of a fresh wrapper being requested.
void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GameObject* gameObject = nullptr;
    // Only a null name gets the default; an empty string is used as given. Both branches start
    // with a Transform, which get_transform expects at index 0.
    if (name == nullptr)
        gameObject = &CreateGameObject("New Game Object", {"Transform"});
    else
        gameObject = &CreateGameObject(ScriptingStringToUTF8(name).c_str(), {"Transform"});
    CreateManagedWrapperOfClass(self, gameObject);
}

ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
{
    Transform* found = nullptr;
    {
        // The block releases the converted path before the wrapper is created; the Transform that
        // was found does not depend on it.
        const core::string path = ScriptingStringToUTF8(name);
        found = FindGameObjectByPath(path.c_str());
    }
    // The path search yields a Transform, while the caller expects the GameObject that owns it. No
    // match gives null.
    return found != nullptr ? GetOrCreateManagedWrapper(found->GetGameObjectPtr()) : nullptr;
}

void GameObject_INTERNAL_get_scene(ScriptingObjectPtr self, int32_t* scene)
{
    GameObject& gameObject = GameObjectOrRaise(self);
    int32_t handle = 0;
    // The scene is asked for only while the GameObject still has a Transform; without one the
    // handle stays 0.
    if (FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()) != nullptr)
    {
        // The native side uses -1 for no scene and managed code gets 0 for it: -1 becomes 0, and 7
        // stays 7.
        const int64_t sceneHandle = gameObject.GetSceneHandle();
        handle = sceneHandle == -1 ? 0 : static_cast<int32_t>(sceneHandle);
    }
    *scene = handle;
}
} // namespace

#include "GameObjectBindings.gen.h"
