#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Tests/RelayServerStandIn.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

// Follows one connection from the relay request to the release of its last record. `refused`
// staying 0 shows that each prefixed datagram named slots the relay knew and came from the address
// owning the first one.
TEST(TransportRelayedConnection, ConnectsCarriesMessagesBothWaysAndDisconnectsThroughTheRelayOnly)
{
    RelayedPair pair;
    const uint16_t clientId = pair.ConnectClient();
    ASSERT_NE(clientId, 0);
    std::vector<RelayedEvent> clientEvents;
    std::vector<RelayedEvent> listenerEvents;
    // The two connect events need not fall in the same step, so both lists are kept until each
    // holds one.
    for (int i = 0; i < 50 && !(HasRelayedEvent(clientEvents, kTransportEventConnect) && HasRelayedEvent(listenerEvents, kTransportEventConnect)); ++i)
    {
        pair.Step();
        for (const RelayedEvent& event : TakeRelayedEvents(pair.client))
            clientEvents.push_back(event);
        for (const RelayedEvent& event : TakeRelayedEvents(pair.listener))
            listenerEvents.push_back(event);
    }
    ASSERT_TRUE(HasRelayedEvent(clientEvents, kTransportEventConnect));
    ASSERT_TRUE(HasRelayedEvent(listenerEvents, kTransportEventConnect));
    // The listener's id for the connection is its own and may differ from the client's, so it is
    // taken from the event.
    const uint16_t listenerId = listenerEvents[0].connectionId;

    // One relay request named the connection; the relay's slots are kept on both ends crosswise.
    ASSERT_EQ(pair.relay.connectionRequests.size(), 1u);
    EXPECT_EQ(pair.relay.connectionRequests[0].senderConnectionId, clientId);
    EXPECT_EQ(pair.relay.connectionRequests[0].networkId, kRelayedNetworkId);
    EXPECT_EQ(pair.relay.connectionRequests[0].sourceId, 22u);
    EXPECT_EQ(pair.relay.connectionRequests[0].nodeId, 2);
    Connection& client = *pair.client.GetConnection(clientId);
    Connection& listener = *pair.listener.GetConnection(listenerId);
    EXPECT_EQ(client.GetRelayState(), uint8_t(kConnectionRelayConnected));
    EXPECT_EQ(listener.GetRelayState(), uint8_t(kConnectionRelayConnected));
    // The listener registered first and holds slot 40, and the client's connection got 41. The
    // client therefore has 41 as its own and 40 as its peer's, and the listener the reverse.
    EXPECT_EQ(client.GetPeerRelaySlot(), pair.listener.GetRelayRegistration().GetRelaySlot());
    EXPECT_EQ(listener.GetOwnRelaySlot(), client.GetPeerRelaySlot());
    EXPECT_EQ(listener.GetPeerRelaySlot(), client.GetOwnRelaySlot());
    EXPECT_EQ(listener.GetRelayNetworkId(), kRelayedNetworkId);
    // The listener's peer is the relay, not the client's socket.
    const HostAddress relayAddress(pair.relay.port);
    ASSERT_EQ(listener.GetPeerAddressLength(), relayAddress.length);
    EXPECT_EQ(memcmp(listener.GetPeerAddress(), relayAddress.bytes, relayAddress.length), 0);

    // The request the listener got is type 2 with the requester's slot first.
    bool sawRelayedRequest = false;
    for (const TransportTestBytes& datagram : pair.relay.forwarded)
    {
        ConnectRequestPacket request;
        // The type is the third byte, so the size is tested before it is read. `forwarded` holds
        // datagrams with the prefix already removed, which puts the packet's own header at the
        // start.
        if (datagram.size() >= 3 && datagram[2] == kSystemRelayedConnectRequest && ReadConnectRequest(datagram.data(), datagram.size(), &request))
        {
            sawRelayedRequest = true;
            EXPECT_EQ(datagram.size(), kRelayedConnectRequestSize);
            EXPECT_EQ(request.senderRelaySlot, client.GetOwnRelaySlot());
            EXPECT_EQ(request.peerRelaySlot, client.GetPeerRelaySlot());
            EXPECT_EQ(request.networkId, kRelayedNetworkId);
        }
    }
    EXPECT_TRUE(sawRelayedRequest);

    // Small reliable messages each way, and one that fills whole packets with the prefix in front.
    for (uint32_t i = 0; i < 20; ++i)
    {
        // The two directions use separate number ranges, 0 to 19 and 1000 to 1019, so a message
        // turning up at the wrong end can't compare equal.
        const TransportTestBytes up = NumberedPayload(i, 40);
        const TransportTestBytes down = NumberedPayload(1000 + i, 60);
        ASSERT_EQ(pair.client.Send(clientId, 0, up.data(), uint32_t(up.size())), kTransportOk);
        ASSERT_EQ(pair.listener.Send(listenerId, 0, down.data(), uint32_t(down.size())), kTransportOk);
    }
    // Channel 1 is the fragmented one in `RelayTestConfig`; 6000 bytes need it because the message
    // is spread over several packets. It brings the listener's expected total to 21.
    const TransportTestBytes large = NumberedPayload(77, 6000);
    ASSERT_EQ(pair.client.Send(clientId, 1, large.data(), uint32_t(large.size())), kTransportOk);
    std::vector<TransportTestBytes> up;
    std::vector<TransportTestBytes> down;
    for (int i = 0; i < 200 && (up.size() < 21 || down.size() < 20); ++i)
    {
        pair.Step();
        for (const RelayedEvent& event : TakeRelayedEvents(pair.listener))
            if (event.type == kTransportEventData)
                up.push_back(event.data);
        for (const RelayedEvent& event : TakeRelayedEvents(pair.client))
            if (event.type == kTransportEventData)
                down.push_back(event.data);
    }
    ASSERT_EQ(up.size(), 21u);
    ASSERT_EQ(down.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i)
    {
        EXPECT_EQ(up[i], NumberedPayload(i, 40));
        EXPECT_EQ(down[i], NumberedPayload(1000 + i, 60));
    }
    EXPECT_EQ(up[20], large);
    EXPECT_EQ(pair.relay.refused, 0u) << "every packet of both ends named its own slot and its peer's";
    // The recorded datagrams lack their prefix, so its size is added back to get what the sender
    // really put on the wire.
    for (const TransportTestBytes& datagram : pair.relay.forwarded)
        EXPECT_LE(datagram.size() + kRelayPrefixSize, size_t(RelayTestConfig().m_PacketSize)) << "the prefix is inside the packet size";

    // The disconnect goes through the relay too.
    ASSERT_EQ(pair.client.Disconnect(clientId), kTransportOk);
    std::vector<RelayedEvent> closing;
    for (int i = 0; i < 10 && !HasRelayedEvent(closing, kTransportEventDisconnect); ++i)
    {
        pair.Step();
        for (const RelayedEvent& event : TakeRelayedEvents(pair.listener))
            closing.push_back(event);
    }
    EXPECT_TRUE(HasRelayedEvent(closing, kTransportEventDisconnect, kTransportOk));
    // The closing loop empties only the listener's events. The client's are taken here, so both
    // queues have been drained before the records in use are compared with 0.
    TakeRelayedEvents(pair.client);
    EXPECT_EQ(pair.listener.GetConnection(listenerId)->GetState(), uint32_t(kConnectionFree));
    EXPECT_EQ(pair.listener.GetRecordsInUse(), 0u);
    EXPECT_EQ(pair.client.GetRecordsInUse(), 0u);
}

// Covers both ways the relay can fail a connection. In each the client gets a disconnect event
// with `kTransportTimeout`, never a connect event, and the listener is never contacted.
TEST(TransportRelayedConnection, TheRelaysRefusalOrSilenceFailsTheConnectionWithTimeout)
{
    struct Case
    {
        const char* name;
        bool answers;
        uint8_t answerError;
        uint32_t expectedRequests;
        const char* line;
    };
    // An error answer ends the attempt after a single request. The text expected for silence stops
    // after the address, because the relay's port is chosen by the system and differs between
    // runs.
    const Case cases[] = {
        {"error answer", true, 3, 1, "Error: relay connection request for connection {1} failed with error code {3}\n"},
        // MaxConnectionAttempt 10: nine requests, the tenth expiry fails.
        {"silence", false, 0, 9, "Log: cannot connect to relay server after 10 attempt to address {127.0.0.1:"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RelayedPair pair;
        const uint32_t registrationRequests = pair.relay.requests;
        // Changed only after the pair is built, since the listener's registration needs a normal
        // answer.
        pair.relay.answers = c.answers;
        pair.relay.answerError = c.answerError;
        ConsoleCapture console;
        const uint16_t id = pair.ConnectClient();
        ASSERT_NE(id, 0);
        std::vector<RelayedEvent> events;
        // 5-second retries: 60 seconds covers ten attempts.
        for (int i = 0; i < 600 && !HasRelayedEvent(events, kTransportEventDisconnect, kTransportTimeout); ++i)
        {
            pair.Step(100);
            for (const RelayedEvent& event : TakeRelayedEvents(pair.client))
                events.push_back(event);
        }
        EXPECT_TRUE(HasRelayedEvent(events, kTransportEventDisconnect, kTransportTimeout));
        EXPECT_FALSE(HasRelayedEvent(events, kTransportEventConnect));
        EXPECT_EQ(pair.relay.requests - registrationRequests, c.expectedRequests);
        EXPECT_NE(console.Text().find(c.line), std::string::npos) << console.Text();
        EXPECT_EQ(pair.client.GetConnection(id)->GetCounters().connectRequestsSent, 0u) << "no connect request before the relay gave a slot";
    }
}

// Keeps the real relay silent so the connection stays in `kConnectionRelayReaching`, where an
// answer could still move it. Anything that changes its state must therefore come from the forged
// packets.
TEST(TransportRelayedConnection, AnswersFromAnotherSourceOrForAnUnknownConnectionAreDropped)
{
    RelayedPair pair;
    pair.relay.answers = false;
    const uint16_t id = pair.ConnectClient();
    pair.Step();
    ASSERT_EQ(pair.relay.connectionRequests.size(), 1u);
    Connection& connection = *pair.client.GetConnection(id);

    UdpSocket stranger;
    ASSERT_TRUE(stranger.Bind("127.0.0.1", 0));
    RelayConnectResponsePacket forged;
    // The id belongs to a live connection, so the packet gets past the id check and is dropped for
    // its source alone.
    forged.connectionId = id;
    forged.slotA = 5;
    forged.slotB = 6;
    pair.relay.SendFrom(stranger, forged, pair.client.GetPort());
    pair.client.Update();
    EXPECT_EQ(pair.client.GetCounters().wrongSource, 1u);
    EXPECT_EQ(connection.GetRelayState(), uint8_t(kConnectionRelayReaching));

    ConsoleCapture console;
    RelayConnectResponsePacket outOfRange = forged;
    // The connection count is itself the first id outside the allowed range, which makes this the
    // closest value that must be refused.
    outOfRange.connectionId = pair.client.GetConnectionCount();
    // Refused for its id before any source is compared.
    pair.relay.SendFrom(stranger, outOfRange, pair.client.GetPort());
    pair.client.Update();
    EXPECT_NE(console.Text().find("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n"), std::string::npos);
    EXPECT_EQ(connection.GetRelayState(), uint8_t(kConnectionRelayReaching));
    EXPECT_EQ(connection.GetState(), uint32_t(kConnectionConnecting));
}

// The client must learn the reason, not just time out: its only event is a disconnect carrying
// `kTransportConfigurationMismatch`. The refusal crosses the relay like any other prefixed
// datagram, hence the check that the relay refused none.
TEST(TransportRelayedConnection, ARefusedRelayedRequestComesBackThroughTheRelayToTheRequester)
{
    // The listener's channels differ, so its configuration hash does.
    ConnectionConfig other = RelayTestConfig();
    other.AddChannel(kQosTypeUnreliable);
    RelayedPair pair(other);
    ConsoleCapture console;
    const uint16_t id = pair.ConnectClient();
    std::vector<RelayedEvent> events;
    for (int i = 0; i < 20 && events.empty(); ++i)
    {
        pair.Step();
        // Assigning instead of appending loses nothing, because the loop stops at the first list
        // that isn't empty.
        events = TakeRelayedEvents(pair.client);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventDisconnect);
    EXPECT_EQ(events[0].connectionId, id);
    EXPECT_EQ(events[0].error, kTransportConfigurationMismatch);
    EXPECT_NE(console.Text().find("Log: Channel configuration mismatch\n"), std::string::npos);
    EXPECT_EQ(pair.relay.refused, 0u);
    EXPECT_EQ(pair.listener.GetCounters().refusedConnects, 1u);
}

// The connection's own bandwidth and peak factor replace the configured ones only when both are
// given. Each case checks the values right after the connect call, then again once the handshake
// is over.
TEST(TransportRelayedConnection, ThePeersOwnBandwidthRestartsTheConnectionsPacingWithoutAWarning)
{
    struct Case
    {
        const char* name;
        uint32_t bandwidth;
        float peakFactor;
        uint32_t maxRate;
        // The rate times the peak factor, with factors below 1 raised to 1: 50,000 times 3.0 gives
        // 150,000, and 50,000 times 0.5 still gives 50,000. In the capped case the value is one
        // above the rate, because 0xFFFFFFF doesn't fit a float exactly and rounds up to
        // 0x10000000.
        uint32_t burstCap;
        // The smaller of the earlier budget, 300,000, and the new rate. A rate of 50,000 cuts it
        // to 50,000, while the capped high rate leaves 300,000 untouched.
        int32_t budget;
    };
    // RelayTestConfig keeps the defaults: 150,000 bytes per second, peak factor 2.0. A restart
    // without its warning keeps the claimed slot's budget up to the new rate.
    const Case cases[] = {
        {"no bandwidth keeps the configuration's", 0, 3.0f, 150000, 300000, 300000},
        {"no peak factor keeps the configuration's", 50000, 0.0f, 150000, 300000, 300000},
        {"both given", 50000, 3.0f, 50000, 150000, 50000},
        {"a factor below 1 counts as 1", 50000, 0.5f, 50000, 50000, 50000},
        {"a factor that is not a number restarts too and counts as 1", 50000, std::numeric_limits<float>::quiet_NaN(), 50000, 50000, 50000},
        {"a rate too high is capped silently", 0x10000000, 1.0f, 0xFFFFFFF, 0x10000000, 300000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RelayedPair pair;
        // Both captures start after the pair is built, so output from setting up the hosts and
        // registering the listener doesn't count against the silence expected below.
        ConsoleCapture console;
        LogCapture log;
        const uint16_t id = pair.ConnectClient(0, c.bandwidth, c.peakFactor);
        ASSERT_NE(id, 0);
        // A reference into the live connection, so the checks after the handshake see its current
        // values and not a copy from before.
        const BandwidthControl& bandwidth = pair.client.GetConnection(id)->GetBandwidth();
        EXPECT_EQ(bandwidth.GetMaxRate(), c.maxRate);
        // The allowed rate starts at the maximum. It is compared only here, before any step has
        // run, since it may move once pings are exchanged.
        EXPECT_EQ(bandwidth.GetAllowedRate(), c.maxRate);
        EXPECT_EQ(bandwidth.GetBurstCap(), c.burstCap);
        EXPECT_EQ(bandwidth.GetBudget(), c.budget);
        EXPECT_EQ(log.Messages().size(), 0u);
        EXPECT_EQ(console.Text().find("initial bandwidth is to high"), std::string::npos);

        // The handshake through the relay starts nothing again: pings only move the allowed rate.
        std::vector<RelayedEvent> events;
        for (int i = 0; i < 50 && !HasRelayedEvent(events, kTransportEventConnect); ++i)
        {
            pair.Step();
            for (const RelayedEvent& event : TakeRelayedEvents(pair.client))
                events.push_back(event);
        }
        ASSERT_TRUE(HasRelayedEvent(events, kTransportEventConnect));
        EXPECT_EQ(bandwidth.GetMaxRate(), c.maxRate);
        EXPECT_EQ(bandwidth.GetBurstCap(), c.burstCap);
    }
}
