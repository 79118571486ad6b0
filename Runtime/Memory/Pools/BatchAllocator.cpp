/*
 * Builds one memory block that holds several arrays and patches the pointers to them.
 * AllocateField only records an entry and advances a running size, so nothing is allocated until
 * Commit, which obtains the block and stores each array's address at its destination. A refused
 * request marks the whole batch, and Commit then returns null.
 */
#include "Runtime/Memory/Pools/BatchAllocator.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
bool BatchIsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
}

BatchAllocator::BatchAllocator() : m_TotalSize(0), m_EntryCount(0), m_LargestAlignment(4), m_Entries(), m_Refused(false)
{
}

void BatchAllocator::Refuse(const char* message)
{
    // One report per batch: the first fault is the one worth reading.
    if (!m_Refused)
        ReportFixedPlace(message, kLogModeError);
    m_Refused = true;
}

void BatchAllocator::AllocateField(uintptr_t destination, int32_t parentIndex, size_t elementSize,
    size_t elementCount, size_t alignment)
{
    // Checked before anything is stored, because the entry goes to m_Entries[m_EntryCount]; index
    // 15 is the last that fits.
    if (m_EntryCount >= static_cast<uint64_t>(kMaxEntries))
    {
        Refuse("BatchAllocator::AllocateField: too many arrays in one batch (at most 16).");
        return;
    }
    if (!BatchIsPowerOfTwo(alignment))
    {
        Refuse("BatchAllocator::AllocateField: alignment is not a power of two.");
        return;
    }
    if (parentIndex != kNoParent && (parentIndex < 0 || static_cast<uint64_t>(parentIndex) >= m_EntryCount))
    {
        Refuse("BatchAllocator::AllocateField: the parent array must be described before its children.");
        return;
    }
    if (parentIndex != kNoParent)
    {
        // Commit writes a whole pointer there; past the parent's array it would land in another
        // array of the batch or beyond the block.
        const size_t parentBytes = m_Entries[parentIndex].bytes;
        // The first test keeps the subtraction from wrapping below zero. With 8-byte pointers and
        // a 24-byte parent, destination 16 passes and 17 is refused.
        if (destination > parentBytes || parentBytes - destination < sizeof(void*))
        {
            Refuse("BatchAllocator::AllocateField: the pointer does not lie inside its parent's array.");
            return;
        }
    }

    // Rounds up to the alignment: a total of 20 with alignment 16 gives (20 + 15) & ~15 = 32. A
    // result below the old total means the addition wrapped.
    const uint64_t offset = (m_TotalSize + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
    uint64_t bytes = 0;
    if (offset < m_TotalSize || __builtin_mul_overflow(elementSize, elementCount, &bytes) ||
        offset + bytes < offset)
    {
        Refuse("BatchAllocator::AllocateField: the batch size overflows.");
        return;
    }

    m_Entries[m_EntryCount] = Entry{destination, parentIndex, offset, bytes};
    ++m_EntryCount;
    m_TotalSize = offset + bytes;
    // For powers of two this yields the larger one: 4 and 16 give (3 | 15) + 1 = 16.
    m_LargestAlignment = ((m_LargestAlignment - 1) | (alignment - 1)) + 1;
}

void BatchAllocator::AlignTo64()
{
    const uint64_t aligned = (m_TotalSize + 63) & ~static_cast<uint64_t>(63);
    if (aligned < m_TotalSize)
    {
        Refuse("BatchAllocator::AllocateField: the batch size overflows.");
        return;
    }
    m_TotalSize = aligned;
    m_LargestAlignment = ((m_LargestAlignment - 1) | 63) + 1;
}

void* BatchAllocator::Commit(MemLabelIdentifier label)
{
    if (m_Refused)
        return nullptr;
    char* block = static_cast<char*>(AllocateMemory(m_TotalSize, m_LargestAlignment, label, kAllocateOptionNone));
    if (block == nullptr)
        return nullptr;
    // Nested targets are computed from the parent's offset, not read through a pointer written
    // earlier. The arrays' other bytes are not initialised here.
    for (uint64_t i = 0; i < m_EntryCount; ++i)
    {
        const Entry& entry = m_Entries[i];
        char* target = entry.parentIndex == kNoParent
            ? reinterpret_cast<char*>(entry.destination)
            : block + m_Entries[entry.parentIndex].offset + entry.destination;
        char* address = block + entry.offset;
        // The target may lie inside the block at any alignment the caller laid out.
        memcpy(target, &address, sizeof(address));
    }
    return block;
}
