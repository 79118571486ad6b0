#include "Runtime/Player/Scenes/NativeSceneManager.h"

// Skeleton so that the other areas link until the scene manager is built.
namespace
{
NativeSceneManager* s_SceneManager = nullptr;
}

NativeSceneManager::NativeSceneManager() : m_ActiveScene(nullptr), m_DontDestroyOnLoadScene(nullptr) {}
NativeSceneManager::~NativeSceneManager() = default;
SceneRecord* NativeSceneManager::GetSceneByHandle(int32_t) { return nullptr; }
void NativeSceneManager::MergeScenes(SceneRecord*, SceneRecord*) {}
SceneRecord* NativeSceneManager::CreateScene() { return nullptr; }
void NativeSceneManager::EnsureInitialScene() {}
SceneRecord* NativeSceneManager::FindSceneByNameOrPath(const core::string&) { return nullptr; }
SceneRecord* NativeSceneManager::GetSceneByPath(const core::string&) { return nullptr; }
SceneRecord* NativeSceneManager::GetSceneByBuildIndex(int32_t) { return nullptr; }
SceneRecord* NativeSceneManager::GetActiveScene() { return m_ActiveScene; }
bool NativeSceneManager::SetActiveScene(SceneRecord*) { return false; }
bool NativeSceneManager::CanUnloadScene(SceneRecord*) { return false; }
bool NativeSceneManager::UnloadScene(SceneRecord*) { return false; }
AsyncOperation* NativeSceneManager::UnloadSceneAsync(SceneRecord*) { return nullptr; }
bool NativeSceneManager::DontDestroyOnLoad(Object*) { return false; }
void NativeSceneManager::CollectLoadedScenes(dynamic_array<SceneRecord*>&) {}
void NativeSceneManager::AddScene(SceneRecord*) {}
void NativeSceneManager::AddLoadingScene(SceneRecord*) {}
void NativeSceneManager::RemoveLoadingScene(SceneRecord*) {}
bool NativeSceneManager::RemoveScene(SceneRecord*) { return false; }
void NativeSceneManager::PushIntegratingScene(SceneRecord*) {}
void NativeSceneManager::FinishSceneIntegration(SceneRecord*, int32_t) {}
void NativeSceneManager::UnloadScenesForSingleLoad() {}
void NativeSceneManager::AbortLoadingScenes() {}
void NativeSceneManager::UnloadSceneInternal(SceneRecord*) {}

NativeSceneManager* GetNativeSceneManager() { return s_SceneManager; }
void CreateNativeSceneManager()
{
    if (s_SceneManager == nullptr)
        s_SceneManager = new NativeSceneManager();
}
void DestroyNativeSceneManager()
{
    delete s_SceneManager;
    s_SceneManager = nullptr;
}
void RegisterLevelGameManagers(SceneRecord&, ApplyLoadedStateQueue&) {}
void CreateDefaultLevelGameManagers(SceneRecord&) {}
