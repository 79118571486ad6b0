#pragma once
// The sky drawn around a camera, and the two shared meshes it is drawn with: a cube of six faces of
// two triangles each for six-pass sky materials (pass p draws face p: +Z, -Z, +X, -X, +Y, -Y) and a
// subdivided sphere, refined towards the horizon, for every other sky material. Each cube triangle's
// (p1 - p0) x (p2 - p0) points into the cube. Both meshes are device vertex buffers made on first use on
// the calling device and shared by every user (the camera clear, the ambient probe); the graphics
// shutdown releases them. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class GfxDevice;
class Material;
class Matrix4x4f;
class VertexLayout;
struct GfxBuffer;

/// One cube vertex: position, colour (all bits set), first texture coordinate.
struct SkyboxCubeVertex
{
    float position[3];
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(SkyboxCubeVertex) == 24, "the cube's vertices are 24 bytes");

/// One sphere vertex: position, colour, a three-component texture coordinate equal to the position.
struct SkySphereVertex
{
    float position[3];
    uint32_t color;
    float uv[3];
};
static_assert(sizeof(SkySphereVertex) == 28, "the sphere's vertices are 28 bytes");

constexpr int32_t kSkyboxFaceCount = 6;
constexpr int32_t kSkyboxCubeVertexCount = 36;
constexpr uint32_t kSkyboxCubeBytes = kSkyboxCubeVertexCount * sizeof(SkyboxCubeVertex);
/// Position, colour and first texture coordinate: the channel mask of both meshes.
constexpr uint32_t kSkyboxChannels = 13;
/// What the construction below gives: 512 triangles after subdivision, then the horizon bands.
constexpr int32_t kSkySphereExpectedVertexCount = 5040;

/// Draws the sky for `camera`: nothing without a material. Puts the camera's world, view and
/// projection matrices back afterwards. Six passes and no lit pass in the shader: the six cube
/// faces, else the sphere.
void DrawSkybox(Material* material, Camera& camera);
/// Cube face `face` (0..5) with pass number `face`; nothing for a face outside 0..5, a pass that is
/// not a normal one or one that fails to apply.
void DrawSkyboxFace(Material& material, int32_t face);
/// The sphere once with each normal pass of light mode Always, Vertex or ForwardBase.
void DrawSkySphere(Material& material);
/// The sky's light inputs on `device`: the sun's direction and colour (down -Z and black without a
/// sun), an empty light list and zero ambient SH.
void SetupSkyboxLighting(GfxDevice& device);

/// The far plane of `projection` moved to infinity for the near plane `nearPlane`, keeping a
/// margin of 1e-6 x `epsilonFactor` so that infinitely far points stay inside the depth range.
void MakeSkyboxProjectionInfinite(Matrix4x4f& projection, float nearPlane, float epsilonFactor);

/// The shared meshes, made on first call on the calling device; null without a device or when the
/// device refuses the buffer.
GfxBuffer* GetSkyboxCubeBuffer();
VertexLayout* GetSkyboxCubeLayout();
GfxBuffer* GetSkySphereBuffer();
VertexLayout* GetSkySphereLayout();
/// The sphere's vertex count (0 before the sphere is made).
int32_t GetSkySphereVertexCount();
/// Deletes both buffers through the device that made them and forgets them; graphics shutdown.
void ReleaseSkyboxBuffers();

/// The cube's 36 vertices, face by face (tests and the reference renderers read them).
const SkyboxCubeVertex* GetSkyboxCubeVertices();
/// Builds the sphere's vertices (a triangle list) into `out`.
void BuildSkySphereVertices(dynamic_array<SkySphereVertex>& out);
