#pragma once
// Collects mapped ranges of host-visible memory that is not host-coherent and flushes them with
// one vkFlushMappedMemoryRanges just before work is submitted. Direct mode (0) serves a single
// producer thread; threaded mode (non-zero) lets job threads add ranges under a counter-plus-
// semaphore lock whose uncontended path is one atomic increment and one decrement, and asks
// every registered scratch allocator to queue what it wrote before each flush.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class VKScratchBufferAllocator;

class VKMappedRangeFlusher
{
public:
    VKMappedRangeFlusher(int32_t mode, VkDevice device);
    VKMappedRangeFlusher(const VKMappedRangeFlusher&) = delete;
    VKMappedRangeFlusher& operator=(const VKMappedRangeFlusher&) = delete;

    /// Called by each scratch allocator whose memory needs flushing; null is ignored.
    void Register(VKScratchBufferAllocator* allocator);
    /// Ignored while no allocator is registered.
    void AddRange(const VkMappedMemoryRange& range);
    /// Submitting thread. In threaded mode the pending list survives: Reset empties it.
    void Flush();
    bool HasAllocators() const { return !m_Allocators.empty(); }
    void Reset();

private:
    void Lock();
    void Unlock();

    int32_t m_Mode;
    VkDevice m_Device;
    std::atomic<int32_t> m_LockCount{0};
    Semaphore m_LockSemaphore;
    dynamic_array<VkMappedMemoryRange> m_Pending{kMemGfxDevice};
    dynamic_array<VkMappedMemoryRange> m_FlushCopy{kMemGfxDevice};
    dynamic_array<VKScratchBufferAllocator*> m_Allocators{kMemGfxDevice};
};
