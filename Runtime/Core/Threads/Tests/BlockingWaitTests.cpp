// Which of the engine's waits tell the installed blocking-wait services: only those that sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Runtime/Core/Threads/BlockingWait.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Enters and leaves seen on the thread that installed the services (helpers' waits are not
// counted). The token is checked to come back unchanged.
std::atomic<int> s_Enters{0};
std::atomic<int> s_Leaves{0};
std::atomic<bool> s_TokenMismatch{false};
// Set in SetUp before a test starts its helper threads, so CountEnter can read it from those
// threads without a lock.
std::thread::id s_CountedThread;
// Only its address matters: it is the token that CountEnter gives out and CountLeave expects back.
int s_TokenTarget = 0;

void* CountEnter()
{
    if (std::this_thread::get_id() != s_CountedThread)
        return nullptr;
    s_Enters.fetch_add(1);
    return &s_TokenTarget;
}

void CountLeave(void* token)
{
    // Once set, the flag stays set until the next SetUp, so one check at the end covers all waits.
    // Any other token sets it, null included.
    s_TokenMismatch.store(s_TokenMismatch.load() || token != &s_TokenTarget);
    s_Leaves.fetch_add(1);
}

constexpr BlockingWaitServices kCountingServices{&CountEnter, &CountLeave};

class BlockingWaitTest : public testing::Test
{
protected:
    // Resets the counters before installing the services, so nothing from an earlier test is
    // counted.
    void SetUp() override
    {
        s_CountedThread = std::this_thread::get_id();
        s_Enters = 0;
        s_Leaves = 0;
        s_TokenMismatch = false;
        SetBlockingWaitServices(&kCountingServices);
    }
    void TearDown() override { SetBlockingWaitServices(nullptr); }

    // Runs `wait` on this thread and answers the enters and leaves it caused.
    template <class Wait>
    static std::pair<int, int> Count(Wait&& wait)
    {
        // Compares before and after instead of resetting, so each result covers just the wait
        // passed in.
        const int enters = s_Enters.load();
        const int leaves = s_Leaves.load();
        wait();
        return {s_Enters.load() - enters, s_Leaves.load() - leaves};
    }
};
} // namespace

TEST_F(BlockingWaitTest, OnlyWaitsThatSleepAreToldConcurrency)
{
    using Counts = std::pair<int, int>;
    Semaphore semaphore;
    // The two posts are used up by the next two waits, so the poll and the timed wait after them
    // find the semaphore empty.
    semaphore.Signal(2);
    EXPECT_EQ(Count([&] { semaphore.WaitForSignal(); }), Counts(0, 0)) << "a posted semaphore is taken at once";
    EXPECT_EQ(Count([&] { EXPECT_TRUE(semaphore.TryWaitForSignal(1.0)); }), Counts(0, 0));
    EXPECT_EQ(Count([&] { EXPECT_FALSE(semaphore.TryWaitForSignal(0.0)); }), Counts(0, 0)) << "a poll does not sleep";
    // A wait that times out has slept too, so it must still report a matching enter and leave.
    EXPECT_EQ(Count([&] { EXPECT_FALSE(semaphore.TryWaitForSignal(0.01)); }), Counts(1, 1));

    std::thread poster([&] {
        // Gives the main thread time to fall asleep first; a signal that came earlier would be
        // taken at once and give (0, 0).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        semaphore.Signal();
    });
    EXPECT_EQ(Count([&] { semaphore.WaitForSignal(); }), Counts(1, 1));
    poster.join();

    Mutex mutex;
    EXPECT_EQ(Count([&] { mutex.Lock(); mutex.Lock(); mutex.Unlock(); mutex.Unlock(); }), Counts(0, 0))
        << "a free mutex, and one this thread holds, are taken at once";
    std::atomic<bool> held{false};
    std::thread holder([&] {
        mutex.Lock();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mutex.Unlock();
    });
    // Without this the main thread could reach the mutex first, find it free and never sleep.
    while (!held)
        std::this_thread::yield();
    // The holder keeps the mutex for about 20 ms, so this Lock has to sleep once; the Unlock adds
    // nothing.
    EXPECT_EQ(Count([&] { mutex.Lock(); mutex.Unlock(); }), Counts(1, 1));
    holder.join();

    EXPECT_EQ(Count([] { Thread::Sleep(0.001); }), Counts(1, 1));
    Thread thread;
    // The thread body returns at once and may have ended before the join; the join is expected to
    // report one pair either way.
    thread.Run([](void*) -> void* { return nullptr; }, nullptr);
    EXPECT_EQ(Count([&] { thread.WaitForExit(false); }), Counts(1, 1)) << "joining a thread";
    EXPECT_FALSE(s_TokenMismatch.load());

    SetBlockingWaitServices(nullptr);
    EXPECT_EQ(Count([] { Thread::Sleep(0.001); }), Counts(0, 0)) << "nothing is told once withdrawn";
}
