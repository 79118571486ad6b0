#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

// The relay forwards on its own thread while the hosts run on the test's thread and read the
// relay's counts between steps; stopping it mid-traffic releases what it still holds. Kept small:
// the race detector's run of it must stay short.
TEST(TransportRelayConcurrency, HostsExchangeThroughTheRelayThreadWhileItsCountsAreRead)
{
    LossyUdpRelaySchedule schedule;
    schedule.seed = 59;
    schedule.dropPercent = 5;
    schedule.reorderPercent = 5;
    schedule.duplicatePercent = 2;
    schedule.delayPercent = 10;
    schedule.delayMilliseconds = 20;
    ConnectionConfig config = OneChannel(kQosTypeReliableSequenced);
    config.m_InitialBandwidth = 100000000;
    TransportHostPair hosts(config, &schedule);
    ASSERT_TRUE(hosts.relay->IsRunning());

    constexpr uint32_t kMessages = 300;
    uint32_t queued = 0;
    uint32_t next = 0;
    bool inOrder = true;
    bool countsOnlyGrow = true;
    LossyUdpRelayCounts last;
    for (uint32_t step = 0; step < 20000 && next < kMessages; ++step)
    {
        // One message a step, so that nearly every message has a datagram of its own to lose.
        if (queued < kMessages && queued - next < 50)
        {
            const TransportTestBytes payload = NumberedPayload(queued, 24);
            if (hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size())) == kTransportOk)
                ++queued;
        }
        hosts.Step();
        for (const TransportTestBytes& message : hosts.TakeReceivedByB())
        {
            inOrder = inOrder && PayloadNumber(message) == next;
            ++next;
        }
        const LossyUdpRelayCounts now = hosts.relay->GetCounts(true);
        countsOnlyGrow = countsOnlyGrow && now.received >= last.received && now.forwarded >= last.forwarded;
        last = now;
    }
    EXPECT_EQ(next, kMessages);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(countsOnlyGrow);

    // Stop in mid-traffic, with delayed and reordered datagrams still held: what the relay held
    // goes out, so every datagram it took is accounted for as dropped or forwarded (duplicates
    // once more).
    for (uint32_t i = 0; i < 40; ++i)
    {
        const TransportTestBytes payload = NumberedPayload(kMessages + i, 24);
        hosts.a.Send(hosts.idA, 0, payload.data(), uint32_t(payload.size()));
        hosts.Step();
    }
    hosts.relay->Stop();
    EXPECT_FALSE(hosts.relay->IsRunning());
    for (bool fromA : {true, false})
    {
        const LossyUdpRelayCounts counts = hosts.relay->GetCounts(fromA);
        EXPECT_EQ(counts.forwarded, counts.received - counts.dropped + counts.duplicated) << (fromA ? "A to B" : "B to A");
        EXPECT_EQ(hosts.relay->GetDroppedOrdinals(fromA).size(), counts.dropped);
    }
    EXPECT_GT(hosts.relay->GetCounts(true).dropped, 0u);
}
