#pragma once
// The recursive mutex used for all ordinary locking: the thread that holds it may lock it again
// and must unlock it as often. Any thread.
#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    /// True when the lock was taken.
    bool TryLock();
    /// Waits until no other thread holds the mutex.
    void BlockUntilUnlocked();

private:
    pthread_mutex_t m_Mutex;
};

/// Locks a mutex, when one is given, for the lifetime of the object.
class OptionalMutexAutoLock
{
public:
    explicit OptionalMutexAutoLock(Mutex* mutex) : m_Mutex(mutex)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~OptionalMutexAutoLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    OptionalMutexAutoLock(const OptionalMutexAutoLock&) = delete;
    OptionalMutexAutoLock& operator=(const OptionalMutexAutoLock&) = delete;

private:
    Mutex* m_Mutex;
};

/// Locks for the lifetime of the object.
class MutexAutoLock
{
public:
    explicit MutexAutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~MutexAutoLock() { m_Mutex.Unlock(); }
    MutexAutoLock(const MutexAutoLock&) = delete;
    MutexAutoLock& operator=(const MutexAutoLock&) = delete;

private:
    Mutex& m_Mutex;
};
