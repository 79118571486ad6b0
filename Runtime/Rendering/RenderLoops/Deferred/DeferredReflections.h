#pragma once
// The deferred shading path's reflections: the default reflection and then every enabled
// reflection probe drawn over the G-buffer into "Deferred Reflections" (the less important and,
// at equal importance, the larger probes first, each blended over those before it), then added
// into the lighting target. A probe's volume is a screen quad when its bounding sphere reaches both
// the near and the far plane, its back faces (compare Greater) when it reaches only the near one,
// its front faces when only the far one, and otherwise a two-draw stencil volume. Main thread.
#include <cstdint>

class Camera;
class GlobalShaderState;
class Material;
class ReflectionProbe;
class RenderTexture;
struct RenderSurface;

/// How a probe's volume is drawn.
enum DeferredReflectionShape : int32_t
{
    kDeferredReflectionQuad = 0,
    kDeferredReflectionBackFaces = 1,
    kDeferredReflectionFrontFaces = 2,
    kDeferredReflectionStencilVolume = 3,
};

/// The shape of a probe whose bounding sphere (view depth `depth` of its centre, radius `radius`)
/// lies between `nearPlane` and `farPlane` (already moved in by 0.1%).
DeferredReflectionShape ChooseDeferredReflectionShape(float nearPlane, float farPlane, float depth, float radius);
/// The blend distance a probe's volume grows by, at least 0.001.
float DeferredReflectionBlendDistance(float blendDistance);
/// Whether `a` draws before `b`: the lower importance first, then the larger box.
bool DrawsDeferredReflectionFirst(const ReflectionProbe* a, const ReflectionProbe* b);

/// The deferred reflections material of the graphics settings (kind 1, at least one pass); null
/// while disabled or missing.
Material* GetDeferredReflectionsMaterial();
/// Forgets the material without destroying it and answers it (runtime clean-up, test fixtures).
Material* ForgetDeferredReflectionsMaterial();

/// Draws the reflections into the camera stack's "Deferred Reflections" with the camera target's
/// depth `depthSurface`, between the camera's events 21 and 22; answers the texture, or null
/// (nothing drawn, no event run) when the stack cannot make it. `alive` turns false when an
/// event's callbacks destroyed the camera.
RenderTexture* RenderDeferredReflections(Camera& camera, Material& material, RenderSurface* depthSurface, bool hdr,
    GlobalShaderState& context, bool& alive);
/// Adds `reflections` into `lighting` with the material's second pass (none without one).
void CompositeDeferredReflections(Camera& camera, Material& material, RenderTexture& reflections, RenderTexture* lighting, bool hdr,
    GlobalShaderState& context);
