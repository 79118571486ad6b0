#pragma once
// What the scene manager needs of the managed runtime: the static methods "Internal_SceneLoaded",
// "Internal_SceneUnloaded" and "Internal_ActiveSceneChanged" of "SceneManager" (namespace
// "QueltEngine.SceneManagement"). A scene is handed over as its handle (0 for none). The scripting
// layer installs the services once its runtime is up; a managed exception is logged and swallowed
// on its side. Without services (or with a null member) nothing managed is called. Main thread.
#include <cstdint>

struct SceneScriptingServices
{
    /// "Internal_SceneLoaded" (scene, load mode).
    void (*m_SceneLoaded)(int32_t sceneHandle, int32_t loadMode) = nullptr;
    /// "Internal_SceneUnloaded" (scene).
    void (*m_SceneUnloaded)(int32_t sceneHandle) = nullptr;
    /// "Internal_ActiveSceneChanged" (previous scene, new scene).
    void (*m_ActiveSceneChanged)(int32_t previousHandle, int32_t newHandle) = nullptr;
};

/// Installs the services (kept by pointer; null restores none).
void SetSceneScriptingServices(const SceneScriptingServices* services);
/// The installed services, or null.
const SceneScriptingServices* GetSceneScriptingServices();
