#pragma once
// A tracing device for the batching and instancing tests: it keeps the ranges of every DrawBuffers
// call, makes a system-memory transient buffer that remembers the chunks it released (so a test
// can read what a batch wrote), and is the calling thread's device while it lives.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/DrawBuffersRange.h"
#include "Runtime/GfxDevice/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Tests/TracingGfxDevice.h"

/// What a released chunk held.
struct ReleasedTestChunk
{
    TransientGeometryChunk m_Chunk;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
};

class RememberingTransientGeometryBuffer : public SystemMemoryTransientGeometryBuffer
{
public:
    using SystemMemoryTransientGeometryBuffer::SystemMemoryTransientGeometryBuffer;
    void ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;

    std::vector<ReleasedTestChunk> m_Released;
};

class BatchingTestDevice : public TracingGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* m_IndexBuffer = nullptr;
        int32_t m_StreamCount = 0;
        std::vector<DrawBuffersRange> m_Ranges;
        VertexDeclaration* m_Declaration = nullptr;
        uint32_t m_ChannelMask = 0;
    };

    BatchingTestDevice();
    ~BatchingTestDevice() override;

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    TransientGeometryBuffer* CreateDynamicVBO() override;

    /// The transient buffer, made on first use.
    RememberingTransientGeometryBuffer& GetTransientBuffer();

    std::vector<Draw> m_Draws;
};
