#pragma once
// The one object that makes custom render textures draw their content. It files every registered
// texture by its initialisation and update modes and, once per frame from the player loop's custom
// render texture step (before the cameras render), initialises and updates the textures that are
// due: each cube face or volume slice that applies, into the texture or its second buffer, with the
// textures a texture reads updated before it. Main thread only; no locking.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h"

class CustomRenderTexture;
class Material;
class RenderTexture;
struct DeviceDepthState;

class CustomRenderTextureManager
{
public:
    /// The most updates one texture runs in one frame; more are dropped with a warning.
    static constexpr int32_t kMaxUpdatesPerFrame = 256;

    /// Makes the manager and enters ReinitializeAll in the graphics-initialised callbacks.
    static void Initialize();
    /// Destroys the manager and takes ReinitializeAll out of the callbacks.
    static void Cleanup();
    /// The callback: blit resources made again, then every texture initialised and updated once.
    static void ReinitializeAll();

    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

    /// Called by the texture's ApplyLoadedState. A texture whose material's shader is unsupported
    /// is not registered.
    void Register(CustomRenderTexture& texture);
    /// Called by the texture's ReleaseBeforeDestroy: every list forgets it and its links go.
    void Unregister(CustomRenderTexture& texture);
    /// Files the texture again by its modes (a texture not registered is left alone).
    void OnTextureSettingsChanged(CustomRenderTexture& texture);
    /// `count` more updates at the next frame (none in update mode 1, at most kMaxUpdatesPerFrame
    /// pending per texture).
    void QueueUpdate(CustomRenderTexture& texture, int32_t count);
    /// One initialisation at the next frame (none in initialisation mode 1).
    void RequestInitialize(CustomRenderTexture& texture);

    /// The frame's step with the time manager's frame count and delta time.
    void Update();
    /// The frame's step for frame `frameCount`, `deltaTime` seconds after the previous one; a
    /// frame already run does nothing.
    void Update(int32_t frameCount, float deltaTime);

    // The lists, for the tests and the checks.

    const dynamic_array<CustomRenderTexture*>& GetRegistered() const { return m_Registered; }
    const dynamic_array<CustomRenderTexture*>& GetPendingInitialize() const { return m_PendingInitialize; }
    const dynamic_array<CustomRenderTexture*>& GetRealtimeInitialize() const { return m_RealtimeInitialize; }
    const dynamic_array<CustomRenderTexture*>& GetRealtimeUpdate() const { return m_RealtimeUpdate; }
    const dynamic_array<CustomRenderTexture*>& GetPendingUpdate() const { return m_PendingUpdate; }
    const dynamic_array<CustomRenderTexture*>& GetNewRegistrations() const { return m_NewRegistrations; }

private:
    void CreateBlitResources();
    /// The material that copies an initialisation texture in, made on first use.
    Material* GetBlitMaterial();
    void PrepareMaterialArrays(Material& material);
    void TakeScriptRequests(CustomRenderTexture& texture);
    void FrameStep(CustomRenderTexture& texture, float deltaTime);
    void InitializeTextures(const dynamic_array<CustomRenderTexture*>& textures);
    void InitializeTextureFace(CustomRenderTexture& texture, RenderTexture& target, int32_t face, int32_t slice, int32_t index);
    void UpdateTextures(dynamic_array<CustomRenderTexture*>& textures, bool sort);
    void UpdateTexture(CustomRenderTexture& texture);
    void UpdateTextureFace(CustomRenderTexture& texture, int32_t index);

    dynamic_array<CustomRenderTexture*> m_Registered;
    dynamic_array<CustomRenderTexture*> m_PendingInitialize;
    dynamic_array<CustomRenderTexture*> m_RealtimeInitialize;
    dynamic_array<CustomRenderTexture*> m_RealtimeUpdate;
    dynamic_array<CustomRenderTexture*> m_PendingUpdate;
    dynamic_array<CustomRenderTexture*> m_NewRegistrations;
    /// The dependency order of the update lists, kept while the links stay.
    CustomRenderTextureOrder m_UpdateOrder;
    Material* m_BlitMaterial = nullptr;
    int32_t m_BlitMaterialID = 0;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_BlitResourcesCreated = false;
    bool m_RealtimeListChanged = false;
    int32_t m_LastFrame = -1;
};

/// The manager, or null outside its lifetime.
CustomRenderTextureManager* GetCustomRenderTextureManager();
