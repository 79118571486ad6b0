/*
 * Checks a spinning reader-writer lock through its single signed word, which is 0 when free, the
 * number of readers while they are inside, and -15 while a writer holds it. One test fixes these
 * values on a single thread. The others use threads to show that readers share the lock, that a
 * writer and readers shut each other out, and that readers see only complete updates. Waiting
 * threads leave no mark in the word, so tests that expect a thread to stay out sleep briefly and
 * then check that it has not entered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"

TEST(ReadWriteSpinLockTest, ReadersCountUpTheWordAndTheWriterHoldsTheWholeWordAtMinusFifteen)
{
    ReadWriteSpinLock lock;
    lock.LockRead();
    lock.LockRead();
    EXPECT_EQ(lock.GetWord(), 2);
    lock.UnlockRead();
    lock.UnlockRead();
    EXPECT_EQ(lock.GetWord(), 0);
    {
        // The inner block ends the write scope, so the word can be checked again after the
        // release.
        ReadWriteSpinLock::WriteScope write(lock);
        EXPECT_EQ(lock.GetWord(), -15);
        // The same value read as unsigned: 2^64 - 15 is 0xFFFFFFFFFFFFFFF1, so the writer changes
        // the upper bits of the word too.
        EXPECT_EQ(uint64_t(lock.GetWord()), 0xFFFFFFFFFFFFFFF1ull);
    }
    EXPECT_EQ(lock.GetWord(), 0);
}

TEST(ReadWriteSpinLockConcurrency, AReaderEntersBesideAnotherReader)
{
    ReadWriteSpinLock lock;
    ReadWriteSpinLock::ReadScope held(lock);
    std::atomic<bool> readerIn{false};
    std::thread reader([&]() {
        ReadWriteSpinLock::ReadScope read(lock);
        readerIn.store(true);
    });
    EXPECT_TRUE(PollUntil([&] { return readerIn.load(); }));
    reader.join();
    // The reader thread has left, and `held` still counts as one reader until the test ends.
    EXPECT_EQ(lock.GetWord(), 1);
}

TEST(ReadWriteSpinLockConcurrency, AWriterWaitsForTheLastReaderAndReadersWaitForTheWriter)
{
    ReadWriteSpinLock lock;
    // Two holds, so that the first unlock still leaves a reader inside and the writer has to wait
    // for the second.
    lock.LockRead();
    lock.LockRead();
    std::atomic<bool> writerIn{false};
    std::atomic<bool> writerMayLeave{false};
    std::thread writer([&]() {
        ReadWriteSpinLock::WriteScope write(lock);
        writerIn.store(true);
        // Keeps the writer inside until told to leave, so the reader started below is sure to find
        // the lock taken.
        while (!writerMayLeave.load())
            std::this_thread::yield();
    });
    lock.UnlockRead();
    // One reader still inside: the writer keeps spinning outside.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load());
    // Just the remaining reader is counted; the waiting writer does not change the word.
    EXPECT_EQ(lock.GetWord(), 1);
    lock.UnlockRead();
    ASSERT_TRUE(PollUntil([&] { return writerIn.load(); }));

    std::atomic<bool> readerIn{false};
    std::thread reader([&]() {
        ReadWriteSpinLock::ReadScope read(lock);
        readerIn.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(readerIn.load());
    // The waiting reader has not altered the writer's value either.
    EXPECT_EQ(lock.GetWord(), -15);
    writerMayLeave.store(true);
    writer.join();
    reader.join();
    EXPECT_TRUE(readerIn.load());
    EXPECT_EQ(lock.GetWord(), 0);
}

TEST(ReadWriteSpinLockConcurrency, ReadersNeverSeeAHalfMadeChange)
{
    ReadWriteSpinLock lock;
    // Two values a writer changes together; a reader that sees them differ saw a torn update.
    uint64_t first = 0;
    uint64_t second = 0;
    // Atomic because readers run side by side and may count at the same moment.
    std::atomic<int> tornReads{0};
    constexpr int kWriterThreads = 2;
    constexpr int kReaderThreads = 4;
    constexpr int kRounds = 3000;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriterThreads; ++w)
        threads.emplace_back([&]() {
            for (int i = 0; i < kRounds; ++i)
            {
                ReadWriteSpinLock::WriteScope write(lock);
                ++first;
                ++second;
            }
        });
    for (int r = 0; r < kReaderThreads; ++r)
        threads.emplace_back([&]() {
            for (int i = 0; i < kRounds; ++i)
            {
                ReadWriteSpinLock::ReadScope read(lock);
                if (first != second)
                    tornReads.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(tornReads.load(), 0);
    // Two writers with 3000 rounds each make 6000, so an increment lost to overlapping writers
    // would show here.
    EXPECT_EQ(first, uint64_t(kWriterThreads * kRounds));
    EXPECT_EQ(second, first);
    EXPECT_EQ(lock.GetWord(), 0);
}
