// The base bodies of the device's incremental dynamic batch: one transient chunk taken at Begin,
// each mesh's re-based indices and world-space vertices written into it on the calling thread, and
// the chunk drawn with the identity world matrix at End. Sprites come in runs that share a vertex
// shape and are written in one pass (DynamicBatchSpriteRun). A mesh's vertices are transformed with
// those of the meshes after it, a run at a time (sprites come four vertices each, too few to carry
// the transform's set-up alone): each mesh's transform is queued with a copy of its matrix, and
// the queue goes out when it is full and at End. The queue is the calling thread's: a batch is
// begun, filled and ended on one thread, and its callers keep the vertex data alive until End (the
// render nodes that hold it are cleaned up after the draw).
#include "Runtime/GfxDevice/Batching/DeviceDynamicBatch.h"

#include <chrono>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
constexpr uint32_t kQueuedBatchTransforms = 32;

// The transforms of the calling thread's open batch not yet run; `device` is the batch's.
struct QueuedBatchTransforms
{
    const GfxDevice* device = nullptr;
    uint32_t count = 0;
    Matrix4x4f matrices[kQueuedBatchTransforms];
    BatchVertexTransform transforms[kQueuedBatchTransforms];
};
thread_local QueuedBatchTransforms t_QueuedBatchTransforms;

void RunQueuedBatchTransforms()
{
    QueuedBatchTransforms& queue = t_QueuedBatchTransforms;
    TransformBatchVertexRun(queue.transforms, queue.count);
    queue.count = 0;
    queue.device = nullptr;
}

void QueueBatchTransform(const GfxDevice& device, uint8_t* destination, const Matrix4x4f& matrix,
    const MeshVertexDataInfo& vertexData, uint32_t firstVertex, uint32_t vertexCount, const DeviceDynamicBatch& batch,
    uint32_t flags, uint32_t color)
{
    QueuedBatchTransforms& queue = t_QueuedBatchTransforms;
    if (queue.count == kQueuedBatchTransforms || (queue.device != nullptr && queue.device != &device))
        RunQueuedBatchTransforms();
    const uint32_t at = queue.count++;
    queue.device = &device;
    queue.matrices[at] = matrix;
    BatchVertexTransform& transform = queue.transforms[at];
    FillBatchVertexTransform(transform, vertexData, firstVertex, vertexCount, batch.m_VertexChannelMask);
    transform.m_Destination = destination;
    transform.m_WorldMatrix = &queue.matrices[at];
    transform.m_Flags = flags;
    transform.m_Color = color;
    transform.m_OutputStride = batch.m_Stride;
}

// Elapsed real time, from a clock that never jumps.
int64_t GetWallClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t CountBatchPrimitives(int32_t topology, uint32_t indices)
{
    switch (topology)
    {
    case kMeshTopologyTriangles:
    case kMeshTopologyQuads:
        return indices / 3;
    case kMeshTopologyTriangleStrip:
        return indices >= 2 ? indices - 2 : 0;
    case kMeshTopologyLines:
        return indices / 2;
    case kMeshTopologyLineStrip:
        return indices >= 1 ? indices - 1 : 0;
    default:
        return indices;
    }
}
} // namespace

bool GfxDevice::BeginDynamicBatching(uint32_t drawChannelMask, uint32_t vertexChannelMask, uint32_t stride,
    VertexDeclaration* declaration, uint32_t maxVertices, uint32_t maxIndices, int32_t topology)
{
    DeviceDynamicBatch& batch = m_DynamicBatch;
    // What an earlier batch left queued without an End would write into a chunk it gave up.
    if (t_QueuedBatchTransforms.device == this)
    {
        t_QueuedBatchTransforms.count = 0;
        t_QueuedBatchTransforms.device = nullptr;
    }
    batch = DeviceDynamicBatch();
    batch.m_StartTime = GetWallClockNanoseconds();
    batch.m_DrawChannelMask = drawChannelMask;
    batch.m_VertexChannelMask = vertexChannelMask;
    batch.m_Stride = stride;
    batch.m_Declaration = declaration;
    batch.m_Topology = topology;
    batch.m_MaxVertices = maxVertices;
    batch.m_MaxIndices = topology == kMeshTopologyQuads ? maxIndices / 4 * 6 : maxIndices;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*this);
    const int32_t chunkTopology = topology == kMeshTopologyQuads ? kMeshTopologyTriangles : topology;
    if (buffer == nullptr || !buffer->GetChunk(stride, maxVertices, batch.m_MaxIndices, chunkTopology, batch.m_Chunk))
        return false;
    batch.m_Active = batch.m_Chunk.m_Vertices != nullptr && (batch.m_MaxIndices == 0 || batch.m_Chunk.m_Indices != nullptr);
    if (!batch.m_Active)
    {
        buffer->ReleaseChunk(batch.m_Chunk, 0, 0);
        batch.m_Chunk = TransientGeometryChunk();
        return false;
    }
    batch.m_VertexCursor = static_cast<uint8_t*>(batch.m_Chunk.m_Vertices);
    batch.m_IndexCursor = batch.m_Chunk.m_Indices;
    return true;
}

namespace
{
// One mesh's indices re-based into the chunk and its place taken (cursors and totals advanced);
// false, and nothing written, when the chunk has no room for it.
bool AppendBatchMesh(DeviceDynamicBatch& batch, const uint16_t* indices, uint32_t indexCount, uint32_t firstVertex,
    uint32_t vertexCount)
{
    const bool quads = batch.m_Topology == kMeshTopologyQuads;
    const bool strips = batch.m_Topology == kMeshTopologyTriangleStrip;
    // Strips join only onto indices already written, whatever vertices came before them.
    const bool firstInBatch = batch.m_IndexTotal == 0;
    const uint32_t batchedIndices = GetBatchedIndexCount(batch.m_Topology, indexCount, firstInBatch);
    // The chunk holds what Begin asked for; a mesh that would write past it is left out.
    if (batch.m_VertexTotal + vertexCount > batch.m_MaxVertices || batch.m_IndexTotal + batchedIndices > batch.m_MaxIndices)
        return false;
    uint32_t written = 0;
    if (quads)
    {
        // Converted straight into the chunk, then re-based where they lie.
        const uint32_t converted = ConvertQuadIndicesToTriangles(batch.m_IndexCursor, indices, indexCount);
        written = CopyIndicesWithBaseVertex(batch.m_IndexCursor, batch.m_IndexCursor, 0, converted, firstVertex,
            batch.m_VertexTotal, false, firstInBatch);
    }
    else
        written = CopyIndicesWithBaseVertex(batch.m_IndexCursor, indices, 0, indexCount, firstVertex, batch.m_VertexTotal,
            strips, firstInBatch);
    batch.m_IndexCursor += written;
    batch.m_VertexCursor += static_cast<size_t>(vertexCount) * batch.m_Stride;
    batch.m_VertexTotal += vertexCount;
    batch.m_IndexTotal += written;
    ++batch.m_MeshCount;
    return true;
}
} // namespace

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const MeshVertexDataInfo& vertexData, uint32_t firstVertex,
    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t transformFlags, uint32_t transformColor)
{
    DeviceDynamicBatch& batch = m_DynamicBatch;
    if (!batch.m_Active)
        return;
    uint8_t* destination = batch.m_VertexCursor;
    if (!AppendBatchMesh(batch, indices, indexCount, firstVertex, vertexCount))
        return;
    if (vertexCount != 0)
        QueueBatchTransform(*this, destination, matrix, vertexData, firstVertex, vertexCount, batch, transformFlags,
            transformColor);
}

void GfxDevice::DynamicBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count)
{
    DeviceDynamicBatch& batch = m_DynamicBatch;
    if (!batch.m_Active || sprites == nullptr || count == 0)
        return;
    uint64_t vertices = 0;
    uint64_t indices = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        vertices += sprites[i].m_VertexCount;
        indices += sprites[i].m_IndexCount;
    }
    // The vertices go out at the chunk's stride, whatever the caller's shape says.
    BatchSpriteShape runShape = shape;
    runShape.m_OutputStride = batch.m_Stride;
    // A triangle list keeps its indices as they are, so a run with room for all of it goes in
    // one pass; otherwise each sprite is taken or left out as DynamicBatchMesh would.
    if (batch.m_Topology != kMeshTopologyTriangles || batch.m_VertexTotal + vertices > batch.m_MaxVertices ||
        batch.m_IndexTotal + indices > batch.m_MaxIndices)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* destination = batch.m_VertexCursor;
            if (AppendBatchMesh(batch, sprites[i].m_Indices, sprites[i].m_IndexCount, 0, sprites[i].m_VertexCount))
                TransformBatchSpriteRun(runShape, sprites + i, 1, destination);
        }
        return;
    }
    // The room check keeps every re-based index below the chunk's vertex count.
    uint16_t* out = batch.m_IndexCursor;
    uint32_t base = batch.m_VertexTotal;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint16_t* from = sprites[i].m_Indices;
        const uint32_t indexCount = sprites[i].m_IndexCount;
        // A sprite's quad, the usual case, in two loads, one add of the eight 16-bit lanes and
        // two stores: each lane wraps as the 16-bit sum of the scalar form does.
        if (indexCount == 6)
        {
            const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(base));
            const __m128i head = _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)), offset);
            int32_t tailWord;
            std::memcpy(&tailWord, from + 4, sizeof(tailWord));
            const __m128i tail = _mm_add_epi16(_mm_cvtsi32_si128(tailWord), offset);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), head);
            tailWord = _mm_cvtsi128_si32(tail);
            std::memcpy(out + 4, &tailWord, sizeof(tailWord));
        }
        else
            for (uint32_t j = 0; j < indexCount; ++j)
                out[j] = static_cast<uint16_t>(from[j] + base);
        out += indexCount;
        base += sprites[i].m_VertexCount;
    }
    TransformBatchSpriteRun(runShape, sprites, count, batch.m_VertexCursor);
    batch.m_IndexCursor = out;
    batch.m_VertexCursor += static_cast<size_t>(vertices) * batch.m_Stride;
    batch.m_VertexTotal += static_cast<uint32_t>(vertices);
    batch.m_IndexTotal += static_cast<uint32_t>(indices);
    batch.m_MeshCount += count;
}

void GfxDevice::EndDynamicBatching(int32_t transformType)
{
    DeviceDynamicBatch& batch = m_DynamicBatch;
    if (!batch.m_Active)
        return;
    if (t_QueuedBatchTransforms.device == this)
        RunQueuedBatchTransforms();
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*this);
    buffer->ReleaseChunk(batch.m_Chunk, batch.m_VertexTotal, batch.m_IndexTotal);
    const int64_t primitives = CountBatchPrimitives(batch.m_Topology, batch.m_IndexTotal);
    // An empty batch, or one too short for a single primitive (two vertices of a triangle), draws
    // nothing.
    if (batch.m_VertexTotal == 0 || primitives == 0)
    {
        batch.m_Chunk = TransientGeometryChunk();
        batch.m_Active = false;
        return;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    buffer->DrawChunk(batch.m_Chunk, batch.m_DrawChannelMask, batch.m_VertexChannelMask, batch.m_Declaration, nullptr, 0);
    batch.m_Chunk = TransientGeometryChunk();
    if (m_FrameStats.IsTiming())
    {
        GfxDeviceStatCounters& counters = m_FrameStats.GetCounters();
        counters.m_Batches += 1;
        counters.m_DynamicBatchedDrawCalls += static_cast<int32_t>(batch.m_MeshCount);
        counters.m_BatchedTriangles += primitives;
        counters.m_BatchedVertices += batch.m_VertexTotal;
        counters.m_DynamicBatchingTime += GetWallClockNanoseconds() - batch.m_StartTime;
    }
    batch.m_Active = false;
}
