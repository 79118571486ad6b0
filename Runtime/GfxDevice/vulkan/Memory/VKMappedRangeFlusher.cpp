/*
 * Gathers memory ranges in a pending list and hands the whole list to the driver in one call. With
 * no allocator registered, adding, flushing and resetting do nothing. In threaded mode a flush
 * sends a copy and keeps the list, while direct mode empties it at once.
 */
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"

#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

VKMappedRangeFlusher::VKMappedRangeFlusher(int32_t mode, VkDevice device) : m_Mode(mode), m_Device(device)
{
}

void VKMappedRangeFlusher::Lock()
{
    // The count before the add decides: 0 takes the lock at once, 1 or more waits for a leaving
    // thread's signal.
    if (m_LockCount.fetch_add(1, std::memory_order_acquire) > 0)
        m_LockSemaphore.WaitForSignal();
}

void VKMappedRangeFlusher::Unlock()
{
    if (m_LockCount.fetch_sub(1, std::memory_order_release) > 1)
        m_LockSemaphore.Signal();
}

void VKMappedRangeFlusher::Register(VKScratchBufferAllocator* allocator)
{
    if (allocator != nullptr)
        m_Allocators.push_back(allocator);
}

void VKMappedRangeFlusher::AddRange(const VkMappedMemoryRange& range)
{
    if (m_Allocators.empty())
        return;
    if (m_Mode == 0)
    {
        m_Pending.push_back(range);
        return;
    }
    Lock();
    m_Pending.push_back(range);
    Unlock();
}

void VKMappedRangeFlusher::Flush()
{
    if (m_Allocators.empty())
        return;
    if (m_Mode == 0)
    {
        if (!m_Pending.empty())
            vkFlushMappedMemoryRanges(m_Device, static_cast<uint32_t>(m_Pending.size()), m_Pending.data());
        m_Pending.clear();
        return;
    }
    // Allocators queue their ranges through AddRange, which takes this lock, so this loop must run
    // before Lock or it would wait for itself.
    for (VKScratchBufferAllocator* allocator : m_Allocators)
        allocator->FlushLocked();
    Lock();
    m_FlushCopy = m_Pending;
    Unlock();
    if (!m_FlushCopy.empty())
        vkFlushMappedMemoryRanges(m_Device, static_cast<uint32_t>(m_FlushCopy.size()), m_FlushCopy.data());
}

void VKMappedRangeFlusher::Reset()
{
    if (m_Allocators.empty())
        return;
    Lock();
    m_Pending.clear();
    Unlock();
}
