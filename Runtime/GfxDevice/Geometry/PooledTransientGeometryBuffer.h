#pragma once
// A transient geometry buffer over the device's own vertex and index buffers, for devices that
// write buffers through BeginBufferWrite/EndBufferWrite (the GL device). Mode 1 gives every
// allocation a device buffer of its own, made exactly as large as asked; mode 2 packs a frame's
// allocations one after another into device buffers whose sizes are powers of two. Buffers live
// as long as this object; per frame only the current buffer indices and byte offsets restart.
// One thread, the owner's (see TransientGeometryBuffer).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"

class GfxDevice;

class PooledTransientGeometryBuffer : public TransientGeometryBuffer
{
public:
    static constexpr int32_t kModePerAllocation = 1;
    static constexpr int32_t kModePacked = 2;

    PooledTransientGeometryBuffer(GfxDevice& device, int32_t mode, uint32_t minVertexBytes, uint32_t minIndexBytes);
    /// Deletes every device buffer it made.
    ~PooledTransientGeometryBuffer() override;

    /// See TransientGeometryBuffer.
    void AdvanceFrame(uint32_t frame) override;
    /// Main-thread chunks alternate between two lists by frame parity; render-thread chunks have
    /// a list of their own.
    TransientGeometryChunkRecord* GetChunkRecord(const TransientGeometryChunk& chunk, bool create) override;

    int32_t GetMode() const { return m_Mode; }
    /// The device buffers made so far, in the order they are used within a frame.
    size_t GetVertexBufferCount() const { return m_Vertices.m_Buffers.size(); }
    size_t GetIndexBufferCount() const { return m_Indices.m_Buffers.size(); }
    GfxBuffer* GetVertexBuffer(size_t index) const { return m_Vertices.m_Buffers[index]; }
    GfxBuffer* GetIndexBuffer(size_t index) const { return m_Indices.m_Buffers[index]; }
    /// How many device buffers were created (replacements included) since construction.
    uint64_t GetBufferCreationCount() const { return m_BufferCreations; }

protected:
    void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void* AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride) override;
    void ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;

private:
    /// One kind of memory: the buffers, the current one and the next free byte in it.
    struct Pool
    {
        dynamic_array<GfxBuffer*> m_Buffers;
        int64_t m_Current = -1;
        uint32_t m_Offset = 0;
        uint32_t m_MinBytes = 0;
        /// 1 vertices, 2 indices.
        uint32_t m_Target = 1;
        /// Writes open in the current buffer: a device maps a buffer once at a time, so a chunk
        /// opened while another is open there takes the next buffer.
        uint32_t m_OpenInCurrent = 0;
    };
    /// Where one chunk's open writes are, so a chunk released while another is open moves nothing.
    struct ChunkWrites
    {
        TransientGeometryChunkRecord m_Record;
        uint32_t m_VertexReserved = 0;
        uint32_t m_IndexReserved = 0;
        bool m_VertexOpen = false;
        bool m_IndexOpen = false;
    };

    ChunkWrites* FindChunkWrites(const TransientGeometryChunk& chunk, bool create);
    void* Allocate(Pool& pool, size_t bytes, uint32_t alignment, GfxBuffer*& outBuffer, int32_t& outOffset, uint32_t& outReserved);
    bool EnsureBuffer(Pool& pool, size_t size);
    void CloseWrite(Pool& pool, GfxBuffer* buffer, int32_t offset, uint32_t reserved, size_t written);

    GfxDevice& m_Device;
    int32_t m_Mode;
    Pool m_Vertices;
    Pool m_Indices;
    /// 0 and 1: main-thread chunks of even and odd frames; 2: render-thread chunks.
    dynamic_array<ChunkWrites> m_Records[3];
    uint64_t m_BufferCreations = 0;
};
