#pragma once
// Lock-free last-in first-out stack of caller-owned nodes. Nothing is allocated on push or pop;
// the nodes must stay addressable while any thread may still be popping (they may be pushed
// again at once, since the tag changes on every successful operation). Any thread.
#include <cstdint>

struct AtomicNode;

/// {head, tag} swapped together with a 16-byte compare-and-swap.
class alignas(16) AtomicStack
{
public:
    AtomicStack() = default;
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    /// Puts one node on top. Any thread.
    void Push(AtomicNode* node);
    /// Puts a chain already linked from `first` through m_Next to `last` on top in one step. Any thread.
    void PushAll(AtomicNode* first, AtomicNode* last);
    /// The top node, or null when empty (the tag then stays as it was). Any thread.
    AtomicNode* Pop();
    /// Up to `maxCount` (at least 1) nodes from the top in one step, top first and linked through
    /// m_Next; `count` receives how many. The link of the last one taken is left as it was. Null
    /// when empty. Any thread.
    AtomicNode* PopChain(uint32_t maxCount, uint32_t& count);
    /// Detaches the whole chain, top first, or null when empty (tag unchanged). Any thread.
    AtomicNode* PopAll();
    /// Whether the head was null at the moment of the read. Any thread.
    bool IsEmpty() const;
    /// The change counter, for diagnostics; it advances on every successful push or pop. Any thread.
    uint64_t GetTag() const;

private:
    AtomicNode* m_Head = nullptr;
    uint64_t m_Tag = 0;
};

/// A new empty stack (memory label `Thread`, 16-byte aligned), or null when memory is refused. Any thread.
AtomicStack* CreateAtomicStack();
/// Frees the stack itself; nodes still on it stay with their owners. Any thread, once nothing uses it.
void DestroyAtomicStack(AtomicStack* stack);
