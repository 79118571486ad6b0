#include "Runtime/Player/Startup/PlayerInitialization.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Managers/ManagerFileServices.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/EngineInitialization.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
constexpr const char* kGlobalManagersFile = "globalgamemanagers";
constexpr const char* kGlobalManagersAssetsFile = "globalgamemanagers.assets";
constexpr const char* kPlayerDataArchive = "data.quelt3d";
constexpr const char* kGraphicsStepPrefix = "PlayerInitEngineGraphics: ";

// The first scene is always the build's scene 0.
constexpr int32_t kFirstSceneBuildIndex = 0;
constexpr const char* kFirstSceneLevelFile = "level0";
constexpr const char* kFirstSceneSharedAssetsFile = "sharedassets0.assets";

// Loading a manager applies its loaded state at once, and nothing on that path mends what the
// data stored out of range (a fixed timestep of 0 would make every frame's fixed steps endless).
// So each manager of `slots` that is still unloaded is read ahead from `path` and checked while
// it waits for integration; the loading step then integrates the mended object.
void ReadAndCheckStoredManagers(const char* path, const int32_t* slots, size_t count)
{
    StoredObjectManager* stored = GetStoredObjectManager();
    const ManagerFileServices* files = GetManagerFileServices();
    if (stored == nullptr || files == nullptr || files->instanceIDForPathAndLocalID == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t slot = slots[i];
        if (IsGlobalManagerSlotSet(slot))
            continue;
        const int32_t instanceID = files->instanceIDForPathAndLocalID(path, slot + 1);
        // What cannot be made here is left to the loading step, which reports it once.
        if (instanceID == 0 || FindRegisteredObject(instanceID) != nullptr || !stored->IsObjectAvailable(instanceID))
            continue;
        if (stored->ReadObjectFromDisk(instanceID) != nullptr)
            stored->CheckConsistencyOfPendingObject(instanceID);
    }
}

// A loading step that stopped early leaves what was read ahead waiting: it is integrated, so no
// read object stays outside the registry.
void IntegrateManagersLeftPending()
{
    if (StoredObjectManager* stored = GetStoredObjectManager())
        stored->IntegrateAllPending();
}

core::string GetFirstScenePath()
{
    const BuildSettings* build = GetBuildSettingsForReading();
    if (build == nullptr || build->GetSceneCount() <= kFirstSceneBuildIndex)
        return core::string();
    return build->GetScenePathAt(kFirstSceneBuildIndex);
}

} // namespace

void RegisterBuiltinResourcePaths(const char* dataFolder)
{
    StoredObjectManager* stored = GetStoredObjectManager();
    if (stored == nullptr)
        return;
    const core::string folder(dataFolder);
    stored->SetPathRedirect(core::string("library/quelt default resources"),
        AppendPathName(folder, core::string(kBuiltinResourcesFileInDataFolder)));
    // Relative on purpose: it resolves against the data folder, which is the current directory.
    const core::string extra("Resources/quelt_builtin_extra");
    stored->SetPathRedirect(ToLower(extra), extra);
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* builtinResourcesFolder)
{
    const core::string folder(dataFolder);
    SetCurrentDirectory(folder);
    CreateStoredObjectManager();
    RegisterBuiltinResourcePaths(builtinResourcesFolder);

    if (!InitializeEngine())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    // Mounted only when present: the data may as well lie loose in the folder.
    const core::string archive = AppendPathName(folder, core::string(kPlayerDataArchive));
    if (IsFileCreated(archive))
        GetFileSystem()->MountPlayerDataArchive(dataFolder, archive.c_str());

    if (!IsFileCreated(AppendPathName(folder, core::string(kGlobalManagersFile))))
    {
        PrintConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder);
        return false;
    }

    ReadAndCheckStoredManagers(kGlobalManagersFile, kEarlyGlobalManagerSlots, kEarlyGlobalManagerSlotCount);
    const core::string failure = LoadEarlyGlobalManagers(kGlobalManagersFile);
    IntegrateManagersLeftPending();
    if (!failure.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", failure.c_str());
        return false;
    }

    // A build this player refuses is refused before anything runs on its settings: the callbacks
    // would load and start its native plug-ins. Start-up then ends on the refusal
    // (CheckBuildSettingsCompatibility).
    const BuildSettings* build = GetBuildSettingsForReading();
    if (build != nullptr && build->IsIncompatible())
        return true;
    GetCallbackRegistry().globalManagersLoaded.Invoke();
    return true;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }

    const core::string requirements = GetGfxDeviceServices().CheckGraphicsRequirements();
    if (!requirements.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", requirements.c_str());
        return false;
    }

    // Only the managers not loaded yet: the early ones are all in place (the early step refuses
    // a file that lacks one), and resolving them again would only find the same objects.
    int32_t remaining[kGlobalManagerLevelSlotsBegin];
    size_t remainingCount = 0;
    uint32_t mask = 0;
    for (int32_t slot = 0; slot < kGlobalManagerLevelSlotsBegin; ++slot)
    {
        if (IsGlobalManagerSlotSet(slot))
            continue;
        remaining[remainingCount++] = slot;
        mask |= 1u << slot;
    }
    ReadAndCheckStoredManagers(kGlobalManagersFile, remaining, remainingCount);
    const core::string failure = LoadGlobalManagers(kGlobalManagersFile, kGlobalManagersAssetsFile, mask);
    IntegrateManagersLeftPending();
    if (!failure.empty())
    {
        // The loader's text for an assets file that does not load names this step already.
        if (BeginsWith(failure.c_str(), kGraphicsStepPrefix))
            PrintConsole("%s\n", failure.c_str());
        else
            PrintConsole("PlayerInitEngineGraphics: %s\n", failure.c_str());
        return false;
    }

    GetEngineGraphicsServices().UpdateBuiltinTimeParams(-1.0f);
    GetCallbackRegistry().graphicsManagersLoaded.Invoke();
    return true;
}

AsyncOperation* PlayerStartFirstScene(bool asynchronous)
{
    if (NativeSceneManager* scenes = GetNativeSceneManager())
        scenes->EnsureInitialScene();
    GetCallbackRegistry().beforeFirstScene.Invoke();

    PlayerLifecycleServices& modules = GetPlayerLifecycleServices();
    if (modules.HasVRDevice() && modules.VRTakesOverFirstScene())
    {
        // The device shows its own start-up image and calls PlayerLoadFirstScene itself.
        modules.VRStartFirstSceneTakeOver();
        return nullptr;
    }
    return PlayerLoadFirstScene(asynchronous);
}

AsyncOperation* PlayerLoadFirstScene(bool asynchronous)
{
    if (NativeSceneManager* scenes = GetNativeSceneManager())
        scenes->GetDontDestroyOnLoadScene().UnlinkRoots();
    if (TimeManager* time = GetTimeManager())
        time->RestartClocks(true);

    const core::string scenePath = GetFirstScenePath();
    const core::string levelFile(kFirstSceneLevelFile);
    const core::string sharedAssetsFile(kFirstSceneSharedAssetsFile);
    const GUID noGUID;
    if (asynchronous)
        return LoadSceneAsync(scenePath, levelFile, sharedAssetsFile, noGUID, kFirstSceneBuildIndex,
            kSceneLoadFirstScene, false, nullptr);
    LoadScene(scenePath, levelFile, sharedAssetsFile, noGUID, kFirstSceneBuildIndex, kSceneLoadFirstScene);
    return nullptr;
}

void PlayerAfterFirstScene()
{
    MessageData data = MessageData::Make(g_OnApplicationPauseMessage.m_ParameterType,
        GetPlayerPauseState() == kPlayerPaused);
    SendMessageToAllGameObjects(g_OnApplicationPauseMessage, data);
    SetApplicationFocus(GetPlayerPlatformServices().HasFocus());
}
