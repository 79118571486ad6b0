/*
 * Checks a reader-writer lock whose whole state is one 64-bit word. The low field counts the
 * readers inside, the field from bit 21 the readers waiting, and the bits from 42 up the writers,
 * holding or waiting. Tests bring threads into a known queue by starting them one group at a time
 * and watching the word until the group shows up there. They then release the lock and check who
 * enters and in what order. A word of zero at the end shows that nobody holds the lock or waits
 * for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"

namespace
{
// Spins until the lock word shows the expected field value; the waiting side parks in a semaphore,
// so the word is the only place a test can see that it arrived.
void WaitForLockWord(const PackedReaderWriterLock& lock, uint64_t mask, uint64_t expected)
{
    // Compares only the masked field, so the other counts may change meanwhile. `expected` must
    // already be shifted into place, as a multiple of the field's unit.
    while ((lock.GetWord() & mask) != expected)
        std::this_thread::yield();
}

// Clears the low 42 bits and keeps all the rest, which is the writers' count.
constexpr uint64_t kLockWritersMask = ~((uint64_t(1) << 42) - 1);
constexpr uint64_t kLockWaitingMask = PackedReaderWriterLock::kFieldMask << 21;
}

TEST(PackedReaderWriterLockConcurrency, WritersExcludeEveryoneAndReadersSeeWholeUpdates)
{
    PackedReaderWriterLock lock;
    // Two values a writer changes together; a reader that ever sees them differ saw a torn update.
    uint64_t first = 0;
    // Both are plain integers on purpose: the lock alone has to keep the accesses apart.
    uint64_t second = 0;
    // Atomic because several readers can be inside the lock and count at the same time.
    std::atomic<int> tornReads{0};
    constexpr int kWriterThreads = 2;
    constexpr int kReaderThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriterThreads; ++w)
        threads.emplace_back([&]() {
            for (int i = 0; i < kRounds; ++i)
            {
                PackedWriteLock hold(lock);
                ++first;
                ++second;
            }
        });
    for (int r = 0; r < kReaderThreads; ++r)
        threads.emplace_back([&]() {
            for (int i = 0; i < kRounds; ++i)
            {
                PackedReadLock hold(lock);
                if (first != second)
                    tornReads.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(tornReads.load(), 0);
    // Two writers with 2000 rounds each make 4000; a smaller value would mean that two writers
    // overlapped and lost an increment.
    EXPECT_EQ(first, uint64_t(kWriterThreads * kRounds));
    EXPECT_EQ(lock.GetWord(), 0u);
}

TEST(PackedReaderWriterLockConcurrency, AReaderArrivingWhileAWriterWaitsQueuesBehindIt)
{
    PackedReaderWriterLock lock;
    // The late readers can hold the lock together, so the lock under test does not protect `order`
    // from them.
    std::mutex orderMutex;
    std::vector<std::string> order;
    const auto record = [&](const char* event) {
        std::lock_guard<std::mutex> guard(orderMutex);
        order.push_back(event);
    };

    // Held by the main thread, so the writer has to queue and the late readers meet a waiting
    // writer.
    lock.LockRead();
    std::thread writer([&]() {
        PackedWriteLock hold(lock);
        record("writer");
    });
    // The late readers may start only once the writer is counted; a reader that came earlier would
    // simply be let in beside the first.
    WaitForLockWord(lock, kLockWritersMask, PackedReaderWriterLock::kOneWriter);
    std::thread lateReaderA([&]() {
        PackedReadLock hold(lock);
        record("reader");
    });
    std::thread lateReaderB([&]() {
        PackedReadLock hold(lock);
        record("reader");
    });
    // Both late readers are parked as waiting readers, not admitted beside the first one.
    WaitForLockWord(lock, kLockWaitingMask, 2 * PackedReaderWriterLock::kOneWaitingReader);
    // The low field holds just the main thread's read lock, so neither late reader got in.
    EXPECT_EQ(lock.GetWord() & PackedReaderWriterLock::kFieldMask, 1u);
    // The last reader inside leaves, which admits the writer; the writer's release then lets both
    // late readers in.
    lock.UnlockRead();
    writer.join();
    lateReaderA.join();
    lateReaderB.join();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "writer");
    EXPECT_EQ(order[1], "reader");
    EXPECT_EQ(order[2], "reader");
    EXPECT_EQ(lock.GetWord(), 0u);
}

TEST(PackedReaderWriterLockConcurrency, ReleasingAWriterAdmitsAllQueuedReadersTogether)
{
    PackedReaderWriterLock lock;
    lock.LockWrite();
    constexpr int kReaders = 3;
    std::atomic<int> inside{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([&]() {
            PackedReadLock hold(lock);
            inside.fetch_add(1);
            // Stay until every reader is in: only a joint admission lets this end.
            while (!leave.load())
                std::this_thread::yield();
        });
    WaitForLockWord(lock, kLockWaitingMask, kReaders * PackedReaderWriterLock::kOneWaitingReader);
    // All three readers are counted as waiting and the main thread still holds the write lock, so
    // none may have entered.
    EXPECT_EQ(inside.load(), 0);
    lock.UnlockWrite();
    EXPECT_TRUE(PollUntil([&] { return inside.load() == kReaders; }));
    // The word is exactly 3: three readers inside, and both the waiting and the writer fields back
    // at zero.
    EXPECT_EQ(lock.GetWord(), uint64_t(kReaders));
    leave.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(lock.GetWord(), 0u);
}

TEST(PackedReaderWriterLockConcurrency, AWriterBehindTwoReadersEntersOnlyAfterTheSecondLeaves)
{
    PackedReaderWriterLock lock;
    // Two read locks taken by one thread count as two readers, so each needs its own unlock.
    lock.LockRead();
    lock.LockRead();
    std::atomic<bool> writerIn{false};
    std::thread writer([&]() {
        PackedWriteLock hold(lock);
        writerIn.store(true);
    });
    // The first unlock must find the writer already queued, or the test would not show that it
    // stays parked.
    WaitForLockWord(lock, kLockWritersMask, PackedReaderWriterLock::kOneWriter);
    lock.UnlockRead();
    // One reader still holds the lock: the writer must still be parked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load());
    lock.UnlockRead();
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(lock.GetWord(), 0u);
}

TEST(PackedReaderWriterLockConcurrency, AReleasingWriterHandsOverToTheNextWriterAfterAdmittedReaders)
{
    // Each case queues some readers and then a second writer behind a writer that holds the lock,
    // and checks who enters when the holder leaves.
    struct HandOverCase
    {
        const char* name;
        int queuedReaders;
    };
    const HandOverCase cases[] = {
        {"writer to writer, nobody queued", 0},
        {"writer to readers, then to the next writer", 3},
    };
    for (const HandOverCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        PackedReaderWriterLock lock;
        lock.LockWrite();
        std::atomic<int> readersInside{0};
        std::atomic<bool> readersLeave{false};
        std::vector<std::thread> readers;
        for (int i = 0; i < row.queuedReaders; ++i)
            readers.emplace_back([&]() {
                PackedReadLock hold(lock);
                readersInside.fetch_add(1);
                while (!readersLeave.load())
                    std::this_thread::yield();
                // Counted out while still holding the lock, so the writer's check sees zero.
                readersInside.fetch_sub(1);
            });
        // With no queued readers the expected value is 0, which holds at once.
        WaitForLockWord(lock, kLockWaitingMask, uint64_t(row.queuedReaders) * PackedReaderWriterLock::kOneWaitingReader);
        std::atomic<bool> secondWriterIn{false};
        std::thread secondWriter([&]() {
            PackedWriteLock hold(lock);
            // Every admitted reader has left before a writer gets in.
            EXPECT_EQ(readersInside.load(), 0);
            secondWriterIn.store(true);
        });
        // The writer field counts the holder as well, so 2 means one writer inside and one
        // waiting.
        WaitForLockWord(lock, kLockWritersMask, 2 * PackedReaderWriterLock::kOneWriter);
        lock.UnlockWrite();
        EXPECT_TRUE(PollUntil([&] { return readersInside.load() == row.queuedReaders; }));
        // Gives the second writer time to enter where it should, and time to show itself where it
        // should still be shut out.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // With no readers queued the second writer goes straight in; with three it must wait,
        // since they stay inside until `readersLeave` is set.
        EXPECT_EQ(secondWriterIn.load(), row.queuedReaders == 0);
        // Lets the readers go; the last one to leave makes way for the second writer.
        readersLeave.store(true);
        for (std::thread& reader : readers)
            reader.join();
        secondWriter.join();
        EXPECT_TRUE(secondWriterIn.load());
        EXPECT_EQ(lock.GetWord(), 0u);
    }
}
