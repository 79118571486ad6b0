#include "Runtime/Objects/Destruction/DestroyObject.h"

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/ComponentRules/ComponentTypeRules.h"
#include "Runtime/Objects/Destruction/DestroyObjectBatch.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/GameObjectErrors.h"
#include "Runtime/Objects/GameObject/GameObjectTransformLinks.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
constexpr PersistentTypeID kDestroyAssetBundleClassID = 142;
/// The hide-flag bit that forbids destroying an object from scripts.
constexpr uint32_t kHideFlagDontAllowDestruction = 64;

constexpr const char* kDestroyedTwiceMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
constexpr const char* kGameObjectActivatingMessage =
    "Cannot destroy GameObject while it is being activated or deactivated.";

/// True when the object's class is the catalogue class `id` or derives from it.
bool IsOfCatalogueClass(const Object& object, PersistentTypeID id)
{
    const TypeRecord* type = GetClassCatalogueRecord(id);
    return type != nullptr && type->HasRuntimeIndex() && object.IsDerivedFrom(*type);
}

const char* ClassNameOf(const Object& object)
{
    const TypeRecord* type = object.GetTypeRecord();
    return type != nullptr && type->className != nullptr ? type->className : "";
}

/// The script class name of a script component, as the scripting layer tells it.
core::string ScriptClassNameOf(const Component& behaviour)
{
    core::string name;
    if (auto getName = GetScriptComponentServices().getBehaviourClassName)
        getName(behaviour, name);
    return name;
}

/// How a component names itself in a dependency refusal.
core::string DependencyNameOf(const Component& component)
{
    if (IsScriptComponent(component))
        return ScriptClassNameOf(component) + " (Script)";
    return core::string(ClassNameOf(component));
}

void AppendDependant(core::string& list, const core::string& name)
{
    if (!list.empty())
        list += ", ";
    list += name;
}

/// True when the native class of `dependant` lists exactly the class of `component` as required.
bool RequiresExactClassOf(const Component& dependant, const Component& component)
{
    const TypeRecord* dependantType = dependant.GetTypeRecord();
    const TypeRecord* requiredType = component.GetTypeRecord();
    if (dependantType == nullptr || requiredType == nullptr)
        return false;
    return ComponentTypeListContains(GetRequiredComponentTypes(*dependantType), *requiredType);
}

/// True when a component of the GameObject other than `removed` and `dependant` matches the class.
bool OtherComponentMatches(const GameObject& gameObject, const Component& removed, const Component& dependant,
    ScriptingClassPtr scriptClass)
{
    for (const ComponentPair& pair : gameObject.GetComponentPairs())
    {
        const Component* candidate = pair.component;
        if (candidate != nullptr && candidate != &removed && candidate != &dependant &&
            ComponentMatchesScriptingClass(*candidate, scriptClass))
            return true;
    }
    return false;
}

/// Visits the GameObject of each child Transform in child order; stops when `visit` answers true
/// and answers that GameObject (null when none stopped it). The count is read again after each
/// visit: script code that runs inside one (the destroying notice) may destroy a later sibling,
/// which leaves the list.
template <class Visit>
GameObject* FindChildGameObject(const GameObject& gameObject, Visit&& visit)
{
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return nullptr;
    for (int32_t index = 0; index < GetChildTransformCount(*transform); ++index)
    {
        GameObject* child = GetTransformGameObject(GetChildTransform(*transform, index));
        if (child != nullptr && visit(*child))
            return child;
    }
    return nullptr;
}

/// The first GameObject of the subtree (this one first, then the children in order) whose
/// activation state has any of the bits of `mask`; null when none has.
GameObject* FindGameObjectInState(GameObject& gameObject, uint32_t mask)
{
    if ((gameObject.GetActivationState() & mask) != 0)
        return &gameObject;
    GameObject* found = nullptr;
    FindChildGameObject(gameObject, [&found, mask](GameObject& child) {
        found = FindGameObjectInState(child, mask);
        return found != nullptr;
    });
    return found;
}

/// Logs and answers true when the subtree may not be destroyed now: a GameObject of it is in the
/// middle of an activation change, or its destruction has begun. The latter is still being flagged
/// by a call further up the stack (script code that runs while its components are told may land
/// here with one of its ancestors), and deleting the subtree would free what that call walks next.
bool RefuseBusySubtree(GameObject& gameObject)
{
    GameObject* busy =
        FindGameObjectInState(gameObject, GameObject::kActivationRunningMask | GameObject::kBeingDestroyed);
    if (busy == nullptr)
        return false;
    if ((busy->GetActivationState() & GameObject::kActivationRunningMask) != 0)
        ReportGameObjectError(kGameObjectActivatingMessage, busy->GetInstanceID());
    else
        ReportGameObjectError(kDestroyedTwiceMessage, 0);
    return true;
}

/// Marks the subtree as being destroyed (each GameObject's components hear it) and counts its
/// GameObjects and components.
void FlagGameObjectSubtreeBeingDestroyed(GameObject& gameObject, size_t& counter)
{
    gameObject.SetBeingDestroyed();
    counter += size_t(gameObject.GetComponentCount()) + 1;
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    // The children are taken by ID first: script code told of one child may destroy, move away or
    // reorder the others. Each that is still a child when its turn comes is flagged, once.
    dynamic_array<int32_t> childIDs(kMemTempAlloc);
    FindChildGameObject(gameObject, [&childIDs](GameObject& child) {
        childIDs.push_back(child.GetInstanceID());
        return false;
    });
    for (int32_t childID : childIDs)
    {
        Object* object = FindRegisteredObject(childID);
        GameObject* child = object != nullptr && object->IsDerivedFrom(*GameObject::GetClassTypeRecord())
            ? static_cast<GameObject*>(object)
            : nullptr;
        const Transform* childTransform = child != nullptr ? child->GetTransform() : nullptr;
        if (childTransform != nullptr && GetParentTransform(*childTransform) == transform && !child->IsBeingDestroyed())
            FlagGameObjectSubtreeBeingDestroyed(*child, counter);
    }
}

/// Adds the subtree to the batch deepest first: each child's subtree in child order, then this
/// GameObject's components in list order, then the GameObject.
void CollectGameObjectSubtreeForDeletion(GameObject& gameObject, DestroyObjectBatch& batch)
{
    FindChildGameObject(gameObject, [&batch](GameObject& child) {
        CollectGameObjectSubtreeForDeletion(child, batch);
        return false;
    });
    const int32_t componentCount = gameObject.GetComponentCount();
    for (int32_t index = 0; index < componentCount; ++index)
    {
        if (Component* component = gameObject.GetComponentPtrAtIndex(index))
            batch.Add(component);
    }
    batch.Add(&gameObject);
}

void DestroyComponent(Component& component, bool ignoreDependencies)
{
    if (IsScriptComponent(component) && IsBehaviourOnDestroyRunning(component))
    {
        ReportGameObjectError(kDestroyedTwiceMessage, 0);
        return;
    }
    const int32_t id = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.OnGameObjectDestroying();
        if (IsStillRegistered(id, component))
            DestroyObjectInstance(&component);
        return;
    }
    if ((GetDestroyRestrictionFlags() & kDestroyRestrictedInCallbacks) != 0)
    {
        ReportGameObjectError("Destroying components immediately is not permitted during physics trigger/contact, "
                              "animation event callbacks or OnValidate. You must use Destroy instead.",
            id);
        return;
    }
    if (gameObject->IsBeingDestroyed())
    {
        ReportGameObjectError(kDestroyedTwiceMessage, 0);
        return;
    }
    if ((gameObject->GetActivationState() & GameObject::kActivationRunningMask) != 0)
    {
        ReportGameObjectError("Cannot destroy Component while GameObject is being activated or deactivated.",
            gameObject->GetInstanceID());
        return;
    }
    if (!ignoreDependencies)
    {
        core::string error;
        // A refusal without a reason is a component its GameObject's list lacks: it is destroyed
        // all the same below, with the internal failure reported.
        if (!CanRemoveComponent(component, &error) && !error.empty())
        {
            ReportGameObjectError(error.c_str(), id);
            return;
        }
    }
    if (component.IsDerivedFrom(*Transform::GetClassTypeRecord()))
    {
        const char* className = ClassNameOf(component);
        const core::string message = FormatString(
            "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on "
            "the game object instead. Destroying the %s component is not allowed.",
            className, gameObject->GetName(), className);
        ReportGameObjectError(message.c_str(), id);
        return;
    }

    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(1);
        if (!IsStillRegistered(id, component))
            return;
    }
    component.OnGameObjectDestroying();
    if (!IsStillRegistered(id, component))
        return;

    GameObject* owner = component.GetGameObjectPtr();
    const int32_t index = owner != nullptr ? owner->GetComponentIndex(&component) : -1;
    if (index >= 0)
        owner->RemoveComponentAtIndex(index);
    else
        ReportGameObjectError("Component Removing internal failure", 0);
    // The remaining components heard "OnDidRemoveComponent"; their scripts may have destroyed it.
    if (IsStillRegistered(id, component))
        DestroyObjectInstance(&component);
}

void DestroyGameObjectChecked(GameObject& gameObject)
{
    const int32_t id = gameObject.GetInstanceID();
    if ((GetDestroyRestrictionFlags() & kDestroyRestrictedInCallbacks) != 0)
    {
        ReportGameObjectError("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                              "animation event callbacks or OnValidate. You must use Destroy instead.",
            id);
        return;
    }
    if (gameObject.IsBeingDestroyed())
    {
        ReportGameObjectError(kDestroyedTwiceMessage, 0);
        return;
    }
    if ((gameObject.GetActivationState() & GameObject::kActivationRunningMask) != 0)
    {
        ReportGameObjectError(kGameObjectActivatingMessage, id);
        return;
    }
    if (const Transform* transform = gameObject.GetTransform())
    {
        const Transform* parent = GetParentTransform(*transform);
        const GameObject* parentObject = parent != nullptr ? GetTransformGameObject(*parent) : nullptr;
        constexpr uint32_t kWalking = GameObject::kWalkingTowardsActive | GameObject::kWalkingTowardsInactive;
        if (parentObject != nullptr && (parentObject->GetActivationState() & kWalking) != 0)
        {
            ReportGameObjectError("Cannot destroy GameObject while it's parent is being activated or deactivated.", id);
            return;
        }
    }
    DestroyGameObject(gameObject);
}
} // namespace

void DestroyObject(Object* object, bool ignoreDependencies)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(*Component::GetClassTypeRecord()))
    {
        DestroyComponent(*static_cast<Component*>(object), ignoreDependencies);
        return;
    }
    if (object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
    {
        DestroyGameObjectChecked(*static_cast<GameObject*>(object));
        return;
    }
    if (IsOfCatalogueClass(*object, kDestroyAssetBundleClassID))
    {
        ReportGameObjectError("Destroying AssetBundle directly is not permitted.\n"
                              "Use AssetBundle.UnloadBundle to destroy an AssetBundle.",
            object->GetInstanceID());
        return;
    }
    DestroyObjectInstance(object);
}

void DestroyGameObject(GameObject& gameObject)
{
    // The whole subtree is checked before anything changes: a GameObject below that is in the
    // middle of an activation change would otherwise be skipped while its children are deleted,
    // leaving it alive under a deleted parent.
    if (RefuseBusySubtree(gameObject))
        return;
    const int32_t id = gameObject.GetInstanceID();
    gameObject.Deactivate(2);
    if (!IsStillRegistered(id, gameObject))
        return;
    // Script code ran during the deactivation; it may have started an activation change below.
    if (RefuseBusySubtree(gameObject))
        return;

    size_t counter = 0;
    FlagGameObjectSubtreeBeingDestroyed(gameObject, counter);
    if (Transform* transform = gameObject.GetTransform())
        transform->RemoveFromParent(1);
    DestroyObjectBatch batch;
    batch.Init(counter);
    CollectGameObjectSubtreeForDeletion(gameObject, batch);
    batch.Flush();
}

bool CanRemoveComponent(const Component& component, core::string* error)
{
    if (error != nullptr)
        error->clear();
    const GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    if (component.GetRuntimeTypeIndex() == Transform::GetClassTypeRecord()->runtimeTypeIndex)
    {
        if (error != nullptr)
            *error = FormatString(
                "Can't destroy Transform component of '%s'. If you want to destroy the game object, please call "
                "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                gameObject->GetName());
        return false;
    }

    core::string dependants;
    int32_t sameClassCount = 0;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    for (const ComponentPair& pair : gameObject->GetComponentPairs())
    {
        const Component* other = pair.component;
        if (other == nullptr)
            continue;
        if (RequiresExactClassOf(*other, component))
            AppendDependant(dependants, core::string(ClassNameOf(*other)));
        if (other->GetTypeRecord() != &GetScriptComponentTypeRecord())
        {
            if (other->GetRuntimeTypeIndex() == component.GetRuntimeTypeIndex())
                ++sameClassCount;
            continue;
        }
        if (GetBehaviourScriptingClass(*other) == nullptr)
            continue;
        required.clear();
        if (!GetBehaviourRequiredComponents(*other, required))
            continue;
        for (ScriptingClassPtr requiredClass : required)
        {
            if (requiredClass != nullptr && ComponentMatchesScriptingClass(component, requiredClass) &&
                !OtherComponentMatches(*gameObject, component, *other, requiredClass))
                AppendDependant(dependants, ScriptClassNameOf(*other) + " (Script)");
        }
    }
    if (!dependants.empty() && sameClassCount < 2)
    {
        if (error != nullptr)
            *error = FormatString("Can't remove %s because %s depends on it", DependencyNameOf(component).c_str(),
                dependants.c_str());
        return false;
    }
    return true;
}

bool CheckDestroyAllowed(const Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & kHideFlagDontAllowDestruction) == 0)
        return true;
    const core::string message =
        FormatString("Destroying object \"%s\" is not allowed at this time.", object->GetName());
    ReportGameObjectError(message.c_str(), object->GetInstanceID());
    return false;
}
