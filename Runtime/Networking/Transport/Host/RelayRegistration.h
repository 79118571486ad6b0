#pragma once
// A host's registration at a relay server: requests until the relay assigns a slot, keep-alives
// while registered, the unregister when the script ends it, and the events the script takes. The
// state word is shared with the script thread; the rest belongs to whoever serves the socket.
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Sockets/SocketAddress.h"

class NetworkHost;

enum RelayRegistrationState : uint32_t
{
    kRelayIdle = 1,
    kRelayEnded = 3,
    kRelayRegistering = 4,
    kRelayRegisteredEventPending = 8,
    kRelayRegistered = 12,
    kRelayUnregisterRequested = 2,
};

class RelayRegistration
{
public:
    explicit RelayRegistration(NetworkHost& host) : m_Host(host) {}

    /// Starts registering at the relay server; an error code of TransportErrors.h.
    uint8_t Connect(const char* relayAddress, uint16_t relayPort, uint64_t networkId, uint64_t sourceId, uint16_t nodeId);
    /// Asks for the unregister; error 8 (the state still changes) unless registered.
    uint8_t Disconnect();
    /// The registration's event for the script: connect 1, disconnect 2 or nothing 3.
    uint8_t ReceiveEvent();
    /// Requests, keep-alives and the unregister as they fall due.
    void Tick(uint32_t now);

    /// Type 5 with connection id 0 and type 6, from the relay server's address only.
    void OnResponse(const uint8_t* data, size_t length);
    void OnHostDropped(const uint8_t* data, size_t length);
    bool IsFromRelay(const void* address, uint32_t length) const;

    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    uint16_t GetRelaySlot() const { return m_RelaySlot; }

private:
    void SendToRelay(const uint8_t* bytes, size_t length);

    NetworkHost& m_Host;
    std::atomic<uint32_t> m_State{kRelayIdle};
    uint64_t m_NetworkId = 0;
    uint64_t m_SourceId = 0;
    uint16_t m_NodeId = 0;
    uint16_t m_RelaySlot = 0;
    uint8_t m_AttemptsLeft = 0;
    uint32_t m_LastAttempt = 0;
    uint8_t m_Address[kSocketAddressBufferSize] = {};
    uint32_t m_AddressLength = 0;
};
