// The connection state machine of a Connection: connect requests and their retries, acceptance,
// pings with the round-trip time and the peer's loss figures, disconnects and time-outs.
#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

namespace
{
// Whether `a` lies after `b` on the wrapping 32-bit millisecond clock.
bool HandshakeTimeAfter(uint32_t a, uint32_t b)
{
    // The difference is taken modulo 2^32 and read as signed, so the order holds across the wrap:
    // a = 5 and b = 0xFFFFFFF0 give 21, so `a` is later. It only holds for times less than 2^31 ms
    // (about 24 days) apart; equal times are not "after".
    return int32_t(a - b) > 0;
}
}

// Common exit of the connect requests, pings and disconnects. The buffer taken from the pool
// belongs to this method until Enqueue accepts it, so each failure after Take has to release it.
// False is no connection error: callers at most leave their counter alone, and the timers bring
// the next packet.
bool Connection::SendSystemPacket(const uint8_t* bytes, size_t length)
{
    PacketBuffer* packet = m_Host.PacketPool().Take();
    if (packet == nullptr)
        return false;
    if (length > packet->m_Capacity)
    {
        packet->Release();
        return false;
    }
    // A connection through the relay names both relay slots ahead of every packet; the relay
    // consumes them.
    const size_t prefix = m_RelayState == kConnectionRelayConnected ? kRelayPrefixSize : 0;
    if (length + prefix > packet->m_Capacity)
    {
        packet->Release();
        return false;
    }
    // The prefix takes the front of the buffer and the packet is copied behind it, so m_Length has
    // to cover both.
    if (prefix != 0)
        WriteRelayPrefix(packet->Data(), m_OwnRelaySlot, m_PeerRelaySlot);
    memcpy(packet->Data() + prefix, bytes, length);
    packet->m_Length = uint32_t(prefix + length);
    memcpy(packet->m_Address, m_PeerAddress, m_PeerAddressLength);
    packet->m_AddressLength = m_PeerAddressLength;
    // A full output queue drops the packet (its buffer goes back); the timers send the next one.
    if (m_Host.Processor().Enqueue(packet))
        return true;
    packet->Release();
    return false;
}

// The relay state and m_HeaderOffset are cleared together: system packets decide on the prefix by
// the state, user packets leave room for it by the offset, and the two must agree.
void Connection::ResetRelayLink()
{
    m_RelayState = kConnectionRelayNone;
    m_RelayAttemptsLeft = m_Host.DefaultConfig().m_Config.m_MaxConnectionAttempt;
    m_OwnRelaySlot = 0;
    m_PeerRelaySlot = 0;
    m_RelayNodeId = 0;
    m_RelayNetworkId = 0;
    m_RelaySourceId = 0;
    m_HeaderOffset = 0;
}

void Connection::EnterRelay(uint16_t ownSlot, uint16_t peerSlot)
{
    m_OwnRelaySlot = ownSlot;
    m_PeerRelaySlot = peerSlot;
    m_RelayState = kConnectionRelayConnected;
    m_HeaderOffset = uint16_t(kRelayPrefixSize);
}

void Connection::RestartBandwidth(uint32_t rate, float peakFactor)
{
    m_Bandwidth.Init(m_Host.Now(), rate, false, peakFactor);
}

void Connection::StartConnect(const void* peerAddress, uint32_t peerAddressLength, const RelayLinkSettings* relay)
{
    Reset();
    if (relay != nullptr)
    {
        m_RelayState = kConnectionRelayReaching;
        m_RelayNetworkId = relay->networkId;
        m_RelaySourceId = relay->sourceId;
        m_RelayNodeId = relay->nodeId;
        m_PeerRelaySlot = relay->peerRelaySlot;
    }
    // An address longer than the buffer is recorded with length 0, so the copy below cannot
    // overrun m_PeerAddress.
    m_PeerAddressLength = peerAddressLength <= sizeof(m_PeerAddress) ? peerAddressLength : 0;
    memcpy(m_PeerAddress, peerAddress, m_PeerAddressLength);
    // Zero marks the peer's id as not yet learned; OnPing fills in id and session from the first
    // ping that answers.
    m_PeerConnectionId = 0;
    m_PeerSession = 0;
    m_CloseError = 0;
    m_Revision = kProtocolRevision2;
    m_ConnectAttemptsLeft = m_Config.m_Config.m_MaxConnectionAttempt;
    // The state has to be set before the first attempt: with a budget of 1 the attempt fails at
    // once, and Fail only acts on a connection that is already connecting, accepting or connected.
    SetState(kConnectionConnecting);
    if (m_RelayState == kConnectionRelayReaching)
        RelayConnectAttempt();
    else
        ConnectAttempt(m_Host.Now());
}

void Connection::RelayConnectAttempt()
{
    m_PingTimer.Unlink();
    // The check comes before the send, so a budget of 10 gives nine requests, and the tenth call,
    // one retry interval after the last of them, reports the failure.
    if (m_RelayAttemptsLeft-- <= 1)
    {
        PrintConsole("Log: cannot connect to relay server after %d attempt to address {%s}\n", int(m_Config.m_Config.m_MaxConnectionAttempt),
            SocketAddressToString(m_PeerAddress, m_PeerAddressLength).c_str());
        Fail(kTransportTimeout);
        return;
    }
    RelayConnectRequestPacket request;
    request.networkId = m_RelayNetworkId;
    request.sourceId = m_RelaySourceId;
    request.nodeId = m_RelayNodeId;
    request.senderConnectionId = m_Id;
    uint8_t bytes[kRelayConnectRequestSize];
    if (WriteRelayConnectRequest(bytes, sizeof(bytes), request) != 0 && SendSystemPacket(bytes, sizeof(bytes)))
        ++m_Counters.relayRequestsSent;
    // Armed whether or not the request could be sent, so an empty pool or a full output queue
    // costs one attempt and does not stall the connect.
    Wheel().AddConnect(m_PingTimer, m_Host.DefaultConfig().m_Config.m_RelayRetryInterval, m_Id);
}

void Connection::OnRelayResponse(const RelayConnectResponsePacket& response)
{
    // An answer that arrives after the connect has failed or been closed must not revive the
    // connection.
    if (GetState() != kConnectionConnecting)
        return;
    if (response.errorCode != 0)
    {
        PrintConsole("Error: relay connection request for connection {%d} failed with error code {%d}\n", m_Id, int(response.errorCode));
        Fail(kTransportTimeout);
        return;
    }
    // A repeated answer is dropped here; going on would send another connect request and use up
    // one of its attempts.
    if (m_RelayState == kConnectionRelayConnected)
        return;
    if (m_RelayState != kConnectionRelayReaching)
    {
        PrintConsole("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n", m_Id, int(m_RelayState));
        return;
    }
    // The answer's slotB is our own slot. For the peer, a slot given by the caller wins over
    // slotA: with slotA = 3 and slotB = 7 we become 7 and the peer 3, but a caller's 5 makes the
    // peer 5.
    EnterRelay(response.slotB, m_PeerRelaySlot != 0 ? m_PeerRelaySlot : response.slotA);
    ConnectAttempt(m_Host.Now());
}

void Connection::ConnectAttempt(uint32_t now)
{
    // The timer can still be linked here: OnRelayResponse calls this while the relay retry is
    // pending, and m_PingTimer serves both kinds of retry.
    m_PingTimer.Unlink();
    if (m_ConnectAttemptsLeft-- <= 1)
    {
        PrintConsole("Log: cannot connect after {%d} attempt address {%s}\n", int(m_Config.m_Config.m_MaxConnectionAttempt),
            SocketAddressToString(m_PeerAddress, m_PeerAddressLength).c_str());
        Fail(kTransportTimeout);
        return;
    }
    ConnectRequestPacket request;
    request.header.type = m_RelayState == kConnectionRelayConnected ? kSystemRelayedConnectRequest : kSystemConnectRequest;
    request.senderRelaySlot = m_OwnRelaySlot;
    request.peerRelaySlot = m_PeerRelaySlot;
    request.networkId = m_RelayNetworkId;
    // The id is used up even if the packet cannot be queued, which leaves a gap in the numbering.
    request.header.packetId = ++m_PacketCounter;
    request.header.senderSession = m_Session;
    request.header.senderConnectionId = m_Id;
    // Read anew for each attempt, which is how a revision changed by OnDisconnect reaches the
    // peer: the timer already armed sends the next request with it.
    request.revision = m_Revision;
    uint8_t bytes[kRelayedConnectRequestSize];
    const size_t length = WriteConnectRequest(bytes, sizeof(bytes), request, m_Config.GetHashValue());
    if (length != 0 && SendSystemPacket(bytes, length))
        ++m_Counters.connectRequestsSent;
    Wheel().AddConnect(m_PingTimer, m_Config.m_Config.m_ConnectTimeout, m_Id);
    (void)now;
}

void Connection::SendPing(uint32_t now)
{
    PingPacket ping;
    ping.header.type = kSystemPing;
    ping.header.packetId = ++m_PacketCounter;
    ping.header.senderSession = m_Session;
    ping.header.senderConnectionId = m_Id;
    ping.header.receiverConnectionId = m_PeerConnectionId;
    ping.sendTime = now;
    ping.echoedTime = m_PeerClock;
    // How long the echoed clock value has lain here, for the receiver to subtract from its round
    // trip: a ping received at 1000 and answered at 1400 gives 400. A peer clock of 0 means none
    // has been received yet.
    ping.holdingDelay = m_PeerClock != 0 ? now - m_PeerClockReceived : 0;
    ping.overflowLossPercent = uint8_t(m_Host.Monitor().OverflowPercentage());
    // The share of the ids expected since the previous ping that were lost.
    const uint32_t expected = m_Counters.packetsReceived + m_Counters.lostPackets - m_ExpectedAtPing;
    const uint32_t lost = m_Counters.lostPackets - m_LostAtPing;
    // If received went from 100 to 197 and lost from 2 to 5 since the previous ping, 100 ids were
    // expected and 3 lost, so 3 percent. The product is 64-bit so that it cannot overflow, and an
    // interval without packets reports 0.
    ping.networkLossPercent = expected != 0 && lost <= expected ? uint8_t(uint64_t(lost) * 100 / expected) : 0;
    // The baselines move on even when the ping cannot be sent, so the loss of one interval is
    // never reported twice.
    m_ExpectedAtPing = m_Counters.packetsReceived + m_Counters.lostPackets;
    m_LostAtPing = m_Counters.lostPackets;
    ping.receiverSession = m_PeerSession;
    uint8_t bytes[kPingSize];
    if (WritePing(bytes, sizeof(bytes), ping) != 0 && SendSystemPacket(bytes, kPingSize))
        ++m_Counters.pingsSent;
}

void Connection::SendDisconnectPacket(uint8_t reason)
{
    DisconnectPacket packet;
    packet.header.type = kSystemDisconnect;
    packet.header.packetId = ++m_PacketCounter;
    packet.header.senderSession = m_Session;
    packet.header.senderConnectionId = m_Id;
    packet.header.receiverConnectionId = m_PeerConnectionId;
    packet.revision = m_Revision;
    packet.reason = reason;
    uint8_t bytes[kDisconnectSize];
    if (WriteDisconnect(bytes, sizeof(bytes), packet) != 0)
        SendSystemPacket(bytes, kDisconnectSize);
}

void Connection::OnConnectRequest(const PacketBuffer& datagram, const ConnectRequestPacket& request, uint32_t now)
{
    Reset();
    m_Revision = request.revision;
    m_LastReceiveTime = now;
    m_PeerAddressLength = datagram.m_AddressLength <= sizeof(m_PeerAddress) ? datagram.m_AddressLength : 0;
    memcpy(m_PeerAddress, datagram.m_Address, m_PeerAddressLength);
    m_PeerConnectionId = request.header.senderConnectionId;
    m_PeerSession = request.header.senderSession;
    m_CloseError = 0;
    // The prefix has to be in force before the ping below, which travels through the relay too. A
    // requester with slot 7 that addressed slot 3 makes our own slot 3 and the peer's 7.
    if (request.header.type == kSystemRelayedConnectRequest)
    {
        // The requester's slots as it wrote them: its own first, ours second.
        EnterRelay(request.peerRelaySlot, request.senderRelaySlot);
        m_RelayNetworkId = request.networkId;
    }
    m_Window.Start(request.header.packetId);
    // This ping is the acceptance itself: it carries our id and session, which the connecting side
    // learns in OnPing.
    SendPing(now);
    if (!m_PingTimer.IsLinked())
        Wheel().AddPing(m_PingTimer, m_Config.m_Config.m_MinUpdateTimeout, m_Id);
    // Stored last and with release order, so a thread that reads the accepting state through
    // GetState also sees the peer's address, ids and window.
    SetState(kConnectionAccepting);
}

void Connection::AnswerRepeatedConnectRequest(uint32_t now)
{
    // The first answer was lost: the peer hears again that this slot took it.
    SendPing(now);
}

// The state has to change before the event is queued, because the script reads the event's meaning
// from the state. Until the script has taken the event, Fail refuses this state.
void Connection::BecomeConnected()
{
    m_Connected = true;
    SetState(kConnectionConnectEventPending);
    QueueEvent();
}

// Only the first packet gets past the state check; later ones find the connection no longer
// accepting. The window starts one id before the packet, because that packet has yet to pass
// through it; id 0 makes the start 65535.
void Connection::CompleteAcceptance(uint16_t packetId, uint32_t now)
{
    if (GetState() != kConnectionAccepting)
        return;
    m_PingTimer.Unlink();
    SendPing(now);
    Wheel().AddPing(m_PingTimer, m_Config.m_Config.m_ReducedPingTimeout, m_Id);
    // The packet that completes it is the first the window takes.
    m_Window.Start(uint16_t(packetId - 1));
    m_LastReceiveTime = now;
    BecomeConnected();
}

void Connection::OnPing(const PacketBuffer& datagram, const PingPacket& ping, uint32_t now)
{
    const uint32_t state = GetState();
    const bool handshake = state == kConnectionAccepting || state == kConnectionConnecting;
    // In the handshake there is no numbering to check against yet; the window is started from this
    // very ping further down.
    if (!handshake)
    {
        const PacketWindowUpdate update = m_Window.Update(ping.header.packetId);
        if (update.duplicate)
        {
            PrintConsole("Warning: Packet has been already received, connection {%d}\n", m_Id);
            ++m_Counters.duplicatePackets;
            return;
        }
        // A negative count is the window's sign that the gap is too large to follow, so the
        // connection fails and nothing is added to lostPackets.
        if (update.lost < 0)
        {
            PrintConsole("Warning: From ping lost enormous amount of packet, connection {%d} will be closed\n", m_Id);
            Fail(kTransportBadMessage);
            return;
        }
        m_Counters.lostPackets += uint32_t(update.lost);
    }
    ++m_Counters.packetsReceived;
    ++m_Counters.pingsReceived;
    m_LastReceiveTime = now;
    // A ping meant for another session of this slot has counted as received above, but it neither
    // completes the handshake nor touches the clocks and loss figures.
    if (ping.receiverSession != m_Session)
        return;
    if (handshake)
    {
        m_PingTimer.Unlink();
        // The connecting side learns the peer here; an accepting one already has both values from
        // the connect request. It must precede SendPing, which writes them into its header.
        if (m_PeerConnectionId == 0)
        {
            m_PeerConnectionId = ping.header.senderConnectionId;
            m_PeerSession = ping.header.senderSession;
        }
        // Sent before this ping's clock is stored below, so this reply does not echo it yet; the
        // next ping does.
        SendPing(now);
        Wheel().AddPing(m_PingTimer, m_Config.m_Config.m_ReducedPingTimeout, m_Id);
        // Starts at the ping's own id, since the ping is consumed here, unlike the packet in
        // CompleteAcceptance.
        m_Window.Start(ping.header.packetId);
        BecomeConnected();
    }
    // Only the newest ping measures: an older one's clock would move the offset backwards.
    if (m_Window.GetNewest() == ping.header.packetId)
    {
        m_PeerClock = ping.sendTime;
        // The datagram's own receive time keeps the wait before processing out of the measurement;
        // 0 means it carries none.
        m_PeerClockReceived = datagram.m_ReceiveTime != 0 ? datagram.m_ReceiveTime : now;
        if (ping.echoedTime != 0)
        {
            // Our clock value 1000 comes back at 1360 after the peer held it for 300: 360 since
            // the echo, a round trip of 60. A holding delay not below the elapsed time gives 0
            // instead of wrapping.
            const uint32_t sinceEcho = m_PeerClockReceived - ping.echoedTime;
            const uint32_t sample = ping.holdingDelay < sinceEcho ? sinceEcho - ping.holdingDelay : 0;
            m_RoundTripTime = sample;
            // The shortest round trip leaves the least doubt about the one-way delay, taken as
            // half of it: received at 1360, sent at 900 on the peer's clock, sample 60, gives an
            // offset of 430. An equal sample also updates, so the offset follows the newer
            // reading.
            if (sample <= m_MinRoundTripTime)
            {
                m_ClockOffset = m_PeerClockReceived - ping.sendTime - sample / 2;
                m_MinRoundTripTime = sample;
            }
        }
    }
    m_PeerOverflowLoss = ping.overflowLossPercent;
    m_PeerNetworkLoss = ping.networkLossPercent;
    if (AdaptRateToPing(m_Bandwidth, ping.overflowLossPercent, m_Config.m_Config.m_OverflowDropThreshold, m_Id) == kPingRateZero)
        Fail(kTransportTimeout);
}

void Connection::OnDisconnect(const DisconnectPacket& packet)
{
    uint8_t error = kTransportOk;
    switch (packet.reason)
    {
        case kDisconnectNormal:
            break;
        case kDisconnectNoFreeSlot:
            PrintConsole("Log: Connected peer has not got free resources\n");
            error = kTransportNoResources;
            break;
        case kDisconnectVersionMismatch:
            // Both branches return without a teardown, leaving the connect timer armed to send the
            // next request. A peer that names no other revision is tried with revision 0; only
            // when that is refused as well does the mismatch become an error.
            if (packet.revision != kProtocolRevisionUnknown && packet.revision != m_Revision && GetState() == kConnectionConnecting)
            {
                // The peer names a revision it speaks: the next request uses it, with a fresh budget.
                m_Revision = packet.revision;
                m_ConnectAttemptsLeft = m_Config.m_Config.m_MaxConnectionAttempt;
                return;
            }
            if (m_Revision != kProtocolRevision0 && GetState() == kConnectionConnecting)
            {
                m_Revision = kProtocolRevision0;
                m_ConnectAttemptsLeft = m_Config.m_Config.m_MaxConnectionAttempt;
                return;
            }
            PrintConsole("Log: Library version mismatch\n");
            error = kTransportVersionMismatch;
            break;
        case kDisconnectConfigurationMismatch:
            PrintConsole("Log: Channel configuration mismatch\n");
            error = kTransportConfigurationMismatch;
            break;
        default:
            PrintConsole("Error: Hack attack in disconnect packet\n");
            error = kTransportBadMessage;
            break;
    }
    // An established connection stays in the failing state until FailureNoted tears it down. In
    // other states the teardown runs at once, and the error is stored first because Teardown
    // carries it over.
    if (GetState() == kConnectionConnected)
    {
        Fail(error);
        return;
    }
    m_CloseError = error;
    Teardown();
}

void Connection::OnPingTimer(uint32_t now)
{
    // Returning without arming the timer again ends the pinging for a state that does not ping.
    const uint32_t state = GetState();
    if (!IsConnectionPinging(state))
        return;
    const uint32_t timeout = m_Config.m_Config.m_DisconnectTimeout;
    // With a last receipt at 1000 and a timeout of 2000, the connection still stands at 3000 and
    // is given up at 3001. A round trip longer than the timeout ends it even while packets arrive.
    if (HandshakeTimeAfter(now, m_LastReceiveTime + timeout) || m_RoundTripTime > timeout)
    {
        PrintConsole("Log: connection {%d} has been disconnected by timeout; address {%s} time {%d}, last rec time {%d} rtt {%d} timeout {%d}\n", m_Id,
            SocketAddressToString(m_PeerAddress, m_PeerAddressLength).c_str(), now, m_LastReceiveTime, m_RoundTripTime, timeout);
        // A connection whose connect event the script has not taken yet fails once it has.
        if (!Fail(kTransportTimeout))
            Wheel().AddPing(m_PingTimer, m_Config.m_Config.m_PingTimeout, m_Id);
        return;
    }
    // A message waiting for memory would otherwise wait for the peer's next packet.
    if (state == kConnectionConnected)
        RetryFragmentAssembly();
    SendPing(now);
    Wheel().AddPing(m_PingTimer, state == kConnectionAccepting ? m_Config.m_Config.m_ReducedPingTimeout : m_Config.m_Config.m_PingTimeout, m_Id);
    // The relaxed load is a cheap first look; the exchange decides. Whoever takes the nonzero
    // value calls the hook, so one request is answered once, and a request stored after the
    // exchange waits for the next packet.
    if (m_Sendable.load(std::memory_order_relaxed) != 0 && m_QueueCount < m_Config.m_Config.m_MaxSentMessageQueueSize)
    {
        if (const int32_t asked = m_Sendable.exchange(0))
            m_Host.Global().m_ReadyForSend(m_Host.GetHostId(), m_Id, 1, asked);
    }
}

bool Connection::Fail(uint8_t error)
{
    // The swaps decide the race: of several callers only the one that moves the state goes on to
    // stop the timers and queue the event.
    if (!SwapState(kConnectionConnected, kConnectionFailing) && !SwapState(kConnectionAccepting, kConnectionFailing) &&
        !SwapState(kConnectionConnecting, kConnectionFailing))
        return false;
    m_CloseError = error;
    m_Connected = false;
    m_SendTimer.Unlink();
    m_AckTimer.Unlink();
    m_PingTimer.Unlink();
    QueueEvent();
    return true;
}

void Connection::Teardown()
{
    // Kept aside so that the error survives Reset and is there when the script takes the
    // disconnect event.
    const uint8_t error = m_CloseError;
    m_PingTimer.Unlink();
    Reset();
    m_CloseError = error;
    // The cleanup and the error come before the new state for a thread that reads it with
    // GetState.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    SetState(kConnectionDisconnectEventPending);
    QueueEvent();
}

void Connection::QueueEvent()
{
    // The event's meaning is the state when the script takes it, so one queued record serves.
    if (m_EventQueued)
        return;
    // m_Event is a member of the connection and not a pool record, so it must not be rewritten
    // while it is still linked in the host's queue; the flag checked above guards that.
    m_Event.m_Next = nullptr;
    m_Event.m_Buffer = nullptr;
    m_Event.m_Data = nullptr;
    m_Event.m_Length = 0;
    m_Event.m_HostId = m_Host.GetHostId();
    m_Event.m_ConnectionId = m_Id;
    m_Event.m_Session = m_Session;
    m_Event.m_ChannelId = kSystemEventChannel;
    // Set before the push, since another thread may take the record and clear the flag straight
    // away; setting it afterwards could leave it on and suppress later events.
    m_EventQueued = true;
    m_Host.PushReceived(&m_Event);
}

void Connection::RequestedDisconnect()
{
    const uint32_t state = GetState();
    if (state == kConnectionDisconnectRequested)
    {
        // Has to go out before the teardown, while the peer's address, ids and relay slots are
        // still in place.
        SendDisconnectPacket(kDisconnectNormal);
        m_CloseError = kTransportOk;
        Teardown();
    }
    else if (state == kConnectionFailureNoted)
    {
        Teardown();
    }
}

void Connection::FailureNoted()
{
    // The swap lets one call through; a repeated one finds another state and does nothing.
    if (SwapState(kConnectionFailing, kConnectionFailureNoted))
        Teardown();
}

void Connection::Free()
{
    m_CloseError = 0;
    m_PeerConnectionId = 0;
    m_PeerSession = 0;
    m_PeerAddressLength = 0;
    m_Revision = kProtocolRevisionUnknown;
    m_RoundTripTime = 0;
    // The largest value stands for "nothing measured", so the first sample of the next session
    // becomes the minimum whatever its size.
    m_MinRoundTripTime = 0xFFFFFFFFu;
    m_PeerClock = 0;
    m_PeerOverflowLoss = 0;
    m_PeerNetworkLoss = 0;
    // The next session's statistics start from nothing; the host's totals keep this one's.
    m_Host.RetireCounters(m_Counters);
    m_Counters = ConnectionCounters();
    // Must be cleared together with the counters: old baselines above the new counts would wrap
    // the unsigned differences in SendPing.
    m_ExpectedAtPing = 0;
    m_LostAtPing = 0;
    // With a new session, a late ping addressed to the old one no longer matches in OnPing.
    m_Session = m_Host.NewSession();
    m_PacketCounter = m_Host.NewSession();
    // Last, because a free slot may be claimed at once and must already hold its new session and
    // cleared values.
    SetState(kConnectionFree);
}
