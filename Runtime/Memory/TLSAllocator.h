#pragma once
// "ALLOC_TEMP_THREAD": finds the calling thread's StackAllocator through a thread-local key and
// forwards to it. Only one instance may exist. Any thread; each works on its own stack.
#include "Runtime/Memory/BaseAllocator.h"

class StackAllocator;

class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    bool IsAvailableOnCurrentThread() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;

    /// Binds a StackAllocator (the argument) to the calling thread.
    void ThreadInitialize(BaseAllocator* threadAllocator) override;
    /// Unbinds the calling thread's stack and destroys it.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    /// The calling thread's stack, or null.
    StackAllocator* GetCurrentAllocator() const;

private:
    StackAllocator* m_ThreadTempAllocators[kMaxThreads];
};
