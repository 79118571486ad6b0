#include "Runtime/GfxDevice/threaded/ClientTransientGeometryBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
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
    chunk.m_Vertices = nullptr;
    chunk.m_Indices = nullptr;
    m_IndicesRequested = maxIndices != 0;

    bool valid = true;
    if (maxVertices != 0)
    {
        const size_t bytes = size_t(stride) * maxVertices;
        valid = m_VertexStaging.resize_uninitialized(bytes) && m_VertexStaging.data() != nullptr;
        chunk.m_Vertices = valid ? m_VertexStaging.data() : nullptr;
    }
    if (maxIndices != 0)
    {
        const bool indicesValid = m_IndexStaging.resize_uninitialized(maxIndices) && m_IndexStaging.data() != nullptr;
        chunk.m_Indices = indicesValid ? m_IndexStaging.data() : nullptr;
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
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    const bool wasValid = m_ChunkValid;
    m_ChunkValid = false;
    if (wasValid && vertexCount != 0 && (!m_IndicesRequested || indexCount != 0) && m_Client->GetCurrentQueue() != nullptr)
    {
        alignas(8) uint8_t fill[40] = {};
        memcpy(fill + 0, &m_Stride, 4);
        memcpy(fill + 4, &vertexCount, 4);
        memcpy(fill + 8, &indexCount, 4);
        memcpy(fill + 12, &m_Topology, 4);
        memcpy(fill + 16, &chunk, sizeof(TransientGeometryChunk));
        GfxCommandWriter writer(*m_Client->GetCurrentQueue());
        writer.WriteCommandId(kGfxCommandFillTransientChunk);
        writer.WriteRecord(fill, sizeof(fill), 8);
        writer.WriteStreamed(m_VertexStaging.data(), uint64_t(vertexCount) * m_Stride);
        if (indexCount != 0)
            writer.WriteStreamed(m_IndexStaging.data(), uint64_t(indexCount) * 2);
        writer.Publish();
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
    m_Client->BeforeDrawCall();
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
    if (ranges[0].m_VertexCount == 0 || m_Client->GetCurrentQueue() == nullptr)
        return;
    alignas(8) uint8_t draw[48] = {};
    memcpy(draw + 0, &wantedChannels, 4);
    memcpy(draw + 4, &availableChannels, 4);
    memcpy(draw + 8, &declaration, 8);
    memcpy(draw + 16, &chunk, sizeof(TransientGeometryChunk));
    memcpy(draw + 40, &drawCount, 8);
    GfxCommandWriter writer(*m_Client->GetCurrentQueue());
    writer.WriteCommandId(kGfxCommandDrawTransientChunk);
    writer.WriteRecord(draw, sizeof(draw), 8);
    writer.WriteBytes(ranges, drawCount * sizeof(TransientGeometryDrawRange));
    writer.Publish();
}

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

void ClientTransientGeometryBuffer::FreeStaging()
{
    m_VertexStaging.clear();
    m_VertexStaging.shrink_to_fit();
    m_IndexStaging.clear();
    m_IndexStaging.shrink_to_fit();
}
