/*
 * Drives pairs of in-process hosts over loopback and checks the figures they report:
 * per-connection and per-host traffic totals, the ack buffer count, the peer's address and the
 * remote delay. Most tests start from ConnectedHosts, which finishes the handshake first; the
 * relay case builds its own pair. Time and traffic move on when a test steps the hosts, so figures
 * read between two steps can be compared exactly. Events have to be taken along the way, because
 * taking a disconnect event is what frees the connection's slot. Queries that fail are checked for
 * their outputs as well as for their error code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Host/TransportStatistics.h"
#include "Runtime/Networking/Transport/Tests/HandshakeHosts.h"
#include "Runtime/Networking/Transport/Tests/RelayServerStandIn.h"

namespace
{
// Two hosts with the same configuration, already connected to each other when the constructor
// returns. The constructor uses EXPECT checks because gtest's ASSERT macros return from the
// function, which a constructor does not allow; after a failed handshake the test body therefore
// still runs, with an id left at 0.
struct ConnectedHosts
{
    explicit ConnectedHosts(const ConnectionConfig& config) : hosts(config, config)
    {
        uint8_t error = 0;
        clientId = hosts.client.Connect("127.0.0.1", hosts.server.GetPort(), 0, &error);
        EXPECT_NE(clientId, 0);
        // Bounded, so a handshake that never completes fails the check below instead of hanging.
        // Connect events are consumed here on both sides, which lets tests count later events
        // exactly.
        for (int i = 0; i < 50 && (clientId == 0 || serverId == 0); ++i)
        {
            hosts.Step();
            for (const ReceivedEvent& event : TakeEvents(hosts.server))
                serverId = event.type == kTransportEventConnect ? event.connectionId : serverId;
            for (const ReceivedEvent& event : TakeEvents(hosts.client))
                EXPECT_EQ(event.type, kTransportEventConnect);
        }
        EXPECT_NE(serverId, 0);
    }

    HandshakeHosts hosts;
    uint16_t clientId = 0;
    uint16_t serverId = 0;
};

// Compares field by field, so a failure names the total that differs.
void ExpectSameTotals(const HostStatistics& a, const HostStatistics& b)
{
    EXPECT_EQ(a.packets, b.packets);
    EXPECT_EQ(a.messages, b.messages);
    EXPECT_EQ(a.userBytes, b.userBytes);
    EXPECT_EQ(a.systemBytes, b.systemBytes);
    EXPECT_EQ(a.fullBytes, b.fullBytes);
}
}

// Follows one session from sending to disconnect, then a second one, to show that connection
// figures end with the slot while host totals carry on.
TEST(TransportStatistics, AConnectionCountsWhatItSentAndItsHostKeepsTheEndedSession)
{
    ConnectedHosts pair(OneChannel(kQosTypeReliable));
    NetworkHost& client = pair.hosts.client;
    const TransportTestBytes payload = NumberedPayload(7, 100);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(client.Send(pair.clientId, 0, payload.data(), uint32_t(payload.size())), kTransportOk);

    // In flight until the server's acknowledgement comes back.
    pair.hosts.Step(2, false);
    // Preset to a value the call must overwrite, so the kTransportOk check proves that the error
    // was written on success too.
    uint8_t error = 0xFF;
    EXPECT_GE(client.GetAckBufferCount(pair.clientId, &error), 1u);
    EXPECT_EQ(error, kTransportOk);
    pair.hosts.Step(20);
    const std::vector<ReceivedEvent> delivered = TakeEvents(pair.hosts.server);
    // Ten sends give exactly ten events: the connect event was already taken by ConnectedHosts.
    EXPECT_EQ(delivered.size(), 10u);
    EXPECT_EQ(client.GetAckBufferCount(pair.clientId, &error), 0u);

    ConnectionStatistics sent;
    ASSERT_EQ(client.GetConnectionStatistics(pair.clientId, &sent), kTransportOk);
    EXPECT_EQ(sent.messages, 10u);
    EXPECT_EQ(sent.userBytes, 1000u);
    EXPECT_GE(sent.packets, 1u);
    EXPECT_GT(sent.systemBytes, sent.userBytes) << "headers and length fields on top";
    // 20 bytes of IPv4 header and 8 of UDP for each packet: 3 packets would add 84 bytes to
    // systemBytes.
    EXPECT_EQ(sent.fullBytes, sent.systemBytes + 28u * sent.packets) << "IPv4 and UDP headers per packet";
    EXPECT_GE(sent.allowedBandwidth, 150000u);

    ConnectionStatistics received;
    ASSERT_EQ(pair.hosts.server.GetConnectionStatistics(pair.serverId, &received), kTransportOk);
    EXPECT_GE(received.expectedPackets, sent.packets) << "the client's pings count too";
    EXPECT_EQ(received.lostPackets, 0u);

    // With a single session so far, the host's totals must equal that connection's. The copy is
    // compared again after the disconnect, with no step in between that could send more packets.
    const HostStatistics before = client.GetHostStatistics();
    EXPECT_EQ(before.packets, sent.packets);
    EXPECT_EQ(before.messages, sent.messages);
    EXPECT_EQ(before.userBytes, sent.userBytes);
    EXPECT_EQ(before.systemBytes, sent.systemBytes);
    EXPECT_EQ(before.fullBytes, sent.fullBytes);

    // Taking the disconnect event frees the slot: the connection has no figures any more, its
    // host still counts them.
    ASSERT_EQ(client.Disconnect(pair.clientId), kTransportOk);
    const std::vector<ReceivedEvent> events = TakeEvents(client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventDisconnect);
    ConnectionStatistics gone;
    EXPECT_EQ(client.GetConnectionStatistics(pair.clientId, &gone), kTransportWrongConnection);
    EXPECT_EQ(gone.messages, 0u);
    ExpectSameTotals(client.GetHostStatistics(), before);

    // A second session adds to the totals.
    const uint16_t again = client.Connect("127.0.0.1", pair.hosts.server.GetPort(), 0, &error);
    ASSERT_NE(again, 0);
    // The server's queue is drained as well, since events of the first session may still be
    // waiting there.
    for (int i = 0; i < 50 && client.GetConnection(again)->GetState() != kConnectionConnected; ++i)
    {
        pair.hosts.Step();
        TakeEvents(client);
        TakeEvents(pair.hosts.server);
    }
    ASSERT_EQ(client.Send(again, 0, payload.data(), uint32_t(payload.size())), kTransportOk);
    pair.hosts.Step(5);
    // 10 messages of the first session plus 1 of the second, and 1000 + 100 user bytes.
    EXPECT_EQ(client.GetHostStatistics().messages, 11u);
    EXPECT_EQ(client.GetHostStatistics().userBytes, 1100u);
}

TEST(TransportStatistics, ConnectionFiguresNeedAConnectedConnection)
{
    ConnectedHosts pair(OneChannel(kQosTypeReliable));
    NetworkHost& client = pair.hosts.client;
    uint8_t error = 0;
    // Slot 3 is free; slot 2 is connecting to a port where nobody answers.
    const uint16_t connecting = client.Connect("127.0.0.1", 9, 0, &error);
    // The pair's own connection holds slot 1, so the next one gets 2; the id list below relies on
    // this to call slot 3 free.
    ASSERT_EQ(connecting, 2);
    ASSERT_EQ(client.GetConnection(connecting)->GetState(), uint32_t(kConnectionConnecting));
    // Id 0, a free slot, a slot still in its handshake, the connection count used as an id, and
    // the largest 16-bit value.
    const uint16_t ids[] = {0, 3, connecting, client.GetConnectionCount(), 0xFFFF};
    for (uint16_t id : ids)
    {
        SCOPED_TRACE(id);
        ConnectionStatistics statistics;
        // Stale on purpose: reading 0 afterwards shows that a failed query clears the output. The
        // address and port below are seeded for the same reason.
        statistics.messages = 99;
        EXPECT_EQ(client.GetConnectionStatistics(id, &statistics), kTransportWrongConnection);
        EXPECT_EQ(statistics.messages, 0u);
        error = 0;
        EXPECT_EQ(client.GetAckBufferCount(id, &error), 0u);
        EXPECT_EQ(error, kTransportWrongConnection);
        error = 0;
        EXPECT_EQ(client.GetRemoteDelayTime(id, 0, &error), 0u);
        EXPECT_EQ(error, kTransportWrongConnection);
        char address[64] = "stale";
        uint16_t port = 1;
        uint64_t networkId = 1;
        uint16_t nodeId = 1;
        EXPECT_EQ(client.GetConnectionInfo(id, address, sizeof(address), &port, &networkId, &nodeId), kTransportWrongConnection);
        EXPECT_STREQ(address, "");
        EXPECT_EQ(port, 0);
    }
}

// The count is 0 here just as for an empty ack buffer, so only the error code tells the two cases
// apart.
TEST(TransportStatistics, AConnectionWithoutReliableChannelsHasNoAckBuffer)
{
    ConnectedHosts pair(OneChannel(kQosTypeUnreliable));
    LogCapture capture;
    uint8_t error = 0;
    EXPECT_EQ(pair.hosts.client.GetAckBufferCount(pair.clientId, &error), 0u);
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_TRUE(capture.Contains("This connection has not got reliable channels"));
}

TEST(TransportStatistics, ConnectionInfoNamesThePeerOrTheRelayWithItsIds)
{
    ConnectedHosts pair(OneChannel(kQosTypeReliable));
    char address[64] = {};
    uint16_t port = 0;
    // Seeded with 1 so that the zeros expected of a direct connection must come from the call.
    uint64_t networkId = 1;
    uint16_t nodeId = 1;
    ASSERT_EQ(pair.hosts.client.GetConnectionInfo(pair.clientId, address, sizeof(address), &port, &networkId, &nodeId), kTransportOk);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, pair.hosts.server.GetPort());
    EXPECT_EQ(networkId, 0u);
    EXPECT_EQ(nodeId, 0);
    ASSERT_EQ(pair.hosts.server.GetConnectionInfo(pair.serverId, address, sizeof(address), &port, &networkId, &nodeId), kTransportOk);
    EXPECT_EQ(port, pair.hosts.client.GetPort());

    RelayedPair relayed;
    const uint16_t id = relayed.ConnectClient();
    for (int i = 0; i < 50 && relayed.client.GetConnection(id)->GetState() != kConnectionConnected; ++i)
    {
        relayed.Step();
        TakeRelayedEvents(relayed.client);
        TakeRelayedEvents(relayed.listener);
    }
    ASSERT_EQ(relayed.client.GetConnectionInfo(id, address, sizeof(address), &port, &networkId, &nodeId), kTransportOk);
    EXPECT_STREQ(address, "127.0.0.1");
    // Through a relay, the address and port are those of the relay, not of the listening host; the
    // network and node ids identify the peer's side.
    EXPECT_EQ(port, relayed.relay.port);
    EXPECT_EQ(networkId, kRelayedNetworkId);
    EXPECT_EQ(nodeId, 2) << "the node id the connection was given";
}

TEST(TransportStatistics, TheRemoteDelayIsTheTimeSinceThePeersClockShowedTheStamp)
{
    ConnectionConfig config = OneChannel(kQosTypeReliable);
    config.m_PingTimeout = 100;
    ConnectedHosts pair(config);
    NetworkHost& client = pair.hosts.client;
    uint8_t error = 0;
    // Connected by the handshake, before a ping echoed one of the client's.
    ASSERT_FALSE(client.GetConnection(pair.clientId)->HasMeasuredRoundTrip());
    // Being connected is not enough: until a round trip is measured the query returns 0 with
    // kTransportWrongOperation.
    EXPECT_EQ(client.GetRemoteDelayTime(pair.clientId, 0, &error), 0u);
    EXPECT_EQ(error, kTransportWrongOperation);
    // Both hosts run on one clock and loopback takes no time on it: the peer's clock is ours.
    for (int i = 0; i < 1000 && !client.GetConnection(pair.clientId)->HasMeasuredRoundTrip(); ++i)
        pair.hosts.Step();
    ASSERT_TRUE(client.GetConnection(pair.clientId)->HasMeasuredRoundTrip());
    pair.hosts.Step(300);
    const uint32_t now = pair.hosts.clock.time;
    // A stamp 100 behind the shared clock should give a delay of 100; the checks allow 2 either
    // way for the estimate.
    const uint32_t delay = client.GetRemoteDelayTime(pair.clientId, now - 100, &error);
    EXPECT_EQ(error, kTransportOk);
    EXPECT_GE(delay, 98u);
    EXPECT_LE(delay, 102u);
    // An unsigned subtraction would wrap to a huge delay for a stamp 50 ahead; the result is held
    // at 0, and kTransportOk marks it as a valid answer.
    EXPECT_EQ(client.GetRemoteDelayTime(pair.clientId, now + 50, &error), 0u) << "a stamp the peer's clock has not reached";
    EXPECT_EQ(error, kTransportOk);
}
