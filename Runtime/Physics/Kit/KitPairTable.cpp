/*
 * Lookups, inserts and erases all start at a key's home slot and walk forward, wrapping at the
 * mask, until they meet the key or an empty slot. That needs two things: Insert keeps at least
 * half the slots empty, so each walk ends, and EraseSlot closes gaps, so no walk ends early.
 */
#include "Runtime/Physics/Kit/KitPairTable.h"

namespace
{
constexpr uint32_t kFirstPairSlotCount = 1024;
} // namespace

const uint16_t* KitPairTable::Find(uint64_t key) const
{
    // Before the first insert there are no slots and the shift is 64, which Home must not use.
    if (m_Count == 0)
        return nullptr;
    for (uint32_t slot = Home(key);; slot = (slot + 1) & m_Mask)
    {
        const Slot& s = m_Slots[slot];
        if (s.key == key)
            return &s.flags;
        if (s.key == kEmptyKey)
            return nullptr;
    }
}

void KitPairTable::Insert(uint64_t key, uint16_t flags)
{
    // The 513th key finds 1026 > 1024 and doubles the table; a new table has mask 0 and grows at
    // once.
    if ((m_Count + 1) * 2 > m_Mask + 1)
        Grow();
    uint32_t slot = Home(key);
    while (m_Slots[slot].key != kEmptyKey)
        slot = (slot + 1) & m_Mask;
    m_Slots[slot] = Slot{key, flags};
    ++m_Count;
}

bool KitPairTable::Erase(uint64_t key, uint16_t* flags)
{
    if (m_Count == 0)
        return false;
    for (uint32_t slot = Home(key);; slot = (slot + 1) & m_Mask)
    {
        if (m_Slots[slot].key == key)
        {
            // Read first, since the shift may overwrite the slot.
            if (flags != nullptr)
                *flags = m_Slots[slot].flags;
            EraseSlot(slot);
            return true;
        }
        if (m_Slots[slot].key == kEmptyKey)
            return false;
    }
}

void KitPairTable::EraseSlot(uint32_t slot)
{
    // Every key after the hole in its run that may live there (its home is not between the hole
    // and itself) moves back, so lookups never meet a gap before their key.
    uint32_t hole = slot;
    for (uint32_t next = (hole + 1) & m_Mask; m_Slots[next].key != kEmptyKey; next = (next + 1) & m_Mask)
    {
        const uint32_t home = Home(m_Slots[next].key);
        // With the hole at 5 and a key at 7, home 6 stays and home 5 moves. The second form covers
        // a run that wraps past the end.
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays)
            continue;
        m_Slots[hole] = m_Slots[next];
        hole = next;
    }
    m_Slots[hole].key = kEmptyKey;
    --m_Count;
}

void KitPairTable::Grow()
{
    const uint32_t count = m_Mask == 0 ? kFirstPairSlotCount : (m_Mask + 1) * 2;
    dynamic_array<Slot> old(std::move(m_Slots));
    m_Slots = dynamic_array<Slot>(kMemPhysics);
    m_Slots.resize_initialized(count, Slot{kEmptyKey, 0});
    m_Mask = count - 1;
    // 1024 slots give a shift of 54, leaving the top ten bits as the slot number.
    m_Shift = 64 - static_cast<uint32_t>(__builtin_ctz(count));
    // Insert counts each key again, and cannot call Grow from here because the table has just
    // doubled.
    m_Count = 0;
    for (const Slot& s : old)
        if (s.key != kEmptyKey)
            Insert(s.key, s.flags);
}
