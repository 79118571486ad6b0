/*
 * Checks a host's relay registration from the relay's side: a plain UDP socket receives what the
 * host sends, and hand-built answers and notices go back to it. Time comes from a manual clock, so
 * retries and keep-alives fall due only when `Advance` moves it, while `FromRelay` runs a host
 * pass at an unchanged time. A registration ends in an event that the test must take with
 * `ReceiveRelayEventFromHost`, and taking it moves the state on, so the order of these calls is
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/RelayRegistration.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

namespace
{
constexpr uint64_t kNetworkId = 0x1122334455667788ull;

// A host and a raw socket standing in for the relay server, on a manual clock.
struct RelayFixture
{
    RelayFixture() : topology(OneChannel(kQosTypeReliable), 2), host(global, topology, clock.Get())
    {
        EXPECT_TRUE(host.Init("127.0.0.1", 0));
        EXPECT_TRUE(relay.Bind("127.0.0.1", 0));
        // Binding to port 0 lets the system pick a free port, so the number can only be read back
        // after `Bind`.
        relayPort = uint16_t(GetSocketPort(relay.GetDescriptor()));
    }
    // Moves the clock in steps with one host pass after each, so timers fire near their due time
    // instead of all at once. Time is rounded up to whole steps: `Advance(250)` makes three steps
    // and passes 300 ms. `step` must not be 0, or the loop never ends.
    void Advance(uint32_t milliseconds, uint32_t step = 100)
    {
        for (uint32_t passed = 0; passed < milliseconds; passed += step)
        {
            clock.time += step;
            host.Update();
        }
    }
    // Empties the relay socket and returns the datagrams in arrival order. Whatever is taken here
    // is gone, so a later call counts only what was sent in between.
    std::vector<TransportTestBytes> TakeAtRelay()
    {
        std::vector<TransportTestBytes> datagrams;
        uint8_t buffer[512];
        for (;;)
        {
            uint8_t address[kSocketAddressBufferSize];
            // Set again for each datagram, because the call receives a pointer to it and may
            // overwrite the capacity with the real address length.
            uint32_t addressLength = sizeof(address);
            const int received = relay.ReceiveFrom(buffer, sizeof(buffer), address, &addressLength);
            if (received <= 0)
                return datagrams;
            datagrams.emplace_back(buffer, buffer + received);
        }
    }
    // Sends from the relay's socket, or from `from` to imitate another source, then runs one pass
    // so the host has read the datagram before the caller checks anything. The clock stands still,
    // so no timer falls due through this call.
    void FromRelay(const uint8_t* bytes, size_t length, UdpSocket* from = nullptr)
    {
        const HostAddress to(host.GetPort());
        (from != nullptr ? from : &relay)->SendTo(bytes, length, to.bytes, to.length);
        host.Update();
    }
    // Equal slots with error code 0 accept the registration; the refusal test passes a code or
    // unequal slots. The `ASSERT_EQ` inside leaves only this helper, not the test that called it.
    void Respond(uint8_t errorCode, uint16_t slotA, uint16_t slotB, UdpSocket* from = nullptr)
    {
        RelayConnectResponsePacket response;
        response.errorCode = errorCode;
        response.slotA = slotA;
        response.slotB = slotB;
        uint8_t bytes[kRelayConnectResponseSize];
        ASSERT_EQ(WriteRelayConnectResponse(bytes, sizeof(bytes), response), kRelayConnectResponseSize);
        FromRelay(bytes, sizeof(bytes), from);
    }

    // Members are constructed in declaration order, so the clock, configuration and topology must
    // stay above `host`, whose constructor takes them.
    ManualTransportClock clock{100000};
    GlobalConfig global;
    HostTopology topology;
    NetworkHost host;
    UdpSocket relay;
    uint16_t relayPort = 0;
};
}

TEST(TransportRelayRegistration, RegistersKeepsAliveEndsOnTheRelaysNoticeAndGivesItsEvents)
{
    RelayFixture fixture;
    NetworkHost& host = fixture.host;
    // 3 is the answer when no relay event is waiting; 1 reports a completed registration and 2 an
    // ended one.
    EXPECT_EQ(host.ReceiveRelayEventFromHost(), 3);
    ASSERT_EQ(host.ConnectAsNetworkHost("127.0.0.1", fixture.relayPort, kNetworkId, 7, 3), kTransportOk);
    {
        // A second registration is refused while the first is under way. The single datagram
        // counted below also shows that the refused call sent no request of its own.
        LogCapture log;
        EXPECT_EQ(host.ConnectAsNetworkHost("127.0.0.1", fixture.relayPort, kNetworkId, 7, 3), kTransportNoResources);
        EXPECT_TRUE(log.Contains("Network host has been already existed state={4}"));
    }
    fixture.Advance(100);
    std::vector<TransportTestBytes> sent = fixture.TakeAtRelay();
    ASSERT_EQ(sent.size(), 1u) << "the first request leaves on the next pass";
    RelayConnectRequestPacket request;
    ASSERT_TRUE(ReadRelayConnectRequest(sent[0].data(), sent[0].size(), &request));
    EXPECT_EQ(request.networkId, kNetworkId);
    EXPECT_EQ(request.sourceId, 7u);
    EXPECT_EQ(request.nodeId, 3);
    // A zero connection id marks the request as a host registration; a request for a connection
    // carries that connection's id.
    EXPECT_EQ(request.senderConnectionId, 0);

    // An answer from another address is not the relay's.
    UdpSocket stranger;
    ASSERT_TRUE(stranger.Bind("127.0.0.1", 0));
    // The same content is sent again from the relay's own socket below and accepted, so the source
    // address alone decides here.
    fixture.Respond(0, 9, 9, &stranger);
    EXPECT_EQ(host.GetRelayRegistration().GetState(), uint32_t(kRelayRegistering));
    EXPECT_EQ(host.GetCounters().wrongSource, 1u);

    fixture.Respond(0, 9, 9);
    EXPECT_EQ(host.GetRelayRegistration().GetState(), uint32_t(kRelayRegisteredEventPending));
    // The event is given once: the first call returns 1 and moves the registration out of its
    // pending state, the second finds nothing.
    EXPECT_EQ(host.ReceiveRelayEventFromHost(), 1);
    EXPECT_EQ(host.ReceiveRelayEventFromHost(), 3);
    EXPECT_EQ(host.GetRelayRegistration().GetRelaySlot(), 9);

    // Keep-alives every 5 seconds with the slot.
    fixture.Advance(5100);
    sent = fixture.TakeAtRelay();
    ASSERT_EQ(sent.size(), 1u);
    uint8_t type = 0;
    uint16_t slot = 0;
    ASSERT_TRUE(ReadRelaySlotPacket(sent[0].data(), sent[0].size(), &type, &slot));
    EXPECT_EQ(type, kSystemRelayKeepAlive);
    EXPECT_EQ(slot, 9);

    // A notice for another network changes nothing; the registration's own ends it.
    ConsoleCapture console;
    uint8_t dropped[kRelayHostDroppedSize];
    ASSERT_EQ(WriteRelayHostDropped(dropped, sizeof(dropped), kNetworkId + 1), kRelayHostDroppedSize);
    fixture.FromRelay(dropped, sizeof(dropped));
    EXPECT_NE(console.Text().find("Log: disconnection packet for network {1122334455667789} doesn't match host network {1122334455667788}\n"),
        std::string::npos);
    EXPECT_EQ(host.GetRelayRegistration().GetState(), uint32_t(kRelayRegistered));
    // The buffer still holds the other network's id, but one byte is missing. The malformed line
    // is expected, not a second mismatch line, so the length is judged before the id.
    fixture.FromRelay(dropped, sizeof(dropped) - 1);
    EXPECT_NE(console.Text().find("Log: malformed disconnection packet from relay come in\n"), std::string::npos);
    ASSERT_EQ(WriteRelayHostDropped(dropped, sizeof(dropped), kNetworkId), kRelayHostDroppedSize);
    fixture.FromRelay(dropped, sizeof(dropped));
    EXPECT_EQ(host.GetRelayRegistration().GetState(), uint32_t(kRelayEnded));
    // Taking the end event is what returns the registration to idle; until then it stays in
    // `kRelayEnded`. The same notice sent once more then only logs a line.
    EXPECT_EQ(host.ReceiveRelayEventFromHost(), 2);
    EXPECT_EQ(host.GetRelayRegistration().GetState(), uint32_t(kRelayIdle));
    fixture.FromRelay(dropped, sizeof(dropped));
    EXPECT_NE(console.Text().find("Log: host has been already disconnected\n"), std::string::npos);
}

TEST(TransportRelayRegistration, RefusalsExhaustedAttemptsAndTheUnregister)
{
    struct Row
    {
        uint8_t errorCode;
        uint16_t slotA;
        uint16_t slotB;
        const char* line;
    };
    // Either sign of refusal is enough by itself: the first row has equal slots but error code 3,
    // the second has code 0 but slots 9 and 10 that differ.
    const Row refusals[] = {
        {3, 9, 9, "Error: host connection request failed with error code {3}\n"},
        {0, 9, 10, "Error: host connection request failed host nodeid assignment\n"},
    };
    for (const Row& row : refusals)
    {
        SCOPED_TRACE(row.line);
        // Each row ends its registration, so each gets a host and relay socket of its own.
        RelayFixture fixture;
        ASSERT_EQ(fixture.host.ConnectAsNetworkHost("127.0.0.1", fixture.relayPort, kNetworkId, 7, 3), kTransportOk);
        fixture.Advance(100);
        ConsoleCapture console;
        fixture.Respond(row.errorCode, row.slotA, row.slotB);
        EXPECT_EQ(fixture.host.GetRelayRegistration().GetState(), uint32_t(kRelayEnded));
        EXPECT_NE(console.Text().find(row.line), std::string::npos);
        EXPECT_EQ(fixture.host.ReceiveRelayEventFromHost(), 2);
    }

    // A silent relay: MaxConnectionAttempt 10 sends 9 requests 5 seconds apart, then ends.
    {
        RelayFixture fixture;
        ASSERT_EQ(fixture.host.ConnectAsNetworkHost("127.0.0.1", fixture.relayPort, kNetworkId, 7, 3), kTransportOk);
        ConsoleCapture console;
        // 120 passes of 500 ms. Nine requests 5 seconds apart take about 40 seconds and the last
        // wait about 5 more, so the end falls near 45 seconds, inside the 60.
        fixture.Advance(60000, 500);
        EXPECT_EQ(fixture.TakeAtRelay().size(), 9u);
        EXPECT_EQ(fixture.host.GetRelayRegistration().GetState(), uint32_t(kRelayEnded));
        EXPECT_NE(console.Text().find("Warning: Cannot connect to relay server after {10} attempt\n"), std::string::npos);
    }

    // Registered, then the script ends it: one unregister with the slot.
    {
        RelayFixture fixture;
        ASSERT_EQ(fixture.host.ConnectAsNetworkHost("127.0.0.1", fixture.relayPort, kNetworkId, 7, 3), kTransportOk);
        fixture.Advance(100);
        // Discards the registration request, so the count of one further down covers the
        // unregister alone.
        fixture.TakeAtRelay();
        fixture.Respond(0, 4, 4);
        EXPECT_EQ(fixture.host.ReceiveRelayEventFromHost(), 1);
        EXPECT_EQ(fixture.host.DisconnectNetworkHost(), kTransportOk);
        fixture.Advance(100);
        const std::vector<TransportTestBytes> sent = fixture.TakeAtRelay();
        ASSERT_EQ(sent.size(), 1u);
        uint8_t type = 0;
        uint16_t slot = 0;
        ASSERT_TRUE(ReadRelaySlotPacket(sent[0].data(), sent[0].size(), &type, &slot));
        // The host's unregister names its slot, while the relay's notice in the first test,
        // written with `WriteRelayHostDropped`, names the network id.
        EXPECT_EQ(type, kSystemRelayHostDropped);
        EXPECT_EQ(slot, 4);
        EXPECT_EQ(fixture.host.ReceiveRelayEventFromHost(), 2);
        // Ending an idle registration warns, gives 8 and still ends it, with nothing sent.
        LogCapture log;
        EXPECT_EQ(fixture.host.DisconnectNetworkHost(), kTransportWrongOperation);
        EXPECT_TRUE(log.Contains("Host in the wrong state {1}"));
        fixture.Advance(100);
        EXPECT_TRUE(fixture.TakeAtRelay().empty());
        EXPECT_EQ(fixture.host.ReceiveRelayEventFromHost(), 2);
    }
}
