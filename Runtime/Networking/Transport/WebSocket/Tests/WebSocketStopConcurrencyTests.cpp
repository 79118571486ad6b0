#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/WebSocket/Tests/WebSocketTestPeers.h"
#include "Runtime/Networking/Transport/WebSocket/WebSocketHost.h"

namespace
{

// Removing a websocket host while its reactor is writing and reading: the removal waits for the
// reactor to let go, the peer sees the connection close, and nothing is left behind.
TEST(WebSocketStopConcurrency, RemovingAHostDuringTrafficEndsCleanlyOnBothSides)
{
    const uint16_t port = FindFreeTcpPort();
    ASSERT_NE(port, 0);
    WebSocketManager server;
    WebSocketManager client;
    ASSERT_EQ(server.Get().AddWebSocketHost(WebSocketTopology(4), "127.0.0.1", port), WebSocketHost::kHostId);
    ASSERT_EQ(client.Get().AddWebSocketHost(WebSocketTopology(4), nullptr, 0), WebSocketHost::kHostId);
    uint8_t error = 0;
    const uint16_t connection = client.Get().Connect(WebSocketHost::kHostId, "127.0.0.1", port, 0, &error);
    ASSERT_NE(connection, 0);
    std::vector<WebSocketEvent> serverEvents, clientEvents;
    ASSERT_TRUE(client.WaitForEvents(clientEvents, 1));
    ASSERT_TRUE(server.WaitForEvents(serverEvents, 1));
    const uint16_t accepted = serverEvents[0].connectionId;

    const auto messages = SeededMessages(99, 400, 4000);
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // Neither result is checked, since sends may fail once the server's host is gone. With 400
        // messages the removal comes at i = 200, after 201 send attempts from each side.
        client.Get().Send(WebSocketHost::kHostId, connection, 1, messages[i].data(), uint32_t(messages[i].size()), &error);
        server.Get().Send(WebSocketHost::kHostId, accepted, 2, messages[i].data(), uint32_t(messages[i].size()), &error);
        if (i == messages.size() / 2)
        {
            ASSERT_TRUE(server.Get().RemoveHost(WebSocketHost::kHostId));
        }
    }
    EXPECT_EQ(server.Get().GetWebSocketHost(), nullptr);

    // Whatever arrived came in order; the close follows it.
    const auto closed = [&] {
        client.Drain(clientEvents);
        return !clientEvents.empty() && clientEvents.back().type == kTransportEventDisconnect;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(clientEvents.back().type, kTransportEventDisconnect);
    // Index 0 is the event awaited before the traffic and the last is the disconnect, so data
    // event i pairs with message i - 1. With 5 events, i runs from 1 to 3 and checks messages 0 to
    // 2.
    for (size_t i = 1; i + 1 < clientEvents.size(); ++i)
    {
        ASSERT_EQ(clientEvents[i].type, kTransportEventData);
        ASSERT_EQ(clientEvents[i].data, messages[i - 1]) << i;
    }
    EXPECT_TRUE(client.Get().RemoveHost(WebSocketHost::kHostId));
}
}
