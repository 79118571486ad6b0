/*
 * Removes a host while real reactor and worker threads run, and checks that the callback for its
 * destruction comes exactly once. The glue class answers the reactor's and the workers' calls from
 * one shared host table, where each thread drops its own hold on the host. The drop that leaves no
 * holds makes the table call Destroy, which only records the pointer under a mutex. The test
 * thread polls that record, then adds a second host to show that the slot serves again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Manager/HostTable.h"
#include "Runtime/Networking/Transport/Tests/ReactorHosts.h"
#include "Runtime/Networking/Transport/Threads/Reactor.h"
#include "Runtime/Networking/Transport/Threads/WorkerPool.h"

namespace
{
// The manager's part in a host's removal, over the real table, reactor and workers.
class RemovalGlue : public ReactorOwner, public WorkerOwner
{
public:
    explicit RemovalGlue(uint8_t workerCount) : table(4, workerCount, &RemovalGlue::Destroy, this) {}

    // ReactorOwner
    uint32_t GetHostSlotCount() const override { return table.GetUsedCount(); }
    ReactorHostSlot& GetHostSlot(uint32_t index) override { return table.GetSlot(index); }
    bool HasHosts() const override { return table.GetLiveHosts() > 0; }
    void WakeWorkers() override
    {
        // The pool is built with a reference to this object, so the pointer is null until the test
        // stores it, and null again after the threads stop.
        if (WorkerPool* pool = workers.load())
            pool->WakeAll();
    }
    void DropReactorHold(uint32_t index) override { table.DropReactorHold(index); }
    ReceiveMonitor& Monitor() override { return monitor; }

    // WorkerOwner
    uint8_t FindPacketOwner(const PacketBuffer&) override { return 255; }
    bool IsHostCurrent(int32_t hostId, uint8_t generation) override { return table.GetCurrentHost(hostId, generation) != nullptr; }
    bool IsRemovalHeldBy(int32_t hostId, int32_t worker) override
    {
        HostSlot& slot = table.GetSlot(uint32_t(hostId));
        // A live host has its worker holds set as well, so the hold counts only together with the
        // removing state. It turns false for a worker once that worker has dropped its hold.
        return slot.state.load() == kHostSlotRemoving && slot.workerHolds[worker].load() != 0;
    }
    void HandlePacket(Worker&, PacketBuffer&) override {}
    void HandleEvent(Worker&, WorkerEvent&) override {}
    void ReleaseHost(Worker& worker, int32_t hostId) override { table.DropWorkerHold(uint32_t(hostId), uint32_t(worker.GetIndex())); }
    void ReleaseEvent(WorkerEvent* event) override { delete event; }
    void OnTimer(Worker&, TimerListKind, TimerLink&, uint32_t) override {}
    uint32_t Now() override { return 0; }

    static void Destroy(ReactorHost* host, void* user)
    {
        RemovalGlue& glue = *static_cast<RemovalGlue*>(user);
        // The last hold may be dropped on the reactor's thread or on a worker's, while the test
        // thread reads the list. Nothing is deleted here, as the hosts are locals of the test.
        std::lock_guard<std::mutex> lock(glue.mutex);
        glue.destroyed.push_back(host);
    }

    // Before the table, whose destruction still records the hosts it holds.
    std::mutex mutex;
    std::vector<ReactorHost*> destroyed;
    ReceiveMonitor monitor;
    HostTable table;
    std::atomic<WorkerPool*> workers{nullptr};
};
}

// RemoveHost's hand-off with the threads running: the reactor closes the socket and the workers
// handle their removal events, each dropping its hold; the host is destroyed once, after the
// last, while datagrams keep arriving, and its slot takes the next host in a new generation.
TEST(TransportHostRemovalConcurrency, TheLastThreadToLetGoDestroysTheHostOnce)
{
    for (const uint8_t workerCount : {uint8_t(1), uint8_t(4)})
    {
        SCOPED_TRACE(int(workerCount));
        RemovalGlue glue(workerCount);
        // Declared before the pool and the reactor, so the hosts outlive both.
        CountingReactorHost first(glue.monitor, TransportClock::System());
        CountingReactorHost second(glue.monitor, TransportClock::System());
        GlobalConfig global;
        global.m_ThreadPoolSize = workerCount;
        global.m_ThreadAwakeTimeout = 5;
        WorkerPool workers(glue, global);
        glue.workers.store(&workers);
        Reactor reactor(glue, global, TransportClock::System());
        workers.Start();
        ASSERT_TRUE(reactor.Start());

        ASSERT_EQ(glue.table.Add(&first), 0);
        // The reactor started on an empty table; HasHosts turns true only with the Add, so the
        // wake has to follow it.
        reactor.WakeIfBusy();
        LoopbackPeer peer;
        // Read before the reactor may close the socket.
        const uint16_t firstPort = first.GetPort();
        peer.Send(firstPort, 32, 20);
        // All 20 datagrams must be routed first, so the removal hits a host that is known to be in
        // service.
        ASSERT_TRUE(PollUntil([&] { return first.routed.load() == 20; }));

        uint8_t generation = 0;
        ASSERT_TRUE(glue.table.RequestRemoval(0, &generation));
        // These 20 race with the closing of the socket. Any number of them may be routed, so no
        // count is checked.
        peer.Send(firstPort, 32, 20);
        // The callable makes a new event at each call, because ReleaseEvent deletes the event it
        // is given; one shared event would be deleted more than once.
        workers.PostHostRemoval([&] { return new WorkerEvent{0, generation, 0, 0, 0}; });
        EXPECT_TRUE(PollUntil([&] {
            std::lock_guard<std::mutex> lock(glue.mutex);
            return !glue.destroyed.empty();
        }));
        EXPECT_EQ(first.GetSocketDescriptor(), -1);
        EXPECT_EQ(glue.table.GetLiveHosts(), 0);
        reactor.SleepIfIdle();

        ASSERT_EQ(glue.table.Add(&second), 0);
        // The first host had generation 0, so an event still carrying 0 no longer matches this
        // slot.
        EXPECT_EQ(glue.table.GetSlot(0).generation.load(), 1);
        reactor.WakeIfBusy();
        peer.Send(second.GetPort(), 32, 10);
        EXPECT_TRUE(PollUntil([&] { return second.routed.load() == 10; }));

        // The reactor can reach the pool through WakeWorkers, so it stops before the pool does,
        // and the pointer is cleared last.
        reactor.Stop();
        workers.Stop();
        glue.workers.store(nullptr);
        std::lock_guard<std::mutex> lock(glue.mutex);
        // The second host is still in the table and so is not listed; destroying the first one
        // twice would show as an extra entry.
        EXPECT_EQ(glue.destroyed, std::vector<ReactorHost*>{&first});
    }
}
