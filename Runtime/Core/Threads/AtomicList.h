#pragma once
// A lock-free singly linked list whose tag is a version chosen by its owner, not a change
// counter: additions succeed only while the list is at the version the caller expects, and
// taking or exchanging the chain moves it to a new version. The job groups keep their state in
// it. Any thread, except Init.
#include <cstdint>

struct AtomicNode;

/// {head, tag} read and swapped together with a 16-byte compare-and-swap.
class alignas(16) AtomicList
{
public:
    AtomicList() = default;
    AtomicList(const AtomicList&) = delete;
    AtomicList& operator=(const AtomicList&) = delete;

    /// A consistent snapshot: the head is returned and its tag stored in `tag`. Any thread.
    AtomicNode* Load(uint64_t& tag) const;
    /// The tag alone: a plain atomic read of one word (no locked write), for polling the state. Any thread.
    uint64_t LoadTag() const;
    /// Plain store, for a list that no other thread can see yet.
    void Init(AtomicNode* head, uint64_t tag);
    /// Swaps {expectedHead, tag} for {null, tag + 1}: the head on success, null on failure or
    /// when the head was null. Any thread.
    AtomicNode* TakeIfTag(AtomicNode* expectedHead, uint64_t tag);
    /// Pushes the chain first..last while the list's tag equals `tag` (which is kept); false,
    /// with the list untouched, as soon as the tag is seen to differ. Any thread.
    bool AddIfTag(AtomicNode* first, AtomicNode* last, uint64_t tag);
    /// Replaces the whole list by {null, tag}; returns the old head. Any thread.
    AtomicNode* Exchange(uint64_t tag);

private:
    // Written only by the 16-byte swap once shared; Load's swap needs a writable pair.
    mutable AtomicNode* m_Head = nullptr;
    mutable uint64_t m_Tag = 0;
};
