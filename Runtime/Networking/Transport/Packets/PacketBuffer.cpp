/*
 * Manages the life of reference-counted packet buffers, each a record with its bytes directly
 * behind it in one block. Pooled buffers are counted against a limit by an atomic and get their
 * blocks from a locked block pool; assembled ones come from an allocator or the heap. Both start
 * with one reference, and the last Release sends the block back the way it came, judged by the
 * buffer's kind.
 */
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"

#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"

struct PacketBufferPool::Storage
{
    Storage(uint32_t blockSize) : pool(kMemZnet, "TransportPacketBuffers", blockSize, 64 * 1024, 16) {}
    // The block pool is one thread's; its pointer swaps are short enough for a plain lock.
    Mutex lock;
    FixedSizePool pool;
};

namespace
{
std::atomic<bool> s_AssembledMayAllocate{true};
}

void PacketBuffer::SetAssembledMayAllocate(bool mayAllocate)
{
    s_AssembledMayAllocate.store(mayAllocate, std::memory_order_relaxed);
}

void PacketBuffer::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads did before their own releases visible
    // before the buffer is destroyed.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (m_Kind == kPacketBufferAssembled)
    {
        // Read out first, because the record may not be read once its destructor has run.
        BaseAllocator* allocator = m_Allocator;
        this->~PacketBuffer();
        if (allocator != nullptr)
            allocator->Deallocate(this);
        else
            FreeMemory(this, kMemZnet);
        return;
    }
    m_Pool->Return(this);
}

PacketBuffer* PacketBuffer::AllocateAssembled(uint32_t capacity, BaseAllocator* allocator)
{
    if (!s_AssembledMayAllocate.load(std::memory_order_relaxed))
        return nullptr;
    const size_t size = sizeof(PacketBuffer) + size_t(capacity);
    void* block = allocator != nullptr ? allocator->Allocate(size, 16)
                                       : AllocateMemory(size, 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    PacketBuffer* buffer = new (block) PacketBuffer();
    buffer->m_Kind = kPacketBufferAssembled;
    buffer->m_Allocator = allocator;
    buffer->m_Capacity = capacity;
    buffer->m_References.store(1, std::memory_order_relaxed);
    return buffer;
}

PacketBufferPool::PacketBufferPool(uint32_t capacity, uint32_t limit) : m_Capacity(capacity), m_Limit(limit)
{
    void* block = AllocateMemory(sizeof(Storage), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    // Blocks lie back to back in a chunk: their size keeps every record aligned.
    const uint32_t blockSize = (uint32_t(sizeof(PacketBuffer)) + capacity + 15u) & ~15u;
    // The rounding goes up to the next multiple of 16: a sum of 1700 bytes gives blocks of 1712.
    m_Storage = block != nullptr ? new (block) Storage(blockSize) : nullptr;
}

PacketBufferPool::~PacketBufferPool()
{
    if (m_Storage != nullptr)
    {
        m_Storage->~Storage();
        FreeMemory(m_Storage, kMemZnet);
    }
}

PacketBuffer* PacketBufferPool::Take()
{
    if (m_Storage == nullptr || m_TakeRefused.load(std::memory_order_relaxed))
        return nullptr;
    // A place is reserved before a block is sought. A failed exchange reloads inUse, so the limit
    // is tested again against the current count on each round.
    uint32_t inUse = m_InUse.load(std::memory_order_relaxed);
    do
    {
        if (inUse >= m_Limit)
            return nullptr;
    } while (!m_InUse.compare_exchange_weak(inUse, inUse + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    void* block;
    {
        MutexAutoLock lock(m_Storage->lock);
        block = m_Storage->pool.Allocate();
    }
    if (block == nullptr)
    {
        // Gives the reserved place back; otherwise each failed allocation would shrink the pool by
        // one for good.
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    PacketBuffer* buffer = new (block) PacketBuffer();
    buffer->m_Pool = this;
    buffer->m_Capacity = m_Capacity;
    // Starts as the full size of the address storage, not as the length of an address.
    buffer->m_AddressLength = sizeof(buffer->m_Address);
    buffer->m_References.store(1, std::memory_order_relaxed);
    return buffer;
}

bool PacketBufferPool::Prefill()
{
    if (m_Storage == nullptr)
        return false;
    if (m_Limit == 0xFFFFFFFFu)
        return true;
    // The blocks must all be out at the same time: if each went back at once, the pool could hand
    // out the same one again and make no more. m_InUse stays as it is, since no buffer is lent
    // out.
    MutexAutoLock lock(m_Storage->lock);
    // The blocks taken are chained through their first bytes, then all go back to the free list.
    void* chain = nullptr;
    bool complete = true;
    for (uint32_t i = 0; i < m_Limit; ++i)
    {
        void* block = m_Storage->pool.Allocate();
        if (block == nullptr)
        {
            complete = false;
            break;
        }
        *static_cast<void**>(block) = chain;
        chain = block;
    }
    // Runs after a failure as well, so the blocks made so far stay available to Take.
    while (chain != nullptr)
    {
        void* next = *static_cast<void**>(chain);
        m_Storage->pool.Deallocate(chain);
        chain = next;
    }
    return complete;
}

void PacketBufferPool::Return(PacketBuffer* buffer)
{
    buffer->~PacketBuffer();
    {
        MutexAutoLock lock(m_Storage->lock);
        m_Storage->pool.Deallocate(buffer);
    }
    // Lowered only once the block is back, so a thread that gets the freed place can find a block
    // for it without the pool growing.
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}
