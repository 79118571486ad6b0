/*
 * Drives the reactor one pass at a time on the test's thread, mostly with a clock set by hand, so
 * that each timeout can be checked at its exact edge. Fake hosts in a slot table count what a pass
 * does to them, and plain sockets on loopback addresses receive what it sends. The same passes
 * carry broadcast discovery, whose state and last send time the tests set directly. One test
 * repeats the broadcast in a forked child with its own network namespace.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Sockets/BroadcastAddresses.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Tests/ReactorHosts.h"
#include "Runtime/Networking/Transport/Threads/BroadcastDiscovery.h"
#include "Runtime/Networking/Transport/Threads/Reactor.h"

namespace
{
GlobalConfig ReactorConfig(uint8_t model, uint32_t awakeTimeout = 10)
{
    GlobalConfig global;
    global.m_ReactorModel = model;
    global.m_ThreadAwakeTimeout = awakeTimeout;
    return global;
}

// Shares the exit status with 0 for success and 1 to 4 for failed steps, so it must differ from
// those and fit into the 8 bits a parent can read.
constexpr int kNoBroadcastInterface = 100;

// In the forked child: a network namespace of its own whose only broadcast interface is a dummy
// one, so the announcement cannot leave it. 0 when it arrived, kNoBroadcastInterface when no such
// namespace can be made here, else the failed step.
int BroadcastSendInOwnNamespace()
{
    // A new user namespace lets an unprivileged process own the network namespace; if that is
    // refused, the network namespace alone is tried, which needs privileges.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 && unshare(CLONE_NEWNET) != 0)
        return kNoBroadcastInterface;
    if (system("ip link add d0 type dummy 2>/dev/null") != 0 || system("ip addr add 10.77.0.1/24 brd + dev d0 2>/dev/null") != 0 ||
        system("ip link set d0 up 2>/dev/null") != 0)
        return kNoBroadcastInterface;
    uint32_t addresses[16] = {};
    if (GetBroadcastAddresses(addresses, 16) != 1 || addresses[0] != inet_addr("10.77.0.255"))
        return 1;
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(47011);
    if (receiver < 0 || bind(receiver, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0)
        return 2;
    ManualTransportClock clock{0};
    ReactorTestTable table;
    Reactor reactor(table, ReactorConfig(kPollReactor), clock.Get());
    UdpSocket socket;
    if (!socket.EnableBroadcast())
        return 3;
    static const uint8_t kPacket[] = "announcement";
    BroadcastDiscovery discovery;
    discovery.socket = &socket;
    discovery.packet = kPacket;
    // The size includes the terminating zero, so 13 bytes are sent and compared.
    discovery.packetLength = sizeof(kPacket);
    discovery.port = htons(47011);
    discovery.interval = 1000;
    // Set after the other fields, because a running state is what tells the reactor to use them.
    discovery.state.store(kBroadcastRunning);
    reactor.SetBroadcast(&discovery, addresses, 1);
    clock.time = 1000;
    reactor.Pass();
    // Waiting with a bound turns a lost announcement into step 4 instead of a child that hangs in
    // recv.
    pollfd ready = {receiver, POLLIN, 0};
    uint8_t bytes[64] = {};
    if (poll(&ready, 1, 2000) != 1 || recv(receiver, bytes, sizeof(bytes), 0) != int(sizeof(kPacket)) || memcmp(bytes, kPacket, sizeof(kPacket)) != 0)
        return 4;
    close(receiver);
    return 0;
}
}

TEST(TransportReactor, TheModelAboveThePolledOneIsTheEpollLoop)
{
    struct Case
    {
        uint8_t configured;
        ReactorModel model;
        bool epoll;
    };
    // Only 1 and 2 select the models without epoll; 0 and everything from 3 up, tried here with 3
    // and 255, end as kSelectReactor.
    const Case cases[] = {{0, kSelectReactor, true}, {1, kFixRateReactor, false}, {2, kPollReactor, false}, {3, kSelectReactor, true},
        {255, kSelectReactor, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.configured));
        ReactorTestTable table;
        Reactor reactor(table, ReactorConfig(c.configured), TransportClock::System());
        EXPECT_EQ(reactor.GetModel(), c.model);
        EXPECT_EQ(reactor.GetEpollDescriptor() != -1, c.epoll);
        EXPECT_STREQ(reactor.GetThreadName(), "ZNET");
    }
}

TEST(TransportReactor, AFixedRatePassSleepsOutTheRestOfTheAwakeTimeout)
{
    struct Case
    {
        uint32_t awakeTimeout, stepTime, sleep;
    };
    // A step of 4 in a timeout of 10 leaves 6. A step of 12 must give 0, where a plain unsigned
    // subtraction would wrap to a huge sleep.
    const Case cases[] = {{10, 4, 6}, {10, 12, 0}, {10, 10, 0}, {10, 0, 10}, {10, 9, 1}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Reactor::FixedRateSleep(c.awakeTimeout, c.stepTime), c.sleep) << c.awakeTimeout << " " << c.stepTime;
}

// The polled model on a hand-driven clock: only active hosts are read, the output and the
// workers wait for the awake timeout since the first poll, a host being removed has its socket
// closed once, and active hosts get their relay registration served.
TEST(TransportReactor, APolledPassReadsActiveHostsAndFlushesAfterTheAwakeTimeout)
{
    ManualTransportClock clock{1000};
    ReactorTestTable table;
    CountingReactorHost active(table.monitor, clock.Get());
    CountingReactorHost removing(table.monitor, clock.Get());
    CountingReactorHost failed(table.monitor, clock.Get());
    table.Fill(0, &active);
    table.Fill(1, &removing);
    table.Fill(2, &failed);
    table.SetState(1, kHostSlotRemoving);
    // Both the removing and the failed slot start with a hold, so the checks below can tell that
    // the pass drops it for the removing one alone.
    table.slots[1].reactorHold.store(1);
    table.SetState(2, kHostSlotFailed);
    table.slots[2].reactorHold.store(1);
    Reactor reactor(table, ReactorConfig(kPollReactor, 10), clock.Get());

    LoopbackPeer peer;
    peer.Send(active.GetPort(), 32, 5);
    peer.Send(failed.GetPort(), 32, 2);
    ASSERT_TRUE(active.Queue(peer.GetPort(), 40));
    // The clock stands at 1000 throughout, so however many passes the datagrams need, the awake
    // timeout does not run out and nothing is flushed.
    ASSERT_TRUE(PollUntil([&] {
        reactor.Pass();
        return active.routed.load() == 5;
    }));
    EXPECT_EQ(failed.routed.load(), 0u);
    EXPECT_EQ(removing.GetSocketDescriptor(), -1);
    // A failed host is neither read nor closed; its two datagrams simply stay in the socket.
    EXPECT_NE(failed.GetSocketDescriptor(), -1);
    EXPECT_EQ(table.slots[1].reactorHold.load(), 0u);
    EXPECT_EQ(table.holdsDropped.load(), 1u);
    EXPECT_EQ(active.lastRelayTick.load(), 1000u);
    EXPECT_EQ(removing.relayTicks.load() + failed.relayTicks.load(), 0u);

    // Exactly 10 have passed since the first poll at 1000, which is not yet enough: the flush
    // needs more than the timeout, so 1011 is the first time that triggers it.
    clock.time = 1010;
    reactor.Pass();
    EXPECT_EQ(active.flushes.load(), 0u);
    EXPECT_EQ(table.workerWakes.load(), 0u);
    EXPECT_EQ(peer.Drain(), 0u);

    clock.time = 1011;
    reactor.Pass();
    EXPECT_EQ(active.flushes.load(), 1u);
    EXPECT_EQ(removing.flushes.load() + failed.flushes.load(), 0u);
    EXPECT_EQ(table.workerWakes.load(), 1u);
    uint32_t received = 0;
    EXPECT_TRUE(PollUntil([&] { return (received += peer.Drain()) == 1; }));
    // Still 1 after the later passes, so the removing slot was not handled a second time.
    EXPECT_EQ(table.holdsDropped.load(), 1u);
}

// Receivers on two loopback addresses stand for two broadcast addresses.
TEST(TransportReactor, BroadcastAnnouncementsGoToEveryAddressOncePerIntervalUntilStopped)
{
    // The second start lies 512 before the 32-bit clock wraps, so start + 999 is 487. The interval
    // test has to work on the unsigned difference, as comparing the times themselves would fail
    // here.
    for (const uint32_t start : {0u, 0xFFFFFE00u})
    {
        SCOPED_TRACE(start);
        LoopbackPeer first("127.0.0.1");
        // Discovery has one port for all its addresses, so the second peer must bind the port the
        // first was given.
        LoopbackPeer second("127.0.0.2", first.GetPort());
        ASSERT_NE(first.GetPort(), 0);
        ASSERT_EQ(second.GetPort(), first.GetPort());

        ManualTransportClock clock{start};
        ReactorTestTable table;
        Reactor reactor(table, ReactorConfig(kPollReactor), clock.Get());
        UdpSocket socket;
        ASSERT_TRUE(socket.EnableBroadcast());
        static const uint8_t kPacket[] = "announcement";
        BroadcastDiscovery discovery;
        discovery.socket = &socket;
        discovery.packet = kPacket;
        discovery.packetLength = sizeof(kPacket);
        discovery.port = htons(first.GetPort());
        discovery.interval = 1000;
        discovery.lastSendTime = start;
        discovery.state.store(kBroadcastRunning);
        const uint32_t addresses[] = {inet_addr("127.0.0.1"), inet_addr("127.0.0.2")};
        reactor.SetBroadcast(&discovery, addresses, 2);

        uint32_t firstCount = 0;
        uint32_t secondCount = 0;
        auto receivedBoth = [&](uint32_t count) {
            // Drain returns only what is new, so the counts add up over calls and `count` is the
            // total since the start.
            return PollUntil([&] {
                firstCount += first.Drain();
                secondCount += second.Drain();
                return firstCount >= count && secondCount >= count;
            });
        };
        // Nothing is due at 999; 1000 sends, and 1500 and 1999 fall within the interval that this
        // send began. The next one is due at 2000.
        for (const uint32_t at : {999u, 1000u, 1500u, 1999u})
        {
            clock.time = start + at;
            reactor.Pass();
        }
        ASSERT_TRUE(receivedBoth(1));
        clock.time = start + 2000;
        reactor.Pass();
        ASSERT_TRUE(receivedBoth(2));

        // An announcement would be due at 3000, but the pass answers the stop by going idle
        // instead of sending, and the pass at 4000 finds nothing running.
        discovery.state.store(kBroadcastStopRequested);
        clock.time = start + 3000;
        reactor.Pass();
        EXPECT_EQ(discovery.state.load(), uint32_t(kBroadcastIdle));
        clock.time = start + 4000;
        reactor.Pass();

        // The last send time is moved to 4000 before the state says running, so the restarted
        // discovery is due at 5000.
        discovery.lastSendTime = clock.time;
        discovery.state.store(kBroadcastRunning);
        clock.time = start + 5000;
        reactor.Pass();
        ASSERT_TRUE(receivedBoth(3));
        // Exact counts catch any extra send: the three are those at 1000, 2000 and 5000.
        EXPECT_EQ(firstCount, 3u);
        EXPECT_EQ(secondCount, 3u);
    }
}

TEST(TransportReactor, TheAnnouncementReachesTheBroadcastAddressOfADummyInterfaceOfTheTestsOwn)
{
    // The namespace change stays in the child, so the other tests keep their network. The child
    // leaves by _exit, which skips the exit handlers and buffered output it inherited from the
    // test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(BroadcastSendInOwnNamespace());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A machine that cannot make the namespace or the interface skips the test, so only a failure
    // after the setup counts against the reactor.
    if (WEXITSTATUS(status) == kNoBroadcastInterface)
        GTEST_SKIP() << "broadcast send not tested: no broadcast interface of the test's own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}
