/*
 * Keeps an append-only list of device state entries that many threads can search while one thread
 * adds to it. Append writes an entry first and raises the block's count afterwards, or fills a
 * larger block and then swaps the current pointer. The readers load the pointer and then the count
 * with acquire ordering, so they see finished entries alone. Replaced blocks go onto a retired
 * list and are freed by the destructor, which keeps returned entry pointers valid for the cache's
 * lifetime.
 */
#include "Runtime/Rendering/Shaders/Passes/DeviceStateSet.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

// A block and its entries in one allocation. m_Count is the readers' publication word: an entry
// below it was written before the count was stored with release ordering.
struct DeviceStateCache::Block
{
    // Written when the block is retired; readers never follow it.
    Block* m_NextRetired;
    size_t m_Capacity;
    std::atomic<size_t> m_Count;

    DeviceStateSet* GetEntries() { return reinterpret_cast<DeviceStateSet*>(this + 1); }
    const DeviceStateSet* GetEntries() const { return reinterpret_cast<const DeviceStateSet*>(this + 1); }
};
// The entries start at this + 1, so the head's size must be a multiple of their alignment.
static_assert(sizeof(DeviceStateCache::Block) % alignof(DeviceStateSet) == 0, "entries follow the block head");

namespace
{
DeviceStateCache::Block* AllocateDeviceStateBlock(size_t capacity)
{
    using Block = DeviceStateCache::Block;
    void* memory = AllocateMemory(sizeof(Block) + capacity * sizeof(DeviceStateSet), alignof(Block), kMemDynamicArray);
    // Just the head is constructed. The entry memory stays uninitialised, and the count of 0 keeps
    // readers out of it.
    Block* block = new (memory) Block {nullptr, capacity, {0}};
    return block;
}
} // namespace

DeviceStateCache::~DeviceStateCache()
{
    // No reader may still be running, as this frees the blocks they search.
    FreeMemory(m_Current.load(std::memory_order_relaxed), kMemDynamicArray);
    while (m_Retired != nullptr)
    {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = m_Retired->m_NextRetired;
        FreeMemory(m_Retired, kMemDynamicArray);
        m_Retired = next;
    }
}

const DeviceStateSet* DeviceStateCache::Find(int32_t key) const
{
    const Block* block = m_Current.load(std::memory_order_acquire);
    if (block == nullptr)
        return nullptr;
    // The count is a snapshot: an entry appended during the search may be missed, which the caller
    // sees as a plain miss.
    const size_t count = block->m_Count.load(std::memory_order_acquire);
    const DeviceStateSet* entries = block->GetEntries();
    for (size_t i = 0; i < count; ++i)
    {
        if (entries[i].m_Key == key)
            return &entries[i];
    }
    return nullptr;
}

const DeviceStateSet* DeviceStateCache::GetFirst() const
{
    const Block* block = m_Current.load(std::memory_order_acquire);
    if (block == nullptr || block->m_Count.load(std::memory_order_acquire) == 0)
        return nullptr;
    return block->GetEntries();
}

size_t DeviceStateCache::GetCount() const
{
    const Block* block = m_Current.load(std::memory_order_acquire);
    return block == nullptr ? 0 : block->m_Count.load(std::memory_order_acquire);
}

const DeviceStateSet& DeviceStateCache::GetAt(size_t index) const
{
    // No bounds or null check. An index below an earlier GetCount() stays good, since growth
    // copies entries to the same positions.
    return m_Current.load(std::memory_order_acquire)->GetEntries()[index];
}

void DeviceStateCache::Append(const DeviceStateSet& entry)
{
    // Relaxed is enough because the appending thread is the sole writer of both values.
    Block* block = m_Current.load(std::memory_order_relaxed);
    const size_t count = block == nullptr ? 0 : block->m_Count.load(std::memory_order_relaxed);
    if (block != nullptr && count < block->m_Capacity)
    {
        block->GetEntries()[count] = entry;
        block->m_Count.store(count + 1, std::memory_order_release);
        return;
    }
    // Readers may still be searching the full block: the copy is filled first, then published,
    // and the old block stays allocated until the cache goes.
    Block* grown = AllocateDeviceStateBlock(count == 0 ? 1 : count * 2);
    for (size_t i = 0; i < count; ++i)
        grown->GetEntries()[i] = block->GetEntries()[i];
    grown->GetEntries()[count] = entry;
    // Relaxed will do, since the release store of the pointer below publishes the count and the
    // entries together.
    grown->m_Count.store(count + 1, std::memory_order_relaxed);
    m_Current.store(grown, std::memory_order_release);
    if (block != nullptr)
    {
        block->m_NextRetired = m_Retired;
        m_Retired = block;
    }
}
