#pragma once
// A first-in, first-out queue of plain items between exactly one producer thread and one consumer
// thread, as a chain of blocks: the producer appends to the tail block and, when it is full, links
// a new block as large as everything before it (so the capacity doubles); the consumer reads from
// the head block and frees it once drained and a next block exists. Neither side ever waits or
// locks: each block's count of published items and its link to the next block are the only shared
// words, written by the producer with release and read by the consumer with acquire.
//
//     // preload thread                   // main thread
//     queue.Push(instanceID);             while (const int32_t* id = queue.Front()) { ...; queue.Pop(); }
//
// Threads: Push on the producer thread only; Front, Pop, IsEmpty on the consumer thread only;
// FreeAll and the destructor when the producer has stopped for good.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Memory/Allocation.h"

template<typename T>
class SingleProducerBlockQueue
{
    static_assert(std::is_trivially_copyable_v<T>, "items are copied as plain bytes");

public:
    /// The first block's item count.
    static constexpr uint32_t kFirstBlockCapacity = 16;

    /// An empty queue; its first block is made at once, so both sides always have one.
    explicit SingleProducerBlockQueue(MemLabelIdentifier label) : m_Label(label)
    {
        m_Head = m_Tail = NewBlock(kFirstBlockCapacity);
        m_TotalCapacity = m_Tail != nullptr ? kFirstBlockCapacity : 0;
    }
    ~SingleProducerBlockQueue() { FreeAll(); }
    SingleProducerBlockQueue(const SingleProducerBlockQueue&) = delete;
    SingleProducerBlockQueue& operator=(const SingleProducerBlockQueue&) = delete;

    /// Appends a copy of `item`; false (nothing queued) when a new block could not be had. Producer.
    bool Push(const T& item)
    {
        if (m_Tail == nullptr)
            return false;
        const uint32_t used = m_Tail->published.load(std::memory_order_relaxed);
        if (used < m_Tail->capacity)
        {
            ItemsOf(m_Tail)[used] = item;
            m_Tail->published.store(used + 1, std::memory_order_release);
            return true;
        }
        Block* next = NewBlock(NextBlockCapacity());
        if (next == nullptr)
            return false;
        ItemsOf(next)[0] = item;
        next->published.store(1, std::memory_order_relaxed);
        m_TotalCapacity += next->capacity;
        // The link publishes the new block with its first item; the old tail is never touched again.
        m_Tail->next.store(next, std::memory_order_release);
        m_Tail = next;
        return true;
    }

    /// The oldest item, or null when none is published yet. Valid until Pop. Consumer.
    const T* Front()
    {
        Block* head = m_Head;
        if (head == nullptr)
            return nullptr;
        if (m_HeadRead == head->capacity)
        {
            Block* next = head->next.load(std::memory_order_acquire);
            if (next == nullptr)
                return nullptr;
            m_Head = next;
            m_HeadRead = 0;
            FreeBlock(head);
            head = next;
        }
        if (m_HeadRead >= head->published.load(std::memory_order_acquire))
            return nullptr;
        return &ItemsOf(head)[m_HeadRead];
    }
    /// Drops the item Front answered. Consumer.
    void Pop()
    {
        if (Front() != nullptr)
            ++m_HeadRead;
    }
    /// True when no item is published. Consumer.
    bool IsEmpty() { return Front() == nullptr; }

    /// Frees every block; the queue then holds nothing and refuses pushes. Only when the producer has
    /// stopped for good (or from the producer itself when there is no consumer).
    void FreeAll()
    {
        Block* block = m_Head;
        while (block != nullptr)
        {
            Block* next = block->next.load(std::memory_order_acquire);
            FreeBlock(block);
            block = next;
        }
        m_Head = m_Tail = nullptr;
        m_HeadRead = 0;
    }

    /// Items all blocks made so far hold. Producer.
    size_t GetTotalCapacity() const { return m_TotalCapacity; }

private:
    // A header and, behind it at kItemsOffset, `capacity` items.
    struct Block
    {
        std::atomic<Block*> next;
        std::atomic<uint32_t> published;
        uint32_t capacity;
    };
    static constexpr size_t kItemsOffset = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
    static constexpr size_t kBlockAlignment = alignof(Block) > alignof(T) ? alignof(Block) : alignof(T);

    static T* ItemsOf(Block* block) { return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(block) + kItemsOffset); }

    // The largest power of two not above twice the total capacity minus one: the total doubles.
    uint32_t NextBlockCapacity() const
    {
        const size_t limit = 2 * m_TotalCapacity - 1;
        uint32_t capacity = 1;
        while (static_cast<size_t>(capacity) * 2 <= limit)
            capacity *= 2;
        return capacity;
    }

    Block* NewBlock(uint32_t capacity)
    {
        const size_t bytes = kItemsOffset + sizeof(T) * capacity;
        void* memory = AllocateMemory(bytes, kBlockAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
        if (memory == nullptr)
            return nullptr;
        Block* block = new (memory) Block{};
        block->next.store(nullptr, std::memory_order_relaxed);
        block->published.store(0, std::memory_order_relaxed);
        block->capacity = capacity;
        return block;
    }

    void FreeBlock(Block* block)
    {
        block->~Block();
        FreeMemory(block, m_Label);
    }

    MemLabelIdentifier m_Label;
    // Consumer side.
    Block* m_Head = nullptr;
    uint32_t m_HeadRead = 0;
    // Producer side.
    Block* m_Tail = nullptr;
    size_t m_TotalCapacity = 0;
};
