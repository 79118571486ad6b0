#pragma once
// Identity of the calling thread and of the main thread (the one that ran static
// initialisation). Any thread.
#include <pthread.h>

#include <atomic>

using ThreadId = pthread_t;

namespace CurrentThread
{
/// The calling thread's identifier.
inline ThreadId GetID() { return pthread_self(); }
/// The main thread's identifier, recorded on first use during static initialisation.
ThreadId GetMainThreadID();
/// Records the calling thread as the main thread unless one is recorded already. Called by the
/// first allocation and by a static initialiser, both before main.
void EnsureMainThreadRecorded();

namespace Detail
{
extern std::atomic<bool> g_MainThreadRecorded;
extern ThreadId g_MainThreadID;
}

/// True on the main thread. Inline: per-call thread checks sit on the audio and rendering hot
/// paths, where three calls deep for one comparison showed in profiles.
inline bool IsMainThread()
{
    if (!Detail::g_MainThreadRecorded.load(std::memory_order_acquire))
        EnsureMainThreadRecorded();
    return pthread_equal(pthread_self(), Detail::g_MainThreadID) != 0;
}
}
