#pragma once
// The values of a connection slot's state word. The script thread, the owner of the sockets and
// the connection's worker all write it, so the transitions two of them may race are made by
// compare-and-swap.
#include <cstdint>

enum ConnectionState : uint32_t
{
    kConnectionClaimed = 0,
    kConnectionFree = 1,
    kConnectionDisconnectRequested = 2,
    kConnectionDisconnectEventPending = 3,
    kConnectionConnecting = 4,
    kConnectionConnectEventPending = 8,
    kConnectionConnected = 12,
    kConnectionAccepting = 20,
    kConnectionFailing = 32,
    kConnectionFailureNoted = 64,
};

/// States in which system packets and resend timers are ignored.
inline bool IsConnectionClosing(uint32_t state)
{
    return state == kConnectionFree || state == kConnectionDisconnectRequested || state == kConnectionFailing || state == kConnectionFailureNoted;
}

/// States in which the ping timer runs its checks (bits 4, 8 or 16).
inline bool IsConnectionPinging(uint32_t state)
{
    return (state & 28u) != 0;
}

/// The events Receive gives.
enum TransportEventType : uint8_t
{
    kTransportEventData = 0,
    kTransportEventConnect = 1,
    kTransportEventDisconnect = 2,
    kTransportEventNothing = 3,
    kTransportEventBroadcast = 4,
};

/// The channel of a record that is a system event about its connection.
constexpr uint8_t kSystemEventChannel = 255;
