/*
 * Keeps a set of parallel arrays, called columns, that are all indexed by the same slot number and
 * grow together. Each column records the address of its owner's array pointer, so growth can swap
 * the array and the owner sees the new one. AllocateSlot takes the most recently freed slot, or
 * else the next unused one after growing if needed, and writes the allocate value into every
 * column; FreeSlot writes the free value and queues the slot for reuse.
 */
#include "Runtime/Memory/Pools/SlotAllocator.h"

#include <cstring>

#include "Runtime/Memory/Containers/BitArray.h"

namespace
{
// An element size of 0 marks a bit column, whose storage is counted in whole 32-bit words; other
// columns take elementSize bytes per slot.
size_t SlotColumnBytes(size_t elementSize, int32_t capacity)
{
    const size_t slots = static_cast<size_t>(capacity);
    return elementSize == 0 ? BitArray::WordCount(slots) * sizeof(uint32_t) : elementSize * slots;
}
} // namespace

SlotAllocator::SlotAllocator(MemLabelIdentifier label) : m_Label(label), m_Columns(label), m_FreeSlots(label)
{
}

// Writes through the owners' pointer variables, so these must still exist here unless their column
// was removed first.
SlotAllocator::~SlotAllocator()
{
    for (Column& column : m_Columns)
    {
        FreeMemory(*column.m_Array, m_Label);
        *column.m_Array = nullptr;
    }
}

void SlotAllocator::AddBitColumn(uint32_t** bits, bool defaultBit, int32_t* setCount)
{
    Column column;
    column.m_Array = reinterpret_cast<void**>(bits);
    column.m_SetCount = setCount;
    column.m_DefaultBit = defaultBit;
    *bits = nullptr;
    if (m_Capacity > 0)
    {
        // A column added to a table in use starts with every existing slot clear.
        *bits = static_cast<uint32_t*>(AllocateZeroedMemory(1, SlotColumnBytes(0, m_Capacity), 16, m_Label));
    }
    // Starts at 0 to match the cleared bits; from then on SetBit keeps it in step.
    if (setCount != nullptr)
        *setCount = 0;
    m_Columns.push_back(column);
}

void SlotAllocator::AddValueColumn(size_t elementSize, void** array, const void* allocateValue, const void* freeValue)
{
    // Size 0 would be taken for a bit column by the other methods. A rejected column leaves *array
    // untouched.
    if (elementSize == 0 || elementSize > kMaxValueSize)
        return;
    Column column;
    column.m_Array = array;
    column.m_ElementSize = elementSize;
    memcpy(column.m_AllocateValue, allocateValue, elementSize);
    memcpy(column.m_FreeValue, freeValue, elementSize);
    *array = nullptr;
    if (m_Capacity > 0)
    {
        uint8_t* values = static_cast<uint8_t*>(AllocateMemory(SlotColumnBytes(elementSize, m_Capacity), 16, m_Label));
        // Slots already in use also start with the free value; the allocate value is written only
        // by a later AllocateSlot.
        for (int32_t slot = 0; slot < m_Capacity; ++slot)
            memcpy(values + static_cast<size_t>(slot) * elementSize, column.m_FreeValue, elementSize);
        *array = values;
    }
    m_Columns.push_back(column);
}

void SlotAllocator::RemoveColumn(const void* array)
{
    for (size_t i = 0; i < m_Columns.size(); ++i)
    {
        if (m_Columns[i].m_Array != array)
            continue;
        FreeMemory(*m_Columns[i].m_Array, m_Label);
        *m_Columns[i].m_Array = nullptr;
        // Moves the later columns down by one, keeping their order. The owner's set count, if
        // there is one, is not changed.
        for (size_t j = i + 1; j < m_Columns.size(); ++j)
            m_Columns[j - 1] = m_Columns[j];
        m_Columns.pop_back();
        return;
    }
}

// Doubles the capacity (0, 1, 2, 4, 8) and replaces every column's array. Copies of an array
// pointer taken before the call are stale afterwards, so owners must read their own variable
// again.
bool SlotAllocator::Grow()
{
    const int32_t capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
    if (capacity <= m_Capacity)
        return false;
    // Every column's new block first: a refusal leaves the table as it was.
    dynamic_array<void*> blocks(m_Label);
    if (!blocks.resize_uninitialized(m_Columns.size()))
        return false;
    for (size_t i = 0; i < m_Columns.size(); ++i)
    {
        blocks[i] = AllocateMemory(SlotColumnBytes(m_Columns[i].m_ElementSize, capacity), 16, m_Label,
            kAllocateOptionReturnNullIfOutOfMemory);
        if (blocks[i] == nullptr)
        {
            for (size_t j = 0; j < i; ++j)
                FreeMemory(blocks[j], m_Label);
            return false;
        }
    }
    for (size_t i = 0; i < m_Columns.size(); ++i)
    {
        Column& column = m_Columns[i];
        const size_t oldBytes = SlotColumnBytes(column.m_ElementSize, m_Capacity);
        const size_t newBytes = SlotColumnBytes(column.m_ElementSize, capacity);
        uint8_t* block = static_cast<uint8_t*>(blocks[i]);
        if (oldBytes != 0)
            memcpy(block, *column.m_Array, oldBytes);
        if (column.m_ElementSize == 0)
        {
            // New bits must be clear, since SetBit compares with the old bit before adjusting the
            // count. When both capacities need the same number of words, the length is 0 and
            // nothing is written.
            memset(block + oldBytes, 0, newBytes - oldBytes);
        }
        else
        {
            for (int32_t slot = m_Capacity; slot < capacity; ++slot)
                memcpy(block + static_cast<size_t>(slot) * column.m_ElementSize, column.m_FreeValue, column.m_ElementSize);
        }
        FreeMemory(*column.m_Array, m_Label);
        *column.m_Array = block;
    }
    m_Capacity = capacity;
    return true;
}

int32_t SlotAllocator::AllocateSlot()
{
    int32_t slot;
    if (!m_FreeSlots.empty())
    {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        // Growth is tried before m_SlotCount changes, so a failure returns -1 with the table as it
        // was.
        if (m_SlotCount == m_Capacity && !Grow())
            return -1;
        slot = m_SlotCount++;
    }
    // Runs for reused and new slots alike, so both start with the same values.
    for (Column& column : m_Columns)
    {
        if (column.m_ElementSize == 0)
            SetBit(static_cast<uint32_t*>(*column.m_Array), column.m_SetCount, slot, column.m_DefaultBit);
        else
            memcpy(static_cast<uint8_t*>(*column.m_Array) + static_cast<size_t>(slot) * column.m_ElementSize,
                column.m_AllocateValue, column.m_ElementSize);
    }
    return slot;
}

void SlotAllocator::FreeSlot(int32_t slot)
{
    if (slot < 0 || slot >= m_SlotCount)
        return;
    // Room for every slot ever handed out, so pushing back cannot fail once reserved.
    if (m_FreeSlots.capacity() < static_cast<size_t>(m_SlotCount) && !m_FreeSlots.reserve(m_SlotCount))
        return;
    // The early returns above come before any column is written, so a slot that cannot be queued
    // keeps its values and stays in use.
    for (Column& column : m_Columns)
    {
        if (column.m_ElementSize == 0)
            SetBit(static_cast<uint32_t*>(*column.m_Array), column.m_SetCount, slot, false);
        else
            memcpy(static_cast<uint8_t*>(*column.m_Array) + static_cast<size_t>(slot) * column.m_ElementSize,
                column.m_FreeValue, column.m_ElementSize);
    }
    m_FreeSlots.push_back(slot);
}

// Adjusts the count only when the bit really changes, so it stays equal to the number of set bits.
// Setting a clear bit takes a count of 3 to 4; setting it again leaves 4.
void SlotAllocator::SetBit(uint32_t* bits, int32_t* setCount, int32_t slot, bool value)
{
    const bool was = BitArray::Test(bits, static_cast<size_t>(slot));
    if (was == value)
        return;
    if (value)
        BitArray::Set(bits, static_cast<size_t>(slot));
    else
        BitArray::Reset(bits, static_cast<size_t>(slot));
    if (setCount != nullptr)
        *setCount += value ? 1 : -1;
}
