#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"

// Every block handed out is preceded by a 16-byte header:
//   bytes 0-7   the requested size;
//   bytes 8-11  bits 0-7 the block index, bit 8 set for a TempOverflow allocation, bits 9-31 the
//               distance from the start of the reservation back from the block (to free it);
//   bytes 12-15 bits 0-27 the live tag, bits 28-31 the frame slot at allocation time.
// A freed block gets the dead tag, so a second free is recognised. A reservation of
// size + alignment + 15 bytes always leaves room for the header in front of the aligned block.
//
// A block's used counter only grows while it is current; a reservation that runs past the end is
// not undone (the counter may exceed the block size) and the block is reset when it is reused.

struct ThreadsafeLinearAllocator::BlockEntry
{
    char* memory;
    std::atomic<uint32_t> used;
    std::atomic<int32_t> liveAllocations;
};

namespace
{
constexpr uint32_t kLinearLiveTag = 0x0D06F00D;
constexpr uint32_t kLinearDeadTag = 0x0DCDCDCD;
constexpr uint32_t kLinearTagMask = 0x0FFFFFFF;
constexpr uint32_t kLinearOverflowBit = 1u << 8;
constexpr uint32_t kLinearIndexMask = 0xFF;
constexpr int kLinearDistanceShift = 9;
constexpr size_t kLinearMaxDistance = (size_t(1) << 23) - 1;
constexpr int32_t kLinearMaxBlocks = 256;
constexpr int32_t kLinearNoBlock = -1;

struct LinearHeader
{
    uint64_t size;
    uint32_t location;
    uint32_t tag;
};
static_assert(sizeof(LinearHeader) == 16, "the header is 16 bytes");

LinearHeader* LinearHeaderOf(const void* pointer)
{
    return reinterpret_cast<LinearHeader*>(static_cast<char*>(const_cast<void*>(pointer)) - sizeof(LinearHeader));
}
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int32_t maxBlocks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(kLinearNoBlock)
    , m_NumBlocks(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(blockSize))
    // The block index has 8 bits in the header.
    , m_MaxBlocks(maxBlocks < 0 ? 0 : (maxBlocks > kLinearMaxBlocks ? kLinearMaxBlocks : maxBlocks))
    , m_FrameSlot(0)
{
    for (auto& counter : m_FrameSlotAllocations)
        counter.store(0, std::memory_order_relaxed);
    void* table = nullptr;
    if (m_MaxBlocks > 0 && posix_memalign(&table, 16, sizeof(BlockEntry) * static_cast<size_t>(m_MaxBlocks)) == 0)
    {
        m_Blocks = static_cast<BlockEntry*>(table);
        for (int32_t i = 0; i < m_MaxBlocks; ++i)
            new (&m_Blocks[i]) BlockEntry{nullptr, {0}, {0}};
    }
    else
    {
        // Without a table every request is served under TempOverflow.
        m_MaxBlocks = 0;
    }
    MutexAutoLock lock(m_Mutex);
    MakeBlockCurrent();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    MutexAutoLock lock(m_Mutex);
    const int32_t numBlocks = m_NumBlocks.load();
    for (int32_t i = 0; i < numBlocks; ++i)
        free(m_Blocks[i].memory);
    for (int32_t i = 0; i < m_MaxBlocks; ++i)
        m_Blocks[i].~BlockEntry();
    free(m_Blocks);
    m_Blocks = nullptr;
    m_NumBlocks.store(0);
    m_CurrentBlock.store(kLinearNoBlock);
}

bool ThreadsafeLinearAllocator::MakeBlockCurrent()
{
    const int32_t current = m_CurrentBlock.load();
    const int32_t numBlocks = m_NumBlocks.load();
    for (int32_t i = 0; i < numBlocks; ++i)
    {
        if (i != current && m_Blocks[i].liveAllocations.load() == 0)
        {
            m_Blocks[i].used.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (numBlocks >= m_MaxBlocks || m_BlockSize == 0)
        return false;
    void* memory = nullptr;
    if (posix_memalign(&memory, 16, m_BlockSize) != 0)
        return false;
    BlockEntry& entry = m_Blocks[numBlocks];
    entry.memory = static_cast<char*>(memory);
    entry.used.store(0);
    entry.liveAllocations.store(0);
    // Publish the entry before the count and the index that make other threads read it.
    m_NumBlocks.store(numBlocks + 1);
    m_CurrentBlock.store(numBlocks);
    return true;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    // Blocks are at least 16-aligned like every other block of the manager, which also keeps the
    // 64-bit size in the header aligned.
    if (alignment < 16)
        alignment = 16;
    // The distance from the reservation start must fit its 23 header bits.
    if ((alignment & (alignment - 1)) != 0 || alignment + 15 > kLinearMaxDistance)
        return nullptr;
    if (size >= m_BlockSize)
        return OverflowAllocate(size, alignment, 0);
    const size_t reservation = size + alignment + 15;
    if (reservation >= m_BlockSize)
        return OverflowAllocate(size, alignment, reservation);

    const uint32_t reservationBytes = static_cast<uint32_t>(reservation);
    char* start = nullptr;
    int32_t index;
    for (;;)
    {
        index = m_CurrentBlock.load();
        if (index == kLinearNoBlock)
            return OverflowAllocate(size, alignment, reservation);
        BlockEntry& entry = m_Blocks[index];
        entry.liveAllocations.fetch_add(1);
        const uint64_t newUsed = uint64_t(entry.used.fetch_add(reservationBytes)) + reservationBytes;
        if (newUsed <= m_BlockSize)
        {
            start = entry.memory + (newUsed - reservationBytes);
            break;
        }
        entry.liveAllocations.fetch_sub(1);

        MutexAutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() != index || MakeBlockCurrent())
            continue;
        int32_t expected = index;
        if (!m_CurrentBlock.compare_exchange_strong(expected, kLinearNoBlock))
            continue;
        return OverflowAllocate(size, alignment, reservation);
    }

    char* block = reinterpret_cast<char*>(
        reinterpret_cast<uintptr_t>(start + alignment + 15) & ~uintptr_t(alignment - 1));
    const uint32_t slot = m_FrameSlot.load(std::memory_order_relaxed);
    LinearHeader* header = LinearHeaderOf(block);
    header->size = size;
    header->location = static_cast<uint32_t>(index) |
        (static_cast<uint32_t>(block - start) << kLinearDistanceShift);
    header->tag = kLinearLiveTag | (slot << 28);
    m_FrameSlotAllocations[slot].fetch_add(1);
    return block;
}

void* ThreadsafeLinearAllocator::OverflowAllocate(size_t size, size_t alignment, size_t reservation)
{
    if (reservation == 0)
    {
        if (size > SIZE_MAX - alignment - 15)
            return nullptr;
        reservation = size + alignment + 15;
    }
    m_OverflowCount.fetch_add(1);
    char* start = static_cast<char*>(AllocateMemory(reservation, 16, kMemTempOverflow, kAllocateOptionNone));
    if (start == nullptr)
    {
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    char* block = reinterpret_cast<char*>(
        reinterpret_cast<uintptr_t>(start + alignment + 15) & ~uintptr_t(alignment - 1));
    const uint32_t slot = m_FrameSlot.load(std::memory_order_relaxed);
    LinearHeader* header = LinearHeaderOf(block);
    header->size = size;
    header->location = kLinearOverflowBit | (static_cast<uint32_t>(block - start) << kLinearDistanceShift);
    header->tag = kLinearLiveTag | (slot << 28);
    m_FrameSlotAllocations[slot].fetch_add(1);
    return block;
}

void ThreadsafeLinearAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    LinearHeader* header = LinearHeaderOf(pointer);
    const uint32_t tag = header->tag;
    const uint32_t location = header->location;
    const int32_t index = static_cast<int32_t>(location & kLinearIndexMask);
    const bool overflow = (location & kLinearOverflowBit) != 0;
    const bool knownBlock = overflow ||
        (index < m_NumBlocks.load() && static_cast<char*>(pointer) > m_Blocks[index].memory &&
            static_cast<char*>(pointer) < m_Blocks[index].memory + m_BlockSize);
    if ((tag & kLinearTagMask) != kLinearLiveTag || !knownBlock)
    {
        ReportFixedPlace("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!",
            kLogModeError);
        return;
    }
    header->tag = kLinearDeadTag | (tag & ~kLinearTagMask);
    m_FrameSlotAllocations[(tag >> 28) & (kFrameSlots - 1)].fetch_sub(1);

    if (overflow)
    {
        const size_t distance = location >> kLinearDistanceShift;
        FreeMemory(static_cast<char*>(pointer) - distance, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }

    BlockEntry& entry = m_Blocks[index];
    if (entry.liveAllocations.fetch_sub(1) == 1 && m_CurrentBlock.load() == kLinearNoBlock)
    {
        // Every block was full: the one just emptied becomes current again.
        MutexAutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == kLinearNoBlock && entry.liveAllocations.load() == 0)
        {
            entry.used.store(0);
            m_CurrentBlock.store(index);
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* pointer)
{
    Deallocate(pointer);
    return true;
}

bool ThreadsafeLinearAllocator::Contains(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    const int32_t numBlocks = m_NumBlocks.load();
    for (int32_t i = 0; i < numBlocks; ++i)
    {
        const char* memory = m_Blocks[i].memory;
        if (address >= memory && address < memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load() <= 0)
        return false;
    const BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
    return overflow != nullptr && overflow->Contains(pointer);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* pointer) const
{
    return static_cast<size_t>(LinearHeaderOf(pointer)->size);
}

void* ThreadsafeLinearAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = GetPtrSize(pointer);
    const size_t effectiveAlignment = alignment == 0 ? 1 : alignment;
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(pointer) & (effectiveAlignment - 1)) == 0)
        return pointer;
    return MoveBlock(*this, *this, pointer, oldSize, size, alignment);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    const int32_t numBlocks = m_NumBlocks.load();
    for (int32_t i = 0; i < numBlocks; ++i)
    {
        if (m_Blocks[i].liveAllocations.load(std::memory_order_relaxed) <= 0)
            continue;
        // A full block's counter may have run past its end.
        const uint32_t used = m_Blocks[i].used.load(std::memory_order_relaxed);
        total += used < m_BlockSize ? used : m_BlockSize;
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_NumBlocks.load()) * m_BlockSize;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The slot about to be reused last served allocations four frames ago.
    const uint32_t nextSlot = (m_FrameSlot.load(std::memory_order_relaxed) + 1) % kFrameSlots;
    if (m_FrameSlotAllocations[nextSlot].exchange(0) > 0)
        ReportFixedPlace(
            "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak",
            kLogModeWarning);
    m_FrameSlot.store(nextSlot, std::memory_order_relaxed);

    if (!cleanup)
        return;
    const int32_t numBlocks = m_NumBlocks.load();
    for (int32_t i = 0; i < numBlocks; ++i)
    {
        if (m_Blocks[i].liveAllocations.load() > 0)
        {
            ReportFixedPlace(
                "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance",
                kLogModeWarning);
            return;
        }
    }
}
