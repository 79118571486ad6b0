#pragma once
// The object through which the rest of the player uses the transport: the validated global
// configuration, the table of UDP hosts, the worker threads and the reactor. Scripts reach the one
// global manager made by Init; other users may make a private one of their own, which is not
// published.
//
// The reactor thread (none for the polled model, whose passes PollReactor runs) reads every host's
// socket into the manager's receive pool and queues each datagram to the worker of its
// connection, which routes it under that worker's lock and runs the timers of its own connections,
// whatever their hosts. Each connection goes to the least loaded worker when its slot is claimed;
// each host has a serving worker too (the least loaded when it was added) for its relay
// registration and the datagrams of no connection. The script thread's calls take the lock of the
// connection they concern (NetworkHost's guards).
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Networking/Sockets/BroadcastAddresses.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/OutgoingCounters.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Host/TransportStatistics.h"
#include "Runtime/Networking/Transport/Manager/HostTable.h"
#include "Runtime/Networking/Transport/Manager/TransportPools.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Threads/BroadcastDiscovery.h"
#include "Runtime/Networking/Transport/Threads/Reactor.h"
#include "Runtime/Networking/Transport/Threads/WorkerPool.h"

class NetworkHost;
class WebSocketHost;

class TransportManager : public MultiplayerTransport, private ReactorOwner, private WorkerOwner
{
public:
    static constexpr int kMaxBroadcastAddresses = 16;

    /// A private manager, with the defaults when `config` is null. Its workers run at once; the
    /// broadcast addresses come from `interfaces`.
    explicit TransportManager(const GlobalConfig* config, TransportClock clock = TransportClock::System(),
        const InterfaceQueries& interfaces = GetSystemInterfaceQueries());
    ~TransportManager() override;
    TransportManager(const TransportManager&) = delete;
    TransportManager& operator=(const TransportManager&) = delete;

    /// Makes and publishes the global manager; nothing when one exists (its configuration stays).
    static void Init(const GlobalConfig* config);
    /// Destroys the global manager; nothing without one.
    static void Shutdown();
    /// Told with true once Init has made the global manager and with false when Shutdown starts
    /// on it; the transport's module installs its player-loop slot through it. Null tells nobody.
    /// Main thread.
    using GlobalManagerHook = void (*)(bool live);
    static void SetGlobalManagerHook(GlobalManagerHook hook);
    /// The global manager, or null.
    static TransportManager* GetGlobal();
    /// A global manager exists and is started.
    static bool IsGlobalStarted();

    bool IsModulePresent() const override { return true; }
    bool IsStarted() const { return m_Started; }
    uint16_t GetMaxPacketSize() const { return m_Global.m_MaxPacketSize; }
    const GlobalConfig& GetGlobalConfig() const { return m_Global; }

    /// A new host's id, or -1 with the reason reported.
    int32_t AddHost(const HostTopology& topology, const char* address, uint16_t port);
    /// The websocket host (id 65534) on `address` (null: every interface) and `port` (0: none,
    /// only outgoing connections), or -1 with the reason reported. One at a time.
    int32_t AddWebSocketHost(const HostTopology& topology, const char* address, uint16_t port);
    /// The websocket host, or null. Script thread.
    WebSocketHost* GetWebSocketHost() const { return m_WebSocketHost; }
    /// Starts a host's removal; it is destroyed once the reactor and every worker let go of it.
    bool RemoveHost(int32_t hostId);
    /// The host is usable, else the reason reported (a failed host is removed on the way).
    bool CheckHost(int32_t hostId, bool refuseWebSocket);
    /// The UDP host of an id that passed CheckHost, else null. Its workers run while the manager
    /// does: the host's own calls take the locks they need; a caller reading a connection directly
    /// holds its NetworkHost::ConnectionGuard.
    NetworkHost* GetHost(int32_t hostId);

    /// The next event of any host, taking the hosts in turn from the one after the host that
    /// answered last; 3 (nothing) when none has one.
    uint8_t Receive(int32_t* hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedSize,
        uint8_t* error);
    /// The next event of one host; 3 with error 1 for a host id that names no usable host.
    uint8_t ReceiveFromHost(int32_t hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize,
        uint32_t* receivedSize, uint8_t* error);
    /// The host's next relay event; 2 with error 1 for a host id that names no usable host.
    uint8_t ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error);

    /// One reactor pass for a polled reactor. With another model the reactor's own thread makes
    /// the passes: the call is reported and does nothing.
    void PollReactor();
    /// As PollReactor without the report: the manager's own pumping of a polled reactor.
    void RunReactorPass();

    // Script operations on a host's connections, under the lock of the connection's worker. A
    // host id that names no usable host gives error 1; the host answers for connection and
    // channel ids.
    uint16_t Connect(int32_t hostId, const char* address, uint16_t port, uint16_t exceptionId, uint8_t* error);
    bool Disconnect(int32_t hostId, uint16_t connectionId, uint8_t* error);
    bool Send(int32_t hostId, uint16_t connectionId, uint8_t channelId, const void* data, uint32_t size, uint8_t* error);
    /// The connection's statistics; false with error 1 or 2.
    bool GetConnectionStatistics(int32_t hostId, uint16_t connectionId, ConnectionStatistics* statistics, uint8_t* error);
    /// Runs `operation` on the host of a usable id under every worker's lock and the host's
    /// service lock, then wakes the workers so that what the operation queued leaves on their next
    /// step; false with error 1 when the id names no usable host. The script bindings' host calls
    /// go through it.
    template <typename Operation>
    bool WithHost(int32_t hostId, uint8_t* error, Operation&& operation)
    {
        return RunOnHost(hostId, error, [](NetworkHost& host, void* user) { (*static_cast<std::remove_reference_t<Operation>*>(user))(host); },
            &operation);
    }
    /// Datagrams the reactor read and drops for want of receive records, both counted from the
    /// reactor's last wake-up.
    uint32_t GetIncomingPacketCount() const { return m_Monitor.ReceivedCount(); }
    uint32_t GetIncomingPacketDropCount() const { return m_Monitor.DroppedCount(); }
    /// Keeps a script's message count for a packet statistic: direction 0 or 1, id 0 to 254; any
    /// other direction or id changes nothing.
    void SetPacketStat(int32_t direction, int32_t statisticId, int32_t messageCount);
    int32_t GetPacketStat(int32_t direction, int32_t statisticId) const;
    /// The transport's millisecond clock, the one that stamps packets.
    uint32_t GetNetworkTimestamp() const { return m_Clock.Now(); }
    /// What every host of this manager has sent since it was made, removed hosts included.
    HostStatistics GetOutgoingStatistics() const { return m_Outgoing.Read(); }

    /// Announces the host's port with the credentials and data to every broadcast address at
    /// `broadcastPort`, once per `interval` milliseconds, until stopped; false with the error byte.
    bool StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version, int32_t subversion, const void* data,
        int32_t size, int32_t interval, uint8_t* error);
    /// A running discovery stops at the reactor's next pass.
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;

    /// -1 when the interface query failed.
    int32_t GetBroadcastAddressCount() const { return m_BroadcastAddressCount; }
    const uint32_t* GetBroadcastAddresses() const { return m_BroadcastAddresses; }
    HostTable& GetHostTable() { return m_Table; }
    const PacketBufferPool& GetReceivePool() const { return m_Pools.received; }
    const TransportPools& GetPools() const { return m_Pools; }
    WorkerPool& GetWorkerPool() { return m_Workers; }
    Reactor& GetReactor() { return m_Reactor; }

private:
    struct OwnedDiscovery;
    bool RunOnHost(int32_t hostId, uint8_t* error, void (*operation)(NetworkHost& host, void* user), void* user);
    static void DestroyHost(ReactorHost* host, void* user);
    static void OnPlayerPause(bool paused);
    /// One removal event per worker for the host of that generation.
    void PostHostRemoval(int32_t hostId, uint8_t generation);

    /// Takes each datagram the reactor reads for a host to the host's worker; the workers that got
    /// one are woken when the host's batch ends.
    struct WorkerHandOff : DatagramRouter
    {
        explicit WorkerHandOff(TransportManager& manager) : owner(manager) {}
        void Route(PacketBuffer& datagram) override;
        void EndBatch() override;
        TransportManager& owner;
        bool posted = false;
    };
    friend struct WorkerHandOff;

    // ReactorOwner
    uint32_t GetHostSlotCount() const override { return m_Table.GetUsedCount(); }
    ReactorHostSlot& GetHostSlot(uint32_t index) override { return m_Table.GetSlot(index); }
    bool HasHosts() const override
    {
        return m_Table.GetLiveHosts() > 0 || m_ReactorWebSocket.load(std::memory_order_acquire) != nullptr;
    }
    void WakeWorkers() override { m_Workers.WakeAll(); }
    void DropReactorHold(uint32_t index) override { m_Table.DropReactorHold(index); }
    ReceiveMonitor& Monitor() override { return m_Monitor; }
    /// A host whose socket failed in the pass is marked failed; the next check of its id removes it.
    void OnPassEnd() override;
    void ServiceWebSocket() override;
    void DestroyWebSocketHost();

    // WorkerOwner: datagrams and host removals reach the workers; script requests run on the
    // script thread under the lock of the worker that owns the connection.
    uint8_t FindPacketOwner(const PacketBuffer& packet) override;
    bool IsHostCurrent(int32_t hostId, uint8_t generation) override;
    bool IsRemovalHeldBy(int32_t hostId, int32_t workerIndex) override;
    void HandlePacket(Worker& worker, PacketBuffer& packet) override;
    void ServeHosts(Worker& worker) override;
    void HandleEvent(Worker&, WorkerEvent&) override {}
    void ReleaseHost(Worker& worker, int32_t hostId) override;
    void ReleaseEvent(WorkerEvent* event) override;
    void OnTimer(Worker& worker, TimerListKind kind, TimerLink& link, uint32_t now) override;
    uint32_t Now() override { return m_Clock.Now(); }

    bool m_Started = false;
    GlobalConfig m_Global;
    TransportClock m_Clock;
    ReceiveMonitor m_Monitor;
    /// Every host's buffers; before the table, so that they outlive the hosts and the buffers
    /// still queued to workers when a host goes.
    TransportPools m_Pools;
    /// Every host's sends, kept beyond the hosts that made them; before the table, which the
    /// hosts that add to it go with.
    OutgoingCounters m_Outgoing;
    WorkerHandOff m_HandOff{*this};
    HostTable m_Table;
    WorkerPool m_Workers;
    Reactor m_Reactor;
    uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses] = {};
    int32_t m_BroadcastAddressCount = kMaxBroadcastAddresses;
    static constexpr int kPacketStatCount = 255;
    std::atomic<int32_t> m_PacketStats[2][kPacketStatCount] = {};
    /// The host-table index the next Receive starts at.
    uint32_t m_ReceiveCursor = 0;
    /// Kept, with its socket, from the first start until the manager goes.
    OwnedDiscovery* m_Discovery = nullptr;
    /// The websocket host as the script thread owns it, and as the reactor serves it: the
    /// reactor lets go of it (clearing its view) before the host is destroyed.
    WebSocketHost* m_WebSocketHost = nullptr;
    std::atomic<WebSocketHost*> m_ReactorWebSocket{nullptr};
};
