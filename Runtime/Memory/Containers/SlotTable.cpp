/*
 * Hands out slot indices and keeps the registered columns, one bit or one fixed-size value per
 * slot, in step with them. Each column is its own block, whose address is written through the
 * pointer given at registration. That pointer variable must therefore stay in place until the
 * column is unregistered, and be read again after AllocateSlot, which may move the block. Freed
 * indices are reused before fresh ones are taken, and the columns grow only when neither is left.
 */
#include "Runtime/Memory/Containers/SlotTable.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kSlotColumnAlignment = 16;

uint32_t SlotColumnWordCount(uint32_t capacity)
{
    // Rounds up to whole 32-bit words: 0 gives 0, 1 to 32 give 1, 33 gives 2. Widening first keeps
    // the added 31 from wrapping.
    return static_cast<uint32_t>((uint64_t(capacity) + 31) / 32);
}
}

SlotColumnTable::SlotColumnTable()
    : m_Capacity(0), m_SlotCount(0), m_SpareCounter(0),
      m_FreeIndices(kMemDynamicArray), m_BitColumns(kMemDynamicArray), m_ValueColumns(kMemDynamicArray)
{
}

void SlotColumnTable::RegisterBitColumn(uint32_t** words, uint32_t* counter, bool initialBit)
{
    if (words == nullptr)
        return;
    *words = nullptr;
    if (counter != nullptr)
        *counter = 0;
    // A column attached after slots were handed out needs storage for them at once: slot indices up
    // to the capacity may be handed out again without any growth that would give it some. Clear
    // bits keep the counter from dropping below zero when a slot that predates the column is freed.
    uint32_t* storage = nullptr;
    if (m_Capacity != 0)
    {
        const size_t bytes = size_t(SlotColumnWordCount(m_Capacity)) * sizeof(uint32_t);
        storage = static_cast<uint32_t*>(AllocateMemory(bytes, kSlotColumnAlignment, kMemDefault,
            kAllocateOptionNone, __FILE__, __LINE__));
        if (storage == nullptr)
            return;
        std::memset(storage, 0, bytes);
    }
    const size_t before = m_BitColumns.size();
    // Columns registered without a counter share the spare one, so allocating and freeing slots
    // need no null check.
    m_BitColumns.push_back(BitColumnRegistration{words, counter != nullptr ? counter : &m_SpareCounter, initialBit});
    // An unchanged size is how a failed append shows here; the storage then goes back and *words
    // stays null.
    if (m_BitColumns.size() == before)
    {
        FreeMemory(storage, kMemDefault);
        return;
    }
    *words = storage;
}

void SlotColumnTable::RegisterValueColumn(uint32_t elementSize, void** data, const void* valueOnAllocate, const void* valueOnFree)
{
    if (data == nullptr)
        return;
    *data = nullptr;
    // As for bit columns: slots already handed out may come back without the columns growing.
    void* storage = nullptr;
    if (m_Capacity != 0)
    {
        const size_t bytes = size_t(m_Capacity) * elementSize;
        storage = AllocateMemory(bytes, kSlotColumnAlignment, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
        if (storage == nullptr)
            return;
        std::memset(storage, 0, bytes);
    }
    const size_t before = m_ValueColumns.size();
    // Only the addresses of the two values are stored and their bytes are read at later
    // allocations and frees, so the caller keeps them alive while the column is registered. Slots
    // already handed out start as zero bytes, not as valueOnAllocate.
    m_ValueColumns.push_back(ValueColumnRegistration{elementSize, data, valueOnAllocate, valueOnFree});
    if (m_ValueColumns.size() == before)
    {
        FreeMemory(storage, kMemDefault);
        return;
    }
    *data = storage;
}

void SlotColumnTable::UnregisterBitColumn(uint32_t** words)
{
    for (size_t i = 0; i < m_BitColumns.size(); ++i)
    {
        if (m_BitColumns[i].m_Words != words)
            continue;
        FreeMemory(*words, kMemDefault);
        *words = nullptr;
        // The last entry fills the gap, which changes the order of the columns; no loop here
        // depends on it.
        m_BitColumns[i] = m_BitColumns.back();
        m_BitColumns.pop_back();
        return;
    }
}

void SlotColumnTable::UnregisterValueColumn(void** data)
{
    for (size_t i = 0; i < m_ValueColumns.size(); ++i)
    {
        if (m_ValueColumns[i].m_Data != data)
            continue;
        FreeMemory(*data, kMemDefault);
        *data = nullptr;
        m_ValueColumns[i] = m_ValueColumns.back();
        m_ValueColumns.pop_back();
        return;
    }
}

bool SlotColumnTable::GrowColumns()
{
    // Doubling from here would give 0x80000000, one past the largest int32_t.
    if (m_Capacity >= 0x40000000u)
        return false;  // indices are signed 32-bit
    const uint32_t capacity = m_Capacity < 1 ? 1 : m_Capacity * 2;
    const uint32_t oldWords = SlotColumnWordCount(m_Capacity);
    // Bit blocks are resized only when the word count changes: 4 to 8 slots stay in one word, 32
    // to 64 go from one word to two. The first growth, 0 to 1, changes it as well, and that gives
    // storage to columns registered while the capacity was 0.
    const uint32_t newWords = SlotColumnWordCount(capacity);
    // A column already grown before a later refusal keeps its larger block; more room than the
    // capacity says is harmless, and the old capacity stays the truth for the next attempt.
    if (newWords != oldWords)
    {
        for (BitColumnRegistration& column : m_BitColumns)
        {
            void* grown = ReallocateMemory(*column.m_Words, size_t(newWords) * sizeof(uint32_t), kSlotColumnAlignment,
                kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
            if (grown == nullptr)
                return false;
            *column.m_Words = static_cast<uint32_t*>(grown);
        }
    }
    for (ValueColumnRegistration& column : m_ValueColumns)
    {
        void* grown = ReallocateMemory(*column.m_Data, size_t(capacity) * column.m_ElementSize, kSlotColumnAlignment,
            kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
        if (grown == nullptr)
            return false;
        *column.m_Data = grown;
    }
    // Raised last, when every column has room for it.
    m_Capacity = capacity;
    return true;
}

int32_t SlotColumnTable::AllocateSlot()
{
    int32_t index;
    if (!m_FreeIndices.empty())
    {
        // The index freed last comes back first. It lies below m_SlotCount, so the columns already
        // have room for it.
        index = m_FreeIndices.back();
        m_FreeIndices.pop_back();
    }
    else
    {
        if (m_SlotCount == m_Capacity && !GrowColumns())
            return kInvalidSlot;
        index = static_cast<int32_t>(m_SlotCount);
        m_SlotCount = static_cast<uint32_t>(index) + 1;
    }
    // Slot 37, for example, is bit 5 of word 1.
    const uint32_t word = static_cast<uint32_t>(index) >> 5;
    const uint32_t bit = 1u << (static_cast<uint32_t>(index) & 31);
    // The bit is written in both cases, because a grown block's new words are not cleared here.
    for (BitColumnRegistration& column : m_BitColumns)
    {
        if (column.m_InitialBit)
        {
            (*column.m_Words)[word] |= bit;
            *column.m_Counter += 1;
        }
        else
        {
            (*column.m_Words)[word] &= ~bit;
        }
    }
    for (ValueColumnRegistration& column : m_ValueColumns)
    {
        // Without a value the slot keeps whatever bytes it held.
        if (column.m_ValueOnAllocate != nullptr)
            std::memcpy(static_cast<uint8_t*>(*column.m_Data) + size_t(index) * column.m_ElementSize,
                column.m_ValueOnAllocate, column.m_ElementSize);
    }
    return index;
}

void SlotColumnTable::FreeSlot(int32_t index)
{
    // Freeing an index never handed out, or one already free, would corrupt the counts and
    // hand the slot out twice.
    if (!IsSlotAllocated(index))
        return;
    const uint32_t word = static_cast<uint32_t>(index) >> 5;
    const uint32_t bit = 1u << (static_cast<uint32_t>(index) & 31);
    for (BitColumnRegistration& column : m_BitColumns)
    {
        uint32_t& bits = (*column.m_Words)[word];
        // The counter drops only for a set bit, so an owner that flips bits itself must adjust the
        // counter too.
        if ((bits & bit) != 0)
            *column.m_Counter -= 1;
        bits &= ~bit;
    }
    for (ValueColumnRegistration& column : m_ValueColumns)
    {
        if (column.m_ValueOnFree != nullptr)
            std::memcpy(static_cast<uint8_t*>(*column.m_Data) + size_t(index) * column.m_ElementSize,
                column.m_ValueOnFree, column.m_ElementSize);
    }
    // m_SlotCount stays as it is: it marks the end of the indices ever handed out, free ones
    // included.
    m_FreeIndices.push_back(index);
}

bool SlotColumnTable::IsSlotIndexInRange(int32_t index) const
{
    return index >= 0 && static_cast<uint32_t>(index) < m_SlotCount;
}

bool SlotColumnTable::IsSlotAllocated(int32_t index) const
{
    if (!IsSlotIndexInRange(index))
        return false;
    // Linear in the number of free slots, a cost each FreeSlot of an index in range pays.
    for (int32_t freeIndex : m_FreeIndices)
    {
        if (freeIndex == index)
            return false;
    }
    return true;
}

void SlotColumnTable::FillWithMinusOne(uint32_t* buffer, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        buffer[i] = 0xFFFFFFFFu;
}
