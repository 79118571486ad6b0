#pragma once
// Creates contacts for new broad-phase pairs, refreshes every contact once per step (the narrow
// phase), destroys contacts whose boxes parted or that the filters now reject, and raises the
// contact events. Lives inside its world. Main thread only.
#include <cstdint>

#include "Runtime/2D/Solver/Collision/ProxyBroadPhase.h"

namespace solver2d
{
class b2ContactEvents;
class b2PairContact;
class b2PairFilter;
class SmallBlockPool;

class b2PairManager final : public b2ProxyPairReceiver
{
public:
    explicit b2PairManager(SmallBlockPool* pool);

    /// A new overlapping proxy pair (user data are b2FixtureChildEntry pointers).
    void OnProxyPair(void* entryA, void* entryB) override;
    void CollectNewPairs() { m_BroadPhase.CollectPairs(this); }
    void UpdateContacts();
    /// Raises touch-end for a touching contact, unlinks and discards it.
    void RemoveContact(b2PairContact* contact);
    void RemoveAllContacts();

    b2ProxyBroadPhase m_BroadPhase;
    b2PairContact* m_ContactList = nullptr;
    int32_t m_ContactCount = 0;
    b2PairFilter* m_Filter;
    b2ContactEvents* m_Events;
    SmallBlockPool* m_Pool;
};
} // namespace solver2d
