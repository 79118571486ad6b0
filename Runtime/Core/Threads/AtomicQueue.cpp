#include "Runtime/Core/Threads/AtomicQueue.h"

#include <new>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicPair.h"
#include "Runtime/Memory/Allocation.h"

// Producers only touch the tail (one exchange) and then the previous tail's link, so an enqueue
// is visible to consumers only once that link is stored; until then the queue reads as empty.
// Consumers swap {head, tag}. The head pair is read word by word and validated by the swap, as in
// AtomicStack. The entry's data words are read before the swap: once the swap has made the entry
// the new dummy, another consumer may dequeue past it and overwrite its data words with those of
// the entry after it. Data words are therefore accessed atomically; a read that races with such
// an overwrite belongs to a swap that fails.

AtomicQueue::AtomicQueue(AtomicNode* dummy, MemLabelIdentifier label) : m_Head(dummy), m_Tag(0), m_Tail(dummy),
    m_Label(label)
{
    // Atomic: a dummy handed back by another queue may still have its link read by a consumer
    // of a queue it passed through, holding a stale view (its swap then fails).
    __atomic_store_n(&dummy->m_Next, nullptr, __ATOMIC_RELAXED);
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    __atomic_store_n(&last->m_Next, nullptr, __ATOMIC_RELAXED);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Release: a consumer that sees the link also sees the data words written before the enqueue.
    __atomic_store_n(&previous->m_Next, first, __ATOMIC_RELEASE);
}

AtomicNode* AtomicQueue::Dequeue()
{
    AtomicPair::Value expected = AtomicPair::ReadSeparately(&m_Head);
    for (;;)
    {
        AtomicNode* head = AtomicPair::PointerOf<AtomicNode>(expected);
        AtomicNode* next = __atomic_load_n(&head->m_Next, __ATOMIC_ACQUIRE);
        if (next == nullptr)
            return nullptr;
        void* data[3];
        for (int i = 0; i < 3; ++i)
            data[i] = __atomic_load_n(&next->m_Data[i], __ATOMIC_RELAXED);
        const AtomicPair::Value desired = AtomicPair::Pack(next, AtomicPair::WordOf(expected) + 1);
        const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, desired);
        if (found == expected)
        {
            // A consumer holding a stale view may still read the old dummy's words as "next".
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&head->m_Data[i], data[i], __ATOMIC_RELAXED);
            return head;
        }
        expected = found;
    }
}

bool AtomicQueue::IsEmpty() const
{
    const AtomicNode* head = __atomic_load_n(&m_Head, __ATOMIC_ACQUIRE);
    return __atomic_load_n(&head->m_Next, __ATOMIC_ACQUIRE) == nullptr;
}

AtomicQueue* CreateAtomicQueue(MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(AtomicQueue), 16, label, kAllocateOptionNone, "", 0);
    if (memory == nullptr)
        return nullptr;
    void* dummy = AllocateMemory(sizeof(AtomicNode), 16, label, kAllocateOptionNone, "", 0);
    if (dummy == nullptr)
    {
        FreeMemory(memory, label);
        return nullptr;
    }
    return new (memory) AtomicQueue(static_cast<AtomicNode*>(dummy), label);
}

AtomicQueue* CreateAtomicQueueWithDummy(AtomicNode* dummy, MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(AtomicQueue), 16, label, kAllocateOptionNone, "", 0);
    if (memory == nullptr)
        return nullptr;
    return new (memory) AtomicQueue(dummy, label);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label)
{
    if (queue == nullptr)
        return;
    // The dummy is always the head; on an empty queue it is also the tail.
    FreeMemory(queue->m_Head, label);
    queue->~AtomicQueue();
    FreeMemory(queue, label);
}

AtomicNode* DestroyAtomicQueueKeepingDummy(AtomicQueue* queue, MemLabelIdentifier label)
{
    if (queue == nullptr)
        return nullptr;
    AtomicNode* dummy = queue->m_Head;
    queue->~AtomicQueue();
    FreeMemory(queue, label);
    return dummy;
}
