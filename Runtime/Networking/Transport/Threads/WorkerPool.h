#pragma once
// The transport's worker threads, "znetworker %d": every connection belongs to one worker, which
// alone runs its protocol work. The reactor hands a worker received datagrams and the script
// thread hands it requests, each through a lock-free queue whose nodes come from a pre-filled free
// list (allocated beyond it, never refused); a semaphore post makes the worker run one step. A
// worker's lock covers its wheel and the connections it owns: the script thread and a worker that
// routes a connect request take it to reach them.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Transport/Host/ConnectionWorkers.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"

class AtomicQueue;
class AtomicStack;
struct AtomicNode;
struct PacketBuffer;
class Worker;

/// A request for a worker: a script operation on a connection, or (connection and session 0) the
/// removal of a host.
struct WorkerEvent
{
    int32_t hostId = -1;
    /// The generation of the host's slot when the event was made.
    uint8_t generation = 0;
    uint16_t connectionId = 0;
    uint16_t session = 0;
    /// What the owner asks; the pool does not read it.
    uint32_t request = 0;
};

/// What the workers need of the transport manager; every call runs on the worker's thread.
class WorkerOwner
{
public:
    virtual ~WorkerOwner() = default;
    /// The worker that owns the datagram's connection, or 255 for none.
    virtual uint8_t FindPacketOwner(const PacketBuffer& packet) = 0;
    /// The host slot is active and still holds the host of that generation.
    virtual bool IsHostCurrent(int32_t hostId, uint8_t generation) = 0;
    /// The slot's removal was requested and this worker still holds it.
    virtual bool IsRemovalHeldBy(int32_t hostId, int32_t workerIndex) = 0;
    virtual void HandlePacket(Worker& worker, PacketBuffer& packet) = 0;
    virtual void HandleEvent(Worker& worker, WorkerEvent& event) = 0;
    /// Releases the host's connections that this worker serves, then clears its hold.
    virtual void ReleaseHost(Worker& worker, int32_t hostId) = 0;
    virtual void ReleaseEvent(WorkerEvent* event) = 0;
    /// A timer entry of this worker's wheel became due; entries of removed hosts are skipped there.
    virtual void OnTimer(Worker& worker, TimerListKind kind, TimerLink& link, uint32_t now) = 0;
    virtual uint32_t Now() = 0;
    /// After the worker's own timers, before its packets: the protocol upkeep of the hosts this
    /// worker serves.
    virtual void ServeHosts(Worker&) {}
};

class Worker
{
public:
    Worker(int32_t index, WorkerOwner& owner, const GlobalConfig& global);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    int32_t GetIndex() const { return m_Index; }
    TimerWheel& Wheel() { return m_Wheel; }
    /// Held while the wheel ticks, so its handlers run under it.
    Mutex& GetLock() { return m_Lock; }
    uint64_t GetAssignedConnections() const { return m_Assigned.load(std::memory_order_relaxed); }
    int32_t GetPendingEvents() const { return m_PendingEvents.load(std::memory_order_relaxed); }
    int32_t GetPendingPackets() const { return m_PendingPackets.load(std::memory_order_relaxed); }
    /// Queue nodes allocated because the pre-filled ones ran out.
    uint32_t GetAllocatedNodes() const { return m_AllocatedNodes.load(std::memory_order_relaxed); }

    /// Any thread.
    void QueueEvent(WorkerEvent* event);
    /// Takes a reference on the packet. Reactor thread.
    void QueuePacket(PacketBuffer* packet);
    /// Timers and the served hosts' upkeep, then received packets and the sends they asked for at
    /// once, then events. The worker's thread (or a test's, without it).
    void Step();
    /// The wheel's handler.
    void OnTimer(TimerListKind kind, TimerLink& link, uint32_t now) { m_Owner.OnTimer(*this, kind, link, now); }

private:
    friend class WorkerPool;
    struct HandOff
    {
        AtomicQueue* queue = nullptr;
        AtomicStack* freeNodes = nullptr;
    };
    void Prefill(HandOff& handOff, uint32_t count);
    AtomicNode* TakeNode(HandOff& handOff);
    static void Destroy(HandOff& handOff);

    int32_t m_Index;
    WorkerOwner& m_Owner;
    std::atomic<uint64_t> m_Assigned{0};
    Mutex m_Lock;
    HandOff m_Events;
    std::atomic<int32_t> m_PendingEvents{0};
    HandOff m_Packets;
    std::atomic<int32_t> m_PendingPackets{0};
    std::atomic<uint32_t> m_AllocatedNodes{0};
    TimerWheel m_Wheel;
};

class WorkerPool : public ConnectionWorkers
{
public:
    /// Builds ThreadPoolSize workers (at least one) with their threads not yet running.
    WorkerPool(WorkerOwner& owner, const GlobalConfig& global);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Start();
    /// Stops and joins the workers one after the other.
    void Stop();

    /// The least loaded worker (the lower index on a tie), whose count grows by one. Any thread.
    int32_t AssignConnection();

    // ConnectionWorkers: see there.
    uint32_t GetWorkerCount() const override { return m_Count; }
    Mutex& GetWorkerLock(uint32_t worker) override { return m_Workers[worker]->m_Lock; }
    TimerWheel& GetWorkerWheel(uint32_t worker) override { return m_Workers[worker]->m_Wheel; }
    uint8_t AssignConnectionWorker() override { return uint8_t(AssignConnection()); }
    void PostEvent(int32_t workerIndex, WorkerEvent* event);
    /// One removal event per worker, each from `makeEvent`.
    template <class MakeEvent>
    void PostHostRemoval(MakeEvent makeEvent);
    void WakeAll();
    /// One step of that worker, soon.
    void Wake(int32_t workerIndex);
    /// Queues the datagram to its connection's worker without waking it; false for no owner.
    bool PostPacket(PacketBuffer* packet);

    Worker& GetWorker(int32_t index) { return *m_Workers[index]; }
    const char* GetThreadName(int32_t index) const { return m_Threads[index].name; }

private:
    struct WorkerThread
    {
        Worker* worker = nullptr;
        std::atomic<uint8_t> run{0};
        Thread thread;
        Semaphore semaphore;
        char name[16] = {};
    };
    static void* ThreadBody(void* record);

    WorkerOwner& m_Owner;
    uint32_t m_Count;
    Mutex m_AssignLock;
    Worker** m_Workers = nullptr;
    WorkerThread* m_Threads = nullptr;
};

template <class MakeEvent>
void WorkerPool::PostHostRemoval(MakeEvent makeEvent)
{
    for (uint32_t i = 0; i < m_Count; ++i)
        PostEvent(int32_t(i), makeEvent());
}
