#pragma once
// One thread's temporary memory (label TempAlloc): a single block used last in, first out.
// Requests that do not fit go to the allocator of the overflow label. Only its own thread uses it.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
public:
    /// Takes a 16-aligned block of `blockSize` bytes from the C library. Owning thread only, as
    /// is every other member.
    StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name);
    ~StackAllocator() override;

    /// See BaseAllocator; what does not fit the block goes to the overflow label's allocator.
    void* Allocate(size_t size, size_t alignment) override;
    /// See BaseAllocator; grows in place only at the top of the stack.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    /// Same as TryDeallocate.
    void Deallocate(void* pointer) override;
    /// Always true: blocks outside the stack are handed to the overflow allocator.
    bool TryDeallocate(void* pointer) override;
    /// See BaseAllocator; asks the overflow allocator about addresses outside a live stack.
    bool Contains(const void* pointer) const override;
    /// See BaseAllocator.
    size_t GetPtrSize(const void* pointer) const override;
    /// Applies a pending requested size when the stack is empty.
    void FrameMaintenance(bool cleanup) override;

    /// The size the block is brought to when it is next empty (now, if it is empty).
    void SetRequestedSize(size_t size);
    /// Current size of the stack block.
    size_t GetBlockSize() const { return m_BlockSize; }
    /// The label whose allocator serves what the stack cannot.
    MemLabelIdentifier GetOverflowLabel() const { return m_OverflowLabel; }
    /// True when no block of the stack is live.
    bool IsEmpty() const { return m_Top == nullptr; }

private:
    bool IsInsideBlock(const void* pointer) const;
    BaseAllocator* GetOverflowAllocator() const;
    void ResizeBlockToRequestedSize();

    char* m_Block;
    size_t m_BlockSize;
    size_t m_RequestedSize;
    MemLabelIdentifier m_OverflowLabel;
    char* m_Top;
};
