#include "Runtime/Memory/DynamicHeapAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/Tlsf.h"

// Requests are served from pools (one TLSF heap each) kept in two lists, split by rounded size so
// that small blocks do not fragment the pools of large ones. The front pool of a list is tried
// first and a pool that serves a request moves to the front. Requests of a pool's size or more,
// and mid-sized ones the front pool cannot serve, are taken from the C library one by one.
//
// The records of pools and direct blocks come from malloc: this heap sits beneath the memory
// manager and must never re-enter it.

struct DynamicHeapAllocator::PoolElement : DynamicHeapAllocator::PoolListNode
{
    tlsf::Control* m_Control;
    char* m_Memory;
    uint32_t m_Size;
    uint32_t m_LiveBlocks;
};

struct DynamicHeapAllocator::LargeAllocation
{
    LargeAllocation* m_Next;
    void* m_RawMemory;
    void* m_Pointer;
    size_t m_TakenBytes;
    size_t m_RequestedSize;
};

namespace
{
constexpr int kHeapDirectAttempts = 5;
constexpr double kHeapProbeSleepSeconds = 0.05;

void* HeapSystemAllocate(size_t size)
{
    void* memory = nullptr;
    return posix_memalign(&memory, 16, size) == 0 ? memory : nullptr;
}

void HeapSystemFree(void* memory)
{
    free(memory);
}

bool HeapRoundUp(size_t value, size_t multiple, size_t& result)
{
    if (value > SIZE_MAX - (multiple - 1))
        return false;
    result = (value + multiple - 1) / multiple * multiple;
    return true;
}

// Rounding to 1/32 of the size's power of two makes freed blocks fit later requests of similar
// size, which keeps the pools from fragmenting into slightly-too-small holes.
bool HeapRoundRequest(size_t size, size_t alignment, size_t& rounded)
{
    if (!HeapRoundUp(size, alignment, rounded))
        return false;
    if (rounded <= 32)
        return true;
    const int shift = 63 - __builtin_clzll(rounded / 32);
    return HeapRoundUp(rounded, size_t(1) << shift, rounded);
}

bool HeapPoolHolds(const char* memory, size_t size, const void* pointer)
{
    const char* address = static_cast<const char*>(pointer);
    return address >= memory && address < memory + size;
}

void HeapCountUsedBlock(void*, size_t, bool used, void* userData)
{
    *static_cast<uint32_t*>(userData) += used ? 1 : 0;
}
} // namespace

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking,
    BucketAllocator* bucketAllocator, const char* name)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_SplitSize(splitSize)
    , m_SmallPools{&m_SmallPools, &m_SmallPools}
    , m_LargePools{&m_LargePools, &m_LargePools}
    , m_UseLocking(useLocking)
    , m_PoolSize(static_cast<uint32_t>(poolSize))
    , m_FirstLargeAllocation(nullptr)
    , m_SystemAllocate(HeapSystemAllocate)
    , m_SystemFree(HeapSystemFree)
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    MutexAutoLock lock(m_Mutex);
    for (PoolListNode* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->m_Next != list)
            ReleasePool(static_cast<PoolElement*>(list->m_Next));
    }
    while (m_FirstLargeAllocation != nullptr)
        ReleaseLargeAllocation(m_FirstLargeAllocation);
}

void DynamicHeapAllocator::SetSystemMemoryFunctions(SystemAllocateFunction allocate, SystemFreeFunction release)
{
    m_SystemAllocate = allocate;
    m_SystemFree = release;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->CanAllocate(size, alignment))
    {
        if (void* block = m_BucketAllocator->Allocate(size, alignment))
            return block;
    }

    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    size_t rounded = 0;
    // The direct path takes size + alignment + 7 bytes, which must not wrap either.
    const bool directFits = alignment <= SIZE_MAX - 7 && size <= SIZE_MAX - 7 - alignment;
    if (!HeapRoundRequest(size, alignment, rounded) || !directFits)
    {
        ReportFixedPlace("Size overflow in allocator.", kLogModeInternalError);
        return nullptr;
    }

    if (size < m_PoolSize)
    {
        PoolListNode& list = rounded < m_SplitSize ? m_SmallPools : m_LargePools;
        if (void* block = AllocateFromPools(list, size, rounded, alignment))
            return block;
    }
    return AllocateDirect(size, alignment);
}

void* DynamicHeapAllocator::AllocateFromPools(PoolListNode& list, size_t size, size_t roundedSize, size_t alignment)
{
    PoolListNode* front = list.m_Next;
    if (front != &list)
    {
        PoolElement* pool = static_cast<PoolElement*>(front);
        if (void* block = tlsf::AllocateAligned(pool->m_Control, alignment, roundedSize))
            return RegisterPoolBlock(pool, block);
    }
    // Large requests that the front pool cannot serve would fragment the pools; they go direct.
    if (size >= m_PoolSize / 4)
        return nullptr;

    for (PoolListNode* node = list.m_Previous; node != &list && node != front; node = node->m_Previous)
    {
        PoolElement* pool = static_cast<PoolElement*>(node);
        if (void* block = tlsf::AllocateAligned(pool->m_Control, alignment, roundedSize))
        {
            MutexAutoLock listLock(m_Mutex);
            pool->m_Previous->m_Next = pool->m_Next;
            pool->m_Next->m_Previous = pool->m_Previous;
            LinkPoolAtFront(list, pool);
            return RegisterPoolBlock(pool, block);
        }
    }

    // When the C library cannot give a whole pool, smaller ones are tried while they still hold
    // the request twice over.
    for (size_t poolBytes = m_PoolSize; 2 * size < poolBytes; poolBytes /= 2)
    {
        void* memory = m_SystemAllocate(poolBytes);
        if (memory == nullptr)
            continue;
        AddReserved(poolBytes);

        PoolElement* pool = static_cast<PoolElement*>(malloc(sizeof(PoolElement)));
        tlsf::Control* control = pool != nullptr ? tlsf::CreateWithPool(memory, poolBytes) : nullptr;
        if (control == nullptr)
        {
            free(pool);
            m_SystemFree(memory);
            SubtractReserved(poolBytes);
            return nullptr;
        }
        pool->m_Control = control;
        pool->m_Memory = static_cast<char*>(memory);
        pool->m_Size = static_cast<uint32_t>(poolBytes);
        pool->m_LiveBlocks = 0;
        LinkPoolAtFront(list, pool);

        void* block = tlsf::AllocateAligned(control, alignment, roundedSize);
        if (block != nullptr)
            return RegisterPoolBlock(pool, block);
        // Only an extreme alignment fails in a fresh pool; pools are never kept empty.
        ReleasePool(pool);
        return nullptr;
    }
    return nullptr;
}

void* DynamicHeapAllocator::AllocateDirect(size_t size, size_t alignment)
{
    // The C library may be short of memory only for a moment (another thread freeing); a few
    // growing pauses give it the chance before the request fails.
    const size_t takenBytes = size + alignment + 7;
    char* raw = nullptr;
    LargeAllocation* record = nullptr;
    for (int attempt = 1;; ++attempt)
    {
        raw = static_cast<char*>(m_SystemAllocate(takenBytes));
        if (raw != nullptr)
        {
            record = static_cast<LargeAllocation*>(malloc(sizeof(LargeAllocation)));
            if (record != nullptr)
                break;
            m_SystemFree(raw);
        }
        if (attempt == kHeapDirectAttempts)
        {
            PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                static_cast<unsigned long long>(size));
            return nullptr;
        }
        PrintConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
            attempt, static_cast<unsigned long long>(size));
        Thread::Sleep(attempt * kHeapProbeSleepSeconds);
    }

    // Padding up to the aligned block, the padding length in the word before the header (so the
    // raw start can be found from the block), then the header: size × 2, bit 0 when padded.
    const size_t padding = alignment - 1 - (reinterpret_cast<uintptr_t>(raw) + 7) % alignment;
    memset(raw, 0xAA, padding);
    if (padding >= sizeof(uint32_t))
    {
        const uint32_t paddingWord = static_cast<uint32_t>(padding);
        memcpy(raw + padding - sizeof(uint32_t), &paddingWord, sizeof(paddingWord));
    }
    const uint64_t header = static_cast<uint64_t>(size) * 2 | (padding > 0 ? 1 : 0);
    memcpy(raw + padding, &header, sizeof(header));
    char* block = raw + padding + sizeof(header);

    record->m_RawMemory = raw;
    record->m_Pointer = block;
    record->m_TakenBytes = takenBytes;
    record->m_RequestedSize = size;
    {
        MutexAutoLock listLock(m_Mutex);
        record->m_Next = m_FirstLargeAllocation;
        m_FirstLargeAllocation = record;
    }
    AddReserved(size);
    RegisterAllocation(size, takenBytes - size);
    return block;
}

void* DynamicHeapAllocator::RegisterPoolBlock(PoolElement* pool, void* block)
{
    ++pool->m_LiveBlocks;
    RegisterAllocation(tlsf::GetBlockSize(block), 0);
    return block;
}

void DynamicHeapAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

bool DynamicHeapAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(pointer))
        return true;

    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    if (PoolElement* pool = FindPool(pointer))
    {
        RegisterDeallocation(tlsf::GetBlockSize(pointer), 0);
        --pool->m_LiveBlocks;
        tlsf::Free(pool->m_Control, pointer);
        if (pool->m_LiveBlocks == 0)
            ReleasePool(pool);
        return true;
    }
    if (LargeAllocation* allocation = FindLargeAllocation(pointer))
    {
        ReleaseLargeAllocation(allocation);
        return true;
    }
    return false;
}

bool DynamicHeapAllocator::Contains(const void* pointer) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return true;
    OptionalMutexAutoLock lock((m_UseLocking || !CurrentThread::IsMainThread()) ? &m_Mutex : nullptr);
    return FindPool(pointer) != nullptr || FindLargeAllocation(pointer) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* pointer) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return m_BucketAllocator->GetPtrSize(pointer);
    OptionalMutexAutoLock lock((m_UseLocking || !CurrentThread::IsMainThread()) ? &m_Mutex : nullptr);
    if (FindPool(pointer) != nullptr)
        return tlsf::GetBlockSize(pointer);
    if (FindLargeAllocation(pointer) == nullptr)
        return 0;
    uint64_t header = 0;
    memcpy(&header, static_cast<const char*>(pointer) - sizeof(header), sizeof(header));
    return static_cast<size_t>(header >> 1);
}

void* DynamicHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }
    if (alignment == 0)
        alignment = 1;

    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
    {
        if (m_BucketAllocator->CanAllocate(size, alignment))
        {
            if (void* block = m_BucketAllocator->Reallocate(pointer, size, alignment))
                return block;
        }
        return MoveBlock(*this, *m_BucketAllocator, pointer, m_BucketAllocator->GetPtrSize(pointer), size, alignment);
    }

    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    size_t oldSize = 0;
    if (PoolElement* pool = FindPool(pointer))
    {
        oldSize = tlsf::GetBlockSize(pointer);
        size_t rounded = 0;
        if (HeapRoundUp(size, alignment, rounded))
        {
            if (void* block = tlsf::ReallocateAligned(pool->m_Control, pointer, alignment, rounded))
            {
                AddAllocated(tlsf::GetBlockSize(block) - oldSize);
                return block;
            }
        }
    }
    else if (LargeAllocation* allocation = FindLargeAllocation(pointer))
    {
        oldSize = allocation->m_RequestedSize;
    }
    else
    {
        // Not a block of this heap: nothing can be copied or freed safely.
        return nullptr;
    }

    return MoveBlock(*this, *this, pointer, oldSize, size, alignment);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    MutexAutoLock lock(m_Mutex);
    for (PoolListNode* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolListNode* node = list->m_Next; node != list; node = node->m_Next)
        {
            PoolElement* pool = static_cast<PoolElement*>(node);
            const int faults = tlsf::CheckHeap(pool->m_Control);
            uint32_t usedBlocks = 0;
            tlsf::WalkPool(pool->m_Control, HeapCountUsedBlock, &usedBlocks);
            if (faults != 0 || usedBlocks != pool->m_LiveBlocks)
            {
                char message[160];
                snprintf(message, sizeof(message),
                    "DynamicHeapAllocator::CheckIntegrity: pool of %s is corrupt (%d faults, %u of %u blocks in use).",
                    m_Name, faults, usedBlocks, pool->m_LiveBlocks);
                ReportFixedPlace(message, kLogModeInternalError);
            }
        }
    }
    return true;
}

DynamicHeapAllocator::PoolElement* DynamicHeapAllocator::FindPool(const void* pointer) const
{
    for (const PoolListNode* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolListNode* node = list->m_Next; node != list; node = node->m_Next)
        {
            PoolElement* pool = static_cast<PoolElement*>(node);
            if (HeapPoolHolds(pool->m_Memory, pool->m_Size, pointer))
                return pool;
        }
    }
    return nullptr;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLargeAllocation(const void* pointer) const
{
    for (LargeAllocation* allocation = m_FirstLargeAllocation; allocation != nullptr; allocation = allocation->m_Next)
    {
        if (allocation->m_Pointer == pointer)
            return allocation;
    }
    return nullptr;
}

void DynamicHeapAllocator::LinkPoolAtFront(PoolListNode& list, PoolElement* pool)
{
    MutexAutoLock listLock(m_Mutex);
    pool->m_Previous = &list;
    pool->m_Next = list.m_Next;
    list.m_Next->m_Previous = pool;
    list.m_Next = pool;
}

void DynamicHeapAllocator::ReleasePool(PoolElement* pool)
{
    {
        MutexAutoLock listLock(m_Mutex);
        pool->m_Previous->m_Next = pool->m_Next;
        pool->m_Next->m_Previous = pool->m_Previous;
    }
    m_SystemFree(pool->m_Memory);
    SubtractReserved(pool->m_Size);
    free(pool);
}

void DynamicHeapAllocator::ReleaseLargeAllocation(LargeAllocation* allocation)
{
    RegisterDeallocation(allocation->m_RequestedSize, allocation->m_TakenBytes - allocation->m_RequestedSize);
    {
        MutexAutoLock listLock(m_Mutex);
        LargeAllocation** link = &m_FirstLargeAllocation;
        while (*link != allocation)
            link = &(*link)->m_Next;
        *link = allocation->m_Next;
    }
    SubtractReserved(allocation->m_RequestedSize);
    m_SystemFree(allocation->m_RawMemory);
    free(allocation);
}
