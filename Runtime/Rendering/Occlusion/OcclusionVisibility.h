#pragma once
// The back end's records behind a view's visibility object: the visible-object and visible-cluster
// lists and the occlusion buffer, which keeps per cell the screen rectangle through which the
// camera query reached it. A box is hidden when it lies inside the baked cells and every cell it
// meets was either not reached or seen through a rectangle its projection misses. Creation and
// destruction: main thread or a combine step; tests read buffers from any thread.
#include <cstdint>

#include "Runtime/Rendering/Occlusion/OcclusionDataFormat.h"

enum MemLabelIdentifier : int32_t;
struct AABB;
struct CullingOutput;

constexpr int32_t kOcclusionVisibilityRecordBytes = 128;
constexpr int32_t kOcclusionIndexListRecordBytes = 32;
constexpr int32_t kOcclusionBufferBytes = 67584;

/// A screen rectangle in normalised device coordinates; empty when min > max.
struct OcclusionScreenRect
{
    float minX, minY, maxX, maxY;
};

struct OcclusionIndexListRecord
{
    int32_t* entries;
    int32_t count;
    int32_t capacity;
};

struct OcclusionBufferRecord
{
    const void* data;
    /// 0 until a camera query filled it: then nothing is hidden.
    int32_t queried;
    int32_t cellCount;
    /// The query's world-to-clip matrix, column-major.
    float worldToClip[16];
    /// Per cell the rectangle it was reached through; empty when not reached.
    OcclusionScreenRect cellRects[kOcclusionBlobMaxCells];
};

struct OcclusionVisibilityRecord
{
    OcclusionIndexListRecord* objects;
    OcclusionIndexListRecord* clusters;
    OcclusionBufferRecord* buffer;
    const void* data;
};

static_assert(sizeof(OcclusionIndexListRecord) <= kOcclusionIndexListRecordBytes);
static_assert(sizeof(OcclusionBufferRecord) <= kOcclusionBufferBytes);
static_assert(sizeof(OcclusionVisibilityRecord) <= kOcclusionVisibilityRecordBytes);

/// The visibility object over `data` with `objectCount` object entries (see the interface).
void* CreateOcclusionVisibility(const void* data, int32_t objectCount, int32_t* objectBuffer, MemLabelIdentifier label);
void DestroyOcclusionVisibility(void* visibility, bool freeObjectBuffer, MemLabelIdentifier label);
void MergeOcclusionVisibility(CullingOutput& output, const void* data, void* const* visibilities, int32_t count);

/// The rectangle that the box's corners project to under `worldToClip`, the whole screen when a
/// corner lies at or behind the eye plane.
OcclusionScreenRect ProjectOcclusionBox(const float worldToClip[16], const OcclusionBlobBox& box);
bool OcclusionRectsMeet(const OcclusionScreenRect& a, const OcclusionScreenRect& b);
bool OcclusionBoxesMeet(const OcclusionBlobBox& a, const OcclusionBlobBox& b);
OcclusionBlobBox OcclusionBoxFromCenter(float x, float y, float z, float ex, float ey, float ez);
/// Whether the buffer hides the box (a null or unfilled buffer hides nothing).
bool IsOcclusionBoxHidden(const void* occlusionBuffer, const OcclusionBlobBox& box);
