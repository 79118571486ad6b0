#include "Runtime/Player/Scenes/SceneLoadOperation.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneCleanup.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLoadProgress.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// Scene loads report this once everything is read, and 1 only once the scene is integrated.
constexpr float kSceneReadProgress = 0.9f;

// Level objects of these classes are assets the main thread may integrate as they come (Material,
// Sprite, AnimationClip, Texture, AudioClip, Mesh); every other level object waits for activation.
constexpr PersistentTypeID kSceneAssetClassIDs[] = {21, 213, 74, 27, 83, 43};
constexpr PersistentTypeID kLightmapSettingsClassID = 157;

// The hide-flags value of the keep-across-unload bit.
constexpr uint32_t kKeepAcrossSceneUnloadHideFlag = kKeepAcrossSceneUnloadBit >> Object::kHideFlagsShift;

template<size_t Count>
bool TypeDerivesFromAny(const TypeRecord& type, const PersistentTypeID (&ids)[Count])
{
    for (const PersistentTypeID id : ids)
    {
        const TypeRecord* base = GetClassCatalogueRecord(id);
        if (base != nullptr && base->HasRuntimeIndex() && type.IsDerivedFrom(*base))
            return true;
    }
    return false;
}

// Every object under a root: the GameObjects, their components and everything below them.
void CollectHierarchyObjects(Transform& transform, dynamic_array<Object*>& objects)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        objects.push_back(gameObject);
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Component* component = gameObject->GetComponentPtrAtIndex(i))
                objects.push_back(component);
        }
    }
    else
    {
        objects.push_back(&transform);
    }
    for (Transform* child : transform.GetChildren())
    {
        if (child != nullptr)
            CollectHierarchyObjects(*child, objects);
    }
}

SceneLoadTimingListener s_SceneLoadTimingListeners[kSceneLoadTimingListenerCount] = {};
// Tags the level's serialized file, when it is open, with the scene it is the level of.
void TagSceneLevelFile(StoredObjectManager& manager, const core::string& levelPath, int32_t sceneHandle)
{
    if (SerializedFile* level = manager.GetSerializedFileOfPath(levelPath))
        level->SetSceneHandle(sceneHandle);
}
} // namespace

SceneLoadTimingListener* GetSceneLoadTimingListeners()
{
    return s_SceneLoadTimingListeners;
}

SceneLoadOperation::SceneLoadOperation(MemLabelIdentifier label, SceneRecord* scene, const core::string& levelPath,
    int32_t loadMode, bool mustCompleteNextFrame)
    : LoadObjectsOperation(label)
    , m_Scene(scene)
    , m_LoadMode(loadMode)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    m_LevelPath = levelPath;
    if (m_Scene != nullptr)
        m_Scene->AddReference();
    const SceneLoadingServices* services = GetSceneLoadingServices();
    m_RealtimeLightmapsEnabled =
        services != nullptr && services->m_RealtimeLightmapsEnabled != nullptr && services->m_RealtimeLightmapsEnabled();
}

SceneLoadOperation::~SceneLoadOperation()
{
    m_LoadedObjects.Clear();
    if (m_Scene != nullptr)
        m_Scene->Release();
}

void SceneLoadOperation::ReportTimings(float performMs, float integrateMs, float updateMs, float totalMs)
{
    const int32_t buildIndex = m_Scene != nullptr ? m_Scene->GetBuildIndex() : -1;
    for (const SceneLoadTimingListener listener : s_SceneLoadTimingListeners)
    {
        if (listener != nullptr)
            listener(performMs, integrateMs, updateMs, totalMs, buildIndex);
    }
}

void SceneLoadOperation::Perform()
{
    const int32_t sceneHandle = m_Scene->GetHandle();
    if (const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
        procedural != nullptr && procedural->m_CountLoad != nullptr)
        procedural->m_CountLoad();
    const SceneLoadingServices* services = GetSceneLoadingServices();
    const bool hasGIRuntime = services != nullptr && services->m_GIRuntimeExists != nullptr && services->m_GIRuntimeExists();
    if (hasGIRuntime && services->m_GILoadBegins != nullptr)
        services->m_GILoadBegins();

    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr)
    {
        SetProgress(kSceneReadProgress);
        return;
    }

    // What the shared-assets file's preload data asks to have loaded before the scene.
    dynamic_array<int32_t> preloadList(kMemTempAlloc);
    const core::string& sharedAssetsPath = m_Scene->GetSharedAssetsPath();
    if (!sharedAssetsPath.empty())
    {
        // A bundle's scene may come without shared assets, so only a build's scene, which always
        // has its file, reports one that is missing or unreadable, as the level's reason is below.
        if (!manager->FindPathInStreamMap(m_LevelPath))
        {
            const core::string sharedAssetsError = manager->ReportSerializedFileLoadError(sharedAssetsPath);
            if (!sharedAssetsError.empty())
                ReportError(sharedAssetsError.c_str());
        }
        const int32_t preloadID = manager->GetInstanceIDForPathAndLocalID(sharedAssetsPath, 1);
        Object* preload = FindObjectByInstanceID(preloadID, true);
        if (preload == nullptr)
            preload = manager->ReadObjectFromDisk(preloadID);
        if (preload != nullptr && preload->IsDerivedFrom(*PreloadData::GetClassTypeRecord()))
        {
            const PreloadData& data = static_cast<const PreloadData&>(*preload);
            data.GetAssetInstanceIDs(preloadList);
            if (services != nullptr && services->m_AddPreloadDependencies != nullptr)
                services->m_AddPreloadDependencies(data.GetDependencies(), preloadList);
        }
    }

    // A level that cannot be read is reported and the load goes on: the scene still becomes
    // loaded with whatever could be read, the first scene too, so the player runs on rather than
    // ending on a missing file.
    const core::string loadError = manager->ReportSerializedFileLoadError(m_LevelPath);
    if (!loadError.empty())
        ReportError(loadError.c_str());

    manager->Lock();
    dynamic_array<int64_t> listedLocalIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> listedTypes(kMemTempAlloc);
    manager->ListObjectsOfPath(m_LevelPath, listedLocalIDs, listedTypes);
    dynamic_array<int64_t> levelLocalIDs(kMemTempAlloc);
    dynamic_array<bool> levelMarked(kMemTempAlloc);
    const TypeRecord* globalManagerType = GlobalGameManager::GetClassTypeRecord();
    for (size_t i = 0; i < listedLocalIDs.size() && i < listedTypes.size(); ++i)
    {
        const TypeRecord* type = listedTypes[i];
        if (type == nullptr || type->IsDerivedFrom(*globalManagerType))
            continue;
        levelLocalIDs.push_back(listedLocalIDs[i]);
        levelMarked.push_back(!TypeDerivesFromAny(*type, kSceneAssetClassIDs));
    }

    StoredObjectLoadProgress progress;
    InitReadProgress(progress, static_cast<float>(preloadList.size() + levelLocalIDs.size()));

    if (!preloadList.empty())
        manager->LoadObjectsByInstanceID(preloadList.data(), static_cast<int32_t>(preloadList.size()), progress, false);

    // The level file is tagged with its scene before each of the two loads that may read it (the
    // shared assets can reach into it), so that what is read knows the scene it belongs to.
    TagSceneLevelFile(*manager, m_LevelPath, sceneHandle);
    if (!sharedAssetsPath.empty())
        manager->LoadFileObjects(sharedAssetsPath, nullptr, nullptr, -1, false, progress);
    QueueFinishedObjects(*manager);
    TagSceneLevelFile(*manager, m_LevelPath, sceneHandle);

    // The level's objects get IDs of their own: each load of a level makes new objects, which are
    // not the file's, so destroying them never marks the stored objects destroyed.
    dynamic_array<int32_t> levelInstanceIDs(kMemTempAlloc);
    levelInstanceIDs.resize_initialized(levelLocalIDs.size(), 0);
    if (!levelLocalIDs.empty())
        manager->LoadFileObjects(m_LevelPath, levelLocalIDs.data(), levelInstanceIDs.data(),
            static_cast<int32_t>(levelLocalIDs.size()), true, progress);
    dynamic_array<int32_t> markedIDs(kMemTempAlloc);
    for (size_t i = 0; i < levelInstanceIDs.size(); ++i)
    {
        if (levelMarked[i] && levelInstanceIDs[i] != 0)
            markedIDs.push_back(levelInstanceIDs[i]);
    }
    manager->TakePendingObjects(markedIDs.data(), static_cast<int32_t>(markedIDs.size()), m_LoadedObjects);
    QueueFinishedObjects(*manager);

    if (hasGIRuntime && m_RealtimeLightmapsEnabled)
    {
        if (services->m_GILoadedData != nullptr)
            services->m_GILoadedData(sceneHandle);
        if (services->m_GILoadedDataFinished != nullptr)
            services->m_GILoadedDataFinished(sceneHandle);
    }

    if (!manager->FindPathInStreamMap(m_LevelPath))
        manager->UnloadStream(m_LevelPath, true);
    if (!sharedAssetsPath.empty() && !manager->FindPathInStreamMap(sharedAssetsPath))
        manager->UnloadStream(sharedAssetsPath, true);
    manager->Unlock();
    SetProgress(kSceneReadProgress);
}

bool SceneLoadOperation::UpdateIntegration(int32_t timeBudgetMs)
{
    if (!LoadObjectsOperation::UpdateIntegration(timeBudgetMs))
        return false;
    // Once everything is in after the reading ended, one more frame passes before activation.
    if (!m_IntegrationDelayed)
    {
        if (GetState() == kPreloadOperationPerformed)
            m_IntegrationDelayed = true;
        return false;
    }

    const SceneLoadingServices* services = GetSceneLoadingServices();
    if (services == nullptr || services->m_GIRuntimeExists == nullptr || !services->m_GIRuntimeExists() ||
        services->m_GIIsReadyForScene == nullptr)
        return true;
    const TypeRecord* lightmapType = GetClassCatalogueRecord(kLightmapSettingsClassID);
    if (lightmapType == nullptr || !lightmapType->HasRuntimeIndex())
        return true;
    for (const ApplyLoadedStateQueue::Item& item : m_LoadedObjects.GetBucket(0))
    {
        if (item.object != nullptr && item.object->IsDerivedFrom(*lightmapType))
            return services->m_GIIsReadyForScene(timeBudgetMs, m_Scene->GetHandle(), *item.object, m_LoadMode);
    }
    return true;
}

void SceneLoadOperation::RegisterLoadedObjects()
{
    ObjectRegistryAutoLock registryLock;
    for (int32_t bucket = 0; bucket < ApplyLoadedStateQueue::kBucketCount; ++bucket)
    {
        for (const ApplyLoadedStateQueue::Item& item : m_LoadedObjects.GetBucket(bucket))
        {
            if (item.object != nullptr && FindRegisteredObject(item.instanceID) == nullptr)
                ObjectRegistry::InsertLocked(item.object);
        }
    }
}

void SceneLoadOperation::IntegrateLoadedSceneObjects()
{
    RegisterLevelGameManagers(*m_Scene, m_LoadedObjects);
    m_LoadedObjects.CheckConsistencyOfAll();
    if (m_LoadMode != kSceneLoadAdditive)
        m_Scene->MakeLevelManagersCurrent();
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.sceneActivation.Invoke(m_Scene->GetHandle(), m_LoadedObjects, m_LoadMode);
    m_LoadedObjects.ApplyAll();
    callbacks.sceneActivated.Invoke(m_Scene->GetHandle(), m_LoadedObjects, m_LoadMode);
}

void SceneLoadOperation::ActivateScene()
{
    NativeSceneManager* manager = GetNativeSceneManager();

    // The hidden scene's objects survive the destruction below; only the flags set here are
    // cleared again, so objects that were kept before stay kept.
    dynamic_array<Object*> hidden(kMemTempAlloc);
    SceneRootList& roots = manager->GetDontDestroyOnLoadScene().GetRoots();
    for (TransformListNode* node = roots.Begin(); node != roots.End(); node = node->next)
        CollectHierarchyObjects(*node->owner, hidden);
    dynamic_array<int32_t> flagged(kMemTempAlloc);
    for (Object* object : hidden)
    {
        if ((object->GetPackedBits() & kKeepAcrossSceneUnloadBit) != 0)
            continue;
        // Object's own setter: a GameObject's would flag its components too, before they are looked at.
        object->Object::SetHideFlags(object->GetHideFlags() | kKeepAcrossSceneUnloadHideFlag);
        flagged.push_back(object->GetInstanceID());
    }

    const SceneLoadingServices* services = GetSceneLoadingServices();
    if (services != nullptr && services->m_AudioSceneChanging != nullptr)
        services->m_AudioSceneChanging();

    UnloadSceneObjects();

    for (const int32_t instanceID : flagged)
    {
        if (Object* object = FindRegisteredObject(instanceID))
            object->Object::SetHideFlags(object->GetHideFlags() & ~kKeepAcrossSceneUnloadHideFlag);
    }

    GetPlayerPlatformServices().ResetAllInputState();
    RegisterLoadedObjects();
    IntegrateLoadedSceneObjects();
    // The modules' own steps on the awoken objects (the legacy particles' extra update, the text
    // meshes' flush), before the clean-up collects garbage.
    GetCallbackRegistry().beforeSceneActivation.Invoke();
    CleanupAfterSceneLoad();

    if (m_LoadMode == kSceneLoadSingle)
    {
        MessageData data = MessageData::Make(g_OnLevelWasLoadedMessage.m_ParameterType, m_Scene->GetBuildIndex());
        SendMessageToAllGameObjects(g_OnLevelWasLoadedMessage, data);
    }
    GetCallbackRegistry().levelLoaded.Invoke();
    if (TimeManager* time = GetTimeManager())
        time->OnSceneActivated();
    GetCallbackRegistry().afterSceneActivation.Invoke();
}

void SceneLoadOperation::IntegrateMainThread()
{
    NativeSceneManager* manager = GetNativeSceneManager();
    LoadObjectsOperation::IntegrateMainThread();
    if (manager == nullptr || m_Scene == nullptr)
    {
        m_LoadedObjects.Clear();
        SetProgress(1.0f);
        return;
    }
    manager->PushIntegratingScene(m_Scene);

    switch (m_LoadMode)
    {
    case kSceneLoadSingle:
        ActivateScene();
        break;
    case kSceneLoadFirstScene:
        ActivateScene();
        if (GameManager* physics = GetGlobalManagerByIndex(kGlobalManagerPhysicsManager))
            physics->ApplyLoadedState(0);
        break;
    default:
        RegisterLoadedObjects();
        IntegrateLoadedSceneObjects();
        break;
    }

    const SceneLoadingServices* services = GetSceneLoadingServices();
    if (services != nullptr && services->m_MergeSceneLighting != nullptr)
        services->m_MergeSceneLighting(m_Scene->GetHandle(), m_LoadedObjects, m_LoadMode);
    manager->FinishSceneIntegration(m_Scene, m_LoadMode);
    if (m_LoadMode == kSceneLoadFirstScene)
    {
        if (RuntimeInitializeOnLoadManager* methods = GetRuntimeInitializeOnLoadManager())
            methods->ExecuteMethods(0);
    }
    m_LoadedObjects.Clear();
    SetProgress(1.0f);
}
