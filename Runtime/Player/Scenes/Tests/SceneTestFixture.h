#pragma once
// Test helper: a world for the scene tests. Every class registered, the object model's lists,
// message table (with the listener's "OnLevelWasLoaded" handler) and Transform class as a player
// has them, a fresh stored-object manager over a scratch folder, a fresh scene manager, a fake of
// the managed scene events, and writers of level and shared-assets files. TearDown stops the
// preload manager, destroys what the test made or loaded and leaves a fresh scene manager behind,
// as the runner's start-up made one, with the seams the start-up installed. Main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneScriptingServices.h"
#include "Runtime/Player/Scenes/Tests/SceneTestListener.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

/// One GameObject of a written level: its name, its father's row (-1 for a root), and whether it
/// carries a listener.
struct SceneTestNode
{
    const char* name;
    int parent;
    bool listener;
};

/// What the fake managed side saw, one line per call: "loaded <handle> <mode>", "unloaded
/// <handle>", "active <previous> <new>".
std::vector<std::string>& GetSceneTestManagedCalls();

class SceneFixture : public StoredObjectScratchTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    NativeSceneManager& Scenes() { return *GetNativeSceneManager(); }

    /// Writes a level file: the managers (each of a level manager class) at local IDs 1.., then the
    /// nodes' GameObjects, Transforms and listeners. Answers its path.
    core::string WriteLevel(const std::string& fileName, const std::vector<SceneTestNode>& nodes,
        const std::vector<const TypeRecord*>& managers);
    /// Writes a shared-assets file: a PreloadData at local ID 1 listing the asset at local ID 2 (a
    /// PreloadData named `assetName`). Answers its path.
    core::string WriteSharedAssets(const std::string& fileName, const char* assetName);
    /// The same with several assets, at local IDs 2, 3, ... in the order of their names.
    core::string WriteSharedAssets(const std::string& fileName, const std::vector<const char*>& assetNames);
    /// Installs build settings whose scene list is `scenePaths` (levels "level0", "level1", ...).
    void InstallBuildSettings(const std::vector<std::string>& scenePaths);

    /// A run-time GameObject with a Transform, a root of the active scene (if any) unless parented.
    GameObject& MakeGameObject(const char* name, GameObject* parent = nullptr);
    /// The names of a scene's roots' GameObjects, in list order.
    static std::vector<std::string> RootNames(SceneRecord& scene);
    /// The live GameObject of that name, or null.
    static GameObject* FindGameObject(const char* name);
    /// Runs preload frames until the operation is done; false when it never is.
    static bool StepUntilDone(AsyncOperation& operation);

    /// How often the unload of unused assets ran, and with which argument.
    std::vector<bool> m_UnusedAssetUnloads;

private:
    SceneScriptingServices m_Scripting;
    const SceneScriptingServices* m_PreviousScripting = nullptr;
    UnloadUnusedAssetsHook m_PreviousUnloadHook = nullptr;
    BuildSettings* m_BuildSettings = nullptr;
    GameManager* m_PreviousBuildSettings = nullptr;
};
