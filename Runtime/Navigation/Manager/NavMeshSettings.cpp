/*
 * Connects scene events to the navigation manager and stores, as an instance ID, which navigation
 * data a scene uses. On activation a settings object is chosen, its ID is resolved to the data,
 * and the data is handed to the manager under the scene's handle. Unloading and merging later
 * address the manager by that same handle. The callbacks fetch the manager anew at each event and
 * do nothing when there is none.
 */
#include "Runtime/Navigation/Manager/NavMeshSettings.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

// The navigation module's registration registers the class (with its class callbacks).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(NavMeshSettings, kNavMeshSettingsClassID)

namespace
{
// Passed to StoredReference in Transfer as its template argument, to supply the type name of the
// stored reference.
struct NavMeshSettingsDataNames
{
    static constexpr const char* kTypeString = "PPtr<NavMeshData>";
};

// The type check is what makes the static_cast valid. Null is accepted, so callers can pass the
// result of a lookup directly.
NavMeshSettings* AsNavMeshSettings(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(*NavMeshSettings::GetClassTypeRecord()))
        return nullptr;
    return static_cast<NavMeshSettings*>(object);
}

void UnloadNavMeshDataOfScene(int32_t sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadSceneData(sceneHandle);
}

// Marks the data behind the manager's surfaces as well as the data listed per scene, since either
// can be in use without the other.
void MarkNavMeshDataUsed(UnloadMarker& marker)
{
    const NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    for (int i = 0; i < manager->GetSurfaceCount(); ++i)
        MarkObjectUsed(manager->GetSurfaceData(i)->GetInstanceID(), marker);
    // A scene's data whose load failed is still the scene's: unloading it would only fail again
    // on the next scene that names it.
    for (const SceneDataEntry& entry : manager->GetSceneData())
        MarkObjectUsed(entry.data->GetInstanceID(), marker);
}

void HandOnMergedSceneData(SceneRecord* source, SceneRecord* destination)
{
    NavMeshManager* manager = GetNavMeshManager();
    // Only the owner's handle is changed, so the data stays registered and a later unload of the
    // destination scene finds it.
    if (manager != nullptr && source != nullptr && destination != nullptr)
        manager->ReplaceSceneDataOwner(source->GetHandle(), destination->GetHandle());
}
} // namespace

NavMeshSettings::NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
}

NavMeshSettings::~NavMeshSettings() = default;

// Only the ID is kept, so the reference is resolved on each call and callers must expect null.
NavMeshData* NavMeshSettings::GetNavMeshData() const
{
    return static_cast<NavMeshData*>(ResolveReferenceOfClass(m_NavMeshData, NavMeshData::GetClassTypeRecord()));
}

// One body serves reading and writing: the local reference starts with the current ID, which a
// writer stores.
template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    StoredReference<NavMeshSettingsDataNames> data;
    data.m_InstanceID = m_NavMeshData;
    transfer.Transfer(data, "m_NavMeshData");
    if constexpr (!TransferFunction::kIsWriting)
    {
        // A field absent from the data leaves the current ID as it was.
        if (WasFieldRead(transfer))
            m_NavMeshData = data.m_InstanceID;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(NavMeshSettings)

NavMeshSettings* GetNavMeshSettings()
{
    return AsNavMeshSettings(GetGlobalManagerByIndex(kGlobalManagerNavMeshSettings));
}

void LoadNavMeshDataOfActivatedScene(int64_t sceneHandle, ApplyLoadedStateQueue& loadedObjects, int32_t loadMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    const NavMeshSettings* settings = nullptr;
    if (loadMode == 1 || loadMode == 5)
    {
        // The break below leaves only the inner loop; the test on settings here stops the
        // remaining buckets.
        for (int32_t bucket = 0; bucket < ApplyLoadedStateQueue::kBucketCount && settings == nullptr; ++bucket)
        {
            for (const ApplyLoadedStateQueue::Item& item : loadedObjects.GetBucket(bucket))
            {
                // Items with ID 0, and those that do not resolve to a settings object, are passed
                // over and the search goes on.
                settings = item.instanceID != 0 ? AsNavMeshSettings(ResolveInstanceID(item.instanceID)) : nullptr;
                if (settings != nullptr)
                    break;
            }
        }
        if (settings == nullptr)
            return;
    }
    else
    {
        settings = GetNavMeshSettings();
    }
    // In the other modes a missing settings object still leads to a call, with null data, whereas
    // modes 1 and 5 have returned by now.
    manager->LoadSceneData(int32_t(sceneHandle), settings != nullptr ? settings->GetNavMeshData() : nullptr);
}

void InitializeNavMeshSettingsClass()
{
    // The manager is created before any hook is registered, so the first event already finds it.
    CreateNavMeshManager();
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.sceneUnloaded.Register(&UnloadNavMeshDataOfScene);
    // Before the scene's objects apply their loaded state: the agents among them that are enabled
    // then find the mesh under them instead of warning that there is none.
    callbacks.sceneActivation.Register(&LoadNavMeshDataOfActivatedScene);
    callbacks.unloadUnusedAssets.Register(&MarkNavMeshDataUsed);
    callbacks.scenesMerged.Register(&HandOnMergedSceneData);
}

// Each hook must be removed with the same function it was registered with, so a callback added
// above needs its counterpart here, ahead of the manager's destruction.
void CleanupNavMeshSettingsClass()
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.sceneUnloaded.Unregister(&UnloadNavMeshDataOfScene);
    callbacks.sceneActivation.Unregister(&LoadNavMeshDataOfActivatedScene);
    callbacks.unloadUnusedAssets.Unregister(&MarkNavMeshDataUsed);
    callbacks.scenesMerged.Unregister(&HandOnMergedSceneData);
    DestroyNavMeshManager();
}
