#pragma once
// One UDP host of the transport: its socket, a fixed table of connection slots sized by its
// topology, the pools its messages and packets come from, one timer wheel, and the queue of
// received messages. A datagram reaches a connection only when its connection id exists and its
// source is that connection's peer. Alone, one thread drives it through Update, which serves the
// timers, the socket and the output queue. In a transport manager the work is split: the reactor
// reads the socket and hands each datagram to the worker of its connection (ServeThroughWorkers),
// each worker runs its own connections' timers and datagrams under its lock, and the script
// thread queues and takes messages under the lock of the connection concerned. Locks are taken in
// one order: the workers' (one, or all in index order), then the service lock (the relay
// registration, the broadcast credentials), then the host's own short locks (the received queue,
// the counters and slot claims) and the pools'.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"

#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"
#include "Runtime/Networking/Transport/Host/RelayRegistration.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Host/TransportStatistics.h"
#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"
#include "Runtime/Networking/Transport/Threads/ReactorHostTable.h"

class Connection;
struct ConnectionCounters;
struct ConnectRequestPacket;
struct RelayLinkSettings;

/// What the host dropped before any connection saw it.
struct HostCounters
{
    uint32_t wrongConnectionId = 0;
    uint32_t wrongSource = 0;
    uint32_t systemPackets = 0;
    /// Connect requests refused for their library version or configuration hash, or for want of a slot.
    uint32_t refusedConnects = 0;
    /// Connect requests repeated by a peer that already holds a slot here.
    uint32_t repeatedConnects = 0;
    uint32_t malformedSystemPackets = 0;
    /// Broadcast announcements whose key, version or subversion are not this host's.
    uint32_t wrongBroadcastCredentials = 0;
    /// Broadcast announcements that found no free record.
    uint32_t droppedBroadcasts = 0;
};

class BaseAllocator;
class ConnectionWorkers;
struct OutgoingCounters;

/// The pools a manager's hosts share; a null pool is the host's own, sized by its topology.
struct HostSharedPools
{
    PacketBufferPool* received = nullptr;
    PacketBufferPool* messages = nullptr;
    PacketBufferPool* packets = nullptr;
    /// Fragmented messages put back together; without one they come from the heap.
    BaseAllocator* assembled = nullptr;
};

class NetworkHost : public DatagramRouter, public ReactorHost
{
public:
    /// Received datagrams come from `sharedReceivePool` when one is given (a manager's, which
    /// outlives the host and so the buffers still queued to workers), else from the host's own.
    NetworkHost(const GlobalConfig& global, const HostTopology& topology, TransportClock clock, HostSharedPools shared = HostSharedPools());
    ~NetworkHost() override;
    NetworkHost(const NetworkHost&) = delete;
    NetworkHost& operator=(const NetworkHost&) = delete;

    /// Builds the slots and opens the socket; false when either fails (reported).
    bool Init(const char* address, uint16_t port);
    uint16_t GetPort() const { return m_Processor != nullptr ? m_Processor->GetPort() : 0; }
    uint16_t GetConnectionCount() const { return m_Topology.m_ConnectionCount; }

    /// With exception id 0 the first free ordinary slot; else that special slot. 0 when none is
    /// free, with the report.
    uint16_t ClaimConnection(uint16_t exceptionId = 0);
    /// The connection of a valid id (1 to count - 1), or null.
    Connection* GetConnection(uint16_t connectionId);
    const Connection* GetConnection(uint16_t connectionId) const;
    /// Claims a slot and starts connecting to the address; the connection id, or 0 with `error` set.
    uint16_t Connect(const char* address, uint16_t port, uint16_t exceptionId, uint8_t* error);
    /// As Connect, through the relay server at the address: the connection first asks the relay
    /// for a slot, then connects to the peer of `relayNodeId` (0: the relay names it) behind it.
    /// A bandwidth and peak factor not 0 replace the configuration's.
    uint16_t ConnectToNetworkPeer(const char* relayAddress, uint16_t relayPort, uint16_t exceptionId, uint64_t networkId, uint64_t sourceId,
        uint32_t bandwidth, float peakFactor, uint16_t nodeId, uint16_t relayNodeId, uint8_t* error);
    /// Error 2 unless the connection is connected; then the peer is told and the disconnect event follows.
    uint8_t Disconnect(uint16_t connectionId);
    /// The next event: data copied into `buffer` (error 7, the message kept, when it is too
    /// small), a connect or disconnect (its error) of a connection, or nothing.
    uint8_t Receive(uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedSize, uint8_t* error);
    /// What an incoming broadcast announcement must carry to become an event.
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    /// While Receive's current event is a broadcast (result 4): the sender's address text and the
    /// port it announced; else error 8.
    uint8_t GetBroadcastConnectionInfo(char* address, size_t addressSize, uint16_t* port) const;
    /// The broadcast's payload; error 7 with the needed size when the buffer is smaller, 8 without a broadcast.
    uint8_t GetBroadcastConnectionMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedSize) const;
    /// The host's registration at a relay server: see RelayRegistration. Update serves it.
    uint8_t ConnectAsNetworkHost(const char* relayAddress, uint16_t relayPort, uint64_t networkId, uint64_t sourceId, uint16_t nodeId)
    {
        return m_Processor != nullptr ? m_Relay.Connect(relayAddress, relayPort, networkId, sourceId, nodeId) : uint8_t(kTransportWrongHost);
    }
    uint8_t DisconnectNetworkHost() { return m_Relay.Disconnect(); }
    uint8_t ReceiveRelayEventFromHost() { return m_Relay.ReceiveEvent(); }
    const RelayRegistration& GetRelayRegistration() const { return m_Relay; }
    /// Queues a message; an error code of TransportErrors.h.
    uint8_t Send(uint16_t connectionId, uint8_t channelId, const void* data, uint32_t length);

    /// Error 2 unless the connection is connected; then its next sent packet calls the
    /// ready-for-send hook of the global configuration.
    uint8_t NotifyConnectionSendable(uint16_t connectionId);
    /// Error 2 unless the connection is connected; then its send pass runs on the next Update.
    uint8_t SendQueuedMessages(uint16_t connectionId);
    /// The id the transport gave the host; 0 for a host outside a transport manager.
    int32_t GetHostId() const { return m_HostId; }
    /// The id of the manager's slot the host went into; its events and datagrams carry it.
    void SetHostId(int32_t hostId)
    {
        m_HostId = hostId;
        if (m_Processor != nullptr)
            m_Processor->SetHostId(hostId);
    }

    /// Keeps one message to send to several connections; an error code of TransportErrors.h.
    uint8_t StartSendMulticast(uint8_t channelId, const void* data, uint32_t length);
    /// Queues the kept message to the connection on the kept channel.
    uint8_t SendMulticast(uint16_t connectionId);
    /// Forgets the kept message.
    uint8_t FinishSendMulticast();

    /// Runs the due timers, reads the socket and writes what was queued.
    void Update();

    /// From now on ReceiveAll only reads the socket and gives every datagram to `handOff`, and the
    /// relay registration waits for RunWorkerStep: the workers then route the datagrams
    /// (RouteFromWorker). Call before the reactor sees the host.
    void ServeThroughWorkers(DatagramRouter* handOff) { m_HandOff = handOff; }
    bool IsServedThroughWorkers() const { return m_HandOff != nullptr; }
    /// The manager's totals, which every packet and message this host sends adds to as well;
    /// null for a host on its own.
    void ShareOutgoingCounters(OutgoingCounters* counters) { m_SharedOutgoing = counters; }
    /// Whom the socket's output queue tells of each datagram queued (after Init, before the host
    /// is reachable from other threads).
    void SignalOutputTo(OutputSignal* signal)
    {
        if (m_Processor != nullptr)
            m_Processor->SetOutputSignal(signal);
    }
    OutgoingCounters* SharedOutgoingCounters() const { return m_SharedOutgoing; }
    /// The worker that runs the host's own work: the relay registration, and the datagrams of no
    /// connection (connect requests, broadcasts, the relay's answers).
    void SetServingWorker(uint8_t worker) { m_ServingWorker = worker; }
    uint8_t GetServingWorker() const { return m_ServingWorker; }
    /// From now on each connection claimed goes to one of these workers, and every call touching a
    /// connection takes its worker's lock. Before the host is shared.
    void SpreadConnectionsOver(ConnectionWorkers* workers) { m_Workers = workers; }
    ConnectionWorkers* GetConnectionWorkers() const { return m_Workers; }
    /// The worker a received datagram is queued to: its connection's, else the serving worker.
    /// The reactor's thread.
    uint8_t FindDatagramWorker(const PacketBuffer& datagram) const;
    /// A datagram taken from a worker's queue: routed under its connection's worker lock, or under
    /// every worker's when it may claim a slot or concerns no one connection.
    void RouteFromWorker(PacketBuffer& datagram);
    /// Tears down the connections the worker owns, so that its wheel keeps no entry of this host.
    void ReleaseWorkerConnections(uint32_t worker);
    /// The due timers of the host's own wheel and the relay registration. Under the service lock.
    void RunWorkerStep(uint32_t now);
    /// Serialises the relay registration and the broadcast credentials between the serving worker
    /// and the script thread; taken after any worker lock, never before one.
    Mutex& GetServiceLock() { return m_ServiceLock; }

    /// Holds the worker lock of one connection (nothing for a host alone or no connection).
    class ConnectionGuard
    {
    public:
        ConnectionGuard(const NetworkHost& host, const Connection* connection);
        ~ConnectionGuard();
        ConnectionGuard(const ConnectionGuard&) = delete;
        ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    private:
        Mutex* m_Lock = nullptr;
    };
    /// Holds every worker's lock, in index order: for what claims a slot or reads many connections.
    class AllConnectionsGuard
    {
    public:
        explicit AllConnectionsGuard(const NetworkHost& host);
        ~AllConnectionsGuard();
        AllConnectionsGuard(const AllConnectionsGuard&) = delete;
        AllConnectionsGuard& operator=(const AllConnectionsGuard&) = delete;

    private:
        ConnectionWorkers* m_Workers;
    };

    // The reactor's view: a pass of RelayRegistrationTick, ReceiveAll and Flush is one Update.
    int GetSocketDescriptor() const override;
    /// Runs the due timers, then reads the socket.
    bool ReceiveAll() override;
    void Flush() override;
    void CloseSocket() override;
    /// Datagrams the connections queued that the socket has not yet been given: 0 once a
    /// disconnect sent before has left the host.
    uint32_t GetUnsentDatagrams() const { return m_Processor != nullptr ? m_Processor->GetQueuedCount() : 0u; }
    /// The socket gave an error that reading again will not clear.
    bool HasSocketFailed() const { return m_Processor != nullptr && m_Processor->HasFailed(); }
    void RelayRegistrationTick(uint32_t now) override;
    void AssignHostId(int32_t hostId) override { SetHostId(hostId); }
    /// The oldest received message, or null; the caller gives it back with ReleaseReceived.
    NetMessage* PopReceived();
    void ReleaseReceived(NetMessage* message);

    /// A copy: workers count on while it is read.
    HostCounters GetCounters() const;

    // Statistics. A connection's need an id from 1 to count - 1 of a connected connection, else
    // they give error 2 and leave the outputs at 0.
    uint8_t GetConnectionStatistics(uint16_t connectionId, ConnectionStatistics* statistics) const;
    HostStatistics GetHostStatistics() const;
    /// Reliable messages waiting for their acknowledgement; error 8, with its report, for a
    /// connection without reliable channels.
    uint32_t GetAckBufferCount(uint16_t connectionId, uint8_t* error) const;
    /// How long ago, on this host's clock, the peer's clock showed `remoteTimestamp` (0 for a time
    /// not yet past); error 8 until a round trip was measured.
    uint32_t GetRemoteDelayTime(uint16_t connectionId, uint32_t remoteTimestamp, uint8_t* error) const;
    /// The peer's address text and port (for a connection through a relay, the relay's) and the
    /// relay's network and node ids.
    uint8_t GetConnectionInfo(uint16_t connectionId, char* address, size_t addressSize, uint16_t* port, uint64_t* networkId, uint16_t* nodeId) const;
    /// A session that ended leaves its outgoing figures in the host's totals.
    void RetireCounters(const ConnectionCounters& counters);
    uint32_t GetRecordsInUse() const { return m_ReceivedRecords.GetInUse() + m_SentRecords.GetInUse(); }
    /// Records of received messages and events: queued, held by channels or being handed out (the
    /// incoming queue size of the statistics).
    uint32_t GetReceivedRecordsInUse() const { return m_ReceivedRecords.GetInUse(); }
    /// Records of messages queued to send or kept for resending (the outgoing queue size).
    uint32_t GetSentRecordsInUse() const { return m_SentRecords.GetInUse(); }
    /// Buffers out of the host's own pools; shared pools are the manager's to count.
    uint32_t GetPacketsInUse() const { return m_SendPool.GetInUse() + m_ReceivePool.GetInUse() + m_PacketPool.GetInUse(); }

    // For the connections of this host.
    uint32_t Now() const { return m_Clock.Now(); }
    TimerWheel& Wheel() { return m_Wheel; }
    /// Buffers of queued messages and of the sent items kept for resending.
    PacketBufferPool& SendPool() { return *m_SendPoolInUse; }
    /// Buffers of the packets being built and waiting in the output queue.
    PacketBufferPool& PacketPool() { return *m_PacketPoolInUse; }
    /// Where fragmented messages are put back together (null: the heap).
    BaseAllocator* AssembledAllocator() { return m_AssembledAllocator; }
    /// At most ReceivedPoolSize records (no limit for 0).
    NetMessagePool& ReceivedRecords() { return m_ReceivedRecords; }
    /// At most SentMessagePoolSize records (no limit for 0).
    NetMessagePool& SentRecords() { return m_SentRecords; }
    PacketProcessor& Processor() { return *m_Processor; }
    ReceiveMonitor& Monitor() { return m_Monitor; }
    const GlobalConfig& Global() const { return m_Global; }
    const CompiledConnectionConfig& DefaultConfig() const { return m_Topology.m_DefaultConfig; }
    void PushReceived(NetMessage* message);
    /// Records queued for the application and not yet taken: ReceivedPoolSize bounds these. The
    /// records a channel holds back for ordering or reassembly are bounded by the reliable window
    /// instead; counting them too would let a gap's resend find no room behind them for good.
    uint32_t GetReceivedQueued() const { return m_ReceivedQueued.load(std::memory_order_relaxed); }
    /// Counts a drop (see ReceiveMonitor::CountDrop) unless `count` more messages may be kept.
    bool DropForOverflow(uint32_t count) { return m_Monitor.CountDrop(GetReceivedQueued(), count, m_ReceivedRecords.GetLimit()); }
    bool HasRoomForReceived(uint32_t count) const { return ReceiveMonitor::HasRoom(GetReceivedQueued(), count, m_ReceivedRecords.GetLimit()); }
    /// A random odd 16-bit value.
    uint16_t NewSession();

    /// A slot a connection gave back when its disconnect event was taken.
    void Unclaim(uint16_t connectionId);

    // DatagramRouter: see there.
    void Route(PacketBuffer& datagram) override;
    /// The wheel's handler: a resend goes to its message's connection, the others to their own.
    void OnTimer(TimerListKind kind, TimerLink& link, uint32_t now);

private:
    /// Adds one to a counter; workers of several connections count at once.
    void Count(uint32_t HostCounters::*counter);
    void RouteUserPacket(PacketBuffer& datagram, const UserPacketHeader& header);
    void RouteSystemPacket(PacketBuffer& datagram);
    void RouteConnectRequest(PacketBuffer& datagram);
    void RouteRelayResponse(PacketBuffer& datagram);
    void RouteBroadcast(PacketBuffer& datagram);
    uint16_t StartConnection(const char* address, uint16_t port, uint16_t exceptionId, const RelayLinkSettings* relay, uint8_t* error);
    /// A disconnect to the datagram's source before any slot exists for it; through the relay when
    /// `relayed` is the request that came through it.
    void SendRefusal(const PacketBuffer& datagram, uint16_t receiverId, uint8_t reason, uint32_t revision, const ConnectRequestPacket* relayed = nullptr);

    GlobalConfig m_Global;
    CompiledHostTopology m_Topology;
    TransportClock m_Clock;
    ReceiveMonitor m_Monitor;
    PacketBufferPool m_ReceivePool;
    PacketBufferPool m_SendPool;
    PacketBufferPool m_PacketPool;
    NetMessagePool m_ReceivedRecords;
    NetMessagePool m_SentRecords;
    TimerWheel m_Wheel;
    PacketProcessor* m_Processor = nullptr;
    Connection** m_Connections = nullptr;
    bool* m_Claimed = nullptr;
    NetMessage* m_ReceivedHead = nullptr;
    NetMessage* m_ReceivedTail = nullptr;
    /// Read without the queue lock by the overflow checks, which may be a message off.
    std::atomic<uint32_t> m_ReceivedQueued{0};
    Mutex m_QueueLock;
    /// The counters, the retired statistics, the slot claims and the session generator.
    mutable Mutex m_CountersLock;
    HostCounters m_Counters;
    HostStatistics m_Retired;
    uint32_t m_Random[4] = {};
    /// The kept multicast message: room for 128 datagrams, the size taken modulo 65536 as the other
    /// hosts compute it in 16 bits.
    uint8_t* m_Multicast = nullptr;
    uint32_t m_MulticastCapacity = 0;
    uint32_t m_MulticastLength = 0;
    uint8_t m_MulticastChannel = 0;
    bool m_MulticastStored = false;
    int32_t m_HostId = 0;
    RelayRegistration m_Relay{*this};
    /// The message Receive is handing out that did not fit the caller's buffer, or the broadcast
    /// it returned last (its session field holds the announced port).
    NetMessage* m_Current = nullptr;
    uint8_t m_BroadcastCredentials[kBroadcastCredentialsSize] = {};
    uint32_t m_BroadcastVersion = 0;
    uint32_t m_BroadcastSubversion = 0;
    PacketBufferPool* m_SharedReceivePool = nullptr;
    BaseAllocator* m_AssembledAllocator = nullptr;
    PacketBufferPool* m_SendPoolInUse = nullptr;
    PacketBufferPool* m_PacketPoolInUse = nullptr;
    DatagramRouter* m_HandOff = nullptr;
    OutgoingCounters* m_SharedOutgoing = nullptr;
    uint8_t m_ServingWorker = 0;
    ConnectionWorkers* m_Workers = nullptr;
    Mutex m_ServiceLock;
};
