/*
 * Sets up two hosts on loopback around one manual clock, moves that clock forward a millisecond at
 * a time, and drains a host's events into copies of their own.
 */
#include "Runtime/Networking/Transport/Tests/HandshakeHosts.h"

#include <gtest/gtest.h>

std::vector<ReceivedEvent> TakeEvents(NetworkHost& host)
{
    std::vector<ReceivedEvent> events;
    uint8_t buffer[2048];
    for (;;)
    {
        ReceivedEvent event;
        uint32_t size = 0;
        event.type = host.Receive(&event.connectionId, &event.channelId, buffer, sizeof(buffer), &size, &event.error);
        if (event.type == kTransportEventNothing)
            return events;
        // The next Receive writes over the buffer, so the bytes are copied out; an event with an
        // error gets empty data.
        event.data.assign(buffer, buffer + (event.error == kTransportOk ? size : 0));
        events.push_back(event);
    }
}

HandshakeHosts::HandshakeHosts(const ConnectionConfig& clientConfig, const ConnectionConfig& serverConfig, uint16_t slots)
    : clientTopology(clientConfig, slots), serverTopology(serverConfig, slots), client(global, clientTopology, clock.Get()),
      server(global, serverTopology, clock.Get())
{
    EXPECT_TRUE(client.Init("127.0.0.1", 0));
    EXPECT_TRUE(server.Init("127.0.0.1", 0));
}

void HandshakeHosts::Step(int milliseconds, bool updateServer)
{
    for (int i = 0; i < milliseconds; ++i)
    {
        // Time moves before the updates: from 1000, Step(3) updates at 1001, 1002 and 1003.
        ++clock.time;
        client.Update();
        if (updateServer)
            server.Update();
    }
}
