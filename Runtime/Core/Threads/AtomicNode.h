#pragma once
// The caller-owned link of every lock-free container. The containers touch only m_Next, except
// AtomicQueue, which moves the data words from node to node (see AtomicQueue.h).

/// A link followed by three pointer-sized words the owner is free to use (32 bytes).
struct AtomicNode
{
    /// Next node; written by the container the node is in.
    AtomicNode* m_Next;
    /// Payload words; AtomicQueue::Dequeue hands them over to the node it returns.
    void* m_Data[3];
};

static_assert(sizeof(AtomicNode) == 32, "queue dummies and pooled nodes are allocated as 32-byte records");
