#pragma once
// Temporary memory that jobs on any thread take and free within a few frames ("ALLOC_TEMP_JOB",
// "ALLOC_TEMP_BACKGROUND_JOB"). Blocks fill front to back by atomic reservation and are reused
// whole once all their allocations are freed. Lock-free but for changing the current block.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int32_t maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

private:
    struct BlockEntry;
    // Fields are completed by the implementation file's needs.
    mutable Mutex m_Mutex;
};
