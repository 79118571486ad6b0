#include "Runtime/Objects/Shutdown/ObjectCleanup.h"

#include <algorithm>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
/// The hide-flag bit of objects that belong to no scene (made by the engine or kept by scripts).
constexpr uint32_t kCleanupHideFlagNotInScene = 4;

bool HasHideFlag(const Object& object, uint32_t flag)
{
    return (object.GetHideFlags() & flag) != 0;
}

/// Collects the IDs of the objects of `type` first (what `visit` does may destroy others), then
/// visits each object that is still registered.
template <class Visit>
void ForEachCollectedObject(const TypeRecord& type, Visit&& visit)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(&type, ids);
    for (int32_t id : ids)
    {
        if (Object* object = FindRegisteredObject(id))
            visit(*object);
    }
}

bool IsRootGameObject(const GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransform();
    return transform == nullptr || transform->GetParent() == nullptr;
}

/// Destroys the GameObjects of the scene the normal way, root by root (a root takes its subtree).
/// The first pass leaves out those with the hide-flag bit of value 4 and those without a
/// Transform are taken as roots; the second takes every remaining root with a Transform.
void DestroyRootGameObjects(bool firstPass)
{
    const TypeRecord& gameObjectType = *GameObject::GetClassTypeRecord();
    ForEachCollectedObject(gameObjectType, [&](Object& object) {
        if (!object.IsDerivedFrom(gameObjectType) || object.IsPersistent())
            return;
        GameObject& gameObject = static_cast<GameObject&>(object);
        if (firstPass ? HasHideFlag(gameObject, kCleanupHideFlagNotInScene) || !IsRootGameObject(gameObject)
                      : gameObject.GetTransform() == nullptr || !IsRootGameObject(gameObject))
            return;
        DestroyObject(&gameObject, false);
    });
}

/// The end-of-life call of every script component that is not in an update manager, in ascending
/// script execution order (equal orders keep the map's order).
void EndScriptComponents()
{
    const TypeRecord& monoBehaviour = GetScriptComponentTypeRecord();
    auto callEndOfLife = GetScriptComponentServices().callEndOfLife;
    if (!monoBehaviour.HasRuntimeIndex() || callEndOfLife == nullptr)
        return;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(&monoBehaviour, ids);
    // Sorted by (order, place in the map's order), which keeps equal orders in the map's order.
    struct OrderedID
    {
        int32_t order;
        size_t place;
        int32_t id;
    };
    dynamic_array<OrderedID> ordered(kMemTempAlloc);
    const ExecutionOrderHook order = GetExecutionOrderHook();
    for (size_t place = 0; place < ids.size(); ++place)
        ordered.push_back({order != nullptr ? order(ids[place], monoBehaviour) : 0, place, ids[place]});
    std::sort(ordered.begin(), ordered.end(), [](const OrderedID& a, const OrderedID& b) {
        return a.order != b.order ? a.order < b.order : a.place < b.place;
    });
    for (const OrderedID& entry : ordered)
    {
        const int32_t id = entry.id;
        Object* object = FindRegisteredObject(id);
        if (object == nullptr)
            object = LoadObjectForInstanceID(id);
        if (object == nullptr || !object->IsDerivedFrom(monoBehaviour))
            continue;
        Behaviour& behaviour = *static_cast<Behaviour*>(object);
        if (!behaviour.IsAddedToManager())
            callEndOfLife(behaviour);
    }
}

/// Deletes, under the registry lock the caller holds, every registered object that is not a
/// manager (and, with `keepHidden`, has no hide-flag bit of value 4).
void DeleteRemainingObjects(bool keepHidden)
{
    const TypeRecord& managerType = *GameManager::GetClassTypeRecord();
    ForEachCollectedObject(*Object::GetClassTypeRecord(), [&](Object& object) {
        if (object.IsDerivedFrom(managerType) || (keepHidden && HasHideFlag(object, kCleanupHideFlagNotInScene)))
            return;
        DeleteObjectUnlocked(&object);
    });
}

/// The stored-object manager forgets the global managers of slots 27 down to 1 before the
/// registry lock is taken: it takes its own lock to forget, and that lock always comes first.
void ForgetManagerIDs()
{
    const StoredObjectServices* stored = GetStoredObjectServices();
    if (stored == nullptr)
        return;
    for (int32_t slot = kGlobalManagerSlotCount - 1; slot >= 1; --slot)
    {
        if (const GameManager* manager = GetGlobalManagerByIndex(slot))
            stored->forgetInstanceID(manager->GetInstanceID(), 0);
    }
}

/// The global managers from slot 27 down to 1 (already forgotten), then everything that is left
/// (slot 0's manager included). The caller holds the registry lock.
void DeleteManagersAndTheRest()
{
    for (int32_t slot = kGlobalManagerSlotCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetGlobalManagerByIndex(slot);
        if (manager == nullptr)
            continue;
        DeleteObjectUnlocked(manager);
        SetGlobalManagerByIndex(slot, nullptr);
    }
    // Slot 0's manager goes in the sweep below; the slot must not keep pointing at it.
    const GameManager* firstManager = GetGlobalManagerByIndex(0);
    const int32_t firstManagerID = firstManager != nullptr ? firstManager->GetInstanceID() : 0;
    ForEachCollectedObject(*Object::GetClassTypeRecord(), [](Object& object) { DeleteObjectUnlocked(&object); });
    if (firstManager != nullptr && FindRegisteredObject(firstManagerID) == nullptr)
        SetGlobalManagerByIndex(0, nullptr);
}
} // namespace

void CleanupAllObjects()
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.cleanupStage1.Invoke();

    DestroyRootGameObjects(true);
    DestroyRootGameObjects(false);
    EndScriptComponents();

    ForgetManagerIDs();
    const EngineCleanupServices& services = GetEngineCleanupServices();
    LockObjectRegistry();
    if (services.freeCachedTextGenerators != nullptr)
        services.freeCachedTextGenerators();
    if (services.releaseTempRenderTextures != nullptr)
        services.releaseTempRenderTextures();
    if (services.forgetGrabPassTextures != nullptr)
        services.forgetGrabPassTextures();
    DeleteRemainingObjects(true);
    callbacks.cleanupStage2.Invoke();
    DeleteRemainingObjects(false);
    DeleteManagersAndTheRest();
    UnlockObjectRegistry();

    callbacks.cleanupStage3.Invoke();
}

void CleanupEngine()
{
    const EngineCleanupServices& services = GetEngineCleanupServices();
    const bool hasDevice = services.hasGfxDevice != nullptr && services.hasGfxDevice();
    if (hasDevice)
    {
        if (services.waitForGfxDeviceJobs != nullptr)
            services.waitForGfxDeviceJobs();
        if (services.finishGfxDeviceRendering != nullptr)
            services.finishGfxDeviceRendering();
    }

    CleanupAllObjects();

    const ScriptComponentServices& scripting = GetScriptComponentServices();
    if (scripting.releaseManagedAttributeManager != nullptr)
        scripting.releaseManagedAttributeManager();
    if (scripting.releaseExecutionOrderTable != nullptr)
        scripting.releaseExecutionOrderTable();
    GetMessageHandlerTable().Clear();
    if (const TypeRegistry* registry = GetTypeRegistry())
        registry->CallCleanupClass();
    GetModuleCallbacks().cleanup.Invoke();

    // Asked again: the modules' clean-up may have released the device.
    if (services.hasGfxDevice != nullptr && services.hasGfxDevice() && services.releaseLightProbeProxyVolumeBuffers != nullptr)
        services.releaseLightProbeProxyVolumeBuffers();
    if (services.destroyTempRenderTexturePool != nullptr)
        services.destroyTempRenderTexturePool();
    if (services.cleanupEngineGraphics != nullptr)
        services.cleanupEngineGraphics();
    if (services.releasePlatformCursors != nullptr)
        services.releasePlatformCursors();
    if (services.releaseScreenManager != nullptr)
        services.releaseScreenManager();

    StopJobSystemThreads();
}

void CollectSceneGameObjectIDs(dynamic_array<int32_t>& ids)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassTypeRecord(), gameObjects);
    for (const Object* object : gameObjects)
    {
        if (!object->IsPersistent() && !HasHideFlag(*object, kCleanupHideFlagNotInScene))
            ids.push_back(object->GetInstanceID());
    }
}
