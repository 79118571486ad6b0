#pragma once
// The halos of the halo list drawn for the current camera, after its opaque geometry: the visible
// entries (at least one size in front of the camera, in a layer the camera sees) are copied into
// batches of 64, geometry jobs write 21 vertices per halo (one triangle strip, halos joined by
// degenerate triangles) into the device's transient buffer, and one draw of the built-in halo
// material (graphics settings' light-halo shader) draws them all. The shader reads the global
// texture "_HaloFalloff", which the render settings bind. Without stereo the vertices are in view
// space, with stereo in world space. Main thread; the jobs read only their own batch.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class GlobalShaderState;
class Material;
class Matrix4x4f;
struct CullResults;

constexpr int32_t kHaloBatchSize = 64;
constexpr int32_t kHaloVertexCount = 21;
/// Halo vertices: position, colour, first texture coordinate.
constexpr uint32_t kHaloChannels = 13;

struct HaloVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

/// One visible halo as a job sees it.
struct HaloBatchEntry
{
    Vector3f worldPosition;
    Vector3f viewPosition;
    ColorRGBA32 color;
    float size;
};

/// Up to 64 halos of one geometry job, with the camera's position and stereo flag.
struct HaloBatch
{
    HaloBatchEntry entries[kHaloBatchSize];
    Vector3f cameraPosition;
    int32_t count;
    bool stereo;
};

/// Halos are drawn for these culling results: the list has entries and the camera renders without
/// a replacement shader (null results count as none).
bool ShouldRenderHalos(const CullResults* results);
/// Draws the halo list for the render manager's current camera whose world-to-camera matrix is
/// `worldToCamera`, applying the halo material's first pass with `passContext`.
void RenderHalos(const CullResults* results, GlobalShaderState& passContext, const Matrix4x4f& worldToCamera);

/// The halo's colour faded as the camera comes within two sizes of it: a factor 1..256 (/256) for
/// view depths -2 size < z <= -size, the colour itself at -2 size and beyond.
ColorRGBA32 FadeHaloColor(ColorRGBA32 color, float viewZ, float size);
/// The colour as the vertices store it: made linear (r, g, b) in the linear colour space, bytes in
/// the order b, g, r, a when `swapRedBlue`.
void StoreHaloColor(ColorRGBA32 color, bool linear, bool swapRedBlue, uint8_t out[4]);
/// Writes the 21 vertices of one halo at `out`.
void BuildHaloVertices(const HaloBatchEntry& halo, const Vector3f& cameraPosition, bool stereo, bool linear,
    bool swapRedBlue, HaloVertex* out);

/// The halo material the renderer made from the graphics settings, or null; destroyed by
/// ReleaseHaloMaterial (renderer shutdown and tests).
Material* GetHaloMaterial();
void ReleaseHaloMaterial();
