#pragma once
// The legacy deferred path's drawing of one light into its light buffer: the light's texture-space
// matrix and cookie, and its passes, a stencil volume test first where the light is small and
// real-time, then one or two lighting passes over the pixels its bake type lights. The shape (a
// screen quad, a sphere or a pyramid, LightShape.h) is drawn through LegacyLightShapeDrawer, so
// that the passes can be driven without meshes.
// Main thread, on the camera's render.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredStencil.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"

class Camera;
class GfxDevice;
class GlobalShaderState;
class Material;
class Texture;
struct SharedLightData;
struct VisibleLight;

/// The light's "quelt_WorldToLight": a spot light's cone projected into (0..1, 0..1), a
/// directional light's cookie tile, a point light's world-to-light; false (and `out` untouched)
/// for an area light, which has none.
bool ComputeLegacyWorldToLight(const SharedLightData& light, Matrix4x4f& out);

/// Sets "_LightTexture0" on `material`: the light's cookie while its instance ID resolves to a
/// texture, else the scene's spot cookie (none without render settings). Returns the texture set.
Texture* SetLightCookieTexture(const SharedLightData& light, Material& material);

/// Draws a light's shape with the pass just applied.
class LegacyLightShapeDrawer
{
public:
    virtual ~LegacyLightShapeDrawer() = default;
    virtual void DrawShape(const VisibleLight& light, const LegacyLightShape& shape, uint32_t channels) = 0;
};

/// The shapes as the path draws them on `device` (LightShape.h): the quad under a full-screen
/// orthographic projection out to the camera's far distance (the device's matrices kept), or the
/// light's mesh; a light whose mesh is missing draws nothing.
class LegacyLightQuadAndMeshDrawer : public LegacyLightShapeDrawer
{
public:
    LegacyLightQuadAndMeshDrawer(GfxDevice& device, Camera& camera);
    void DrawShape(const VisibleLight& light, const LegacyLightShape& shape, uint32_t channels) override;

private:
    GfxDevice& m_Device;
    Camera& m_Camera;
    LightShapeMeshes m_Meshes;
};

/// What the passes of one light draw with.
struct LegacyLightDraw
{
    const VisibleLight* light = nullptr;
    /// The legacy deferred lighting material (pass 0 LDR, 1 HDR); null draws with the states only.
    Material* lightingMaterial = nullptr;
    bool hdr = false;
    /// The layer bits of the layers the light leaves unlit.
    uint8_t excludedBits = 0;
    /// The path's shadow fade vector.
    float fade[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float shadowStrength = 0.0f;
};

/// Steps 9-11 of a light: the volume test (the stencil-write pass, reference the light's
/// excluded bits | 0xC0) where the shape asks for it, then each pass of the light's plan with its
/// fade vectors, the lighting material's pass and the pass's states, the shape drawn each time.
void DrawLegacyLightPasses(GfxDevice& device, GlobalShaderState& context, const LegacyLightDraw& draw,
    LegacyLightShapeDrawer& drawer);
