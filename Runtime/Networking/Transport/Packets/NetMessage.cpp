/*
 * Moves a message's window over its buffer's bytes, copies held bytes out of a scarce pooled
 * datagram, and hands out message records under a lock. A record is constructed anew in its block
 * when taken and destroyed before the block goes back, so none carries fields over from an earlier
 * use. The in-use count changes under the same lock as the block pool.
 */
#include "Runtime/Networking/Transport/Packets/NetMessage.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"

struct NetMessagePool::Storage
{
    Storage() : pool(kMemZnet, "TransportMessages", uint32_t(sizeof(NetMessage)), 16 * 1024, 16) {}
    FixedSizePool pool;
    Mutex lock;
};

bool NetMessage::Take(uint32_t count, const uint8_t** taken)
{
    if (m_Length < count)
        return false;
    if (taken != nullptr)
        *taken = m_Data;
    m_Data += count;
    m_Length -= count;
    return true;
}

void NetMessage::UnpinDatagramWhenBuffersShort()
{
    if (m_Buffer == nullptr || m_Buffer->m_Kind != kPacketBufferPooled || m_Buffer->m_Pool == nullptr)
        return;
    const PacketBufferPool& pool = *m_Buffer->m_Pool;
    // A quarter of the pool (at least one buffer) stays free of held messages.
    const uint32_t reserve = pool.GetLimit() / 4 > 0 ? pool.GetLimit() / 4 : 1;
    // With a limit of 64 the reserve is 16: at 47 buffers in use the message stays where it is, at
    // 48 it moves.
    if (pool.GetInUse() + reserve < pool.GetLimit())
        return;
    // Allocated before anything is given up, so a failure leaves the message whole on its old
    // buffer.
    PacketBuffer* own = PacketBuffer::AllocateAssembled(m_Length);
    if (own == nullptr)
        return;
    if (m_Length != 0)
        memcpy(own->Data(), m_Data, m_Length);
    own->m_Length = m_Length;
    // Only after the copy: this may be the last reference, and m_Data still points into that
    // buffer.
    m_Buffer->Release();
    m_Buffer = own;
    m_Data = own->Data();
}

NetMessagePool::NetMessagePool(uint32_t limit) : m_Limit(limit)
{
    void* block = AllocateMemory(sizeof(Storage), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    m_Storage = block != nullptr ? new (block) Storage() : nullptr;
}

NetMessagePool::~NetMessagePool()
{
    if (m_Storage != nullptr)
    {
        m_Storage->~Storage();
        FreeMemory(m_Storage, kMemZnet);
    }
}

NetMessage* NetMessagePool::Take()
{
    if (m_Storage == nullptr)
        return nullptr;
    void* block;
    {
        // The limit is checked and the count raised together, so no two workers pass it at once.
        MutexAutoLock lock(m_Storage->lock);
        if (m_InUse.load(std::memory_order_relaxed) >= m_Limit)
            return nullptr;
        block = m_Storage->pool.Allocate();
        if (block == nullptr)
            return nullptr;
        m_InUse.fetch_add(1, std::memory_order_relaxed);
    }
    // The block already belongs to this caller alone, so the record is built outside the lock.
    NetMessage* message = new (block) NetMessage();
    message->m_Pool = this;
    return message;
}

NetMessage* NetMessagePool::TakeBeyondLimit()
{
    if (m_Storage == nullptr)
        return nullptr;
    void* block;
    {
        MutexAutoLock lock(m_Storage->lock);
        block = m_Storage->pool.Allocate();
        if (block == nullptr)
            return nullptr;
        // Records past the limit are counted too, so Take refuses until enough have come back to
        // bring the count below the limit.
        m_InUse.fetch_add(1, std::memory_order_relaxed);
    }
    NetMessage* message = new (block) NetMessage();
    message->m_Pool = this;
    return message;
}

void NetMessagePool::SetMayGrow(bool mayGrow)
{
    if (m_Storage != nullptr)
    {
        MutexAutoLock lock(m_Storage->lock);
        m_Storage->pool.SetMayGrow(mayGrow);
    }
}

void NetMessagePool::Release(NetMessage* message)
{
    if (message == nullptr)
        return;
    if (message->m_Buffer != nullptr)
        message->m_Buffer->Release();
    // m_Buffer is a plain pointer whose reference the destructor does not drop; that is why it is
    // released by hand first.
    message->~NetMessage();
    MutexAutoLock lock(m_Storage->lock);
    m_Storage->pool.Deallocate(message);
    m_InUse.fetch_sub(1, std::memory_order_relaxed);
}

void NetMessagePool::ReleaseToOwner(NetMessage* message)
{
    if (message != nullptr && message->m_Pool != nullptr)
        message->m_Pool->Release(message);
}
