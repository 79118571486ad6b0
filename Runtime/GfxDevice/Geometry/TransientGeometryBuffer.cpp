/*
 * Carries a chunk from reservation to draw: GetChunk numbers the handle and fills its record,
 * ReleaseChunk shrinks the record to the written counts, and DrawChunk turns the record into
 * device ranges. The record links the three calls; the handle leads to it only while its frame is
 * current, and release and draw quietly do nothing for a stale one. Quads that the device cannot
 * draw wait in a scratch array when indexed and become indexed triangles at release. Memory,
 * records and the draw itself come from virtual methods, while the frame and chunk counters are
 * shared by the buffers of the process.
 */
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"

#include <atomic>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Frame numbers and per-frame chunk numbers, one pair for buffers of the main thread and one for a
// buffer of the render thread. A frame counter is written only by the thread that owns it; chunk
// counters are taken atomically.
std::atomic<uint32_t> s_MainTransientFrame{0};
std::atomic<uint32_t> s_MainTransientChunk{0};
std::atomic<uint32_t> s_RenderTransientFrame{0};
std::atomic<uint32_t> s_RenderTransientChunk{0};

// Ranges of up to this many are built on the stack.
constexpr int32_t kTransientStackRanges = 62;

// Makes the handle a fresh one of the current frame. Both pointers are cleared because they
// belonged to the previous id.
void NumberTransientChunk(TransientGeometryChunk& chunk, bool renderThread)
{
    std::atomic<uint32_t>& counter = renderThread ? s_RenderTransientChunk : s_MainTransientChunk;
    // Relaxed order is enough: the atomic increment alone keeps ids distinct, and no other data is
    // published through the counter.
    chunk.m_Id = int32_t(counter.fetch_add(1, std::memory_order_relaxed));
    chunk.m_Vertices = nullptr;
    chunk.m_Indices = nullptr;
    chunk.m_Stamp = (GetTransientGeometryFrame(renderThread) & kTransientChunkFrameMask) |
        (renderThread ? kTransientChunkRenderThreadBit : 0u);
}

bool IsTransientChunkCurrent(const TransientGeometryChunk& chunk, bool renderThread)
{
    // The counter has 32 bits but a stamp keeps 31 of them, so both sides are masked; otherwise
    // the comparison would fail once the counter reached bit 31.
    return chunk.m_Id != -1 && (chunk.m_Stamp & kTransientChunkFrameMask) ==
        (GetTransientGeometryFrame(renderThread) & kTransientChunkFrameMask);
}
} // namespace

uint32_t AdvanceMainThreadFrame()
{
    s_MainTransientChunk.store(0, std::memory_order_relaxed);
    // fetch_add returns the value before the increment, so with the counter at 7 the caller gets 7
    // and new chunks are stamped 8.
    return s_MainTransientFrame.fetch_add(1, std::memory_order_relaxed);
}

uint32_t GetTransientGeometryFrame(bool renderThread)
{
    return (renderThread ? s_RenderTransientFrame : s_MainTransientFrame).load(std::memory_order_relaxed);
}

void StampChunk(TransientGeometryChunk& chunk, const TransientGeometryBuffer& buffer)
{
    NumberTransientChunk(chunk, buffer.IsRenderThreadBuffer());
}

bool IsChunkValid(const TransientGeometryBuffer& buffer, const TransientGeometryChunk& chunk)
{
    return IsTransientChunkCurrent(chunk, buffer.IsRenderThreadBuffer());
}

TransientGeometryBuffer::TransientGeometryBuffer(bool drawsQuads)
    : m_QuadScratch(kMemTempAlloc), m_RenderThread(!CurrentThread::IsMainThread()), m_DrawsQuads(drawsQuads)
{
}

TransientGeometryBuffer::~TransientGeometryBuffer()
{
    // Scratches are built by placement new in raw memory, so each needs an explicit destructor
    // call before its block is freed.
    for (QuadScratch* scratch : m_QuadScratch)
    {
        scratch->~QuadScratch();
        FreeMemory(scratch, kMemTempAlloc);
    }
}

TransientGeometryBuffer::QuadScratch* TransientGeometryBuffer::FindQuadScratch(const TransientGeometryChunk& chunk, bool create)
{
    QuadScratch* reusable = nullptr;
    for (QuadScratch* scratch : m_QuadScratch)
    {
        if (scratch->m_Id == chunk.m_Id && scratch->m_Stamp == chunk.m_Stamp)
            return scratch;
        // A chunk of an ended frame can no longer be released: its scratch is free again.
        const bool stale = scratch->m_Id == -1 || (scratch->m_Stamp & kTransientChunkFrameMask) !=
            (GetTransientGeometryFrame(m_RenderThread) & kTransientChunkFrameMask);
        // Remembers the first free scratch but keeps searching, since the chunk's own scratch may
        // come later in the list and must win.
        if (reusable == nullptr && stale)
            reusable = scratch;
    }
    if (!create)
        return nullptr;
    if (reusable == nullptr)
    {
        void* block = AllocateMemory(sizeof(QuadScratch), alignof(QuadScratch), kMemTempAlloc,
            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        reusable = new (block) QuadScratch();
        // The list is the only owner of a scratch. If it cannot grow, the new one is taken down
        // here, or nothing would ever free it.
        if (!m_QuadScratch.push_back(reusable))
        {
            reusable->~QuadScratch();
            FreeMemory(block, kMemTempAlloc);
            return nullptr;
        }
    }
    // A scratch reclaimed from an ended frame still holds its old indices; GetChunk resizes the
    // array before handing it out.
    reusable->m_Id = chunk.m_Id;
    reusable->m_Stamp = chunk.m_Stamp;
    return reusable;
}

void TransientGeometryBuffer::ReleaseQuadScratch(QuadScratch& scratch)
{
    // The swap moves the storage into a temporary that dies at the end of the statement, so the
    // memory goes back now instead of staying with an idle scratch.
    dynamic_array<uint16_t>(kMemTempAlloc).swap(scratch.m_Indices);
    scratch.m_Id = -1;
    scratch.m_Stamp = 0;
}

void* TransientGeometryBuffer::operator new(size_t size)
{
    return AllocateMemory(size, kDefaultMemoryAlignment, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
}

void TransientGeometryBuffer::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

// With this default GetChunk returns false and ReleaseChunk and DrawChunk return early, so an
// implementation has to override it to get any chunk through.
TransientGeometryChunkRecord* TransientGeometryBuffer::GetChunkRecord(const TransientGeometryChunk&, bool)
{
    return nullptr;
}

bool TransientGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
    TransientGeometryChunk& chunk)
{
    // A handle used again within its frame keeps its id and therefore leads to the same record,
    // which is overwritten below.
    if (!IsTransientChunkCurrent(chunk, m_RenderThread))
        NumberTransientChunk(chunk, m_RenderThread);
    chunk.m_Vertices = nullptr;
    chunk.m_Indices = nullptr;
    TransientGeometryChunkRecord* record = GetChunkRecord(chunk, true);
    if (record == nullptr)
        return false;
    // The record holds the reserved sizes until ReleaseChunk, which uses them as the upper limit
    // for the written counts.
    record->m_Stride = int32_t(stride);
    record->m_VertexCount = int32_t(maxVertices);
    record->m_IndexCount = int32_t(maxIndices);
    record->m_Topology = topology;
    record->m_Indexed = maxIndices != 0;

    bool failed = false;
    size_t indexBytes = 0;
    // The topology stays quads in the record for now; ReleaseChunk relies on that to know that a
    // conversion is due.
    if (UsesQuadScratch(topology))
    {
        // Quad indices wait in the scratch array; the triangles take device memory at release.
        if (maxIndices != 0)
        {
            QuadScratch* scratch = FindQuadScratch(chunk, true);
            if (scratch != nullptr && scratch->m_Indices.resize_uninitialized(maxIndices) && scratch->m_Indices.data() != nullptr)
                chunk.m_Indices = scratch->m_Indices.data();
            else
            {
                if (scratch != nullptr)
                    ReleaseQuadScratch(*scratch);
                failed = true;
            }
        }
    }
    else
        indexBytes = size_t(maxIndices) * 2;

    // Widening before the multiplication keeps the product from being computed in 32 bits. A zero
    // size skips the allocation and is no failure: the vertex pointer just stays null.
    const size_t vertexBytes = size_t(stride) * maxVertices;
    if (!failed && vertexBytes != 0)
    {
        chunk.m_Vertices = AllocateVertexMemory(vertexBytes, chunk);
        failed = chunk.m_Vertices == nullptr;
    }
    if (!failed && indexBytes != 0)
    {
        chunk.m_Indices = static_cast<uint16_t*>(AllocateIndexMemory(indexBytes, chunk));
        failed = chunk.m_Indices == nullptr;
    }
    if (failed)
    {
        // Nothing was written, so a draw of the chunk must find nothing to draw.
        record->m_VertexCount = 0;
        record->m_IndexCount = 0;
        // Covers a vertex allocation that failed after the scratch had been claimed. A scratch
        // already released above has id -1 and is not found again.
        if (QuadScratch* scratch = FindQuadScratch(chunk, false))
            ReleaseQuadScratch(*scratch);
        // Vertex memory may have been had before the index memory failed, so the implementation is
        // still told to close the chunk, with nothing used.
        ReleaseChunkImpl(chunk, 0, 0);
        chunk.m_Vertices = nullptr;
        chunk.m_Indices = nullptr;
        return false;
    }
    return true;
}

void TransientGeometryBuffer::ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    TransientGeometryChunkRecord* record = IsTransientChunkCurrent(chunk, m_RenderThread) ? GetChunkRecord(chunk, false) : nullptr;
    if (record == nullptr)
        return;
    // The counts written can only shrink what was reserved: more would run past the chunk's memory.
    const uint32_t reservedVertices = uint32_t(record->m_VertexCount > 0 ? record->m_VertexCount : 0);
    const uint32_t reservedIndices = uint32_t(record->m_IndexCount > 0 ? record->m_IndexCount : 0);
    // Lowers the two local counts in place, so the record and the conversion below work with the
    // clamped values.
    ClampReleasedCounts(reservedVertices, reservedIndices, vertexCount, indexCount);
    record->m_VertexCount = int32_t(vertexCount);
    record->m_IndexCount = int32_t(indexCount);
    if (UsesQuadScratch(record->m_Topology))
    {
        QuadScratch* scratch = FindQuadScratch(chunk, false);
        // Must come before ReleaseChunkImpl, because it allocates the triangle indices and
        // rewrites the record's counts. The scratch can be given up only after its indices were
        // read.
        ConvertQuadsToTriangles(chunk, *record, scratch);
        if (scratch != nullptr)
            ReleaseQuadScratch(*scratch);
    }
    // Passes the record's counts and not the arguments, since the conversion may have changed
    // them: 8 quad indices have become 12 triangle indices.
    ReleaseChunkImpl(chunk, uint32_t(record->m_VertexCount), uint32_t(record->m_IndexCount));
}

void TransientGeometryBuffer::ClampReleasedCounts(uint32_t reservedVertices, uint32_t reservedIndices, uint32_t& vertexCount,
    uint32_t& indexCount)
{
    if (vertexCount <= reservedVertices && indexCount <= reservedIndices)
        return;
    ReportError("A transient geometry chunk was released with more vertices or indices than it reserved; "
                "the counts are clamped to the reserved ones");
    // Each count is clamped on its own. With 100 vertices and 150 indices reserved, a release of
    // 120 and 90 becomes 100 and 90.
    vertexCount = vertexCount < reservedVertices ? vertexCount : reservedVertices;
    indexCount = indexCount < reservedIndices ? indexCount : reservedIndices;
}

void TransientGeometryBuffer::ConvertQuadsToTriangles(const TransientGeometryChunk& chunk, TransientGeometryChunkRecord& record,
    const QuadScratch* scratch)
{
    // An indexed chunk whose scratch is gone (released twice) has no quad indices left to convert.
    if (record.m_Indexed && scratch == nullptr)
        record.m_IndexCount = 0;
    // Read before m_Indexed is overwritten below; it decides whether quads come from the user's
    // indices or from consecutive vertices.
    const bool fromScratch = record.m_Indexed;
    const int32_t count = fromScratch ? record.m_IndexCount : record.m_VertexCount;
    const int32_t quads = count / 4; // a trailing partial quad is dropped
    record.m_Indexed = true;
    record.m_Topology = kTransientTopologyTriangles;
    // From here DrawChunk sees ordinary indexed triangles. Ten unindexed vertices, for example,
    // give 2 quads and 12 indices, and the last two vertices are not drawn.
    record.m_IndexCount = quads * 6;
    if (quads == 0)
        return;
    // Twelve bytes per quad: six indices of two bytes each.
    uint16_t* triangles = static_cast<uint16_t*>(AllocateIndexMemory(size_t(quads) * 12, chunk));
    if (triangles == nullptr)
    {
        // Without index memory nothing can be drawn: an indexed chunk of no indices draws nothing.
        record.m_IndexCount = 0;
        return;
    }
    for (int32_t q = 0; q < quads; ++q)
    {
        uint16_t a, b, c, d;
        if (fromScratch)
        {
            const uint16_t* quad = scratch->m_Indices.data() + q * 4;
            a = quad[0], b = quad[1], c = quad[2], d = quad[3];
        }
        else
        {
            a = uint16_t(q * 4), b = uint16_t(q * 4 + 1), c = uint16_t(q * 4 + 2), d = uint16_t(q * 4 + 3);
        }
        uint16_t* out = triangles + q * 6;
        // Splits the quad along its a-c diagonal and keeps the winding. The second unindexed quad,
        // vertices 4 to 7, becomes 4, 5, 6 and 4, 6, 7.
        out[0] = a, out[1] = b, out[2] = c, out[3] = a, out[4] = c, out[5] = d;
    }
}

void TransientGeometryBuffer::DrawChunk(const TransientGeometryChunk& chunk, uint32_t wantedChannels,
    uint32_t availableChannels, VertexDeclaration* declaration, const TransientGeometryDrawRange* ranges, int32_t rangeCount)
{
    const TransientGeometryChunkRecord* record =
        IsTransientChunkCurrent(chunk, m_RenderThread) ? GetChunkRecord(chunk, false) : nullptr;
    // An indexed record without indices is skipped even if it has vertices; this is how a
    // conversion that got no index memory ends up drawing nothing.
    if (record == nullptr || record->m_VertexCount == 0 || (record->m_Indexed && record->m_IndexCount == 0))
        return;
    TransientGeometryDrawRange whole;
    if (ranges == nullptr || rangeCount <= 0)
    {
        // The offsets of the whole range keep their default of 0, so it starts at the beginning of
        // the chunk.
        whole.m_Stride = record->m_Stride;
        whole.m_VertexCount = record->m_VertexCount;
        whole.m_IndexCount = record->m_IndexCount;
        ranges = &whole;
        rangeCount = 1;
    }
    DrawBuffersRange stackRanges[kTransientStackRanges];
    // Declared at function scope because drawRanges may point into it until DrawChunkImpl returns.
    // Up to 62 ranges it stays empty.
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* drawRanges = stackRanges;
    if (rangeCount > kTransientStackRanges)
    {
        if (!heapRanges.resize_initialized(size_t(rangeCount)))
            return;
        drawRanges = heapRanges.data();
    }
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange range;
        range.m_Topology = record->m_Topology;
        range.m_VertexCount = ranges[i].m_VertexCount;
        if (record->m_Indexed)
        {
            range.m_FirstIndexByte = ranges[i].m_IndexByteOffset;
            range.m_IndexCount = ranges[i].m_IndexCount;
            range.m_BaseVertex = ranges[i].m_VertexByteOffset;
        }
        else
            range.m_FirstVertex = ranges[i].m_VertexByteOffset;
        drawRanges[i] = range;
    }
    DrawChunkImpl(chunk, wantedChannels, availableChannels, declaration, drawRanges, rangeCount, ranges[0].m_Stride);
}

void TransientGeometryBuffer::AdvanceFrame(uint32_t frame)
{
    s_RenderTransientChunk.store(0, std::memory_order_relaxed);
    // The render thread's frame is set from the ended frame it is given, not counted up by itself:
    // after AdvanceFrame(7) its chunks are stamped 8, and handles stamped 7 are no longer current.
    s_RenderTransientFrame.store(frame + 1, std::memory_order_relaxed);
}
