#pragma once
// "ALLOC_TEMP_THREAD": finds the calling thread's StackAllocator through a thread-local key and
// forwards to it. Only one instance may exist. Any thread; each works on its own stack.
#include "Runtime/Memory/BaseAllocator.h"

class StackAllocator;

class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    /// Reports an error when another instance exists (they would share the one key). Main thread.
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    // See BaseAllocator: each forwards to the calling thread's stack and answers null, false or
    // 0 when the thread has none.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    /// True when the calling thread has a stack.
    bool IsAvailableOnCurrentThread() const override;

    // Sums over the stacks in the table (a stack that found no free slot is not counted).
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;

    /// Binds a StackAllocator (the argument) to the calling thread.
    void ThreadInitialize(BaseAllocator* threadAllocator) override;
    /// Unbinds the calling thread's stack and destroys it.
    void ThreadCleanup() override;
    /// The calling thread's stack only.
    void FrameMaintenance(bool cleanup) override;

    /// The calling thread's stack, or null. Any thread.
    StackAllocator* GetCurrentAllocator() const;

private:
    template<typename Query>
    size_t SumOverThreads(Query query) const;

    // Written under the process-wide table mutex; slots are atomic so readers see whole values.
    std::atomic<StackAllocator*> m_ThreadTempAllocators[kMaxThreads];
};
