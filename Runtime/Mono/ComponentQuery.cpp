#include "Runtime/Mono/ComponentQuery.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// The core library's List<T>: its items array, its size and its version, in this field order.
constexpr const char* kComponentListItemsField = "_items";
constexpr const char* kComponentListSizeField = "_size";
constexpr const char* kComponentListVersionField = "_version";

constexpr int32_t kQueryDirectionChildren = 0;
constexpr int32_t kQueryDirectionParents = 1;

// The managed class a component matches an interface by: its script class, or the class kept for
// its engine class.
ScriptingClassPtr ManagedClassOfComponent(const Component& component)
{
    if (const MonoBehaviour* behaviour = AsMonoBehaviour(const_cast<Component*>(&component)))
        return behaviour->GetClass();
    return GetScriptingClassForNativeClass(component.GetTypeRecord());
}

bool SearchGameObjectComponents(GameObject& gameObject, const ComponentTypeFilter& filter, bool single,
    dynamic_array<Component*>& results)
{
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(index);
        if (component == nullptr || !filter.Matches(*component))
            continue;
        results.push_back(component);
        if (single)
            return true;
    }
    return false;
}

// Depth first; a child skipped for being inactive is skipped with its whole subtree.
bool SearchChildComponents(GameObject& gameObject, const ComponentTypeFilter& filter, bool includeInactive, bool single,
    dynamic_array<Component*>& results)
{
    if (SearchGameObjectComponents(gameObject, filter, single, results))
        return true;
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return false;
    for (Transform* child : transform->GetChildrenInternal())
    {
        GameObject* childObject = child->GetGameObjectPtr();
        if (childObject == nullptr || (!includeInactive && !childObject->IsSelfActive()))
            continue;
        if (SearchChildComponents(*childObject, filter, includeInactive, single, results))
            return true;
    }
    return false;
}

void SearchParentComponents(GameObject& gameObject, const ComponentTypeFilter& filter, bool includeInactive, bool single,
    dynamic_array<Component*>& results)
{
    GameObject* current = &gameObject;
    while (current != nullptr)
    {
        if ((includeInactive || current->IsActiveInHierarchy()) && SearchGameObjectComponents(*current, filter, single, results))
            return;
        Transform* transform = current->GetTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
}

void SetComponentListInt(ScriptingObjectPtr list, ScriptingClassPtr listClass, const char* field, int32_t value)
{
    if (ScriptingFieldPtr found = GetScriptingClassFieldByName(listClass, field))
        *reinterpret_cast<int32_t*>(reinterpret_cast<unsigned char*>(list) + GetScriptingFieldOffset(found)) = value;
}

int32_t GetComponentListInt(ScriptingObjectPtr list, ScriptingClassPtr listClass, const char* field)
{
    ScriptingFieldPtr found = GetScriptingClassFieldByName(listClass, field);
    return found != nullptr ? *reinterpret_cast<int32_t*>(reinterpret_cast<unsigned char*>(list) + GetScriptingFieldOffset(found)) : 0;
}
} // namespace

ComponentTypeFilter ComponentTypeFilter::ForClass(ScriptingClassPtr klass)
{
    ComponentTypeFilter filter;
    filter.managedClass = klass;
    if (const TypeRecord* type = static_cast<const TypeRecord*>(GetScriptingClassUserData(klass)))
    {
        filter.kind = kComponentFilterEngineClass;
        filter.engineType = type;
    }
    else if (IsScriptingClassInterface(klass))
        filter.kind = kComponentFilterInterface;
    else
        filter.kind = kComponentFilterScriptClass;
    return filter;
}

bool ComponentTypeFilter::Matches(const Component& component) const
{
    switch (kind)
    {
    case kComponentFilterEngineClass:
        return engineType->HasRuntimeIndex() && component.IsDerivedFrom(*engineType);
    case kComponentFilterScriptClass:
    {
        const MonoBehaviour* behaviour = AsMonoBehaviour(const_cast<Component*>(&component));
        return behaviour != nullptr && behaviour->GetClass() != nullptr
            && IsScriptingSubclassOfNoInterfaces(behaviour->GetClass(), managedClass);
    }
    case kComponentFilterInterface:
    {
        ScriptingClassPtr klass = ManagedClassOfComponent(component);
        return klass != nullptr && IsScriptingSubclassOf(klass, managedClass);
    }
    }
    return false;
}

void CollectComponents(GameObject& gameObject, const ComponentTypeFilter& filter, bool recursive, int32_t direction,
    bool includeInactive, bool single, dynamic_array<Component*>& results)
{
    if (!recursive)
        SearchGameObjectComponents(gameObject, filter, single, results);
    else if (direction == kQueryDirectionChildren)
        SearchChildComponents(gameObject, filter, includeInactive, single, results);
    else if (direction == kQueryDirectionParents)
        SearchParentComponents(gameObject, filter, includeInactive, single, results);
}

ScriptingObjectPtr ExecuteComponentQuery(const ComponentQuery& query)
{
    if (query.type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    ScriptingClassPtr klass = GetScriptingClassFromTypeObject(query.type);
    const ComponentTypeFilter filter = ComponentTypeFilter::ForClass(klass);
    dynamic_array<Component*> matches(kMemTempAlloc);
    CollectComponents(*query.gameObject, filter, query.recursive, query.direction, query.includeInactive, query.singleResult,
        matches);

    if (query.singleResult)
        return matches.empty() ? nullptr : GetOrCreateManagedWrapper(matches[0]);

    ScriptingClassPtr elementClass = query.typedResult ? klass : GetCoreScriptingClasses().Class(kCoreRowComponent);
    const uint32_t count = static_cast<uint32_t>(matches.size());
    if (query.resultList == nullptr)
    {
        ScriptingArrayPtr array = NewScriptingArray(elementClass, sizeof(ScriptingObjectPtr), count);
        for (uint32_t i = 0; i < count; ++i)
            SetScriptingArrayElementObject(array, static_cast<int>(i), GetOrCreateManagedWrapper(matches[i]));
        return reinterpret_cast<ScriptingObjectPtr>(array);
    }

    ScriptingObjectPtr list = query.resultList;
    ScriptingClassPtr listClass = GetManagedObjectClass(list);
    ScriptingFieldPtr itemsField = GetScriptingClassFieldByName(listClass, kComponentListItemsField);
    if (itemsField == nullptr)
        return nullptr;
    auto* itemsAddress = reinterpret_cast<ScriptingArrayPtr*>(reinterpret_cast<unsigned char*>(list) + GetScriptingFieldOffset(itemsField));
    ScriptingArrayPtr items = *itemsAddress;
    if (static_cast<uint32_t>(GetScriptingArrayLength(items)) < count)
    {
        items = NewScriptingArray(elementClass, sizeof(ScriptingObjectPtr), count);
        SetScriptingObjectReferenceField(list, itemsField, reinterpret_cast<ScriptingObjectPtr>(items));
    }
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(items, static_cast<int>(i), GetOrCreateManagedWrapper(matches[i]));
    SetComponentListInt(list, listClass, kComponentListSizeField, static_cast<int32_t>(count));
    SetComponentListInt(list, listClass, kComponentListVersionField, GetComponentListInt(list, listClass, kComponentListVersionField) + 1);
    return nullptr;
}

ScriptingObjectPtr GetComponentByManagedTypeFast(GameObject& gameObject, ScriptingObjectPtr type)
{
    if (type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    const ComponentTypeFilter filter = ComponentTypeFilter::ForClass(GetScriptingClassFromTypeObject(type));
    if (filter.kind == kComponentFilterEngineClass)
    {
        Component* component = filter.engineType->HasRuntimeIndex() ? FindComponentOfType(gameObject, *filter.engineType) : nullptr;
        return component != nullptr ? GetOrCreateManagedWrapper(component) : nullptr;
    }
    dynamic_array<Component*> matches(kMemTempAlloc);
    SearchGameObjectComponents(gameObject, filter, true, matches);
    return matches.empty() ? nullptr : GetOrCreateManagedWrapper(matches[0]);
}
