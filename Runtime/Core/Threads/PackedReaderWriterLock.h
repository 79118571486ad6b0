#pragma once
// A reader-writer lock in one 64-bit word with two semaphores, for data read far more often than
// it changes (the file system's list of mounted handlers, the type registry's late types, the
// Vulkan device's render-state caches). Bits 0-20 count active readers (at most 2097151 at once),
// bits 21-41 readers waiting behind a writer, bits 42-63 writers holding or waiting. A reader that
// arrives while a writer holds or waits queues behind it, so writers never starve; when the
// writer leaves, every queued reader is admitted at once. Uncontended acquire and release are one
// atomic operation each and never allocate. A failed wait or post of a semaphore is reported by
// the semaphore ("Failed to wait on a semaphore (...)") and the operation goes on. Not recursive.
// Any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"

class PackedReaderWriterLock
{
public:
    static constexpr uint64_t kOneReader = 1;
    static constexpr uint64_t kOneWaitingReader = uint64_t(1) << 21;
    static constexpr uint64_t kOneWriter = uint64_t(1) << 42;
    static constexpr uint64_t kFieldMask = (uint64_t(1) << 21) - 1;

    PackedReaderWriterLock() = default;
    PackedReaderWriterLock(const PackedReaderWriterLock&) = delete;
    PackedReaderWriterLock& operator=(const PackedReaderWriterLock&) = delete;

    /// Takes the lock for reading, waiting while a writer holds or waits for it.
    void LockRead();
    /// Gives a read lock back; the last reader wakes a waiting writer.
    void UnlockRead();
    /// Takes the lock for writing, waiting for the readers and writers before it.
    void LockWrite();
    /// Gives the write lock back to every queued reader, else to the next writer.
    void UnlockWrite();

    /// The lock word now (a snapshot; for tests and reports).
    uint64_t GetWord() const { return m_Word.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> m_Word{0};
    Semaphore m_Readers;
    Semaphore m_Writers;
};

/// Holds the read lock for the lifetime of the object.
class PackedReadLock
{
public:
    explicit PackedReadLock(PackedReaderWriterLock& lock) : m_Lock(lock) { m_Lock.LockRead(); }
    ~PackedReadLock() { m_Lock.UnlockRead(); }
    PackedReadLock(const PackedReadLock&) = delete;
    PackedReadLock& operator=(const PackedReadLock&) = delete;

private:
    PackedReaderWriterLock& m_Lock;
};

/// Holds the write lock for the lifetime of the object.
class PackedWriteLock
{
public:
    explicit PackedWriteLock(PackedReaderWriterLock& lock) : m_Lock(lock) { m_Lock.LockWrite(); }
    ~PackedWriteLock() { m_Lock.UnlockWrite(); }
    PackedWriteLock(const PackedWriteLock&) = delete;
    PackedWriteLock& operator=(const PackedWriteLock&) = delete;

private:
    PackedReaderWriterLock& m_Lock;
};
