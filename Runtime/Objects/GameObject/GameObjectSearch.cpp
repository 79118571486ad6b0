// Finding components on a GameObject, below it and above it; GameObjects by tag and the main
// camera; messages to every GameObject; and the tag names that scripts pass.
#include <cstdio>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Memory/Text/Unicode.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
constexpr PersistentTypeID kSearchCameraClassID = 20;
constexpr uint32_t kMainCameraTag = 5;
constexpr const char* kTagNullOrEmptyText = "Tag: tag name is null or empty.";
constexpr const char* kTagNotDefinedFormat = "Tag: %s is not defined.";

// Walks depth first and appends a GameObject's matches before those of its children, without
// clearing the list. When `include` refuses a GameObject, everything below it is left out as well,
// even children it would have accepted.
template <class Include>
void AppendComponentsOfTypeInSubtree(const GameObject& gameObject, const TypeRecord& type,
    dynamic_array<Component*>& components, const Include& include)
{
    if (!include(gameObject))
        return;
    // Counts are re-read at every step: a component may change the lists it is found in.
    for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        if (gameObject.GetComponentPairs()[size_t(index)].IsDerivedFrom(type))
            components.push_back(gameObject.GetComponentPtrAtIndex(index));
    }
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    for (size_t child = 0; child < transform->GetChildren().size(); ++child)
    {
        const GameObject* childObject = transform->GetChildren()[child]->GetGameObjectPtr();
        // A child transform without a GameObject ends the walk on that branch: its own children
        // are not searched.
        if (childObject != nullptr)
            AppendComponentsOfTypeInSubtree(*childObject, type, components, include);
    }
}

bool IsObjectOfType(const Object& object, const TypeRecord* type)
{
    return type != nullptr && object.GetTypeRecord()->IsDerivedFrom(*type);
}

// The managed string as UTF-8; false for a null or empty string (or no string services).
bool ReadTagName(ScriptingStringPtr name, core::string& text)
{
    // Both string callbacks are checked before either is used, so a name that cannot be read is
    // reported by the callers just like an empty one.
    const ScriptingStringServices* services = GetScriptingStringServices();
    if (name == nullptr || services == nullptr || services->m_GetStringLength == nullptr ||
        services->m_GetStringChars == nullptr)
        return false;
    const int32_t length = services->m_GetStringLength(name);
    if (length <= 0)
        return false;
    UTF16ToUTF8String(services->m_GetStringChars(name), size_t(length), text);
    return true;
}

ScriptingClassPtr GetManagedObjectClass(ScriptingObjectPtr wrapper)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return services.getObjectClass != nullptr ? services.getObjectClass(wrapper) : nullptr;
}

uint32_t LookUpTag(const core::string& text)
{
    const TagManager* tags = GetTagManager();
    // Without a tag manager every name counts as undefined, so both callers take the same path as
    // for an unknown tag.
    return tags != nullptr ? tags->StringToTag(text) : TagManager::kUndefinedTag;
}
}

void GameObject::GetComponentsOfType(bool includeInactive, const TypeRecord& type,
    dynamic_array<Component*>& components) const
{
    // Leaving out the whole subtree of an inactive GameObject loses nothing, as its descendants
    // cannot be active in the hierarchy. The test may fill activity caches on the way.
    AppendComponentsOfTypeInSubtree(*this, type, components,
        [includeInactive](const GameObject& node) { return includeInactive || node.IsActiveInHierarchy(); });
}

void GameObject::CollectComponentsOfType(const TypeRecord& type, dynamic_array<Component*>& components) const
{
    AppendComponentsOfTypeInSubtree(*this, type, components, [](const GameObject&) { return true; });
}

int32_t GameObject::CountComponentsOfType(const TypeRecord& type) const
{
    int32_t count = 0;
    // Only this GameObject's own list is counted, not its children, and derived classes count too.
    for (const ComponentPair& pair : m_Component)
        count += pair.IsDerivedFrom(type) ? 1 : 0;
    return count;
}

Component* GameObject::FindComponentOrScript(const TypeRecord& type, const Object* script) const
{
    // The records are compared by address: only the script component type itself takes the path by
    // script class. For any other type `script` is ignored and the plain search answers.
    if (&type != &GetScriptComponentTypeRecord())
        return FindComponentOfType(*this, type);
    const ScriptingClassPtr scriptClass = GetMonoScriptClass(script);
    if (scriptClass == nullptr)
        return nullptr;
    for (int32_t index = 0; index < GetComponentCount(); ++index)
    {
        if (!m_Component[size_t(index)].IsDerivedFrom(type))
            continue;
        Component* component = GetComponentPtrAtIndex(index);
        if (component == nullptr)
            continue;
        // The instance's own class decides: a script component without a live wrapper is skipped.
        const ScriptingObjectPtr wrapper = GetScriptingGCHandleRecordTarget(component->GetManagedWrapperHandle());
        if (wrapper != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(wrapper), scriptClass))
            return component;
    }
    return nullptr;
}

Component* FindComponentInParents(const GameObject& gameObject, const TypeRecord& type)
{
    // Starts at the GameObject itself, so its own component wins over one further up. Activity is
    // not tested.
    for (const Transform* transform = gameObject.GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* node = transform->GetGameObjectPtr();
        // A transform without a GameObject is stepped over and the climb goes on, whereas the
        // search down a subtree stops at one.
        if (node == nullptr)
            continue;
        if (Component* found = FindComponentOfType(*node, type))
            return found;
    }
    return nullptr;
}

Transform* GetTransformOfObject(const Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (IsObjectOfType(*object, Component::GetClassTypeRecord()))
    {
        // A component answers with its owner's Transform, a GameObject with its own, and any other
        // kind of object with null.
        const GameObject* owner = static_cast<const Component*>(object)->GetGameObjectPtr();
        return owner != nullptr ? owner->GetTransform() : nullptr;
    }
    if (IsObjectOfType(*object, GameObject::GetClassTypeRecord()))
        return static_cast<const GameObject*>(object)->GetTransform();
    return nullptr;
}

namespace
{
// Calls `visit` for each active tagged GameObject of `tag`, in list order, until it answers false.
template<class Visit>
void VisitGameObjectsWithTag(uint32_t tag, Visit visit)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectList();
    if (lists == nullptr)
        return;
    // The list is a ring whose head, `lists->tagged`, is no GameObject: coming back to it ends the
    // walk, and an empty ring ends at once. The next link is read after `visit` returns, so a
    // visitor must not unlink the GameObject it was given.
    for (GameObjectListLinks* link = lists->tagged.next; link != nullptr && link != &lists->tagged; link = link->next)
    {
        GameObject* gameObject = static_cast<GameObjectListNode*>(link)->owner;
        if (gameObject->GetTag() == tag && !visit(gameObject))
            return;
    }
}
}

void CollectGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& matches, size_t limit)
{
    // Needed because the visitor counts down before it tests: a limit of 0 would wrap to the
    // largest size_t and collect everything. With a limit of 2, the first match leaves 1 and goes
    // on, the second leaves 0 and stops.
    if (limit == 0)
        return;
    VisitGameObjectsWithTag(tag, [&](GameObject* gameObject) {
        matches.push_back(gameObject);
        return --limit > 0;
    });
}

GameObject* FindGameObjectWithTag(uint32_t tag)
{
    GameObject* found = nullptr;
    VisitGameObjectsWithTag(tag, [&](GameObject* gameObject) {
        found = gameObject;
        return false;
    });
    return found;
}

Component* GetMainCamera()
{
    ActiveGameObjectLists* lists = GetActiveGameObjectList();
    const TypeRecord* cameraType = GetClassCatalogueRecord(kSearchCameraClassID);
    if (lists == nullptr || cameraType == nullptr)
        return nullptr;
    // A copy first: a camera's enabled test must not meet a list that changes under the walk.
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    CollectGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        // One camera is asked per GameObject. If it is disabled, the search moves on to the next
        // tagged GameObject rather than to another camera on the same one.
        Component* camera = FindComponentOfType(*gameObject, *cameraType);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

void SendMessageToAllGameObjects(const MessageDescriptor& message, MessageData& data)
{
    // IDs are gathered instead of pointers because a message handler may destroy GameObjects still
    // waiting for their turn; a pointer would dangle, while an ID is just no longer found.
    // GameObjects created by a handler are not in the list and do not get this message.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(GameObject::GetClassTypeRecord(), ids);
    for (int32_t id : ids)
    {
        // Only what is still registered: an ID is never loaded from a file for a message.
        Object* object = FindRegisteredObject(id);
        if (object == nullptr || !IsObjectOfType(*object, GameObject::GetClassTypeRecord()))
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        // Tested when its turn comes, so a GameObject that an earlier handler deactivated is
        // skipped.
        if (gameObject->IsActiveInHierarchy())
            gameObject->SendMessageToComponents(message, data);
    }
}

int32_t TagStringToIndexOrThrow(ScriptingStringPtr name)
{
    // Raising skips this frame's destructors: the name is released first, the message kept on
    // the stack (cut as the raisers cut theirs).
    char undefined[5120];
    bool named = false;
    uint32_t tag = TagManager::kUndefinedTag;
    {
        // The inner block ends the life of `text` before either raise; moving a raise inside would
        // leave the string unreleased.
        core::string text(kMemTempAlloc);
        named = ReadTagName(name, text);
        if (named)
        {
            tag = LookUpTag(text);
            if (tag == TagManager::kUndefinedTag)
                std::snprintf(undefined, sizeof(undefined), kTagNotDefinedFormat, text.c_str());
        }
    }
    if (!named)
    {
        RaiseArgumentException(kTagNullOrEmptyText);
        // Reached only if the raiser returns; -1 then stands for no tag, as in the logging
        // variant.
        return -1;
    }
    if (tag == TagManager::kUndefinedTag)
    {
        RaiseQueltException(undefined);
        return -1;
    }
    return int32_t(tag);
}

// Refuses the same two cases as TagStringToIndexOrThrow, but logs them with `context` as the
// concerned object, or 0 without one, and returns -1. Nothing is raised here, so `text` can live
// until the function returns.
int32_t TagStringToIndexOrLog(ScriptingStringPtr name, const Object* context)
{
    const int32_t contextID = context != nullptr ? context->GetInstanceID() : 0;
    core::string text(kMemTempAlloc);
    if (!ReadTagName(name, text))
    {
        ReportFixedPlace(kTagNullOrEmptyText, kLogModeError, "", 0, contextID);
        return -1;
    }
    const uint32_t tag = LookUpTag(text);
    if (tag == TagManager::kUndefinedTag)
    {
        ReportFixedPlace(FormatStringTemp(kTagNotDefinedFormat, text.c_str()).c_str(), kLogModeError, "", 0, contextID);
        return -1;
    }
    return int32_t(tag);
}
