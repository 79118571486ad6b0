#pragma once
// The geometry of lens flares, written by one job per drawn flare straight into the device's
// transient vertex buffer: one quad per element, placed on the line from the flare's image through
// the view axis, sized from the camera-space depth and coloured from the element, the owner and the
// flare's brightness. A job is a pure function of its record into its own slice of the buffer.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Lighting/Flare.h"

struct TransientGeometryJobData;

/// What the geometry job of one flare needs; `elementCount` elements follow it in the job data.
struct FlareDrawRecord
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    /// The slot's brightness times the camera's fade value of the slot.
    float brightness = 0.0f;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 0.0f};
    int32_t textureLayout = 0;
    /// The render settings' fog density when their fog is on, else 0.
    float fogDensity = 0.0f;
    /// Twice the camera's near clip distance.
    float directionalDistance = 0.0f;
    bool directional = false;
    bool useFog = false;
    Vector3f position{0.0f, 0.0f, 0.0f};
    float halfTexel[2] = {0.0f, 0.0f};
    int32_t elementCount = 0;
    bool stereo = false;

    const FlareElement* GetElements() const { return reinterpret_cast<const FlareElement*>(this + 1); }
};
static_assert(sizeof(FlareDrawRecord) % alignof(FlareElement) == 0, "elements follow the record");

/// One vertex: position, colour bytes, first texture coordinate (the static layout of mask 13).
struct FlareVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

/// An image cell: u from the left edge, t from the top edge, in texture units.
struct FlareImageCell
{
    float u0, u1, t0, t1;
};

/// The cell of image `index` in texture layout `layout`; hx, hy are half a texel. Indices past
/// the layout's images give cells outside the texture (nothing clamps them).
FlareImageCell GetFlareImageCell(int32_t layout, int32_t index, float hx, float hy);

/// The brightness as the vertex colours encode it (the sRGB curve below 1, a gamma of 2.2 above).
float EncodeFlareBrightness(float brightness);

/// Writes the 4 x elementCount vertices of `record` to `out`.
void WriteFlareVertices(const FlareDrawRecord& record, FlareVertex* out);

/// The root of a flare geometry job block: the device sees only `jobs`, which follows the root,
/// and the jobs find their record through it.
struct FlareGeometryJobRoot
{
    /// The start of the data area: one int32 byte offset per flare, then the records.
    uint8_t* data;
    int32_t flareCount;
    int32_t padding;
};
static_assert(sizeof(FlareGeometryJobRoot) == 16, "the instructions follow the root 16-byte aligned");

/// The job of instruction `index` (`jobs` is the block's instruction array): writes nothing when
/// the device gave the instruction no vertex memory.
void GenerateFlareGeometryJob(void* jobs, uint32_t index);
/// Frees the whole block given its instruction array ("TempJobAlloc").
void FreeFlareJobData(void* jobs);
