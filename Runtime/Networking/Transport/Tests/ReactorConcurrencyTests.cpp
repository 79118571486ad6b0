#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Tests/ReactorHosts.h"
#include "Runtime/Networking/Transport/Threads/Reactor.h"

// The thread of each threaded model: it makes no pass before it is woken, reads a host added
// after it started, reads the host that reuses a failed slot, sleeps again without hosts, reads
// what arrived while it slept once woken, and joins on Stop.
TEST(TransportReactorConcurrency, TheThreadReadsHostsAddedWhileItRunsAndSleepsWithoutThem)
{
    for (const uint8_t model : {uint8_t(0), uint8_t(1), uint8_t(3)})
    {
        SCOPED_TRACE(int(model));
        ReactorTestTable table;
        CountingReactorHost first(table.monitor, TransportClock::System());
        CountingReactorHost second(table.monitor, TransportClock::System());
        LoopbackPeer peer;
        GlobalConfig global;
        global.m_ReactorModel = model;
        global.m_ThreadAwakeTimeout = 5;
        Reactor reactor(table, global, TransportClock::System());
        ASSERT_TRUE(reactor.Start());
        reactor.WakeIfBusy();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(reactor.GetPassCount(), 0u);

        table.Fill(0, &first);
        reactor.WakeIfBusy();
        EXPECT_TRUE(reactor.IsAwake());
        peer.Send(first.GetPort(), 32, 50);
        EXPECT_TRUE(PollUntil([&] { return first.routed.load() == 50; }));
        ASSERT_TRUE(first.Queue(peer.GetPort(), 40));
        uint32_t received = 0;
        EXPECT_TRUE(PollUntil([&] { return (received += peer.Drain()) == 1; }));
        EXPECT_GT(table.workerWakes.load(), 0u);

        table.SetState(0, kHostSlotFailed);
        table.Fill(0, &second);
        peer.Send(second.GetPort(), 32, 20);
        EXPECT_TRUE(PollUntil([&] { return second.routed.load() == 20; }));

        table.hasHosts.store(false);
        reactor.SleepIfIdle();
        EXPECT_FALSE(reactor.IsAwake());
        EXPECT_TRUE(PollUntil([&] {
            const uint64_t before = reactor.GetPassCount();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return reactor.GetPassCount() == before;
        }));
        peer.Send(second.GetPort(), 32, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(second.routed.load(), 20u);
        reactor.Wake();
        EXPECT_TRUE(PollUntil([&] { return second.routed.load() == 25; }));
        reactor.Stop();
        EXPECT_EQ(first.routed.load(), 50u);
    }
}

// A host that holds its datagrams can empty its receive pool in the middle of a burst; the rest
// raises no new readiness edge, so the reactor must come back to that socket by itself.
TEST(TransportReactorConcurrency, AHostWhoseBuffersRanOutIsReadAgainWithoutANewDatagram)
{
    ReactorTestTable table;
    CountingReactorHost host(table.monitor, TransportClock::System(), 4, true);
    LoopbackPeer peer;
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 5;
    Reactor reactor(table, global, TransportClock::System());
    table.Fill(0, &host);
    peer.Send(host.GetPort(), 32, 10);
    ASSERT_TRUE(reactor.Start());
    reactor.WakeIfBusy();
    EXPECT_TRUE(PollUntil([&] { return host.routed.load() == 10; }, std::chrono::milliseconds(3000))) << host.routed.load();
    reactor.Stop();
}

// With an awake timeout far beyond the test's bounds, a datagram queued by another thread still
// leaves at once: the queue wakes the epoll wait instead of waiting for the timeout's flush, for
// the first datagram and for every later one; Stop returns without sitting out the wait.
TEST(TransportReactorConcurrency, AQueuedDatagramLeavesWithoutWaitingForTheAwakeTimeout)
{
    ReactorTestTable table;
    CountingReactorHost host(table.monitor, TransportClock::System());
    LoopbackPeer peer;
    GlobalConfig global;
    global.m_ReactorModel = kSelectReactor;
    global.m_ThreadAwakeTimeout = 120000;
    Reactor reactor(table, global, TransportClock::System());
    host.SignalOutputTo(&reactor);
    table.Fill(0, &host);
    ASSERT_TRUE(reactor.Start());
    reactor.WakeIfBusy();
    uint32_t received = 0;
    for (uint32_t i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(host.Queue(peer.GetPort(), 40));
        ASSERT_TRUE(PollUntil([&] { return (received += peer.Drain()) == i; }, std::chrono::milliseconds(20000))) << "datagram " << i;
    }
    // Datagrams arriving still wake it, with nothing queued.
    peer.Send(host.GetPort(), 32, 5);
    EXPECT_TRUE(PollUntil([&] { return host.routed.load() == 5; }, std::chrono::milliseconds(20000)));
    const auto stopStart = std::chrono::steady_clock::now();
    reactor.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(60));
}
