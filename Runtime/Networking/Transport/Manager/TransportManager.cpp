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
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

namespace
{
TransportManager* g_Global = nullptr;

uint8_t WorkerCount(const GlobalConfig& global)
{
    return global.m_ThreadPoolSize != 0 ? global.m_ThreadPoolSize : 1;
}

template <class T, class... Args>
T* NewZnet(Args&&... args)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T>
void DeleteZnet(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemZnet);
}
}

GlobalConfig TransportManager::ReactorConfig(const GlobalConfig& global)
{
    GlobalConfig config = global;
    config.m_ReactorModel = kPollReactor;
    return config;
}

struct TransportManager::OwnedDiscovery
{
    BroadcastDiscovery record;
    UdpSocket socket;
    uint8_t* packet = nullptr;
};

TransportManager::TransportManager(const GlobalConfig* config, TransportClock clock, const InterfaceQueries& interfaces)
    : m_Global(config != nullptr ? GlobalConfig::CopyValidated(*config) : GlobalConfig::CopyValidated(GlobalConfig()))
    , m_Clock(clock)
    , m_Table(uint8_t(m_Global.m_MaxHosts), WorkerCount(m_Global), &TransportManager::DestroyHost, this)
    , m_Workers(*this, m_Global)
    , m_Reactor(*this, ReactorConfig(m_Global), clock)
{
    m_Monitor.Reset(m_Clock.Now());
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Workers.Start();
    m_BroadcastAddressCount = ::GetBroadcastAddresses(m_BroadcastAddresses, kMaxBroadcastAddresses, interfaces);
    m_Started = true;
}

TransportManager::~TransportManager()
{
    m_Workers.Stop();
    m_Reactor.SetBroadcast(nullptr, nullptr, 0);
    if (m_Discovery != nullptr)
    {
        FreeMemory(m_Discovery->packet, kMemZnet);
        DeleteZnet(m_Discovery);
    }
    // With the workers stopped, hosts still held go with the table.
    m_Started = false;
}

void TransportManager::DestroyHost(ReactorHost* host, void*)
{
    DeleteZnet(static_cast<NetworkHost*>(host));
}

void TransportManager::Init(const GlobalConfig* config)
{
    if (g_Global != nullptr)
        return;
    g_Global = NewZnet<TransportManager>(config, TransportClock::System());
    if (g_Global == nullptr)
        return;
    GetCallbackRegistry().playerPause.Register(&TransportManager::OnPlayerPause);
    SetMultiplayerTransport(g_Global);
}

void TransportManager::Shutdown()
{
    if (g_Global == nullptr)
        return;
    SetMultiplayerTransport(nullptr);
    GetCallbackRegistry().playerPause.Unregister(&TransportManager::OnPlayerPause);
    DeleteZnet(g_Global);
    g_Global = nullptr;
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

int32_t TransportManager::AddHost(const HostTopology& topology, const char* address, uint16_t port)
{
    MutexAutoLock lock(m_Table.GetMutex());
    if (uint32_t(topology.m_MaxDefaultConnections) + topology.GetSpecialConnectionConfigCount() == 0)
    {
        ReportError("maximum hosts connections cannot be 0");
        return -1;
    }
    if (!m_Table.HasRoomForHost())
        return -1;
    NetworkHost* host = NewZnet<NetworkHost>(m_Global, topology, m_Clock);
    if (host == nullptr)
        return -1;
    if (!host->Init(address, port))
    {
        DeleteZnet(host);
        return -1;
    }
    const int32_t hostId = m_Table.Add(host);
    if (hostId < 0)
    {
        DeleteZnet(host);
        return -1;
    }
    host->SetHostId(hostId);
    m_Reactor.Wake();
    return hostId;
}

bool TransportManager::RemoveHost(int32_t hostId)
{
    MutexAutoLock lock(m_Table.GetMutex());
    if (hostId == kWebSocketHostId)
        return true;
    uint8_t generation = 0;
    if (!m_Table.RequestRemoval(hostId, &generation))
        return false;
    PostHostRemoval(hostId, generation);
    return true;
}

void TransportManager::PostHostRemoval(int32_t hostId, uint8_t generation)
{
    m_Workers.PostHostRemoval([&]() {
        WorkerEvent* event = NewZnet<WorkerEvent>();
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
    const bool failed = inTable && m_Table.GetSlot(uint32_t(hostId)).state.load(std::memory_order_acquire) == kHostSlotFailed;
    if (m_Table.CheckHost(hostId, false, refuseWebSocket))
        return true;
    // The check put the failed host into removal: the workers must let go of it too.
    if (failed && m_Table.GetSlot(uint32_t(hostId)).state.load(std::memory_order_acquire) == kHostSlotRemoving)
        PostHostRemoval(hostId, m_Table.GetSlot(uint32_t(hostId)).generation.load(std::memory_order_acquire));
    return false;
}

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
    if (length > uint32_t(m_Global.m_MaxPacketSize) - kBroadcastHeaderSize)
    {
        *error = kTransportMessageTooLong;
        ReportError("Broadcast message is too long to be sent");
        return false;
    }
    if (m_Discovery != nullptr && m_Discovery->record.state.load(std::memory_order_acquire) != kBroadcastIdle)
    {
        *error = kTransportWrongOperation;
        ReportError("Broadcast discovery has been already running. Stop discovery first before repeat this call");
        return false;
    }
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
        discovery->record.socket = &discovery->socket;
        m_Discovery = discovery;
        m_Reactor.SetBroadcast(&m_Discovery->record, m_BroadcastAddresses, m_BroadcastAddressCount);
    }

    const uint32_t packetLength = length + uint32_t(kBroadcastHeaderSize);
    uint8_t* packet = static_cast<uint8_t*>(AllocateMemory(packetLength, 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (packet == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    BroadcastAnnouncement announcement;
    announcement.port = GetHost(hostId)->GetPort();
    MakeBroadcastCredentials(uint32_t(key), announcement.credentials);
    announcement.version = uint32_t(version);
    announcement.subversion = uint32_t(subversion);
    announcement.payload = static_cast<const uint8_t*>(data);
    announcement.payloadLength = length;
    WriteBroadcastAnnouncement(packet, packetLength, announcement);

    BroadcastDiscovery& record = m_Discovery->record;
    record.port = htons(uint16_t(broadcastPort));
    record.lastSendTime = m_Clock.Now();
    record.interval = uint32_t(interval);
    FreeMemory(m_Discovery->packet, kMemZnet);
    m_Discovery->packet = packet;
    record.packet = packet;
    record.packetLength = packetLength;
    record.state.store(kBroadcastRunning, std::memory_order_seq_cst);
    m_Reactor.Wake();
    return true;
}

void TransportManager::StopBroadcastDiscovery()
{
    if (m_Discovery == nullptr)
    {
        ReportError("Broadcasting socket doesn't exist");
        return;
    }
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
    return size > 0xFFFFu ? 0xFFFFu : size;
}
}

uint8_t TransportManager::Receive(int32_t* hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize,
    uint32_t* receivedSize, uint8_t* error)
{
    *error = kTransportOk;
    *receivedSize = 0;
    const uint32_t used = m_Table.GetUsedCount();
    if (m_ReceiveCursor >= used)
        m_ReceiveCursor = 0;
    for (uint32_t i = 0; i < used; ++i)
    {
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
    return GetHost(hostId)->Receive(connectionId, channelId, buffer, ScriptBufferSize(bufferSize), receivedSize, error);
}

uint8_t TransportManager::ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return kTransportEventDisconnect;
    }
    return GetHost(hostId)->ReceiveRelayEventFromHost();
}

void TransportManager::RunReactorPass()
{
    m_Reactor.Pass();
    const uint32_t used = m_Table.GetUsedCount();
    for (uint32_t i = 0; i < used; ++i)
    {
        NetworkHost* host = GetHost(int32_t(i));
        if (host != nullptr && host->HasSocketFailed())
            m_Table.MarkFailed(int32_t(i));
    }
}

void TransportManager::PollReactor()
{
    if (m_Global.m_ReactorModel != kPollReactor)
        ReportError("This function should be called with kPollReactor model only");
    RunReactorPass();
}

bool TransportManager::IsHostCurrent(int32_t hostId, uint8_t generation)
{
    return m_Table.GetCurrentHost(hostId, generation) != nullptr;
}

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
    m_Table.DropWorkerHold(uint32_t(hostId), uint32_t(worker.GetIndex()));
}

void TransportManager::ReleaseEvent(WorkerEvent* event)
{
    DeleteZnet(event);
}
