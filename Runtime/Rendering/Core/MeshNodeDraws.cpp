/*
 * Draws queued nodes whose geometry is described by their custom data pointer. A mesh node's data
 * is resolved into buffers and an index range for one DrawBuffers call, while line nodes become
 * byte ranges within a transient chunk, drawn singly or as one batch. Custom properties are
 * applied before the draw that should see them. The pointer carries no type tag, so a node must be
 * paired with the callback that matches its data.
 */
#include "Runtime/Rendering/Core/MeshNodeDraws.h"

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"

namespace
{
// Sub-draw descriptors of a line batch up to this many bytes are built on the stack.
constexpr size_t kLineBatchStackBytes = 2000;
// The division rounds down, so the stack array never exceeds the byte limit.
constexpr size_t kLineBatchStackRanges = kLineBatchStackBytes / sizeof(TransientGeometryDrawRange);

const MeshDrawData* NodeMeshDrawData(const RenderNode& node)
{
    return static_cast<const MeshDrawData*>(node.m_CustomData);
}

const LineGeometryRecord* NodeLineGeometry(const RenderNode& node)
{
    return static_cast<const LineGeometryRecord*>(node.m_CustomData);
}

// The offset is in bytes and the count in vertices. With a 24-byte stride, an offset of 240 and a
// count of 10, the range covers bytes 240 to 479.
TransientGeometryDrawRange LineSubDraw(const LineGeometryRecord& record, int32_t stride)
{
    TransientGeometryDrawRange range;
    range.m_Stride = stride;
    range.m_VertexByteOffset = int32_t(record.m_VertexByteOffset);
    range.m_VertexCount = int32_t(record.m_VertexCount);
    return range;
}

// The first record supplies the chunk and the vertex format for all the ranges, so the other
// records must lie in the same chunk and have the same format.
void DrawLineChunk(GfxDevice& device, const LineGeometryRecord& first, uint32_t channelMask,
    const TransientGeometryDrawRange* ranges, int32_t rangeCount)
{
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    if (buffer == nullptr)
        return;
    // The chunk's jobs may still be writing: the device waits for them and closes the chunk first.
    device.SyncAllGeometryJobs();
    const StaticVertexLayout& layout = GetLineGeometryLayout(first.m_HasNormalsAndTangents);
    // These are the channels the vertices really contain, passed beside channelMask so that
    // DrawChunk knows both what is requested and what is present.
    const uint32_t available = first.m_HasNormalsAndTangents ? kLineGeometryLitChannels : kLineGeometryChannels;
    buffer->DrawChunk(first.m_Chunk, channelMask, available, GetStaticLayoutDeclaration(device, layout, channelMask), ranges,
        rangeCount);
}
} // namespace

void DrawMeshRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes[nodeIndex];
    const MeshDrawData* data = NodeMeshDrawData(node);
    if (device == nullptr || data == nullptr || data->m_SharedMeshData == nullptr)
        return;
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    // An empty or unresolvable sub-mesh leaves before the custom properties are applied, so it
    // does not change the properties for later draws.
    if (!FillDrawBuffersForSubMesh(*device, *data, channelMask, subMeshIndex, buffers, range, false) || range.m_IndexCount == 0)
        return;
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration,
        channelMask);
}

void ReleaseMeshRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    // An index past the end of the queue is ignored.
    if (nodeIndex >= queue.GetNodeCount())
        return;
    // Only the references held by the draw data are released; the block itself is not freed here,
    // and a node that never received data is skipped.
    if (MeshDrawData* data = static_cast<MeshDrawData*>(queue.GetNode(nodeIndex).m_CustomData))
        ReleaseMeshDrawData(*data);
}

void DrawLineGeometryRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes[nodeIndex];
    const LineGeometryRecord* record = NodeLineGeometry(node);
    if (device == nullptr || record == nullptr)
        return;
    // Line vertices are drawn with an identity world matrix, so their stored positions are taken
    // as world positions.
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    // The stride must match the format chosen in DrawLineChunk from the same flag: 100 vertices
    // take 5200 bytes with normals and tangents, and 2400 without.
    const int32_t stride = record->m_HasNormalsAndTangents ? kLineGeometryLitVertexStride : kLineGeometryVertexStride;
    const TransientGeometryDrawRange range = LineSubDraw(*record, stride);
    DrawLineChunk(*device, *record, channelMask, &range, 1);
}

void DrawLineGeometryRenderNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || list.m_Count == 0)
        return;
    // The first node decides the chunk, format and stride of the whole batch, so nothing is drawn
    // when it has no record.
    const LineGeometryRecord* first = NodeLineGeometry(nodes[list.m_Entries[0].m_NodeIndex]);
    if (first == nullptr)
        return;
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    const int32_t stride = first->m_HasNormalsAndTangents ? kLineGeometryLitVertexStride : kLineGeometryVertexStride;
    TransientGeometryDrawRange stackRanges[kLineBatchStackRanges];
    dynamic_array<TransientGeometryDrawRange> heapRanges(kMemTempAlloc);
    TransientGeometryDrawRange* ranges = stackRanges;
    // Longer lists move to a temporary heap array that is released on return. If it cannot be
    // allocated, the whole batch is dropped before any range is written.
    if (list.m_Count > kLineBatchStackRanges)
    {
        if (!heapRanges.resize_uninitialized(list.m_Count))
            return;
        ranges = heapRanges.data();
    }
    // Counts the ranges written, not the nodes visited, so the array stays packed. Four nodes
    // whose third has no record give three ranges. It reaches at least 1, because the first node's
    // record was checked above.
    int32_t count = 0;
    for (uint32_t i = 0; i < list.m_Count; ++i)
    {
        const RenderNode& node = nodes[list.m_Entries[i].m_NodeIndex];
        const LineGeometryRecord* record = NodeLineGeometry(node);
        if (record == nullptr)
            continue;
        if (node.m_RendererData.m_CustomProperties != nullptr)
            device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
        ranges[count++] = LineSubDraw(*record, stride);
    }
    // The batch costs one wait for the geometry jobs and one chunk draw, however many nodes it
    // holds.
    DrawLineChunk(*device, *first, channelMask, ranges, count);
}
