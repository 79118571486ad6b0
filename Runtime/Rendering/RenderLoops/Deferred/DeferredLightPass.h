#pragma once
// The light pass of the deferred shading path: each visible light drawn over the G-buffer into the
// lighting target with pass 0 of the deferred shading material, as a full-screen quad (directional
// lights, and volumes that reach both the near and the far plane) or as its volume, its stencil
// test restricted to the G-buffer objects on the layers it lights and, for a mixed light, to those
// whose baked data still needs its real-time light. A real-time local light that crosses neither
// plane first marks the pixels inside its volume in stencil bit 4 (StencilVolumePass) and clears
// the bit again with its own draw. A shadowed light takes its shadow map from the camera's shadow
// cache or draws it now with the forward loop's shadow steps (ForwardShadows.h), a directional
// light's collected into the screen-space shadow, and leaves it in the cache for the forward items
// that follow. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
struct CullResults;
class GfxDevice;
class GlobalShaderState;
class Material;
struct RenderSurface;
class RenderTexture;
struct ForwardShadowState;
struct RenderLoopData;
struct SharedLightData;
struct LightLayerMap;
struct LightShapeMeshes;
struct VisibleLight;

/// How one light is drawn: its shape, the stencil references of its draws and the states.
struct DeferredLightPlan
{
    /// A full-screen quad instead of the light's volume.
    bool quad = false;
    /// Stencil bit 4 marks the volume's inside before the draw, which clears it.
    bool stencilVolume = false;
    /// The stencil bits of the mapped layers the light leaves unlit.
    uint8_t layerBits = 0;
    /// One draw, or two for a mixed light; each draw's reference base (64: objects without baked
    /// lighting).
    int32_t drawCount = 1;
    uint8_t bases[2] = {0, 0};
    /// Front faces culled and depth compare Greater: the camera is inside the volume.
    bool insideVolume = false;
};

/// The plan of `light` with the stencil bits of its culling mask in `layers`.
DeferredLightPlan PlanDeferredLight(const VisibleLight& light, const LightLayerMap& layers);
/// The stencil state and reference of draw `draw` of `plan` for a light of `bakeType`.
GfxStencilState DeferredLightStencil(const DeferredLightPlan& plan, int32_t bakeType, int32_t draw, int32_t& reference);
/// The raster and depth states of the plan's draws.
GfxRasterState DeferredLightRaster(const DeferredLightPlan& plan);
GfxDepthState DeferredLightDepth(const DeferredLightPlan& plan);

/// What every light of one pass draws with.
struct DeferredLightPassContext
{
    GfxDevice* device = nullptr;
    GlobalShaderState* context = nullptr;
    Camera* camera = nullptr;
    const LightShapeMeshes* meshes = nullptr;
    /// The deferred shading material: pass 0 draws a light.
    Material* material = nullptr;
    /// The camera draws into a floating-point target: lights add; else they multiply the
    /// exponentially encoded lighting target.
    bool hdr = false;
    /// The projection's far distance, for the full-screen quad's orthographic projection.
    float farDistance = 1000.0f;
    /// The device renders flipped: quads force culling off.
    bool flipped = false;
    /// The shadow fade vector of the path.
    Vector4f fade = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    /// The frame's shadow steps (camera, view matrix, shadow cache, shadow distance, cascade
    /// selector, map renderer); null when no light is shadowed.
    ForwardShadowState* shadows = nullptr;
    /// The quality level's shadows: 0 off, 1 hard only, 2 all.
    int32_t qualityShadows = 0;
    /// The build and the quality level allow soft shadows.
    bool softShadowsAllowed = false;
    /// The G-buffer's shadow receivers, the bounds a light's casters are culled for.
    MinMaxAABB receiverBounds;
    /// What the draws go into again after a shadow map was drawn.
    RenderTexture* lightingTarget = nullptr;
    RenderSurface* depthSurface = nullptr;
};

/// Gives `pass` the frame's shadow steps when it renders shadows (culling results, the quality
/// level's shadows on): `shadows` becomes the forward loop's state for this camera, with the loop's
/// shadow cache and the culling results' map renderer. False, `pass` unchanged, otherwise.
bool SetupDeferredLightPassShadows(RenderLoopData& loop, Camera& camera, CullResults* cullResults, ForwardShadowState& shadows,
    DeferredLightPassContext& pass);

/// The light's shadow for its draws: the keywords and receiver values of the cached or newly drawn
/// map, and for a directional light on a tier with cascades the screen-space collection; false,
/// with the shadow keywords cleared, for a light without shadow, with the quality level's shadows
/// off or whose map could not be had. `drewTargets` says a map or a collection was drawn now, so
/// the lighting target and the camera's matrices are no longer the device's; `releaseAfterDraws`
/// is a map drawn now that no shadow cache keeps, for the caller to give back to the pool once the
/// light is drawn.
bool SetupDeferredLightShadow(const DeferredLightPassContext& pass, const VisibleLight& light, bool& drewTargets,
    RenderTexture*& releaseAfterDraws);

/// SetupDeferredLightShadow, then, when a map or collection was drawn, the camera's matrices and the
/// pass's lighting target over its depth surface bound again. Returns the map to give back to the
/// pool once the light is drawn, or null.
RenderTexture* SetupDeferredLightShadowForDraws(const DeferredLightPassContext& pass, const VisibleLight& light);

/// The light matrix "quelt_WorldToLight" that both deferred paths' light passes read: a spot light's
/// cone into the unit square, w the distance along the light's direction (above 0 in front of it);
/// a directional light's cookie tile; a point light's world-to-light alone.
Matrix4x4f DeferredWorldToLight(const SharedLightData& data);

/// The light's "_LightPos" (position, 1 / range² or 0 without falloff), "_LightDir" (the direction
/// it shines in) and "_LightColor" (the forward passes' colour) in the pass context's globals.
void SetDeferredLightValues(const SharedLightData& data, GlobalShaderState& context);

/// Sets the light's built-in values and material properties and draws it by its plan.
void RenderDeferredLight(const DeferredLightPassContext& pass, const VisibleLight& light, const LightLayerMap& layers);
