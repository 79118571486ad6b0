#pragma once
// The deferred shading path (rendering path 3) of one camera's opaque items: sorted and prepared
// (DeferredRenderItems.h), drawn into the G-buffer (GBufferPass.h), given the reflection probes'
// reflections where the reflections shader is set (DeferredReflections.h), lit light by light into
// the lighting target (DeferredLightPass.h) and, for a camera that does not render in HDR, decoded
// into the camera's target by the final pass; the depth, normals and G-buffer textures are
// published for what draws later. Items the G-buffer cannot hold come back for the forward loop.
// The camera's command buffers run at events 4/5 around the G-buffer, 21/22 around the reflections,
// 6/7 around the lights and 8/9 around the final pass. Main thread, on the camera's render.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class GlobalShaderState;
class Material;
class RenderTexture;
struct CullResults;
struct RenderLoopData;
struct RenderObjectData;
struct VisibleLightList;

/// What the path leaves for the rest of the camera's render.
struct DeferredShadingOutputs
{
    /// The first G-buffer target, or the "Deferred Depth" copy when one was made.
    RenderTexture* baseTexture = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool baseIsDepthCopy = false;
};

/// Draws `opaque` on the deferred shading path and appends to `forward`, in order, what the
/// forward loop must still draw (every item when the G-buffer could not be made). Without the
/// deferred shading shader (kind 0, at least two passes) nothing is drawn or handed back. The
/// lights' shadow maps are drawn for `cullResults` (null: the lights draw unshadowed). False
/// when an event's callbacks destroyed the camera: the caller touches nothing of it again.
bool DoDeferredShading(RenderLoopData& loop, Camera& camera, const dynamic_array<RenderObjectData>& opaque,
    const VisibleLightList& lights, CullResults* cullResults, dynamic_array<RenderObjectData>& forward,
    DeferredShadingOutputs& outputs, GlobalShaderState& context);

/// The deferred shading material of the graphics settings (kind 0) when it has at least two
/// passes; null while disabled or missing.
Material* GetDeferredShadingMaterial();
/// Forgets the material without destroying it and answers it, and the G-buffer warning given
/// (runtime clean-up, test fixtures).
Material* ForgetDeferredShadingMaterial();
