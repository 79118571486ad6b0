#pragma once
// The shape a deferred path draws a light with: a full-screen quad (directional lights, and local
// lights whose volume reaches both the near and the far plane) or the light's volume, a sphere
// ("icosphere.fbx", "icosahedron.fbx" for lights small on screen) or a pyramid ("pyramid.fbx"),
// each built to enclose the unit sphere, resp. the unit cone, and scaled by the light. Shared by
// the deferred shading light pass and the legacy light buffer; the reflections and the camera's
// motion vectors draw their screen quads the same way. Main thread.
#include <cstdint>

class Camera;
class GfxDevice;
class Mesh;
struct VisibleLight;

/// The built-in light meshes, looked up again while a remembered one no longer resolves.
struct LightShapeMeshes
{
    int32_t icosahedron = 0;
    int32_t icosphere = 0;
    int32_t pyramid = 0;
};
void LoadLightShapeMeshes(LightShapeMeshes& meshes);

/// The eye index of a quad drawn once for both eyes, through the camera's own view.
constexpr int32_t kLightQuadBothEyes = 2;
/// A quad over the viewport rectangle `rect` (x, y, width, height) with the current pass, each
/// corner's world position at `depth` before the eye (0 or 1 of a stereo camera, 2 both) in its
/// normal, under the full-screen projection the caller loaded.
void DrawLightQuad(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], int32_t eye, float depth);
void DrawLightQuadBothEyes(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], float depth);
/// Draws the shape of `light` with the current pass, whose vertex channels are `channels`: the
/// quad (at 1.001 x the camera's near distance, under the full-screen projection the caller
/// loaded; on a device drawing single-pass stereo one for each eye over that eye's rectangle)
/// with each corner's world position in its normal, or the mesh at the light. A mesh that does
/// not resolve draws nothing.
void DrawLightShape(Camera& camera, const VisibleLight& light, bool quad, const LightShapeMeshes& meshes, uint32_t channels);
