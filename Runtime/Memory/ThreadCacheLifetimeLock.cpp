/*
 * Holds one shared flag from construction to destruction, so nesting on one thread spins forever.
 */
#include "Runtime/Memory/ThreadCacheLifetimeLock.h"

#include <atomic>
#include <sched.h>

namespace
{
// Constant-initialised.
std::atomic_flag g_ThreadCacheLifetimeFlag = ATOMIC_FLAG_INIT;
}

ThreadCacheLifetimeLock::ThreadCacheLifetimeLock()
{
    while (g_ThreadCacheLifetimeFlag.test_and_set(std::memory_order_acquire))
        sched_yield();
}

ThreadCacheLifetimeLock::~ThreadCacheLifetimeLock()
{
    // Release makes this holder's writes visible to the next acquirer.
    g_ThreadCacheLifetimeFlag.clear(std::memory_order_release);
}
