/*
 * Keeps transient geometry in plain heap blocks, one for vertices and one for indices per chunk id
 * in each of three lists. An allocation finds the chunk's entry by stamp and id and replaces its
 * block when the request exceeds the capacity. Draws turn byte offsets into vertex numbers and go
 * to the device without buffers. AdvanceFrame clears used marks, so the next creating lookup
 * resets the record while the blocks stay. Blocks are given back when outgrown or in the
 * destructor.
 */
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr int32_t kSystemMemoryStackRanges = 62;
}

SystemMemoryTransientGeometryBuffer::SystemMemoryTransientGeometryBuffer(GfxDevice& device)
    : m_Device(device), m_Chunks{dynamic_array<ChunkMemory>(kMemGfxDevice), dynamic_array<ChunkMemory>(kMemGfxDevice),
        dynamic_array<ChunkMemory>(kMemGfxDevice)}
{
}

SystemMemoryTransientGeometryBuffer::~SystemMemoryTransientGeometryBuffer()
{
    for (dynamic_array<ChunkMemory>& list : m_Chunks)
    {
        for (ChunkMemory& memory : list)
        {
            FreeMemory(memory.m_Vertices, kMemGfxDevice);
            FreeMemory(memory.m_Indices, kMemGfxDevice);
        }
    }
}

// Returns null for a negative id, for an entry not in use when create is false, and when the list
// cannot grow. The result points into the list, so a later call that grows the same list can leave
// it dangling.
SystemMemoryTransientGeometryBuffer::ChunkMemory* SystemMemoryTransientGeometryBuffer::FindChunkMemory(
    const TransientGeometryChunk& chunk, bool create)
{
    if (chunk.m_Id < 0)
        return nullptr;
    dynamic_array<ChunkMemory>& list =
        m_Chunks[(chunk.m_Stamp & kTransientChunkRenderThreadBit) != 0 ? 2 : (chunk.m_Stamp & 1)];
    const size_t index = size_t(chunk.m_Id);
    if (index >= list.size())
    {
        if (!create)
            return nullptr;
        // An id beyond the end fills the gap too: id 5 in an empty list adds entries 0 to 5, and 0
        // to 4 stay unused until they are asked for.
        const ChunkMemory fresh = {TransientGeometryChunkRecord(), nullptr, 0, nullptr, 0, false};
        if (!list.resize_initialized(index + 1, fresh))
            return nullptr;
    }
    ChunkMemory& memory = list[index];
    if (!memory.m_Used)
    {
        if (!create)
            return nullptr;
        memory.m_Record = TransientGeometryChunkRecord();
        memory.m_Used = true;
    }
    return &memory;
}

TransientGeometryChunkRecord* SystemMemoryTransientGeometryBuffer::GetChunkRecord(const TransientGeometryChunk& chunk, bool create)
{
    ChunkMemory* memory = FindChunkMemory(chunk, create);
    return memory != nullptr ? &memory->m_Record : nullptr;
}

void* SystemMemoryTransientGeometryBuffer::EnsureChunkBlock(void*& block, size_t& capacity, size_t bytes)
{
    if (capacity < bytes)
    {
        // The old contents need not survive: a chunk's memory is written anew after GetChunk.
        FreeMemory(block, kMemGfxDevice);
        // Cleared before the allocation, so a failure leaves a null block of capacity 0 and the
        // next call tries again.
        capacity = 0;
        block = AllocateMemory(bytes, 16, kMemGfxDevice, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (block != nullptr)
            capacity = bytes;
    }
    return block;
}

void* SystemMemoryTransientGeometryBuffer::AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    ChunkMemory* memory = FindChunkMemory(chunk, true);
    return memory != nullptr ? EnsureChunkBlock(memory->m_Vertices, memory->m_VertexCapacity, bytes) : nullptr;
}

void* SystemMemoryTransientGeometryBuffer::AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    ChunkMemory* memory = FindChunkMemory(chunk, true);
    if (memory == nullptr)
        return nullptr;
    void* block = memory->m_Indices;
    void* result = EnsureChunkBlock(block, memory->m_IndexCapacity, bytes);
    // Written back on failure too, since the old block is already freed by then.
    memory->m_Indices = static_cast<uint16_t*>(block);
    return result;
}

void SystemMemoryTransientGeometryBuffer::ReleaseChunkImpl(const TransientGeometryChunk&, uint32_t, uint32_t)
{
    // Ordinary memory needs no closing: the record's counts, set by the base, are all a draw needs.
}

void SystemMemoryTransientGeometryBuffer::DrawChunkImpl(const TransientGeometryChunk&, uint32_t wantedChannels,
    uint32_t, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride)
{
    // The ranges carry byte offsets within the chunk; the device counts in vertices.
    DrawBuffersRange stackRanges[kSystemMemoryStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* converted = stackRanges;
    if (rangeCount > kSystemMemoryStackRanges)
    {
        if (!heapRanges.resize_uninitialized(size_t(rangeCount)))
            return;
        converted = heapRanges.data();
    }
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        converted[i] = ranges[i];
        // A stride of 0 would divide by zero, so such ranges pass through unchanged.
        if (stride > 0)
        {
            // Rounds up to a whole vertex: with stride 32, byte offset 96 gives 127 / 32 = 3 and
            // 100 gives 131 / 32 = 4.
            converted[i].m_BaseVertex = (stride - 1 + converted[i].m_BaseVertex) / stride;
            converted[i].m_FirstVertex = (stride - 1 + converted[i].m_FirstVertex) / stride;
        }
    }
    m_Device.DrawBuffers(nullptr, nullptr, 0, converted, rangeCount, declaration, wantedChannels);
}

void SystemMemoryTransientGeometryBuffer::AdvanceFrame(uint32_t frame)
{
    TransientGeometryBuffer::AdvanceFrame(frame);
    // The frame that ended and the render thread's chunks are done with; their blocks stay for reuse.
    for (dynamic_array<ChunkMemory>* list : {&m_Chunks[2], &m_Chunks[frame & 1]})
    {
        for (ChunkMemory& memory : *list)
            memory.m_Used = false;
    }
}
