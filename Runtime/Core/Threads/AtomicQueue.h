#pragma once
// Lock-free first-in first-out queue for many producers and many consumers. It always holds one
// dummy node: the head is the dummy and the first entry is the head's successor. Dequeue hands
// back the old dummy carrying the entry's data words, and the entry's node becomes the new dummy,
// so node ownership rotates: whoever enqueues gives a node away and whoever dequeues receives
// one (allocated with the queue's memory label when it is the original dummy). Any thread.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

struct AtomicNode;

/// {head, tag} swapped together with a 16-byte compare-and-swap, then the tail and the label.
class alignas(16) AtomicQueue
{
public:
    /// `dummy` becomes head and tail; it must be a node of memory label `label`.
    AtomicQueue(AtomicNode* dummy, MemLabelIdentifier label);
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    /// Appends one node (its data words are the entry). Any thread.
    void Enqueue(AtomicNode* node);
    /// Appends a chain linked from `first` through m_Next to `last` in one step. Any thread.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    /// A node carrying the oldest entry's data words, or null when empty or when the oldest
    /// entry's enqueue has not finished linking yet. Any thread.
    AtomicNode* Dequeue();
    /// Whether no linked entry follows the dummy at the moment of the read. Any thread.
    bool IsEmpty() const;
    /// The memory label the queue and its dummy were allocated with.
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    friend void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label);
    friend AtomicNode* DestroyAtomicQueueKeepingDummy(AtomicQueue* queue, MemLabelIdentifier label);

    AtomicNode* m_Head;
    // Pairs with m_Head in the queue's layout; no operation reads it.
    [[maybe_unused]] uint64_t m_Tag;
    AtomicNode* m_Tail;
    MemLabelIdentifier m_Label;
};

/// A new empty queue and its dummy node (both under `label`), or null when memory is refused. Any thread.
[[nodiscard]] AtomicQueue* CreateAtomicQueue(MemLabelIdentifier label);
/// A new empty queue (under `label`) whose dummy is `dummy`, a node of that label that another
/// queue handed back, or null when memory is refused (the node then stays the caller's). Any thread.
[[nodiscard]] AtomicQueue* CreateAtomicQueueWithDummy(AtomicNode* dummy, MemLabelIdentifier label);
/// Frees the current dummy and the queue under `label`. Any thread, once nothing uses the queue.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label);
/// Frees the queue under `label` and hands back its current dummy (null for a null queue): when the
/// same nodes also pass through other queues, a consumer of another queue holding a stale view may
/// still read the dummy's link, so the caller frees it once no such queue is left.
[[nodiscard]] AtomicNode* DestroyAtomicQueueKeepingDummy(AtomicQueue* queue, MemLabelIdentifier label);
