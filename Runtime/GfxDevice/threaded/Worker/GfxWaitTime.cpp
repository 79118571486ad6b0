/*
 * Adds up how long and how often each side of the queue blocks. A hook call with true stores a
 * start time, and the next call with false takes that start and adds the difference to the side's
 * total. The counters are relaxed atomics, because they order no other data.
 */
#include "Runtime/GfxDevice/threaded/Worker/GfxWaitTime.h"

#include <sys/time.h>

#include <atomic>

namespace
{
// -2 marks "no wait started"; a start is kept per side because each side blocks on its own.
constexpr int64_t kNoWaitStarted = -2;

struct WaitClock
{
    std::atomic<int64_t> start{kNoWaitStarted};
    std::atomic<uint64_t> total{0};
    std::atomic<uint64_t> count{0};
};

WaitClock g_ClientWait;
WaitClock g_WorkerWait;

int64_t WallClockNanoseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_usec) * 1000;
}

void Track(WaitClock& clock, bool blocking)
{
    if (blocking)
    {
        clock.count.fetch_add(1, std::memory_order_relaxed);
        clock.start.store(WallClockNanoseconds(), std::memory_order_relaxed);
        return;
    }
    // The exchange takes the start and clears it in one step, so a second false in a row adds
    // nothing.
    const int64_t start = clock.start.exchange(kNoWaitStarted, std::memory_order_relaxed);
    if (start == kNoWaitStarted)
        return;
    const int64_t elapsed = WallClockNanoseconds() - start;
    // The wall clock can be set back during a wait; a negative span would become a huge unsigned
    // number, so it is dropped.
    if (elapsed > 0)
        clock.total.fetch_add(uint64_t(elapsed), std::memory_order_relaxed);
}
} // namespace

void TrackClientWaitTime(bool blocking)
{
    Track(g_ClientWait, blocking);
}

void TrackWorkerWaitTime(bool blocking)
{
    Track(g_WorkerWait, blocking);
}

uint64_t GetClientWaitTimeNanoseconds()
{
    return g_ClientWait.total.load(std::memory_order_relaxed);
}

void ResetClientWaitTime()
{
    g_ClientWait.total.store(0, std::memory_order_relaxed);
}

uint64_t GetWorkerWaitTimeNanoseconds()
{
    return g_WorkerWait.total.load(std::memory_order_relaxed);
}

void ResetWorkerWaitTime()
{
    g_WorkerWait.total.store(0, std::memory_order_relaxed);
}

uint64_t GetClientWaitCount()
{
    return g_ClientWait.count.load(std::memory_order_relaxed);
}
