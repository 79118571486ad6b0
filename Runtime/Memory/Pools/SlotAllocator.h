#pragma once
// A table of small integer slots with columns that grow together: a system keeps one entry per
// slot in each registered column (bit sets, optionally with a count of set bits, and arrays of
// plain values). Slots are numbered from 0; a freed slot is handed out again before a new one.
// When the slot count reaches the capacity, the capacity doubles (from 1) and every column is
// reallocated to it, keeping its contents. A new slot gets each bit column's default bit and each
// value column's allocation value; a freed slot gets its bits cleared and the free values.
// No lock: the owner serialises every call.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class SlotAllocator
{
public:
    /// Largest element of a value column.
    static constexpr size_t kMaxValueSize = 16;

    /// Columns and the free stack live under `label`.
    explicit SlotAllocator(MemLabelIdentifier label);
    /// Frees the storage of every column still registered and nulls its array pointer.
    ~SlotAllocator();
    SlotAllocator(const SlotAllocator&) = delete;
    SlotAllocator& operator=(const SlotAllocator&) = delete;

    /// Registers a bit set at `*bits` (null until the first growth); `setCount`, when given, is
    /// kept equal to the number of set bits by allocation and free.
    void AddBitColumn(uint32_t** bits, bool defaultBit, int32_t* setCount);
    /// Registers an array of `elementSize`-byte values at `*array` (null until the first growth);
    /// a new slot takes `allocateValue`, a freed one `freeValue` (each elementSize bytes).
    void AddValueColumn(size_t elementSize, void** array, const void* allocateValue, const void* freeValue);
    /// Frees the column registered at `array` (a bit set or a value array) and unregisters it.
    void RemoveColumn(const void* array);

    /// The top of the free stack, else the slot count (then incremented); -1 when a column
    /// cannot grow (nothing changes then).
    int32_t AllocateSlot();
    /// Clears the slot's bits (keeping the counts), writes the free values and stacks the slot.
    void FreeSlot(int32_t slot);

    /// The highest slot handed out plus one.
    int32_t GetSlotCount() const { return m_SlotCount; }
    int32_t GetCapacity() const { return m_Capacity; }
    /// Slots waiting on the free stack.
    int32_t GetFreeCount() const { return static_cast<int32_t>(m_FreeSlots.size()); }

    /// Sets or clears one bit of a registered bit set, keeping its count (null for none).
    static void SetBit(uint32_t* bits, int32_t* setCount, int32_t slot, bool value);

private:
    struct Column
    {
        void** m_Array = nullptr;
        int32_t* m_SetCount = nullptr;
        size_t m_ElementSize = 0;     // 0 for a bit column
        bool m_DefaultBit = false;
        uint8_t m_AllocateValue[kMaxValueSize] = {};
        uint8_t m_FreeValue[kMaxValueSize] = {};
    };

    bool Grow();

    MemLabelIdentifier m_Label;
    dynamic_array<Column> m_Columns;
    dynamic_array<int32_t> m_FreeSlots;
    int32_t m_SlotCount = 0;
    int32_t m_Capacity = 0;
};
