#pragma once
// Test fixture: a client and a server host on 127.0.0.1 on one manual clock that connect through
// the handshake itself, and a reader of every event a host has.
#include <cstdint>
#include <vector>

#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

struct ReceivedEvent
{
    uint8_t type = kTransportEventNothing;
    uint16_t connectionId = 0;
    uint8_t channelId = 0;
    uint8_t error = 0;
    TransportTestBytes data;
};

/// Every event the host has now; data of up to 2048 bytes copied.
std::vector<ReceivedEvent> TakeEvents(NetworkHost& host);

struct HandshakeHosts
{
    explicit HandshakeHosts(const ConnectionConfig& clientConfig, const ConnectionConfig& serverConfig, uint16_t slots = 4);
    /// Milliseconds of both hosts (of the client alone without `updateServer`).
    void Step(int milliseconds = 1, bool updateServer = true);

    ManualTransportClock clock{1000};
    GlobalConfig global;
    HostTopology clientTopology;
    HostTopology serverTopology;
    NetworkHost client;
    NetworkHost server;
};
