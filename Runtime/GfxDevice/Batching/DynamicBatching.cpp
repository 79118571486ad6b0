// Dynamic batches: the meshes of a run are copied into job records on the rendering thread (world
// matrix, vertex source, index pointer), job workers write their world-space vertices and re-based
// indices into one transient chunk, and the chunk is drawn with the identity world matrix. A
// record holds at most 64 meshes and is closed once it has max(4000, 32000 / workers) indices, so
// every worker gets a share of a large batch; strips are joined across meshes and so stay in one
// record. The records of a block of entries are one temporary allocation that the geometry jobs
// own from the moment they are handed it: the combine job frees it once every record has run (or
// at once when nothing was scheduled), and drops the block's references to its meshes then, so a
// mesh outlives every job that reads it.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kBatchChannelNormalBit = 1u << 1;
constexpr uint32_t kBatchChannelColorBit = 1u << 2;
constexpr uint32_t kBatchChannelTexCoord0Bit = 1u << 3;
constexpr uint32_t kBatchChannelTangentBit = 1u << 7;
// The channels a batch may synthesise when the shader reads them, a mesh lacks them and the
// device's capabilities name them among its default streams.
constexpr uint32_t kBatchSynthesizableChannels =
    kBatchChannelNormalBit | kBatchChannelColorBit | kBatchChannelTexCoord0Bit | kBatchChannelTangentBit;

struct DynamicBatchMeshRecord
{
    uint32_t m_Flags = 0;
    Matrix4x4f m_WorldMatrix;
    MeshVertexDataInfo m_Source;
    /// Null when the sub-mesh's first index lies beyond the mesh's index data.
    const uint16_t* m_Indices = nullptr;
    uint32_t m_FirstVertex = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_BatchedIndexCount = 0;
};

struct DynamicBatchJobRecord
{
    /// Vertices and indices of the batch before this record's.
    uint32_t m_BaseVertex = 0;
    uint32_t m_FirstIndex = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_IntersectionMask = 0;
    uint32_t m_FirstMesh = 0;
    uint32_t m_MeshCount = 0;
    uint32_t m_Stride = 0;
    int32_t m_Topology = 0;
};

// One temporary allocation: the geometry-job records first (the jobs are handed that array, so it
// is also the block's address), then the batch's records and its mesh records.
struct DynamicBatchJobBlock
{
    TransientGeometryJobData m_Jobs[kDynamicBatchItemsPerBlock];
    DynamicBatchJobRecord m_Records[kDynamicBatchItemsPerBlock];
    DynamicBatchMeshRecord m_Meshes[kDynamicBatchItemsPerBlock];
    /// The distinct meshes the records read, each retained once, and how to release them.
    SharedMeshData* m_HeldMeshes[kDynamicBatchItemsPerBlock];
    uint32_t m_HeldMeshCount = 0;
    void (*m_ReleaseMesh)(SharedMeshData& mesh) = nullptr;
};

void DynamicBatchJob(void* userData, uint32_t recordIndex)
{
    const DynamicBatchJobBlock& block = *static_cast<const DynamicBatchJobBlock*>(userData);
    const DynamicBatchJobRecord& record = block.m_Records[recordIndex];
    const TransientGeometryJobData& output = block.m_Jobs[recordIndex];
    if (output.m_VertexOutput == nullptr || output.m_IndexOutput == nullptr || record.m_MeshCount == 0)
        return;
    const bool quads = record.m_Topology == kMeshTopologyQuads;
    const bool strips = record.m_Topology == kMeshTopologyTriangleStrip;
    uint8_t* vertices = static_cast<uint8_t*>(output.m_VertexOutput);
    uint16_t* indices = output.m_IndexOutput;
    uint32_t baseVertex = record.m_BaseVertex;
    for (uint32_t m = 0; m < record.m_MeshCount; ++m)
    {
        const DynamicBatchMeshRecord& mesh = block.m_Meshes[record.m_FirstMesh + m];
        // The same rule the batch was sized by: strips join onto indices written before.
        const bool firstInBatch = record.m_FirstIndex + static_cast<uint32_t>(indices - output.m_IndexOutput) == 0;
        uint32_t written = 0;
        if (mesh.m_Indices == nullptr)
        {
            // Degenerate triangles keep the batch's index count without drawing this mesh.
            std::fill_n(indices, mesh.m_BatchedIndexCount, static_cast<uint16_t>(baseVertex));
            written = mesh.m_BatchedIndexCount;
        }
        else if (quads)
        {
            // Converted straight into the chunk, then re-based where they lie.
            const uint32_t converted = ConvertQuadIndicesToTriangles(indices, mesh.m_Indices, mesh.m_IndexCount);
            written = CopyIndicesWithBaseVertex(indices, indices, 0, converted, mesh.m_FirstVertex, baseVertex, false,
                firstInBatch);
        }
        else
            written = CopyIndicesWithBaseVertex(indices, mesh.m_Indices, 0, mesh.m_IndexCount, mesh.m_FirstVertex,
                baseVertex, strips, firstInBatch);
        indices += written;
        TransformBatchVertices(vertices, mesh.m_WorldMatrix, mesh.m_Source, mesh.m_FirstVertex, mesh.m_VertexCount,
            record.m_IntersectionMask, mesh.m_Flags, 0, record.m_Stride);
        vertices += static_cast<size_t>(mesh.m_VertexCount) * record.m_Stride;
        baseVertex += mesh.m_VertexCount;
    }
}

void FreeBatchJobRecords(void* userData)
{
    if (userData == nullptr)
        return;
    auto* block = static_cast<DynamicBatchJobBlock*>(userData);
    for (uint32_t m = 0; m < block->m_HeldMeshCount; ++m)
        block->m_ReleaseMesh(*block->m_HeldMeshes[m]);
    block->~DynamicBatchJobBlock();
    FreeMemory(block, kMemTempJobAlloc);
}

uint32_t GetBatchTransformFlags(const RenderNode& node, uint32_t channelMask, uint32_t synthesisMask)
{
    uint32_t flags = 0;
    flags |= (synthesisMask & kBatchChannelNormalBit) != 0 ? kBatchSynthesizeNormals : 0u;
    flags |= (synthesisMask & kBatchChannelColorBit) != 0 ? kBatchSynthesizeColor : 0u;
    flags |= (synthesisMask & kBatchChannelTexCoord0Bit) != 0 ? kBatchSynthesizeTexCoord0 : 0u;
    flags |= (synthesisMask & kBatchChannelTangentBit) != 0 ? kBatchSynthesizeTangents : 0u;
    if ((node.m_RendererData.m_TransformType & kTransformTypeNonUniformScale) != 0 && (channelMask & kBatchChannelNormalBit) != 0)
        flags |= kBatchRenormalizeNormals;
    return flags;
}

// Hands the block's records to the device's geometry jobs, which share one transient chunk among
// them, and draws the chunk. From the call on the block is theirs: their combine function frees it,
// whether they schedule the records now, later or never, so it is not touched here again. A chunk
// that got no memory (or is filled later) draws nothing.
void SubmitDynamicBatch(GfxDevice& device, DynamicBatchJobBlock* block, uint32_t recordCount, uint32_t vertexTotal,
    uint32_t indexTotal, const RenderNode& firstNode, uint32_t channelMask, uint32_t intersectionMask,
    VertexDeclaration* declaration, uint32_t stride, int32_t topology)
{
    for (uint32_t r = 0; r < recordCount; ++r)
    {
        TransientGeometryJobData& job = block->m_Jobs[r];
        job.m_VertexStride = stride;
        job.m_VertexCount = r + 1 < recordCount ? block->m_Records[r + 1].m_BaseVertex - block->m_Records[r].m_BaseVertex
                                                : vertexTotal - block->m_Records[r].m_BaseVertex;
        job.m_IndexCount = block->m_Records[r].m_IndexCount;
    }
    const int32_t chunkTopology = topology == kMeshTopologyQuads ? kMeshTopologyTriangles : topology;
    TransientGeometryChunk chunk;
    device.ScheduleDynamicVBOGeometryJobs(DynamicBatchJob, FreeBatchJobRecords, nullptr, block->m_Jobs, recordCount,
        chunkTopology, &chunk);
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    // The jobs may still be writing: the device waits for them and closes the chunk first. A device
    // that draws at once (GL) would otherwise draw what the buffer held before, the meshes where
    // they stood a frame earlier.
    device.SyncAllGeometryJobs();
    if (firstNode.m_RendererData.m_CustomProperties != nullptr)
        device.ApplySharedPropertiesToCurrentProgram(*firstNode.m_RendererData.m_CustomProperties);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
    TransientGeometryDrawRange range;
    range.m_Stride = static_cast<int32_t>(stride);
    range.m_VertexCount = static_cast<int32_t>(vertexTotal);
    range.m_IndexCount = static_cast<int32_t>(indexTotal);
    if (buffer != nullptr)
        buffer->DrawChunk(chunk, channelMask, intersectionMask, declaration, &range, 1);
}
} // namespace

uint32_t GetDynamicBatchIndicesPerJob(int32_t workerCount)
{
    const uint32_t share = workerCount > 0 ? kDynamicBatchMaxIndices / static_cast<uint32_t>(workerCount) : kDynamicBatchMaxIndices;
    return std::max(4000u, share);
}

void FillBatchVertexTransform(BatchVertexTransform& out, const MeshVertexDataInfo& vertexData, uint32_t firstVertex,
    uint32_t vertexCount, uint32_t channelMask)
{
    const ChannelInfo* channels = vertexData.m_Channels.channels;
    const uint32_t positionStream = channels[0].stream & 3u;
    const uint32_t stride = vertexData.m_StreamStrides[positionStream];
    out.m_VertexCount = vertexCount;
    out.m_Positions = vertexData.m_Data + vertexData.m_StreamOffsets[positionStream] +
        static_cast<size_t>(firstVertex) * stride + channels[0].offset;
    out.m_PositionStride = stride;
    out.m_NormalOffset = (channelMask & kBatchChannelNormalBit) != 0 && channels[1].dimension != 0
        ? static_cast<int32_t>(channels[1].offset) - channels[0].offset : -1;
    out.m_TangentOffset = (channelMask & kBatchChannelTangentBit) != 0 && channels[7].dimension != 0
        ? static_cast<int32_t>(channels[7].offset) - channels[0].offset : -1;
    out.m_CopiedBlock = nullptr;
    out.m_CopiedBlockSize = 0;
    out.m_CopiedBlockStride = 0;
    out.m_CopiedColorSize = 0;
    for (int channel = 2; channel <= 6; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0 || channels[channel].dimension == 0)
            continue;
        const uint32_t size = GetVertexFormatSize(channels[channel].format) * channels[channel].dimension;
        if (out.m_CopiedBlock == nullptr)
        {
            const uint32_t stream = channels[channel].stream & 3u;
            out.m_CopiedBlockStride = vertexData.m_StreamStrides[stream];
            out.m_CopiedBlock = vertexData.m_Data + vertexData.m_StreamOffsets[stream] +
                static_cast<size_t>(firstVertex) * out.m_CopiedBlockStride + channels[channel].offset;
        }
        out.m_CopiedBlockSize += size;
        if (channel == 2)
            out.m_CopiedColorSize = size;
    }
}

uint32_t TransformBatchVertices(void* destination, const Matrix4x4f& worldMatrix, const MeshVertexDataInfo& vertexData,
    uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, uint32_t flags, uint32_t color, uint32_t outputStride)
{
    const MeshDrawServices* services = GetMeshDrawServices();
    if (services == nullptr || vertexCount == 0)
        return 0;
    BatchVertexTransform transform;
    FillBatchVertexTransform(transform, vertexData, firstVertex, vertexCount, channelMask);
    transform.m_Destination = destination;
    transform.m_WorldMatrix = &worldMatrix;
    transform.m_Flags = flags;
    transform.m_Color = color;
    transform.m_OutputStride = outputStride;
    return services->m_TransformVertices(transform);
}

void FillBatchSpriteShape(BatchSpriteShape& shape, BatchSpriteSourceOffsets& offsets, const MeshVertexDataInfo& vertexData,
    uint32_t channelMask, uint32_t flags, uint32_t outputStride)
{
    BatchVertexTransform transform;
    FillBatchVertexTransform(transform, vertexData, 0, 0, channelMask);
    constexpr uint32_t kShapeFlags = kBatchSynthesizeNormals | kBatchSynthesizeColor | kBatchSynthesizeTexCoord0 |
        kBatchSynthesizeTangents;
    shape.m_PositionStride = transform.m_PositionStride;
    shape.m_NormalOffset = transform.m_NormalOffset;
    shape.m_TangentOffset = transform.m_TangentOffset;
    shape.m_CopiedBlockSize = transform.m_CopiedBlockSize;
    shape.m_CopiedBlockStride = transform.m_CopiedBlockStride;
    shape.m_CopiedColorSize = transform.m_CopiedColorSize;
    shape.m_Flags = flags & kShapeFlags;
    shape.m_OutputStride = outputStride;
    offsets.m_Positions = size_t(transform.m_Positions - vertexData.m_Data);
    offsets.m_CopiedBlock = transform.m_CopiedBlock != nullptr ? transform.m_CopiedBlock - vertexData.m_Data : -1;
}

uint32_t TransformBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count,
    void* destination)
{
    const MeshDrawServices* services = GetMeshDrawServices();
    if (services == nullptr || count == 0)
        return 0;
    if (services->m_TransformSpriteRun != nullptr)
        return services->m_TransformSpriteRun(shape, sprites, count, destination);
    uint32_t written = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i)
    {
        const DynamicBatchSprite& sprite = sprites[i];
        const BatchVertexTransform transform = GetSpriteBatchVertexTransform(shape, sprite, out);
        if (sprite.m_VertexCount != 0 && sprite.m_WorldMatrix != nullptr && sprite.m_Positions != nullptr)
            written += services->m_TransformVertices(transform);
        out += size_t(sprite.m_VertexCount) * shape.m_OutputStride;
    }
    return written;
}

uint32_t TransformBatchVertexRun(const BatchVertexTransform* transforms, uint32_t count)
{
    const MeshDrawServices* services = GetMeshDrawServices();
    if (services == nullptr || count == 0)
        return 0;
    if (services->m_TransformVertexRun != nullptr)
        return services->m_TransformVertexRun(transforms, count);
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i)
        written += transforms[i].m_VertexCount != 0 ? services->m_TransformVertices(transforms[i]) : 0;
    return written;
}

void DrawDynamicBatchWithJobs(const RenderNode* nodes, const RenderNodeQueueEntry* entries, uint32_t count,
    uint32_t channelMask, uint32_t intersectionMask, const BatchChannelFormats& formats, int32_t topology)
{
    GfxDevice* device = GetGfxDevice();
    const MeshDrawServices* services = GetMeshDrawServices();
    if (device == nullptr || services == nullptr || count == 0)
        return;
    device->NotifyMeshDraw(2, nullptr, nullptr, 0);

    // Only what the device can give a default for is made up for the meshes that lack it.
    const uint32_t synthesisMask =
        channelMask & kBatchSynthesizableChannels & GetGpuCapabilities().defaultStreamChannels & ~intersectionMask;
    VertexChannelLayout outputLayout;
    const uint32_t stride = services->m_GetBatchOutputLayout(intersectionMask, formats, synthesisMask, outputLayout);
    VertexDeclaration* declaration = services->m_GetDeclaration(outputLayout);
    const uint32_t indicesPerJob = GetDynamicBatchIndicesPerJob(GetJobQueueWorkerCount());
    const bool strips = topology == kMeshTopologyTriangleStrip;

    uint32_t position = 0;
    while (position < count)
    {
        const uint32_t blockEnd = std::min(position + kDynamicBatchItemsPerBlock, count);
        auto* block = static_cast<DynamicBatchJobBlock*>(
            AllocateMemory(sizeof(DynamicBatchJobBlock), alignof(DynamicBatchJobBlock), kMemTempJobAlloc));
        new (block) DynamicBatchJobBlock();
        block->m_ReleaseMesh = services->m_Release;
        uint32_t recordCount = 0;
        uint32_t meshCount = 0;
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        DynamicBatchJobRecord* open = nullptr;
        const RenderNode& firstNode = nodes[entries[position].m_NodeIndex];
        while (position < blockEnd)
        {
            const RenderNode& node = nodes[entries[position].m_NodeIndex];
            SharedMeshData& mesh = *node.m_Mesh.m_SharedMeshData;
            uint32_t subMeshCount = 0;
            const MeshSubMeshInfo* subMeshes = services->m_GetSubMeshes(mesh, subMeshCount);
            const MeshSubMeshInfo& subMesh = subMeshes[ClampSubMeshIndex(static_cast<int32_t>(entries[position].m_SubMeshIndex), subMeshCount)];
            const uint32_t batched = GetBatchedIndexCount(topology, subMesh.m_IndexCount, indexTotal == 0);
            if (open != nullptr && indexTotal + batched >= kDynamicBatchMaxIndices)
                break;
            if (open == nullptr)
            {
                open = &block->m_Records[recordCount++];
                open->m_BaseVertex = vertexTotal;
                open->m_FirstIndex = indexTotal;
                open->m_IntersectionMask = intersectionMask;
                open->m_FirstMesh = meshCount;
                open->m_Stride = stride;
                open->m_Topology = topology;
            }
            DynamicBatchMeshRecord& record = block->m_Meshes[meshCount++];
            record.m_WorldMatrix = node.m_RendererData.m_WorldMatrix;
            record.m_Source = *services->m_GetVertexData(mesh);
            record.m_Flags = GetBatchTransformFlags(node, channelMask, synthesisMask);
            size_t indexBytes = 0;
            const uint16_t* indexData = services->m_GetIndexData(mesh, indexBytes);
            record.m_Indices = indexData != nullptr && subMesh.m_FirstIndexByte + 2ull * subMesh.m_IndexCount <= indexBytes
                ? indexData + subMesh.m_FirstIndexByte / 2 : nullptr;
            record.m_FirstVertex = subMesh.m_FirstVertex;
            record.m_VertexCount = subMesh.m_VertexCount;
            record.m_IndexCount = subMesh.m_IndexCount;
            record.m_BatchedIndexCount = batched;
            SharedMeshData** heldEnd = block->m_HeldMeshes + block->m_HeldMeshCount;
            if (std::find(block->m_HeldMeshes, heldEnd, &mesh) == heldEnd)
            {
                services->m_Retain(mesh);
                block->m_HeldMeshes[block->m_HeldMeshCount++] = &mesh;
            }
            ++open->m_MeshCount;
            open->m_IndexCount += batched;
            indexTotal += batched;
            vertexTotal += subMesh.m_VertexCount;
            ++position;
            if (open->m_IndexCount >= indicesPerJob || open->m_MeshCount == kDynamicBatchMeshesPerJob)
            {
                open = nullptr;
                if (strips)
                    break;
            }
        }
        SubmitDynamicBatch(*device, block, recordCount, vertexTotal, indexTotal, firstNode, channelMask,
            intersectionMask, declaration, stride, topology);
    }

    device->NotifyMeshDraw(0, nullptr, nullptr, 0);
}
