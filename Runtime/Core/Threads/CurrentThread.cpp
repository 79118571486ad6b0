#include "Runtime/Core/Threads/CurrentThread.h"

#include <atomic>

namespace
{
// Zero-initialised before any constructor runs, so the memory manager may record the main thread
// from the very first allocation of the process.
std::atomic<bool> g_MainThreadRecorded{false};
ThreadId g_MainThreadID;

struct MainThreadRecorder
{
    MainThreadRecorder() { CurrentThread::EnsureMainThreadRecorded(); }
} g_MainThreadRecorder;
}

void CurrentThread::EnsureMainThreadRecorded()
{
    if (g_MainThreadRecorded.load(std::memory_order_acquire))
        return;
    g_MainThreadID = pthread_self();
    g_MainThreadRecorded.store(true, std::memory_order_release);
}

ThreadId CurrentThread::GetMainThreadID()
{
    EnsureMainThreadRecorded();
    return g_MainThreadID;
}

bool CurrentThread::IsMainThread()
{
    return pthread_equal(pthread_self(), GetMainThreadID()) != 0;
}
