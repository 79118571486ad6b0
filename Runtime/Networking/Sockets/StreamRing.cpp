#include "Runtime/Networking/Sockets/StreamRing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

StreamRing::StreamRing(uint32_t maximumSize) : m_MaximumSize(maximumSize)
{
    m_ReadBlock = m_WriteBlock = MakeBlock(kFirstBlockSize);
    m_Capacity.store(m_ReadBlock != nullptr ? kFirstBlockSize : 0);
}

StreamRing::~StreamRing()
{
    for (Block* block = m_ReadBlock; block != nullptr;)
    {
        Block* next = block->next.load();
        FreeBlock(block);
        block = next;
    }
}

StreamRing::Block* StreamRing::MakeBlock(uint32_t size)
{
    void* memory = AllocateMemory(sizeof(Block), alignof(Block), kMemNetwork, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    Block* block = new (memory) Block();
    block->data = static_cast<uint8_t*>(AllocateMemory(size, 16, kMemNetwork, kAllocateOptionReturnNullIfOutOfMemory));
    if (block->data == nullptr)
    {
        FreeBlock(block);
        return nullptr;
    }
    block->size = size;
    return block;
}

void StreamRing::FreeBlock(Block* block)
{
    if (block->data != nullptr)
        FreeMemory(block->data, kMemNetwork);
    block->~Block();
    FreeMemory(block, kMemNetwork);
}

uint32_t StreamRing::GetWriteSpan(uint8_t*& span, uint32_t length)
{
    Block* block = m_WriteBlock;
    if (block == nullptr)
        return 0;
    const uint32_t read = block->readPosition.load(std::memory_order_acquire);
    const uint32_t write = block->writePosition.load(std::memory_order_relaxed);
    const uint32_t stored = m_StoredBytes.load();
    const uint32_t room = stored < m_MaximumSize ? m_MaximumSize - stored : 0;
    const uint32_t free = block->size - (write - read);
    const uint32_t toEnd = block->size - write % block->size;
    span = block->data + write % block->size;
    return std::min({length, room, free, toEnd});
}

void StreamRing::CommitWrite(uint32_t count)
{
    Block* block = m_WriteBlock;
    if (block == nullptr || count == 0)
        return;
    const uint32_t write = block->writePosition.load(std::memory_order_relaxed) + count;
    block->writePosition.store(write, std::memory_order_release);
    m_StoredBytes.fetch_add(count);
    const uint32_t read = block->readPosition.load(std::memory_order_acquire);
    const uint32_t capacity = m_Capacity.load();
    if (write - read < block->size || capacity >= m_MaximumSize)
        return;
    // The smallest power of two not below the capacity: the chain doubles.
    uint32_t size = kFirstBlockSize;
    while (size < capacity && size < 0x80000000u)
        size <<= 1;
    Block* grown = MakeBlock(size);
    if (grown == nullptr)
        return;
    m_Capacity.fetch_add(size);
    block->next.store(grown, std::memory_order_release);
    m_WriteBlock = grown;
}

uint32_t StreamRing::Write(const void* data, uint32_t length)
{
    uint8_t* span = nullptr;
    const uint32_t count = GetWriteSpan(span, length);
    if (count == 0)
        return 0;
    memcpy(span, data, count);
    CommitWrite(count);
    return count;
}

uint32_t StreamRing::GetReadSpan(const uint8_t*& span, uint32_t length)
{
    Block* block = m_ReadBlock;
    if (block == nullptr)
        return 0;
    uint32_t write = block->writePosition.load(std::memory_order_acquire);
    uint32_t read = block->readPosition.load(std::memory_order_relaxed);
    // A block drained before its successor was appended is passed over now.
    while (write == read && block->next.load(std::memory_order_acquire) != nullptr)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        // The producer moved on before it linked the successor: nothing more lands here.
        write = block->writePosition.load(std::memory_order_acquire);
        if (write != read)
            break;
        m_Capacity.fetch_sub(block->size);
        m_ReadBlock = next;
        FreeBlock(block);
        block = next;
        write = block->writePosition.load(std::memory_order_acquire);
        read = block->readPosition.load(std::memory_order_relaxed);
    }
    const uint32_t toEnd = block->size - read % block->size;
    span = block->data + read % block->size;
    return std::min({length, write - read, toEnd});
}

void StreamRing::CommitRead(uint32_t count)
{
    Block* block = m_ReadBlock;
    if (block == nullptr)
        return;
    const uint32_t read = block->readPosition.load(std::memory_order_relaxed) + count;
    block->readPosition.store(read, std::memory_order_release);
    m_StoredBytes.fetch_sub(count);
    Block* next = block->next.load(std::memory_order_acquire);
    // A block with a successor is written no more: once drained it goes.
    if (next == nullptr || read != block->writePosition.load(std::memory_order_acquire))
        return;
    m_Capacity.fetch_sub(block->size);
    m_ReadBlock = next;
    FreeBlock(block);
}

uint32_t StreamRing::Read(void* buffer, uint32_t length)
{
    const uint8_t* span = nullptr;
    const uint32_t count = GetReadSpan(span, length);
    if (count == 0)
        return 0;
    memcpy(buffer, span, count);
    CommitRead(count);
    return count;
}
