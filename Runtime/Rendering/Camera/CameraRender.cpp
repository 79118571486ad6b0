// The render entries of a camera (stand-alone renders, renders of culled views) and its core render
// sequence: the pre-render notification and its re-check, the targets, the depth textures, the
// scene, halos and flares, the final image effects, the GUI layer and the clean-up.
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Camera/CameraRenderer.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCapabilities.h"

namespace
{
constexpr int32_t kEventBeforeSkybox = 14;
constexpr int32_t kEventAfterSkybox = 15;
constexpr int32_t kEventAfterEverything = 20;
constexpr int32_t kCameraTypePreview = 4;
/// Hide-flag bit a camera carries while its "OnPreRender" runs.
constexpr uint32_t kHideFlagWhileInPreRender = 0x40;

constexpr const char* kCurrentlyRenderingWarning =
    "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) "
    "if you wish to do this.";
constexpr const char* kNoLongerValidWarning =
    "After executing OnPreRender callback Camera is no longer valid to render.";

void ReportCameraWarning(const char* message, const Camera& camera)
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeWarning, camera.GetInstanceID());
}

// Null without a render manager or a current stack; CustomRender then keeps the target it already
// has.
CameraStackRenderState* CurrentStackState()
{
    const RenderManager* manager = GetRenderManager();
    return manager != nullptr ? manager->GetCurrentStackState() : nullptr;
}

/// Begins the device frame unless one is open; true when it began one.
bool BeginDeviceFrameIfNeeded()
{
    GfxDevice* device = GetGfxDevice();
    // A missing device and a frame that is already open both answer false, so a caller that ends
    // the frame only on true cannot close one begun further out.
    if (device == nullptr || device->IsInsideFrame())
        return false;
    device->BeginFrame();
    return true;
}
} // namespace

// False means that a command buffer callback destroyed the camera, and the caller must not touch
// it again. Having no skybox to draw counts as success and fires neither event.
bool Camera::ClearWithSkyboxIfNeeded(GlobalShaderState& context)
{
    Material* skybox = m_ClearFlags == kClearSkybox ? GetSkyboxMaterial() : nullptr;
    if (skybox == nullptr)
        return true;
    // Has to return before DrawSkybox, which is handed this camera.
    if (!ExecuteCommandBuffersForEvent(kEventBeforeSkybox, context))
        return false;
    DrawSkybox(skybox, *this);
    return ExecuteCommandBuffersForEvent(kEventAfterSkybox, context);
}

void CameraRenderer::Render(Camera& camera, int32_t renderingPath, CullResults& results)
{
    // Scene rendering clears the camera's rect before its opaque objects and runs the skybox's
    // events after them.
    RenderSceneForCamera(camera.GetRenderLoop(), renderingPath, results, camera.GetShadowCache(), camera);
}

CameraRenderer& GetStandardCameraRenderer()
{
    // Built on the first call and then shared by the plain render and both cull-result entries.
    // StandaloneRender takes its renderer as an argument, so a caller can pass another one there.
    static CameraRenderer renderer;
    return renderer;
}

void Camera::Render(uint32_t renderFlags, Shader* replacement, const core::string& tag)
{
    StandaloneRender(renderFlags, replacement, tag, GetStandardCameraRenderer());
}

// Renders this camera on its own: state saved, scene culled, drawn through CustomRender, state put
// back. Two flags stop recursion: a nested stand-alone render returns silently on
// m_IsInStandaloneRender, while a camera already inside CustomRender is refused with a warning.
void Camera::StandaloneRender(uint32_t renderFlags, Shader* replacement, const core::string& tag, CameraRenderer& renderer)
{
    if (m_IsInStandaloneRender)
        return;
    m_IsInStandaloneRender = true;
    // CustomRender draws halos, image effects and the GUI layer for a disabled camera only when
    // this bit is set.
    renderFlags |= kRenderFlagAllowDisabled;
    UpdateCullingSceneAndLights();
    // The player's optional pre-render hooks are empty until the UI subsystems fill them.
    if (m_CameraType != kCameraTypePreview)
        GetCallbackRegistry().cameraPreRender.Invoke(*this);
    GlobalShaderState& shaderState = GetGlobalShaderState();
    RenderStateSnapshot snapshot;
    const bool restore = (renderFlags & kRenderFlagDontRestore) == 0;
    // Saved before the camera loads anything of its own, so that the restore at the end brings
    // back the caller's state.
    if (restore)
        SaveRenderState(snapshot, shaderState.GetGlobalSheet());

    StandaloneCameraRenderState standalone;
    // Begin needs its End on each way out, which is why the early return below calls End as well.
    standalone.Begin(*this);
    if (m_ImplicitAspect)
        UpdateImplicitAspect();

    const bool beganFrame = BeginDeviceFrameIfNeeded();
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !device->IsValidState())
    {
        // The flag must be dropped here too, or each later stand-alone render of this camera would
        // return at its first test.
        m_IsInStandaloneRender = false;
        if (beganFrame)
            device->EndFrame();
        standalone.End();
        return;
    }
    UpdateVelocity();
    // Copied while the camera is known to exist. After scripts have run, the ID can no longer be
    // read from an object that may be gone.
    const int32_t id = GetInstanceID();
    bool alive = true;
    {
        // Scoped so that the results are destroyed before the render state is restored and the
        // device frame ends.
        CullResults results;
        CullWithReplacement(replacement, tag, results);
        // A script may have destroyed the camera from its "OnPreCull": only the device state and
        // the render manager's are put back then.
        alive = IsStillRegistered(id, *this);
        // With a replacement shader the added no-message bit makes CustomRender skip the whole
        // "OnPreRender" block and the GUI layer.
        const uint32_t flags = replacement != nullptr ? (renderFlags | kRenderFlagAllowDisabled | kRenderFlagNoPostRenderMessage)
                                                      : (renderFlags | kRenderFlagAllowDisabled);
        // `alive` has to be tested first, because IsValidToRender reads the camera.
        if (alive && IsValidToRender() && results.m_Culled != 0)
        {
            // Reached when this render is requested from inside the camera's own stack render:
            // that one sets m_IsRendering but not the stand-alone flag, so the test at the top
            // lets it through.
            if (m_IsRendering)
                ReportCameraWarning(kCurrentlyRenderingWarning, *this);
            else
            {
                CustomRender(results, shaderState, nullptr, flags, renderer);
                alive = IsStillRegistered(id, *this);
            }
        }
        // Goes by ID and not through the camera, since it also runs when the camera has been
        // destroyed.
        ClearCameraIntermediateDraws(id);
    }
    if (restore)
        RestoreRenderState(snapshot, shaderState.GetGlobalSheet());
    if (beganFrame)
        if (GfxDevice* frameDevice = GetGfxDevice())
            frameDevice->EndFrame();
    standalone.End();
    // Writing the flag of a destroyed camera would touch freed memory.
    if (alive)
        m_IsInStandaloneRender = false;
}

// Draws a view that was culled beforehand, with matrices CustomRender builds from the camera. The
// flags pass through unchanged, so a disabled camera gets its halos, effects and GUI only if the
// caller sets the allow-disabled bit.
void Camera::RenderWithCullResults(CullResults& results, GlobalShaderState& passContext, uint32_t renderFlags)
{
    if (!IsValidToRender() || results.m_Culled == 0)
        return;
    if (m_IsRendering)
    {
        ReportCameraWarning(kCurrentlyRenderingWarning, *this);
        return;
    }
    CustomRender(results, passContext, nullptr, renderFlags, GetStandardCameraRenderer());
}

// As RenderWithCullResults, but the given matrices are used for the whole render and never rebuilt
// from the camera. They are held by pointer and must stay alive until the call returns.
void Camera::RenderWithCullResultsAndMatrices(CullResults& results, GlobalShaderState& passContext,
    const CameraMatrices& matrices, uint32_t renderFlags)
{
    if (!IsValidToRender() || results.m_Culled == 0)
        return;
    if (m_IsRendering)
    {
        ReportCameraWarning(kCurrentlyRenderingWarning, *this);
        return;
    }
    CustomRender(results, passContext, &matrices, renderFlags, GetStandardCameraRenderer());
}

// The shared core of the render entries that start from cull results. Returns taken because the
// camera was destroyed leave m_IsRendering alone, as there is no object left to write to; the
// others reset it, or the camera would be refused from then on.
void Camera::CustomRender(CullResults& results, GlobalShaderState& passContext, const CameraMatrices* matrices,
    uint32_t renderFlags, CameraRenderer& renderer)
{
    // A frame begun here is not ended here. StandaloneRender has opened its own by now, so for it
    // this changes nothing.
    BeginDeviceFrameIfNeeded();
    m_IsRendering = true;
    GetCallbackRegistry().cameraRender.Invoke(*this);

    if ((renderFlags & kRenderFlagNoPostRenderMessage) == 0)
    {
        // Registry changes the scripts cause while "OnPreRender" runs wait for the render.
        const bool hasRegistry = HasRendererRegistry();
        if (hasRegistry)
            GetRendererRegistry().SetBusy(true);
        const uint32_t hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | kHideFlagWhileInPreRender);
        RenderTexture* targetBefore = m_CurrentTargetTexture;
        if (!SendPreRender())
        {
            // A native script-event hook may destroy the camera, which the scripts cannot here.
            if (hasRegistry)
                GetRendererRegistry().SetBusy(false);
            return;
        }
        // A script may have assigned another target during "OnPreRender"; the viewport then has to
        // be set up for the new one.
        if (m_CurrentTargetTexture != targetBefore)
            SetupTargetViewport();
        // Removes the bit only if it was not set on entry, and from the flags as they are now, so
        // that changes by scripts survive. With 0x01 on entry and 0x02 added by a script, 0x43
        // becomes 0x03.
        if ((hideFlags & kHideFlagWhileInPreRender) == 0)
            SetHideFlags(GetHideFlags() & ~kHideFlagWhileInPreRender);
        if (hasRegistry)
            GetRendererRegistry().SetBusy(false);
    }
    // The entry points asked this before the callbacks ran, and a callback may have changed the
    // answer since. It must be known before targets are bound.
    if (!IsValidToRender())
    {
        ReportCameraWarning(kNoLongerValidWarning, *this);
        m_IsRendering = false;
        return;
    }

    UpdateCullingSceneAndLights();
    // Read again because a script may have replaced the target. Inside a camera stack the stack's
    // current target takes over after the depth textures.
    m_CurrentTargetTexture = GetTargetTexture();
    RepointIntermediateNodeLists(results);
    SharedSceneData& sceneData = results.GetOrCreateSharedSceneData();
    // The event callbacks, image effects, "OnPostRender" and "OnRenderObject" may destroy the
    // camera: its destruction gave its depth textures back, and nothing of it is reached again.
    const auto stopForDestroyedCamera = [&results] { results.SyncAllJobs(); };
    // Used only when the caller gave no matrices. The later comparison with its address tells the
    // two cases apart.
    CameraMatrices own;
    if (matrices == nullptr)
    {
        BuildCameraMatrices(own, *this);
        matrices = &own;
    }
    if (!RenderDepthTextures(results, sceneData, passContext, renderFlags))
    {
        stopForDestroyedCamera();
        return;
    }
    // Within a stack the scene goes to the target the stack state names at this point, which may
    // differ from the camera's own texture.
    if (CameraStackRenderState* state = CurrentStackState())
        m_CurrentTargetTexture = state->GetCurrentTarget();
    // Built a second time from the camera as it stands after the depth textures and the choice of
    // target. Matrices from the caller are left as they are.
    if (matrices == &own)
        BuildCameraMatrices(own, *this);
    // Has to follow the final choice of target, since both the viewport and the float-target bit
    // come from m_CurrentTargetTexture.
    SetupRender(passContext, *matrices, kSetupRenderTargets);
    if (!DoRender(results, passContext, renderFlags, renderer))
    {
        stopForDestroyedCamera();
        return;
    }

    // Decided once, so that the steps before and after m_IsRendering is reset agree even if a
    // callback enables or disables the camera in between.
    const bool drawsExtras = (renderFlags & kRenderFlagAllowDisabled) != 0 || GetEnabled();
    if (drawsExtras)
    {
        // A render with a replacement shader gets no halos or flares but still runs its image
        // effects.
        if (results.m_ReplacementShader == nullptr && !RenderHalosAndLensFlares(results, passContext, renderFlags))
        {
            stopForDestroyedCamera();
            return;
        }
        // SetupRender leaves the pool's mode at 0, so it is set again for the temporaries the
        // image effects request.
        SetTempPoolStereoMode();
        if (!RenderImageEffectPhase(*this, *m_RenderLoop, false))
        {
            stopForDestroyedCamera();
            return;
        }
        GetGIRuntimeManager().DrawDebugVisualisation();
    }
    // Goes back from a stack's intermediate target to the camera's own. An eye render keeps the
    // target it has.
    if (!m_IsRenderingStereo)
        m_CurrentTargetTexture = GetTargetTexture();
    // Reset before the GUI layer and the last event, so from here on a new render of this camera
    // is no longer refused.
    m_IsRendering = false;
    if (drawsExtras)
    {
        if ((renderFlags & kRenderFlagNoPostRenderMessage) == 0)
            RenderGUILayer(passContext);
        if (!ExecuteCommandBuffersForEvent(kEventAfterEverything, passContext))
        {
            stopForDestroyedCamera();
            return;
        }
    }
    // Jobs may still be using the results, so they have to finish before the clean-up releases the
    // render loop data and the shadow maps.
    results.SyncAllJobs();
    CleanupAfterRendering(&results);
}

// Leaves the drawing to the scriptable pipeline. Of the steps in CustomRender only the render
// callback, the scene update, the GUI layer and the last event remain; "OnPreRender", depth
// textures and image effects are not run from here.
void Camera::RenderWithScriptablePipeline(GlobalShaderState& passContext, uint32_t renderFlags)
{
    (void)renderFlags;
    if (!IsValidToRender())
        return;
    if (m_IsRendering)
    {
        ReportCameraWarning(kCurrentlyRenderingWarning, *this);
        return;
    }
    BeginDeviceFrameIfNeeded();
    m_IsRendering = true;
    GetCallbackRegistry().cameraRender.Invoke(*this);
    // Asked again because the callback just invoked may have made the camera unusable.
    if (!IsValidToRender())
    {
        ReportCameraWarning(kNoLongerValidWarning, *this);
        m_IsRendering = false;
        return;
    }
    UpdateCullingSceneAndLights();
    if (!m_IsRenderingStereo)
        m_CurrentTargetTexture = GetTargetTexture();
    // The pipeline may destroy the camera: nothing of it is touched after a destruction.
    const int32_t id = GetInstanceID();
    ScriptableRenderContext::Execute(std::vector<Camera*>{this}, nullptr, nullptr);
    if (!IsStillRegistered(id, *this))
        return;
    m_IsRendering = false;
    RenderGUILayer(passContext);
    // The last step: a callback that destroys the camera leaves nothing of it to touch. Else the
    // buffers give back what they kept, as at the end of every camera render.
    if (ExecuteCommandBuffersForEvent(kEventAfterEverything, passContext))
        m_CommandBuffers->CleanupAll();
}

// Appends to `out` without clearing it. The tests are independent: a camera that allows MSAA on
// path 2, with anti-aliasing 0 in the quality settings, gets both the first and the second
// message.
void Camera::GetCameraBufferWarnings(dynamic_array<core::string>& out) const
{
    const QualitySettings* quality = GetQualitySettings();
    // Missing quality settings count as anti-aliasing 0, so they also lead to the first warning.
    const int32_t antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    if (antiAliasing == 0 && m_AllowMSAA)
        out.push_back(core::string("MSAA is requested by the camera but not enabled in quality settings. This camera "
                                   "will render without MSAA buffers. If you want MSAA enable it in the quality settings."));
    const int32_t path = GetActualRenderingPath();
    if (m_AllowMSAA && (path == 2 || path == 3))
        out.push_back(core::string("Deferred and MultisampleAntiAliasing is not supported. This camera will render "
                                   "without MSAA buffers. Disable Deferred if you want to use MSAA."));
    GfxDevice* device = GetGfxDevice();
    const int32_t hdrFormat = device != nullptr ? device->GetDefaultHDRRTFormat() : -1;
    if (!GetRenderTextureCaps().SupportsFormat(hdrFormat))
        out.push_back(core::string("HDR RenderTexture format is not supported on this platform. This camera will "
                                   "render without HDR buffers."));
}
