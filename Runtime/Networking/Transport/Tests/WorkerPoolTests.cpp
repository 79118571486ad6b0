/*
 * Drives the worker pool without starting its threads, so that a step runs on the test's own
 * thread and its results come in a fixed order. The owner answers whether a host is current or
 * still held and records the calls it gets, while reference counts on datagrams and a counter on
 * requests show that nothing is leaked or released twice. A second test covers how connections are
 * spread over workers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Threads/WorkerPool.h"

namespace
{
// Host 0 is current in generation 1, host 1 is being removed and still held by worker 0, any
// other host is gone. A datagram's first byte names its worker.
class RecordingOwner : public WorkerOwner
{
public:
    // The value 255 stands for no worker, and PostPacket then leaves the datagram alone.
    uint8_t FindPacketOwner(const PacketBuffer& packet) override { return packet.Data()[0]; }
    bool IsHostCurrent(int32_t hostId, uint8_t generation) override { return hostId == 0 && generation == 1; }
    bool IsRemovalHeldBy(int32_t hostId, int32_t workerIndex) override { return hostId == 1 && workerIndex == 0 && hold.load(); }
    void HandlePacket(Worker& worker, PacketBuffer& packet) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        packets.push_back({worker.GetIndex(), packet.Data()[1]});
    }
    void HandleEvent(Worker& worker, WorkerEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({worker.GetIndex(), int(event.request)});
        threads[worker.GetIndex()].insert(std::this_thread::get_id());
    }
    void ReleaseHost(Worker& worker, int32_t hostId) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        releasedHosts.push_back({worker.GetIndex(), hostId});
        // Ends the hold, so a second removal request for the same host finds nothing to release.
        hold.store(false);
    }
    void ReleaseEvent(WorkerEvent*) override { releasedEvents.fetch_add(1); }
    void OnTimer(Worker& worker, TimerListKind kind, TimerLink&, uint32_t now) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        timers.push_back({worker.GetIndex(), int(kind)});
    }
    uint32_t Now() override { return now.load(); }

    std::mutex mutex;
    std::vector<std::pair<int, int>> packets;
    std::vector<std::pair<int, int>> events;
    std::vector<std::pair<int, int>> releasedHosts;
    std::vector<std::pair<int, int>> timers;
    std::set<std::thread::id> threads[4];
    std::atomic<int> releasedEvents{0};
    std::atomic<bool> hold{true};
    std::atomic<uint32_t> now{1000};
};

// The same figure goes to both limits, so the pre-filled count is the same for datagram and
// request nodes.
GlobalConfig WorkerConfig(uint8_t workers, uint16_t prefilled)
{
    GlobalConfig global;
    global.m_ThreadPoolSize = workers;
    global.m_ReactorMaximumSentMessages = prefilled;
    global.m_ReactorMaximumReceivedMessages = prefilled;
    return global;
}

// Returns a datagram holding one reference, the caller's, which must be given back with Release.
// Only the first two of its 8 bytes are set: the worker and a tag to recognise it by.
PacketBuffer* Datagram(PacketBufferPool& pool, uint8_t worker, uint8_t tag, int32_t hostId, uint8_t generation)
{
    PacketBuffer* packet = pool.Take();
    packet->Data()[0] = worker;
    packet->Data()[1] = tag;
    packet->m_Length = 8;
    packet->m_HostId = hostId;
    packet->m_HostGeneration = generation;
    return packet;
}
}

// One step on the test's thread: the due timer, then the datagrams and requests of the current
// host; a stale datagram or request is dropped, a removal request releases the held host once,
// every record goes back, and nodes beyond the pre-filled ones are allocated, not refused.
TEST(TransportWorkerPool, AStepServesTheCurrentHostAndDropsWhatIsStale)
{
    // The owner, the pool and the event records are declared outside the inner scope because the
    // worker pool's destructor still gives records back to them.
    RecordingOwner owner;
    PacketBufferPool pool(64, 8);
    std::vector<PacketBuffer*> kept;
    WorkerEvent events[5];
    {
        WorkerPool workers(owner, WorkerConfig(2, 2));
        ASSERT_EQ(workers.GetWorkerCount(), 2u);
        EXPECT_STREQ(workers.GetThreadName(1), "znetworker 1");

        TimerLink link{nullptr};
        // Added while the clock reads 1000, so it falls due around 1050; the step below runs at
        // 1100.
        ASSERT_TRUE(workers.GetWorker(0).Wheel().AddAckDelay(link, 50));

        // In order: current, stale generation, vanished host, no owner, and one for worker 1. Only
        // tag 1 may reach HandlePacket on worker 0.
        kept = {Datagram(pool, 0, 1, 0, 1), Datagram(pool, 0, 2, 0, 0), Datagram(pool, 0, 3, 2, 1), Datagram(pool, 255, 4, 0, 1),
            Datagram(pool, 1, 5, 0, 1)};
        for (PacketBuffer* packet : kept)
            workers.PostPacket(packet);
        // Stale datagrams are queued like any other, hence three: currency is judged when the
        // worker takes them out, not when they are posted.
        EXPECT_EQ(workers.GetWorker(0).GetPendingPackets(), 3);
        EXPECT_EQ(workers.GetWorker(1).GetPendingPackets(), 1);
        EXPECT_EQ(kept[3]->m_References.load(), 1) << "a datagram without an owner is not queued";

        // The first two values are host and generation, the last is the request number. Request 11
        // has the wrong generation, 12 and 13 both ask for the removal of host 1, and 10 and 14
        // are to be handled.
        events[0] = {0, 1, 3, 7, 10};
        events[1] = {0, 0, 3, 7, 11};
        events[2] = {1, 1, 0, 0, 12};
        events[3] = {1, 1, 0, 0, 13};
        events[4] = {0, 1, 4, 9, 14};
        for (WorkerEvent& event : events)
            workers.PostEvent(0, &event);
        // Two of each kind were pre-filled: one more datagram node and three more request nodes.
        EXPECT_EQ(workers.GetWorker(0).GetAllocatedNodes(), 4u);

        owner.now.store(1100);
        workers.GetWorker(0).Step();
        EXPECT_EQ(owner.timers, (std::vector<std::pair<int, int>>{{0, int(kTimerAckDelay)}}));
        EXPECT_EQ(owner.packets, (std::vector<std::pair<int, int>>{{0, 1}}));
        EXPECT_EQ(owner.events, (std::vector<std::pair<int, int>>{{0, 10}, {0, 14}}));
        EXPECT_EQ(owner.releasedHosts, (std::vector<std::pair<int, int>>{{0, 1}}));
        // All five go back, including the stale one and the second removal that had nothing left
        // to do.
        EXPECT_EQ(owner.releasedEvents.load(), 5);
        EXPECT_EQ(workers.GetWorker(0).GetPendingPackets(), 0);
        EXPECT_EQ(workers.GetWorker(0).GetPendingEvents(), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(kept[i]->m_References.load(), 1) << i;
        // The test's reference plus the queue's: worker 1 has not been stepped, so its datagram is
        // still waiting.
        EXPECT_EQ(kept[4]->m_References.load(), 2);

        // Destroyed with one datagram and one request still queued on worker 1.
        workers.PostEvent(1, &events[0]);
    }
    // The destructor drops the queue's reference and releases the queued request, which takes the
    // count from 5 to 6.
    EXPECT_EQ(kept[4]->m_References.load(), 1);
    EXPECT_EQ(owner.releasedEvents.load(), 6);
    for (PacketBuffer* packet : kept)
        packet->Release();
    EXPECT_EQ(pool.GetInUse(), 0u);
}

TEST(TransportWorkerPool, ConnectionsGoToTheLeastLoadedWorkerAndTheLowerIndexOnATie)
{
    RecordingOwner owner;
    WorkerPool workers(owner, WorkerConfig(3, 0));
    std::vector<int32_t> chosen;
    // Each assignment adds to a worker's load, so ties resolve in index order: 0, 1, 2 at load
    // zero, the same again at load one, then 0 for the third time.
    for (int i = 0; i < 7; ++i)
        chosen.push_back(workers.AssignConnection());
    EXPECT_EQ(chosen, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(workers.GetWorker(0).GetAssignedConnections(), 3u);

    RecordingOwner single;
    // A configured size of zero still yields one worker.
    WorkerPool one(single, WorkerConfig(0, 0));
    EXPECT_EQ(one.GetWorkerCount(), 1u);
}
