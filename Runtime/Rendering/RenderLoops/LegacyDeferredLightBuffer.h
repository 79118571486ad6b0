#pragma once
// The legacy deferred path's drawing of one light into its light buffer: the light's texture-space
// matrix, the shape it is drawn with (a screen quad, a sphere mesh chosen by the light's screen
// size, or a pyramid for a spot light) and its passes, a stencil volume test first where the
// light is small and real-time, then one or two lighting passes over the pixels its bake type
// lights. The shape itself is drawn through LegacyLightShapeDrawer, so that the passes can be
// driven without meshes and the meshes come from wherever the built-in resources keep them.
// Main thread, on the camera's render.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/RenderLoops/LegacyDeferredStencil.h"

class Camera;
class GfxDevice;
class GlobalShaderState;
class Material;
class Mesh;
class Texture;
struct SharedLightData;
struct VisibleLight;

/// The meshes a light is drawn with, and the quad.
enum LegacyLightMesh : int32_t
{
    kLegacyLightMeshQuad = 0,
    /// "icosahedron.fbx": a point light no taller on screen than a quarter of the viewport.
    kLegacyLightMeshIcosahedron = 1,
    /// "icosphere.fbx": a larger point light.
    kLegacyLightMeshIcosphere = 2,
    /// "pyramid.fbx": a spot light's cone.
    kLegacyLightMeshPyramid = 3,
};
/// The built-in resource path of a mesh; null for the quad.
const char* GetLegacyLightMeshPath(LegacyLightMesh mesh);

/// A point light taller on screen than this fraction of the viewport gets the finer sphere.
constexpr float kLegacyFineSphereScreenHeight = 0.25f;
/// A quad lies just beyond the near plane.
constexpr float kLegacyLightQuadNearFactor = 1.001f;

/// What DrawLegacyLightShape draws for a light: the mesh and, for a mesh, its world matrix (the
/// light position scaled by the range for a sphere; the light's matrix scaled to the cone for a
/// pyramid).
struct LegacyLightShapeChoice
{
    LegacyLightMesh mesh = kLegacyLightMeshQuad;
    Matrix4x4f matrix = Matrix4x4f::identity;
};
LegacyLightShapeChoice ChooseLegacyLightShape(const VisibleLight& light, const LegacyLightShape& shape);

/// The light's "quelt_WorldToLight": a spot light's cone projected into (0..1, 0..1), a
/// directional light's cookie tile, a point light's world-to-light; false (and `out` untouched)
/// for an area light, which has none.
bool ComputeLegacyWorldToLight(const SharedLightData& light, Matrix4x4f& out);

/// Sets "_LightTexture0" on `material`: the light's cookie while its instance ID resolves to a
/// texture, else the scene's spot cookie (none without render settings). Returns the texture set.
Texture* SetLightCookieTexture(const SharedLightData& light, Material& material);

/// Draws a light's shape with the pass just applied: the quad or mesh of ChooseLegacyLightShape.
class LegacyLightShapeDrawer
{
public:
    virtual ~LegacyLightShapeDrawer() = default;
    virtual void DrawShape(const VisibleLight& light, const LegacyLightShapeChoice& choice, uint32_t channels) = 0;
};

/// The built-in mesh of `mesh` ("icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"), looked up by
/// path once and then by its instance ID while it lives; null for the quad or a missing mesh.
Mesh* GetLegacyLightMesh(LegacyLightMesh mesh);

/// Draws the viewport rectangle (x, y, width, height) as an immediate-mode quad with the applied
/// pass, corners (x, y), (x, y + h), (x + w, y + h), (x + w, y) as positions and, as normals, their
/// world positions `depth` in front of `camera`; under the device's current matrices.
void DrawLightQuad(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], float depth);

/// The shapes as the path draws them on `device`: a quad at 1.001 times the camera's near
/// distance under a full-screen orthographic projection (its corners' world positions in the
/// normals, the device's matrices kept), or the light's mesh whole at its matrix; a light whose
/// mesh is missing draws nothing.
class LegacyLightQuadAndMeshDrawer : public LegacyLightShapeDrawer
{
public:
    LegacyLightQuadAndMeshDrawer(GfxDevice& device, Camera& camera) : m_Device(device), m_Camera(camera) {}
    void DrawShape(const VisibleLight& light, const LegacyLightShapeChoice& choice, uint32_t channels) override;

private:
    GfxDevice& m_Device;
    Camera& m_Camera;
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
