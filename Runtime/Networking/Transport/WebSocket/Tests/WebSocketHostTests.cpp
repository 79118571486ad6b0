/*
 * Tests the web socket host through the transport manager, over real loopback connections. Some
 * tests join two managers; others set a raw client against one, to see the bytes on the wire and
 * the close codes or to send what a manager would refuse. The manager's host is serviced apart
 * from the test, so the tests wait for events with a time limit, while the raw client moves only
 * when ServiceUntil services it. Event lists are cumulative: the connect event is at index 0 and
 * message i at 1 + i. The exchange tests run once over plain sockets and once over TLS.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/WebSocket/Tests/WebSocketTestPeers.h"
#include "Runtime/Networking/Transport/WebSocket/WebSocketHost.h"

namespace
{
// The web socket host has one fixed id, so adding it returns this value and the other calls
// address it by the same one.
constexpr int32_t kWs = WebSocketHost::kHostId;

// Copies the terminator too, so the path must be shorter than the field. The assertion leaves only
// this helper: after a failure the calling test goes on with the field unchanged.
void SetPath(char (&field)[kTransportPathBufferSize], const std::string& path)
{
    ASSERT_LT(path.size(), sizeof(field));
    memcpy(field, path.c_str(), path.size() + 1);
}

/// Services the raw client until `done` holds or 20 s pass.
template <typename Condition>
bool ServiceUntil(RawWebSocketClient& client, Condition done)
{
    // The limit only bounds a failing run, as a condition that holds ends the loop at once. The
    // steady clock keeps it unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        client.Service();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

size_t CountOfType(const std::vector<WebSocketEvent>& events, uint8_t type)
{
    size_t count = 0;
    for (const WebSocketEvent& event : events)
        count += event.type == type ? 1 : 0;
    return count;
}

struct TlsCase
{
    const char* name;
    bool tls;
};

// Each test gets its own fixture object, hence its own certificate and port. The certificate is
// checked only in the TLS run, so the plain run does not depend on one being made.
class WebSocketExchangeConcurrency : public ::testing::TestWithParam<TlsCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().tls)
        {
            ASSERT_TRUE(m_Certificate.ok);
        }
        m_Port = FindFreeTcpPort();
        ASSERT_NE(m_Port, 0);
    }

    // Setting both the certificate and the key path is what makes the served host a TLS one here;
    // in the plain run the two fields keep their defaults.
    HostTopology ServerTopology(uint16_t connections = 8)
    {
        HostTopology topology = WebSocketTopology(connections);
        if (GetParam().tls)
        {
            SetPath(topology.m_DefaultConfig.m_SSLCertFilePath, m_Certificate.certificatePath);
            SetPath(topology.m_DefaultConfig.m_SSLPrivateKeyFilePath, m_Certificate.keyPath);
        }
        return topology;
    }

    std::string Address() const { return GetParam().tls ? "wss://127.0.0.1" : "ws://127.0.0.1"; }

    SelfSignedCertificate m_Certificate;
    uint16_t m_Port = 0;
};

// The case name becomes the suffix of the test name, so it may hold only letters, digits and
// underscores and must differ between cases.
INSTANTIATE_TEST_SUITE_P(Transports, WebSocketExchangeConcurrency, ::testing::Values(TlsCase{"Plain", false}, TlsCase{"Tls", true}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

TEST_P(WebSocketExchangeConcurrency, TwoHostsExchangeAThousandMessagesInOrderBothWaysThenDisconnect)
{
    WebSocketManager server;
    WebSocketManager client;
    ASSERT_EQ(server.Get().AddWebSocketHost(ServerTopology(), "127.0.0.1", m_Port), kWs);
    HostTopology clientTopology = WebSocketTopology(4);
    // The client is given the server's own certificate as its CA file: being self-signed, it
    // vouches for itself.
    if (GetParam().tls)
        SetPath(clientTopology.m_DefaultConfig.m_SSLCAFilePath, m_Certificate.certificatePath);
    ASSERT_EQ(client.Get().AddWebSocketHost(clientTopology, nullptr, 0), kWs);

    // Starts at a value other than the expected one, so the check for kTransportOk shows that
    // Connect wrote the result.
    uint8_t error = 0xEE;
    const uint16_t connection = client.Get().Connect(kWs, Address().c_str(), m_Port, 0, &error);
    ASSERT_NE(connection, 0);
    ASSERT_EQ(error, kTransportOk);
    std::vector<WebSocketEvent> serverEvents, clientEvents;
    ASSERT_TRUE(client.WaitForEvents(clientEvents, 1));
    ASSERT_TRUE(server.WaitForEvents(serverEvents, 1));
    ASSERT_EQ(clientEvents[0].type, kTransportEventConnect);
    ASSERT_EQ(clientEvents[0].connectionId, connection);
    ASSERT_EQ(serverEvents[0].type, kTransportEventConnect);
    // Each side numbers its connections itself, so the server must answer on the id from its own
    // connect event, not on the client's.
    const uint16_t accepted = serverEvents[0].connectionId;

    const auto messages = SeededMessages(20270103, 1000, 3000);
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // The channel patterns differ by direction, 3 against 5, so mixed-up directions would show
        // although the bytes are the same: message 4 uses channel 1 towards the server and channel
        // 4 towards the client.
        ASSERT_TRUE(client.Get().Send(kWs, connection, uint8_t(i % 3), messages[i].data(), uint32_t(messages[i].size()), &error));
        ASSERT_TRUE(server.Get().Send(kWs, accepted, uint8_t(i % 5), messages[i].data(), uint32_t(messages[i].size()), &error));
        // The pools hold 1024 records a side: a short pause now and then keeps the sends within them.
        if (i % 200 == 199)
        {
            server.Drain(serverEvents);
            client.Drain(clientEvents);
        }
    }
    // One connect event and 1000 messages make 1001 events on each side.
    ASSERT_TRUE(server.WaitForEvents(serverEvents, 1 + messages.size()));
    ASSERT_TRUE(client.WaitForEvents(clientEvents, 1 + messages.size()));
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const WebSocketEvent& atServer = serverEvents[1 + i];
        ASSERT_EQ(atServer.type, kTransportEventData) << i;
        ASSERT_EQ(atServer.connectionId, accepted);
        ASSERT_EQ(atServer.channelId, i % 3) << i;
        ASSERT_EQ(atServer.data, messages[i]) << i;
        const WebSocketEvent& atClient = clientEvents[1 + i];
        ASSERT_EQ(atClient.type, kTransportEventData) << i;
        ASSERT_EQ(atClient.channelId, i % 5) << i;
        ASSERT_EQ(atClient.data, messages[i]) << i;
    }

    ASSERT_TRUE(client.Get().Disconnect(kWs, connection, &error));
    EXPECT_EQ(error, kTransportOk);
    // The disconnect is event 1002 on both sides. Being the last one also shows that no message
    // was delivered twice or after the close.
    ASSERT_TRUE(client.WaitForEvents(clientEvents, 2 + messages.size()));
    ASSERT_TRUE(server.WaitForEvents(serverEvents, 2 + messages.size()));
    EXPECT_EQ(clientEvents.back().type, kTransportEventDisconnect);
    EXPECT_EQ(clientEvents.back().error, kTransportOk);
    EXPECT_EQ(serverEvents.back().type, kTransportEventDisconnect);
    EXPECT_EQ(serverEvents.back().connectionId, accepted);
    // A closed connection cannot be closed again.
    EXPECT_FALSE(client.Get().Disconnect(kWs, connection, &error));
    EXPECT_EQ(error, kTransportWrongOperation);
}

TEST_P(WebSocketExchangeConcurrency, ARawClientExchangesAThousandMessagesInOrder)
{
    WebSocketManager server;
    ASSERT_EQ(server.Get().AddWebSocketHost(ServerTopology(), "127.0.0.1", m_Port), kWs);
    RawWebSocketClient client(GetParam().tls ? m_Certificate.certificatePath : std::string());
    ASSERT_TRUE(client.IsReady());
    const int connection = client.Connect(m_Port, GetParam().tls);
    std::vector<WebSocketEvent> events;
    // The condition drains the server as well as looking at the client, since both must have seen
    // the handshake before the test goes on.
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return client.Get(connection).established && !events.empty();
    }));
    ASSERT_EQ(events[0].type, kTransportEventConnect);
    const uint16_t accepted = events[0].connectionId;

    const auto messages = SeededMessages(7, 1000, 2000);
    for (size_t i = 0; i < messages.size(); ++i)
        client.Send(connection, uint8_t(i % 4), messages[i]);
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return events.size() >= 1 + messages.size();
    }));
    uint8_t error = 0;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        ASSERT_EQ(events[1 + i].type, kTransportEventData) << i;
        ASSERT_EQ(events[1 + i].channelId, i % 4) << i;
        ASSERT_EQ(events[1 + i].data, messages[i]) << i;
        ASSERT_TRUE(server.Get().Send(kWs, accepted, uint8_t(i % 7), messages[i].data(), uint32_t(messages[i].size()), &error));
        if (i % 200 == 199)
        {
            // Waits until the client has everything sent so far, 200 messages at i = 199, so the
            // server's outgoing records are free again before the next batch.
            ASSERT_TRUE(ServiceUntil(client, [&] { return client.Get(connection).received.size() >= i + 1; }));
        }
    }
    RawWebSocketClient::Connection& peer = client.Get(connection);
    ASSERT_TRUE(ServiceUntil(client, [&] { return peer.received.size() >= messages.size(); }));
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // A message on the wire is one channel byte followed by the payload. The size is asserted
        // first because the comparison below reads the received bytes without an end of its own.
        ASSERT_EQ(peer.received[i].size(), messages[i].size() + 1) << i;
        EXPECT_EQ(peer.received[i][0], i % 7) << i;
        ASSERT_TRUE(std::equal(messages[i].begin(), messages[i].end(), peer.received[i].begin() + 1)) << i;
    }
}

TEST(WebSocketHostConcurrency, ATlsClientRefusesAServerWhoseCertificateItsCaFileDoesNotVouchFor)
{
    // Two unrelated self-signed certificates: the server presents one while the client accepts
    // only the other.
    SelfSignedCertificate served;
    SelfSignedCertificate trusted;
    ASSERT_TRUE(served.ok && trusted.ok);
    const uint16_t port = FindFreeTcpPort();
    WebSocketManager server;
    WebSocketManager client;
    HostTopology serverTopology = WebSocketTopology(4);
    SetPath(serverTopology.m_DefaultConfig.m_SSLCertFilePath, served.certificatePath);
    SetPath(serverTopology.m_DefaultConfig.m_SSLPrivateKeyFilePath, served.keyPath);
    ASSERT_EQ(server.Get().AddWebSocketHost(serverTopology, "127.0.0.1", port), kWs);
    HostTopology clientTopology = WebSocketTopology(4);
    SetPath(clientTopology.m_DefaultConfig.m_SSLCAFilePath, trusted.certificatePath);
    ASSERT_EQ(client.Get().AddWebSocketHost(clientTopology, nullptr, 0), kWs);

    uint8_t error = 0;
    const uint16_t connection = client.Get().Connect(kWs, "wss://127.0.0.1", port, 0, &error);
    // Connect still returns an id, because the certificate is judged later, during the handshake.
    // The refusal therefore arrives as an event.
    ASSERT_NE(connection, 0);
    std::vector<WebSocketEvent> clientEvents, serverEvents;
    ASSERT_TRUE(client.WaitForEvents(clientEvents, 1));
    // The first event is already the disconnect, so the client was never told of a connection.
    EXPECT_EQ(clientEvents[0].type, kTransportEventDisconnect);
    EXPECT_EQ(clientEvents[0].connectionId, connection);
    server.Drain(serverEvents);
    EXPECT_EQ(CountOfType(serverEvents, kTransportEventConnect), 0u);
}

TEST(WebSocketHostConcurrency, AConnectionToAPortWhereNothingListensEndsInADisconnect)
{
    WebSocketManager client;
    ASSERT_EQ(client.Get().AddWebSocketHost(WebSocketTopology(4), nullptr, 0), kWs);
    uint8_t error = 0;
    // The port was just found free, so nothing accepts there. As with the refused certificate,
    // Connect itself succeeds and the failure follows as a disconnect event.
    const uint16_t connection = client.Get().Connect(kWs, "127.0.0.1", FindFreeTcpPort(), 0, &error);
    ASSERT_NE(connection, 0);
    std::vector<WebSocketEvent> events;
    ASSERT_TRUE(client.WaitForEvents(events, 1));
    EXPECT_EQ(events[0].type, kTransportEventDisconnect);
    EXPECT_EQ(events[0].connectionId, connection);
    // Once the event has been taken, the id must be free again; otherwise each failed attempt
    // would use up a connection for good.
    EXPECT_EQ(client.Get().GetWebSocketHost()->GetConnectionState(connection), uint32_t(WebSocketHost::kFree));
}

TEST(WebSocketHostConcurrency, WithFourDefaultConnectionsAFourthIsRefusedBothWays)
{
    const uint16_t port = FindFreeTcpPort();
    WebSocketManager server;
    ASSERT_EQ(server.Get().AddWebSocketHost(WebSocketTopology(4), "127.0.0.1", port), kWs);
    RawWebSocketClient client;
    int connections[4];
    for (int& connection : connections)
        connection = client.Connect(port, false);
    std::vector<WebSocketEvent> events;
    // Both conditions are needed: the three accepted connections show up as server events, the
    // refused one only as a close at the client.
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return events.size() >= 3 && client.Get(connections[3]).closed;
    }));
    EXPECT_EQ(CountOfType(events, kTransportEventConnect), 3u);
    // 1011 is the web socket close code for a server that met a condition keeping it from
    // fulfilling the request. The refused peer is thus told, not merely cut off.
    EXPECT_EQ(client.Get(connections[3]).closeStatus, 1011);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(client.Get(connections[i]).established && !client.Get(connections[i]).closed) << i;

    // Outgoing: three ids of the ring, then "no resources".
    WebSocketManager outgoing;
    ASSERT_EQ(outgoing.Get().AddWebSocketHost(WebSocketTopology(4), nullptr, 0), kWs);
    uint8_t error = 0;
    // No event is taken between these calls, so no id can come back through one before the fourth
    // attempt.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(outgoing.Get().Connect(kWs, "127.0.0.1", port, 0, &error), 0) << i;
    LogCapture log;
    EXPECT_EQ(outgoing.Get().Connect(kWs, "127.0.0.1", port, 0, &error), 0);
    EXPECT_EQ(error, kTransportNoResources);
    // Log texts are matched letter by letter here and in the tests below, so a change to the
    // logged wording must be made in both places.
    EXPECT_TRUE(log.Contains("no reosurces for connection"));
}

TEST(WebSocketHostConcurrency, MessagesAtAndBeyondTheLargestSize)
{
    const uint16_t port = FindFreeTcpPort();
    WebSocketManager server;
    ASSERT_EQ(server.Get().AddWebSocketHost(WebSocketTopology(4), "127.0.0.1", port), kWs);
    const uint32_t largest = server.Get().GetWebSocketHost()->GetMaxMessageSize();
    // The limit counts the channel byte as well, so the longest payload is one byte shorter.
    ASSERT_EQ(largest, uint32_t(server.Get().GetMaxPacketSize()) * 128u);
    RawWebSocketClient client;
    const int connection = client.Connect(port, false);
    std::vector<WebSocketEvent> events;
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return !events.empty();
    }));
    const uint16_t accepted = events[0].connectionId;

    // Received: one byte too many is dropped with the message, and the next one still arrives;
    // empty messages and keep-alives deliver nothing.
    {
        ConsoleCapture console;
        // Four messages go out in a row and only the last may produce an event. As order is kept,
        // finding it at index 1 proves that the three before it delivered nothing and did not end
        // the connection.
        client.SendRaw(connection, std::vector<uint8_t>(largest + 1, 3));
        client.SendRaw(connection, {});
        // The first byte alone makes this a keep-alive; the bytes after it are ignored.
        client.SendRaw(connection, {kWebSocketKeepAlive, 1, 2, 3});
        client.Send(connection, 2, {9, 8, 7});
        ASSERT_TRUE(ServiceUntil(client, [&] {
            server.Drain(events);
            return events.size() >= 2;
        }));
        EXPECT_EQ(events[1].type, kTransportEventData);
        EXPECT_EQ(events[1].channelId, 2);
        EXPECT_EQ(events[1].data, (std::vector<uint8_t>{9, 8, 7}));
        EXPECT_NE(console.Text().find("Received web socket message is too long to be handled. Max message length should be <= {" +
                      std::to_string(largest) + "}\n"),
            std::string::npos);
    }
    // A message of exactly the largest size (channel byte and payload) gets through whole.
    client.SendRaw(connection, std::vector<uint8_t>(largest, 5));
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return events.size() >= 3;
    }));
    EXPECT_EQ(events[2].data.size(), largest - 1);

    // Sent: the largest size goes out, one byte more is refused with error 7.
    uint8_t error = 0;
    // The buffer really holds the one byte too many, so the call never names more bytes than there
    // are.
    std::vector<uint8_t> big(largest + 1, 6);
    {
        LogCapture log;
        EXPECT_FALSE(server.Get().Send(kWs, accepted, 0, big.data(), largest + 1, &error));
        EXPECT_EQ(error, kTransportMessageTooLong);
        EXPECT_TRUE(log.Contains("Message too long; The max message length shoule be <= {" + std::to_string(largest) + "} bytes"));
    }
    // Channel 255 would read as a keep-alive at the peer and vanish: it is refused instead.
    EXPECT_FALSE(server.Get().Send(kWs, accepted, kWebSocketKeepAlive, big.data(), 4, &error));
    EXPECT_EQ(error, kTransportWrongChannel);
    // None of the refused sends may keep an outgoing record, or repeated mistakes would drain the
    // pool.
    EXPECT_EQ(server.Get().GetWebSocketHost()->GetOutgoingInUse(), 0);
}

TEST(WebSocketHostConcurrency, MessagesSentJustBeforeADisconnectArriveAheadOfTheClose)
{
    const uint16_t port = FindFreeTcpPort();
    WebSocketManager server;
    WebSocketManager client;
    ASSERT_EQ(server.Get().AddWebSocketHost(WebSocketTopology(4), "127.0.0.1", port), kWs);
    ASSERT_EQ(client.Get().AddWebSocketHost(WebSocketTopology(4), nullptr, 0), kWs);
    uint8_t error = 0;
    const uint16_t connection = client.Get().Connect(kWs, "127.0.0.1", port, 0, &error);
    std::vector<WebSocketEvent> serverEvents, clientEvents;
    ASSERT_TRUE(client.WaitForEvents(clientEvents, 1));
    ASSERT_TRUE(server.WaitForEvents(serverEvents, 1));
    const auto messages = SeededMessages(5, 50, 500);
    for (const std::vector<uint8_t>& message : messages)
        ASSERT_TRUE(client.Get().Send(kWs, connection, 1, message.data(), uint32_t(message.size()), &error));
    // Called at once, while messages may still be queued: the close has to wait behind them.
    ASSERT_TRUE(client.Get().Disconnect(kWs, connection, &error));
    // Sent after the Disconnect: dropped.
    EXPECT_TRUE(client.Get().Send(kWs, connection, 1, messages[0].data(), uint32_t(messages[0].size()), &error));
    // One connect, 50 messages and one disconnect make 52 events. Had the late message been
    // delivered, the last of them would be data instead of the disconnect.
    ASSERT_TRUE(server.WaitForEvents(serverEvents, 2 + messages.size()));
    for (size_t i = 0; i < messages.size(); ++i)
    {
        ASSERT_EQ(serverEvents[1 + i].type, kTransportEventData) << i;
        ASSERT_EQ(serverEvents[1 + i].data, messages[i]) << i;
    }
    EXPECT_EQ(serverEvents.back().type, kTransportEventDisconnect);
    ASSERT_TRUE(client.WaitForEvents(clientEvents, 2));
    EXPECT_EQ(clientEvents[1].type, kTransportEventDisconnect);
    // The records of the 50 messages and of the dropped one must all be back in the pool.
    EXPECT_EQ(client.Get().GetWebSocketHost()->GetOutgoingInUse(), 0);
}

TEST(WebSocketHostConcurrency, ATooSmallBufferGivesError7AndTheSameMessageNextTime)
{
    const uint16_t port = FindFreeTcpPort();
    WebSocketManager server;
    ASSERT_EQ(server.Get().AddWebSocketHost(WebSocketTopology(4), "127.0.0.1", port), kWs);
    RawWebSocketClient client;
    const int connection = client.Connect(port, false);
    client.Send(connection, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    TransportManager& manager = server.Get();
    uint16_t id = 0;
    uint8_t channel = 0, error = 0;
    uint32_t size = 0;
    uint8_t buffer[16] = {};
    // This call takes the connect event off the queue, so the next event can only be the message.
    ASSERT_TRUE(ServiceUntil(client, [&] { return manager.ReceiveFromHost(kWs, &id, &channel, buffer, 16, &size, &error) == kTransportEventConnect; }));
    uint8_t event = kTransportEventNothing;
    // The result is kept outside the condition because the call that ends the loop is the one
    // under test; calling again would already be the retry.
    ASSERT_TRUE(ServiceUntil(client, [&] {
        event = manager.ReceiveFromHost(kWs, &id, &channel, buffer, 7, &size, &error);
        return event != kTransportEventNothing;
    }));
    EXPECT_EQ(event, kTransportEventData);
    EXPECT_EQ(error, kTransportMessageTooLong);
    // Reports the size needed, not the 7 bytes offered, so the caller can come back with a large
    // enough buffer.
    EXPECT_EQ(size, 8u);
    // Exactly 8 bytes suffice: the channel is returned separately and takes no room in the buffer.
    EXPECT_EQ(manager.ReceiveFromHost(kWs, &id, &channel, buffer, 8, &size, &error), kTransportEventData);
    EXPECT_EQ(error, kTransportOk);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(buffer[7], 8);
    // The successful read removed the message, so it is not delivered twice.
    EXPECT_EQ(manager.ReceiveFromHost(kWs, &id, &channel, buffer, 8, &size, &error), kTransportEventNothing);
}

TEST(WebSocketHostConcurrency, WithASentPoolOfOneAQueuedMessageStillGoesOut)
{
    const uint16_t port = FindFreeTcpPort();
    WebSocketManager server;
    HostTopology topology = WebSocketTopology(4);
    // The smallest pool that can send at all. If the host held back a record or treated the last
    // one as none left, this message would never leave.
    topology.m_SentMessagePoolSize = 1;
    ASSERT_EQ(server.Get().AddWebSocketHost(topology, "127.0.0.1", port), kWs);
    RawWebSocketClient client;
    const int connection = client.Connect(port, false);
    std::vector<WebSocketEvent> events;
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return !events.empty();
    }));
    uint8_t error = 0;
    const uint8_t payload[2] = {4, 2};
    ASSERT_TRUE(server.Get().Send(kWs, events[0].connectionId, 3, payload, 2, &error));
    ASSERT_TRUE(ServiceUntil(client, [&] { return !client.Get(connection).received.empty(); }));
    // Channel 3 first, then the two payload bytes.
    EXPECT_EQ(client.Get(connection).received[0], (std::vector<uint8_t>{3, 4, 2}));
}

TEST(WebSocketHostConcurrency, AnIdlePeerGetsKeepAlivesAndASilentOneIsClosedWith1000)
{
    const uint16_t port = FindFreeTcpPort();
    WebSocketManager server;
    ASSERT_EQ(server.Get().AddWebSocketHost(WebSocketTopology(4, 100, 600), "127.0.0.1", port), kWs);
    RawWebSocketClient client;
    const int connection = client.Connect(port, false);
    std::vector<WebSocketEvent> events;
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return !events.empty();
    }));

    // Idle, but answering with keep-alives of its own: the host keeps it and sends its keep-alives.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    int answered = 0;
    ASSERT_TRUE(ServiceUntil(client, [&] {
        // Answers only when the count has grown. Several keep-alives that arrive in one service
        // call get a single answer, because the count is taken over whole.
        if (client.keepAlives > answered)
        {
            answered = client.keepAlives;
            client.SendRaw(connection, {kWebSocketKeepAlive});
        }
        return std::chrono::steady_clock::now() > until;
    }));
    server.Drain(events);
    EXPECT_GE(client.keepAlives, 3);
    // Still just the connect event: keep-alives are not shown to the caller, and no disconnect was
    // reported.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(client.Get(connection).closed);

    // Silent from now on: after the disconnect time-out the host closes it and reports it.
    ASSERT_TRUE(ServiceUntil(client, [&] {
        server.Drain(events);
        return events.size() >= 2 && client.Get(connection).closed;
    }));
    EXPECT_EQ(events[1].type, kTransportEventDisconnect);
    // 1000 is the code of a normal closure, unlike the 1011 a connection refused for lack of room
    // gets.
    EXPECT_EQ(client.Get(connection).closeStatus, 1000);
}

TEST(WebSocketHostConcurrency, ManagerRefusalsAndRemoval)
{
    WebSocketManager manager;
    {
        // Each capture lives in its own block, so a text logged by an earlier step cannot satisfy
        // a later check.
        LogCapture log;
        HostTopology badTls = WebSocketTopology(4);
        SetPath(badTls.m_DefaultConfig.m_SSLCertFilePath, "/nonexistent/certificate.pem");
        SetPath(badTls.m_DefaultConfig.m_SSLPrivateKeyFilePath, "/nonexistent/key.pem");
        EXPECT_EQ(manager.Get().AddWebSocketHost(badTls, "127.0.0.1", FindFreeTcpPort()), -1);
        EXPECT_TRUE(log.Contains("libwebsocket init failed"));
        EXPECT_TRUE(log.Contains("Cannot initialize web socket server"));
    }
    {
        LogCapture log;
        EXPECT_EQ(manager.Get().AddWebSocketHost(WebSocketTopology(0), nullptr, 0), -1);
        EXPECT_TRUE(log.Contains("maximum hosts connections cannot be 0"));
    }
    // Succeeds after two refused attempts, which shows that a failed add leaves no half-made host
    // behind to block the next one.
    ASSERT_EQ(manager.Get().AddWebSocketHost(WebSocketTopology(4), nullptr, 0), kWs);
    {
        LogCapture log;
        EXPECT_EQ(manager.Get().AddWebSocketHost(WebSocketTopology(4), nullptr, 0), -1);
        EXPECT_TRUE(log.Contains("web socket server has been already existed"));
    }
    uint8_t error = 0;
    {
        LogCapture log;
        // The fourth argument, 0 in the other tests, asks for an exception connection; any such
        // request is refused with id 0 and an error.
        EXPECT_EQ(manager.Get().Connect(kWs, "127.0.0.1", 80, 3, &error), 0);
        EXPECT_EQ(error, kTransportWrongConnection);
        EXPECT_TRUE(log.Contains("Web socket doesn't support exception connections"));
    }
    // Id 1 was never connected, and gives the same error as closing a connection twice.
    EXPECT_FALSE(manager.Get().Disconnect(kWs, 1, &error));
    EXPECT_EQ(error, kTransportWrongOperation);
    EXPECT_TRUE(manager.Get().RemoveHost(kWs));
    {
        LogCapture log;
        EXPECT_FALSE(manager.Get().Send(kWs, 1, 0, "x", 1, &error));
        EXPECT_EQ(error, kTransportWrongHost);
        EXPECT_TRUE(log.Contains("web socket host doesn't exist"));
    }
    // Removing a host that is already gone also reports success, so callers may repeat the
    // removal.
    EXPECT_TRUE(manager.Get().RemoveHost(kWs));
    // Removed, a new one may be added.
    EXPECT_EQ(manager.Get().AddWebSocketHost(WebSocketTopology(4), nullptr, 0), kWs);
}
}
