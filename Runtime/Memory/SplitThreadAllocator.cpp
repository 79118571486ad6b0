#include "Runtime/Memory/SplitThreadAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"

// The main-thread heap has no lock, so only the main thread may change it. A thread that frees
// one of its blocks therefore only records the pointer here; the main thread carries the frees
// out at its next heap allocation, at frame maintenance and at its clean-up.
struct SplitThreadAllocator::DeferredFreeList
{
    // Grown through the thread heap, which any thread may use.
    void** m_Blocks;
    uint32_t m_Count;
    uint32_t m_Capacity;
    // Set with the first queued pointer; the main thread tests it without the lock.
    std::atomic<bool> m_Pending;
    DynamicHeapAllocator* m_MainThreadHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    Mutex m_Mutex;

    DeferredFreeList(DynamicHeapAllocator* mainThreadHeap, DynamicHeapAllocator* threadHeap)
        : m_Blocks(nullptr)
        , m_Count(0)
        , m_Capacity(0)
        , m_Pending(false)
        , m_MainThreadHeap(mainThreadHeap)
        , m_ThreadHeap(threadHeap)
    {
    }
};

namespace
{
constexpr uint32_t kSplitMinimumDeferredCapacity = 128;

// Serialises the creation (and release) of every split allocator's deferred-free list. Built at
// load, long before any thread but the main one exists.
Mutex g_SplitDeferredListMutex;
}

SplitThreadAllocator::SplitThreadAllocator(const char* name, BucketAllocator* bucketAllocator,
    DynamicHeapAllocator* mainThreadHeap, DynamicHeapAllocator* threadHeap)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_MainThreadHeap(mainThreadHeap)
    , m_ThreadHeap(threadHeap)
    , m_DeferredFrees(nullptr)
{
}

SplitThreadAllocator::~SplitThreadAllocator()
{
    ReleaseDeferredFrees();
}

DynamicHeapAllocator* SplitThreadAllocator::CurrentHeap() const
{
    return CurrentThread::IsMainThread() ? m_MainThreadHeap : m_ThreadHeap;
}

DynamicHeapAllocator* SplitThreadAllocator::OtherHeap() const
{
    return CurrentThread::IsMainThread() ? m_ThreadHeap : m_MainThreadHeap;
}

SplitThreadAllocator::DeferredFreeList* SplitThreadAllocator::GetOrCreateDeferredFrees()
{
    DeferredFreeList* list = m_DeferredFrees.load(std::memory_order_acquire);
    if (list != nullptr)
        return list;
    MutexAutoLock lock(g_SplitDeferredListMutex);
    list = m_DeferredFrees.load(std::memory_order_acquire);
    if (list != nullptr)
        return list;
    void* memory = AllocateMemory(sizeof(DeferredFreeList), 16, kMemManager, kAllocateOptionNone, "", 0);
    if (memory == nullptr)
        return nullptr;
    list = new (memory) DeferredFreeList(m_MainThreadHeap, m_ThreadHeap);
    m_DeferredFrees.store(list, std::memory_order_release);
    return list;
}

bool SplitThreadAllocator::QueueDeferredFree(void* pointer)
{
    DeferredFreeList* list = GetOrCreateDeferredFrees();
    if (list == nullptr)
        return false;
    MutexAutoLock lock(list->m_Mutex);
    if (list->m_Count + 1 > list->m_Capacity)
    {
        uint32_t capacity = list->m_Capacity * 2;
        if (capacity < kSplitMinimumDeferredCapacity)
            capacity = kSplitMinimumDeferredCapacity;
        void* blocks = list->m_ThreadHeap->Reallocate(list->m_Blocks, capacity * sizeof(void*), 16);
        if (blocks == nullptr)
        {
            ReportFixedPlace("SplitThreadAllocator: could not grow the deferred free list.", kLogModeError);
            return false;
        }
        list->m_Blocks = static_cast<void**>(blocks);
        list->m_Capacity = capacity;
    }
    list->m_Blocks[list->m_Count++] = pointer;
    list->m_Pending.store(true, std::memory_order_release);
    return true;
}

void SplitThreadAllocator::DrainDeferredFrees()
{
    DeferredFreeList* list = m_DeferredFrees.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    MutexAutoLock lock(list->m_Mutex);
    list->m_Pending.store(false, std::memory_order_relaxed);
    for (uint32_t i = 0; i < list->m_Count; ++i)
        list->m_MainThreadHeap->Deallocate(list->m_Blocks[i]);
    list->m_Count = 0;
}

void SplitThreadAllocator::ReleaseDeferredFrees()
{
    MutexAutoLock creationLock(g_SplitDeferredListMutex);
    DeferredFreeList* list = m_DeferredFrees.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    DrainDeferredFrees();
    // Normally a clean-up frame maintenance has released the array already.
    if (list->m_Blocks != nullptr)
        list->m_ThreadHeap->Deallocate(list->m_Blocks);
    m_DeferredFrees.store(nullptr, std::memory_order_release);
    list->~DeferredFreeList();
    FreeMemory(list, kMemManager);
}

void* SplitThreadAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_BucketAllocator != nullptr && alignment <= 16 && size <= m_BucketAllocator->GetLargestSize())
    {
        if (void* block = m_BucketAllocator->Allocate(size, alignment))
            return block;
    }
    if (CurrentThread::IsMainThread())
    {
        const DeferredFreeList* list = m_DeferredFrees.load(std::memory_order_acquire);
        if (list != nullptr && list->m_Pending.load(std::memory_order_acquire))
            DrainDeferredFrees();
        return m_MainThreadHeap->Allocate(size, alignment);
    }
    return m_ThreadHeap->Allocate(size, alignment);
}

void* SplitThreadAllocator::AllocateFromThreadCache(size_t size)
{
    // Frees queued for the main thread are carried out by Allocate first.
    const DeferredFreeList* list = m_DeferredFrees.load(std::memory_order_acquire);
    if (list != nullptr && list->m_Pending.load(std::memory_order_acquire))
        return nullptr;
    // Only the main thread has a cache of the main heap, so no thread test is needed.
    if (void* block = m_MainThreadHeap->AllocateFromThreadCache(size))
        return block;
    return m_ThreadHeap->AllocateFromThreadCache(size);
}

void SplitThreadAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

bool SplitThreadAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(pointer))
        return true;
    // The pool map names the heap of most pool blocks without a lock.
    if (DynamicHeapAllocator* owner = DynamicHeapAllocator::FindMappedOwner(pointer))
    {
        if (owner == m_ThreadHeap)
            return m_ThreadHeap->TryDeallocate(pointer);
        if (owner != m_MainThreadHeap)
            return false;
        if (CurrentThread::IsMainThread())
            return m_MainThreadHeap->TryDeallocate(pointer);
        return m_MainThreadHeap->HandBackToMainThread(pointer) || QueueDeferredFree(pointer);
    }
    if (CurrentThread::IsMainThread())
        return m_MainThreadHeap->TryDeallocate(pointer) || m_ThreadHeap->TryDeallocate(pointer);
    if (m_ThreadHeap->TryDeallocate(pointer))
        return true;
    // Only the main heap's own blocks may wait for the main thread: anything else would be dropped
    // silently by the drain, so it goes back to the caller's normal free path instead.
    if (!m_MainThreadHeap->Contains(pointer))
        return false;
    return QueueDeferredFree(pointer);
}

void* SplitThreadAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }

    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
    {
        if (alignment <= 16 && size <= m_BucketAllocator->GetLargestSize())
        {
            if (void* block = m_BucketAllocator->Reallocate(pointer, size, alignment))
                return block;
        }
        return MoveBlock(*this, *m_BucketAllocator, pointer, m_BucketAllocator->GetPtrSize(pointer), size, alignment);
    }

    DynamicHeapAllocator* currentHeap = CurrentHeap();
    if (currentHeap->Contains(pointer))
        return currentHeap->Reallocate(pointer, size, alignment);

    DynamicHeapAllocator* otherHeap = OtherHeap();
    if (!otherHeap->Contains(pointer))
    {
        // Its size could not be known, so nothing can be copied.
        ReportFixedPlace("SplitThreadAllocator::Reallocate: the block belongs to neither heap.", kLogModeInternalError);
        return nullptr;
    }
    // Freed through this allocator: off the main thread that queues a main-heap block for the
    // main thread to free.
    return MoveBlock(*currentHeap, *this, pointer, otherHeap->GetPtrSize(pointer), size, alignment);
}

bool SplitThreadAllocator::Contains(const void* pointer) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return true;
    return CurrentHeap()->Contains(pointer) || OtherHeap()->Contains(pointer);
}

size_t SplitThreadAllocator::GetPtrSize(const void* pointer) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return m_BucketAllocator->GetPtrSize(pointer);
    if (m_MainThreadHeap->Contains(pointer))
        return m_MainThreadHeap->GetPtrSize(pointer);
    if (m_ThreadHeap->Contains(pointer))
        return m_ThreadHeap->GetPtrSize(pointer);
    return 0;
}

bool SplitThreadAllocator::CheckIntegrity()
{
    bool intact = m_ThreadHeap->CheckIntegrity();
    if (CurrentThread::IsMainThread())
        intact = m_MainThreadHeap->CheckIntegrity() && intact;
    return intact;
}

size_t SplitThreadAllocator::GetAllocatedMemorySize() const
{
    return m_MainThreadHeap->GetAllocatedMemorySize() + m_ThreadHeap->GetAllocatedMemorySize();
}

size_t SplitThreadAllocator::GetReservedMemorySize() const
{
    return m_MainThreadHeap->GetReservedMemorySize() + m_ThreadHeap->GetReservedMemorySize();
}

size_t SplitThreadAllocator::GetOverheadMemorySize() const
{
    return m_MainThreadHeap->GetOverheadMemorySize() + m_ThreadHeap->GetOverheadMemorySize();
}

void SplitThreadAllocator::ThreadCleanup()
{
    // The calling thread may hold cached blocks of both heaps (those it freed of the other one).
    m_MainThreadHeap->ThreadCleanup();
    m_ThreadHeap->ThreadCleanup();
    if (CurrentThread::IsMainThread())
        ReleaseDeferredFrees();
}

void SplitThreadAllocator::FrameMaintenance(bool cleanup)
{
    // Draining touches the main heap, which belongs to the main thread.
    if (!CurrentThread::IsMainThread())
        return;
    // Blocks handed back to the main thread's cache of the main heap are taken in likewise; a
    // clean-up also returns what the heaps' caches hold.
    m_MainThreadHeap->FrameMaintenance(cleanup);
    m_ThreadHeap->FrameMaintenance(cleanup);
    DeferredFreeList* list = m_DeferredFrees.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    DrainDeferredFrees();
    if (!cleanup)
        return;
    {
        MutexAutoLock lock(list->m_Mutex);
        list->m_ThreadHeap->Deallocate(list->m_Blocks);
        list->m_Blocks = nullptr;
        list->m_Capacity = 0;
    }
    ThreadCleanup();
}
