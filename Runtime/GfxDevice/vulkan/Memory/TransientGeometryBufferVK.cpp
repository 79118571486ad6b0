/*
 * Keeps, for each transient geometry chunk, a record of where its vertices and indices landed in
 * the upload ring, and turns those records into draws. The id and stamp of a chunk pick a slot in
 * one of three process-wide pools, so a later draw or release finds what the earlier allocation
 * wrote. Memory is allocated first, then the chunk is released, which flushes its pieces, and
 * drawn through the recorder of the calling thread. One read-write lock guards the pools, and
 * AdvanceFrame starts a frame by resetting the record counts while keeping the blocks.
 */
#include "Runtime/GfxDevice/vulkan/Memory/TransientGeometryBufferVK.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr int32_t kTransientVKPoolCount = 3;
constexpr int32_t kTransientVKRenderThreadPool = 2;
constexpr int32_t kTransientVKChannelNormal = 1;
constexpr int32_t kTransientVKChannelTangent = 7;
constexpr int32_t kTransientVKChannelCount = 8;
// Ranges of up to this many are converted on the stack.
constexpr int32_t kTransientVKStackRanges = 62;

// Record i sits at blocks[i / 64][i % 64]. recordCount never exceeds blockCount * 64, but after a
// frame start it drops to 0 while blockCount stays, so blocks can exist beyond the records in use.
struct TransientChunkPool
{
    /// Blocks of kTransientChunksPerBlock records, each allocated once and kept until the pools are
    /// freed; the block array itself may move when it grows (readers hold the lock while they index
    /// it).
    TransientChunkVK** blocks;
    uint32_t blockCount;
    uint32_t blockCapacity;
    /// Records in use this frame.
    uint32_t recordCount;
};

// Constant-initialised: empty before main and before any static initialiser runs.
TransientChunkPool s_TransientChunkPools[kTransientVKPoolCount] = {};
// Guards the block arrays and counts of all three pools, not the contents of a record: callers
// keep using a record pointer after the lock is dropped.
ReadWriteSpinLock s_TransientChunkPoolLock;
// Counts frame starts and pool growths. Both add to it while holding the writer lock; freeing the
// pools takes the lock without counting.
std::atomic<uint64_t> s_TransientChunkPoolWriterSections{0};

// The render-thread bit wins over parity: with it set the chunk goes to pool 2 whatever the low
// bit says. Without it the low bit of the stamp chooses, so an odd stamp gives pool 1.
int32_t PoolOfChunk(const TransientGeometryChunk& chunk)
{
    return (chunk.m_Stamp & kTransientChunkRenderThreadBit) != 0 ? kTransientVKRenderThreadPool : int32_t(chunk.m_Stamp & 1);
}

// Writer side only. False when no memory could be had for the block or the block array.
bool AppendBlock(TransientChunkPool& pool)
{
    // The array doubles from 8 entries, so it moves at 8, 16, 32 blocks and so on. With 65536
    // slots per pool and 64 records per block, it never needs more than 1024 entries.
    if (pool.blockCount == pool.blockCapacity)
    {
        const uint32_t capacity = pool.blockCapacity == 0 ? 8 : pool.blockCapacity * 2;
        void* grown = ReallocateMemory(pool.blocks, sizeof(TransientChunkVK*) * capacity, alignof(TransientChunkVK*),
            kMemRenderer, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (grown == nullptr)
            return false;
        // Stored at once, because the old array is gone after a successful reallocation. If the
        // block allocation below then fails, the pool is still consistent: more capacity, same
        // blockCount.
        pool.blocks = static_cast<TransientChunkVK**>(grown);
        pool.blockCapacity = capacity;
    }
    void* block = AllocateMemory(sizeof(TransientChunkVK) * kTransientChunksPerBlock, alignof(TransientChunkVK), kMemRenderer,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    TransientChunkVK* records = static_cast<TransientChunkVK*>(block);
    // AllocateMemory returns raw memory, so each record is constructed before the block is
    // published. A lookup without `create` may return a record that GrowPoolTo has not reached
    // yet, and it must then read as empty.
    for (uint32_t i = 0; i < kTransientChunksPerBlock; ++i)
        new (&records[i]) TransientChunkVK();
    pool.blocks[pool.blockCount++] = records;
    return true;
}

// Writer side only: grows the pool until its record count passes `slot`, initialising every record
// it takes into use. False when a block could not be made (the count stays at the blocks made).
bool GrowPoolTo(TransientChunkPool& pool, uint32_t slot)
{
    // Every slot up to the wanted one is taken into use. For slot 130 in an empty pool, three
    // blocks are made, recordCount ends at 131 and the record is blocks[2][2].
    while (pool.recordCount <= slot)
    {
        // A new block is needed only when the count stands exactly at the end of the blocks made.
        // After a frame start the kept blocks are refilled first.
        if (pool.recordCount == pool.blockCount * kTransientChunksPerBlock && !AppendBlock(pool))
            return false;
        TransientChunkVK& record = pool.blocks[pool.recordCount / kTransientChunksPerBlock][pool.recordCount % kTransientChunksPerBlock];
        // Blocks outlive the frame, so the record may still name ring pieces of an earlier one.
        // Clearing it keeps a chunk that allocates nothing from drawing or flushing them.
        record = TransientChunkVK();
        ++pool.recordCount;
    }
    return true;
}

// Runs both as the registered cleanup and from the buffer's destructor. Each pool is put back to
// its empty state, so a later call finds no blocks to free twice. Record pointers handed out
// before are invalid afterwards.
void FreeTransientChunkPools(void*)
{
    s_TransientChunkPoolLock.LockWrite();
    for (TransientChunkPool& pool : s_TransientChunkPools)
    {
        for (uint32_t i = 0; i < pool.blockCount; ++i)
            FreeMemory(pool.blocks[i], kMemRenderer);
        FreeMemory(pool.blocks, kMemRenderer);
        pool = TransientChunkPool();
    }
    s_TransientChunkPoolLock.UnlockWrite();
}

RegisterRuntimeInitializeAndCleanup s_TransientChunkPoolsLifetime(nullptr, &FreeTransientChunkPools, 0);

// Channels 1 and 7 read the colour-order default buffer when the chunk does not supply them; the
// other channels read the white one.
int32_t DefaultAttributeKindOfChannel(int32_t channel)
{
    return channel == kTransientVKChannelNormal || channel == kTransientVKChannelTangent ? kDefaultVertexBufferColorOrder
                                                                                : kDefaultVertexBufferWhiteColor;
}
} // namespace

TransientGeometryBufferVK::TransientGeometryBufferVK(VKScratchBufferAllocator& ring, uint64_t frameNumber,
    VKTransientRecorderLookup findRecorder)
    : TransientGeometryBuffer(false), m_Ring(ring), m_FrameNumber(frameNumber), m_FindRecorder(findRecorder)
{
}

TransientGeometryBufferVK::~TransientGeometryBufferVK()
{
    FreeTransientChunkPools(nullptr);
}

// A pool index outside 0 to 2 yields 0 rather than reading past the array. The count is a
// snapshot: a writer may change it as soon as the scope ends.
uint32_t TransientGeometryBufferVK::GetPoolRecordCount(int32_t pool)
{
    ReadWriteSpinLock::ReadScope read(s_TransientChunkPoolLock);
    return pool >= 0 && pool < kTransientVKPoolCount ? s_TransientChunkPools[pool].recordCount : 0;
}

uint32_t TransientGeometryBufferVK::GetPoolBlockCount(int32_t pool)
{
    ReadWriteSpinLock::ReadScope read(s_TransientChunkPoolLock);
    return pool >= 0 && pool < kTransientVKPoolCount ? s_TransientChunkPools[pool].blockCount : 0;
}

uint64_t TransientGeometryBufferVK::GetPoolWriterSections()
{
    // Relaxed order is enough for a plain count; reading it says nothing about the state of the
    // pools.
    return s_TransientChunkPoolWriterSections.load(std::memory_order_relaxed);
}

void TransientGeometryBufferVK::AdvanceFrame(uint32_t frame)
{
    // Held across the shared frame start and the resets, so a lookup on another thread sees the
    // pools before or after the whole step.
    ReadWriteSpinLock::WriteScope write(s_TransientChunkPoolLock);
    s_TransientChunkPoolWriterSections.fetch_add(1, std::memory_order_relaxed);
    TransientGeometryBuffer::AdvanceFrame(frame);
    // Frame 7 resets pools 1 and 2 and leaves pool 0 alone, so the main-thread records of frame 6
    // can still be looked up during frame 7.
    for (TransientChunkPool* pool : {&s_TransientChunkPools[frame & 1], &s_TransientChunkPools[kTransientVKRenderThreadPool]})
    {
        pool->recordCount = 0;
        // The first block is made here, so that the frame's first chunks find it without growing.
        if (pool->blockCount == 0)
            AppendBlock(*pool);
    }
}

TransientChunkVK* TransientGeometryBufferVK::GetChunkVK(const TransientGeometryChunk& chunk, bool create)
{
    // A chunk id is a 16-bit slot: an id past it (a stale or corrupt handle) would grow a pool by
    // millions of blocks until the process runs out of memory.
    if (chunk.m_Id < 0 || uint32_t(chunk.m_Id) >= kTransientChunkSlotCount)
        return nullptr;
    const uint32_t slot = uint32_t(chunk.m_Id);
    TransientChunkPool& pool = s_TransientChunkPools[PoolOfChunk(chunk)];
    {
        ReadWriteSpinLock::ReadScope read(s_TransientChunkPoolLock);
        // An existing record is found under the shared lock. Without `create`, a slot past
        // recordCount still resolves if its block exists, so the record returned may be empty or
        // date from before the last reset. With `create`, such a slot goes on to the writer path,
        // which clears it.
        if (slot < pool.recordCount || (!create && slot / kTransientChunksPerBlock < pool.blockCount))
            return &pool.blocks[slot / kTransientChunksPerBlock][slot % kTransientChunksPerBlock];
        if (!create)
            return nullptr;
    }
    // The read scope has closed by now, as this lock is taken exclusively and the reader would
    // block it.
    ReadWriteSpinLock::WriteScope write(s_TransientChunkPoolLock);
    s_TransientChunkPoolWriterSections.fetch_add(1, std::memory_order_relaxed);
    // Another writer may have grown the pool past the slot since the reader left.
    if (!GrowPoolTo(pool, slot))
        return nullptr;
    // The pointer stays usable after the lock is released, because growth moves only the array of
    // block pointers and never the blocks.
    return &pool.blocks[slot / kTransientChunksPerBlock][slot % kTransientChunksPerBlock];
}

TransientGeometryChunkRecord* TransientGeometryBufferVK::GetChunkRecord(const TransientGeometryChunk& chunk, bool create)
{
    TransientChunkVK* record = GetChunkVK(chunk, create);
    return record != nullptr ? &record->m_Record : nullptr;
}

// Takes a piece of the ring under the current frame number and describes it in `allocation`.
bool TransientGeometryBufferVK::Allocate(size_t bytes, VKTransientAllocation& allocation, bool indices)
{
    // Cleared first, so a failed request leaves null handles. DrawChunkImpl and ReleaseChunkImpl
    // test for those and skip the piece.
    allocation = VKTransientAllocation();
    const VKScratchAllocation piece = m_Ring.Allocate(bytes, m_FrameNumber);
    if (piece.data == nullptr)
        return false;
    allocation.data = piece.data;
    allocation.buffer = piece.buffer;
    allocation.offset = uint64_t(piece.offset);
    allocation.size = piece.size;
    allocation.upload = piece.upload;
    VKTransientGeometryRecorder* recorder = m_FindRecorder != nullptr ? m_FindRecorder() : nullptr;
    if (recorder != nullptr)
    {
        GfxDeviceStats& stats = recorder->GetTransientGeometryStats();
        // Uploads are counted only while the statistics are timing and a device records on this
        // thread. The requested byte count is added, not the size of the piece the ring returned.
        if (stats.IsTiming())
        {
            GfxDeviceStatCounters& counters = stats.GetCounters();
            if (indices)
            {
                counters.m_IndexBufferUploads += 1;
                counters.m_IndexBufferUploadBytes += int64_t(bytes);
            }
            else
            {
                counters.m_VertexBufferUploads += 1;
                counters.m_VertexBufferUploadBytes += int64_t(bytes);
            }
        }
    }
    return true;
}

void* TransientGeometryBufferVK::AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    TransientChunkVK* record = GetChunkVK(chunk, true);
    if (record == nullptr || !Allocate(bytes, record->m_Vertices, false))
        return nullptr;
    return record->m_Vertices.data;
}

void* TransientGeometryBufferVK::AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    TransientChunkVK* record = GetChunkVK(chunk, true);
    if (record == nullptr || !Allocate(bytes, record->m_Indices, true))
        return nullptr;
    return record->m_Indices.data;
}

void TransientGeometryBufferVK::ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t, uint32_t)
{
    // Looked up without `create`, since releasing a chunk that never allocated must not grow a
    // pool.
    TransientChunkVK* record = GetChunkVK(chunk, false);
    if (record == nullptr)
        return;
    // The ring's bulk flush may have run while the chunk was still being written: its pieces go to
    // the flush again now that they are complete (nothing on coherent memory).
    for (const VKTransientAllocation* allocation : {&record->m_Vertices, &record->m_Indices})
    {
        if (allocation->data == nullptr)
            continue;
        VKScratchAllocation piece;
        piece.data = allocation->data;
        piece.buffer = allocation->buffer;
        piece.offset = int64_t(allocation->offset);
        piece.size = allocation->size;
        piece.upload = allocation->upload;
        m_Ring.FlushAllocation(piece);
    }
}

void TransientGeometryBufferVK::DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels,
    uint32_t availableChannels, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride)
{
    const TransientChunkVK* record = GetChunkVK(chunk, false);
    // A missing vertex buffer means the allocation failed or never happened, so the draw is
    // dropped. The stride must be positive because it divides the offsets below.
    if (record == nullptr || rangeCount <= 0 || stride <= 0 || record->m_Vertices.buffer == VK_NULL_HANDLE)
        return;
    const bool indexed = record->m_Record.m_Indexed;
    if (indexed && record->m_Indices.buffer == VK_NULL_HANDLE)
        return;
    VKTransientGeometryRecorder* recorder = m_FindRecorder != nullptr ? m_FindRecorder() : nullptr;
    if (recorder == nullptr)
        return;

    // The shared buffer hands base and first vertices as byte offsets within the chunk; the device
    // counts them in vertices.
    DrawBuffersRange stackRanges[kTransientVKStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* converted = stackRanges;
    if (rangeCount > kTransientVKStackRanges)
    {
        // The heap array is used from 63 ranges up; when it cannot be had, the draw is dropped.
        if (!heapRanges.resize_uninitialized(size_t(rangeCount)))
            return;
        converted = heapRanges.data();
    }
    uint64_t vertexRange = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        // Works on a copy, as the caller's ranges are const and keep their byte offsets.
        converted[i] = ranges[i];
        int32_t& start = indexed ? converted[i].m_BaseVertex : converted[i].m_FirstVertex;
        // Rounds up to a whole vertex: with stride 32, byte offset 96 becomes vertex 3 and 100
        // becomes vertex 4. The sum is done in 64 bits so that a large offset cannot overflow.
        start = int32_t((int64_t(start) + stride - 1) / stride);
        // Tracks the highest vertex end of all ranges: starts 0 and 4 with 3 and 6 vertices give
        // 10. Negative values count as 0, as they would otherwise wrap to huge unsigned numbers.
        vertexRange = std::max<uint64_t>(vertexRange, uint64_t(std::max(start, 0)) + uint64_t(std::max(converted[i].m_VertexCount, 0)));
    }

    // Sized for the worst case, the chunk's own stream plus a default stream for each of the eight
    // channels.
    VkBuffer buffers[1 + kTransientVKChannelCount];
    uint64_t offsets[1 + kTransientVKChannelCount];
    uint32_t strides[1 + kTransientVKChannelCount];
    buffers[0] = record->m_Vertices.buffer;
    offsets[0] = record->m_Vertices.offset;
    strides[0] = uint32_t(stride);
    int32_t streamCount = 1;

    // Channels the program reads, the chunk lacks and the device wants filled from a default
    // stream. With wanted 0x83, available 0x01 and a capability mask of 0xFF this gives 0x82, so
    // channels 1 and 7 each ask for a buffer.
    const uint32_t missing = wantedChannels & GetGpuCapabilities().defaultStreamChannels & ~availableChannels;
    const uint32_t defaultCount = uint32_t(std::min<uint64_t>(vertexRange, UINT32_MAX));
    for (int32_t channel = 0; channel < kTransientVKChannelCount; ++channel)
    {
        if ((missing & (1u << channel)) == 0)
            continue;
        uint32_t defaultStride = 0;
        const VkBuffer buffer = recorder->GetDefaultAttributeBuffer(DefaultAttributeKindOfChannel(channel), defaultCount, defaultStride);
        if (buffer == VK_NULL_HANDLE)
            continue;
        buffers[streamCount] = buffer;
        // Default buffers are bound from their start, which is why they must cover vertexRange
        // rather than only the vertices drawn.
        offsets[streamCount] = 0;
        strides[streamCount] = defaultStride;
        ++streamCount;
    }

    VKTransientDraw draw;
    if (indexed)
    {
        draw.indexBuffer = record->m_Indices.buffer;
        draw.indexOffset = record->m_Indices.offset;
    }
    // The draw only points at arrays local to this call, so the recorder has to consume them
    // before DrawBufferRanges returns.
    draw.vertexBuffers = buffers;
    draw.vertexOffsets = offsets;
    draw.vertexStrides = strides;
    draw.streamCount = streamCount;
    draw.ranges = converted;
    draw.rangeCount = rangeCount;
    draw.declaration = declaration;
    draw.channelMask = wantedChannels;
    recorder->DrawBufferRanges(draw);
}
