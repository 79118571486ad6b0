#pragma once
// The draw commands of the device's buffer and null-geometry draws once the pipeline and the
// descriptor sets are bound: one vkCmdDrawIndexed or vkCmdDraw per range, indirect draws from an
// argument buffer whose offset was checked, and the frame statistics of the ranges. Counts come
// from meshes and scripts: negative ones draw nothing. The recording thread only.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct DrawBuffersRange;
struct GfxDeviceStatCounters;
class VKBuffer;
class VKCommandBuffer;

/// Primitives that `count` vertices (or indices) of an engine topology make: triangles n/3,
/// triangle strip n-2, quads n/4 x 2, lines n/2, line strip n-1, points n; 0 for other topologies.
int64_t CountDrawPrimitives(int32_t topology, int64_t count);

/// Indexed ranges draw from index (first index byte / 2) of 16-bit indices with the range's
/// base vertex; the others from the range's first vertex. An instance count of 0 draws one.
void RecordDrawRanges(VkCommandBuffer commandBuffer, bool indexed, const DrawBuffersRange* ranges, int32_t rangeCount);
/// One draw call per range, one batch for the whole call, vertices and primitives times instances.
void CountDrawRanges(GfxDeviceStatCounters& counters, bool indexed, const DrawBuffersRange* ranges, int32_t rangeCount);

/// The argument buffer's handle for one indirect draw at the offset, after the barrier for the
/// indirect read; null (nothing to record) for a buffer that is not of the indirect kind, an
/// offset that is not a multiple of 4, or one that leaves no room for the record.
VkBuffer PrepareIndirectArguments(VKCommandBuffer& commandBuffer, VKBuffer& arguments, uint64_t offset, bool indexed);
