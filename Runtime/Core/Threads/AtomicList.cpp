#include "Runtime/Core/Threads/AtomicList.h"

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicPair.h"

// Unlike the stack's counter, this tag is the owner's version and repeats by design (additions
// keep it), so a pair read word by word could match a swap while mixing two moments. Every guess
// here therefore starts from a consistent 16-byte read, and a failed swap's found value is used
// afterwards.

AtomicNode* AtomicList::Load(uint64_t& tag) const
{
    const AtomicPair::Value value = AtomicPair::Read(&m_Head);
    tag = AtomicPair::WordOf(value);
    return AtomicPair::PointerOf<AtomicNode>(value);
}

uint64_t AtomicList::LoadTag() const
{
#if defined(__SANITIZE_THREAD__)
    // The race detector keys synchronisation on the address of the 16-byte swap, so an acquire
    // of the tag's half alone would hide the release of the swap that completed a group.
    uint64_t tag = 0;
    Load(tag);
    return tag;
#else
    // Every change of the tag is a 16-byte swap, so the word read here is one that a swap wrote,
    // and on x86-64 its acquire orders after everything that swap's thread wrote before it.
    return __atomic_load_n(&m_Tag, __ATOMIC_ACQUIRE);
#endif
}

void AtomicList::Init(AtomicNode* head, uint64_t tag)
{
    m_Head = head;
    m_Tag = tag;
}

AtomicNode* AtomicList::TakeIfTag(AtomicNode* expectedHead, uint64_t tag)
{
    if (expectedHead == nullptr)
        return nullptr;
    const AtomicPair::Value expected = AtomicPair::Pack(expectedHead, tag);
    const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, AtomicPair::Pack(nullptr, tag + 1));
    return found == expected ? expectedHead : nullptr;
}

bool AtomicList::AddIfTag(AtomicNode* first, AtomicNode* last, uint64_t tag)
{
    AtomicPair::Value expected = AtomicPair::Read(&m_Head);
    for (;;)
    {
        if (AtomicPair::WordOf(expected) != tag)
            return false;
        __atomic_store_n(&last->m_Next, AtomicPair::PointerOf<AtomicNode>(expected), __ATOMIC_RELAXED);
        const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, AtomicPair::Pack(first, tag));
        if (found == expected)
            return true;
        expected = found;
    }
}

AtomicNode* AtomicList::Exchange(uint64_t tag)
{
    AtomicPair::Value expected = AtomicPair::Read(&m_Head);
    const AtomicPair::Value desired = AtomicPair::Pack(nullptr, tag);
    for (;;)
    {
        const AtomicPair::Value found = AtomicPair::CompareAndSwap(&m_Head, expected, desired);
        if (found == expected)
            return AtomicPair::PointerOf<AtomicNode>(expected);
        expected = found;
    }
}
