#pragma once
// What scene loading and the scene clean-up need of subsystems that sit above the player or do not
// exist yet: the audio module, the real-time global-illumination runtime, the lightmap settings,
// the asset-bundle manager, the temporary render-texture pool and the culling scene. Each owner
// fills its members when it starts; a null member means the subsystem is absent, and the step is
// skipped with its neutral answer (no bundle knows a scene, no GI runtime holds a scene back).
//
// Threads: the GI load hooks and the bundle dependency hook are called on the preload thread,
// every other member on the main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class ApplyLoadedStateQueue;
class Object;

struct SceneLoadingServices
{
    /// The audio module's scene-change hook, before the previous scene's objects are destroyed.
    void (*m_AudioSceneChanging)() = nullptr;

    /// True when the real-time GI runtime exists; null or false: no GI runtime.
    bool (*m_GIRuntimeExists)() = nullptr;
    /// A scene load begins (start of the preload thread's half).
    void (*m_GILoadBegins)() = nullptr;
    /// The two loaded-data hooks, in this order, at the end of the preload thread's half when the
    /// lightmap settings enable real-time lightmaps.
    void (*m_GILoadedData)(int32_t sceneHandle) = nullptr;
    void (*m_GILoadedDataFinished)(int32_t sceneHandle) = nullptr;
    /// Whether the runtime is ready for the scene; null counts as ready.
    bool (*m_GIIsReadyForScene)(int32_t timeBudgetMs, int32_t sceneHandle, Object& lightmapSettings,
        int32_t loadMode) = nullptr;

    /// "m_EnableRealtimeLightmaps" of the current lightmap settings' GI settings; null: false.
    /// Asked on the main thread when a load is queued; the load keeps the answer.
    bool (*m_RealtimeLightmapsEnabled)() = nullptr;
    /// Lets the lightmap settings merge a loaded scene's lighting data.
    void (*m_MergeSceneLighting)(int32_t sceneHandle, ApplyLoadedStateQueue& loadedObjects, int32_t loadMode) = nullptr;

    /// A loaded streamed-scene bundle's scene of that name or path: its path and level file.
    bool (*m_ResolveStreamedScene)(const core::string& name, core::string& scenePath, core::string& levelFile) = nullptr;
    /// Appends to the preload list what the named asset bundles need.
    void (*m_AddPreloadDependencies)(const dynamic_array<core::string>& bundleNames, dynamic_array<int32_t>& preloadList) = nullptr;

    /// Releases the temporary render textures unused for more than `frames` frames.
    void (*m_ReleaseUnusedTemporaryRenderTextures)(int32_t frames) = nullptr;
    /// Brings the culling scene and lights up to date.
    void (*m_UpdateCullingSceneAndLights)() = nullptr;
};

/// Installs the services (kept by pointer; null restores none). Start-up, main thread.
void SetSceneLoadingServices(const SceneLoadingServices* services);
/// The installed services, or null.
const SceneLoadingServices* GetSceneLoadingServices();
