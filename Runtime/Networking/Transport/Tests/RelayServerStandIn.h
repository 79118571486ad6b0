#pragma once
// Test fixture: a relay server stand-in on 127.0.0.1 that the test thread pumps, and a listening
// host registered at it with a client host that reaches the listener through it alone, on one
// manual clock.
#include <cstdint>
#include <vector>

#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

constexpr uint64_t kRelayedNetworkId = 0x0102030405060708ull;

/// Hands out slots for type 5 requests (a host registration keeps its network id; a connection is
/// answered with the registered host's slot as A) and forwards a prefixed datagram, without its
/// prefix, to the address of the peer slot when the sender's slot is the source's own.
class RelayServerStandIn
{
public:
    RelayServerStandIn();
    /// Serves every datagram waiting.
    void Pump();
    void SendFrom(UdpSocket& socket, const RelayConnectResponsePacket& response, uint16_t toPort);

    uint16_t port = 0;
    /// False: requests are taken and never answered.
    bool answers = true;
    uint8_t answerError = 0;
    uint32_t requests = 0;
    /// Prefixed datagrams whose slots were unknown or not the source's own.
    uint32_t refused = 0;
    std::vector<RelayConnectRequestPacket> connectionRequests;
    /// The datagrams forwarded, as the far end received them.
    std::vector<TransportTestBytes> forwarded;

private:
    struct Slot
    {
        uint8_t address[kSocketAddressBufferSize] = {};
        uint32_t length = 0;
        uint64_t networkId = 0;
        bool host = false;
    };
    const Slot* Find(uint16_t slot) const;
    void Answer(Slot from, const RelayConnectRequestPacket& request);

    static constexpr uint16_t kFirstSlot = 40;
    UdpSocket m_Socket;
    std::vector<Slot> m_Slots;
};

struct RelayedEvent
{
    uint8_t type = 0;
    uint16_t connectionId = 0;
    uint8_t error = 0;
    TransportTestBytes data;
};

/// Every event the host has now, data copied.
std::vector<RelayedEvent> TakeRelayedEvents(NetworkHost& host);
bool HasRelayedEvent(const std::vector<RelayedEvent>& events, uint8_t type, uint8_t error = 0);
/// A reliable channel and a reliable fragmented one.
ConnectionConfig RelayTestConfig();

struct RelayedPair
{
    explicit RelayedPair(const ConnectionConfig& listenerConfig = RelayTestConfig());
    /// Connects the client through the relay at `relayPort` (0: the stand-in's own port), with
    /// the connection's own bandwidth and peak factor (0: the configuration's).
    uint16_t ConnectClient(uint16_t relayPort = 0, uint32_t bandwidth = 0, float peakFactor = 0.0f);
    /// Time passes on both hosts, the stand-in serving between them; `pause` gives a relay thread a moment.
    void Step(uint32_t milliseconds = 10, bool pause = false);

    ManualTransportClock clock{5000};
    GlobalConfig global;
    HostTopology listenerTopology;
    HostTopology clientTopology;
    RelayServerStandIn relay;
    NetworkHost listener;
    NetworkHost client;
};
