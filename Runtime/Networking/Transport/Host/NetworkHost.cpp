/*
 * Owns the connection slots of one host and moves traffic between its socket, those connections
 * and the script thread. Datagrams read by the packet processor are routed by their header to a
 * connection or to the relay, and what they yield is queued as records that Receive hands out one
 * at a time. Init must succeed before the host is used. A slot is claimed, lives through its
 * connect and disconnect events, and is then unclaimed. With workers attached, a connection is
 * handled under its owner's lock; counters, claims and session numbers share one lock, and the
 * received queue has its own.
 */
#include "Runtime/Networking/Transport/Host/NetworkHost.h"

#include <cstring>
#include <ctime>
#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/ConnectionWorkers.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

namespace
{
// A count of 0 still allocates one element, so null can only mean that memory ran out. The block
// is zeroed and no constructor runs, so T must be a type for which zero bytes are a valid empty
// value, like the pointers and bools Init asks for.
template <typename T>
T* HostAllocateArray(size_t count)
{
    void* block = AllocateMemory(sizeof(T) * (count != 0 ? count : 1), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block != nullptr)
        memset(block, 0, sizeof(T) * (count != 0 ? count : 1));
    return static_cast<T*>(block);
}

// A host's datagrams are at most MaxPacketSize: a configuration asking for more is lowered to it.
CompiledHostTopology HostCompileTopology(const HostTopology& topology, const GlobalConfig& global)
{
    // The sizes are lowered in place through references into the compiled copy; the caller's
    // topology stays as it was. With a limit of 1400, a default of 1500 and one special config of
    // 1200, the default becomes 1400, the special stays 1200 and the largest size is 1400.
    CompiledHostTopology compiled = CompileHostTopology(topology);
    const uint16_t limit = global.m_MaxPacketSize;
    uint16_t& defaultSize = compiled.m_DefaultConfig.m_Config.m_PacketSize;
    if (defaultSize > limit)
    {
        ReportWarning(FormatString("Topology default config PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be decreased to {%d}",
            defaultSize, limit, limit)
                        .c_str());
        defaultSize = limit;
    }
    uint16_t largest = defaultSize;
    for (size_t i = 0; i < compiled.m_SpecialConfigs.size(); ++i)
    {
        uint16_t& size = compiled.m_SpecialConfigs[i].m_Config.m_PacketSize;
        if (size > limit)
        {
            // The position among the special configs, counted from 0 (their ids start at 1).
            ReportWarning(FormatString("Topology exception config {%d} PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be "
                                     "decreased to {%d}",
                int(i), size, limit, limit)
                            .c_str());
            size = limit;
        }
        largest = size > largest ? size : largest;
    }
    compiled.m_LargestPacketSize = largest;
    return compiled;
}

// The pool limits of a topology; 0 means no limit, which a fixed pool reads as "very large".
uint32_t HostPoolLimit(uint16_t size)
{
    return size != 0 ? size : 0xFFFFFFFFu;
}
}

// m_Topology is compiled from m_Global and the pools read both, so the members have to be declared
// in that order. A pool the caller shares is used instead of the host's own, which is then built
// with a limit of 0. With 100 queued datagrams allowed and a connection count of 5, the host's own
// packet pool may hold 105 packets.
NetworkHost::NetworkHost(const GlobalConfig& global, const HostTopology& topology, TransportClock clock, HostSharedPools shared)
    : m_Global(GlobalConfig::CopyValidated(global))
    , m_Topology(HostCompileTopology(topology, m_Global))
    , m_Clock(clock)
    , m_ReceivePool(m_Global.m_MaxPacketSize, shared.received != nullptr ? 0u : HostPoolLimit(topology.m_ReceivedPoolSize))
    , m_SendPool(m_Topology.m_LargestPacketSize, shared.messages != nullptr ? 0u : HostPoolLimit(topology.m_SentMessagePoolSize))
    // Every queued datagram and one packet in construction per connection; a message queue that
    // fills the message pool must still find a packet to leave in.
    , m_PacketPool(m_Topology.m_LargestPacketSize,
          shared.packets != nullptr                ? 0u
              : m_Global.m_ReactorMaximumSentMessages != 0 ? uint32_t(m_Global.m_ReactorMaximumSentMessages) + m_Topology.m_ConnectionCount
                                                           : 0xFFFFFFFFu)
    , m_ReceivedRecords(HostPoolLimit(topology.m_ReceivedPoolSize))
    , m_SentRecords(HostPoolLimit(topology.m_SentMessagePoolSize))
    , m_Wheel(m_Global, clock.Now())
    , m_SharedReceivePool(shared.received)
    , m_AssembledAllocator(shared.assembled)
    , m_SendPoolInUse(shared.messages != nullptr ? shared.messages : &m_SendPool)
    , m_PacketPoolInUse(shared.packets != nullptr ? shared.packets : &m_PacketPool)
{
    m_Monitor.Reset(clock.Now());
    // Two hosts built in the same second get the same clock seed, so the object's address is mixed
    // in to tell them apart. An xorshift generator whose words are all zero yields only zeros; the
    // nonzero words here rule that out.
    const uint32_t seed = uint32_t(time(nullptr));
    m_Random[0] = seed | 1u;
    m_Random[1] = 362436069u;
    m_Random[2] = 521288629u ^ uint32_t(reinterpret_cast<uintptr_t>(this));
    m_Random[3] = 88675123u;
}

NetworkHost::~NetworkHost()
{
    // Nothing else reaches a host being destroyed: its connections need no worker's lock, and the
    // last hold may be dropped under the host table's mutex, which no lock holder may wait on.
    m_Workers = nullptr;
    // Records go back while the connections still exist: for a system event, ReleaseReceived looks
    // up the connection and clears a flag on it. After the loop below, that lookup would reach
    // freed memory.
    if (m_Current != nullptr)
        ReleaseReceived(m_Current);
    while (NetMessage* message = PopReceived())
        ReleaseReceived(message);
    if (m_Connections != nullptr)
    {
        for (uint16_t i = 0; i < m_Topology.m_ConnectionCount; ++i)
        {
            if (m_Connections[i] != nullptr)
            {
                m_Connections[i]->~Connection();
                FreeMemory(m_Connections[i], kMemZnet);
            }
        }
        FreeMemory(m_Connections, kMemZnet);
    }
    if (m_Claimed != nullptr)
        FreeMemory(m_Claimed, kMemZnet);
    if (m_Multicast != nullptr)
        FreeMemory(m_Multicast, kMemZnet);
    if (m_Processor != nullptr)
    {
        m_Processor->~PacketProcessor();
        FreeMemory(m_Processor, kMemZnet);
    }
}

// Builds the slot table, then the connections, then the processor with its socket. A false return
// leaves what was built so far in place for the destructor to free, so the caller only has to
// destroy the host.
bool NetworkHost::Init(const char* address, uint16_t port)
{
    const uint16_t count = m_Topology.m_ConnectionCount;
    // Id 0 stands for no connection, so usable ids run from 1 to count - 1. A count of 2 is the
    // smallest that works, with id 1 as the single slot.
    if (count <= 1)
    {
        ReportError("Internal error: Max comnnection == 0");
        return false;
    }
    m_Connections = HostAllocateArray<Connection*>(count);
    m_Claimed = HostAllocateArray<bool>(count);
    if (m_Connections == nullptr || m_Claimed == nullptr || !m_Wheel.IsValid())
        return false;
    for (uint16_t id = 1; id < count; ++id)
    {
        void* block = AllocateMemory(sizeof(Connection), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (block == nullptr)
            return false;
        m_Connections[id] = new (block) Connection(*this, id, m_Topology.GetConfigForConnection(id));
        if (!m_Connections[id]->Init())
            return false;
    }
    PacketProcessorSettings settings;
    settings.address = address;
    settings.port = port;
    settings.receiveBufferSize = m_Topology.m_DefaultConfig.m_Config.m_UdpSocketReceiveBufferMaxSize;
    settings.outputCapacity = m_Global.m_ReactorMaximumSentMessages;
    void* block = AllocateMemory(sizeof(PacketProcessor), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    m_Processor = new (block) PacketProcessor(settings, m_SharedReceivePool != nullptr ? *m_SharedReceivePool : m_ReceivePool, m_Monitor, m_Clock);
    return m_Processor->IsSocketOpen();
}

// Marks a slot as taken and gives its id, or 0 on failure. Ids from 1 up to the number of special
// configs are given only when asked for by number; the others are handed out lowest first. With 2
// special configs and a connection count of 6, a request without an exception id gets 3, 4 or 5.
// Scan and mark happen under one lock, so two threads cannot take the same slot.
uint16_t NetworkHost::ClaimConnection(uint16_t exceptionId)
{
    MutexAutoLock lock(m_CountersLock);
    const uint16_t specials = uint16_t(m_Topology.m_SpecialConfigs.size());
    if (exceptionId != 0)
    {
        if (exceptionId > specials)
        {
            ReportError(FormatString("connection Id {%d} greater then registered amount of connection exceptions", exceptionId).c_str());
            return 0;
        }
        if (m_Claimed == nullptr || m_Claimed[exceptionId])
        {
            ReportError(FormatString(" Connection {%d} has been already in use", exceptionId).c_str());
            return 0;
        }
        m_Claimed[exceptionId] = true;
        return exceptionId;
    }
    if (m_Claimed != nullptr)
    {
        for (uint16_t id = uint16_t(specials + 1); id < m_Topology.m_ConnectionCount; ++id)
        {
            if (!m_Claimed[id])
            {
                m_Claimed[id] = true;
                return id;
            }
        }
    }
    ReportWarning("No free connection");
    return 0;
}

Connection* NetworkHost::GetConnection(uint16_t connectionId)
{
    // Id 0, ids past the table and slots Init never reached all give null, so an id read from a
    // datagram can be passed in unchecked. No lock is taken for the lookup; using the connection's
    // state still needs a guard.
    if (m_Connections == nullptr || connectionId == 0 || connectionId >= m_Topology.m_ConnectionCount)
        return nullptr;
    return m_Connections[connectionId];
}

const Connection* NetworkHost::GetConnection(uint16_t connectionId) const
{
    return const_cast<NetworkHost*>(this)->GetConnection(connectionId);
}

uint8_t NetworkHost::Send(uint16_t connectionId, uint8_t channelId, const void* data, uint32_t length)
{
    Connection* connection = GetConnection(connectionId);
    if (connection == nullptr)
        return kTransportWrongChannel;
    ConnectionGuard guard(*this, connection);
    return connection->QueueMessage(channelId, static_cast<const uint8_t*>(data), length);
}

uint8_t NetworkHost::NotifyConnectionSendable(uint16_t connectionId)
{
    Connection* connection = GetConnection(connectionId);
    // The guard accepts a null connection and then locks nothing, which lets the null test wait
    // until after it. IsConnected has to be read under the lock, or the state could change before
    // the call that relies on it.
    ConnectionGuard guard(*this, connection);
    if (connection == nullptr || !connection->IsConnected())
        return kTransportWrongConnection;
    connection->NotifySendable();
    return kTransportOk;
}

uint8_t NetworkHost::SendQueuedMessages(uint16_t connectionId)
{
    Connection* connection = GetConnection(connectionId);
    ConnectionGuard guard(*this, connection);
    if (connection == nullptr || !connection->IsConnected())
        return kTransportWrongConnection;
    connection->SendNow();
    return kTransportOk;
}

// Opens a multicast: the message is copied once, SendMulticast queues it to one connection per
// call, and FinishSendMulticast must close it before another can start. These functions take no
// lock for the multicast fields, so the three calls must not overlap on different threads.
uint8_t NetworkHost::StartSendMulticast(uint8_t channelId, const void* data, uint32_t length)
{
    if (m_MulticastStored)
    {
        ReportError("Previous multicast sending has not finished yet");
        return kTransportWrongOperation;
    }
    if (channelId >= m_Topology.m_DefaultConfig.m_Config.m_ChannelCount)
    {
        ReportError("Channel not exist");
        return kTransportWrongChannel;
    }
    if (data == nullptr)
    {
        ReportError("Data buffer is not initialized");
        return kTransportWrongOperation;
    }
    if (m_Multicast == nullptr)
    {
        // The remainder keeps the capacity below 65536: a packet size of 400 gives 51200, while
        // 1500 gives 192000, which becomes 60928. The buffer is made for the first multicast and
        // kept until the host is destroyed.
        m_MulticastCapacity = (128u * m_Global.m_MaxPacketSize) % 65536u;
        m_Multicast = static_cast<uint8_t*>(
            AllocateMemory(m_MulticastCapacity != 0 ? m_MulticastCapacity : 1, 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (m_Multicast == nullptr)
            return kTransportNoResources;
    }
    if (length > m_MulticastCapacity)
    {
        ReportError("Message too long");
        return kTransportMessageTooLong;
    }
    memcpy(m_Multicast, data, length);
    m_MulticastLength = length;
    m_MulticastStored = true;
    m_MulticastChannel = channelId;
    return kTransportOk;
}

uint8_t NetworkHost::SendMulticast(uint16_t connectionId)
{
    if (!m_MulticastStored)
    {
        ReportError("No multicast messages were initialized");
        return kTransportWrongOperation;
    }
    return Send(connectionId, m_MulticastChannel, m_Multicast, m_MulticastLength);
}

uint8_t NetworkHost::FinishSendMulticast()
{
    if (!m_MulticastStored)
    {
        ReportError("No Multicast operation was invoked");
        return kTransportWrongOperation;
    }
    m_MulticastStored = false;
    m_MulticastLength = 0;
    m_MulticastChannel = 0;
    return kTransportOk;
}

// The whole step of a host run by one thread: due timers first, then the relay, then arrived
// datagrams. The flush comes last, so that datagrams queued by the earlier parts can leave in the
// same call. Without a processor only the timers run.
void NetworkHost::Update()
{
    m_Wheel.Tick(Now(), *this);
    if (m_Processor == nullptr)
        return;
    m_Relay.Tick(Now());
    m_Processor->ReceiveAll(*this);
    m_Processor->Flush();
}

int NetworkHost::GetSocketDescriptor() const
{
    return m_Processor != nullptr ? m_Processor->GetSocketDescriptor() : -1;
}

bool NetworkHost::ReceiveAll()
{
    // With a hand-off set, datagrams go to it instead of being routed here, and the timers are
    // left to RunWorkerStep. EndBatch is called whether or not the socket was drained. A missing
    // processor counts as drained, so a caller that repeats until true does not spin.
    if (m_HandOff != nullptr)
    {
        const bool drained = m_Processor == nullptr || m_Processor->ReceiveAll(*m_HandOff);
        m_HandOff->EndBatch();
        return drained;
    }
    m_Wheel.Tick(Now(), *this);
    return m_Processor == nullptr || m_Processor->ReceiveAll(*this);
}

void NetworkHost::RunWorkerStep(uint32_t now)
{
    m_Wheel.Tick(now, *this);
    if (m_Processor != nullptr)
        m_Relay.Tick(now);
}

NetworkHost::ConnectionGuard::ConnectionGuard(const NetworkHost& host, const Connection* connection)
{
    if (host.m_Workers == nullptr || connection == nullptr)
        return;
    // The owner changes only under every worker's lock: once its lock is held and it still owns
    // the connection, it keeps it.
    for (;;)
    {
        const uint8_t worker = connection->GetWorker();
        Mutex& lock = host.m_Workers->GetWorkerLock(worker);
        lock.Lock();
        // The owner was read before the lock was held and may have changed during the wait. If it
        // was worker 1 and the connection has since moved to worker 2, lock 1 no longer covers it,
        // so lock 1 is given back and the loop tries lock 2.
        if (connection->GetWorker() == worker)
        {
            m_Lock = &lock;
            return;
        }
        lock.Unlock();
    }
}

NetworkHost::ConnectionGuard::~ConnectionGuard()
{
    if (m_Lock != nullptr)
        m_Lock->Unlock();
}

// Taking the locks from index 0 upward keeps two threads that both want them all from each holding
// one the other waits for. Building this guard while holding just one connection's lock would
// break that order.
NetworkHost::AllConnectionsGuard::AllConnectionsGuard(const NetworkHost& host) : m_Workers(host.m_Workers)
{
    if (m_Workers == nullptr)
        return;
    for (uint32_t i = 0; i < m_Workers->GetWorkerCount(); ++i)
        m_Workers->GetWorkerLock(i).Lock();
}

NetworkHost::AllConnectionsGuard::~AllConnectionsGuard()
{
    if (m_Workers == nullptr)
        return;
    for (uint32_t i = m_Workers->GetWorkerCount(); i-- > 0;)
        m_Workers->GetWorkerLock(i).Unlock();
}

// Reads the owner without a lock, so the answer is only a hint for choosing who handles the
// datagram. If the connection moves afterwards, RouteFromWorker still takes the lock of its
// current owner. Datagrams that name no known connection go to m_ServingWorker.
uint8_t NetworkHost::FindDatagramWorker(const PacketBuffer& datagram) const
{
    const uint8_t* data = datagram.Data();
    UserPacketHeader header;
    if (ReadUserPacketHeader(data, datagram.m_Length, &header))
    {
        const Connection* connection = GetConnection(header.receiverConnectionId);
        return connection != nullptr ? connection->GetWorker() : m_ServingWorker;
    }
    if (datagram.m_Length >= kSystemPacketHeaderSize && (data[2] == kSystemPing || data[2] == kSystemDisconnect))
    {
        // The receiver's id is stored high byte first: bytes 0x01 and 0x02 make 258.
        const Connection* connection = GetConnection(uint16_t(data[9] << 8 | data[10]));
        if (connection != nullptr)
            return connection->GetWorker();
    }
    return m_ServingWorker;
}

void NetworkHost::RouteFromWorker(PacketBuffer& datagram)
{
    const uint8_t* data = datagram.Data();
    UserPacketHeader header;
    if (ReadUserPacketHeader(data, datagram.m_Length, &header))
    {
        Connection* connection = GetConnection(header.receiverConnectionId);
        ConnectionGuard guard(*this, connection);
        RouteUserPacket(datagram, header);
        return;
    }
    if (datagram.m_Length >= kSystemPacketHeaderSize && (data[2] == kSystemPing || data[2] == kSystemDisconnect))
    {
        // Counted here because RouteSystemPacket does not count arrivals; the path through Route
        // below does its own counting.
        Count(&HostCounters::systemPackets);
        ConnectionGuard guard(*this, GetConnection(uint16_t(data[9] << 8 | data[10])));
        RouteSystemPacket(datagram);
        return;
    }
    // Connect requests read every slot and may claim one; the relay's answers and broadcasts are
    // rare: one lock over all of them keeps their paths as simple as a host's alone.
    AllConnectionsGuard guard(*this);
    MutexAutoLock serviceLock(m_ServiceLock);
    Route(datagram);
}

void NetworkHost::ReleaseWorkerConnections(uint32_t worker)
{
    if (m_Workers == nullptr || m_Connections == nullptr)
        return;
    // A connection changes owner only under every worker's lock, so while this one is held the set
    // of connections belonging to the worker stays the same through the loop.
    MutexAutoLock lock(m_Workers->GetWorkerLock(worker));
    for (uint16_t id = 1; id < m_Topology.m_ConnectionCount; ++id)
    {
        if (m_Connections[id] != nullptr && m_Connections[id]->GetWorker() == worker)
            m_Connections[id]->Reset();
    }
}

void NetworkHost::Count(uint32_t HostCounters::*counter)
{
    MutexAutoLock lock(m_CountersLock);
    ++(m_Counters.*counter);
}

HostCounters NetworkHost::GetCounters() const
{
    MutexAutoLock lock(m_CountersLock);
    return m_Counters;
}

void NetworkHost::Flush()
{
    if (m_Processor != nullptr)
        m_Processor->Flush();
}

void NetworkHost::CloseSocket()
{
    if (m_Processor != nullptr)
        m_Processor->CloseSocket();
}

void NetworkHost::RelayRegistrationTick(uint32_t now)
{
    if (m_Processor != nullptr && m_HandOff == nullptr)
        m_Relay.Tick(now);
}

// The list kind tells what link.owner points at: a message for a resend timer, a connection for
// the others. Filing a link under the wrong kind would cast it to the wrong type. A message is
// traced to its connection by id, and that lookup may give null.
void NetworkHost::OnTimer(TimerListKind kind, TimerLink& link, uint32_t now)
{
    Connection* connection = nullptr;
    if (kind == kTimerResend)
        connection = GetConnection(static_cast<NetMessage*>(link.owner)->m_ConnectionId);
    else
        connection = static_cast<Connection*>(link.owner);
    if (connection != nullptr)
        connection->OnTimer(kind, link, now);
}

// Takes no connection lock itself: it serves a host without workers, or RouteFromWorker once that
// holds all the locks. Whatever lacks a user header is counted as a system packet, even if
// ClassifyDatagram then says otherwise and it is dropped.
void NetworkHost::Route(PacketBuffer& datagram)
{
    UserPacketHeader header;
    if (!ReadUserPacketHeader(datagram.Data(), datagram.m_Length, &header))
    {
        Count(&HostCounters::systemPackets);
        if (ClassifyDatagram(datagram.Data(), datagram.m_Length) == kDatagramSystem)
            RouteSystemPacket(datagram);
        return;
    }
    RouteUserPacket(datagram, header);
}

// With workers, the caller must already hold the connection's lock, since its state, peer address
// and session are read here. The address lengths are compared first, so memcmp runs only over
// addresses of equal length.
void NetworkHost::RouteUserPacket(PacketBuffer& datagram, const UserPacketHeader& header)
{
    Connection* connection = GetConnection(header.receiverConnectionId);
    if (connection == nullptr)
    {
        PrintConsole("Warning: wrong connectionId in received user packet\n");
        Count(&HostCounters::wrongConnectionId);
        return;
    }
    // Ids and session travel in the clear: only the connection's peer may speak for it.
    if (datagram.m_AddressLength != connection->GetPeerAddressLength() ||
        memcmp(datagram.m_Address, connection->GetPeerAddress(), datagram.m_AddressLength) != 0)
    {
        Count(&HostCounters::wrongSource);
        return;
    }
    // The client's first user packet completes an acceptance as its first ping would.
    if (connection->GetState() == kConnectionAccepting && header.senderSession == connection->GetPeerSession())
        connection->CompleteAcceptance(header.packetId, Now());
    connection->ReceiveUserPacket(datagram, Now());
}

// Answers a request that was given no slot, so the packet is built here and sent to the address
// the request came from. With no free buffer, nothing is sent.
void NetworkHost::SendRefusal(const PacketBuffer& datagram, uint16_t receiverId, uint8_t reason, uint32_t revision, const ConnectRequestPacket* relayed)
{
    DisconnectPacket packet;
    packet.header.type = kSystemDisconnect;
    packet.header.receiverConnectionId = receiverId;
    packet.revision = revision;
    packet.reason = reason;
    PacketBuffer* out = m_PacketPoolInUse->Take();
    if (out == nullptr)
        return;
    // A refusal of a request that came through the relay goes back through it, to the requester's slot.
    const uint32_t prefix = relayed != nullptr ? uint32_t(kRelayPrefixSize) : 0u;
    if (relayed != nullptr && out->m_Capacity >= prefix)
        WriteRelayPrefix(out->Data(), relayed->peerRelaySlot, relayed->senderRelaySlot);
    // A relay prefix moves the packet back and shrinks the room left for it. The capacity test
    // keeps the subtraction from wrapping below zero, and a packet that could not be written
    // leaves the length at 0.
    const size_t written = out->m_Capacity >= prefix ? WriteDisconnect(out->Data() + prefix, out->m_Capacity - prefix, packet) : 0;
    out->m_Length = written != 0 ? uint32_t(prefix + written) : 0u;
    memcpy(out->m_Address, datagram.m_Address, datagram.m_AddressLength);
    out->m_AddressLength = datagram.m_AddressLength;
    // The buffer belongs to this function until Enqueue returns true. An empty or refused one is
    // released here, or the pool would lose it.
    if (out->m_Length == 0)
        out->Release();
    else if (!m_Processor->Enqueue(out))
        out->Release();
}

void NetworkHost::RouteConnectRequest(PacketBuffer& datagram)
{
    ConnectRequestPacket request;
    if (!ReadConnectRequest(datagram.Data(), datagram.m_Length, &request))
    {
        Count(&HostCounters::malformedSystemPackets);
        return;
    }
    const ConnectRequestPacket* relayed = request.header.type == kSystemRelayedConnectRequest ? &request : nullptr;
    // Version and hash are checked before a slot is taken, so that a stranger's requests cost none.
    const CompiledConnectionConfig& config = m_Topology.GetConfigForConnection(uint16_t(m_Topology.m_SpecialConfigs.size() + 1));
    // The config above is that of the first ordinary id, because an incoming connection is given
    // an ordinary slot: with 2 special configs, it is the one for id 3. An unknown revision is
    // refused before the hash is tested, so the requester gets the version as the reason.
    if (request.revision == kProtocolRevisionUnknown)
    {
        Count(&HostCounters::refusedConnects);
        SendRefusal(datagram, request.header.senderConnectionId, kDisconnectVersionMismatch, kProtocolRevision0, relayed);
        return;
    }
    if (!ConnectRequestHashMatches(request, config.GetHashValue()))
    {
        Count(&HostCounters::refusedConnects);
        SendRefusal(datagram, request.header.senderConnectionId, kDisconnectConfigurationMismatch, request.revision, relayed);
        return;
    }
    // A resent request of a peer that already holds a slot here is that slot's to answer.
    for (uint16_t id = 1; id < m_Topology.m_ConnectionCount; ++id)
    {
        Connection& held = *m_Connections[id];
        const uint32_t state = held.GetState();
        // Every peer behind one relay shares its address: their relay slots tell them apart.
        if (relayed != nullptr && (held.GetRelayState() != kConnectionRelayConnected || held.GetPeerRelaySlot() != request.senderRelaySlot))
            continue;
        // A match needs the same remote connection id and the same address. Without this test each
        // resend of one request would claim another slot. An accepting slot answers again, while a
        // claimed one lets the request be counted and no more.
        if ((state == kConnectionClaimed || state == kConnectionAccepting) && held.GetPeerConnectionId() == request.header.senderConnectionId &&
            held.GetPeerAddressLength() == datagram.m_AddressLength && memcmp(held.GetPeerAddress(), datagram.m_Address, datagram.m_AddressLength) == 0)
        {
            Count(&HostCounters::repeatedConnects);
            if (state == kConnectionAccepting)
                held.AnswerRepeatedConnectRequest(Now());
            return;
        }
    }
    const uint16_t id = ClaimConnection();
    // The owner is set before the connection sees the request, so that timers it starts can go on
    // the new worker's wheel. Changing the owner needs every worker's lock, which RouteFromWorker
    // holds on this path.
    if (id != 0 && m_Workers != nullptr)
    {
        const uint8_t worker = m_Workers->AssignConnectionWorker();
        m_Connections[id]->AssignWorker(worker, m_Workers->GetWorkerWheel(worker));
    }
    if (id == 0)
    {
        PrintConsole("Warning: no free slot for incoming connection\n");
        Count(&HostCounters::refusedConnects);
        SendRefusal(datagram, request.header.senderConnectionId, kDisconnectNoFreeSlot, kProtocolRevision2, relayed);
        return;
    }
    Connection& connection = *m_Connections[id];
    connection.SetState(kConnectionClaimed);
    connection.OnConnectRequest(datagram, request, Now());
}

// Sorts by the type byte at offset 2. Relay and broadcast kinds are picked out before the general
// length test because they do not have to carry the full system header. What passes that test
// does, so the receiver id and session can be read from it.
void NetworkHost::RouteSystemPacket(PacketBuffer& datagram)
{
    const uint8_t* data = datagram.Data();
    const size_t length = datagram.m_Length;
    // The relay's answers are shorter than the system header.
    if (length >= 3 && data[2] == kSystemRelayConnect && length == kRelayConnectResponseSize && (data[4] != 0 || data[5] != 0))
    {
        RouteRelayResponse(datagram);
        return;
    }
    if (length >= 3 && (data[2] == kSystemRelayConnect || data[2] == kSystemRelayHostDropped))
    {
        if (!m_Relay.IsFromRelay(datagram.m_Address, datagram.m_AddressLength))
        {
            Count(&HostCounters::wrongSource);
            return;
        }
        if (data[2] == kSystemRelayHostDropped)
        {
            m_Relay.OnHostDropped(data, length);
            return;
        }
        m_Relay.OnResponse(data, length);
        return;
    }
    if (length >= 3 && data[2] == kSystemBroadcastDiscovery)
    {
        RouteBroadcast(datagram);
        return;
    }
    if (length < kSystemPacketHeaderSize)
    {
        Count(&HostCounters::malformedSystemPackets);
        return;
    }
    const uint8_t type = data[2];
    if (type == kSystemConnectRequest || type == kSystemRelayedConnectRequest)
    {
        RouteConnectRequest(datagram);
        return;
    }
    if (type != kSystemDisconnect && type != kSystemPing)
    {
        PrintConsole("Warning: received unknown type of system request\n");
        Count(&HostCounters::malformedSystemPackets);
        return;
    }
    const uint16_t receiverId = uint16_t(data[9] << 8 | data[10]);
    if (receiverId >= m_Topology.m_ConnectionCount)
    {
        PrintConsole("Warning: received system packet has wrong connection id\n");
        Count(&HostCounters::wrongConnectionId);
        return;
    }
    Connection* connection = GetConnection(receiverId);
    if (connection == nullptr)
    {
        Count(&HostCounters::wrongConnectionId);
        return;
    }
    const uint32_t state = connection->GetState();
    if (IsConnectionClosing(state) || state == kConnectionClaimed || state == kConnectionDisconnectEventPending)
        return;
    if (datagram.m_AddressLength != connection->GetPeerAddressLength() ||
        memcmp(datagram.m_Address, connection->GetPeerAddress(), datagram.m_AddressLength) != 0)
    {
        Count(&HostCounters::wrongSource);
        return;
    }
    // A peer session of 0 means it is not known yet; until it is, the address check above is the
    // only test of the sender.
    const uint16_t senderSession = uint16_t(data[5] << 8 | data[6]);
    if (connection->GetPeerSession() != 0 && senderSession != connection->GetPeerSession())
    {
        PrintConsole("Warning: received system packet belongs to wrong session\n");
        return;
    }
    if (type == kSystemPing)
    {
        PingPacket ping;
        if (!ReadPing(data, length, &ping))
        {
            PrintConsole("Warning: malformed ping received\n");
            Count(&HostCounters::malformedSystemPackets);
            return;
        }
        connection->OnPing(datagram, ping, Now());
        return;
    }
    DisconnectPacket packet;
    if (!ReadDisconnect(data, length, &packet))
    {
        Count(&HostCounters::malformedSystemPackets);
        return;
    }
    connection->OnDisconnect(packet);
}

void NetworkHost::RouteRelayResponse(PacketBuffer& datagram)
{
    RelayConnectResponsePacket response;
    if (!ReadRelayConnectResponse(datagram.Data(), datagram.m_Length, &response))
    {
        Count(&HostCounters::malformedSystemPackets);
        return;
    }
    if (response.connectionId >= m_Topology.m_ConnectionCount)
    {
        PrintConsole("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        Count(&HostCounters::wrongConnectionId);
        return;
    }
    Connection* connection = GetConnection(response.connectionId);
    if (connection == nullptr)
    {
        Count(&HostCounters::wrongConnectionId);
        return;
    }
    // Only the relay server the connection asked may answer for it.
    if (datagram.m_AddressLength != connection->GetPeerAddressLength() ||
        memcmp(datagram.m_Address, connection->GetPeerAddress(), datagram.m_AddressLength) != 0)
    {
        Count(&HostCounters::wrongSource);
        return;
    }
    connection->OnRelayResponse(response);
}

void NetworkHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    MakeBroadcastCredentials(key, m_BroadcastCredentials);
    m_BroadcastVersion = version;
    m_BroadcastSubversion = subversion;
}

void NetworkHost::RouteBroadcast(PacketBuffer& datagram)
{
    BroadcastAnnouncement announcement;
    if (datagram.m_Length <= kBroadcastHeaderSize - 1 || !ReadBroadcastAnnouncement(datagram.Data(), datagram.m_Length, &announcement))
    {
        Count(&HostCounters::malformedSystemPackets);
        return;
    }
    if (memcmp(announcement.credentials, m_BroadcastCredentials, kBroadcastCredentialsSize) != 0 || announcement.version != m_BroadcastVersion ||
        announcement.subversion != m_BroadcastSubversion)
    {
        PrintConsole("incoming broadcast packet has wrong credentials\n");
        Count(&HostCounters::wrongBroadcastCredentials);
        return;
    }
    NetMessage* event = m_ReceivedRecords.Take();
    if (event == nullptr)
    {
        Count(&HostCounters::droppedBroadcasts);
        return;
    }
    // The event keeps the datagram: its source address and payload are read from it.
    datagram.AddReference();
    // A connection id of 0 is how Receive recognises a broadcast. The record has no session, so
    // m_Session carries the announced port, which GetBroadcastConnectionInfo reads back. The
    // payload pointer leads into the datagram and holds only as long as the reference added above.
    event->m_Buffer = &datagram;
    event->m_Data = announcement.payload;
    event->m_Length = uint32_t(announcement.payloadLength);
    event->m_HostId = m_HostId;
    event->m_ConnectionId = 0;
    event->m_Session = announcement.port;
    event->m_ChannelId = 0;
    PushReceived(event);
}

// Works only between a Receive that gave a broadcast and the next Receive, which releases the
// event.
uint8_t NetworkHost::GetBroadcastConnectionInfo(char* address, size_t addressSize, uint16_t* port) const
{
    if (m_Current == nullptr || m_Current->m_ConnectionId != 0 || m_Current->m_Buffer == nullptr)
    {
        ReportError("No diecovery message received");
        return kTransportWrongOperation;
    }
    int sourcePort = 0;
    SocketAddressToHostAndPort(m_Current->m_Buffer->m_Address, m_Current->m_Buffer->m_AddressLength, address, addressSize, &sourcePort);
    // The announcer's socket port, which it names itself; the source port may be a broadcast sender's.
    *port = m_Current->m_Session;
    return kTransportOk;
}

uint8_t NetworkHost::GetBroadcastConnectionMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedSize) const
{
    *receivedSize = 0;
    if (m_Current == nullptr || m_Current->m_ConnectionId != 0 || m_Current->m_Buffer == nullptr)
    {
        ReportError("No diecovery message received");
        return kTransportWrongOperation;
    }
    *receivedSize = m_Current->m_Length;
    // The full length is reported even when the buffer is too small, and the event stays current,
    // so the caller may try again with a larger one. A 300-byte payload and a 256-byte buffer give
    // a size of 300 and kTransportMessageTooLong.
    if (m_Current->m_Length > bufferSize)
        return kTransportMessageTooLong;
    if (m_Current->m_Length != 0)
        memcpy(buffer, m_Current->m_Data, m_Current->m_Length);
    return kTransportOk;
}

uint16_t NetworkHost::ConnectToNetworkPeer(const char* relayAddress, uint16_t relayPort, uint16_t exceptionId, uint64_t networkId, uint64_t sourceId,
    uint32_t bandwidth, float peakFactor, uint16_t nodeId, uint16_t relayNodeId, uint8_t* error)
{
    // Held over both StartConnection, which takes the same locks again, and the bandwidth change
    // after it, so that the owning worker cannot run the new connection between the two. This
    // relies on the locks being recursive.
    AllConnectionsGuard guard(*this);
    RelayLinkSettings relay;
    relay.networkId = networkId;
    relay.sourceId = sourceId;
    relay.nodeId = nodeId;
    relay.peerRelaySlot = relayNodeId;
    const uint16_t id = StartConnection(relayAddress, relayPort, exceptionId, &relay, error);
    // A peak factor that is not a number restarts the control too; it then counts as 1.
    if (id != 0 && bandwidth != 0 && peakFactor != 0.0f)
        m_Connections[id]->RestartBandwidth(bandwidth, peakFactor);
    return id;
}

uint16_t NetworkHost::Connect(const char* address, uint16_t port, uint16_t exceptionId, uint8_t* error)
{
    return StartConnection(address, port, exceptionId, nullptr, error);
}

uint16_t NetworkHost::StartConnection(const char* address, uint16_t port, uint16_t exceptionId, const RelayLinkSettings* relay, uint8_t* error)
{
    *error = kTransportOk;
    if (m_Processor == nullptr)
    {
        *error = kTransportWrongHost;
        return 0;
    }
    uint8_t record[kSocketAddressBufferSize] = {};
    // The address is resolved before a slot is claimed, so a bad one leaves nothing to undo. The
    // socket's own family is passed in, since that is the kind of address it can send to.
    const int length = ParseSocketAddress(address, port, record, sizeof(record), m_Processor->GetFamily());
    if (length <= 0)
    {
        ReportError(FormatString("Cannot resolve address {%s}", address != nullptr ? address : "").c_str());
        *error = kTransportWrongOperation;
        return 0;
    }
    AllConnectionsGuard guard(*this);
    const uint16_t id = ClaimConnection(exceptionId);
    if (id == 0)
    {
        *error = kTransportNoResources;
        return 0;
    }
    Connection& connection = *m_Connections[id];
    if (m_Workers != nullptr)
    {
        const uint8_t worker = m_Workers->AssignConnectionWorker();
        connection.AssignWorker(worker, m_Workers->GetWorkerWheel(worker));
    }
    connection.SetState(kConnectionClaimed);
    connection.StartConnect(record, uint32_t(length), relay);
    return id;
}

uint8_t NetworkHost::Disconnect(uint16_t connectionId)
{
    Connection* connection = GetConnection(connectionId);
    ConnectionGuard guard(*this, connection);
    // The swap succeeds for one caller only, so two simultaneous requests cannot both start the
    // teardown. It needs the connected state, which Receive sets as it hands out the connect
    // event; before that, or after a first request, the answer is kTransportWrongConnection.
    if (connection == nullptr || !connection->SwapState(kConnectionConnected, kConnectionDisconnectRequested))
    {
        ReportWarning(FormatString("Attempt to disconnect not connected connection {%d}", connectionId).c_str());
        return kTransportWrongConnection;
    }
    // The owner's lock is held (or the host has no workers): the command runs at once.
    connection->RequestedDisconnect();
    return kTransportOk;
}

// Hands out one event per call. A message that did not fit, or a combined one with parts left,
// waits in m_Current and is offered before anything from the queue. Stale records are released and
// the loop goes on, so kTransportEventNothing means that the queue was found empty. m_Current has
// no lock of its own, so calls must not overlap.
uint8_t NetworkHost::Receive(uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedSize, uint8_t* error)
{
    if (*error != kTransportOk)
    {
        ReportWarning("Before call Receive function, error should be set to OK");
        *error = kTransportOk;
    }
    *receivedSize = 0;
    for (;;)
    {
        // A broadcast stays the current event only until the next call.
        if (m_Current != nullptr && m_Current->m_ConnectionId == 0)
        {
            ReleaseReceived(m_Current);
            m_Current = nullptr;
        }
        NetMessage* message = m_Current != nullptr ? m_Current : PopReceived();
        m_Current = nullptr;
        if (message == nullptr)
            return kTransportEventNothing;
        // A record the slot's earlier host queued: the manager reused the slot for this host.
        if (message->m_HostId != m_HostId)
        {
            ReleaseReceived(message);
            continue;
        }
        if (message->m_ConnectionId == 0)
        {
            *connectionId = 0;
            *channelId = 0;
            *receivedSize = message->m_Length;
            m_Current = message;
            return kTransportEventBroadcast;
        }
        Connection* connection = GetConnection(message->m_ConnectionId);
        // Taken again on the next turn: each message is handed out under its own connection's lock.
        ConnectionGuard guard(*this, connection);
        // A slot is used again under a new session, so a record queued before the last disconnect
        // may name a connection that now serves another peer. The session number kept in the
        // record tells the two apart.
        if (connection == nullptr || message->m_Session != connection->GetSession())
        {
            ReportMessage("Log: Dropping evnt belonging wrong session\n");
            ReleaseReceived(message);
            continue;
        }
        *connectionId = message->m_ConnectionId;
        *channelId = 0;
        if (message->m_ChannelId == kSystemEventChannel)
        {
            // What happened is read from the connection's state, not from the record. The record
            // is released first because a connection has a single one for its events: FailureNoted
            // leads to it being queued again, and clearing the queued flag after that would mark a
            // waiting record as free.
            ReleaseReceived(message);
            switch (connection->GetState())
            {
                case kConnectionConnectEventPending:
                    connection->SetState(kConnectionConnected);
                    return kTransportEventConnect;
                case kConnectionFailing:
                    // The failure's own teardown queues the disconnect event that follows.
                    connection->FailureNoted();
                    continue;
                case kConnectionDisconnectEventPending:
                    *error = connection->GetCloseError();
                    // The close error is read before Free, and the claim is dropped last, so no
                    // other thread can claim the slot while it is still being freed.
                    connection->Free();
                    Unclaim(message->m_ConnectionId);
                    return kTransportEventDisconnect;
                default:
                    continue;
            }
        }
        const uint32_t state = connection->GetState();
        // Data passes when bit 8 or 16 is set: connect event pending (8), connected (12 = 8 + 4)
        // and accepting (20 = 16 + 4). Connecting (4) and the closing states have neither, so data
        // still queued when a disconnect began is dropped.
        if ((state & 24u) == 0)
        {
            ReleaseReceived(message);
            continue;
        }
        *channelId = message->m_ChannelId;
        if (message->m_Combined)
        {
            // The rest of a combined message whose parts found no records when it arrived.
            const uint8_t* part = nullptr;
            uint16_t partLength = 0;
            if (!connection->TakeCombinedPart(*message, &part, &partLength, bufferSize))
            {
                ReleaseReceived(message);
                continue;
            }
            *receivedSize = partLength;
            if (partLength > bufferSize)
            {
                *error = kTransportMessageTooLong;
                m_Current = message;
                return kTransportEventData;
            }
            if (partLength != 0)
                memcpy(buffer, part, partLength);
            // A length other than 0 means parts remain. The message then stays current, so the
            // next call goes on with its following part before any newer record.
            if (message->m_Length != 0)
                m_Current = message;
            else
                ReleaseReceived(message);
            return kTransportEventData;
        }
        *receivedSize = message->m_Length;
        // A message larger than the buffer is not cut. With 1200 bytes and a 1024-byte buffer,
        // receivedSize is 1200, error is kTransportMessageTooLong and nothing is copied, though
        // the event is still data. The message stays current until a call brings enough room, and
        // newer events wait behind it.
        if (message->m_Length > bufferSize)
        {
            *error = kTransportMessageTooLong;
            m_Current = message;
            return kTransportEventData;
        }
        if (message->m_Length != 0)
            memcpy(buffer, message->m_Data, message->m_Length);
        ReleaseReceived(message);
        return kTransportEventData;
    }
}

void NetworkHost::Unclaim(uint16_t connectionId)
{
    // The same lock as in ClaimConnection, so its scan sees the slot either taken or free. Id 0
    // and ids past the table are ignored.
    MutexAutoLock lock(m_CountersLock);
    if (m_Claimed != nullptr && connectionId != 0 && connectionId < m_Topology.m_ConnectionCount)
        m_Claimed[connectionId] = false;
}

NetMessage* NetworkHost::PopReceived()
{
    MutexAutoLock lock(m_QueueLock);
    NetMessage* message = m_ReceivedHead;
    if (message != nullptr)
    {
        // When the last record leaves, the tail must be cleared too, or PushReceived would link
        // the next one to a record that is no longer in the queue.
        m_ReceivedHead = message->m_Next;
        if (m_ReceivedHead == nullptr)
            m_ReceivedTail = nullptr;
        message->m_Next = nullptr;
        m_ReceivedQueued.fetch_sub(1, std::memory_order_relaxed);
    }
    return message;
}

void NetworkHost::ReleaseReceived(NetMessage* message)
{
    // A system event is its connection's own record, not the pool's.
    if (message->m_ChannelId == kSystemEventChannel)
    {
        if (Connection* connection = GetConnection(message->m_ConnectionId))
        {
            ConnectionGuard guard(*this, connection);
            // The address decides, not the channel alone. The connection's own record goes to no
            // pool; clearing the flag is what marks it as free to be queued again. Any other
            // record falls through and returns to the pool it came from.
            if (&connection->EventRecord() == message)
            {
                connection->SetEventQueued(false);
                return;
            }
        }
    }
    NetMessagePool::ReleaseToOwner(message);
}

void NetworkHost::PushReceived(NetMessage* message)
{
    // Records are added at the end, so Receive meets them in the order they were queued.
    MutexAutoLock lock(m_QueueLock);
    message->m_Next = nullptr;
    if (m_ReceivedTail != nullptr)
        m_ReceivedTail->m_Next = message;
    else
        m_ReceivedHead = message;
    m_ReceivedTail = message;
    m_ReceivedQueued.fetch_add(1, std::memory_order_relaxed);
}

uint16_t NetworkHost::NewSession()
{
    MutexAutoLock lock(m_CountersLock);
    // xorshift128 over four words.
    const uint32_t s = m_Random[0] ^ (m_Random[0] << 11);
    m_Random[0] = m_Random[1];
    m_Random[1] = m_Random[2];
    m_Random[2] = m_Random[3];
    m_Random[3] = m_Random[3] ^ (m_Random[3] >> 19) ^ s ^ (s >> 8);
    // Setting the lowest bit keeps a session from being 0, the value that stands for a peer
    // session not yet known: low bits 0x1234 give 0x1235. That leaves 32768 different numbers, so
    // sessions do repeat in time.
    return uint16_t(m_Random[3] | 1u);
}
