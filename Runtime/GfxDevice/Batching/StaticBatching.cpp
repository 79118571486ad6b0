// The draw of one static batch's run of sub-meshes: the batch's shared buffers hold every member
// already in world space, so the run is one DrawBuffers call with the first node's matrix.
#include <algorithm>

#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Stage numbers of the tessellation programs.
constexpr int32_t kStaticBatchHullStage = 2;
constexpr int32_t kStaticBatchDomainStage = 3;

// Indices are 16 bits wide, hence the factor 2: a sub-mesh at byte 600 with 150 indices ends at
// 900, where the next must begin. Strips never merge, since running one into the next would draw
// triangles between them. The test looks at the original indices even for quads drawn as
// triangles, so their triangle indices must be adjacent in the same order.
bool MergesIntoRange(const MeshSubMeshInfo& previous, const MeshSubMeshInfo& next)
{
    return previous.m_FirstIndexByte + 2 * previous.m_IndexCount == next.m_FirstIndexByte &&
        previous.m_Topology == next.m_Topology &&
        (next.m_Topology == kMeshTopologyTriangles || next.m_Topology == kMeshTopologyQuads);
}

// Quads switch to their triangle indices when no tessellation stage is active, and strips when one
// is. Every other case keeps its own topology and indices.
DrawBuffersRange MakeStaticBatchRange(const MeshSubMeshInfo& subMesh, bool tessellation)
{
    DrawBuffersRange range;
    const bool asTriangles = (subMesh.m_Topology == kMeshTopologyQuads && !tessellation) ||
        (subMesh.m_Topology == kMeshTopologyTriangleStrip && tessellation);
    range.m_Topology = asTriangles ? kMeshTopologyTriangles : subMesh.m_Topology;
    range.m_FirstIndexByte = static_cast<int32_t>(asTriangles ? subMesh.m_TriangleFirstIndexByte : subMesh.m_FirstIndexByte);
    range.m_IndexCount = static_cast<int32_t>(asTriangles ? subMesh.m_TriangleIndexCount : subMesh.m_IndexCount);
    range.m_FirstVertex = static_cast<int32_t>(subMesh.m_FirstVertex);
    range.m_VertexCount = static_cast<int32_t>(subMesh.m_VertexCount);
    return range;
}
} // namespace

void DrawStaticBatchRanges(const SharedMeshData* mesh, const MeshSubMeshInfo* subMeshes, uint32_t subMeshCount,
    const MeshDrawBuffers& buffers, const RenderNodeQueueEntry* entries, uint32_t count, uint32_t channelMask, const Matrix4x4f& worldMatrix)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || subMeshCount == 0 || count == 0)
        return;
    const bool tessellation = device->IsShaderActive(kStaticBatchHullStage) || device->IsShaderActive(kStaticBatchDomainStage);

    DrawBuffersRange stackRanges[kStaticBatchStackRanges];
    DrawBuffersRange* ranges = stackRanges;
    // Sized for the worst case, in which nothing merges and each entry needs a range. 62 entries
    // still fit on the stack; 63 use the temporary allocation.
    if (count > kStaticBatchStackRanges)
        ranges = static_cast<DrawBuffersRange*>(
            AllocateMemory(sizeof(DrawBuffersRange) * count, alignof(DrawBuffersRange), kMemTempAlloc));

    int32_t rangeCount = 0;
    const MeshSubMeshInfo* previous = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const MeshSubMeshInfo& subMesh = subMeshes[ClampSubMeshIndex(static_cast<int32_t>(entries[i].m_SubMeshIndex), subMeshCount)];
        if (previous != nullptr && MergesIntoRange(*previous, subMesh))
        {
            DrawBuffersRange& range = ranges[rangeCount - 1];
            // The end is taken before the first vertex is lowered. Joining vertices 100 to 149
            // with 40 to 69 gives end 150, first 40 and count 110; computed afterwards, the end
            // would come out too low.
            const int32_t end = std::max(range.m_FirstVertex + range.m_VertexCount,
                static_cast<int32_t>(subMesh.m_FirstVertex + subMesh.m_VertexCount));
            // The count must come from the same index list MakeStaticBatchRange chose. Strips need
            // no case here because they never merge.
            range.m_IndexCount += static_cast<int32_t>(
                subMesh.m_Topology == kMeshTopologyQuads && !tessellation ? subMesh.m_TriangleIndexCount : subMesh.m_IndexCount);
            range.m_FirstVertex = std::min(range.m_FirstVertex, static_cast<int32_t>(subMesh.m_FirstVertex));
            range.m_VertexCount = end - range.m_FirstVertex;
        }
        else
            ranges[rangeCount++] = MakeStaticBatchRange(subMesh, tessellation);
        previous = &subMesh;
    }

    // The ranges come first: the device is told which of the mesh's ranges are drawn.
    device->NotifyMeshDraw(1, mesh, ranges, rangeCount);
    // The vertices are already in world space, so the transform type is 0 and no scale flags reach
    // the device.
    device->SetWorldMatrixAndType(worldMatrix, 0);

    device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, ranges, rangeCount,
        buffers.m_Declaration, channelMask);
    // Closes the notification opened before the draw. The ranges are freed after this, once the
    // device has finished with the calls that take them.
    device->NotifyMeshDraw(0, nullptr, nullptr, 0);
    if (ranges != stackRanges)
        FreeMemory(ranges, kMemTempAlloc);
}
