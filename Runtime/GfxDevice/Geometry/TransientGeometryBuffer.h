#pragma once
// The device's buffer for geometry generated anew every frame (particles, sprites, UI, immediate
// drawing, dynamic batches). A user asks for a chunk of vertex and 16-bit index memory, writes it,
// releases the chunk with the counts it really wrote and draws it, all within one frame, on the
// thread that owns the buffer (the main thread, or the graphics worker for the real device behind
// a threaded client). Chunks are valid only in the frame that numbered them.
//
// This base numbers chunks per frame, turns quads into triangles for devices that cannot draw
// quads and builds the device's draw ranges; an implementation supplies the memory, keeps one
// record per chunk id and draws. Per-frame ids come from process-wide counters: one pair (frame,
// chunk) for buffers of the main thread, one for buffers of another thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct DrawBuffersRange;
struct GfxBuffer;
struct VertexDeclaration;

/// What an implementation keeps for one chunk id.
struct TransientGeometryChunkRecord
{
    bool m_Indexed = false;
    int32_t m_Stride = 0;
    /// Asked for at GetChunk, then written at ReleaseChunk.
    int32_t m_VertexCount = 0;
    int32_t m_IndexCount = 0;
    /// 0 triangles, 2 quads, the device's values otherwise; -1 in a fresh record.
    int32_t m_Topology = -1;
    /// The device buffers holding the chunk; null when the memory is no device buffer.
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
    int32_t m_VertexByteOffset = 0;
    int32_t m_IndexByteOffset = 0;
};

/// The quads topology: four vertices per quad.
constexpr int32_t kTransientTopologyQuads = 2;
/// The triangles topology.
constexpr int32_t kTransientTopologyTriangles = 0;

class TransientGeometryBuffer
{
public:
    /// Records whether it is built off the main thread (it then numbers chunks with the render
    /// thread's counters). `drawsQuads`: the device draws quads itself.
    explicit TransientGeometryBuffer(bool drawsQuads = false);
    virtual ~TransientGeometryBuffer();
    TransientGeometryBuffer(const TransientGeometryBuffer&) = delete;
    TransientGeometryBuffer& operator=(const TransientGeometryBuffer&) = delete;

    /// Buffers live under the label "GfxDevice": made with new, destroyed with delete by the
    /// device that made them.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    /// Reserves room for up to maxVertices vertices of `stride` bytes and maxIndices 16-bit indices
    /// and points the chunk at it; a handle gets a new id the first time it is used in a frame.
    /// False, with both pointers null, when the memory cannot be had: then write and draw nothing.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
        TransientGeometryChunk& chunk);
    /// Ends the writing of a chunk with the counts written.
    virtual void ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount);
    /// Draws the chunk: whole when `ranges` is null or rangeCount 0, else range by range.
    virtual void DrawChunk(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const TransientGeometryDrawRange* ranges, int32_t rangeCount);
    /// The end of `frame` as the owning thread sees it.
    virtual void AdvanceFrame(uint32_t frame);
    /// The record of the chunk's id, made when `create` is set; the base keeps none (null).
    virtual TransientGeometryChunkRecord* GetChunkRecord(const TransientGeometryChunk& chunk, bool create);

    /// The buffer numbers its chunks with the render thread's counters.
    bool IsRenderThreadBuffer() const { return m_RenderThread; }
    /// For a buffer built on the main thread that a worker thread alone will use: it then numbers
    /// and checks its chunks with the frames the worker has reached (AdvanceFrame), never with the
    /// main thread's, which run ahead of the worker. Before the first chunk.
    void SetRenderThreadBuffer(bool renderThread) { m_RenderThread = renderThread; }

protected:
    /// Lowers counts written past what was reserved to the reserved ones, with an error: more
    /// would run past the chunk's memory.
    static void ClampReleasedCounts(uint32_t reservedVertices, uint32_t reservedIndices, uint32_t& vertexCount,
        uint32_t& indexCount);
    /// Memory for a chunk's vertices (`bytes` > 0); null when none can be had.
    virtual void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk) = 0;
    /// Memory for a chunk's indices (`bytes` > 0); null when none can be had.
    virtual void* AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk) = 0;
    /// Draws the ranges built by DrawChunk; `stride` is the first range's.
    virtual void DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride) = 0;
    /// Closes a chunk's memory with the counts of its record.
    virtual void ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;

private:
    /// The user's quad indices of one open chunk until ReleaseChunk turns them into triangles.
    struct QuadScratch
    {
        /// The chunk's id and stamp; id -1 for a free scratch.
        int32_t m_Id = -1;
        uint32_t m_Stamp = 0;
        dynamic_array<uint16_t> m_Indices{kMemTempAlloc};
    };

    bool UsesQuadScratch(int32_t topology) const { return topology == kTransientTopologyQuads && !m_DrawsQuads; }
    void ConvertQuadsToTriangles(const TransientGeometryChunk& chunk, TransientGeometryChunkRecord& record,
        const QuadScratch* scratch);
    /// The chunk's scratch; with `create`, a free one (or one of a chunk of an ended frame) is
    /// claimed, else a new one made. Null when none is found or can be made.
    QuadScratch* FindQuadScratch(const TransientGeometryChunk& chunk, bool create);
    /// Frees the scratch's storage and makes it free for another chunk.
    static void ReleaseQuadScratch(QuadScratch& scratch);

    /// One scratch per open quad chunk, so chunks written at the same time keep their indices apart.
    dynamic_array<QuadScratch*> m_QuadScratch;
    bool m_RenderThread;
    bool m_DrawsQuads;
};

/// Ends the main thread's frame: its chunk counter restarts and its frame grows by one. Returns the
/// frame that ended, which the device hands to its buffer's AdvanceFrame. Main thread, once a frame.
uint32_t AdvanceMainThreadFrame();
/// The current frame of the main thread's or the render thread's counters.
uint32_t GetTransientGeometryFrame(bool renderThread);
/// Gives the handle a new id of the buffer's current frame without reserving memory.
void StampChunk(TransientGeometryChunk& chunk, const TransientGeometryBuffer& buffer);
/// The handle has an id of the buffer's current frame.
bool IsChunkValid(const TransientGeometryBuffer& buffer, const TransientGeometryChunk& chunk);
