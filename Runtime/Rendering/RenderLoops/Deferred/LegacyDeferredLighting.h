#pragma once
// The legacy deferred lighting path (rendering path 2) of one camera's opaque objects, in three
// steps: the base pass draws every object's "PREPASSBASE" passes into the screen-sized normals
// texture "Deferred NormalsSpec" over the camera target's depth, tagging each object in the
// stencil buffer (LegacyDeferredStencil.h); the light pass accumulates every visible light into
// "Light Buffer" over the pixels its bake type lights (LegacyDeferredLightBuffer.h); the final
// pass draws the objects' "PREPASSFINAL" passes into the camera target reading the buffer as
// "_LightBuffer". Objects whose shader has no sub-shader for the path come back for the forward
// loop, in the path's order. The base pass runs camera events 4 and 5, the light pass 6 and 7, the
// final pass 8 and 9. Lights are drawn in the visible lights' order with the main light last, each
// with its shadow map (from the camera's cache, or drawn now by the forward loop's shadow steps).
// The lights read the depth as "_CameraDepthTexture" (the camera target's, or "Deferred Depth"
// where the device copies it), with the forward-drawn objects' depth drawn into it first when the
// camera asks for depth (all of them) or the main light is a shadowed directional light (the
// shadow receivers). Main thread, on the camera's render.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class GlobalShaderState;
class RenderNodeQueue;
class RenderTexture;
struct CullResults;
struct RenderLoopData;
struct RenderObjectData;
struct ShadowCullingContext;
struct VisibleLightList;

/// What the path draws one camera's frame with.
struct LegacyDeferredFrame
{
    Camera& camera;
    const RenderNodeQueue& queue;
    GlobalShaderState& context;
    /// The camera's visible lights; null for none.
    const VisibleLightList* lights = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    /// The camera's shadow culling: its shadow distance (objects deeper in front of the camera
    /// lie beyond it), sphere and fade; null for none (every object beyond, no fade).
    const ShadowCullingContext* shadowCulling = nullptr;
    /// The frame's render loop data (its shadow cache) and culling results the lights' shadow maps
    /// are drawn from; null for none (the lights draw unshadowed).
    RenderLoopData* loop = nullptr;
    CullResults* cullResults = nullptr;
};

/// What the path leaves for the caller.
struct LegacyDeferredResult
{
    /// False when an event's callbacks destroyed the camera: it must not be touched again.
    bool cameraAlive = true;
    /// The light buffer the final pass read (null: none was drawn, the built-in white or black
    /// texture stood in); owned by the camera stack, or by the temporary pool until the caller
    /// releases it with ReleaseLegacyDeferredTextures.
    RenderTexture* lightBuffer = nullptr;
    RenderTexture* normals = nullptr;
    /// "Camera DepthNormals" when the camera asked for it and it could be made (the camera
    /// stack's; never pooled by the path).
    RenderTexture* depthNormals = nullptr;
    /// The textures came from the temporary pool (no camera stack was rendering).
    bool pooled = false;
};

/// Draws `opaque` (the camera's opaque objects) on the legacy deferred path into the camera's
/// current target, appending the objects it cannot draw to `forward` in the path's order.
LegacyDeferredResult DoLegacyDeferredLighting(const LegacyDeferredFrame& frame, const dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward);
/// Destroys the lighting material the path made from the graphics settings' shader (tests; the
/// player keeps it to the end).
void ReleaseLegacyDeferredLightingMaterial();
/// Gives textures the path took from the temporary pool back to it.
void ReleaseLegacyDeferredTextures(LegacyDeferredResult& result);
