#include "Runtime/Networking/Transport/Tests/RelayServerStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"

namespace
{
// Reads the high byte first: the bytes 1 and 44 give 300.
uint16_t RelayTestLoad16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}
}

RelayServerStandIn::RelayServerStandIn()
{
    EXPECT_TRUE(m_Socket.Bind("127.0.0.1", 0));
    port = uint16_t(GetSocketPort(m_Socket.GetDescriptor()));
}

// Two leading zero bytes mark a system packet. A valid prefix can't look like that, since slots
// start at 40 and the first one is written as 0, 40. Unreadable requests and datagrams shorter
// than a prefix are dropped without being counted in `refused`.
void RelayServerStandIn::Pump()
{
    uint8_t buffer[2048];
    for (;;)
    {
        Slot from;
        from.length = sizeof(from.address);
        const int received = m_Socket.ReceiveFrom(buffer, sizeof(buffer), from.address, &from.length);
        if (received <= 0)
            return;
        const size_t length = size_t(received);
        if (length >= 3 && buffer[0] == 0 && buffer[1] == 0)
        {
            RelayConnectRequestPacket request;
            if (ReadRelayConnectRequest(buffer, length, &request))
                Answer(from, request);
            continue;
        }
        if (length < kRelayPrefixSize)
            continue;
        // The prefix names the sender's slot first and the peer's second: 0, 41, 0, 40 goes from
        // slot 41 to slot 40.
        const Slot* own = Find(RelayTestLoad16(buffer));
        const Slot* peer = Find(RelayTestLoad16(buffer + 2));
        // The null checks must come first, and the lengths are compared before the bytes so that
        // `memcmp` covers exactly the stored address.
        if (own == nullptr || peer == nullptr || own->length != from.length || memcmp(own->address, from.address, from.length) != 0)
        {
            ++refused;
            continue;
        }
        forwarded.emplace_back(buffer + kRelayPrefixSize, buffer + length);
        m_Socket.SendTo(buffer + kRelayPrefixSize, length - kRelayPrefixSize, peer->address, peer->length);
    }
}

void RelayServerStandIn::SendFrom(UdpSocket& socket, const RelayConnectResponsePacket& response, uint16_t toPort)
{
    uint8_t bytes[kRelayConnectResponseSize];
    ASSERT_EQ(WriteRelayConnectResponse(bytes, sizeof(bytes), response), kRelayConnectResponseSize);
    const HostAddress to(toPort);
    socket.SendTo(bytes, sizeof(bytes), to.bytes, to.length);
}

// With two slots given out, 40 and 41 are found and 42 is not. The lower bound is tested first, so
// the subtraction can't go negative. The pointer leads into `m_Slots` and is invalid once `Answer`
// appends another slot.
const RelayServerStandIn::Slot* RelayServerStandIn::Find(uint16_t slot) const
{
    return slot >= kFirstSlot && size_t(slot - kFirstSlot) < m_Slots.size() ? &m_Slots[slot - kFirstSlot] : nullptr;
}

// Requests are counted and recorded before `answers` is looked at, so tests can count the retries
// of a silent relay. Each answered request takes a new slot, even a repeated one or one answered
// with an error.
void RelayServerStandIn::Answer(Slot from, const RelayConnectRequestPacket& request)
{
    ++requests;
    if (request.senderConnectionId != 0)
        connectionRequests.push_back(request);
    if (!answers)
        return;
    from.networkId = request.networkId;
    from.host = request.senderConnectionId == 0;
    m_Slots.push_back(from);
    const uint16_t slot = uint16_t(kFirstSlot + m_Slots.size() - 1);
    RelayConnectResponsePacket response;
    response.errorCode = answerError;
    response.connectionId = request.senderConnectionId;
    response.slotA = slot;
    response.slotB = slot;
    // A connection gets the host's slot as A and its own as B: with the listener on 40 and the
    // client on 41, the answer is 40 and 41. Without a registered host for the network A stays 0;
    // with several, the last one counts.
    if (!from.host)
    {
        response.slotA = 0;
        for (size_t i = 0; i < m_Slots.size(); ++i)
        {
            if (m_Slots[i].host && m_Slots[i].networkId == request.networkId)
                response.slotA = uint16_t(kFirstSlot + i);
        }
    }
    uint8_t bytes[kRelayConnectResponseSize];
    if (WriteRelayConnectResponse(bytes, sizeof(bytes), response) == kRelayConnectResponseSize)
        m_Socket.SendTo(bytes, sizeof(bytes), from.address, from.length);
}

std::vector<RelayedEvent> TakeRelayedEvents(NetworkHost& host)
{
    std::vector<RelayedEvent> events;
    std::vector<uint8_t> buffer(70000);
    for (;;)
    {
        RelayedEvent event;
        uint8_t channel = 0;
        uint32_t size = 0;
        event.type = host.Receive(&event.connectionId, &channel, buffer.data(), uint32_t(buffer.size()), &size, &event.error);
        if (event.type == kTransportEventNothing)
            return events;
        // The buffer is reused for the next event, so the bytes are copied out here.
        if (event.type == kTransportEventData)
            event.data.assign(buffer.data(), buffer.data() + size);
        events.push_back(event);
    }
}

bool HasRelayedEvent(const std::vector<RelayedEvent>& events, uint8_t type, uint8_t error)
{
    for (const RelayedEvent& event : events)
    {
        if (event.type == type && event.error == error)
            return true;
    }
    return false;
}

ConnectionConfig RelayTestConfig()
{
    ConnectionConfig config = OneChannel(kQosTypeReliable);
    config.AddChannel(kQosTypeReliableFragmented);
    return config;
}

RelayedPair::RelayedPair(const ConnectionConfig& listenerConfig)
    : listenerTopology(listenerConfig, 2)
    , clientTopology(RelayTestConfig(), 1)
    , listener(global, listenerTopology, clock.Get())
    , client(global, clientTopology, clock.Get())
{
    EXPECT_TRUE(listener.Init("127.0.0.1", 0));
    EXPECT_TRUE(client.Init("127.0.0.1", 0));
    EXPECT_EQ(listener.ConnectAsNetworkHost("127.0.0.1", relay.port, kRelayedNetworkId, 11, 1), kTransportOk);
    // Each test of the condition also takes the waiting event, and taking event 1 is what brings
    // the listener to `kRelayRegistered`.
    for (int i = 0; i < 10 && listener.ReceiveRelayEventFromHost() != 1; ++i)
        Step();
    EXPECT_EQ(listener.GetRelayRegistration().GetState(), uint32_t(kRelayRegistered));
}

uint16_t RelayedPair::ConnectClient(uint16_t relayPort, uint32_t bandwidth, float peakFactor)
{
    uint8_t error = 0;
    const uint16_t id = client.ConnectToNetworkPeer(
        "127.0.0.1", relayPort != 0 ? relayPort : relay.port, 0, kRelayedNetworkId, 22, bandwidth, peakFactor, 2, 0, &error);
    EXPECT_EQ(error, kTransportOk);
    return id;
}

// The order carries a client datagram to the listener within one step and leaves the listener's
// reply at the client's socket for the next. The pauses are real time, not clock time: the first
// lets a relay thread hand on the client's datagrams before the pump, the second lets it hand back
// the replies.
void RelayedPair::Step(uint32_t milliseconds, bool pause)
{
    clock.time += milliseconds;
    client.Update();
    if (pause)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    relay.Pump();
    listener.Update();
    relay.Pump();
    if (pause)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}
