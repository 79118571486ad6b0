#pragma once
// One connection of a host as its worker sees it: the outgoing queue, the current revision's
// packet builder with its reliable block and resends, the receipt of user packets with the
// packet window, the acknowledgement block and the channels' receive rules. The handshake that
// learns the peer's ids, session and first packet id ends in Attach. In a transport manager a
// connection belongs to one worker: its timers sit on that worker's wheel and everything touching
// its state runs under that worker's lock (NetworkHost's guards take it).
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Transport/Channels/ChannelDeliverySink.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/UserPacketFormat.h"
#include "Runtime/Networking/Transport/Reliability/AckWindow.h"
#include "Runtime/Networking/Transport/Reliability/BandwidthControl.h"
#include "Runtime/Networking/Transport/Reliability/PacketReceiveWindow.h"
#include "Runtime/Networking/Transport/Reliability/ReceivedReliableRing.h"
#include "Runtime/Networking/Transport/Reliability/SentItemSink.h"
#include "Runtime/Networking/Transport/Reliability/SentMessageStore.h"
#include "Runtime/Networking/Transport/Reliability/SentReliableRing.h"
#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"

class NetworkHost;
struct Channel;
struct CompiledConnectionConfig;
struct ConnectRequestPacket;
struct DisconnectPacket;
struct PacketBuffer;
struct PingPacket;
struct RelayConnectResponsePacket;

/// Relay states of a connection's relay link.
enum ConnectionRelayState : uint8_t
{
    kConnectionRelayNone = 1,
    /// Asking the relay server for a slot of its own.
    kConnectionRelayReaching = 4,
    /// Every packet leaves with the relay prefix.
    kConnectionRelayConnected = 12,
};

/// What a connection through a relay server names itself by at the relay.
struct RelayLinkSettings
{
    uint64_t networkId = 0;
    uint64_t sourceId = 0;
    uint16_t nodeId = 0;
    /// The peer's relay slot when the caller knows it; 0 lets the relay's answer give it.
    uint16_t peerRelaySlot = 0;
};

/// What a connection counted, for the statistics and the tests.
struct ConnectionCounters
{
    uint32_t packetsSent = 0;
    /// Bytes of the packets handed to the output queue, and with the IP and UDP headers (28 on IPv4).
    uint32_t packetBytes = 0;
    uint32_t fullBytes = 0;
    /// Messages placed into packets (complete ones: not a fragment, or the last fragment) and their bytes.
    uint32_t messagesSent = 0;
    uint32_t userBytes = 0;
    uint32_t packetsReceived = 0;
    uint32_t resends = 0;
    uint32_t lostPackets = 0;
    uint32_t duplicatePackets = 0;
    uint32_t wrongSessionPackets = 0;
    uint32_t droppedForOverflow = 0;
    uint32_t forgedAcks = 0;
    uint32_t connectRequestsSent = 0;
    uint32_t relayRequestsSent = 0;
    uint32_t pingsSent = 0;
    uint32_t pingsReceived = 0;
};

class Connection : public UserPacketVisitor, public ChannelDeliverySink, public SentItemSink
{
public:
    Connection(NetworkHost& host, uint16_t connectionId, const CompiledConnectionConfig& config);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Channels and windows; false when memory is short.
    bool Init();
    /// The handshake's result: the peer's address, connection id and session, the last packet id
    /// it sent and the protocol revision it speaks. The connection is then connected.
    void Attach(const void* peerAddress, uint32_t peerAddressLength, uint16_t peerConnectionId, uint16_t peerSession, uint16_t peerPacketId,
        uint32_t revision = 2);
    uint32_t GetRevision() const { return m_Revision; }
    /// Back to a free slot: every queued, held and in-flight message released, timers cancelled.
    void Reset();
    NetworkHost& Host() { return m_Host; }
    /// The worker that owns the connection and the wheel its timers go on. Only while every
    /// worker's lock is held, so a holder of the owner's lock sees the owner stay; the slot is
    /// free then, so no timer of the old wheel can be left.
    void AssignWorker(uint8_t worker, TimerWheel& wheel)
    {
        m_PingTimer.Unlink();
        m_SendTimer.Unlink();
        m_AckTimer.Unlink();
        m_Wheel = &wheel;
        m_Worker.store(worker, std::memory_order_release);
    }
    uint8_t GetWorker() const { return m_Worker.load(std::memory_order_acquire); }
    TimerWheel& Wheel() { return *m_Wheel; }

    bool IsConnected() const { return m_Connected; }
    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    /// Moves the state word from `from` to `to`; false when another thread changed it first.
    bool SwapState(uint32_t from, uint32_t to) { return m_State.compare_exchange_strong(from, to, std::memory_order_acq_rel); }
    void SetState(uint32_t state) { m_State.store(state, std::memory_order_release); }
    uint16_t GetPeerConnectionId() const { return m_PeerConnectionId; }
    uint16_t GetPeerSession() const { return m_PeerSession; }
    uint32_t GetRoundTripTime() const { return m_RoundTripTime; }
    uint8_t GetPeerNetworkLossPercent() const { return m_PeerNetworkLoss; }
    uint8_t GetPeerOverflowLossPercent() const { return m_PeerOverflowLoss; }

    // The handshake, pings and the close (the connection state machine).
    /// From a claimed slot: sends connect requests to the peer every ConnectTimeout. With a relay
    /// link the peer address is the relay server's, asked for a slot first.
    void StartConnect(const void* peerAddress, uint32_t peerAddressLength, const RelayLinkSettings* relay = nullptr);
    /// The relay server's answer to this connection's relay connect request (the host matched its source).
    void OnRelayResponse(const RelayConnectResponsePacket& response);
    /// Restarts the bandwidth control with a caller's rate and peak factor.
    void RestartBandwidth(uint32_t rate, float peakFactor);
    /// The send pacing: its rates are the connection's statistics.
    const BandwidthControl& GetBandwidth() const { return m_Bandwidth; }
    uint8_t GetRelayState() const { return m_RelayState; }
    uint16_t GetOwnRelaySlot() const { return m_OwnRelaySlot; }
    uint16_t GetPeerRelaySlot() const { return m_PeerRelaySlot; }
    uint64_t GetRelayNetworkId() const { return m_RelayNetworkId; }
    uint16_t GetRelayNodeId() const { return m_RelayNodeId; }
    /// The peer's clock subtracted from ours, from the ping of the shortest round trip; valid once
    /// a round trip was measured.
    bool HasMeasuredRoundTrip() const { return m_MinRoundTripTime != 0xFFFFFFFFu; }
    uint32_t GetClockOffset() const { return m_ClockOffset; }
    /// Reliable items sent and not yet acknowledged (the older revision's messages, the current
    /// revision's reliable blocks of packets and all-cost messages); false without reliable channels.
    bool GetUnacknowledgedCount(uint32_t* count) const;
    /// A connect request the host has checked (version, hash) for this freshly claimed slot.
    void OnConnectRequest(const PacketBuffer& datagram, const ConnectRequestPacket& request, uint32_t now);
    /// Answers a connect request resent by the peer this slot is accepting.
    void AnswerRepeatedConnectRequest(uint32_t now);
    void OnPing(const PacketBuffer& datagram, const PingPacket& ping, uint32_t now);
    void OnDisconnect(const DisconnectPacket& packet);
    /// The first user packet of an accepting connection completes the handshake as a ping does.
    void CompleteAcceptance(uint16_t packetId, uint32_t now);
    /// The script's disconnect: the peer is told and the connection torn down.
    void RequestedDisconnect();
    /// The script has seen the failure: torn down without telling the peer.
    void FailureNoted();
    /// The script took the disconnect event: the slot is free again with a new session.
    void Free();
    /// The record that carries this connection's system event through the host's queue.
    NetMessage& EventRecord() { return m_Event; }
    bool IsEventQueued() const { return m_EventQueued; }
    void SetEventQueued(bool queued) { m_EventQueued = queued; }
    /// The error that closed the connection (0 while it is open).
    uint8_t GetCloseError() const { return m_CloseError; }
    uint16_t GetId() const { return m_Id; }
    uint16_t GetSession() const { return m_Session; }
    uint16_t GetPacketCounter() const { return m_PacketCounter; }
    /// The newest reliable sequence number sent.
    uint16_t GetReliableCounter() const { return m_ReliableCounter; }
    const ConnectionCounters& GetCounters() const { return m_Counters; }
    const void* GetPeerAddress() const { return m_PeerAddress; }
    uint32_t GetPeerAddressLength() const { return m_PeerAddressLength; }
    uint8_t GetChannelCount() const;

    /// Queues a message of the channel (split into fragments on a fragmented channel); an error
    /// code of TransportErrors.h.
    uint8_t QueueMessage(uint8_t channelId, const uint8_t* data, uint32_t length);
    /// Asks for the ready-for-send hook after the next packet this connection sends.
    void NotifySendable() { m_Sendable.store(1, std::memory_order_relaxed); }
    /// Schedules a send pass now, whatever SendDelay says.
    void SendNow()
    {
        m_SendTimer.Unlink();
        ScheduleSendNow();
    }
    /// Builds and sends packets from the queue; `forced` sends one even with nothing but acks.
    void SendPass(uint32_t now, bool forced);
    /// A user packet of this connection (its header already matched the id).
    void ReceiveUserPacket(PacketBuffer& datagram, uint32_t now);
    /// Runs a fired timer of this connection.
    void OnTimer(TimerListKind kind, TimerLink& link, uint32_t now);

    // UserPacketVisitor, ChannelDeliverySink, SentItemSink: see there.
    bool OnReliableBlock(uint16_t sequence, const uint8_t* items, size_t length) override;
    bool OnMessage(uint8_t channelId, bool combined, const uint8_t* data, uint16_t length) override;
    void Deliver(NetMessage* message) override;
    /// For a combined record queued whole (its parts found no records): its first part. The
    /// part is taken off the record when it fits in `limit` bytes; false when none is left.
    bool TakeCombinedPart(NetMessage& message, const uint8_t** data, uint16_t* length, uint32_t limit);
    void DeliverStateToken(Channel& channel) override;
    void Release(NetMessage* message) override;
    PacketBuffer* AllocateAssembled(uint32_t capacity) override;
    void OnItemAcknowledged(void* item) override;
    void OnItemReleased(void* item) override;

private:
    void Close(uint8_t error);
    /// Reliable fragmented messages that found no memory when they completed are tried again.
    void RetryFragmentAssembly();
    void ConnectAttempt(uint32_t now);
    void RelayConnectAttempt();
    /// Connected through the relay: the prefix goes before every packet from now on.
    void EnterRelay(uint16_t ownSlot, uint16_t peerSlot);
    void ResetRelayLink();
    /// Where the user-packet header starts and where its body does.
    uint32_t UserHeaderEnd() const { return uint32_t(m_HeaderOffset) + m_HeaderSize; }
    void SendPing(uint32_t now);
    void SendDisconnectPacket(uint8_t reason);
    void OnPingTimer(uint32_t now);
    /// Reached the connected state: the connect event goes to the script.
    void BecomeConnected();
    /// The common failure exit: the state goes to failing and the script hears of it; false when
    /// the state was none that fails (already failing, or its connect event not yet taken).
    bool Fail(uint8_t error);
    /// Local teardown with a disconnect event.
    void Teardown();
    void QueueEvent();
    /// A system packet into a buffer of the packet pool, sent to the peer; false when none was free.
    bool SendSystemPacket(const uint8_t* bytes, size_t length);
    bool TakePacket();
    /// Counts a message placed into a packet for the statistics.
    void CountPlaced(const NetMessage& message);
    /// A packet in construction that the bandwidth lets go now; false ends the pass (a send is
    /// scheduled, or the connection failed on a delay beyond DisconnectTimeout).
    bool StartPacket(uint32_t now, uint32_t retryWithoutPacket);
    /// Writes the header and the ack block and queues the packet; false when the queue is full.
    bool SendPacket(uint32_t now);
    void ScheduleSend(uint32_t delay);
    /// The send pass on the worker's next step: what a send with no SendDelay asks for.
    void ScheduleSendNow();
    /// Keeps the encoded bytes in `item` (a placed message's record and buffer, which it takes
    /// over) as a sent item of the next reliable sequence and arms its resend; `channelId` is the
    /// item's channel (the block marker for a current-revision block). False (the item released)
    /// when the sent window has no room.
    bool StoreSent(NetMessage* item, const uint8_t* bytes, uint32_t length, uint32_t resendTimeout, uint8_t channelId);
    void ResendItem(NetMessage& item, uint32_t now);
    /// The older revision's pass: one block per message, each reliable one numbered and kept.
    void SendPassRevision0(uint32_t now, bool forced);
    uint32_t BlockResendTimeout() const;

    NetworkHost& m_Host;
    /// The host's own wheel until a manager's worker takes the connection.
    TimerWheel* m_Wheel;
    std::atomic<uint8_t> m_Worker{0};
    const CompiledConnectionConfig& m_Config;
    uint16_t m_Id;
    uint16_t m_Session = 0;
    uint16_t m_PacketCounter = 0;
    uint16_t m_PeerConnectionId = 0;
    uint16_t m_PeerSession = 0;
    uint16_t m_ReliableCounter = 0;
    uint16_t m_HeaderSize = 6;
    /// The relay prefix's room before the user-packet header.
    uint16_t m_HeaderOffset = 0;
    uint8_t m_RelayState = kConnectionRelayNone;
    uint8_t m_RelayAttemptsLeft = 0;
    uint16_t m_OwnRelaySlot = 0;
    uint16_t m_PeerRelaySlot = 0;
    uint16_t m_RelayNodeId = 0;
    uint64_t m_RelayNetworkId = 0;
    uint64_t m_RelaySourceId = 0;
    uint8_t m_AckCountdown = 0;
    bool m_Connected = false;
    uint8_t m_CloseError = 0;
    uint32_t m_RoundTripTime = 0;
    std::atomic<uint32_t> m_State{kConnectionFree};
    uint32_t m_ConnectAttemptsLeft = 0;
    uint32_t m_LastReceiveTime = 0;
    uint32_t m_MinRoundTripTime = 0xFFFFFFFFu;
    uint32_t m_ClockOffset = 0;
    uint32_t m_PeerClock = 0;
    uint32_t m_PeerClockReceived = 0;
    uint32_t m_ExpectedAtPing = 0;
    uint32_t m_LostAtPing = 0;
    uint8_t m_PeerOverflowLoss = 0;
    uint8_t m_PeerNetworkLoss = 0;
    TimerLink m_PingTimer{this};
    NetMessage m_Event;
    bool m_EventQueued = false;
    uint8_t m_PeerAddress[kSocketAddressBufferSize] = {};
    uint32_t m_PeerAddressLength = 0;
    Channel* m_Channels = nullptr;
    uint8_t* m_FragmentIds = nullptr;
    /// State-update channels: the queued message not yet put into a packet, which a newer one
    /// replaces in place.
    NetMessage** m_PendingStates = nullptr;
    uint32_t m_Revision = 2;
    SentReliableRing m_Sent;
    SentMessageStore m_Store;
    AckWindow m_AckWindow{1};
    uint16_t m_LastReceivedReliable = 0;
    uint32_t m_AckWords = 0;
    ReceivedReliableRing m_Received;
    PacketReceiveWindow m_Window;
    BandwidthControl m_Bandwidth;
    TimerLink m_SendTimer{this};
    TimerLink m_AckTimer{this};
    PacketBuffer* m_Packet = nullptr;
    NetMessage* m_QueueHead = nullptr;
    NetMessage* m_QueueTail = nullptr;
    uint32_t m_QueueCount = 0;
    /// The datagram being parsed, for the messages that point into it.
    PacketBuffer* m_Parsing = nullptr;
    bool m_ParseClosed = false;
    /// Records taken for the messages still to come of the reliable block just accepted, linked
    /// through m_Next: they are taken before the block is acknowledged, so that no allocation
    /// can fail once it is.
    NetMessage* m_BlockRecords = nullptr;
    /// Takes `count` records into m_BlockRecords; false (none kept) when memory is short.
    bool ReserveBlockRecords(uint16_t count);
    void ReleaseBlockRecords();
    /// Set by the API thread, exchanged to 0 by the next packet sent.
    std::atomic<int32_t> m_Sendable{0};
    /// The send timer waits for room in the sent window (revision 2), not for bandwidth.
    bool m_WaitingForWindow = false;
    ConnectionCounters m_Counters;
};
