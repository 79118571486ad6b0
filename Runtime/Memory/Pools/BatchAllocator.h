#pragma once
// Several arrays that belong together (an object and the arrays it points to, a header and its
// tables) obtained with one allocation under one label:
//
//     BatchAllocator batch;
//     batch.Allocate(header, 1);                                    // entry 0: a caller's variable
//     batch.AllocateField(offsetof(Header, items), 0, sizeof(Item), count, alignof(Item));
//     batch.Commit(kMemDefault);                                    // header->items now set
//     ...
//     FreeMemory(header, kMemDefault);                              // frees the whole batch
//
// A parent entry must be described before its children, since a child's pointer lies inside the
// parent's array. One batch is built and committed on one thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class BatchAllocator
{
public:
    /// The most arrays one batch describes; further ones are refused with an error.
    static constexpr int kMaxEntries = 16;
    /// Parent index of an entry whose destination is the address of a caller's pointer variable.
    static constexpr int32_t kNoParent = -1;

    BatchAllocator();

    /// Appends an array of `elementCount` × `elementSize` bytes aligned to `alignment` (a power of
    /// two). Its address goes to the pointer at `destination` when `parentIndex` is kNoParent,
    /// else to the pointer `destination` bytes into the array of entry `parentIndex`, which must
    /// lie wholly inside that array.
    void AllocateField(uintptr_t destination, int32_t parentIndex, size_t elementSize, size_t elementCount,
        size_t alignment);

    /// Appends an array of `count` T whose address goes to `pointer`.
    template <class T>
    void Allocate(T*& pointer, size_t count, size_t alignment = alignof(T))
    {
        AllocateField(reinterpret_cast<uintptr_t>(&pointer), kNoParent, sizeof(T), count, alignment);
    }

    /// Rounds the running size up to 64 bytes and makes the block at least 64-byte aligned.
    void AlignTo64();

    /// Allocates the batch under `label` and writes every destination; returns the block (the
    /// first array), or null without writing anything when the batch was refused or the memory
    /// could not be obtained. Free the block with FreeMemory under the same label.
    [[nodiscard]] void* Commit(MemLabelIdentifier label);

    /// Bytes the batch needs so far.
    size_t GetTotalSize() const { return m_TotalSize; }
    /// The alignment the block will have.
    size_t GetLargestAlignment() const { return m_LargestAlignment; }

private:
    struct Entry
    {
        uintptr_t destination;
        int32_t parentIndex;
        size_t offset;
        // The array's bytes, so that a child's pointer can be kept inside its parent's array.
        size_t bytes;
    };

    void Refuse(const char* message);

    uint64_t m_TotalSize;
    uint64_t m_EntryCount;
    uint64_t m_LargestAlignment;
    Entry m_Entries[kMaxEntries];
    bool m_Refused;
};
