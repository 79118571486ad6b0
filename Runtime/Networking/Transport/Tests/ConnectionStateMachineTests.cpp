/*
 * Drives network hosts over loopback UDP through the life of a connection: connecting, messages,
 * disconnects, refusals, time-outs and a path that loses packets. Hosts run on a manual clock that
 * the step helpers move on, so a time-out is reached by counting steps and not by waiting. Tests
 * step the hosts, take the queued events and compare them with slot states, counters and log
 * lines. RawPeer writes and reads system packets by hand where a test needs bytes of its own
 * choosing, and RawServedClient puts a connected client opposite such a peer. When events are
 * taken matters, because a connection stays in its pending or failing state until its event has
 * been received.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <sys/socket.h>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Tests/HandshakeHosts.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

namespace
{
// Counts from id 1, since the tests treat id 0 as no connection. Any state but free counts as
// used, so attempts still under way and failing connections are included.
uint32_t SlotsInUse(NetworkHost& host)
{
    uint32_t used = 0;
    for (uint16_t id = 1; id < host.GetConnectionCount(); ++id)
        used += host.GetConnection(id)->GetState() != kConnectionFree ? 1 : 0;
    return used;
}

// The step counts of the tests are chosen around these two values: 399 steps are one short of two
// connect time-outs, and 400 steps of silence stay below the disconnect time-out. Changing either
// value means going through those counts.
ConnectionConfig HandshakeConfig()
{
    ConnectionConfig config = OneChannel(kQosTypeReliable);
    config.m_ConnectTimeout = 200;
    config.m_DisconnectTimeout = 500;
    return config;
}

// A raw peer that speaks the system packets by hand.
struct RawPeer
{
    RawPeer() { EXPECT_TRUE(socket.Bind("127.0.0.1", 0)); }
    // The socket is bound to port 0, so the port it really got is known only from its descriptor.
    uint16_t Port() { return uint16_t(GetSocketPort(socket.GetDescriptor())); }
    void SendTo(uint16_t port, const uint8_t* bytes, size_t length)
    {
        const HostAddress to(port);
        socket.SendTo(bytes, length, to.bytes, to.length);
    }
    // Reads until ReceiveFrom gives 0 or less, which relies on a socket that does not block. The
    // address length is passed by pointer and therefore set again for each datagram.
    std::vector<TransportTestBytes> Take()
    {
        std::vector<TransportTestBytes> datagrams;
        uint8_t buffer[2048];
        for (;;)
        {
            uint8_t address[kSocketAddressBufferSize];
            uint32_t addressLength = sizeof(address);
            const int received = socket.ReceiveFrom(buffer, sizeof(buffer), address, &addressLength);
            if (received <= 0)
                return datagrams;
            datagrams.emplace_back(buffer, buffer + received);
        }
    }
    UdpSocket socket;
};

// The caller supplies the configuration hash, because a server refuses a request whose hash
// differs from its own. The buffer must have room for kRelayedConnectRequestSize bytes, and the
// result is the number of bytes to send.
size_t ConnectRequestBytes(uint8_t* out, uint16_t senderId, uint16_t session, uint32_t hash)
{
    ConnectRequestPacket request;
    request.header.type = kSystemConnectRequest;
    request.header.packetId = 77;
    request.header.senderSession = session;
    request.header.senderConnectionId = senderId;
    return WriteConnectRequest(out, kRelayedConnectRequestSize, request, hash);
}

// Compiles a topology from the config and takes the hash for connection 1, so that a request
// written by hand passes the check of a server built from the same config.
uint32_t DefaultHash(const ConnectionConfig& config)
{
    return CompileHostTopology(HostTopology(config, 4)).GetConfigForConnection(1).GetHashValue();
}
}

TEST(TransportConnectionStateMachine, ConnectExchangeAndDisconnectGiveTheirEventsOnBothEnds)
{
    HandshakeHosts hosts(HandshakeConfig(), HandshakeConfig());
    // Preset to a value other than kTransportOk, so that the check below shows Connect wrote it.
    uint8_t error = 0xFF;
    const uint16_t clientId = hosts.client.Connect("127.0.0.1", hosts.server.GetPort(), 0, &error);
    ASSERT_NE(clientId, 0);
    EXPECT_EQ(error, kTransportOk);
    // Connect returns with a claimed slot while the attempt is still open. The exchange with the
    // server completes in the steps that follow.
    EXPECT_EQ(hosts.client.GetConnection(clientId)->GetState(), uint32_t(kConnectionConnecting));
    hosts.Step(5);

    const std::vector<ReceivedEvent> serverEvents = TakeEvents(hosts.server);
    const std::vector<ReceivedEvent> clientEvents = TakeEvents(hosts.client);
    ASSERT_EQ(serverEvents.size(), 1u);
    ASSERT_EQ(clientEvents.size(), 1u);
    EXPECT_EQ(serverEvents[0].type, kTransportEventConnect);
    EXPECT_EQ(clientEvents[0].type, kTransportEventConnect);
    EXPECT_EQ(clientEvents[0].connectionId, clientId);
    const uint16_t serverId = serverEvents[0].connectionId;
    // The server's connection counts as connected only because its connect event has been taken
    // above. Until then it would still be in the pending state.
    EXPECT_EQ(hosts.server.GetConnection(serverId)->GetState(), uint32_t(kConnectionConnected));
    // Each end numbers its connections by itself, so the client has to learn the server's id from
    // the handshake to address its packets.
    EXPECT_EQ(hosts.client.GetConnection(clientId)->GetPeerConnectionId(), serverId);

    // Messages both ways.
    const TransportTestBytes ping = NumberedPayload(1, 100);
    const TransportTestBytes pong = NumberedPayload(2, 300);
    ASSERT_EQ(hosts.client.Send(clientId, 0, ping.data(), uint32_t(ping.size())), kTransportOk);
    ASSERT_EQ(hosts.server.Send(serverId, 0, pong.data(), uint32_t(pong.size())), kTransportOk);
    hosts.Step(5);
    std::vector<ReceivedEvent> atServer = TakeEvents(hosts.server);
    std::vector<ReceivedEvent> atClient = TakeEvents(hosts.client);
    ASSERT_EQ(atServer.size(), 1u);
    ASSERT_EQ(atClient.size(), 1u);
    EXPECT_EQ(atServer[0].type, kTransportEventData);
    EXPECT_EQ(atServer[0].data, ping);
    EXPECT_EQ(atClient[0].data, pong);

    // A buffer too small keeps the message for the next call.
    ASSERT_EQ(hosts.client.Send(clientId, 0, pong.data(), uint32_t(pong.size())), kTransportOk);
    hosts.Step(5);
    uint8_t small[50];
    uint16_t connectionId = 0;
    uint8_t channelId = 0;
    uint32_t size = 0;
    error = kTransportBadMessage; // preset: reported and reset
    EXPECT_EQ(hosts.server.Receive(&connectionId, &channelId, small, sizeof(small), &size, &error), kTransportEventData);
    EXPECT_EQ(error, kTransportMessageTooLong);
    // The size is the 300 bytes the message needs, not the 50 that were offered, so a caller can
    // come back with a buffer that fits.
    EXPECT_EQ(size, pong.size());
    atServer = TakeEvents(hosts.server);
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_EQ(atServer[0].data, pong);

    // The client disconnects: its own event at once, the server's when the packet arrives.
    EXPECT_EQ(hosts.client.Disconnect(clientId), kTransportOk);
    atClient = TakeEvents(hosts.client);
    ASSERT_EQ(atClient.size(), 1u);
    EXPECT_EQ(atClient[0].type, kTransportEventDisconnect);
    EXPECT_EQ(atClient[0].error, kTransportOk);
    // The client's event needed no step, but the server learns of the disconnect only from a
    // packet, which takes updates on both hosts.
    hosts.Step(3);
    atServer = TakeEvents(hosts.server);
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_EQ(atServer[0].type, kTransportEventDisconnect);
    EXPECT_EQ(atServer[0].connectionId, serverId);
    EXPECT_EQ(atServer[0].error, kTransportOk);
    // Counted after TakeEvents on purpose: a connection closed by its peer keeps its slot until
    // the disconnect event has been received.
    EXPECT_EQ(SlotsInUse(hosts.server), 0u);
    EXPECT_EQ(SlotsInUse(hosts.client), 0u);
    // The old id is refused as a wrong connection as long as its slot is free. It becomes valid
    // again as soon as a new connect claims the slot, as the next lines show.
    EXPECT_EQ(hosts.client.Send(clientId, 0, ping.data(), uint32_t(ping.size())), kTransportWrongConnection);
    EXPECT_EQ(hosts.client.Disconnect(clientId), kTransportWrongConnection);

    // The freed slot is claimed again by the next connect.
    EXPECT_EQ(hosts.client.Connect("127.0.0.1", hosts.server.GetPort(), 0, &error), clientId);
    hosts.Step(5);
    EXPECT_EQ(TakeEvents(hosts.client).size(), 1u);
    EXPECT_EQ(TakeEvents(hosts.server).size(), 1u);
    // A full round of connect, messages, disconnect and reconnect must leave no event record
    // behind on either end.
    EXPECT_EQ(hosts.client.GetRecordsInUse(), 0u);
    EXPECT_EQ(hosts.server.GetRecordsInUse(), 0u);
}

TEST(TransportConnectionStateMachine, AConfigurationHashMismatchIsRefusedWith10BeforeASlotIsTaken)
{
    ConnectionConfig other = HandshakeConfig();
    // One more channel on the server's side alone is enough to change its hash.
    other.AddChannel(kQosTypeUnreliable);
    HandshakeHosts hosts(HandshakeConfig(), other);
    ConsoleCapture console;
    uint8_t error = 0;
    const uint16_t clientId = hosts.client.Connect("127.0.0.1", hosts.server.GetPort(), 0, &error);
    ASSERT_NE(clientId, 0);
    hosts.Step(5);
    // The refusal comes before any slot is claimed, so the server has no event to report and only
    // its counter shows that something happened.
    EXPECT_EQ(SlotsInUse(hosts.server), 0u);
    EXPECT_EQ(hosts.server.GetCounters().refusedConnects, 1u);
    EXPECT_TRUE(TakeEvents(hosts.server).empty());
    // The client never got as far as a connect event, so the disconnect with the mismatch error is
    // the only event of the attempt.
    const std::vector<ReceivedEvent> events = TakeEvents(hosts.client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventDisconnect);
    EXPECT_EQ(events[0].error, kTransportConfigurationMismatch);
    EXPECT_NE(console.Text().find("Log: Channel configuration mismatch\n"), std::string::npos);
}

TEST(TransportConnectionStateMachine, AnUnknownVersionIsRefusedWith9AndAClientFallsBackToRevision0ThenFails)
{
    const ConnectionConfig config = HandshakeConfig();
    HandshakeHosts hosts(config, config);
    RawPeer raw;

    // A request of an unknown library version: refused with 9, no slot taken.
    uint8_t request[kRelayedConnectRequestSize];
    const size_t length = ConnectRequestBytes(request, 3, 0x1235, DefaultHash(config));
    // Overwrites the version bytes, 11 to 14, in the finished request. The hash stays valid, so
    // the version is the only reason left to refuse it.
    request[11] = 9;
    request[12] = 9;
    request[13] = 9;
    request[14] = 9;
    raw.SendTo(hosts.server.GetPort(), request, length);
    hosts.Step(2);
    EXPECT_EQ(SlotsInUse(hosts.server), 0u);
    std::vector<TransportTestBytes> replies = raw.Take();
    ASSERT_EQ(replies.size(), 1u);
    DisconnectPacket refusal;
    ASSERT_TRUE(ReadDisconnect(replies[0].data(), replies[0].size(), &refusal));
    EXPECT_EQ(refusal.reason, kDisconnectVersionMismatch);
    // The refusal goes to connection id 3, the sender id that the request named.
    EXPECT_EQ(refusal.header.receiverConnectionId, 3);

    // A client refused with 9 and a version it cannot read retries in revision 0, then fails with 9.
    uint8_t error = 0;
    const uint16_t clientId = hosts.client.Connect("127.0.0.1", raw.Port(), 0, &error);
    hosts.Step(2);
    std::vector<TransportTestBytes> requests = raw.Take();
    ASSERT_EQ(requests.size(), 1u);
    ConnectRequestPacket seen;
    ASSERT_TRUE(ReadConnectRequest(requests[0].data(), requests[0].size(), &seen));
    EXPECT_EQ(seen.revision, kProtocolRevision2);
    uint8_t reply[kDisconnectSize];
    DisconnectPacket refuse;
    refuse.header.type = kSystemDisconnect;
    refuse.header.receiverConnectionId = clientId;
    refuse.reason = kDisconnectVersionMismatch;
    // The writer takes a revision, so a version that belongs to none has to be patched into the
    // finished bytes afterwards.
    refuse.revision = kProtocolRevision2;
    ASSERT_EQ(WriteDisconnect(reply, sizeof(reply), refuse), kDisconnectSize);
    reply[11] = 7; // a version of no revision
    reply[12] = 7;
    reply[13] = 7;
    reply[14] = 7;
    raw.SendTo(hosts.client.GetPort(), reply, sizeof(reply));
    hosts.Step(2);
    EXPECT_TRUE(TakeEvents(hosts.client).empty()) << "still connecting, now in revision 0";
    // One connect time-out of 200 passes here, and a second does not, so exactly one further
    // request is expected, now in revision 0.
    hosts.Step(200);
    requests = raw.Take();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(ReadConnectRequest(requests[0].data(), requests[0].size(), &seen));
    EXPECT_EQ(seen.revision, kProtocolRevision0);
    // The same refusal has a different effect now: revision 0 is the last one to fall back to, so
    // the attempt ends and the error reaches the event.
    raw.SendTo(hosts.client.GetPort(), reply, sizeof(reply));
    hosts.Step(2);
    const std::vector<ReceivedEvent> events = TakeEvents(hosts.client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventDisconnect);
    EXPECT_EQ(events[0].error, kTransportVersionMismatch);
}

TEST(TransportConnectionStateMachine, AFloodOfConnectRequestsFromOneSenderTakesOneSlot)
{
    const ConnectionConfig config = HandshakeConfig();
    HandshakeHosts hosts(config, config);
    RawPeer raw;
    uint8_t request[kRelayedConnectRequestSize];
    // Every copy names sender id 2 and session 0x4321 and comes from one socket, which lets the
    // server see them as one attempt. Separate attempts would each ask for a slot.
    const size_t length = ConnectRequestBytes(request, 2, 0x4321, DefaultHash(config));
    for (int i = 0; i < 100; ++i)
    {
        raw.SendTo(hosts.server.GetPort(), request, length);
        // An update after every tenth request, at i = 9, 19 and so on up to 99, keeps the
        // datagrams waiting at the server's socket to ten. A dropped request would make the exact
        // count below fail.
        if (i % 10 == 9)
            hosts.Step();
    }
    hosts.Step(2);
    EXPECT_EQ(SlotsInUse(hosts.server), 1u);
    // Of 100 requests the first takes the slot and the other 99 are counted as repeats.
    EXPECT_EQ(hosts.server.GetCounters().repeatedConnects, 99u);
    // Each request was answered by the one slot's ping, to the sender id it named.
    const std::vector<TransportTestBytes> answers = raw.Take();
    ASSERT_FALSE(answers.empty());
    PingPacket ping;
    ASSERT_TRUE(ReadPing(answers[0].data(), answers[0].size(), &ping));
    EXPECT_EQ(ping.header.receiverConnectionId, 2);
    EXPECT_EQ(ping.receiverSession, 0x4321);
    // Every answer has to read as a ping, so no repeat was answered with a refusal.
    for (const TransportTestBytes& answer : answers)
        EXPECT_TRUE(ReadPing(answer.data(), answer.size(), &ping));
}

TEST(TransportConnectionStateMachine, SilenceEndsAConnectionAndConnectAttemptsRunOutWithError6)
{
    HandshakeHosts hosts(HandshakeConfig(), HandshakeConfig());
    uint8_t error = 0;
    const uint16_t clientId = hosts.client.Connect("127.0.0.1", hosts.server.GetPort(), 0, &error);
    hosts.Step(5);
    ASSERT_EQ(TakeEvents(hosts.client).size(), 1u);
    ASSERT_EQ(TakeEvents(hosts.server).size(), 1u);

    // The server stops: the client hears nothing for DisconnectTimeout and closes with 6.
    ConsoleCapture console;
    const uint32_t silentFrom = hosts.clock.time;
    // Silence of 400 is below the disconnect time-out of 500, so nothing may be reported yet. The
    // 700 steps after it bring the silence to 1100, well past the limit.
    hosts.Step(400, false);
    EXPECT_TRUE(TakeEvents(hosts.client).empty());
    hosts.Step(700, false);
    const std::vector<ReceivedEvent> events = TakeEvents(hosts.client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventDisconnect);
    EXPECT_EQ(events[0].connectionId, clientId);
    EXPECT_EQ(events[0].error, kTransportTimeout);
    EXPECT_NE(console.Text().find("has been disconnected by timeout"), std::string::npos);
    EXPECT_GE(hosts.clock.time - silentFrom, 500u);

    // A silent port: MaxConnectionAttempt 3 sends 2 requests, the third expiry fails with 6.
    ConnectionConfig few = HandshakeConfig();
    few.m_MaxConnectionAttempt = 3;
    HandshakeHosts lonely(few, few);
    RawPeer silent;
    const uint16_t id = lonely.client.Connect("127.0.0.1", silent.Port(), 0, &error);
    // Two waits of 200 make 400: at 399 the attempt must still be open, and ten more steps carry
    // it past the end.
    lonely.Step(399);
    EXPECT_TRUE(TakeEvents(lonely.client).empty());
    lonely.Step(10);
    const std::vector<ReceivedEvent> failed = TakeEvents(lonely.client);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].error, kTransportTimeout);
    EXPECT_EQ(lonely.client.GetConnection(id)->GetState(), uint32_t(kConnectionFree));
    // The requests have been waiting unread in the socket, so this counts everything the client
    // sent during the whole attempt.
    EXPECT_EQ(silent.Take().size(), 2u);
}

TEST(TransportConnectionStateMachine, ThroughLossAndReorderingTheHandshakeCompletesMessagesArriveInOrderAndPingsReportTheLoss)
{
    LossyUdpRelaySchedule schedule;
    schedule.seed = 209;
    schedule.dropPercent = 5;
    schedule.reorderPercent = 5;
    ConnectionConfig config = OneChannel(kQosTypeReliableSequenced);
    config.m_InitialBandwidth = 100000000;
    // Pings carry the loss share back to the client, so a short ping interval gives the test many
    // shares to compare in one run.
    config.m_PingTimeout = 20;
    const ConnectionConfig clientConfig = config;
    HandshakeHosts hosts(clientConfig, config);
    LossyUdpRelay relay(hosts.client.GetPort(), hosts.server.GetPort(), schedule);
    ASSERT_TRUE(relay.IsRunning());
    uint8_t error = 0;
    // The client is given the relay's port and not the server's, so that its packets have to cross
    // the lossy path.
    const uint16_t clientId = hosts.client.Connect("127.0.0.1", relay.GetPortForA(), 0, &error);
    ASSERT_NE(clientId, 0);

    // Enough packets that the server's receive window (512 ids) moves past dropped ones, which
    // only then count as lost.
    constexpr uint32_t kMessages = 1500;
    bool clientConnected = false;
    bool serverConnected = false;
    uint32_t highestReportedLoss = 0;
    uint32_t queued = 0;
    uint32_t next = 0;
    bool inOrder = true;
    // The share each of the server's pings carries, from its own counts: the ids lost among those
    // expected since its ping before. Once connected only its ping timer sends pings, at the start
    // of an update, from the counts the update before left. How many ids an interval holds depends
    // on how the relay's thread kept up with the steps: some hold one or two even on an idle
    // machine, so a share of 50 or 100 is an honest answer, and the test takes the server's shares
    // as they come rather than bounding them.
    uint16_t serverId = 0;
    bool pingBaseline = false;
    uint32_t expectedAtPing = 0;
    uint32_t lostAtPing = 0;
    // Holds 0 from the start, because the client reads a loss of 0 before the first ping with a
    // share has reached it.
    std::set<uint32_t> sentShares = {0};
    std::set<uint32_t> reportedShares;
    // The step limit turns a stalled connection into a failed check on next instead of a test that
    // never ends.
    for (uint32_t step = 0; step < 60000 && next < kMessages; ++step)
    {
        const Connection* served = serverId != 0 ? hosts.server.GetConnection(serverId) : nullptr;
        // Copied before the step, because a ping sent at the start of the update is worked out
        // from the counts as they stand here. Read after the step, they would include packets that
        // the ping knew nothing of.
        const ConnectionCounters before = served != nullptr ? served->GetCounters() : ConnectionCounters();
        hosts.Step();
        if (served != nullptr && served->GetCounters().pingsSent != before.pingsSent)
        {
            const uint32_t expected = before.packetsReceived + before.lostPackets;
            // A share is recorded only if exactly one ping went out in this step and the ping
            // before it was also a single one. Otherwise the interval it covers is not known, so
            // the baseline is dropped until the next single ping sets it again.
            if (pingBaseline && served->GetCounters().pingsSent == before.pingsSent + 1)
            {
                const uint32_t interval = expected - expectedAtPing;
                const uint32_t lost = before.lostPackets - lostAtPing;
                // Whole percentages, rounded down: 1 lost of 2 gives 50 and 1 of 3 gives 33. An
                // interval without packets gives 0, which also avoids a division by zero, and so
                // does a loss count larger than the interval.
                sentShares.insert(interval != 0 && lost <= interval ? lost * 100 / interval : 0);
            }
            pingBaseline = served->GetCounters().pingsSent == before.pingsSent + 1;
            expectedAtPing = expected;
            lostAtPing = before.lostPackets;
        }
        // The relay forwards on its own thread in real time, while the hosts' clock jumps ahead
        // with each step. The pause gives the relay a chance to keep up.
        std::this_thread::sleep_for(std::chrono::microseconds(150));
        for (const ReceivedEvent& event : TakeEvents(hosts.client))
            clientConnected = clientConnected || event.type == kTransportEventConnect;
        // Sampled after every step, because a value stands only until a later ping replaces it.
        const uint8_t reported = hosts.client.GetConnection(clientId)->GetPeerNetworkLossPercent();
        highestReportedLoss = reported > highestReportedLoss ? reported : highestReportedLoss;
        reportedShares.insert(reported);
        for (const ReceivedEvent& event : TakeEvents(hosts.server))
        {
            serverConnected = serverConnected || event.type == kTransportEventConnect;
            if (event.type == kTransportEventConnect)
                serverId = event.connectionId;
            if (event.type == kTransportEventData)
            {
                // The n-th data event must carry number n. A single gap or swap leaves inOrder
                // false for the rest of the run, while next goes on counting so that the loop can
                // still end.
                inOrder = inOrder && PayloadNumber(event.data) == next;
                ++next;
            }
            ASSERT_NE(event.type, kTransportEventDisconnect);
        }
        // One message a step, so that the relay's losses fall on many packets.
        if (clientConnected && queued < kMessages && queued - next < 100)
        {
            // Sizes run from 32 to 81 bytes. The number goes up only when Send accepts the
            // message, so a refused one is built again with the same number in the next step, and
            // no number is skipped. The condition above keeps at most 100 messages on their way.
            const TransportTestBytes payload = NumberedPayload(queued, 32 + queued % 50);
            if (hosts.client.Send(clientId, 0, payload.data(), uint32_t(payload.size())) == kTransportOk)
                ++queued;
        }
    }
    EXPECT_TRUE(clientConnected);
    EXPECT_TRUE(serverConnected);
    EXPECT_EQ(next, kMessages);
    EXPECT_TRUE(inOrder);
    // The relay is stopped before its counts are read, so that they can no longer change between
    // the checks.
    relay.Stop();
    EXPECT_GT(relay.GetCounts(true).dropped, 0u);
    // The server counted the client's lost packets, never more than the relay dropped on the way
    // to it, and its pings carried each interval's share back as it was.
    const Connection* served = hosts.server.GetConnection(serverId);
    ASSERT_NE(served, nullptr);
    EXPECT_GT(served->GetCounters().lostPackets, 0u);
    EXPECT_LE(served->GetCounters().lostPackets, relay.GetCounts(true).dropped);
    EXPECT_GT(highestReportedLoss, 0u);
    // Checks only that each share the client heard was among those the server sent. A ping may get
    // lost itself, so the client may hear fewer shares than were sent, but not one the server
    // never worked out.
    for (uint32_t share : reportedShares)
        EXPECT_EQ(sentShares.count(share), 1u) << "the client heard a loss of " << share << "%, which no ping of the server carried";
}

namespace
{
// A client connected to a raw peer that answered its connect request with a ping by hand.
struct RawServedClient
{
    // Plays the server's part of the handshake by hand: one step brings out the client's request,
    // the session in it goes back in a ping, and a second step lets the client accept that ping as
    // the answer. The connect event is left in the queue, so a test finds the connection in the
    // pending state until it takes the event.
    RawServedClient() : topology(HandshakeConfig(), 4), client(global, topology, clock.Get())
    {
        EXPECT_TRUE(client.Init("127.0.0.1", 0));
        uint8_t error = 0;
        id = client.Connect("127.0.0.1", raw.Port(), 0, &error);
        Step(1);
        const std::vector<TransportTestBytes> requests = raw.Take();
        ConnectRequestPacket request;
        if (requests.empty() || !ReadConnectRequest(requests[0].data(), requests[0].size(), &request))
        {
            // ASSERT macros cannot be used in a constructor, so the failure is recorded and the
            // rest of the handshake skipped.
            ADD_FAILURE() << "no connect request";
            return;
        }
        PingPacket ping;
        ping.header.type = kSystemPing;
        ping.header.packetId = 500;
        // The client remembers this session as its peer's. Later packets have to carry the same
        // value, or they are treated as belonging to another session.
        ping.header.senderSession = kRawSession;
        ping.header.senderConnectionId = kRawId;
        ping.header.receiverConnectionId = id;
        ping.sendTime = clock.time;
        // Returns the session the client chose for its request, as a host's own ping does in
        // answer to a connect.
        ping.receiverSession = request.header.senderSession;
        uint8_t bytes[kPingSize];
        WritePing(bytes, sizeof(bytes), ping);
        raw.SendTo(client.GetPort(), bytes, sizeof(bytes));
        Step(1);
    }
    // Moves the clock one tick before each update, so that timers see every value in turn and none
    // is jumped over.
    void Step(int milliseconds)
    {
        for (int i = 0; i < milliseconds; ++i)
        {
            ++clock.time;
            client.Update();
        }
    }
    // Repeats the session and ids of the handshake ping, so that the client accepts the packet as
    // its peer's and only the reason differs between tests.
    void SendDisconnect(uint8_t reason)
    {
        DisconnectPacket packet;
        packet.header.type = kSystemDisconnect;
        packet.header.packetId = 501;
        packet.header.senderSession = kRawSession;
        packet.header.senderConnectionId = kRawId;
        packet.header.receiverConnectionId = id;
        packet.reason = reason;
        uint8_t bytes[kDisconnectSize];
        WriteDisconnect(bytes, sizeof(bytes), packet);
        raw.SendTo(client.GetPort(), bytes, sizeof(bytes));
    }

    static constexpr uint16_t kRawSession = 0x5151;
    static constexpr uint16_t kRawId = 6;
    // The clock, config and topology must come before the client that is built from them. The raw
    // peer may follow, since it is used only in the constructor's body, when all members exist.
    ManualTransportClock clock{1000};
    GlobalConfig global;
    HostTopology topology;
    NetworkHost client;
    RawPeer raw;
    uint16_t id = 0;
};
}

TEST(TransportConnectionStateMachine, ADisconnectFromTheConnectedPeerGivesTheEventWithItsReasonsError)
{
    struct Row
    {
        uint8_t reason;
        uint8_t error;
        const char* line;
    };
    // Reason 7 is none of the named ones. It still ends the connection, but with the bad message
    // error and a logged line. A normal disconnect has no line to look for, hence the null.
    const Row rows[] = {
        {kDisconnectNormal, kTransportOk, nullptr},
        {kDisconnectNoFreeSlot, kTransportNoResources, "Log: Connected peer has not got free resources\n"},
        {kDisconnectConfigurationMismatch, kTransportConfigurationMismatch, "Log: Channel configuration mismatch\n"},
        {7, kTransportBadMessage, "Error: Hack attack in disconnect packet\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.reason));
        RawServedClient served;
        std::vector<ReceivedEvent> events = TakeEvents(served.client);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(events[0].type, kTransportEventConnect);
        EXPECT_EQ(served.client.GetConnection(served.id)->GetPeerConnectionId(), RawServedClient::kRawId);

        // Starts after the handshake, so that the text searched below can come only from the
        // disconnect.
        ConsoleCapture console;
        served.SendDisconnect(row.reason);
        served.Step(2);
        // Connected and reported: the close goes through the failing state, as a time-out does.
        EXPECT_EQ(served.client.GetConnection(served.id)->GetState(), uint32_t(kConnectionFailing));
        events = TakeEvents(served.client);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, kTransportEventDisconnect);
        EXPECT_EQ(events[0].error, row.error);
        if (row.line != nullptr)
        {
            EXPECT_NE(console.Text().find(row.line), std::string::npos);
        }
        // No step runs between the check for the failing state and this one: receiving the
        // disconnect event is what frees the slot.
        EXPECT_EQ(served.client.GetConnection(served.id)->GetState(), uint32_t(kConnectionFree));
    }
}

TEST(TransportConnectionStateMachine, AWrongSessionOrSourceChangesNothingAndASilentPeerTimesOutOnceTheConnectEventIsTaken)
{
    RawServedClient served;
    ASSERT_EQ(served.client.GetConnection(served.id)->GetState(), uint32_t(kConnectionConnectEventPending));
    // A disconnect naming another session, and one with the right session from another port.
    DisconnectPacket packet;
    packet.header.type = kSystemDisconnect;
    // The ids and the sending port are right here, so the session is the only thing wrong with the
    // first datagram.
    packet.header.senderSession = 0x7777;
    packet.header.senderConnectionId = RawServedClient::kRawId;
    packet.header.receiverConnectionId = served.id;
    uint8_t bytes[kDisconnectSize];
    WriteDisconnect(bytes, sizeof(bytes), packet);
    ConsoleCapture console;
    served.raw.SendTo(served.client.GetPort(), bytes, sizeof(bytes));
    // Now the session is right, but the datagram leaves from another socket. With one fault each,
    // the two are told apart: the first gives the log line, and the second alone raises the wrong
    // source count to 1.
    packet.header.senderSession = RawServedClient::kRawSession;
    WriteDisconnect(bytes, sizeof(bytes), packet);
    RawPeer stranger;
    stranger.SendTo(served.client.GetPort(), bytes, sizeof(bytes));
    served.Step(2);
    EXPECT_NE(console.Text().find("Warning: received system packet belongs to wrong session\n"), std::string::npos);
    EXPECT_EQ(served.client.GetCounters().wrongSource, 1u);
    EXPECT_EQ(served.client.GetConnection(served.id)->GetState(), uint32_t(kConnectionConnectEventPending));

    // The peer falls silent before the script has taken the connect event: the time-out waits
    // for it, then comes as the disconnect event with error 6.
    served.Step(700);
    // The 700 steps exceed the disconnect time-out of 500, yet the state holds, so a caller gets
    // the connect event before the disconnect event of the same connection.
    EXPECT_EQ(served.client.GetConnection(served.id)->GetState(), uint32_t(kConnectionConnectEventPending));
    std::vector<ReceivedEvent> events = TakeEvents(served.client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventConnect);
    // With the connect event taken the time-out may act. 600 steps are enough even if the silence
    // were counted only from here.
    served.Step(600);
    events = TakeEvents(served.client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventDisconnect);
    EXPECT_EQ(events[0].error, kTransportTimeout);
}
