#pragma once
// A reader-writer spin lock in one signed 64-bit word, for tables that are looked up far more
// often than they change and whose every access is short (the texture-id map, the Vulkan transient
// geometry chunk pools): 0 is free, n > 0 counts the readers inside, and -15 marks the writer.
// Readers share the word; a writer swaps 0 for -15, so it waits until every reader has left and
// keeps everyone out while it works. Both sides spin with the processor's pause instruction and
// never sleep, allocate or fail. Not recursive: a thread that holds the lock must not take it again.
// Any thread. Constant-initialised, so a lock with static storage is usable before main.
//
//     static ReadWriteSpinLock s_Lock;
//     { ReadWriteSpinLock::ReadScope read(s_Lock); ...look up... }
//     { ReadWriteSpinLock::WriteScope write(s_Lock); ...grow... }
//
// The writer value is the whole 64-bit word -15 (0xFFFFFFFFFFFFFFF1), not its low half
// 0xFFFFFFF1 alone: read as 64 bits that would be a positive count, and a reader would enter
// beside the writer.
#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    /// The word while a writer holds it.
    static constexpr int64_t kWriterHeld = -15;

    constexpr ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    /// Adds one reader unless a writer holds the word, pausing and retrying while one does.
    void LockRead()
    {
        // The first attempt guesses a free word instead of loading it: a load before the swap
        // would fetch the word's cache line once to read and again to own it.
        int64_t word = 0;
        for (;;)
        {
            if (word == kWriterHeld)
            {
                Pause();
                word = m_Word.load(std::memory_order_relaxed);
                continue;
            }
            if (m_Word.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
    }
    void UnlockRead() { m_Word.fetch_sub(1, std::memory_order_release); }

    /// Swaps 0 for the writer value, pausing while readers or another writer hold the word.
    void LockWrite()
    {
        for (;;)
        {
            int64_t expected = 0;
            if (m_Word.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            Pause();
        }
    }
    void UnlockWrite() { m_Word.store(0, std::memory_order_release); }

    /// The word now (a snapshot, for tests).
    int64_t GetWord() const { return m_Word.load(std::memory_order_acquire); }

    class ReadScope
    {
    public:
        explicit ReadScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.LockRead(); }
        ~ReadScope() { m_Lock.UnlockRead(); }
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

    class WriteScope
    {
    public:
        explicit WriteScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.LockWrite(); }
        ~WriteScope() { m_Lock.UnlockWrite(); }
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

private:
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<int64_t> m_Word{0};
};
