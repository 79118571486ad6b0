#pragma once
// Wakes a thread that waits for a ring to get bytes (or room), without a lock on the data path.
// The producer calls Wake after each change and posts only while somebody waits; the consumer's
// Wait clears stale posts, says it waits, looks at the ring once more and only then sleeps, so a
// change made between its first look and its sleep is never missed. WakeAll (at a shutdown)
// releases every waiter now and keeps later waits from sleeping.
#include <atomic>

#include <semaphore.h>

class WakeEvent
{
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    /// After the producer's change: posts when a consumer waits.
    void Wake();
    /// Releases every waiter; waits started later return at once until the next Wait.
    void WakeAll();
    /// Sleeps while `nothingToDo()` holds, as the protocol above says. `nothingToDo` must also
    /// answer false once the stream is shut down, so that a shutdown is never slept through.
    template<class Check>
    void Wait(Check nothingToDo)
    {
        if (!nothingToDo())
            return;
        Reset();
        m_NoWaiter.store(false);
        if (nothingToDo() && !m_NoWaiter.load())
            Sleep();
        m_NoWaiter.store(true);
        Post();
    }

private:
    void Reset();
    void Sleep();
    void Post();

    std::atomic<bool> m_NoWaiter{true};
    sem_t m_Semaphore;
    bool m_Open = false;
};
