#pragma once
// A flat hash table for the stored-object manager's hot lookups: keys and values side by side in
// one array, an occupancy byte per slot, linear probing, and erasure by shifting the following
// entries back (no erased markers, so lookups never slow down with churn). The slot count is a
// power of two, at least the table's minimum (16 unless the owner asks for more), and doubles
// before the table would be more than half full; erasing never shrinks it by itself (the owner
// may, with Resize). Keys and values are trivially copyable.
//
// `Hash` gives each key two homes: Direct(key), which keeps neighbouring keys in neighbouring
// slots (a file's local IDs and the instance IDs handed out for them mostly come in ascending
// runs, so a load then walks the table in order instead of missing the cache once per lookup),
// and Mixed(key), 64 well-mixed bits. A table starts with the direct homes; the first insertion
// that has to probe past kLongProbe slots (keys that share their low bits, as crafted or unlucky
// keys may) moves the table to the mixed homes for good, so no set of keys can make lookups slow.
//
// Threads: no lock of its own; the owner serialises every call.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

/// A 64-bit finaliser whose every output bit depends on every input bit.
inline uint64_t MixHashBits64(uint64_t value)
{
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ull;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebull;
    value ^= value >> 31;
    return value;
}

/// The two homes of an instance ID: halved (they come in steps of two) or fully mixed.
struct InstanceIDProbeHash
{
    static uint64_t Direct(int32_t instanceID) { return uint64_t(uint32_t(instanceID)) >> 1; }
    static uint64_t Mixed(int32_t instanceID) { return MixHashBits64(uint64_t(uint32_t(instanceID))); }
};

template<class Key, class Value, class Hash>
class LinearProbingTable
{
public:
    /// An empty table; `minimumSlots` (a power of two, at least 16) is its smallest slot count.
    explicit LinearProbingTable(MemLabelIdentifier label, size_t minimumSlots = kFirstSlotCount)
        : m_Slots(label), m_Used(label), m_Label(label), m_MinimumSlots(minimumSlots < kFirstSlotCount ? kFirstSlotCount : minimumSlots)
    {
    }
    LinearProbingTable(const LinearProbingTable&) = delete;
    LinearProbingTable& operator=(const LinearProbingTable&) = delete;

    /// The value stored for the key; null when absent.
    Value* Find(const Key& key)
    {
        const size_t slot = FindSlot(key);
        return slot == kNone ? nullptr : &m_Slots[slot].value;
    }
    const Value* Find(const Key& key) const { return const_cast<LinearProbingTable*>(this)->Find(key); }

    /// Stores the value for the key, inserting the key when absent.
    void Set(const Key& key, const Value& value)
    {
        if (m_Slots.empty() || (m_Count + 1) * 2 > m_Slots.size())
            Rebuild(m_Slots.empty() ? m_MinimumSlots : m_Slots.size() * 2);
        size_t slot = HomeSlot(key);
        for (size_t probes = 0; m_Used[slot] != 0; ++probes)
        {
            if (m_Slots[slot].key == key)
            {
                m_Slots[slot].value = value;
                return;
            }
            if (probes == kLongProbe && !m_Mixed)
            {
                m_Mixed = true;
                Rebuild(m_Slots.size());
                Set(key, value);
                return;
            }
            slot = (slot + 1) & m_Mask;
        }
        m_Used[slot] = 1;
        m_Slots[slot] = Slot{key, value};
        ++m_Count;
    }

    /// Erases the key; true when it was present.
    bool Erase(const Key& key)
    {
        size_t hole = FindSlot(key);
        if (hole == kNone)
            return false;
        // Each following entry of the run moves into the hole unless its home lies cyclically
        // after the hole (then it is already as close to home as it can be).
        for (size_t next = (hole + 1) & m_Mask; m_Used[next] != 0; next = (next + 1) & m_Mask)
        {
            const size_t home = HomeSlot(m_Slots[next].key);
            if (((next - home) & m_Mask) >= ((next - hole) & m_Mask))
            {
                m_Slots[hole] = m_Slots[next];
                hole = next;
            }
        }
        m_Used[hole] = 0;
        --m_Count;
        return true;
    }

    /// Visits every entry in slot order: visit(key, value).
    template<class Visit>
    void ForEach(Visit&& visit) const
    {
        for (size_t slot = 0; slot < m_Slots.size(); ++slot)
        {
            if (m_Used[slot] != 0)
                visit(m_Slots[slot].key, m_Slots[slot].value);
        }
    }

    /// Grows once, so that `entries` entries in all fit without a rebuild on the way (a bulk
    /// insertion then places every entry once instead of again at each doubling).
    void Reserve(size_t entries)
    {
        size_t count = m_Slots.empty() ? m_MinimumSlots : m_Slots.size();
        while (count / 2 < entries)
            count *= 2;
        if (count != m_Slots.size())
            Rebuild(count);
    }

    /// Places the entries in `slotCount` slots (a power of two, at least the minimum, more than
    /// twice the entries); the owner's way to shrink.
    void Resize(size_t slotCount)
    {
        if (slotCount >= m_MinimumSlots && slotCount > m_Count * 2 && (slotCount & (slotCount - 1)) == 0)
            Rebuild(slotCount);
    }

    /// Drops every entry and every slot: the next insertion starts at the minimum slot count.
    void Clear()
    {
        dynamic_array<Slot> slots(m_Label);
        dynamic_array<uint8_t> used(m_Label);
        slots.swap(m_Slots);
        used.swap(m_Used);
        m_Count = 0;
        m_Mask = 0;
        m_Mixed = false;
    }

    size_t Size() const { return m_Count; }
    /// The slot count; the minimum before the first insertion.
    size_t SlotCount() const { return m_Slots.empty() ? m_MinimumSlots : m_Slots.size(); }
    /// True once the table uses the mixed homes.
    bool UsesMixedHomes() const { return m_Mixed; }

private:
    struct Slot
    {
        Key key;
        Value value;
    };
    static constexpr size_t kNone = ~size_t(0);
    static constexpr size_t kFirstSlotCount = 16;
    static constexpr size_t kLongProbe = 32;

    size_t HomeSlot(const Key& key) const { return size_t(m_Mixed ? Hash::Mixed(key) : Hash::Direct(key)) & m_Mask; }

    size_t FindSlot(const Key& key) const
    {
        if (m_Count == 0)
            return kNone;
        for (size_t slot = HomeSlot(key); m_Used[slot] != 0; slot = (slot + 1) & m_Mask)
        {
            if (m_Slots[slot].key == key)
                return slot;
        }
        return kNone;
    }

    // Places every entry again in `count` slots (a power of two).
    void Rebuild(size_t count)
    {
        dynamic_array<Slot> slots(m_Label);
        dynamic_array<uint8_t> used(m_Label);
        slots.swap(m_Slots);
        used.swap(m_Used);
        m_Slots.resize_uninitialized(count);
        m_Used.resize_initialized(count, 0);
        m_Mask = count - 1;
        for (size_t slot = 0; slot < slots.size(); ++slot)
        {
            if (used[slot] == 0)
                continue;
            size_t target = HomeSlot(slots[slot].key);
            while (m_Used[target] != 0)
                target = (target + 1) & m_Mask;
            m_Used[target] = 1;
            m_Slots[target] = slots[slot];
        }
    }

    dynamic_array<Slot> m_Slots;
    dynamic_array<uint8_t> m_Used;
    MemLabelIdentifier m_Label;
    size_t m_MinimumSlots;
    size_t m_Count = 0;
    size_t m_Mask = 0;
    bool m_Mixed = false;
};
