#pragma once
// The object through which the rest of the player uses the transport: the validated global
// configuration, the table of UDP hosts, the worker threads and the reactor. Scripts reach the one
// global manager made by Init; other users may make a private one of their own, which is not
// published.
//
// Until connections are handed to the workers, every host's I/O runs on the thread that drives
// the manager: its reactor is always the polled one, and RunReactorPass (or PollReactor) serves
// the hosts' timers, sockets and output. The workers run and take part in host removal.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Networking/Sockets/BroadcastAddresses.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Manager/HostTable.h"
#include "Runtime/Networking/Transport/Threads/BroadcastDiscovery.h"
#include "Runtime/Networking/Transport/Threads/Reactor.h"
#include "Runtime/Networking/Transport/Threads/WorkerPool.h"

class NetworkHost;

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
    /// Starts a host's removal; it is destroyed once the reactor and every worker let go of it.
    bool RemoveHost(int32_t hostId);
    /// The host is usable, else the reason reported (a failed host is removed on the way).
    bool CheckHost(int32_t hostId, bool refuseWebSocket);
    /// The UDP host of an id that passed CheckHost, else null.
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

    /// One reactor pass for a polled reactor; reports a call with another configured model.
    void PollReactor();
    /// One reactor pass without the report: the manager's own pumping. A host whose socket failed
    /// on the way is marked failed; the next check of its id removes it.
    void RunReactorPass();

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
    WorkerPool& GetWorkerPool() { return m_Workers; }
    Reactor& GetReactor() { return m_Reactor; }

private:
    struct OwnedDiscovery;
    static GlobalConfig ReactorConfig(const GlobalConfig& global);
    static void DestroyHost(ReactorHost* host, void* user);
    static void OnPlayerPause(bool paused);
    /// One removal event per worker for the host of that generation.
    void PostHostRemoval(int32_t hostId, uint8_t generation);

    // ReactorOwner
    uint32_t GetHostSlotCount() const override { return m_Table.GetUsedCount(); }
    ReactorHostSlot& GetHostSlot(uint32_t index) override { return m_Table.GetSlot(index); }
    bool HasHosts() const override { return m_Table.GetLiveHosts() > 0; }
    void WakeWorkers() override { m_Workers.WakeAll(); }
    void DropReactorHold(uint32_t index) override { m_Table.DropReactorHold(index); }
    ReceiveMonitor& Monitor() override { return m_Monitor; }

    // WorkerOwner: only host removals reach the workers so far.
    uint8_t FindPacketOwner(const PacketBuffer&) override { return 255; }
    bool IsHostCurrent(int32_t hostId, uint8_t generation) override;
    bool IsRemovalHeldBy(int32_t hostId, int32_t workerIndex) override;
    void HandlePacket(Worker&, PacketBuffer&) override {}
    void HandleEvent(Worker&, WorkerEvent&) override {}
    void ReleaseHost(Worker& worker, int32_t hostId) override;
    void ReleaseEvent(WorkerEvent* event) override;
    void OnTimer(Worker&, TimerListKind, TimerLink&, uint32_t) override {}
    uint32_t Now() override { return m_Clock.Now(); }

    bool m_Started = false;
    GlobalConfig m_Global;
    TransportClock m_Clock;
    ReceiveMonitor m_Monitor;
    HostTable m_Table;
    WorkerPool m_Workers;
    Reactor m_Reactor;
    uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses] = {};
    int32_t m_BroadcastAddressCount = kMaxBroadcastAddresses;
    /// The host-table index the next Receive starts at.
    uint32_t m_ReceiveCursor = 0;
    /// Kept, with its socket, from the first start until the manager goes.
    OwnedDiscovery* m_Discovery = nullptr;
};
