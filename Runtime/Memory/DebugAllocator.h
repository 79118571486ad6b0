#pragma once
// "ALLOC_DEBUG": every block in its own mapping, ending right before a guard page, at ever
// increasing addresses, so overruns and uses after free fault. Any thread.
#include <atomic>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class DebugAllocator : public BaseAllocator
{
public:
    enum GuardMode : int32_t
    {
        kGuardReadWrite = 0,
        kGuardReadOnly = 1,
        kGuardNoAccess = 2,
    };

    explicit DebugAllocator(const char* name);

    void SetGuardMode(GuardMode mode) { m_GuardMode = mode; }
    GuardMode GetGuardMode() const { return m_GuardMode; }

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;

private:
    void* MapPages(size_t bytes);

    size_t m_PageSize;
    size_t m_Granularity;
    GuardMode m_GuardMode;
    Mutex m_Mutex;
    std::atomic<uintptr_t> m_NextAddress;
};
