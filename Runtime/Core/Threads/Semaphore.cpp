#include "Runtime/Core/Threads/Semaphore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/BlockingWait.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The text is built on the stack: a semaphore failure may happen inside the memory manager's
// own locking paths, where a heap allocation could recurse.
void ReportSemaphoreFailure(const char* verb, int errorCode)
{
    char message[256];
    snprintf(message, sizeof(message), "Failed to %s a semaphore (%s)\n", verb, strerror(errorCode));
    ReportFixedPlace(message, kLogModeError);
}
} // namespace

Semaphore::Semaphore(uint32_t initialCount)
{
    if (sem_init(&m_Semaphore, 0, initialCount) != 0)
        ReportSemaphoreFailure("open", errno);
}

Semaphore::~Semaphore()
{
    if (sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("destroy", errno);
}

void Semaphore::WaitForSignal()
{
    // A waiter that went on without the post could read what the poster has not written yet (a
    // ring's unreleased bytes, a caller's result), so only an interruption is retried and any
    // other failure ends the process with the reason.
    if (!WaitForSignalOrFail())
        std::abort();
}

bool Semaphore::WaitForSignalOrFail()
{
    if (sem_trywait(&m_Semaphore) == 0)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return true;
    }
    BlockingWaitScope blocking;
    for (;;)
    {
        if (sem_wait(&m_Semaphore) == 0)
            break;
        const int errorCode = errno;
        if (errorCode == EINTR)
            continue;
        ReportSemaphoreFailure("wait on", errorCode);
        return false;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
}

void Semaphore::WaitForSignal(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        WaitForSignal();
}

bool Semaphore::TryWaitForSignal(double timeoutSeconds)
{
    // sem_timedwait measures on the real-time clock; it is the timed wait the thread sanitizer
    // follows, and a clock step can only stretch or cut one bounded wait.
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    const double wait = timeoutSeconds > 0.0 ? timeoutSeconds : 0.0;
    const int64_t nanoseconds = int64_t(deadline.tv_nsec) + int64_t(wait * 1e9);
    deadline.tv_sec += time_t(nanoseconds / 1000000000);
    deadline.tv_nsec = long(nanoseconds % 1000000000);
    int result = sem_trywait(&m_Semaphore);
    if (result != 0 && wait > 0.0)
    {
        BlockingWaitScope blocking;
        do
            result = sem_timedwait(&m_Semaphore, &deadline);
        while (result != 0 && errno == EINTR);
    }
    else if (result != 0 && errno == EAGAIN)
        errno = ETIMEDOUT;
    if (result != 0)
    {
        if (errno != ETIMEDOUT)
            ReportSemaphoreFailure("wait on", errno);
        return false;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
}

void Semaphore::Signal()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno);
}

void Semaphore::Signal(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Signal();
}

void Semaphore::Recreate()
{
    if (sem_destroy(&m_Semaphore) != 0)
    {
        ReportSemaphoreFailure("destroy", errno);
        return;
    }
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open", errno);
}

Semaphore* CreateHeapSemaphore()
{
    void* memory = AllocateMemory(sizeof(Semaphore), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) Semaphore();
}

void DestroyHeapSemaphore(Semaphore* semaphore)
{
    if (semaphore == nullptr)
        return;
    semaphore->~Semaphore();
    FreeMemory(semaphore, kMemThread);
}

CountingSemaphore::CountingSemaphore(int64_t maximumCount) : m_MaximumCount(maximumCount)
{
}

void CountingSemaphore::Wait()
{
    // fetch_sub is the compare-and-swap loop in one locked instruction.
    const int32_t newCount = m_Count.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (newCount < 0)
        m_Semaphore.WaitForSignal();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CountingSemaphore::Signal(int32_t count)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int32_t oldCount = m_Count.load(std::memory_order_relaxed);
    int32_t newCount;
    for (;;)
    {
        const int64_t raised = std::min<int64_t>(int64_t(oldCount) + count, m_MaximumCount);
        newCount = int32_t(raised);
        // A count already at the cap stays there: the signal is surplus.
        if (newCount == oldCount)
            return;
        if (m_Count.compare_exchange_weak(oldCount, newCount, std::memory_order_seq_cst))
            break;
    }
    // Only sleepers (a negative count) need a post, one for each the added units released.
    if (oldCount <= 0)
    {
        const int32_t released = std::min(newCount, 0) - oldCount;
        if (released > 0)
            m_Semaphore.Signal(released);
    }
}

void LightweightLock::Lock()
{
    if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
        m_Semaphore.WaitForSignal();
}

void LightweightLock::Unlock()
{
    if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
        m_Semaphore.Signal();
}
