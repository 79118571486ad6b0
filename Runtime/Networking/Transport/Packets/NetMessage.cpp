#include "Runtime/Networking/Transport/Packets/NetMessage.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"

struct NetMessagePool::Storage
{
    Storage() : pool(kMemZnet, "TransportMessages", uint32_t(sizeof(NetMessage)), 16 * 1024, 16) {}
    FixedSizePool pool;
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
    if (pool.GetInUse() + reserve < pool.GetLimit())
        return;
    PacketBuffer* own = PacketBuffer::AllocateAssembled(m_Length);
    if (own == nullptr)
        return;
    if (m_Length != 0)
        memcpy(own->Data(), m_Data, m_Length);
    own->m_Length = m_Length;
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
    return m_InUse < m_Limit ? TakeBeyondLimit() : nullptr;
}

NetMessage* NetMessagePool::TakeBeyondLimit()
{
    if (m_Storage == nullptr)
        return nullptr;
    void* block = m_Storage->pool.Allocate();
    if (block == nullptr)
        return nullptr;
    ++m_InUse;
    NetMessage* message = new (block) NetMessage();
    message->m_Pool = this;
    return message;
}

void NetMessagePool::SetMayGrow(bool mayGrow)
{
    if (m_Storage != nullptr)
        m_Storage->pool.SetMayGrow(mayGrow);
}

void NetMessagePool::Release(NetMessage* message)
{
    if (message == nullptr)
        return;
    if (message->m_Buffer != nullptr)
        message->m_Buffer->Release();
    message->~NetMessage();
    m_Storage->pool.Deallocate(message);
    --m_InUse;
}

void NetMessagePool::ReleaseToOwner(NetMessage* message)
{
    if (message != nullptr && message->m_Pool != nullptr)
        message->m_Pool->Release(message);
}
