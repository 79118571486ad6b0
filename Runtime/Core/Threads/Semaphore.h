#pragma once
// The three waiting primitives of the engine, all sleeping on one unnamed POSIX semaphore:
// - Semaphore: the plain semaphore; any thread may signal, any thread may wait.
// - CountingSemaphore: a count in front of the semaphore, so a signal with nobody asleep is an
//   atomic add and never a system call; the job queue wakes its workers through it.
// - LightweightLock: a non-recursive lock whose uncontended lock and unlock are one atomic add.
// A failing system call is reported through the log as an error and the operation returns;
// nothing here throws.
#include <semaphore.h>

#include <atomic>
#include <cstdint>

/// An unnamed process-private POSIX semaphore, starting at 0 unless told otherwise. Any thread.
class Semaphore
{
public:
    /// Opens the semaphore with the given count (0 for every engine user).
    explicit Semaphore(uint32_t initialCount = 0);
    /// Destroys the semaphore; nobody may be waiting on it.
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    /// Sleeps until the semaphore is posted, retrying interrupted waits; a full fence follows. Any
    /// other failure is reported ("wait on") and ends the process: the waiter never goes on unsignalled. Any thread.
    void WaitForSignal();
    /// WaitForSignal repeated `count` times. Any thread.
    void WaitForSignal(int32_t count);
    /// WaitForSignal for waiters that can abandon what they wait for: any failure other than an
    /// interruption is reported ("wait on") and answers false instead of ending the process.
    [[nodiscard]] bool WaitForSignalOrFail();
    /// WaitForSignal for at most about `timeoutSeconds`: true when a post was taken,
    /// false when the time ran out (or the wait failed, which is reported). Any thread.
    bool TryWaitForSignal(double timeoutSeconds);
    /// A full fence, then one post. Any thread.
    void Signal();
    /// Signal repeated `count` times. Any thread.
    void Signal(int32_t count);
    /// Destroys and opens the semaphore again at 0, dropping pending posts (failures reported; a
    /// failed destroy leaves it as it was). Nobody may be waiting on it, and no post may race it.
    void Recreate();

private:
    sem_t m_Semaphore;
};

/// Allocates and opens a semaphore on the heap (label Thread, 16-byte aligned), for owners that
/// create it lazily. Any thread.
Semaphore* CreateHeapSemaphore();
/// Destroys and frees a semaphore made by CreateHeapSemaphore; null is ignored. Any thread.
void DestroyHeapSemaphore(Semaphore* semaphore);

/// A count in front of a semaphore: a negative count is the number of sleeping waiters, and the
/// count never rises above the maximum, so surplus signals are dropped. Any thread.
class CountingSemaphore
{
public:
    /// A count of 0 with the given maximum (the job queue passes its worker count).
    explicit CountingSemaphore(int64_t maximumCount = INT32_MAX);
    CountingSemaphore(const CountingSemaphore&) = delete;
    CountingSemaphore& operator=(const CountingSemaphore&) = delete;

    /// Takes one unit, sleeping when none is left; a full fence follows. Any thread.
    void Wait();
    /// Adds `count` units (capped at the maximum) and wakes as many sleepers as they release. Any thread.
    void Signal(int32_t count = 1);

    /// Changes the cap; set it before the semaphore is shared. Any thread.
    void SetMaximumCount(int64_t maximumCount) { m_MaximumCount = maximumCount; }
    /// The cap on the count.
    int64_t GetMaximumCount() const { return m_MaximumCount; }
    /// The current count: units left when positive, sleeping waiters when negative. Any thread.
    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_Count{0};
    int64_t m_MaximumCount;
    Semaphore m_Semaphore;
};

/// A non-recursive lock for short critical sections; contended callers sleep on the semaphore.
/// Any thread; the thread that locked it unlocks it.
class LightweightLock
{
public:
    LightweightLock() = default;
    LightweightLock(const LightweightLock&) = delete;
    LightweightLock& operator=(const LightweightLock&) = delete;

    /// Takes the lock, sleeping while another thread holds it.
    void Lock();
    /// Releases the lock, waking one sleeper when there is one.
    void Unlock();

private:
    std::atomic<int32_t> m_Count{0};
    Semaphore m_Semaphore;
};

/// Holds a LightweightLock for the lifetime of the object.
class LightweightLockAutoLock
{
public:
    explicit LightweightLockAutoLock(LightweightLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~LightweightLockAutoLock() { m_Lock.Unlock(); }
    LightweightLockAutoLock(const LightweightLockAutoLock&) = delete;
    LightweightLockAutoLock& operator=(const LightweightLockAutoLock&) = delete;

private:
    LightweightLock& m_Lock;
};
