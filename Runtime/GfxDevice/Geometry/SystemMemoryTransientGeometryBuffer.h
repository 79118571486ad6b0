#pragma once
// The transient geometry buffer of a device without GPU memory (the null device): every chunk id
// keeps a block of ordinary memory that its chunks are written into, reused from frame to frame
// and freed with the buffer. A draw hands the device its ranges without vertex streams, since no
// device buffer holds the data. One thread, the owner's (see TransientGeometryBuffer).
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"

class GfxDevice;

class SystemMemoryTransientGeometryBuffer : public TransientGeometryBuffer
{
public:
    explicit SystemMemoryTransientGeometryBuffer(GfxDevice& device);
    /// Frees every chunk's memory.
    ~SystemMemoryTransientGeometryBuffer() override;

    /// See TransientGeometryBuffer.
    void AdvanceFrame(uint32_t frame) override;
    /// See TransientGeometryBuffer: main-thread chunks alternate between two lists by frame parity,
    /// render-thread chunks have a list of their own.
    TransientGeometryChunkRecord* GetChunkRecord(const TransientGeometryChunk& chunk, bool create) override;

protected:
    void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void* AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride) override;
    void ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;

private:
    struct ChunkMemory
    {
        TransientGeometryChunkRecord m_Record;
        void* m_Vertices;
        size_t m_VertexCapacity;
        uint16_t* m_Indices;
        size_t m_IndexCapacity;
        /// The record belongs to a chunk of the list's current frame.
        bool m_Used;
    };

    ChunkMemory* FindChunkMemory(const TransientGeometryChunk& chunk, bool create);
    static void* EnsureChunkBlock(void*& block, size_t& capacity, size_t bytes);

    GfxDevice& m_Device;
    /// 0 and 1: main-thread chunks of even and odd frames; 2: render-thread chunks.
    dynamic_array<ChunkMemory> m_Chunks[3];
};
