/*
 * Transient vertex and index chunks are carved out of two pools of device buffers that are kept
 * from frame to frame. Allocating maps a range of the pool's current buffer and notes it in the
 * chunk's record; releasing ends the write and can hand back the unwritten tail. Drawing looks the
 * record up again and turns offsets within the chunk into offsets within the buffer. Packed mode
 * places several chunks in one buffer, while the other mode moves to another buffer for each
 * allocation. Advancing the frame drops old records and rewinds the pools without deleting
 * buffers.
 */
#include "Runtime/GfxDevice/Geometry/PooledTransientGeometryBuffer.h"

#include <algorithm>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"

namespace
{
constexpr int32_t kPooledTransientStackRanges = 62;
constexpr uint32_t kPooledTransientVertexTarget = 1;
constexpr uint32_t kPooledTransientIndexTarget = 2;

// Sizes 0 and 1 both give 1, 5000 gives 8192, and an exact power is returned unchanged.
size_t NextPowerOfTwoAtLeast(size_t size)
{
    size_t power = 1;
    while (power < size)
        power <<= 1;
    return power;
}

// A multiple of 0 or 1 returns the value as it is, which also avoids dividing by zero.
size_t RoundUpTo(size_t value, size_t multiple)
{
    return multiple > 1 ? (value + multiple - 1) / multiple * multiple : value;
}
} // namespace

// A mode other than kModePacked is taken as kModePerAllocation. The mode kept here also becomes
// the m_Mode of each buffer created.
PooledTransientGeometryBuffer::PooledTransientGeometryBuffer(GfxDevice& device, int32_t mode, uint32_t minVertexBytes,
    uint32_t minIndexBytes)
    : TransientGeometryBuffer(false), m_Device(device), m_Mode(mode == kModePacked ? kModePacked : kModePerAllocation),
      m_Records{dynamic_array<ChunkWrites>(kMemRenderer), dynamic_array<ChunkWrites>(kMemRenderer),
          dynamic_array<ChunkWrites>(kMemRenderer)}
{
    m_Vertices.m_Buffers = dynamic_array<GfxBuffer*>(kMemDefault);
    m_Indices.m_Buffers = dynamic_array<GfxBuffer*>(kMemDefault);
    m_Vertices.m_Buffers.reserve(8);
    m_Indices.m_Buffers.reserve(8);
    m_Vertices.m_MinBytes = minVertexBytes;
    m_Indices.m_MinBytes = minIndexBytes;
    m_Vertices.m_Target = kPooledTransientVertexTarget;
    m_Indices.m_Target = kPooledTransientIndexTarget;
    for (dynamic_array<ChunkWrites>& list : m_Records)
        list.reserve(64);
}

// The pools own their buffers and delete them through the device, so the device must outlive this
// object.
PooledTransientGeometryBuffer::~PooledTransientGeometryBuffer()
{
    for (Pool* pool : {&m_Vertices, &m_Indices})
        for (GfxBuffer* buffer : pool->m_Buffers)
            m_Device.DeleteBuffer(buffer);
}

// Finds a chunk's slot by id in one of three lists: list 2 for render-thread chunks, otherwise
// list 0 or 1 by the lowest bit of the stamp. The pointer leads into the array, so it must not be
// kept across a call that may grow that list.
PooledTransientGeometryBuffer::ChunkWrites* PooledTransientGeometryBuffer::FindChunkWrites(
    const TransientGeometryChunk& chunk, bool create)
{
    if (chunk.m_Id < 0)
        return nullptr;
    dynamic_array<ChunkWrites>& list = m_Records[(chunk.m_Stamp & kTransientChunkRenderThreadBit) != 0 ? 2 : (chunk.m_Stamp & 1)];
    const size_t index = size_t(chunk.m_Id);
    if (index >= list.size())
    {
        if (!create)
            return nullptr;
        // Grows at least twofold, so ids that rise one at a time do not reallocate on each call.
        if (list.capacity() < index + 1 && !list.reserve(std::max(index + 1, list.capacity() * 2)))
            return nullptr;
        if (!list.resize_initialized(index + 1, ChunkWrites()))
            return nullptr;
    }
    return &list[index];
}

TransientGeometryChunkRecord* PooledTransientGeometryBuffer::GetChunkRecord(const TransientGeometryChunk& chunk, bool create)
{
    ChunkWrites* writes = FindChunkWrites(chunk, create);
    return writes != nullptr ? &writes->m_Record : nullptr;
}

// Makes the pool's current index hold a buffer fit for size bytes. Packed mode keeps any buffer
// that is large enough: a request for 5000 creates 8192 bytes, and a later one for 6000 reuses
// them. The other mode replaces a buffer whose size is not exactly the one asked for.
bool PooledTransientGeometryBuffer::EnsureBuffer(Pool& pool, size_t size)
{
    const size_t asked = m_Mode == kModePacked ? NextPowerOfTwoAtLeast(size) : size;
    // The buffer description holds its size in 32 bits, so a larger request fails here and is not
    // cut short.
    if (asked > UINT32_MAX)
        return false;
    const size_t index = size_t(pool.m_Current);
    GfxBuffer* existing = index < pool.m_Buffers.size() ? pool.m_Buffers[index] : nullptr;
    if (existing != nullptr)
    {
        const size_t have = existing->m_Desc.m_Size;
        const bool replace = m_Mode == kModePacked ? have < size : have != asked;
        if (!replace)
            return true;
        m_Device.DeleteBuffer(existing);
        // Emptied at once, so the pool does not keep a pointer to a deleted buffer.
        pool.m_Buffers[index] = nullptr;
    }
    GfxBufferDesc desc;
    desc.m_Size = uint32_t(asked);
    desc.m_Target = pool.m_Target;
    desc.m_Mode = uint32_t(m_Mode);
    desc.m_Usage = 1;
    desc.m_Stride = 0;
    desc.m_Flags = 0;
    GfxBuffer* buffer = m_Device.CreateBuffer(desc, nullptr, 0);
    if (buffer != nullptr)
        ++m_BufferCreations;
    if (existing != nullptr)
        pool.m_Buffers[index] = buffer;
    else
    {
        // A failed creation left no buffer at the index: the new one goes right after the last.
        pool.m_Current = int64_t(pool.m_Buffers.size());
        // A buffer the list cannot hold would have no owner, so it is deleted again.
        if (buffer != nullptr && !pool.m_Buffers.push_back(buffer))
        {
            m_Device.DeleteBuffer(buffer);
            return false;
        }
    }
    return buffer != nullptr && size <= buffer->m_Desc.m_Size;
}

// Picks a place in the pool, makes sure of a buffer there and maps the range. On failure outBuffer
// stays null, which later makes DrawChunkImpl skip the chunk.
void* PooledTransientGeometryBuffer::Allocate(Pool& pool, size_t bytes, uint32_t alignment, GfxBuffer*& outBuffer,
    int32_t& outOffset, uint32_t& outReserved)
{
    outBuffer = nullptr;
    if (m_Mode == kModePacked)
    {
        if (pool.m_Current == -1)
            pool.m_Current = 0;
        else
        {
            // Vertex data must start at a multiple of its stride because draws count whole
            // vertices from the buffer's start. Offset 100 with stride 12 moves to 108, which is
            // vertex 9.
            pool.m_Offset = uint32_t(RoundUpTo(pool.m_Offset, alignment));
            const size_t index = size_t(pool.m_Current);
            const size_t have = index < pool.m_Buffers.size() && pool.m_Buffers[index] != nullptr ? pool.m_Buffers[index]->m_Desc.m_Size : 0;
            // Moves on when the range would not leave at least one byte free, or while a write in
            // this buffer is still open. An exact fit also moves on: 4096 bytes at offset 4096 of
            // 8192.
            if (have <= size_t(pool.m_Offset) + bytes || pool.m_OpenInCurrent != 0)
            {
                ++pool.m_Current;
                pool.m_Offset = 0;
                pool.m_OpenInCurrent = 0;
            }
        }
    }
    else
    {
        ++pool.m_Current;
        pool.m_Offset = 0;
        pool.m_OpenInCurrent = 0;
    }
    if (!EnsureBuffer(pool, std::max<size_t>(bytes, pool.m_MinBytes)))
        return nullptr;
    GfxBuffer* buffer = pool.m_Buffers[size_t(pool.m_Current)];
    void* pointer = m_Device.BeginBufferWrite(buffer, pool.m_Offset, bytes);
    if (pointer == nullptr)
        return nullptr;
    outBuffer = buffer;
    outOffset = int32_t(pool.m_Offset);
    outReserved = uint32_t(bytes);
    // The reservation is held until release, so a chunk opened meanwhile lands after it.
    pool.m_Offset += uint32_t(bytes);
    ++pool.m_OpenInCurrent;
    return pointer;
}

void* PooledTransientGeometryBuffer::AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    ChunkWrites* writes = FindChunkWrites(chunk, true);
    if (writes == nullptr)
        return nullptr;
    TransientGeometryChunkRecord& record = writes->m_Record;
    const uint32_t stride = record.m_Stride > 0 ? uint32_t(record.m_Stride) : 1;
    void* pointer = Allocate(m_Vertices, bytes, stride, record.m_VertexBuffer, record.m_VertexByteOffset, writes->m_VertexReserved);
    // Tells ReleaseChunkImpl whether there is a write to end.
    writes->m_VertexOpen = pointer != nullptr;
    return pointer;
}

void* PooledTransientGeometryBuffer::AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    ChunkWrites* writes = FindChunkWrites(chunk, true);
    if (writes == nullptr)
        return nullptr;
    TransientGeometryChunkRecord& record = writes->m_Record;
    // 16-bit indices start on an even byte whatever the vertex stride.
    uint32_t alignment = m_Mode == kModePacked && record.m_Stride > 0 ? uint32_t(record.m_Stride) : 2;
    // Doubling an odd stride keeps the offset a multiple of both the stride and 2: stride 15
    // aligns to 30.
    if (alignment % 2 != 0)
        alignment *= 2;
    void* pointer = Allocate(m_Indices, bytes, alignment, record.m_IndexBuffer, record.m_IndexByteOffset, writes->m_IndexReserved);
    writes->m_IndexOpen = pointer != nullptr;
    return pointer;
}

void PooledTransientGeometryBuffer::CloseWrite(Pool& pool, GfxBuffer* buffer, int32_t offset, uint32_t reserved, size_t written)
{
    m_Device.EndBufferWrite(buffer, written);
    // The last reservation of the current buffer gives back what was not written, which packs a
    // frame's chunks by the bytes they really hold.
    const size_t current = pool.m_Current >= 0 ? size_t(pool.m_Current) : pool.m_Buffers.size();
    // The pool has moved past this buffer, so its offset and open count now describe another one
    // and must not change.
    if (current >= pool.m_Buffers.size() || pool.m_Buffers[current] != buffer)
        return;
    // AdvanceFrame may have reset the count while this write was open, so it is not taken below
    // zero.
    if (pool.m_OpenInCurrent != 0)
        --pool.m_OpenInCurrent;
    // Holds if nothing was reserved after this range. With 4096 bytes reserved at 1024 and 1000
    // written, the offset drops from 5120 to 2024; otherwise the unused gap stays.
    if (pool.m_Offset == uint32_t(offset) + reserved)
        pool.m_Offset = uint32_t(offset) + uint32_t(std::min<size_t>(written, reserved));
}

// Counts are what the caller really wrote, cut to what was reserved. The open flags are cleared as
// each side closes, so releasing a chunk again ends no write twice.
void PooledTransientGeometryBuffer::ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    ChunkWrites* writes = FindChunkWrites(chunk, false);
    if (writes == nullptr)
        return;
    TransientGeometryChunkRecord& record = writes->m_Record;
    if (writes->m_VertexOpen)
    {
        const size_t bytes = std::min<size_t>(size_t(vertexCount) * size_t(std::max(record.m_Stride, 0)), writes->m_VertexReserved);
        CloseWrite(m_Vertices, record.m_VertexBuffer, record.m_VertexByteOffset, writes->m_VertexReserved, bytes);
        writes->m_VertexOpen = false;
    }
    if (writes->m_IndexOpen)
    {
        const size_t bytes = std::min<size_t>(size_t(indexCount) * 2, writes->m_IndexReserved);
        CloseWrite(m_Indices, record.m_IndexBuffer, record.m_IndexByteOffset, writes->m_IndexReserved, bytes);
        writes->m_IndexOpen = false;
    }
}

void PooledTransientGeometryBuffer::DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t,
    VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride)
{
    ChunkWrites* writes = FindChunkWrites(chunk, false);
    if (writes == nullptr || writes->m_Record.m_VertexBuffer == nullptr || stride <= 0)
        return;
    const TransientGeometryChunkRecord& record = writes->m_Record;
    if (record.m_Indexed && record.m_IndexBuffer == nullptr)
        return;
    // The ranges carry byte offsets within the chunk; the device counts vertices from the buffer's start.
    DrawBuffersRange stackRanges[kPooledTransientStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* converted = stackRanges;
    // Short lists are converted on the stack and longer ones in temporary memory; if that cannot
    // be had, nothing is drawn.
    if (rangeCount > kPooledTransientStackRanges)
    {
        if (!heapRanges.resize_uninitialized(size_t(rangeCount)))
            return;
        converted = heapRanges.data();
    }
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        converted[i] = ranges[i];
        if (record.m_Indexed)
        {
            converted[i].m_FirstIndexByte = ranges[i].m_FirstIndexByte + record.m_IndexByteOffset;
            // With stride 12, a chunk at byte 108 and a range at byte 24 within it give (11 + 108
            // + 24) / 12 = 11, which is vertex 9 plus 2.
            converted[i].m_BaseVertex = (stride - 1 + record.m_VertexByteOffset + ranges[i].m_BaseVertex) / stride;
        }
        else
            converted[i].m_FirstVertex = (stride - 1 + record.m_VertexByteOffset + ranges[i].m_FirstVertex) / stride;
    }
    VertexStreamSource stream;
    stream.m_Buffer = record.m_VertexBuffer;
    stream.m_Stride = uint32_t(stride);
    m_Device.DrawBuffers(record.m_Indexed ? record.m_IndexBuffer : nullptr, &stream, 1, converted, rangeCount, declaration,
        wantedChannels);
}

// Clears the render-thread list and the list that shares the new frame's parity. Frame 8 empties
// list 0 and leaves list 1, so records from the frame before can still be found.
void PooledTransientGeometryBuffer::AdvanceFrame(uint32_t frame)
{
    TransientGeometryBuffer::AdvanceFrame(frame);
    m_Records[2].clear();
    m_Records[frame & 1].clear();
    for (Pool* pool : {&m_Vertices, &m_Indices})
    {
        // A pool not yet used keeps -1, from which the first allocation in either mode lands on
        // index 0.
        if (pool->m_Current != -1)
            pool->m_Current = 0;
        pool->m_Offset = 0;
        pool->m_OpenInCurrent = 0;
    }
}
