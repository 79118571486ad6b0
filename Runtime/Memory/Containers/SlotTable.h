#pragma once
// A structure-of-arrays slot allocator: it hands out small slot indices, reuses freed ones last in
// first out, and keeps any number of attached columns in step with the slots, so a system can store
// each property of its items in its own packed array. Bit columns hold one bit per slot (with a count
// of set bits), value columns one fixed-size value per slot.
//
// Register the columns while the table holds no slots; a column registered later holds zeroes (not
// its allocate value) for existing slots until they are handed out again. A table and its columns belong to one
// system and are used by one thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class SlotColumnTable
{
public:
    /// The index AllocateSlot returns when the columns cannot grow.
    static constexpr int32_t kInvalidSlot = -1;

    SlotColumnTable();
    SlotColumnTable(const SlotColumnTable&) = delete;
    SlotColumnTable& operator=(const SlotColumnTable&) = delete;
    /// Frees the table's own arrays; column storage is freed by unregistering.
    ~SlotColumnTable() = default;

    /// Attaches a bit column given by the address of its word pointer and of its set-bit counter
    /// (null: the table's spare counter). The counter becomes 0; the pointer null, or zeroed storage
    /// for the current capacity when the table already has slots (if that storage is refused the
    /// pointer stays null and the column is not attached).
    void RegisterBitColumn(uint32_t** words, uint32_t* counter, bool initialBit);
    /// Attaches a value column of elementSize bytes per slot; the two values are copied into a slot's
    /// element when it is handed out and when it is freed, and must outlive the registration. The data
    /// pointer is set as for a bit column.
    void RegisterValueColumn(uint32_t elementSize, void** data, const void* valueOnAllocate, const void* valueOnFree);
    /// Frees the column's words and detaches it; nothing happens when it is not registered.
    void UnregisterBitColumn(uint32_t** words);
    /// Frees the column's data and detaches it; nothing happens when it is not registered.
    void UnregisterValueColumn(void** data);

    /// The most recently freed index, else a fresh one (growing the columns); kInvalidSlot when the
    /// columns cannot grow.
    int32_t AllocateSlot();
    /// Clears the slot's bits, writes the free values and puts the index on the free stack.
    void FreeSlot(int32_t index);

    /// 0 <= index < slot count.
    bool IsSlotIndexInRange(int32_t index) const;
    /// In range and not freed.
    bool IsSlotAllocated(int32_t index) const;

    /// Slots the columns have storage for.
    uint32_t GetCapacity() const { return m_Capacity; }
    /// Indices ever handed out (the next fresh index).
    uint32_t GetSlotCount() const { return m_SlotCount; }

    /// Sets count 32-bit words to all bits set.
    static void FillWithMinusOne(uint32_t* buffer, size_t count);

private:
    struct BitColumnRegistration
    {
        uint32_t** m_Words;
        uint32_t* m_Counter;
        bool m_InitialBit;
    };
    struct ValueColumnRegistration
    {
        uint32_t m_ElementSize;
        void** m_Data;
        const void* m_ValueOnAllocate;
        const void* m_ValueOnFree;
    };

    bool GrowColumns();

    uint32_t m_Capacity;
    uint32_t m_SlotCount;
    uint32_t m_SpareCounter;
    dynamic_array<int32_t> m_FreeIndices;
    dynamic_array<BitColumnRegistration> m_BitColumns;
    dynamic_array<ValueColumnRegistration> m_ValueColumns;
};

/// A bit column without a count of its own.
class SlotBitColumn
{
public:
    /// Registers with the table; the table must outlive the column.
    SlotBitColumn(SlotColumnTable& table, bool initialBit) : m_Table(table) { m_Table.RegisterBitColumn(&m_Words, nullptr, initialBit); }
    ~SlotBitColumn() { m_Table.UnregisterBitColumn(&m_Words); }
    SlotBitColumn(const SlotBitColumn&) = delete;
    SlotBitColumn& operator=(const SlotBitColumn&) = delete;

    /// The slot's bit; the slot must be allocated.
    bool Get(int32_t slot) const { return (m_Words[slot >> 5] >> (slot & 31)) & 1u; }
    void Set(int32_t slot) { m_Words[slot >> 5] |= 1u << (slot & 31); }
    void Clear(int32_t slot) { m_Words[slot >> 5] &= ~(1u << (slot & 31)); }
    /// The packed words, bit i of the table in word i / 32.
    const uint32_t* GetWords() const { return m_Words; }

private:
    SlotColumnTable& m_Table;
    uint32_t* m_Words = nullptr;
};

/// A bit column that counts its set bits as slots are handed out and freed (Set and Clear from the
/// user leave the count alone, as the user owns the count's meaning between them).
class CountedSlotBitColumn
{
public:
    /// Registers with the table; the table must outlive the column.
    CountedSlotBitColumn(SlotColumnTable& table, bool initialBit) : m_Table(table)
    {
        m_Table.RegisterBitColumn(&m_Words, &m_Count, initialBit);
    }
    ~CountedSlotBitColumn() { m_Table.UnregisterBitColumn(&m_Words); }
    CountedSlotBitColumn(const CountedSlotBitColumn&) = delete;
    CountedSlotBitColumn& operator=(const CountedSlotBitColumn&) = delete;

    bool Get(int32_t slot) const { return (m_Words[slot >> 5] >> (slot & 31)) & 1u; }
    const uint32_t* GetWords() const { return m_Words; }
    /// Set bits among the live slots, as kept by the table.
    uint32_t GetCount() const { return m_Count; }

private:
    SlotColumnTable& m_Table;
    uint32_t* m_Words = nullptr;
    uint32_t m_Count = 0;
};

/// A column of one trivially copyable T per slot.
template<typename T>
class SlotValueColumn
{
public:
    /// Registers with the table; handed-out slots get onAllocate, freed ones onFree.
    SlotValueColumn(SlotColumnTable& table, const T& onAllocate, const T& onFree)
        : m_Table(table), m_OnAllocate(onAllocate), m_OnFree(onFree)
    {
        m_Table.RegisterValueColumn(sizeof(T), reinterpret_cast<void**>(&m_Data), &m_OnAllocate, &m_OnFree);
    }
    ~SlotValueColumn() { m_Table.UnregisterValueColumn(reinterpret_cast<void**>(&m_Data)); }
    SlotValueColumn(const SlotValueColumn&) = delete;
    SlotValueColumn& operator=(const SlotValueColumn&) = delete;

    T& operator[](int32_t slot) { return m_Data[slot]; }
    const T& operator[](int32_t slot) const { return m_Data[slot]; }
    const T* GetData() const { return m_Data; }

private:
    SlotColumnTable& m_Table;
    T* m_Data = nullptr;
    T m_OnAllocate;
    T m_OnFree;
};
