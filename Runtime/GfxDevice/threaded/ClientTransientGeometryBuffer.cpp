/*
 * Records transient geometry for a client that serialises, and forwards the calls to the executing
 * device's buffer otherwise. When recording, GetChunk lends out staging memory, ReleaseChunk
 * streams the written part as a fill command and frees the staging, and DrawChunk records a draw
 * that carries the chunk handle. The calls depend on that order, because GetChunk sets the stride
 * and topology, and ReleaseChunk the counts, that the later steps read.
 */
#include "Runtime/GfxDevice/threaded/ClientTransientGeometryBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/threaded/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/RecordingGfxDevice.h"

namespace
{
// The executing device's own buffer, for a client that does not serialise.
TransientGeometryBuffer* ExecutingTransientGeometryBuffer()
{
    GfxDevice* executing = GetExecutingGfxDevice();
    return executing != nullptr ? GetDeviceTransientGeometryBuffer(*executing) : nullptr;
}
} // namespace

ClientTransientGeometryBuffer::ClientTransientGeometryBuffer(RecordingGfxDevice& client)
    : m_Client(&client), m_OwnerThread(CurrentThread::GetID())
{
}

ClientTransientGeometryBuffer::~ClientTransientGeometryBuffer() = default;

bool ClientTransientGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
    TransientGeometryChunk& chunk)
{
    if (!m_Client->IsSerializing())
    {
        TransientGeometryBuffer* real = ExecutingTransientGeometryBuffer();
        return real != nullptr && real->GetChunk(stride, maxVertices, maxIndices, topology, chunk);
    }
    m_Stride = stride;
    m_Topology = topology;
    if (!IsChunkValid(*this, chunk))
        StampChunk(chunk, *this);
    // Cleared up front, so a zero count or a failed allocation leaves a null pointer, not one from
    // earlier use.
    chunk.m_Vertices = nullptr;
    chunk.m_Indices = nullptr;
    m_IndicesRequested = maxIndices != 0;

    bool valid = true;
    if (maxVertices != 0)
    {
        // Widened before multiplying, so a large stride times count does not wrap at 32 bits where
        // size_t is wider.
        const size_t bytes = size_t(stride) * maxVertices;
        valid = m_VertexStaging.resize_uninitialized(bytes) && m_VertexStaging.data() != nullptr;
        chunk.m_Vertices = valid ? m_VertexStaging.data() : nullptr;
    }
    if (maxIndices != 0)
    {
        const bool indicesValid = m_IndexStaging.resize_uninitialized(maxIndices) && m_IndexStaging.data() != nullptr;
        chunk.m_Indices = indicesValid ? m_IndexStaging.data() : nullptr;
        // One failed allocation fails the chunk, even if the other pointer is set, so callers must
        // go by the result.
        valid = valid && indicesValid;
    }
    m_ChunkValid = valid;
    return valid;
}

void ClientTransientGeometryBuffer::ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client->IsSerializing())
    {
        if (TransientGeometryBuffer* real = ExecutingTransientGeometryBuffer())
            real->ReleaseChunk(chunk, vertexCount, indexCount);
        return;
    }
    const bool wasValid = m_ChunkValid;
    // The reservation is recovered from the staging size, for example 48 bytes / stride 12 = 4
    // vertices. The zero check avoids dividing by a stride of 0.
    if (wasValid)
        ClampReleasedCounts(m_Stride != 0 ? uint32_t(m_VertexStaging.size() / m_Stride) : 0, uint32_t(m_IndexStaging.size()),
            vertexCount, indexCount);
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    // Cleared so that releasing again without a new GetChunk records no second fill.
    m_ChunkValid = false;
    if (wasValid && vertexCount != 0 && (!m_IndicesRequested || indexCount != 0) && m_Client->GetCurrentQueue() != nullptr)
    {
        GfxFillTransientChunkPayload p;
        p.fill.Set(0, m_Stride);
        p.fill.Set(4, vertexCount);
        p.fill.Set(8, indexCount);
        p.fill.Set(12, m_Topology);
        static_assert(sizeof(TransientGeometryChunk) <= 24, "the chunk fits its place in the fill record");
        // The handle sits at bytes 16 to 39, behind four 4-byte values.
        memcpy(p.fill.bytes + 16, &chunk, sizeof(TransientGeometryChunk));
        // The payload only points at the staging, so the command must be written before
        // FreeStaging runs.
        p.vertices = m_VertexStaging.data();
        p.indices = m_IndexStaging.data();
        WriteClientCommand(m_Client->GetCurrentQueue(), p).Publish();
    }
    FreeStaging();
}

void ClientTransientGeometryBuffer::DrawChunk(const TransientGeometryChunk& chunk, uint32_t wantedChannels,
    uint32_t availableChannels, VertexDeclaration* declaration, const TransientGeometryDrawRange* ranges, int32_t rangeCount)
{
    if (!m_Client->IsSerializing())
    {
        GfxDevice* executing = GetExecutingGfxDevice();
        TransientGeometryBuffer* real = ExecutingTransientGeometryBuffer();
        if (executing != nullptr && real != nullptr)
            real->DrawChunk(chunk, wantedChannels, availableChannels,
                RecordingGfxDevice::GetRealVertexDeclaration(declaration, *executing), ranges, rangeCount);
        return;
    }
    // Runs ahead of the early return below, so also for a draw that is then dropped.
    m_Client->BeforeDrawCall();
    // Declared at function level because ranges may point to it until the command is written.
    TransientGeometryDrawRange whole;
    uint64_t drawCount = rangeCount > 0 ? uint64_t(rangeCount) : 0;
    if (drawCount == 0 || ranges == nullptr)
    {
        whole.m_Stride = int32_t(m_Stride);
        whole.m_VertexCount = int32_t(m_VertexCount);
        whole.m_IndexCount = int32_t(m_IndexCount);
        ranges = &whole;
        drawCount = 1;
    }
    // A whole draw of a chunk released with no vertices ends here.
    if (ranges[0].m_VertexCount == 0 || m_Client->GetCurrentQueue() == nullptr)
        return;
    static_assert(sizeof(TransientGeometryDrawRange) == 20, "draw ranges travel as 20-byte records");
    GfxDrawTransientChunkPayload p;
    p.draw.Set(0, wantedChannels);
    p.draw.Set(4, availableChannels);
    // The client's declaration is recorded as it is; the forwarding path above resolves it to the
    // real one instead.
    p.draw.Set(8, declaration);
    memcpy(p.draw.bytes + 16, &chunk, sizeof(TransientGeometryChunk));
    p.draw.Set(40, drawCount);
    p.items = ranges;
    WriteClientCommand(m_Client->GetCurrentQueue(), p).Publish();
}

// While recording, GetChunk takes memory from the staging arrays and does not use these allocation
// hooks.
void* ClientTransientGeometryBuffer::AllocateVertexMemory(size_t, const TransientGeometryChunk&)
{
    return nullptr;
}

void* ClientTransientGeometryBuffer::AllocateIndexMemory(size_t, const TransientGeometryChunk&)
{
    return nullptr;
}

void ClientTransientGeometryBuffer::DrawChunkImpl(const TransientGeometryChunk&, uint32_t, uint32_t, VertexDeclaration*,
    const DrawBuffersRange*, int32_t, int32_t)
{
}

void ClientTransientGeometryBuffer::ReleaseChunkImpl(const TransientGeometryChunk&, uint32_t, uint32_t)
{
}

// clear only drops the size; shrink_to_fit is there to give the memory back, so the next GetChunk
// allocates anew.
void ClientTransientGeometryBuffer::FreeStaging()
{
    m_VertexStaging.clear();
    m_VertexStaging.shrink_to_fit();
    m_IndexStaging.clear();
    m_IndexStaging.shrink_to_fit();
}
