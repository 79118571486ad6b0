#pragma once
// What releasing a render texture tells the cameras, which sit above the textures: a surface
// that goes away (cameras drop target buffers that use it) and a texture that goes away (cameras
// that target it lose it; the render state of the current camera stack forgets it). The cameras
// add their hooks when they start; with none added nothing is told. Main thread.
struct RenderSurface;
class RenderTexture;

struct RenderTextureCameraHooks
{
    /// Cameras drop target buffers that use `surface` of `texture`; an enabled one reports
    /// "Releasing render texture whose render buffer is set as Camera's target buffer with
    /// Camera.SetTargetBuffers!". Null is skipped.
    void (*detachSurface)(RenderSurface* surface, RenderTexture* texture) = nullptr;
    /// Cameras whose target texture is `texture` lose it; an enabled one reports "Releasing
    /// render texture that is set as Camera.targetTexture!". Null is skipped.
    void (*detachTexture)(RenderTexture* texture) = nullptr;
};

/// Adds `hooks` (kept, not copied) to the list; adding it twice keeps one entry.
void AddRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks);
/// Takes `hooks` out of the list; one not in it is ignored.
void RemoveRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks);

/// Runs every hook's detachSurface, oldest first.
void DetachSurfaceFromCameras(RenderSurface* surface, RenderTexture* texture);
/// Runs every hook's detachTexture, oldest first.
void DetachTextureFromCameras(RenderTexture* texture);
