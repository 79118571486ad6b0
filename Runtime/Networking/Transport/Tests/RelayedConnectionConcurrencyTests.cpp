#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Runtime/Networking/Transport/Tests/RelayServerStandIn.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

// The lossy relay's thread sits between the client and the relay server: the relay requests, the
// prefixed handshake and the resends of prefixed packets all cross a path that drops, reorders and
// duplicates.
TEST(TransportRelayedConnectionConcurrency, ReliableMessagesThroughALossyPathToTheRelayArriveOnceEach)
{
    RelayedPair pair;
    LossyUdpRelaySchedule schedule;
    schedule.seed = 208;
    schedule.dropPercent = 5;
    schedule.reorderPercent = 5;
    schedule.duplicatePercent = 1;
    LossyUdpRelay lossy(pair.client.GetPort(), pair.relay.port, schedule);
    ASSERT_TRUE(lossy.IsRunning());
    const uint16_t clientId = pair.ConnectClient(lossy.GetPortForA());
    ASSERT_NE(clientId, 0);

    std::vector<RelayedEvent> clientEvents;
    uint16_t listenerId = 0;
    // Relay requests are retried every 5 seconds: 60 seconds of 10 ms steps is ample.
    for (int i = 0; i < 6000 && (listenerId == 0 || !HasRelayedEvent(clientEvents, kTransportEventConnect)); ++i)
    {
        pair.Step(10, true);
        for (const RelayedEvent& event : TakeRelayedEvents(pair.client))
            clientEvents.push_back(event);
        for (const RelayedEvent& event : TakeRelayedEvents(pair.listener))
            if (event.type == kTransportEventConnect)
                listenerId = event.connectionId;
    }
    ASSERT_TRUE(HasRelayedEvent(clientEvents, kTransportEventConnect));
    ASSERT_NE(listenerId, 0);

    constexpr uint32_t kMessages = 300;
    uint32_t sent = 0;
    std::vector<TransportTestBytes> received;
    for (int i = 0; i < 20000 && received.size() < kMessages; ++i)
    {
        // The sent window is bounded: a full one refuses and the message is offered again.
        while (sent < kMessages)
        {
            const TransportTestBytes payload = NumberedPayload(sent, 48);
            if (pair.client.Send(clientId, 0, payload.data(), uint32_t(payload.size())) != kTransportOk)
                break;
            ++sent;
        }
        pair.Step(10, true);
        for (const RelayedEvent& event : TakeRelayedEvents(pair.listener))
            if (event.type == kTransportEventData)
                received.push_back(event.data);
        TakeRelayedEvents(pair.client);
    }
    lossy.Stop();
    // A reliable channel keeps no order: each message once, and whole.
    ASSERT_EQ(received.size(), kMessages);
    std::vector<uint32_t> numbers;
    for (const TransportTestBytes& message : received)
        numbers.push_back(message == NumberedPayload(PayloadNumber(message), 48) ? PayloadNumber(message) : 0xFFFFFFFFu);
    std::sort(numbers.begin(), numbers.end());
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < kMessages; ++i)
        expected.push_back(i);
    EXPECT_EQ(numbers, expected);
    const LossyUdpRelayCounts counts = lossy.GetCounts(true);
    EXPECT_GT(counts.dropped, 0u) << "the seed drops some of the client's packets";
    EXPECT_GT(pair.client.GetConnection(clientId)->GetCounters().resends, 0u);
    EXPECT_EQ(pair.relay.refused, 0u) << "every datagram the lossy path let through named its slots";
}
