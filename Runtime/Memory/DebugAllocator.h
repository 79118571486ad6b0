#pragma once
// "ALLOC_DEBUG": every block in its own mapping, ending right before a guard page, at ever
// increasing addresses, so overruns and uses after free fault. Any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class DebugAllocator : public BaseAllocator
{
public:
    /// Protection of the page that follows every block.
    enum GuardMode : int32_t
    {
        kGuardReadWrite = 0,
        kGuardReadOnly = 1,
        kGuardNoAccess = 2,
    };

    /// Reads the page size and picks the first address to map at; guard mode kGuardNoAccess.
    explicit DebugAllocator(const char* name);

    /// Applies to blocks allocated afterwards. Main thread, before other threads allocate.
    void SetGuardMode(GuardMode mode) { m_GuardMode = mode; }
    /// The mode new blocks get. Any thread.
    GuardMode GetGuardMode() const { return m_GuardMode; }

    /// A block ending right before its guard page, rounded down to the alignment. Any thread.
    void* Allocate(size_t size, size_t alignment) override;
    /// Always moves the block; null keeps the old one. Any thread.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    /// Unmaps the block's whole mapping. Any thread.
    void Deallocate(void* pointer) override;
    /// True for a non-null pointer preceded by a debug block header. Any thread.
    bool Contains(const void* pointer) const override;
    /// The requested size of a live block; 0 for null. Any thread.
    size_t GetPtrSize(const void* pointer) const override;

private:
    struct BlockHeader;

    void* MapPages(size_t bytes);
    void NoteMappedRange(uintptr_t begin, uintptr_t end);

    size_t m_PageSize;
    size_t m_Granularity;
    GuardMode m_GuardMode;
    Mutex m_Mutex;
    std::atomic<uintptr_t> m_NextAddress;
    // The span of every mapping made so far: a pointer outside it cannot be ours, and its
    // header bytes are never read.
    std::atomic<uintptr_t> m_LowestMapped;
    std::atomic<uintptr_t> m_HighestMapped;
};
