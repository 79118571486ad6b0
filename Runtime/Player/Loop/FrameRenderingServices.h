#pragma once
// What the frame needs of the rendering subsystems (rendering core, shaders, textures, cameras,
// custom render textures), which sit above the player: their per-frame steps and the camera
// rendering of each display. The rendering layer installs its object at start-up; until then
// every step does nothing and no camera renders motion vectors. Main thread.
#include <cstdint>

class FrameRenderingServices
{
public:
    constexpr FrameRenderingServices() = default;
    constexpr virtual ~FrameRenderingServices() = default;

    /// One time slice of asynchronous texture uploads.
    virtual void ProcessAsyncUploads() {}
    /// Became-invisible notices for renderers no longer visible; this frame's visibility becomes
    /// the previous frame's.
    virtual void UpdateRendererVisibility() {}
    /// The temporary render-texture pool releases textures unused for `frames` frames.
    virtual void ReleaseUnusedTemporaryRenderTextures(int32_t frames) { (void)frames; }
    /// Whether an enabled camera renders motion vectors.
    virtual bool AnyCameraRendersMotionVectors() const { return false; }
    /// Steps the motion-vector frame counter and keeps every camera's view-projection matrices as
    /// the previous frame's.
    virtual void AdvanceMotionVectorFrame() {}
    /// Brings the culling scene and lights up to date.
    virtual void UpdateCullingSceneAndLights() {}
    virtual void UpdateCustomRenderTextures() {}
    /// Renders the cameras that draw into render textures.
    virtual void RenderOffscreenCameras() {}
    /// Makes the back buffer the active render target.
    virtual void SetBackBufferActive() {}
    /// Renders the cameras of one display.
    virtual void RenderCameras(int32_t displayIndex) { (void)displayIndex; }
    /// The work that needs every display's cameras rendered first: the reflection probes' real-time
    /// refresh steps of the frame.
    virtual void FinishCameraRendering() {}
    /// Draws the splash screen's overlay, when it shows.
    virtual void DrawSplashScreenOverlay() {}
    /// Clears the queued intermediate renderers (batch mode, where nothing renders them).
    virtual void ClearIntermediateRenderers() {}
    /// The renderer registry drops this frame's intermediate renderers.
    virtual void EndRendererRegistryFrame() {}
    /// The shader system's end-of-frame processing of its queued shaders.
    virtual void ProcessShaderEndOfFrame() {}
    /// Writes this frame's built-in shader time values (the time slot, after the time manager's
    /// update).
    virtual void UpdateBuiltinTimeParams() {}
    /// Captures the screenshot the scripts asked for this frame (the step after the end-of-frame
    /// delayed calls).
    virtual void ProcessPendingScreenshot() {}
};

/// Installs the rendering services (kept, not copied); null restores the neutral ones.
void SetFrameRenderingServices(FrameRenderingServices* services);
/// The installed services, or the neutral ones.
FrameRenderingServices& GetFrameRenderingServices();
