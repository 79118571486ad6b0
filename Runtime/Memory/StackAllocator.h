#pragma once
// One thread's temporary memory (label TempAlloc): a single block used last in, first out.
// Requests that do not fit go to the allocator of the overflow label. Only its own thread uses it.
#include "Runtime/Memory/BaseAllocator.h"

class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, int32_t overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    void FrameMaintenance(bool cleanup) override;

    /// The size the block is brought to when it is next empty (now, if it is empty).
    void SetRequestedSize(size_t size);
    size_t GetBlockSize() const { return m_BlockSize; }
    int32_t GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }

private:
    char* m_Block;
    size_t m_BlockSize;
    size_t m_RequestedSize;
    int32_t m_OverflowLabel;
    char* m_Top;
};
