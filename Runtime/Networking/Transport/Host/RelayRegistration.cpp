/*
 * Drives a host's relay registration as a state machine around one atomic word. Connect fills in
 * the address and ids and then publishes kRelayRegistering; Tick sends requests until OnResponse
 * accepts a slot or the attempts run out. ReceiveEvent turns the pending states into one connect
 * and one disconnect event for the script. Every ending passes through kRelayEnded, and only
 * taking its event leads back to kRelayIdle, from which Connect can start again.
 */
#include "Runtime/Networking/Transport/Host/RelayRegistration.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

uint8_t RelayRegistration::Connect(const char* relayAddress, uint16_t relayPort, uint64_t networkId, uint64_t sourceId, uint16_t nodeId)
{
    const uint32_t state = GetState();
    // A registration that has ended also lands here until ReceiveEvent has taken its disconnect
    // event.
    if (state != kRelayIdle)
    {
        ReportWarning(FormatString("Network host has been already existed state={%d}", int(state)).c_str());
        return kTransportNoResources;
    }
    const ConnectionConfig& config = m_Host.DefaultConfig().m_Config;
    m_AttemptsLeft = config.m_MaxConnectionAttempt;
    m_RelaySlot = 0;
    memset(m_Address, 0, sizeof(m_Address));
    // The address is parsed for the family of the host's socket, since that socket will send to
    // it.
    const int length = ParseSocketAddress(relayAddress, relayPort, m_Address, sizeof(m_Address), m_Host.Processor().GetFamily());
    m_AddressLength = length > 0 ? uint32_t(length) : 0;
    // The state is still kRelayIdle here, so the caller may try again with another address.
    if (m_AddressLength == 0)
        return kTransportWrongOperation;
    m_NetworkId = networkId;
    m_SourceId = sourceId;
    // With an interval of 200 and a time of 5000 this stores 4799; Tick then sees 201 ms elapsed,
    // which is over the interval.
    m_NodeId = nodeId;
    // The first request leaves on the next pass.
    m_LastAttempt = m_Host.Now() - config.m_RelayRetryInterval - 1;
    // Stored last, with release: a thread that reads this state through GetState also sees the
    // address, ids and attempt count written above.
    m_State.store(kRelayRegistering, std::memory_order_release);
    return kTransportOk;
}

uint8_t RelayRegistration::Disconnect()
{
    uint8_t error = kTransportOk;
    const uint32_t state = GetState();
    if (state != kRelayRegistered)
    {
        ReportWarning(FormatString("Host in the wrong state {%d}", int(state)).c_str());
        error = kTransportWrongOperation;
    }
    // Only the request is recorded here. The next Tick tells the relay and moves to kRelayEnded,
    // after which ReceiveEvent reports the disconnect.
    m_State.store(kRelayUnregisterRequested, std::memory_order_release);
    return error;
}

uint8_t RelayRegistration::ReceiveEvent()
{
    uint32_t expected = kRelayRegisteredEventPending;
    // Compare-and-exchange takes the event once and does not overwrite a state the socket's thread
    // has set in the meantime.
    if (m_State.compare_exchange_strong(expected, kRelayRegistered, std::memory_order_acq_rel))
        return 1;
    // A failed exchange writes the actual state into `expected`, so it must be set again before
    // the second try.
    expected = kRelayEnded;
    if (m_State.compare_exchange_strong(expected, kRelayIdle, std::memory_order_acq_rel))
    {
        m_AttemptsLeft = m_Host.DefaultConfig().m_Config.m_MaxConnectionAttempt;
        m_RelaySlot = 0;
        return 2;
    }
    return 3;
}

// Best effort: with an empty pool, oversized bytes or a full queue nothing is sent, and the caller
// is not told.
void RelayRegistration::SendToRelay(const uint8_t* bytes, size_t length)
{
    PacketBuffer* packet = m_Host.PacketPool().Take();
    if (packet == nullptr)
        return;
    if (length > packet->m_Capacity)
    {
        packet->Release();
        return;
    }
    memcpy(packet->Data(), bytes, length);
    packet->m_Length = uint32_t(length);
    // The buffer carries its own destination, because Flush sends each datagram to the address
    // stored in it.
    memcpy(packet->m_Address, m_Address, m_AddressLength);
    packet->m_AddressLength = m_AddressLength;
    // A full output queue drops it; the next tick sends another.
    if (!m_Host.Processor().Enqueue(packet))
        packet->Release();
}

void RelayRegistration::Tick(uint32_t now)
{
    const ConnectionConfig& config = m_Host.DefaultConfig().m_Config;
    switch (GetState())
    {
        case kRelayRegistering:
        {
            // The interval must be exceeded, not just reached; the unsigned difference also holds
            // across a clock wrap.
            if (now - m_LastAttempt <= config.m_RelayRetryInterval)
                return;
            // The count drops before sending, so the due time that brings it to 0 ends the
            // registration instead of sending. A maximum of 3 gives two requests, then the end one
            // interval later.
            if (--m_AttemptsLeft == 0)
            {
                m_State.store(kRelayEnded, std::memory_order_release);
                PrintConsole("Warning: Cannot connect to relay server after {%d} attempt\n", int(config.m_MaxConnectionAttempt));
                return;
            }
            m_LastAttempt = now;
            RelayConnectRequestPacket request;
            request.networkId = m_NetworkId;
            request.sourceId = m_SourceId;
            request.nodeId = m_NodeId;
            request.senderConnectionId = 0;
            uint8_t bytes[kRelayConnectRequestSize];
            const size_t length = WriteRelayConnectRequest(bytes, sizeof(bytes), request);
            if (length != 0)
                SendToRelay(bytes, length);
            return;
        }
        // Keep-alives start as soon as the relay has accepted, even if the script has not yet
        // taken the connect event.
        case kRelayRegisteredEventPending:
        case kRelayRegistered:
        {
            if (now - m_LastAttempt <= config.m_RelayKeepAliveInterval)
                return;
            m_LastAttempt = now;
            uint8_t bytes[kRelaySlotPacketSize];
            if (WriteRelaySlotPacket(bytes, sizeof(bytes), kSystemRelayKeepAlive, m_RelaySlot) != 0)
                SendToRelay(bytes, sizeof(bytes));
            return;
        }
        case kRelayUnregisterRequested:
        {
            uint8_t bytes[kRelaySlotPacketSize];
            // Slot 0 means that no response has assigned one, so there is nothing to report to the
            // relay.
            if (m_RelaySlot != 0 && WriteRelaySlotPacket(bytes, sizeof(bytes), kSystemRelayHostDropped, m_RelaySlot) != 0)
                SendToRelay(bytes, sizeof(bytes));
            // Ends at once, without waiting for any answer from the relay.
            m_State.store(kRelayEnded, std::memory_order_release);
            return;
        }
        default:
            return;
    }
}

bool RelayRegistration::IsFromRelay(const void* address, uint32_t length) const
{
    // Before a successful Connect the length is 0 and nothing matches. The comparison covers the
    // whole stored address, port included.
    return m_AddressLength != 0 && length == m_AddressLength && memcmp(address, m_Address, length) == 0;
}

void RelayRegistration::OnResponse(const uint8_t* data, size_t length)
{
    RelayConnectResponsePacket response;
    if (!ReadRelayConnectResponse(data, length, &response))
    {
        PrintConsole("Log: malformed connection packet from relay come in\n");
        return;
    }
    // Requests are repeated, so a second response may arrive after the first was accepted; it must
    // not replace the slot or raise another event.
    if (GetState() != kRelayRegistering)
        return;
    if (response.errorCode != 0)
    {
        PrintConsole("Error: host connection request failed with error code {%d}\n", int(response.errorCode));
        m_State.store(kRelayEnded, std::memory_order_release);
        return;
    }
    // The response names the slot twice, and the assignment counts only if both agree.
    if (response.slotA != response.slotB)
    {
        PrintConsole("Error: host connection request failed host nodeid assignment\n");
        m_State.store(kRelayEnded, std::memory_order_release);
        return;
    }
    m_RelaySlot = response.slotA;
    // Restarts the timer, so the first keep-alive is due one keep-alive interval after the
    // registration.
    m_LastAttempt = m_Host.Now();
    // Published after the slot, so that whoever sees this state also sees the slot.
    m_State.store(kRelayRegisteredEventPending, std::memory_order_release);
}

void RelayRegistration::OnHostDropped(const uint8_t* data, size_t length)
{
    uint64_t networkId = 0;
    if (!ReadRelayHostDropped(data, length, &networkId))
    {
        PrintConsole("Log: malformed disconnection packet from relay come in\n");
        return;
    }
    // Bit 8 is set in just the two registered states, 8 and 12. Idle 1, unregister requested 2,
    // ended 3 and registering 4 all fail the test.
    if ((GetState() & 8u) == 0)
    {
        PrintConsole("Log: host has been already disconnected\n");
        return;
    }
    // A notice for another network must not end this registration.
    if (networkId != m_NetworkId)
    {
        PrintConsole("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n", (unsigned long long)networkId,
            (unsigned long long)m_NetworkId);
        return;
    }
    // ReceiveEvent will report this as a disconnect, just as it does for an unregister the script
    // asked for.
    m_State.store(kRelayEnded, std::memory_order_release);
}
