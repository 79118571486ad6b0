#pragma once
// The albedo and emission the kit bounces light with, rendered on the GPU: every renderer of a GI
// system is drawn with the Meta pass of each of its materials into an off-screen target whose
// pixels are the system's realtime-lightmap texels (an orthographic 0..1 view of lightmap space),
// read back, and dilated and downsampled (GIImagePostProcessing.h) into the caller's buffer.
// Callers render at twice the system's size and ask for one downsample and one dilation pass.
//
//     dynamic_array<GIRendererRecord> records(kMemTempAlloc);
//     records.push_back({rendererID, lightmapST, {1, 1}, {0, 0}});
//     RenderGIAlbedo(2 * w, 2 * h, records, albedo, 1, 1, kGIMetaAlbedo, true, chartMap);      // w x h x 4 bytes
//     RenderGIEmission(2 * w, 2 * h, records, emission, 1, 1, kGIMetaRealtimeEmission, true, chartMap); // x 8
//
// Each call takes its own pooled render texture and puts back every device state it changed
// (sRGB write, matrices, wireframe, the active target; a frame begun here is ended here). Shader
// state is the exception: the boost, clamp and colour-space globals keep the last call's values,
// the two control vectors are left at zero and the built-in lightmap vectors hold the last
// record's. Main thread only (the thread's device, the global sheet, the texture pool).
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Image;
class Material;
struct GIChartMap;

/// One renderer (or terrain) of a GI system.
struct GIRendererRecord
{
    int32_t instanceID = 0;
    /// From the renderer's lightmap UVs into the system's texture: scale x, y, offset x, y.
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    /// Terrains only: the rectangle of the terrain's GI texture that belongs to this system.
    Vector2f textureScale{1.0f, 1.0f};
    Vector2f textureOffset{0.0f, 0.0f};
};

/// What a Meta-pass render writes.
enum GIMetaFlags : uint32_t
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    /// Draw with the static lightmap UVs instead of the realtime ones.
    kGIMetaStaticLightmapUVs = 8,
};

enum GIMetaMode : int32_t
{
    kGIMetaModeAlbedo = 0,
    kGIMetaModeEmission = 1,
};

/// Albedo of the records at width x height. Without a usable device (none, or the null device)
/// reports "Error: Global Illumination requires a graphics device to render albedo." and answers
/// false with the destination untouched. With `postProcess` the image is dilated and downsampled
/// into `destination` (which holds the size halved once per downsample pass, 4 bytes a texel;
/// the chart map may be null), else width x height x 4 bytes are copied. An 8-bit target unless
/// the flags ask for emission (then half floats). False when the render or read-back failed.
bool RenderGIAlbedo(int32_t width, int32_t height, const dynamic_array<GIRendererRecord>& records, void* destination,
    int32_t downsamplePasses, int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap);
/// The same for emission: half floats, 8 bytes a texel. Callers pass kGIMetaRealtimeEmission.
/// It makes the same device check (and message) as the albedo render.
bool RenderGIEmission(int32_t width, int32_t height, const dynamic_array<GIRendererRecord>& records, void* destination,
    int32_t downsamplePasses, int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap);

/// Renders into a pooled target of the image's size and format class and reads it back into
/// `image` (size and format set by the caller: ARGB32 for albedo, RGBA half for emission). With
/// `convert` the read-back ARGB bytes are reordered to RGBA. False without a target or when the
/// read-back fails; the device state is restored either way.
bool RenderGIMetaPassToImage(int32_t mode, const dynamic_array<GIRendererRecord>& records, uint32_t flags, Image& image,
    bool convert);
/// Sets the Meta-pass shader state and draws every record into the current target (solid only;
/// RenderGIMetaPassToImage adds the wireframe pass).
void RenderGIMetaPass(uint32_t flags, const dynamic_array<GIRendererRecord>& records, int32_t mode);

/// Realtime emission on and emission not black in the material's GI flags.
bool IsRealtimeEmissiveForGI(const Material* material);
/// Baked emission on and emission not black.
bool IsBakedEmissiveForGI(const Material* material);

/// Rewrites each 4-byte texel in place from (A, R, G, B) to (R, G, B, A); rows are width x 4 bytes.
void ConvertARGBToRGBA(uint8_t* pixels, int32_t width, int32_t height);
