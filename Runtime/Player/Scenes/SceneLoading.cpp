#include "Runtime/Player/Scenes/SceneLoading.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// The level file of a streamed-scene bundle's scene of that name, when the stored-object manager
// knows it as a bundle stream.
bool ResolveStreamedSceneOfBundle(const core::string& name, core::string& scenePath, core::string& levelFile)
{
    const SceneLoadingServices* services = GetSceneLoadingServices();
    if (services == nullptr || services->m_ResolveStreamedScene == nullptr)
        return false;
    core::string path;
    core::string level;
    if (!services->m_ResolveStreamedScene(name, path, level))
        return false;
    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr || !manager->FindPathInStreamMap(level))
        return false;
    scenePath = path;
    levelFile = level;
    return true;
}

SceneRecord* CreateLoadedSceneRecord(const core::string& scenePath, const core::string& sharedAssetsPath,
    const GUID& guid, int32_t buildIndex)
{
    NativeSceneManager* manager = GetNativeSceneManager();
    if (manager == nullptr)
        return nullptr;
    SceneRecord* scene =
        SceneRecord::Create(NextRuntimeInstanceID(), kMemSceneManager, scenePath, sharedAssetsPath, guid, buildIndex);
    if (scene != nullptr)
        manager->AddScene(scene);
    return scene;
}
} // namespace

bool ResolveSceneBuildIndexAndPath(const core::string& nameOrPath, int32_t buildIndex, SceneResolution& result)
{
    result = SceneResolution();
    int32_t index = buildIndex;
    if (index == -1)
    {
        if (ResolveStreamedSceneOfBundle(nameOrPath, result.scenePath, result.levelFile))
        {
            result.sharedAssetsFile = result.levelFile + ".sharedAssets";
            return true;
        }
        const BuildSettings* settings = GetBuildSettingsForReading();
        index = settings != nullptr ? settings->FindSceneIndexByName(nameOrPath) : -1;
    }
    result.buildIndex = index;
    const BuildSettings* settings = GetBuildSettingsForReading();
    if (settings != nullptr && static_cast<uint32_t>(index) < static_cast<uint32_t>(settings->GetSceneCount()))
    {
        result.scenePath = settings->GetScenePathAt(index);
        result.levelFile = settings->GetLevelFileNameAt(index);
    }
    if (result.scenePath.empty() && result.levelFile.empty())
        return false;
    result.sharedAssetsFile = FormatString("sharedassets%d.assets", index);
    return true;
}

bool CanStreamedLevelBeLoadedByName(const core::string& name)
{
    core::string scenePath;
    core::string levelFile;
    return ResolveStreamedSceneOfBundle(name, scenePath, levelFile);
}

SceneLoadOperation* LoadSceneByNameOrIndex(const core::string& name, int32_t buildIndex, bool additive,
    bool mustCompleteNextFrame)
{
    SceneResolution resolution;
    if (ResolveSceneBuildIndexAndPath(name, buildIndex, resolution))
        return LoadSceneAsync(resolution.scenePath, resolution.levelFile, resolution.sharedAssetsFile, GUID(),
            resolution.buildIndex, additive ? kSceneLoadAdditive : kSceneLoadSingle, mustCompleteNextFrame, nullptr);

    if (resolution.buildIndex >= 0)
        ReportError(FormatString("Scene with build index: %d couldn't be loaded because it has not been added to the "
                                 "build settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
            resolution.buildIndex)
                        .c_str());
    else if (!name.empty())
        ReportError(FormatString("Scene '%s' couldn't be loaded because it has not been added to the build settings or "
                                 "the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu "
                                 "File->Build Settings...",
            name.c_str())
                        .c_str());
    else
        ReportError(FormatString("Cannot load scene: Invalid scene name (empty string) and invalid build index %d",
            resolution.buildIndex)
                        .c_str());
    return nullptr;
}

SceneLoadOperation* LoadSceneAsync(const core::string& scenePath, const core::string& levelPath,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex, int32_t loadMode,
    bool mustCompleteNextFrame, SceneRecord** scene)
{
    SceneRecord* record = CreateLoadedSceneRecord(scenePath, sharedAssetsPath, guid, buildIndex);
    if (scene != nullptr)
        *scene = record;
    if (record == nullptr)
        return nullptr;
    SceneLoadOperation* operation = QueueSceneLoad(record, levelPath, loadMode, mustCompleteNextFrame);
    // The scene list and the operation hold the record from here on.
    record->Release();
    return operation;
}

SceneRecord* LoadScene(const core::string& scenePath, const core::string& levelPath,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex, int32_t loadMode)
{
    SceneRecord* record = CreateLoadedSceneRecord(scenePath, sharedAssetsPath, guid, buildIndex);
    if (record == nullptr)
        return nullptr;
    SceneLoadOperation* operation = QueueSceneLoad(record, levelPath, loadMode, true);
    const int32_t handle = record->GetHandle();
    record->Release();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    if (operation != nullptr)
        operation->Release();
    // The wait integrates whatever the scene's own events queued too; a single load among them
    // released the scene, which is then gone.
    NativeSceneManager* manager = GetNativeSceneManager();
    return manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

SceneLoadOperation* QueueSceneLoad(SceneRecord* scene, const core::string& levelPath, int32_t loadMode,
    bool mustCompleteNextFrame)
{
    NativeSceneManager* manager = GetNativeSceneManager();
    if (scene == nullptr || manager == nullptr)
        return nullptr;
    SceneLoadOperation* operation =
        CreateAsyncOperation<SceneLoadOperation>(kMemFile, scene, levelPath, loadMode, mustCompleteNextFrame);
    if (operation == nullptr)
        return nullptr;
    scene->SetLoadingState(kSceneLoading);
    manager->AddLoadingScene(scene);
    GetPreloadManager().AddToQueue(operation);
    if (loadMode == kSceneLoadSingle)
    {
        if (UnloadUnusedAssetsOperation* unload = QueueUnloadUnusedAssets(true))
            unload->Release();
    }
    return operation;
}
