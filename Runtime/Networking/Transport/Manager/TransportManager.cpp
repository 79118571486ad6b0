/*
 * Runs the transport for the scripts: it owns the table of hosts, the worker threads, the reactor,
 * the shared pools, one websocket host and the broadcast discovery. Script calls check the host id
 * first, act on the host and then wake the workers that have something to do. Datagrams go the
 * other way: the reactor hands them to Route, which stamps and posts them, and a worker brings
 * them to the host through HandlePacket. Removing a UDP host only starts its end; each worker lets
 * go in ReleaseHost, and the table calls DestroyHost after the last hold.
 */
#include "Runtime/Networking/Transport/Manager/TransportManager.h"

#include <arpa/inet.h>

#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Sockets/BroadcastAddresses.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/WebSocket/WebSocketHost.h"

namespace
{
TransportManager* g_Global = nullptr;
TransportManager::GlobalManagerHook g_GlobalHook = nullptr;

// The table allocates one hold per worker by this number, so a pool size of 0 still counts as one
// worker.
uint8_t WorkerCount(const GlobalConfig& global)
{
    return global.m_ThreadPoolSize != 0 ? global.m_ThreadPoolSize : 1;
}

// Gives null when memory runs out, so callers test the result before use.
template <class T, class... Args>
T* NewZnet(Args&&... args)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// Accepts null, which lets a failure path pass on the result of NewZnet without testing it.
template <class T>
void DeleteZnet(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemZnet);
}
}


// Keeps the record together with the socket and packet it points to. It is made by the first
// successful start and lives until the manager goes, because the reactor is given the record's
// address.
struct TransportManager::OwnedDiscovery
{
    BroadcastDiscovery record;
    UdpSocket socket;
    uint8_t* packet = nullptr;
};

// Without a configuration the defaults are used, and they pass through the same validation.
// Everything built afterwards reads the validated copy in m_Global, not the caller's.
TransportManager::TransportManager(const GlobalConfig* config, TransportClock clock, const InterfaceQueries& interfaces)
    : m_Global(config != nullptr ? GlobalConfig::CopyValidated(*config) : GlobalConfig::CopyValidated(GlobalConfig()))
    , m_Clock(clock)
    , m_Pools(m_Global)
    , m_Table(uint8_t(m_Global.m_MaxHosts), WorkerCount(m_Global), &TransportManager::DestroyHost, this)
    , m_Workers(*this, m_Global)
    , m_Reactor(*this, m_Global, clock)
{
    m_Monitor.Reset(m_Clock.Now());
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The workers start before the reactor, which may post datagrams to them from its first pass.
    m_Workers.Start();
    // Collected once for the manager's lifetime; StartBroadcastDiscovery refuses to run when none
    // were found.
    m_BroadcastAddressCount = ::GetBroadcastAddresses(m_BroadcastAddresses, kMaxBroadcastAddresses, interfaces);
    // Under kPollReactor there is no thread to start: the passes are made by whoever calls
    // RunReactorPass.
    if (m_Reactor.GetModel() != kPollReactor && !m_Reactor.Start())
        ReportError("Cannot start the transport's reactor thread");
    m_Started = true;
}

TransportManager::~TransportManager()
{
    // The reactor first: it reads the discovery record and hands datagrams to the workers.
    if (m_Reactor.GetModel() != kPollReactor)
        m_Reactor.Stop();
    // The worker threads must have ended before the loop below releases their connections from
    // this thread.
    m_Workers.Stop();
    // The hosts still held outlive the workers, whose wheels their connections' timers sit on.
    for (uint32_t i = 0; i < m_Table.GetUsedCount(); ++i)
    {
        if (NetworkHost* host = static_cast<NetworkHost*>(m_Table.GetSlot(i).host.load(std::memory_order_acquire)))
        {
            for (uint32_t worker = 0; worker < m_Workers.GetWorkerCount(); ++worker)
                host->ReleaseWorkerConnections(worker);
            // Its last calls, from the table's destruction, run on this thread alone.
            host->SpreadConnectionsOver(nullptr);
        }
    }
    // No reactor serves it any more: it goes without the stop handshake.
    m_ReactorWebSocket.store(nullptr, std::memory_order_release);
    DestroyWebSocketHost();
    // The reactor forgets the record before the record and its packet are freed.
    m_Reactor.SetBroadcast(nullptr, nullptr, 0);
    if (m_Discovery != nullptr)
    {
        FreeMemory(m_Discovery->packet, kMemZnet);
        DeleteZnet(m_Discovery);
    }
    // With the workers stopped, hosts still held go with the table.
    m_Started = false;
}

// The table's callback. AddHost puts nothing but NetworkHost objects into the table, so the cast
// back is exact. It runs on the thread that dropped the last hold, with the table's mutex held, or
// on the one destroying the table.
void TransportManager::DestroyHost(ReactorHost* host, void*)
{
    DeleteZnet(static_cast<NetworkHost*>(host));
}

// A second call while a manager exists changes nothing, and its configuration is ignored. When
// memory runs out no manager is installed, and neither the hook nor the callbacks are set.
void TransportManager::Init(const GlobalConfig* config)
{
    if (g_Global != nullptr)
        return;
    g_Global = NewZnet<TransportManager>(config, TransportClock::System());
    if (g_Global == nullptr)
        return;
    // The player loop's slot is the first thing installed on top of the live manager.
    if (g_GlobalHook != nullptr)
        g_GlobalHook(true);
    GetCallbackRegistry().playerPause.Register(&TransportManager::OnPlayerPause);
    SetMultiplayerTransport(g_Global);
}

void TransportManager::Shutdown()
{
    if (g_Global == nullptr)
        return;
    // The slot goes first, so no frame reaches a manager on its way out.
    if (g_GlobalHook != nullptr)
        g_GlobalHook(false);
    // The interface and the pause callback are withdrawn before the manager is deleted, so neither
    // leads to a freed object.
    SetMultiplayerTransport(nullptr);
    GetCallbackRegistry().playerPause.Unregister(&TransportManager::OnPlayerPause);
    DeleteZnet(g_Global);
    g_Global = nullptr;
}

// The hook is only stored: one set after Init is not told of the manager that already lives, but
// Shutdown still calls it with false.
void TransportManager::SetGlobalManagerHook(GlobalManagerHook hook)
{
    g_GlobalHook = hook;
}

TransportManager* TransportManager::GetGlobal()
{
    return g_Global;
}

bool TransportManager::IsGlobalStarted()
{
    return g_Global != nullptr && g_Global->IsStarted();
}

void TransportManager::OnPlayerPause(bool paused)
{
    if (paused && IsGlobalStarted())
        PrintConsole("Network layer will still work after application suspends\n");
}

// The table's mutex is held throughout, so the room found by HasRoomForHost is still there when
// Add takes it. Until Add succeeds the host belongs to this function, which deletes it on failure;
// afterwards it belongs to the table.
int32_t TransportManager::AddHost(const HostTopology& topology, const char* address, uint16_t port)
{
    MutexAutoLock lock(m_Table.GetMutex());
    // Special connections count too: no default ones and 2 special ones make a valid topology,
    // while 0 and 0 are refused.
    if (uint32_t(topology.m_MaxDefaultConnections) + topology.GetSpecialConnectionConfigCount() == 0)
    {
        ReportError("maximum hosts connections cannot be 0");
        return -1;
    }
    if (!m_Table.HasRoomForHost())
        return -1;
    // The hosts share the manager's pools and get pointers to them, not pools of their own.
    HostSharedPools pools;
    pools.received = &m_Pools.received;
    pools.messages = &m_Pools.messages;
    pools.packets = &m_Pools.packets;
    pools.assembled = &m_Pools.assembled;
    NetworkHost* host = NewZnet<NetworkHost>(m_Global, topology, m_Clock, pools);
    if (host == nullptr)
        return -1;
    if (!host->Init(address, port))
    {
        DeleteZnet(host);
        return -1;
    }
    // All the wiring is done before Add, because the reactor and the workers can reach the host
    // without the mutex as soon as its slot is active.
    host->ServeThroughWorkers(&m_HandOff);
    host->ShareOutgoingCounters(&m_Outgoing);
    host->SignalOutputTo(&m_Reactor);
    // One worker runs the host's general step in ServeHosts, while its connections are spread over
    // all the workers.
    host->SetServingWorker(uint8_t(m_Workers.AssignConnection()));
    host->SpreadConnectionsOver(&m_Workers);
    // The table gives the host its id before the reactor and the workers can see it.
    const int32_t hostId = m_Table.Add(host);
    if (hostId < 0)
    {
        DeleteZnet(host);
        return -1;
    }
    m_Reactor.Wake();
    return hostId;
}

// At most one websocket host exists at a time. It has no slot in the table, so its id is the fixed
// kWebSocketHostId.
int32_t TransportManager::AddWebSocketHost(const HostTopology& topology, const char* address, uint16_t port)
{
    MutexAutoLock lock(m_Table.GetMutex());
    if (m_WebSocketHost != nullptr)
    {
        ReportError("web socket server has been already existed");
        return -1;
    }
    if (uint32_t(topology.m_MaxDefaultConnections) + topology.GetSpecialConnectionConfigCount() == 0)
    {
        ReportError("maximum hosts connections cannot be 0");
        return -1;
    }
    WebSocketHost* host = NewZnet<WebSocketHost>(topology, m_Pools.largestMessageSize, m_Pools.webSocket, m_Clock);
    if (host == nullptr || !host->Start(address, port))
    {
        // Reached with null after a failed allocation, or with a host that did not start.
        DeleteZnet(host);
        ReportError("Cannot initialize web socket server");
        return -1;
    }
    m_WebSocketHost = host;
    // The reactor has its own pointer, set only after the host has started. It can thus be taken
    // from the reactor while m_WebSocketHost still owns the object.
    m_ReactorWebSocket.store(host, std::memory_order_seq_cst);
    m_Reactor.Wake();
    return kWebSocketHostId;
}

// Deletes at once, so the caller must first have seen to it that the reactor's pointer is cleared.
void TransportManager::DestroyWebSocketHost()
{
    DeleteZnet(m_WebSocketHost);
    m_WebSocketHost = nullptr;
}

void TransportManager::ServiceWebSocket()
{
    WebSocketHost* host = m_ReactorWebSocket.load(std::memory_order_acquire);
    if (host == nullptr)
        return;
    if (host->IsStopRequested())
    {
        // The pointer goes before the acknowledgement, because RemoveHost may delete the host as
        // soon as the stop is acknowledged. Nothing may touch the host after that.
        m_ReactorWebSocket.store(nullptr, std::memory_order_release);
        host->AcknowledgeStop();
        return;
    }
    host->Service();
}

// A websocket host is gone when this returns, and removing an absent one counts as success. A UDP
// host is only put into removal and lives on until the reactor and every worker have dropped their
// holds.
bool TransportManager::RemoveHost(int32_t hostId)
{
    if (hostId == kWebSocketHostId)
    {
        if (m_WebSocketHost == nullptr)
            return true;
        // Without the table's lock: the reactor may need it before it reaches the host again.
        if (m_Reactor.GetModel() != kPollReactor && m_Reactor.IsThreadRunning())
        {
            // The stop is answered by ServiceWebSocket in a reactor pass, so the reactor must be
            // awake for it. With no reactor thread running nobody would answer, and the pointer is
            // simply cleared instead.
            m_Reactor.Wake();
            m_WebSocketHost->RequestStop();
        }
        else
            m_ReactorWebSocket.store(nullptr, std::memory_order_release);
        MutexAutoLock lock(m_Table.GetMutex());
        DestroyWebSocketHost();
        m_Reactor.SleepIfIdle();
        return true;
    }
    // The lock spans the request and the posting. A generation only grows under it, so the events
    // carry the one that was just read.
    MutexAutoLock lock(m_Table.GetMutex());
    uint8_t generation = 0;
    if (!m_Table.RequestRemoval(hostId, &generation))
        return false;
    PostHostRemoval(hostId, generation);
    return true;
}

// The workers call the lambda for the events they need. It gives null when the pool has none left,
// and used events go back to the pool through ReleaseEvent.
void TransportManager::PostHostRemoval(int32_t hostId, uint8_t generation)
{
    m_Workers.PostHostRemoval([&]() {
        WorkerEvent* event = m_Pools.NewWorkerEvent();
        if (event != nullptr)
        {
            event->hostId = hostId;
            event->generation = generation;
        }
        return event;
    });
}

bool TransportManager::CheckHost(int32_t hostId, bool refuseWebSocket)
{
    MutexAutoLock lock(m_Table.GetMutex());
    const bool inTable = hostId >= 0 && uint32_t(hostId) < m_Table.GetUsedCount();
    // Noted before the check, which itself moves a failed host into removal. If host 2 has failed,
    // the first call sees failed before and removing after, and posts the events; a second call
    // sees removing both times and posts nothing.
    const bool failed = inTable && m_Table.GetSlot(uint32_t(hostId)).state.load(std::memory_order_acquire) == kHostSlotFailed;
    if (m_Table.CheckHost(hostId, m_WebSocketHost != nullptr, refuseWebSocket))
        return true;
    // The check put the failed host into removal: the workers must let go of it too.
    if (failed && m_Table.GetSlot(uint32_t(hostId)).state.load(std::memory_order_acquire) == kHostSlotRemoving)
        PostHostRemoval(hostId, m_Table.GetSlot(uint32_t(hostId)).generation.load(std::memory_order_acquire));
    return false;
}

// Null for an id outside the table or a slot that is not active. The websocket id also gives null,
// since a table holds at most 255 slots.
NetworkHost* TransportManager::GetHost(int32_t hostId)
{
    if (hostId < 0 || uint32_t(hostId) >= m_Table.GetUsedCount())
        return nullptr;
    HostSlot& slot = m_Table.GetSlot(uint32_t(hostId));
    if (slot.state.load(std::memory_order_acquire) != kHostSlotActive)
        return nullptr;
    return static_cast<NetworkHost*>(slot.host.load(std::memory_order_acquire));
}

bool TransportManager::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version, int32_t subversion,
    const void* data, int32_t size, int32_t interval, uint8_t* error)
{
    MutexAutoLock lock(m_Table.GetMutex());
    *error = kTransportOk;
    // Accepts ports 1 to 65534; key, version and subversion may be 0 but not negative.
    if (broadcastPort <= 0 || broadcastPort >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        *error = kTransportWrongOperation;
        ReportError("check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF");
        return false;
    }
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return false;
    }
    if (m_BroadcastAddressCount <= 0)
    {
        *error = kTransportWrongOperation;
        ReportError("By some reason host doesn't have broadcast addreses");
        return false;
    }
    // A negative size is no message at all, not a huge one.
    const uint32_t length = data != nullptr && size > 0 ? uint32_t(size) : 0;
    // The announcement travels as a single packet, so header and message together must fit into
    // m_MaxPacketSize.
    if (length > uint32_t(m_Global.m_MaxPacketSize) - kBroadcastHeaderSize)
    {
        *error = kTransportMessageTooLong;
        ReportError("Broadcast message is too long to be sent");
        return false;
    }
    // The record may be rewritten only while idle, as the reactor reads it otherwise. A requested
    // stop is not idle yet, so a start right after a stop can still be refused.
    if (m_Discovery != nullptr && m_Discovery->record.state.load(std::memory_order_acquire) != kBroadcastIdle)
    {
        *error = kTransportWrongOperation;
        ReportError("Broadcast discovery has been already running. Stop discovery first before repeat this call");
        return false;
    }
    // The socket is opened by the first start and reused by later ones.
    if (m_Discovery == nullptr)
    {
        OwnedDiscovery* discovery = NewZnet<OwnedDiscovery>();
        if (discovery == nullptr || discovery->socket.GetDescriptor() == -1)
        {
            ReportError("Cannot open broadcasting socket");
            DeleteZnet(discovery);
            *error = kTransportNoResources;
            return false;
        }
        if (!discovery->socket.EnableBroadcast())
        {
            ReportError("Cannot set broadcast option for socket");
            DeleteZnet(discovery);
            *error = kTransportNoResources;
            return false;
        }
        // The record is given to the reactor only once its socket is open and allowed to
        // broadcast, so a failure above leaves nothing behind.
        discovery->record.socket = &discovery->socket;
        m_Discovery = discovery;
        m_Reactor.SetBroadcast(&m_Discovery->record, m_BroadcastAddresses, m_BroadcastAddressCount);
    }

    const uint32_t packetLength = length + uint32_t(kBroadcastHeaderSize);
    // Allocated before the previous packet is freed, so running out of memory leaves the old one
    // in place.
    uint8_t* packet = static_cast<uint8_t*>(AllocateMemory(packetLength, 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (packet == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    BroadcastAnnouncement announcement;
    // Not null here: CheckHost found the slot active, and the lock held since the top keeps other
    // threads from changing that state.
    announcement.port = GetHost(hostId)->GetPort();
    MakeBroadcastCredentials(uint32_t(key), announcement.credentials);
    announcement.version = uint32_t(version);
    announcement.subversion = uint32_t(subversion);
    announcement.payload = static_cast<const uint8_t*>(data);
    announcement.payloadLength = length;
    WriteBroadcastAnnouncement(packet, packetLength, announcement);

    BroadcastDiscovery& record = m_Discovery->record;
    // Kept in network byte order: port 8888, hex 22B8, is stored as the bytes 22 and B8.
    record.port = htons(uint16_t(broadcastPort));
    record.lastSendTime = m_Clock.Now();
    record.interval = uint32_t(interval);
    // The packet of the previous run can go, since the record is idle and the reactor is not
    // sending from it.
    FreeMemory(m_Discovery->packet, kMemZnet);
    m_Discovery->packet = packet;
    record.packet = packet;
    record.packetLength = packetLength;
    // Stored last: the running state tells the reactor that the fields above are complete.
    record.state.store(kBroadcastRunning, std::memory_order_seq_cst);
    m_Reactor.Wake();
    return true;
}

// Only asks for the stop; IsBroadcastDiscoveryRunning stays true until the record is idle again.
void TransportManager::StopBroadcastDiscovery()
{
    if (m_Discovery == nullptr)
    {
        ReportError("Broadcasting socket doesn't exist");
        return;
    }
    // The exchange succeeds only from the running state, so an idle record stays idle and a
    // repeated request has no effect.
    uint32_t running = kBroadcastRunning;
    m_Discovery->record.state.compare_exchange_strong(running, kBroadcastStopRequested, std::memory_order_acq_rel);
}

bool TransportManager::IsBroadcastDiscoveryRunning() const
{
    return m_Discovery != nullptr && m_Discovery->record.state.load(std::memory_order_acquire) != kBroadcastIdle;
}

namespace
{
// Scripts pass a 16-bit size; a larger buffer still holds every message (at most 65527 bytes), so
// it counts as 65535 rather than wrapping round to a small or zero size.
uint32_t ScriptBufferSize(uint32_t size)
{
    // 70000 becomes 65535, where cutting it to 16 bits would leave 4464.
    return size > 0xFFFFu ? 0xFFFFu : size;
}
}

// Returns at most one event per call. The websocket host is asked first, then the table's hosts in
// turn from m_ReceiveCursor, so a busy host cannot starve the others in the table.
uint8_t TransportManager::Receive(int32_t* hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize,
    uint32_t* receivedSize, uint8_t* error)
{
    *error = kTransportOk;
    *receivedSize = 0;
    if (m_WebSocketHost != nullptr)
    {
        const uint8_t result = m_WebSocketHost->Receive(connectionId, channelId, buffer, ScriptBufferSize(bufferSize), receivedSize, error);
        if (result != kTransportEventNothing)
        {
            *hostId = kWebSocketHostId;
            return result;
        }
    }
    const uint32_t used = m_Table.GetUsedCount();
    // With no slots in use the cursor becomes 0 and the loop is skipped, so its modulo never
    // divides by 0.
    if (m_ReceiveCursor >= used)
        m_ReceiveCursor = 0;
    for (uint32_t i = 0; i < used; ++i)
    {
        // With 3 slots and the cursor at 2 the order is 2, 0, 1. If host 0 has the event, the next
        // call begins at 1.
        const uint32_t index = (i + m_ReceiveCursor) % used;
        NetworkHost* host = GetHost(int32_t(index));
        if (host == nullptr)
            continue;
        const uint8_t result = host->Receive(connectionId, channelId, buffer, ScriptBufferSize(bufferSize), receivedSize, error);
        if (result == kTransportEventNothing)
            continue;
        *hostId = int32_t(index);
        m_ReceiveCursor = index + 1 < used ? index + 1 : 0;
        return result;
    }
    return kTransportEventNothing;
}

uint8_t TransportManager::ReceiveFromHost(int32_t hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize,
    uint32_t* receivedSize, uint8_t* error)
{
    *error = kTransportOk;
    *receivedSize = 0;
    if (!CheckHost(hostId, false))
    {
        *error = kTransportWrongHost;
        return kTransportEventNothing;
    }
    if (hostId == kWebSocketHostId)
        return m_WebSocketHost->Receive(connectionId, channelId, buffer, ScriptBufferSize(bufferSize), receivedSize, error);
    NetworkHost* host = GetHost(hostId);
    return host->Receive(connectionId, channelId, buffer, ScriptBufferSize(bufferSize), receivedSize, error);
}

// An unusable host reads as a disconnect here, while ReceiveFromHost answers the same case with no
// event.
uint8_t TransportManager::ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return kTransportEventDisconnect;
    }
    NetworkHost* host = GetHost(hostId);
    // ServeHosts takes the same lock around the host's step, so the two do not run at once.
    MutexAutoLock serviceLock(host->GetServiceLock());
    return host->ReceiveRelayEventFromHost();
}

void TransportManager::RunReactorPass()
{
    // Another model's thread makes the passes; a second caller would race it over every socket.
    if (m_Reactor.GetModel() == kPollReactor)
        m_Reactor.Pass();
}

// Under another reactor model this reports the misuse, and RunReactorPass then makes no pass.
void TransportManager::PollReactor()
{
    if (m_Global.m_ReactorModel != kPollReactor)
        ReportError("This function should be called with kPollReactor model only");
    RunReactorPass();
}

// Turns socket failures into failed slots. The next CheckHost on such an id reports the failure
// and starts the removal.
void TransportManager::OnPassEnd()
{
    const uint32_t used = m_Table.GetUsedCount();
    for (uint32_t i = 0; i < used; ++i)
    {
        HostSlot& slot = m_Table.GetSlot(i);
        // An active slot has its host, because Add stores the pointer before the state.
        if (slot.state.load(std::memory_order_acquire) == kHostSlotActive &&
            static_cast<NetworkHost*>(slot.host.load(std::memory_order_acquire))->HasSocketFailed())
            m_Table.MarkFailed(int32_t(i));
    }
}

void TransportManager::WorkerHandOff::Route(PacketBuffer& datagram)
{
    // The reactor holds the slot until it has closed the host's socket, so the generation read
    // here is the one of the host that read the datagram.
    if (datagram.m_HostId < 0 || uint32_t(datagram.m_HostId) >= owner.m_Table.GetUsedCount())
        return;
    // The stamp lets a worker find out through IsHostCurrent that the slot has since passed to
    // another host.
    datagram.m_HostGeneration = owner.m_Table.GetSlot(uint32_t(datagram.m_HostId)).generation.load(std::memory_order_acquire);
    // The post stands on the left on purpose: with posted first, the short circuit would skip
    // every datagram after the first one posted.
    posted = owner.m_Workers.PostPacket(&datagram) || posted;
}

// Wakes the workers once for a whole batch instead of once per datagram, and not at all when
// nothing was posted.
void TransportManager::WorkerHandOff::EndBatch()
{
    if (!posted)
        return;
    posted = false;
    owner.m_Workers.WakeAll();
}

uint8_t TransportManager::FindPacketOwner(const PacketBuffer& packet)
{
    ReactorHostSlot& slot = m_Table.GetSlot(uint32_t(packet.m_HostId));
    // A host that is no longer active has no worker for its datagrams, and 255 is returned in
    // place of an index.
    if (slot.state.load(std::memory_order_acquire) != kHostSlotActive)
        return 255;
    return static_cast<NetworkHost*>(slot.host.load(std::memory_order_acquire))->FindDatagramWorker(packet);
}

// Does not look at the generation stamped by Route; IsHostCurrent answers that question for the
// worker.
void TransportManager::HandlePacket(Worker&, PacketBuffer& packet)
{
    // The worker's hold keeps the host alive: it is dropped only on this thread.
    NetworkHost* host = static_cast<NetworkHost*>(m_Table.GetSlot(uint32_t(packet.m_HostId)).host.load(std::memory_order_acquire));
    host->RouteFromWorker(packet);
}

void TransportManager::OnTimer(Worker&, TimerListKind kind, TimerLink& link, uint32_t now)
{
    // Under the worker's lock. A removed host's entries are dropped: its connections on this
    // worker are released when the worker takes the removal.
    NetworkHost* host = nullptr;
    // The kind decides what the link belongs to: a resend entry to a message, which knows its host
    // only by id, any other to a connection, which refers to its host directly.
    if (kind == kTimerResend)
    {
        const int32_t hostId = static_cast<NetMessage*>(link.owner)->m_HostId;
        host = hostId >= 0 ? GetHost(hostId) : nullptr;
    }
    else
    {
        NetworkHost& owner = static_cast<Connection*>(link.owner)->Host();
        // The pointers are compared as well as the id, so an entry of a removed host is not run
        // against a newer host in the same slot.
        host = GetHost(owner.GetHostId()) == &owner ? &owner : nullptr;
    }
    if (host != nullptr)
        host->OnTimer(kind, link, now);
}

// Every worker walks the whole table but steps only the hosts assigned to it in AddHost, so a
// host's step is not made by two workers.
void TransportManager::ServeHosts(Worker& worker)
{
    const uint32_t now = m_Clock.Now();
    const uint32_t used = m_Table.GetUsedCount();
    for (uint32_t i = 0; i < used; ++i)
    {
        HostSlot& slot = m_Table.GetSlot(i);
        if (slot.state.load(std::memory_order_acquire) != kHostSlotActive)
            continue;
        NetworkHost* host = static_cast<NetworkHost*>(slot.host.load(std::memory_order_acquire));
        if (host->GetServingWorker() != worker.GetIndex())
            continue;
        // Keeps the step apart from RunOnHost and ReceiveRelayEventFromHost, which take the same
        // lock from other threads.
        MutexAutoLock serviceLock(host->GetServiceLock());
        host->RunWorkerStep(now);
    }
}

uint16_t TransportManager::Connect(int32_t hostId, const char* address, uint16_t port, uint16_t exceptionId, uint8_t* error)
{
    *error = kTransportOk;
    // The second argument matters only for the websocket id, where it is false, so websocket
    // connections are let through.
    if (!CheckHost(hostId, hostId != kWebSocketHostId))
    {
        *error = kTransportWrongHost;
        return 0;
    }
    if (hostId == kWebSocketHostId)
    {
        if (exceptionId != 0)
        {
            ReportError("Web socket doesn't support exception connections");
            *error = kTransportWrongConnection;
            return 0;
        }
        return m_WebSocketHost->Connect(address, port, error);
    }
    NetworkHost* host = GetHost(hostId);
    const uint16_t connectionId = host->Connect(address, port, exceptionId, error);
    // Id 0 means that no connection was made. Otherwise the worker serving the new connection is
    // woken, so it need not wait for its next turn.
    if (connectionId != 0)
        m_Workers.Wake(host->GetConnection(connectionId)->GetWorker());
    return connectionId;
}

// The host's error code is also the result: true goes with kTransportOk, and only then is the
// connection's worker woken.
bool TransportManager::Disconnect(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, false))
    {
        *error = kTransportWrongHost;
        return false;
    }
    if (hostId == kWebSocketHostId)
        return m_WebSocketHost->Disconnect(connectionId, error);
    NetworkHost* host = GetHost(hostId);
    *error = host->Disconnect(connectionId);
    if (*error == kTransportOk)
        m_Workers.Wake(host->GetConnection(connectionId)->GetWorker());
    return *error == kTransportOk;
}

// A websocket message wakes no worker, since that host is served by the reactor through
// ServiceWebSocket.
bool TransportManager::Send(int32_t hostId, uint16_t connectionId, uint8_t channelId, const void* data, uint32_t size, uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, false))
    {
        *error = kTransportWrongHost;
        return false;
    }
    if (hostId == kWebSocketHostId)
        return m_WebSocketHost->Send(connectionId, channelId, data, size, error);
    NetworkHost* host = GetHost(hostId);
    *error = host->Send(connectionId, channelId, data, size);
    // The message leaves on the worker's next step, not the reactor's next wake-up of it.
    if (*error == kTransportOk)
        m_Workers.Wake(host->GetConnection(connectionId)->GetWorker());
    return *error == kTransportOk;
}

// Runs the operation on the calling thread and returns after it is done, so `user` need only live
// as long as the call. The locks are released before the workers are woken, so they do not wake
// just to wait for them.
bool TransportManager::RunOnHost(int32_t hostId, uint8_t* error, void (*operation)(NetworkHost& host, void* user), void* user)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return false;
    }
    NetworkHost* host = GetHost(hostId);
    {
        // Any host call may run here: every lock it could need, in their order.
        NetworkHost::AllConnectionsGuard guard(*host);
        MutexAutoLock serviceLock(host->GetServiceLock());
        operation(*host, user);
    }
    // The operation may have touched any of the host's connections.
    m_Workers.WakeAll();
    return true;
}

// Direction is 0 or 1, and calls with an index out of range are ignored. Relaxed order is enough
// because each count stands alone and guards no other data.
void TransportManager::SetPacketStat(int32_t direction, int32_t statisticId, int32_t messageCount)
{
    if (direction < 0 || direction > 1 || statisticId < 0 || statisticId >= kPacketStatCount)
        return;
    m_PacketStats[direction][statisticId].store(messageCount, std::memory_order_relaxed);
}

// An index out of range reads as 0, the same as a count of 0.
int32_t TransportManager::GetPacketStat(int32_t direction, int32_t statisticId) const
{
    if (direction < 0 || direction > 1 || statisticId < 0 || statisticId >= kPacketStatCount)
        return 0;
    return m_PacketStats[direction][statisticId].load(std::memory_order_relaxed);
}

bool TransportManager::GetConnectionStatistics(int32_t hostId, uint16_t connectionId, ConnectionStatistics* statistics, uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, false))
    {
        *error = kTransportWrongHost;
        return false;
    }
    NetworkHost* host = GetHost(hostId);
    *error = host->GetConnectionStatistics(connectionId, statistics);
    return *error == kTransportOk;
}

// False from the moment a removal is requested, although the generation grows only later. If the
// old host had generation 4, its successor in the slot has 5, so events marked 4 stay stale.
bool TransportManager::IsHostCurrent(int32_t hostId, uint8_t generation)
{
    return m_Table.GetCurrentHost(hostId, generation) != nullptr;
}

// True from the removal request until this worker drops its hold, so a worker can tell whether it
// still has to call ReleaseHost.
bool TransportManager::IsRemovalHeldBy(int32_t hostId, int32_t workerIndex)
{
    if (hostId < 0 || uint32_t(hostId) >= m_Table.GetUsedCount())
        return false;
    HostSlot& slot = m_Table.GetSlot(uint32_t(hostId));
    return slot.state.load(std::memory_order_acquire) == kHostSlotRemoving &&
        slot.workerHolds[workerIndex].load(std::memory_order_acquire) != 0;
}

void TransportManager::ReleaseHost(Worker& worker, int32_t hostId)
{
    // Still held by this worker, so still alive.
    NetworkHost* host = static_cast<NetworkHost*>(m_Table.GetSlot(uint32_t(hostId)).host.load(std::memory_order_acquire));
    // The connections go before the hold. Dropping the hold may destroy the host, so the pointer
    // must not be used afterwards.
    host->ReleaseWorkerConnections(uint32_t(worker.GetIndex()));
    m_Table.DropWorkerHold(uint32_t(hostId), uint32_t(worker.GetIndex()));
}

void TransportManager::ReleaseEvent(WorkerEvent* event)
{
    m_Pools.DeleteWorkerEvent(event);
}
