/*
 * Runs an entry function on a POSIX thread, with two atomic flags shared between the owner and
 * that thread: one asks the entry function to stop, the other says whether it still runs. Run
 * stores what the thread needs and then starts ThreadMain, which puts temporary allocator setup
 * and cleanup around the entry function. Stopping is cooperative: WaitForExit raises the quit
 * flag, then blocks until the entry function returns.
 */
#include "Runtime/Core/Threads/Thread.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/BlockingWait.h"
#include "Runtime/Memory/MemoryManager.h"

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int32_t affinityMask)
{
    // Cleared for each run, or a quit request left from an earlier run would stop the new one.
    m_QuitRequested.store(false);
    m_EntryPoint = entry;
    m_UserData = userData;
    // Set before the thread exists: a short entry function may finish and clear the flag before
    // Create returns, and a later store would turn it back to true.
    m_Running.store(true);
    if (!m_Thread.Create(this, stackSize, affinityMask))
    {
        // Nothing runs the entry function: the owner must not wait for a thread that never was.
        m_Running.store(false);
        return false;
    }
    return true;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (m_Running.load() && signalQuit)
        SignalQuit();
    // Joins even when m_Running is already false, because an entry function that returned by
    // itself still leaves an OS thread to join.
    m_Thread.Join(this);
    m_Running.store(false);
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true);
}

bool Thread::IsQuitSignaled() const
{
    return m_QuitRequested.load();
}

bool Thread::IsRunning() const
{
    return m_Running.load();
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    // Before Run there is no thread to change; Create applies the stored value.
    if (m_Running.load())
        m_Thread.ApplyPriority(this);
}

timespec Thread::SleepDuration(double seconds)
{
    float whole = static_cast<float>(seconds);
    if (seconds < 0.0)
        whole -= 0.99999994f;
    const time_t wholeSeconds = static_cast<time_t>(whole);
    // For 1.5 seconds this is (1.5 - 1) * 1000000 = 500000, so tv_sec is 1 and tv_nsec 500000000.
    const long microseconds = static_cast<long>((seconds - static_cast<double>(wholeSeconds)) * 1000000.0);
    timespec duration;
    duration.tv_sec = wholeSeconds;
    duration.tv_nsec = microseconds * 1000;
    return duration;
}

void Thread::Sleep(double seconds)
{
    const timespec duration = SleepDuration(seconds);
    BlockingWaitScope blocking;
    nanosleep(&duration, nullptr);
}

void* Thread::ThreadMain(void* threadPointer)
{
    Thread* thread = static_cast<Thread*>(threadPointer);
    GetMemoryManager().ThreadInitialize(thread->m_TempAllocatorSize);
    // Affinity, thread start and thread end hooks do nothing on this platform.
    void* result = thread->m_EntryPoint(thread->m_UserData);
    // Cleared before the cleanup, so a false IsRunning means that the entry function has returned,
    // not that the OS thread has ended; that takes a join.
    thread->m_Running.store(false);
    GetMemoryManager().ThreadCleanup();
    return result;
}

bool PlatformThread::Create(Thread* thread, size_t stackSize, int32_t affinityMask)
{
    m_DefaultPriority = 0;
    m_AffinityMask = affinityMask;
    int result;
    if (stackSize == 0)
    {
        result = pthread_create(&m_Thread, nullptr, Thread::ThreadMain, thread);
    }
    else
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackSize);
        result = pthread_create(&m_Thread, &attributes, Thread::ThreadMain, thread);
        pthread_attr_destroy(&attributes);
    }
    if (result != 0)
    {
        // A failed pthread_create leaves the handle undefined, while Join takes 0 as nothing to
        // join.
        m_Thread = 0;
        char message[256];
        snprintf(message, sizeof(message), "Failed to create thread '%s' (%s)", thread->GetName(), strerror(result));
        ReportFixedPlace(message, kLogModeError);
        return false;
    }
    if (thread->GetPriority() != kNormalPriority)
        ApplyPriority(thread);
    return true;
}

void PlatformThread::ApplyPriority(const Thread* thread)
{
    int policy = 0;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
        return;
    // Under Linux's default SCHED_OTHER policy both limits are 0, so each target comes out as 0
    // and nothing is set.
    const int minimum = sched_get_priority_min(policy);
    const int maximum = sched_get_priority_max(policy);
    int target;
    switch (static_cast<int32_t>(thread->GetPriority()))
    {
        case kLowPriority: target = minimum; break;
        case kBelowNormalPriority: target = minimum + (m_DefaultPriority - minimum) / 2; break;
        case kNormalPriority: target = m_DefaultPriority; break;
        case kHighPriority:
        case kHighPriority + 1: target = maximum; break;
        default: target = minimum; break;
    }
    if (target != parameters.sched_priority)
    {
        parameters.sched_priority = target;
        pthread_setschedparam(m_Thread, policy, &parameters);
    }
}

void PlatformThread::Join(const Thread* thread)
{
    if (m_Thread != 0 && pthread_equal(m_Thread, pthread_self()))
    {
        char message[256];
        snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", thread->GetName());
        ReportFixedPlace(message, kLogModeError);
    }
    if (m_Thread != 0)
    {
        int result = 0;
        {
            // The thread may still be making a collection of the managed runtime wait for this one.
            BlockingWaitScope blocking;
            result = pthread_join(m_Thread, nullptr);
        }
        if (result != 0)
        {
            char message[64];
            snprintf(message, sizeof(message), "Error joining threads: %d", result);
            ReportFixedPlace(message, kLogModeError);
        }
    }
    // With the handle at zero, a second join does nothing.
    m_Thread = 0;
}
