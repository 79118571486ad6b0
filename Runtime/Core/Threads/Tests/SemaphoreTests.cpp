/*
 * Checks four primitives: a semaphore over the system's own, one that keeps its count capped at a
 * maximum, a lock, and heap creation of the first kind. The tests look at counts, at which waits
 * return, and at the messages logged when the system refuses a call. To show that a thread is
 * really asleep they poll for the state it has to reach, then pause briefly and check that nothing
 * more happened. Worker threads are joined before the objects they capture go out of scope.
 */
#include <gtest/gtest.h>

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"

namespace
{
#if defined(QUELT_TSAN)
// Multiplies the loop counts below: 50 units per waiter and 2000 increments per thread at scale 1,
// ten times as many otherwise.
constexpr int kSemaphoreStressScale = 1;
#else
constexpr int kSemaphoreStressScale = 10;
#endif

// Builds the full log line, including its newline, because one test compares the message for
// equality. The reason comes from strerror, so it matches whatever wording the system uses for
// that code.
std::string SemaphoreFailureText(const char* verb, int errorCode)
{
    return std::string("Failed to ") + verb + " a semaphore (" + strerror(errorCode) + ")\n";
}
} // namespace

TEST(Semaphore, SignalsAreCountedSoWaitsAfterThemReturnAtOnce)
{
    Semaphore semaphore;
    semaphore.Signal(3);
    // The waits run on a helper so that a lost signal fails the test instead of hanging it.
    std::atomic<int> taken{0};
    std::thread waiter([&] {
        // Takes two of the three posts in one call; the single wait after it takes the third.
        semaphore.WaitForSignal(2);
        taken.fetch_add(2);
        semaphore.WaitForSignal();
        taken.fetch_add(1);
        // A fourth wait has no signal to take until one more is posted.
        semaphore.WaitForSignal();
        taken.fetch_add(1);
    });
    EXPECT_TRUE(PollUntil([&] { return taken.load() == 3; }));
    // Gives a fourth wait that wrongly returns time to show up. On a slow machine the pause can
    // only miss such an error, not cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(taken.load(), 3);
    semaphore.Signal();
    EXPECT_TRUE(PollUntil([&] { return taken.load() == 4; }));
    // The waiter needs four signals in total. If some were lost, these extra ones let it finish,
    // so the join returns and the failure is reported.
    if (taken.load() != 4)
        semaphore.Signal(4);
    waiter.join();
}

TEST(Semaphore, ATimedWaitTakesAPostOrGivesUpWhenTheTimeRunsOut)
{
    Semaphore semaphore;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.TryWaitForSignal(0.02));
    // The bound is below the 20 ms asked for, which leaves room for clock and timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    EXPECT_FALSE(semaphore.TryWaitForSignal(0.0)) << "a zero timeout only looks";

    semaphore.Signal();
    EXPECT_TRUE(semaphore.TryWaitForSignal(0.0));
    EXPECT_FALSE(semaphore.TryWaitForSignal(0.0)) << "the post was taken once";

    // A post from another thread ends a long wait early.
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        semaphore.Signal();
    });
    const auto waitStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(semaphore.TryWaitForSignal(30.0));
    // Far below the 30 second timeout, so the wait can only have ended through the post, and far
    // above 5 ms, so a loaded machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - waitStart, std::chrono::seconds(20));
    poster.join();
}

TEST(Semaphore, APostThatFailsIsReportedAndTheCallerContinues)
{
    // A semaphore already at the system's maximum refuses one more post.
    Semaphore semaphore(SEM_VALUE_MAX);
    // Starts after the construction, so the single entry expected below comes from the failed post
    // alone.
    LogCapture capture;
    semaphore.Signal();
    std::vector<CapturedLogEntry> entries = capture.Entries();
    // Fatal on a mismatch, because the lines after it index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, SemaphoreFailureText("post to", EOVERFLOW));
    EXPECT_EQ(entries[0].type, kLogTypeError);
    // Still usable: the count it had is there to take.
    semaphore.WaitForSignal();
}

TEST(Semaphore, AnInitialCountTheSystemRefusesIsReportedAsAFailedOpen)
{
    // Has to exist before the semaphore, whose constructor does the reporting.
    LogCapture capture;
    {
        // The cast comes before the addition: SEM_VALUE_MAX + 1 could overflow as a signed int,
        // while the unsigned sum is simply one above what the system accepts.
        Semaphore semaphore(uint32_t(SEM_VALUE_MAX) + 1u);
    }
    EXPECT_TRUE(capture.Contains(SemaphoreFailureText("open", EINVAL)));
}

TEST(Semaphore, HeapSemaphoresAreCreatedAlignedAndDestroyed)
{
    Semaphore* semaphore = CreateHeapSemaphore();
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(semaphore) % 16, 0u);
    semaphore->Signal();
    semaphore->WaitForSignal();
    DestroyHeapSemaphore(semaphore);
    // Destroying null is allowed and does nothing.
    DestroyHeapSemaphore(nullptr);
}

TEST(CountingSemaphore, SignalsWithoutSleepersRaiseTheCountUpToTheMaximum)
{
    struct Row
    {
        int64_t maximum;
        std::vector<int32_t> signals;
        int32_t expectedCount;
    };
    // With a maximum of 3, signals of 2 and 2 give 2 and then 3: one unit of the second is
    // dropped, and no later wait can get it back.
    const Row rows[] = {
        {8, {1}, 1},
        {8, {3, 2}, 5},
        {3, {5}, 3},       // surplus units are dropped
        {3, {2, 2}, 3},    // the second signal only partly fits
        {2, {2, 1}, 2},    // a signal at the cap changes nothing
        {8, {0}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "maximum " << row.maximum << ", " << row.signals.size() << " signals");
        CountingSemaphore semaphore(row.maximum);
        for (int32_t count : row.signals)
            semaphore.Signal(count);
        // Checked before the waits, since taking more units than are there would put the only
        // thread to sleep for good.
        EXPECT_EQ(semaphore.GetCount(), row.expectedCount);
        // Every unit can be taken without sleeping.
        for (int32_t i = 0; i < row.expectedCount; ++i)
            semaphore.Wait();
        EXPECT_EQ(semaphore.GetCount(), 0);
    }
}

TEST(CountingSemaphoreConcurrency, ASignalWakesExactlyAsManySleepersAsItsUnits)
{
    constexpr int kSleepers = 4;
    CountingSemaphore semaphore(kSleepers);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSleepers; ++i)
        threads.emplace_back([&] {
            semaphore.Wait();
            woken.fetch_add(1);
        });
    // A negative count is the number of sleepers. Signalling before all four are counted would
    // leave units for late arrivals, who would then not sleep at all.
    ASSERT_TRUE(PollUntil([&] { return semaphore.GetCount() == -kSleepers; }));

    // The count goes from -4 to -2, one step for each sleeper released.
    semaphore.Signal(2);
    EXPECT_TRUE(PollUntil([&] { return woken.load() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(semaphore.GetCount(), -2);

    // More units than sleepers: the two sleepers wake and the rest is capped.
    semaphore.Signal(10);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(woken.load(), kSleepers);
    // Of the 10 units two go to the sleepers and the other 8 are cut to the maximum of 4.
    EXPECT_EQ(semaphore.GetCount(), kSleepers);
}

TEST(CountingSemaphoreConcurrency, EveryUnitSignalledReachesAWaiter)
{
    const int kUnitsPerWaiter = 50 * kSemaphoreStressScale;
    constexpr int kWaiters = 3;
    CountingSemaphore semaphore(kWaiters);
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            for (int j = 0; j < kUnitsPerWaiter; ++j)
            {
                semaphore.Wait();
                taken.fetch_add(1);
            }
        });
    // Signal only once the previous unit is taken, so the cap never drops a unit.
    for (int i = 0; i < kWaiters * kUnitsPerWaiter; ++i)
    {
        semaphore.Signal();
        // Unit i is taken once the total reaches i + 1. At most one unit is therefore outstanding,
        // well under the maximum of 3.
        while (taken.load() <= i)
            std::this_thread::yield();
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(taken.load(), kWaiters * kUnitsPerWaiter);
}

TEST(LightweightLockConcurrency, ContendedLockingKeepsUpdatesExclusive)
{
    const int kIncrements = 2000 * kSemaphoreStressScale;
    constexpr int kThreads = 4;
    LightweightLock lock;
    int64_t total = 0; // plain on purpose: only the lock guards it
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < kIncrements; ++j)
            {
                // Held until the end of each iteration, so the read and the write of the total
                // form one step. Without it two threads could read the same value and one
                // increment would be lost.
                LightweightLockAutoLock scoped(lock);
                total = total + 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads at 20000 increments each give 80000.
    EXPECT_EQ(total, int64_t(kThreads) * kIncrements);
}

TEST(LightweightLockConcurrency, AWaitingLockerProceedsOnceTheHolderUnlocks)
{
    LightweightLock lock;
    std::atomic<bool> acquired{false};
    // Taken before the thread is created, so the locker cannot get there first.
    lock.Lock();
    std::thread locker([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Has to come before the unlock, after which the locker may proceed at any moment.
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    locker.join();
    EXPECT_TRUE(acquired.load());
}

TEST(Semaphore, RecreateDropsThePostsNotYetTaken)
{
    Semaphore semaphore;
    semaphore.Signal(2);
    semaphore.Recreate();
    // A zero timeout only looks, so this shows that both earlier posts are gone without risking a
    // hang.
    EXPECT_FALSE(semaphore.TryWaitForSignal(0.0));
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignalOrFail());
}
