/*
 * Runs a started four-thread worker pool against an owner that logs which worker and which thread
 * handled a request. The test thread posts everything, waits on the count of released records,
 * stops the pool and only then compares the logs with the assignments it noted while posting.
 * Records belong to the test and are passed by pointer, so they outlive the pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Transport/Threads/WorkerPool.h"

namespace
{
// The logs are guarded by one mutex, since four workers write them; the counters are atomic
// because the test polls one of them while the workers run.
class CountingOwner : public WorkerOwner
{
public:
    uint8_t FindPacketOwner(const PacketBuffer&) override { return 255; }
    bool IsHostCurrent(int32_t hostId, uint8_t) override { return hostId == 0; }
    // Host 1 counts as held by whichever worker asks, so each of the four must release it for
    // itself.
    bool IsRemovalHeldBy(int32_t hostId, int32_t) override { return hostId == 1; }
    void HandlePacket(Worker&, PacketBuffer&) override {}
    void HandleEvent(Worker& worker, WorkerEvent& event) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        handled[worker.GetIndex()].push_back(event.request);
        threads[worker.GetIndex()].insert(std::this_thread::get_id());
    }
    void ReleaseHost(Worker& worker, int32_t) override { removals[worker.GetIndex()].fetch_add(1); }
    void ReleaseEvent(WorkerEvent*) override { released.fetch_add(1); }
    void OnTimer(Worker&, TimerListKind, TimerLink&, uint32_t) override {}
    uint32_t Now() override { return 0; }

    std::mutex mutex;
    std::vector<uint32_t> handled[4];
    std::set<std::thread::id> threads[4];
    std::atomic<int> removals[4] = {};
    std::atomic<int> released{0};
};
}

// Four running workers: every request reaches its connection's worker once and in the order
// posted, each worker's requests run on one thread of its own, a host removal reaches every
// worker, and stopping joins them all.
TEST(TransportWorkerPoolConcurrency, RequestsRunOnceEachInOrderOnTheirConnectionsWorker)
{
    constexpr uint32_t kEvents = 2000;
    CountingOwner owner;
    // Declared outside the inner scope so that the records are still valid while the pool's
    // destructor runs.
    std::vector<WorkerEvent> events(kEvents);
    std::vector<WorkerEvent> removals(4);
    {
        GlobalConfig global;
        global.m_ThreadPoolSize = 4;
        global.m_ReactorMaximumSentMessages = 64;
        WorkerPool workers(owner, global);
        workers.Start();
        std::vector<int32_t> workerOf(kEvents);
        for (uint32_t i = 0; i < kEvents; ++i)
        {
            workerOf[i] = workers.AssignConnection();
            events[i].hostId = 0;
            events[i].request = i;
            workers.PostEvent(workerOf[i], &events[i]);
        }
        size_t next = 0;
        // The callback supplies a separate record per worker, as one record cannot sit in four
        // queues. It may run at most four times, the size of removals.
        workers.PostHostRemoval([&] {
            removals[next].hostId = 1;
            return &removals[next++];
        });
        // 2000 requests plus 4 removals. Waiting before Stop ensures that the work was done by
        // running workers and not left to shutdown.
        EXPECT_TRUE(PollUntil([&] { return owner.released.load() == int(kEvents + 4); }));
        workers.Stop();

        // With the workers joined, their logs can be read here without the mutex.
        std::set<std::thread::id> all;
        for (uint32_t w = 0; w < 4; ++w)
        {
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < kEvents; ++i)
                if (workerOf[i] == int32_t(w))
                    expected.push_back(i);
            EXPECT_EQ(owner.handled[w], expected) << w;
            EXPECT_EQ(owner.threads[w].size(), 1u) << w;
            EXPECT_EQ(owner.removals[w].load(), 1) << w;
            all.insert(owner.threads[w].begin(), owner.threads[w].end());
        }
        EXPECT_EQ(all.size(), 4u);
        EXPECT_EQ(all.count(std::this_thread::get_id()), 0u);
    }
    // Checked again after the pool is destroyed: the total stays 2004, so destruction releases no
    // record a second time.
    EXPECT_EQ(owner.released.load(), int(kEvents + 4));
}
