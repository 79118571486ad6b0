#pragma once
// The pair flags the filter shader gave each kept pair of a scene, keyed by the two broadphase
// proxies' IDs. Bullet asks the filter about every overlap the broadphase finds at every step, so
// a lookup sits on the step's hottest path: an open-addressing table (linear probing, a power-of-
// two slot count kept at most half full, deletion by shifting the following run back) holds key
// and flags side by side, one cache line per probe run. Under the layer's lock, like the world.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class KitPairTable
{
public:
    /// The key of two proxy IDs in either order.
    static uint64_t Key(uint32_t id0, uint32_t id1)
    {
        return id0 < id1 ? (static_cast<uint64_t>(id0) << 32) | id1 : (static_cast<uint64_t>(id1) << 32) | id0;
    }

    /// The flags kept for the key, or null.
    const uint16_t* Find(uint64_t key) const;
    /// Keeps the flags for a key not in the table yet.
    void Insert(uint64_t key, uint16_t flags);
    /// Forgets the key; false when it was not kept. `flags` gets what was kept.
    bool Erase(uint64_t key, uint16_t* flags = nullptr);
    /// Forgets every key that names the proxy ID; calls removed(flags) for each.
    template <class Removed>
    void EraseProxy(uint32_t id, Removed&& removed);
    uint32_t GetCount() const { return m_Count; }

private:
    struct Slot
    {
        uint64_t key;
        uint16_t flags;
    };
    /// Keys are two different IDs, so both halves all ones never names a pair.
    static constexpr uint64_t kEmptyKey = ~uint64_t(0);

    uint32_t Home(uint64_t key) const
    {
        // Fibonacci hashing: the top bits of the product spread neighbouring IDs over the table.
        return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> m_Shift);
    }
    void Grow();
    void EraseSlot(uint32_t slot);

    dynamic_array<Slot> m_Slots{kMemPhysics};
    uint32_t m_Mask = 0;
    uint32_t m_Shift = 64;
    uint32_t m_Count = 0;
};

template <class Removed>
void KitPairTable::EraseProxy(uint32_t id, Removed&& removed)
{
    if (m_Count == 0)
        return;
    for (uint32_t slot = 0; slot <= m_Mask;)
    {
        const uint64_t key = m_Slots[slot].key;
        if (key != kEmptyKey && (static_cast<uint32_t>(key >> 32) == id || static_cast<uint32_t>(key) == id))
        {
            removed(m_Slots[slot].flags);
            // The shift may move a later key into this slot: look at it again.
            EraseSlot(slot);
            continue;
        }
        ++slot;
    }
}
