// The rendering steps the player's start-up, loop and shutdown reach through their seams, for
// every rendering subsystem at once (each seam holds one object): the shader globals' one-time
// initialisation, the global shader state's creation and destruction, the error shader's load and
// release, the end-of-frame handling of unsupported shaders, the grab-pass textures forgotten at
// quit, the built-in time values once the device exists and in every frame's time slot, the
// meshes' static vertex layouts at graphics initialisation; the temporary render-texture pool
// (creation, per-frame upkeep, scene activation, release and deletion at quit; its upkeep and
// release first dispose what finalisers handed to the main thread and destroy the command
// buffers released off the main thread), making the back
// buffer active, and the surface registry that lives as long as the device; the built-in default
// material that primitives are made with; the start-up splash sequence and the frame's splash
// overlay; the renderer registry's pending changes, end-of-frame visibility and the frame's
// intermediate renderers; the render manager with its camera passes, motion-vector frames, the
// batch mode's drop of the draws queued for cameras and the culling scene's update; the custom
// render texture manager and its frame step (only while rendering is enabled); the lightmap
// settings' scene-load merge, their real-time switch and the lightmap script services; the
// reflection probe bindings' operations; the shadows' answer to whether the device supports them
// (motion vectors stay unsupported until their pass exists). Installed
// while the engine core starts; removed at its shutdown.
#include "Runtime/Core/Threads/MainThreadDisposals.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Services/RenderTextureServices.h"
#include "Runtime/GfxDevice/Services/RenderingSupportServices.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/SplashScreenServices.h"
#include "Runtime/Rendering/RenderLoops/MotionVectors.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/LightmapSettingsScriptServices.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeScriptOperations.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Images/ScreenCapture.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Core/SplashScreen.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/BuiltinTimeParams.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"

namespace
{
void ReleaseUnusedTempRenderTextures(int32_t frames)
{
    // Their temporaries go back first, so that they age with this frame's returns; what finalisers
    // handed to the main thread goes with them.
    DisposeQueuedOnMainThread();
    RenderingCommandBuffer::DestroyBuffersReleasedOffMainThread();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseUnused(frames);
}

class RenderingEngineGraphicsServices final : public EngineGraphicsServices
{
public:
    void CreateTemporaryRenderTexturePool() override { CreateTempRenderTexturePool(); }
    void InitializeShaderLookup() override { InitShaderGlobalsOnce(); }
    void CreateGlobalShaderState() override { ::CreateGlobalShaderState(); }
    void DestroyGlobalShaderState() override { ::DestroyGlobalShaderState(); }
    void LoadErrorShader() override { ::LoadErrorShader(); }
    void ReleaseErrorShader() override { ::ReleaseErrorShader(); }
    void UpdateBuiltinTimeParams(float time) override { ::UpdateBuiltinTimeParams(time); }
    void InitializeMeshGraphics() override { ResolveStaticVertexLayouts(); }
    void ReleaseResourceGraphics() override { ReleaseSkyboxBuffers(); }
    void ResolveGraphicsSettingsReferences() override
    {
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        {
            settings->RefuseReferencesOfOtherClasses();
            settings->WarmUpPreloadedShaders();
        }
    }
    void UpdateGraphicsSettingsSelection() override
    {
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
            settings->SelectPlatformShaderDefines();
    }
    void UpdateRendererRegistry() override
    {
        if (HasRendererRegistry())
            GetRendererRegistry().ApplyPendingChangesAndRebuild();
    }
};

class RenderingFrameServices final : public FrameRenderingServices
{
public:
    void ProcessAsyncUploads() override { ProcessAsyncUploadsForFrame(); }
    void ReleaseUnusedTemporaryRenderTextures(int32_t frames) override { ReleaseUnusedTempRenderTextures(frames); }
    void SetBackBufferActive() override { RenderTexture::SetActive(nullptr); }
    void RenderOffscreenCameras() override
    {
        if (RenderManager* manager = GetRenderManager())
            manager->RenderOffscreenCameras();
    }
    void RenderCameras(int32_t displayIndex) override
    {
        if (RenderManager* manager = GetRenderManager())
            manager->RenderCameras(displayIndex);
    }
    void FinishCameraRendering() override
    {
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->Update();
    }
    bool AnyCameraRendersMotionVectors() const override
    {
        const RenderManager* manager = GetRenderManager();
        return manager != nullptr && manager->AnyCameraNeedsMotionVectors();
    }
    void AdvanceMotionVectorFrame() override
    {
        if (RendererUpdateManager* updates = GetRendererUpdateManager())
            updates->IncrementStamp();
        if (RenderManager* manager = GetRenderManager())
            manager->StorePreviousFrameMatrices();
    }
    // Probe changes made on the preload thread are announced here, where their listeners live;
    // the reflection probes' boxes and entries follow their moves once a frame.
    void UpdateCustomRenderTextures() override
    {
        if (!IsRenderingEnabled())
            return;
        if (CustomRenderTextureManager* manager = GetCustomRenderTextureManager())
            manager->Update();
    }
    void UpdateCullingSceneAndLights() override
    {
        ApplyPendingLightProbesChanges();
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->RebuildEntries();
        ::UpdateCullingSceneAndLights();
    }
    // In batch mode no camera renders, so the draws queued for cameras would pile up.
    void ClearIntermediateRenderers() override
    {
        if (RenderManager* manager = GetRenderManager())
            manager->ClearCameraIntermediateRenderers();
    }
    void UpdateBuiltinTimeParams() override { ::UpdateBuiltinTimeParams(-1.0f); }
    void ProcessShaderEndOfFrame() override { ProcessPendingUnsupportedShaders(); }
    void DrawSplashScreenOverlay() override { GetSplashScreen().DrawOverlay(); }
    void UpdateRendererVisibility() override
    {
        if (HasRendererRegistry() && IsRenderingEnabled())
            GetRendererRegistry().UpdateEndOfFrameVisibility();
    }
    void ProcessPendingScreenshot() override { ::ProcessPendingScreenshot(); }
    void EndRendererRegistryFrame() override
    {
        if (HasRendererRegistry())
            GetRendererRegistry().ClearIntermediateRenderers();
        // The frame of cameras is over: draws queued for a camera that had no turn in it (its
        // display inactive, say) would otherwise wait forever. The render manager empties the
        // cameras' lists and the device layer's frame list of instanced and indirect renderers.
        if (RenderManager* manager = GetRenderManager())
            manager->ClearCameraIntermediateRenderers();
        else
            ClearFrameIntermediateRenderers();
    }
};

class RenderingPrimitiveServices final : public PrimitiveServices
{
public:
    int32_t GetBuiltinStandardMaterial() override { return InstanceIDOrZero(::GetBuiltinStandardMaterial()); }
    void SetSharedMesh(Component& meshFilter, int32_t meshID) override
    {
        if (meshFilter.IsDerivedFrom(*MeshFilter::GetClassTypeRecord()))
            static_cast<MeshFilter&>(meshFilter).SetSharedMesh(meshID);
    }
    // A fresh renderer has no material slots: the slot is made first.
    void SetMaterial(Component& renderer, int32_t materialID, int32_t index) override
    {
        if (index < 0 || !renderer.IsDerivedFrom(*Renderer::GetClassTypeRecord()))
            return;
        Renderer& target = static_cast<Renderer&>(renderer);
        if (target.GetMaterialCount() <= index)
            target.SetMaterialCount(index + 1);
        target.SetMaterial(materialID, index);
    }
};

bool CurrentRealtimeLightmapsEnabled()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetGISettings().enableRealtimeLightmaps;
}

void SetBackBufferActiveForDevice()
{
    RenderTexture::SetActive(nullptr);
}

void ReleaseAllTempRenderTextures()
{
    DisposeQueuedOnMainThread();
    RenderingCommandBuffer::DestroyBuffersReleasedOffMainThread();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
}

constinit RenderingEngineGraphicsServices s_EngineGraphicsServices;
constinit RenderingFrameServices s_FrameRenderingServices;
constinit RenderingPrimitiveServices s_PrimitiveServices;
constinit RenderTextureServices s_RenderTextureServices {&CreateRenderSurfaceRegistry, &DestroyRenderSurfaceRegistry,
    &SetBackBufferActiveForDevice};
constinit RenderingSupportServices s_RenderingSupportServices{&DeviceSupportsShadows, &MotionVectorPassSupported};
// Copies of the seams that other subsystems fill as well, with this layer's members added.
EngineCleanupServices s_EngineCleanupServices;
SceneLoadingServices s_SceneLoadingServices;

void InstallRenderingPlayerServices(void*)
{
    CreateRenderManager();
    InitializeLightProbeProxyVolumeManager();
    CustomRenderTextureManager::Initialize();
    SetEngineGraphicsServices(&s_EngineGraphicsServices);
    SetFrameRenderingServices(&s_FrameRenderingServices);
    SetSplashScreenServices(&GetSplashScreen());
    SetRenderTextureServices(&s_RenderTextureServices);
    SetPrimitiveServices(&s_PrimitiveServices);
    SetRenderingSupportServices(&s_RenderingSupportServices);
    s_EngineCleanupServices = GetEngineCleanupServices();
    s_EngineCleanupServices.releaseTempRenderTextures = &ReleaseAllTempRenderTextures;
    s_EngineCleanupServices.destroyTempRenderTexturePool = &DestroyTempRenderTexturePool;
    s_EngineCleanupServices.forgetGrabPassTextures = &ResetGrabPassTextures;
    s_EngineCleanupServices.releaseLightProbeProxyVolumeBuffers = &ReleaseLightProbeProxyVolumeBuffers;
    SetEngineCleanupServices(&s_EngineCleanupServices);
    if (const SceneLoadingServices* installed = GetSceneLoadingServices())
        s_SceneLoadingServices = *installed;
    s_SceneLoadingServices.m_ReleaseUnusedTemporaryRenderTextures = &ReleaseUnusedTempRenderTextures;
    s_SceneLoadingServices.m_UpdateCullingSceneAndLights = &UpdateCullingSceneAndLights;
    s_SceneLoadingServices.m_RealtimeLightmapsEnabled = &CurrentRealtimeLightmapsEnabled;
    s_SceneLoadingServices.m_MergeSceneLighting = &LightmapSettings::OnSceneLoaded;
    SetSceneLoadingServices(&s_SceneLoadingServices);
    SetLightmapScriptServices(&GetLightmapSettingsScriptServices());
    SetReflectionProbeScriptOperations(&GetReflectionProbeComponentOperations());
}

void RemoveRenderingPlayerServices(void*)
{
    if (GetSceneLoadingServices() == &s_SceneLoadingServices)
    {
        s_SceneLoadingServices.m_ReleaseUnusedTemporaryRenderTextures = nullptr;
        s_SceneLoadingServices.m_UpdateCullingSceneAndLights = nullptr;
        s_SceneLoadingServices.m_RealtimeLightmapsEnabled = nullptr;
        s_SceneLoadingServices.m_MergeSceneLighting = nullptr;
        SetSceneLoadingServices(&s_SceneLoadingServices);
    }
    if (GetLightmapScriptServices() == &GetLightmapSettingsScriptServices())
        SetLightmapScriptServices(nullptr);
    if (GetReflectionProbeScriptOperations() == &GetReflectionProbeComponentOperations())
        SetReflectionProbeScriptOperations(nullptr);
    if (&GetEngineCleanupServices() == &s_EngineCleanupServices)
        SetEngineCleanupServices(nullptr);
    SetRenderingSupportServices(nullptr);
    SetPrimitiveServices(nullptr);
    SetRenderTextureServices(nullptr);
    SetSplashScreenServices(nullptr);
    SetFrameRenderingServices(nullptr);
    SetEngineGraphicsServices(nullptr);
    CustomRenderTextureManager::Cleanup();
    CleanupLightProbeProxyVolumeManager();
    RenderManager::Shutdown();
}

RegisterRuntimeInitializeAndCleanup s_RenderingPlayerServicesRegistration(&InstallRenderingPlayerServices,
    &RemoveRenderingPlayerServices, 0);
} // namespace
