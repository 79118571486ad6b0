#pragma once
// The screen-space collection of a directional light's cascaded shadow map: one full-screen quad
// drawn with the graphics settings' screen-space shadow shader into a camera-sized temporary
// ("Screenspace ShadowMap"), so that the light pass samples one shadow value per screen pixel
// (SHADOWS_SCREEN) instead of choosing and filtering a cascade itself. The quad's corners carry the
// camera-space points of the far plane behind them; the shader scales them by the camera depth
// texture's linear depth to find each pixel's position, or inverts the projection per pixel where
// the camera's projection is a script's own. Main rendering thread.
#include <cstdint>

class Camera;
class GlobalShaderState;
class Material;
class Shader;
class RenderTexture;
struct SharedLightData;
struct Vector3f;

/// The pass tag that names the collector's filter and reconstruction.
constexpr const char* kScreenSpaceShadowFilterTag = "ShadowmapFilter";

/// Collects `shadowMap` of `light` into a new pooled texture and returns it, or null: the feature
/// switched off in the graphics settings (mode 0) or without its shader (a warning), or no texture
/// from the pool (the collection is skipped). `shadowType` 1 hard or 2 soft; `cascadeSelector` the
/// quality level's shadow projection; `setActiveFlags` bind the target (32 from the forward loop).
/// A camera that does not render stereo gives `shadowMap` back to the pool in every case; a stereo
/// camera's caller keeps it. The state keeps the light pass's keywords: SHADOWS_SCREEN, with
/// SHADOWS_SOFT for a soft light and SHADOWS_SPLIT_SPHERES by the selector.
RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, SharedLightData& light, RenderTexture* shadowMap,
    int32_t shadowType, int32_t cascadeSelector, GlobalShaderState& state, uint32_t setActiveFlags);

/// The pass of a collector material's sub-shader 0 that `soft` filtering and a `forcedInverseProjection`
/// ask for, chosen by the "ShadowmapFilter" tag; 0 when none matches.
int32_t FindScreenSpaceShadowPass(const Shader& shader, bool soft, bool forcedInverseProjection);

/// Whether the collector must invert `camera`'s projection per pixel: a script's projection whose
/// bottom row is not (0, 0, 0, 1) is not a plain perspective the far-plane rays can follow.
bool ScreenSpaceShadowsForceInverseProjection(Camera& camera);

/// The camera-space points (z the positive depth) of the far plane behind the viewport corners
/// (0, 0), (1, 0), (1, 1), (0, 1) of `camera`, for the first eye or the mono camera.
void GetScreenSpaceShadowFarPlaneRays(Camera& camera, Vector3f out[4]);
/// The same for the second eye of a single-pass stereo camera, from the XR device's second-eye
/// projection at the camera's far distance; false (and `out` untouched) when the device gives none
/// or it cannot be inverted.
bool GetScreenSpaceShadowSecondEyeRays(Camera& camera, Vector3f out[4]);

/// The collector material: made on first use from the graphics settings' screen-space shadow
/// shader (at least one pass) and kept in step with it; null when the settings switch the
/// collection off (mode 0) or name no usable shader.
Material* GetScreenSpaceShadowMaterial();
/// Forgets the collector material (whoever destroys it, or the graphics settings it came from,
/// calls this; the object itself belongs to the object registry).
void ForgetScreenSpaceShadowMaterial();

/// Soft filtering for a light of `shadowType`: a soft light, the quality level allowing soft
/// shadows with a shadow distance, and a device whose shaders can filter them (capability bit 7).
bool ScreenSpaceShadowsSoftFiltering(int32_t shadowType);
