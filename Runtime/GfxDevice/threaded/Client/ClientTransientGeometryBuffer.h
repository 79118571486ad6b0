#pragma once
// The transient geometry buffer of a recording client. The real device's buffer belongs to the
// worker thread, so the caller writes a chunk into plain memory of the client's; releasing the
// chunk streams its bytes to the worker, which copies them into a chunk of the real buffer, and
// drawing it records the draw. While the client does not serialise, every operation goes to the
// executing device's own buffer instead.
//
// Used only by its owner thread: the thread that made it, or the job thread of a job device.
#include <cstdint>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class RecordingGfxDevice;

class ClientTransientGeometryBuffer : public TransientGeometryBuffer
{
public:
    explicit ClientTransientGeometryBuffer(RecordingGfxDevice& client);
    ~ClientTransientGeometryBuffer() override;

    /// Room for the chunk in the staging arrays; true when nothing was asked for.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
        TransientGeometryChunk& chunk) override;
    /// Streams what was written to the worker (nothing when no vertex, or no index of an indexed
    /// chunk, was written) and frees the staging memory.
    void ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    /// Records the draw; without ranges a whole draw of what the worker's chunk holds (nothing when
    /// no vertex was released).
    void DrawChunk(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const TransientGeometryDrawRange* ranges, int32_t rangeCount) override;

    /// A job device's buffer belongs to the job thread that records with it.
    void SetOwnerThread(ThreadId thread) { m_OwnerThread = thread; }
    ThreadId GetOwnerThread() const { return m_OwnerThread; }
    /// Bytes of staging memory held: nonzero only between GetChunk and ReleaseChunk.
    size_t GetStagingCapacity() const;

protected:
    void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void* AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride) override;
    void ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;

private:
    /// The staging of one open chunk: a renderer may open another chunk before it releases this one.
    struct OpenChunk
    {
        /// The chunk's id and stamp; id -1 for a free entry.
        int32_t m_Id = -1;
        uint32_t m_Stamp = 0;
        dynamic_array<uint8_t> m_Vertices{kMemTempAlloc};
        dynamic_array<uint16_t> m_Indices{kMemTempAlloc};
        uint32_t m_Stride = 0;
        int32_t m_Topology = 0;
        bool m_Valid = false;
        /// Indices were asked for at GetChunk.
        bool m_IndicesRequested = false;
    };
    /// What a chunk of this frame was released with, for its whole draw; found by the chunk's id.
    struct ReleasedChunk
    {
        uint32_t m_Stamp = 0;
        bool m_Set = false;
        uint32_t m_Stride = 0;
        uint32_t m_VertexCount = 0;
        uint32_t m_IndexCount = 0;
    };

    OpenChunk* FindOpenChunk(const TransientGeometryChunk& chunk, bool create);
    static void FreeStaging(OpenChunk& open);
    void RememberRelease(const TransientGeometryChunk& chunk, uint32_t stride, uint32_t vertexCount, uint32_t indexCount);
    const ReleasedChunk* FindRelease(const TransientGeometryChunk& chunk) const;

    RecordingGfxDevice* m_Client;
    /// Entries stay allocated and are reused, so a warm frame allocates no entry.
    dynamic_array<OpenChunk*> m_OpenChunks{kMemTempAlloc};
    /// Indexed by chunk id.
    dynamic_array<ReleasedChunk> m_Released{kMemGfxDevice};
    ThreadId m_OwnerThread;
};
