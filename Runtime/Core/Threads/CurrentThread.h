#pragma once
// Identity of the calling thread and of the main thread (the one that ran static
// initialisation). Any thread.
#include <pthread.h>

using ThreadId = pthread_t;

namespace CurrentThread
{
/// The calling thread's identifier.
inline ThreadId GetID() { return pthread_self(); }
/// The main thread's identifier, recorded on first use during static initialisation.
ThreadId GetMainThreadID();
/// True on the main thread.
bool IsMainThread();
/// Records the calling thread as the main thread unless one is recorded already. Called by the
/// first allocation and by a static initialiser, both before main.
void EnsureMainThreadRecorded();
}
