/*
 * Turns draw ranges into Vulkan draw commands and, in a separate pass over the same ranges, into
 * frame statistics. Recording and counting share the instance rule and the clamp below, so both
 * read a range's instance count alike. Indirect draws take their counts from a buffer, so here
 * they only get a range check and a barrier.
 */
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawRecording.h"

#include <algorithm>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKIndirectArguments.h"

namespace
{
// Clamps before the cast, since -1 cast directly would become a count of 4294967295.
uint32_t NonNegative(int32_t value) { return uint32_t(std::max(value, 0)); }
uint32_t InstancesOf(const DrawBuffersRange& range) { return range.m_InstanceCount > 0 ? uint32_t(range.m_InstanceCount) : 1u; }
} // namespace

int64_t CountDrawPrimitives(int32_t topology, int64_t count)
{
    // Without this, a line strip of 0 vertices would count as -1 primitives.
    if (count <= 0)
        return 0;
    switch (topology)
    {
        case 0: return count / 3;
        case 1: return count >= 2 ? count - 2 : 0;
        // Dividing first drops an incomplete quad: 7 vertices give 1 quad, so 2 triangles.
        case 2: return count / 4 * 2;
        case 3: return count / 2;
        case 4: return count - 1;
        case 5: return count;
        default: return 0;
    }
}

void RecordDrawRanges(VkCommandBuffer commandBuffer, bool indexed, const DrawBuffersRange* ranges, int32_t rangeCount)
{
    for (int32_t i = 0; ranges != nullptr && i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        if (indexed)
            vkCmdDrawIndexed(commandBuffer, NonNegative(range.m_IndexCount), InstancesOf(range),
                NonNegative(range.m_FirstIndexByte) / 2, range.m_BaseVertex, NonNegative(range.m_FirstInstance));
        else
            vkCmdDraw(commandBuffer, NonNegative(range.m_VertexCount), InstancesOf(range), NonNegative(range.m_FirstVertex),
                NonNegative(range.m_FirstInstance));
    }
}

void CountDrawRanges(GfxDeviceStatCounters& counters, bool indexed, const DrawBuffersRange* ranges, int32_t rangeCount)
{
    for (int32_t i = 0; ranges != nullptr && i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const int64_t instances = InstancesOf(range);
        // A negative count goes in unclamped and comes back as 0 primitives. Two instances of 36
        // indices in topology 0 give 2 * 12 = 24.
        const int64_t primitives = instances * CountDrawPrimitives(range.m_Topology, indexed ? range.m_IndexCount : range.m_VertexCount);
        counters.m_DrawCalls += 1;
        // Tied to the first range, so a call without ranges adds no batch.
        if (i == 0)
            counters.m_Batches += 1;
        counters.m_Vertices += instances * NonNegative(range.m_VertexCount);
        counters.m_Triangles += primitives;
        counters.m_BatchedTriangles += primitives;
    }
}

VkBuffer PrepareIndirectArguments(VKCommandBuffer& commandBuffer, VKBuffer& arguments, uint64_t offset, bool indexed)
{
    const uint32_t bytes = indexed ? kVKDrawIndexedIndirectBytes : kVKDrawIndirectBytes;
    // Checked before the transition, so a rejected draw requests no barrier.
    if ((arguments.m_Desc.m_Target & kVKBufferTargetIndirect) == 0 ||
        !IsIndirectArgumentRangeValid(arguments.m_Desc.m_Size, offset, bytes))
        return VK_NULL_HANDLE;
    VKBufferResource* resource =
        arguments.TransitionBuffer(commandBuffer, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    return resource != nullptr ? resource->GetBuffer() : VK_NULL_HANDLE;
}
