#pragma once
// The GL device's transient geometry buffer: chunks written straight into GL buffers.
// Stream mode (contexts that map ranges for updates): every chunk of a frame is appended to one
// shared vertex and one shared index buffer of at least the chunk sizes; the first write of a frame
// starts again at offset 0, which gives the buffer fresh GL storage from the pool when the GPU may
// still read the old one. Dynamic mode (chunk sizes 0): each chunk id has its own dynamic buffers,
// reused from frame to frame and replaced from the pool while in flight. A buffer that must grow
// within a frame is retired, not deleted, since chunks of the frame may still be drawn from it.
// One thread, the owner's (see TransientGeometryBuffer).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/TransientGeometryBuffer.h"

class GfxDevice;

class DynamicVertexBufferGLES : public TransientGeometryBuffer
{
public:
    static constexpr int32_t kModeDynamic = 1;
    static constexpr int32_t kModeStream = 2;

    DynamicVertexBufferGLES(GfxDevice& device, uint32_t vertexChunkSize, uint32_t indexChunkSize, int32_t mode);
    /// Deletes every device buffer it made.
    ~DynamicVertexBufferGLES() override;

    /// See TransientGeometryBuffer.
    void AdvanceFrame(uint32_t frame) override;
    TransientGeometryChunkRecord* GetChunkRecord(const TransientGeometryChunk& chunk, bool create) override;
    int32_t GetMode() const { return m_Mode; }
    /// The shared stream buffers (null until the first chunk, and in dynamic mode).
    GfxBuffer* GetSharedVertexBuffer() const { return m_SharedVertices.m_Buffer; }
    GfxBuffer* GetSharedIndexBuffer() const { return m_SharedIndices.m_Buffer; }

protected:
    void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void* AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride) override;
    void ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;

private:
    struct Stream
    {
        GfxBuffer* m_Buffer = nullptr;
        /// Next free byte (stream mode).
        size_t m_Position = 0;
    };
    struct ChunkState
    {
        TransientGeometryChunkRecord m_Record;
        /// Dynamic mode: the chunk id's own buffers.
        Stream m_Vertices;
        Stream m_Indices;
        bool m_VertexWriteOpen = false;
        bool m_IndexWriteOpen = false;
        /// The record belongs to a chunk of the list's current frame.
        bool m_Used = false;
    };

    ChunkState* FindChunkState(const TransientGeometryChunk& chunk, bool create);
    /// Opens a write of `bytes` in the stream (made or grown as needed); null when none can be had.
    void* BeginStreamWrite(Stream& stream, size_t bytes, size_t alignment, bool isIndex, int32_t& outOffset,
        GfxBuffer*& outBuffer);
    GfxBuffer* CreateStreamBuffer(size_t bytes, bool isIndex);

    GfxDevice& m_Device;
    uint32_t m_VertexChunkSize;
    uint32_t m_IndexChunkSize;
    int32_t m_Mode;
    Stream m_SharedVertices;
    Stream m_SharedIndices;
    /// 0 and 1: main-thread chunks of even and odd frames; 2: render-thread chunks.
    dynamic_array<ChunkState> m_Chunks[3];
    /// Buffers outgrown within a frame, deleted when it ends.
    dynamic_array<GfxBuffer*> m_Retired;
};
