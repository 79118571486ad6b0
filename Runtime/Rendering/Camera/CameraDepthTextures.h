#pragma once
// The deferred paths' depth information, for their lights, screen-space shadows and user shaders:
// the camera's depth buffer copied into "Deferred Depth", the base-pass objects drawn depth-only
// into "Deferred BasePassDepth" where the depth buffer cannot be read, the forward-drawn opaque
// objects' depth drawn into the depth buffer in use, and "Camera DepthNormals" combined from the
// published depth and normals textures. The textures are built-in textures of the current camera
// stack (held until it releases them). Main thread, within one camera's render.
#include <cstdint>

class GfxDevice;
class GlobalShaderState;
class Material;
class RenderTexture;
struct RenderLoopData;
struct RenderObjectData;
struct RenderSurface;

/// Built-in texture kinds of the camera stack the depth paths draw into.
constexpr int32_t kBuiltinTextureCameraDepthNormals = 4;
constexpr int32_t kBuiltinTextureDeferredDepth = 5;
constexpr int32_t kBuiltinTextureDeferredBasePassDepth = 6;

/// On OpenGL ES 3 and OpenGL Core devices: "Deferred Depth" (depth colour format, `depthFormat`)
/// made and the current depth buffer resolved into it; `texture`, `textureID` and `created` are
/// set then. Other devices, and a stack that cannot make the texture, leave all three as they were.
void CopyDepthToTexture(GfxDevice& device, int32_t depthFormat, RenderTexture*& texture, int32_t& textureID,
    bool& created);
/// CopyDepthToTexture's copy on any device: for a device that cannot sample the depth surface it
/// is drawing with (Vulkan: the attachment and the sampled image would be the one image).
void ResolveDepthIntoDeferredDepth(GfxDevice& device, int32_t depthFormat, RenderTexture*& texture, int32_t& textureID,
    bool& created);

/// The deferred paths' depth for their lights after the base pass: `basePassDepth` when the path
/// drew one (RenderBasePassDepthTexture), else "Deferred Depth" copied where CopyDepthToTexture
/// copies, and on Vulkan too (its lights cannot sample the depth surface they test against); where
/// the device samples depth textures, "_CameraDepthTexture" and "_LastCameraDepthTexture" then name
/// that texture, or without one the camera target's own depth. Returns that texture, or null.
RenderTexture* PublishDeferredDepthTexture(GfxDevice& device, RenderTexture* cameraTarget, RenderTexture* basePassDepth,
    GlobalShaderState& context);

/// The "PREPASSBASE" passes of the items in `order` (indices into `items`) drawn one by one,
/// unbatched, into "Deferred BasePassDepth" after clearing it; null when the stack cannot make it.
/// For devices whose depth buffer cannot be sampled (OpenGL ES 2).
RenderTexture* RenderBasePassDepthTexture(RenderLoopData& loop, const uint32_t* order, uint32_t orderCount,
    const RenderObjectData* items, GlobalShaderState& context);

/// The forward items' depth drawn with their shadow-caster passes into `color` and `depth`: all of
/// them with `drawAll` (the camera asked for a depth texture), else only shadow receivers. With
/// nothing to draw nothing is bound and the depth bias stays as it was; otherwise the bias is 1
/// while they draw (where the device has one) and 0 afterwards.
void RenderForwardItemsDepth(RenderLoopData& loop, const RenderObjectData* items, uint32_t count, RenderSurface* color,
    RenderSurface* depth, bool drawAll, GlobalShaderState& context);

/// "Camera DepthNormals" cleared to (0.5, 0.5, 1, 1) and filled by "Hidden/Internal-CombineDepthNormals"
/// from the published depth and normals textures, then published as "_CameraDepthNormalsTexture"
/// and "_LastCameraDepthNormalsTexture". Null, and nothing published, without that shader (the
/// next call looks again) or the texture.
RenderTexture* RenderDepthNormalsTexture(GlobalShaderState& context);
/// Forgets the combine material without destroying it and answers it (null when none was made):
/// runtime clean-up, test fixtures.
Material* ForgetDepthNormalsCombineMaterial();
