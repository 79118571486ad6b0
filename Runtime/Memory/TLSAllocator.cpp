#include "Runtime/Memory/TLSAllocator.h"

#include <new>
#include <pthread.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/StackAllocator.h"

// The thread-local key and the table mutex belong to the process, not to the instance: a second
// instance would share them, hence the one-instance rule. They are created by a static
// initialiser at load, but the memory manager may build this allocator before that initialiser
// has run (allocations during static construction), so every user creates them through one
// pthread_once first.

namespace
{
pthread_once_t g_TLSAllocatorGlobalsOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_TLSAllocatorKey;
std::atomic<bool> g_TLSAllocatorKeyValid{false};
alignas(Mutex) unsigned char g_TLSAllocatorMutexStorage[sizeof(Mutex)];
std::atomic<Mutex*> g_TLSAllocatorTableMutex{nullptr};
std::atomic<int32_t> g_TLSAllocatorInstances{0};

void CreateTLSAllocatorGlobals()
{
    g_TLSAllocatorKeyValid.store(pthread_key_create(&g_TLSAllocatorKey, nullptr) == 0, std::memory_order_release);
    g_TLSAllocatorTableMutex.store(new (g_TLSAllocatorMutexStorage) Mutex(), std::memory_order_release);
}

void EnsureTLSAllocatorGlobals()
{
    pthread_once(&g_TLSAllocatorGlobalsOnce, CreateTLSAllocatorGlobals);
}

StackAllocator* TLSAllocatorCurrentStack()
{
    if (!g_TLSAllocatorKeyValid.load(std::memory_order_acquire))
        return nullptr;
    return static_cast<StackAllocator*>(pthread_getspecific(g_TLSAllocatorKey));
}

// Creates the globals at load and deletes them at exit (after the manager has been torn down,
// nothing routes to this allocator any more).
struct TLSAllocatorGlobalsLifetime
{
    TLSAllocatorGlobalsLifetime() { EnsureTLSAllocatorGlobals(); }
    ~TLSAllocatorGlobalsLifetime()
    {
        if (g_TLSAllocatorKeyValid.exchange(false))
            pthread_key_delete(g_TLSAllocatorKey);
        if (Mutex* mutex = g_TLSAllocatorTableMutex.exchange(nullptr))
            mutex->~Mutex();
    }
};
TLSAllocatorGlobalsLifetime g_TLSAllocatorGlobalsLifetime;

// Null before the process-wide globals exist and after they are destroyed at exit: no stack is
// in the table then.
Mutex* TLSAllocatorTableMutex()
{
    return g_TLSAllocatorTableMutex.load(std::memory_order_acquire);
}
}

TLSAllocator::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    EnsureTLSAllocatorGlobals();
    if (g_TLSAllocatorInstances.fetch_add(1) > 0)
        ReportFixedPlace("Only one instance of the TLS allocator is allowed because of TLS implementation",
            kLogModeError);
    for (auto& slot : m_ThreadTempAllocators)
        slot.store(nullptr, std::memory_order_relaxed);
}

TLSAllocator::~TLSAllocator()
{
    g_TLSAllocatorInstances.fetch_sub(1);
}

StackAllocator* TLSAllocator::GetCurrentAllocator() const
{
    return TLSAllocatorCurrentStack();
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    StackAllocator* stack = TLSAllocatorCurrentStack();
    return stack != nullptr ? stack->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    StackAllocator* stack = TLSAllocatorCurrentStack();
    return stack != nullptr ? stack->Reallocate(pointer, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* pointer)
{
    if (StackAllocator* stack = TLSAllocatorCurrentStack())
        stack->TryDeallocate(pointer);
}

bool TLSAllocator::TryDeallocate(void* pointer)
{
    StackAllocator* stack = TLSAllocatorCurrentStack();
    return stack != nullptr && stack->TryDeallocate(pointer);
}

bool TLSAllocator::Contains(const void* pointer) const
{
    const StackAllocator* stack = TLSAllocatorCurrentStack();
    return stack != nullptr && stack->Contains(pointer);
}

size_t TLSAllocator::GetPtrSize(const void* pointer) const
{
    // The stack reads the block's header; it also keeps the read inside memory it owns.
    const StackAllocator* stack = TLSAllocatorCurrentStack();
    return stack != nullptr ? stack->GetPtrSize(pointer) : 0;
}

bool TLSAllocator::IsAvailableOnCurrentThread() const
{
    return TLSAllocatorCurrentStack() != nullptr;
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    if (StackAllocator* stack = TLSAllocatorCurrentStack())
        stack->FrameMaintenance(cleanup);
}

void TLSAllocator::ThreadInitialize(BaseAllocator* threadAllocator)
{
    EnsureTLSAllocatorGlobals();
    if (!g_TLSAllocatorKeyValid.load(std::memory_order_acquire))
        return;
    StackAllocator* stack = static_cast<StackAllocator*>(threadAllocator);
    pthread_setspecific(g_TLSAllocatorKey, stack);
    OptionalMutexAutoLock lock(TLSAllocatorTableMutex());
    for (auto& slot : m_ThreadTempAllocators)
    {
        if (slot.load(std::memory_order_relaxed) == nullptr)
        {
            slot.store(stack, std::memory_order_release);
            return;
        }
    }
    // The table is full: the stack still serves its thread, only the statistics miss it.
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = TLSAllocatorCurrentStack();
    if (stack == nullptr)
        return;
    pthread_setspecific(g_TLSAllocatorKey, nullptr);
    OptionalMutexAutoLock lock(TLSAllocatorTableMutex());
    for (auto& slot : m_ThreadTempAllocators)
    {
        if (slot.load(std::memory_order_relaxed) == stack)
        {
            slot.store(nullptr, std::memory_order_release);
            break;
        }
    }
    stack->~StackAllocator();
    FreeMemory(stack, kMemManager);
}

template<typename Query>
size_t TLSAllocator::SumOverThreads(Query query) const
{
    // Under the table mutex: a thread's clean-up destroys its stack under the same lock, so no
    // stack is read while it is being freed.
    OptionalMutexAutoLock lock(TLSAllocatorTableMutex());
    size_t total = 0;
    for (const auto& slot : m_ThreadTempAllocators)
    {
        if (const StackAllocator* stack = slot.load(std::memory_order_acquire))
            total += query(*stack);
    }
    return total;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    return SumOverThreads([](const StackAllocator& stack) { return stack.GetAllocatedMemorySize(); });
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    return SumOverThreads([](const StackAllocator& stack) { return stack.GetReservedMemorySize(); });
}

size_t TLSAllocator::GetOverheadMemorySize() const
{
    return SumOverThreads([](const StackAllocator& stack) { return stack.GetOverheadMemorySize(); });
}
