#pragma once
// The transport's one I/O thread, "ZNET": it reads the datagrams of every active host, writes what
// the hosts queued, wakes the workers, sends the broadcast announcements and finishes host
// removals. How a pass waits is the reactor model: 0 (and anything above 2) an edge-triggered epoll
// loop, 1 a fixed-rate loop, 2 no thread at all, a pass run whenever the owner polls.
#include <sys/epoll.h>

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"

class ReactorOwner;
struct BroadcastDiscovery;

class Reactor : public OutputSignal
{
public:
    /// At most this many ready hosts are taken per epoll wait.
    static constexpr int kEpollEvents = 64;
    static constexpr int kMaxBroadcastAddresses = 16;
    static constexpr uint32_t kMaxHostSlots = 256;
    /// The epoll data of the flush event; a host's is its slot number.
    static constexpr uint64_t kFlushEventData = ~uint64_t(0);

    /// In model 0 opens the epoll set; a failure is reported and leaves passes without blocking.
    Reactor(ReactorOwner& owner, const GlobalConfig& global, TransportClock clock);
    ~Reactor() override;
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    /// Runs the thread; in model 2 the owner calls Pass instead and Start is not called.
    bool Start();
    /// Makes the thread run passes back to back from now on.
    void Wake();
    void WakeIfBusy();
    /// Lets the thread sleep on its semaphore once the owner has no host left.
    void SleepIfIdle();
    /// Tells the thread to quit, wakes it and joins it.
    void Stop();

    /// The discovery to serve, or null; the addresses are IPv4 in network order (at most 16 kept).
    /// Set once while the thread runs (a later call races its reads of the addresses), or any
    /// number of times with the thread not running.
    void SetBroadcast(BroadcastDiscovery* discovery, const uint32_t* addresses, int32_t count);

    /// One pass: the model's I/O step, broadcast sending and host upkeep.
    void Pass();

    /// A worker queued a datagram: in model 0 the epoll wait returns and the queues are written
    /// at once, instead of at the end of the awake timeout. The other models keep their period.
    /// Any thread.
    void OnOutputQueued() override;

    ReactorModel GetModel() const { return m_Model; }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    bool IsAwake() const { return m_Awake.load(std::memory_order_acquire); }
    int GetEpollDescriptor() const { return m_Epoll; }
    uint64_t GetPassCount() const { return m_Passes.load(std::memory_order_relaxed); }
    const char* GetThreadName() const { return m_Thread.GetName(); }

    /// How long a fixed-rate pass that took `stepTime` sleeps: the rest of `awakeTimeout`, or 0.
    static uint32_t FixedRateSleep(uint32_t awakeTimeout, uint32_t stepTime);

private:
    static void* ThreadBody(void* reactor);
    void Run();
    void EpollStep();
    void FixedRateStep();
    void PolledStep();
    void ReceiveAllActive();
    void FlushAll();
    /// Clears the flush request, then writes every queue.
    void FlushAsked();
    /// Makes the epoll wait return.
    void WriteFlushEvent();
    void SendBroadcast();
    void HostUpkeep();

    ReactorOwner& m_Owner;
    TransportClock m_Clock;
    ReactorModel m_Model;
    uint32_t m_AwakeTimeout;
    std::atomic<BroadcastDiscovery*> m_Broadcast{nullptr};
    uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses] = {};
    int32_t m_BroadcastCount = 0;
    std::atomic<bool> m_Awake{false};
    Thread m_Thread;
    Semaphore m_Semaphore;
    int m_Epoll = -1;
    /// In the epoll set beside the hosts' sockets: written by OnOutputQueued, read by the pass it wakes.
    int m_FlushEvent = -1;
    /// Set by the first datagram queued since the last flush, so one write wakes the wait.
    std::atomic<bool> m_FlushRequested{false};
    epoll_event* m_Events = nullptr;
    int32_t m_CurrentWait = 10000;
    uint32_t m_StartTime = 0;
    bool m_PollingStarted = false;
    uint32_t m_PollingStart = 0;
    std::atomic<uint64_t> m_Passes{0};
    /// Hosts whose last read stopped for want of a buffer: the edge-triggered set will not
    /// announce what still waits, so each pass reads them again until they drain.
    bool m_Undrained[kMaxHostSlots] = {};
};
