#include "Runtime/Core/Threads/AtomicStack.h"

#include <new>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicPair.h"
#include "Runtime/Memory/Allocation.h"

// The pair is first read word by word (no locked instruction on the uncontended path) and the
// swap validates it; after a failed swap the value the swap found is used, which is consistent.
// A popped node's m_Next may be rewritten by a concurrent push of the same node, so links are
// accessed atomically; the stale value is then discarded by the failing swap.
//
// A push stores the link with release: a node can sit in this stack and in an AtomicQueue in
// turn, and a queue consumer whose view of the head went stale may follow this link, without any
// swap of ours in between, and read the words of the node below before its own swap fails. The
// release makes everything that happened to that node before this push (it being made, say)
// visible through the consumer's acquire of the link.

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicPair::Value expected = AtomicPair::ReadSeparately(&m_Head);
    for (;;)
    {
        __atomic_store_n(&last->m_Next, AtomicPair::PointerOf<AtomicNode>(expected), __ATOMIC_RELEASE);
        const AtomicPair::Value desired = AtomicPair::Pack(first, AtomicPair::WordOf(expected) + 1);
        const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, desired);
        if (found == expected)
            return;
        expected = found;
    }
}

AtomicNode* AtomicStack::Pop()
{
    AtomicPair::Value expected = AtomicPair::ReadSeparately(&m_Head);
    for (;;)
    {
        AtomicNode* head = AtomicPair::PointerOf<AtomicNode>(expected);
        if (head == nullptr)
            return nullptr;
        // Another thread may pop this node and reuse its memory before our swap: the value read
        // here is then stale, and the tag makes the swap fail. The node's memory must stay
        // mapped while it can be on the stack (callers never return it to the system).
        AtomicNode* next = __atomic_load_n(&head->m_Next, __ATOMIC_RELAXED);
        const AtomicPair::Value desired = AtomicPair::Pack(next, AtomicPair::WordOf(expected) + 1);
        const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, desired);
        if (found == expected)
            return head;
        expected = found;
    }
}

AtomicNode* AtomicStack::PopChain(uint32_t maxCount, uint32_t& count)
{
    AtomicPair::Value expected = AtomicPair::ReadSeparately(&m_Head);
    for (;;)
    {
        AtomicNode* head = AtomicPair::PointerOf<AtomicNode>(expected);
        if (head == nullptr)
        {
            count = 0;
            return nullptr;
        }
        // The walk may see links of nodes that other threads popped and reused meanwhile; the
        // swap then fails on the tag. When it succeeds no push or pop happened since the read,
        // so every link walked was the stack's own.
        AtomicNode* last = head;
        uint32_t taken = 1;
        AtomicNode* next = __atomic_load_n(&last->m_Next, __ATOMIC_RELAXED);
        while (taken < maxCount && next != nullptr)
        {
            last = next;
            ++taken;
            next = __atomic_load_n(&last->m_Next, __ATOMIC_RELAXED);
        }
        const AtomicPair::Value desired = AtomicPair::Pack(next, AtomicPair::WordOf(expected) + 1);
        const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, desired);
        if (found == expected)
        {
            count = taken;
            return head;
        }
        expected = found;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicPair::Value expected = AtomicPair::ReadSeparately(&m_Head);
    for (;;)
    {
        AtomicNode* head = AtomicPair::PointerOf<AtomicNode>(expected);
        if (head == nullptr)
            return nullptr;
        const AtomicPair::Value desired = AtomicPair::Pack(nullptr, AtomicPair::WordOf(expected) + 1);
        const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, desired);
        if (found == expected)
            return head;
        expected = found;
    }
}

bool AtomicStack::IsEmpty() const
{
    return __atomic_load_n(&m_Head, __ATOMIC_ACQUIRE) == nullptr;
}

uint64_t AtomicStack::GetTag() const
{
    return __atomic_load_n(&m_Tag, __ATOMIC_ACQUIRE);
}

AtomicStack* CreateAtomicStack()
{
    void* memory = AllocateMemory(sizeof(AtomicStack), 16, kMemThread, kAllocateOptionNone, "", 0);
    if (memory == nullptr)
        return nullptr;
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    FreeMemory(stack, kMemThread);
}
