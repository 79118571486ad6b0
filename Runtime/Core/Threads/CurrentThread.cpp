#include "Runtime/Core/Threads/CurrentThread.h"

// Zero-initialised before any constructor runs, so the memory manager may record the main thread
// from the very first allocation of the process.
std::atomic<bool> CurrentThread::Detail::g_MainThreadRecorded{false};
ThreadId CurrentThread::Detail::g_MainThreadID;

namespace
{
struct MainThreadRecorder
{
    MainThreadRecorder() { CurrentThread::EnsureMainThreadRecorded(); }
} g_MainThreadRecorder;
}

void CurrentThread::EnsureMainThreadRecorded()
{
    if (Detail::g_MainThreadRecorded.load(std::memory_order_acquire))
        return;
    Detail::g_MainThreadID = pthread_self();
    Detail::g_MainThreadRecorded.store(true, std::memory_order_release);
}

ThreadId CurrentThread::GetMainThreadID()
{
    EnsureMainThreadRecorded();
    return Detail::g_MainThreadID;
}
