/*
 * Runs real threads through short entry functions and checks what the owner sees before, during
 * and after them. A structure on the test's stack is passed as the entry's argument and carries
 * results back, so the test waits for the thread before leaving. Waiting either asks the entry to
 * quit first, which is the default, or just blocks until it returns. Failure cases are checked
 * through captured console output, and mutex ownership by trying the lock from a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The defaults are the opposite of what a passing test expects, so an entry that never ran cannot
// look like a success. The members written by the entry are atomic because two threads use them.
struct Observed
{
    std::atomic<bool> finished{false};
    std::atomic<bool> onMainThread{true};
    std::atomic<size_t> tempAllocatorSize{0};
    Thread* self = nullptr;
};

// Sleeps before it writes anything, so a wait that returned too early would find the flag still
// false. It does not look at quit requests.
void* SleepThenFinish(void* data)
{
    Observed* observed = static_cast<Observed*>(data);
    Thread::Sleep(0.05);
    observed->onMainThread = CurrentThread::IsMainThread();
    observed->tempAllocatorSize = GetMemoryManager().GetTempAllocatorSize();
    observed->finished = true;
    return nullptr;
}

// The self pointer has to be set before the thread is started, because the first loop test already
// reads it.
void* PollUntilQuit(void* data)
{
    Observed* observed = static_cast<Observed*>(data);
    while (!observed->self->IsQuitSignaled())
        Thread::Sleep(0.001);
    observed->finished = true;
    return nullptr;
}
}

TEST(Thread, SleepDurationSplitsWholeSecondsAndMicroseconds)
{
    struct Row
    {
        double seconds;
        long wholeSeconds;
        long nanoseconds;
    };
    // Traced: 0.0123456789 s is 12345.6789 microseconds, cut to 12345 and stored as 12345000 ns.
    // For -0.5 the seconds round down to -1 and the remainder is +0.5 s, so the nanoseconds stay
    // non-negative.
    const Row rows[] = {
        {1.5, 1, 500000000},
        {0.0000005, 0, 0},   // below one microsecond: truncated to nothing
        {0.0, 0, 0},         // the engine's yield
        {2.25, 2, 250000000},
        {0.0123456789, 0, 12345000},
        {-0.5, -1, 500000000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.seconds);
        const timespec duration = Thread::SleepDuration(row.seconds);
        EXPECT_EQ(duration.tv_sec, row.wholeSeconds);
        EXPECT_EQ(duration.tv_nsec, row.nanoseconds);
    }
}

TEST(Thread, WaitForExitWithoutQuitBlocksUntilTheEntryReturns)
{
    Observed observed;
    Thread thread;
    // Set before Run; the entry then reads the size from inside the new thread.
    thread.SetTempAllocatorSize(262144);
    ASSERT_TRUE(thread.Run(SleepThenFinish, &observed));
    // With false no quit is requested, which the check of IsQuitSignaled below confirms.
    thread.WaitForExit(false);
    EXPECT_TRUE(observed.finished);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(observed.onMainThread);
    EXPECT_FALSE(thread.IsQuitSignaled());
    if (!GetMemoryManager().IsDebugAllocatorMode())
    {
        EXPECT_EQ(observed.tempAllocatorSize.load(), 262144u);
    }
}

TEST(Thread, QuitRequestReachesThePollingEntry)
{
    Observed observed;
    Thread thread;
    observed.self = &thread;
    ASSERT_TRUE(thread.Run(PollUntilQuit, &observed));
    // Certain at this point, because the entry cannot return before a quit is requested, and that
    // happens only in the next call.
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit();
    EXPECT_TRUE(observed.finished);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitOnANeverStartedThreadDoesNothing)
{
    Thread thread;
    thread.WaitForExit();
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, PriorityOfAThreadNotRunningIsOnlyStored)
{
    Thread thread;
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    thread.SetPriority(kLowPriority);
    EXPECT_EQ(thread.GetPriority(), kLowPriority);
    Observed observed;
    ASSERT_TRUE(thread.Run(SleepThenFinish, &observed));
    // Changes the priority while the entry is asleep; the test only requires that the thread still
    // runs to its end.
    thread.SetPriority(kBelowNormalPriority);
    thread.WaitForExit();
    EXPECT_TRUE(observed.finished);
}

TEST(Thread, FailedCreationIsReportedAndLeavesTheThreadNotRunning)
{
    Observed observed;
    Thread thread;
    thread.SetName("Impossible");
    BeginConsoleCapture();
    // No system can give a thread a stack of an exbibyte.
    const bool started = thread.Run(SleepThenFinish, &observed, size_t(1) << 60);
    // Ends the capture before the checks, so that their own failure messages are not swallowed by
    // it.
    const std::string output = EndConsoleCapture();
    EXPECT_FALSE(started);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_NE(output.find("Failed to create thread 'Impossible'"), std::string::npos) << output;
    thread.WaitForExit();
    // The entry never ran, so nothing was written through the pointer.
    EXPECT_FALSE(observed.finished);
}

TEST(Mutex, IsRecursiveForItsOwnerAndExclusiveForOthers)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    // A successful TryLock counts as a third lock, which is why three unlocks are needed before
    // another thread can get in.
    EXPECT_TRUE(mutex.TryLock());

    std::atomic<bool> otherGotIt{true};
    struct Context
    {
        Mutex* mutex;
        std::atomic<bool>* result;
    } context{&mutex, &otherGotIt};
    // Without captures the lambda converts to the plain function pointer that Run takes, so both
    // pointers travel through the context argument.
    auto tryFromOtherThread = [](void* data) -> void* {
        Context* c = static_cast<Context*>(data);
        const bool locked = c->mutex->TryLock();
        // Gives the lock back at once; otherwise the thread would end while still owning it.
        if (locked)
            c->mutex->Unlock();
        c->result->store(locked);
        return nullptr;
    };
    Thread other;
    ASSERT_TRUE(other.Run(tryFromOtherThread, &context));
    other.WaitForExit();
    EXPECT_FALSE(otherGotIt);

    mutex.Unlock();
    mutex.Unlock();
    mutex.Unlock();
    // The same thread object is started a second time, which is possible because the wait before
    // it has finished the first run.
    ASSERT_TRUE(other.Run(tryFromOtherThread, &context));
    other.WaitForExit();
    EXPECT_TRUE(otherGotIt);
}

TEST(CurrentThread, TheTestBodyRunsOnTheMainThread)
{
    EXPECT_TRUE(CurrentThread::IsMainThread());
    // A pthread_t is opaque, so it is compared through pthread_equal and not with an operator.
    EXPECT_TRUE(pthread_equal(CurrentThread::GetMainThreadID(), CurrentThread::GetID()));
}

namespace
{
// The id is a plain member: the entry writes it before it sets the atomic flag, and the test reads
// it only after seeing that flag true.
struct SelfJoiner
{
    Thread* self = nullptr;
    pthread_t id;
    std::atomic<bool> joined{false};
};

void* JoinItself(void* data)
{
    SelfJoiner* joiner = static_cast<SelfJoiner*>(data);
    // The self-join clears the handle, so the test joins this thread through its raw id.
    joiner->id = pthread_self();
    joiner->self->WaitForExit(false);
    joiner->joined = true;
    return nullptr;
}
}

TEST(Thread, JoiningItselfIsReportedAndTheHandleIsCleared)
{
    SelfJoiner joiner;
    Thread thread;
    thread.SetName("SelfJoiner");
    joiner.self = &thread;
    BeginConsoleCapture();
    ASSERT_TRUE(thread.Run(JoinItself, &joiner));
    // Polls the flag because the thread object can no longer wait for this thread once its handle
    // is cleared.
    const bool joined = PollUntil([&joiner] { return joiner.joined.load(); });
    const std::string output = EndConsoleCapture();
    ASSERT_TRUE(joined);
    EXPECT_NE(output.find("***Thread 'SelfJoiner' tried to join itself!***\n"), std::string::npos) << output;
    // EDEADLK is the code pthread_join gives a thread that tries to join itself.
    EXPECT_NE(output.find("Error joining threads: " + std::to_string(EDEADLK) + "\n"), std::string::npos) << output;
    // The handle is gone: the owner's wait is harmless.
    thread.WaitForExit();
    // Collects the thread through its saved id, which releases its resources and keeps the local
    // structure alive until the entry has returned.
    pthread_join(joiner.id, nullptr);
}
