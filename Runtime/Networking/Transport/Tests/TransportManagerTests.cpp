#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Networking/Transport/Tests/HandshakeHosts.h"
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

namespace
{
const char kPausedText[] = "Network layer will still work after application suspends";

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

GlobalConfig PolledConfig(uint16_t maxHosts, uint8_t workers)
{
    GlobalConfig config;
    config.m_ReactorModel = kPollReactor;
    config.m_MaxHosts = maxHosts;
    config.m_ThreadPoolSize = workers;
    return config;
}

// One interface whose broadcast address is 127.0.0.1, so announcements stay on this machine; or a
// list query that fails.
bool g_InterfaceListFails = false;

int LoopbackList(int, ifconf* config)
{
    if (g_InterfaceListFails)
    {
        errno = EINVAL;
        return -1;
    }
    memset(config->ifc_req, 0, sizeof(ifreq));
    memcpy(config->ifc_req[0].ifr_name, "b0", 3);
    config->ifc_req[0].ifr_addr.sa_family = AF_INET;
    config->ifc_len = int(sizeof(ifreq));
    return 0;
}

int LoopbackFlags(int, ifreq* request)
{
    request->ifr_flags = IFF_UP | IFF_BROADCAST;
    return 0;
}

int LoopbackBroadcast(int, ifreq* request)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    memcpy(&request->ifr_broadaddr, &address, sizeof(address));
    return 0;
}

const InterfaceQueries kLoopbackInterfaces = {&LoopbackList, &LoopbackFlags, &LoopbackBroadcast};

// A clock the test advances while the manager's workers read it.
struct SharedManualClock
{
    std::atomic<uint32_t> time{1000};
    TransportClock Get() { return {&SharedManualClock::Read, this}; }
    static uint32_t Read(void* user) { return static_cast<SharedManualClock*>(user)->time.load(std::memory_order_relaxed); }
};

// A private manager on a manual clock, pumped by hand as a polled reactor is.
struct PumpedManager
{
    explicit PumpedManager(const GlobalConfig& config, const InterfaceQueries& interfaces = GetSystemInterfaceQueries())
        : manager(&config, clock.Get(), interfaces)
    {
    }
    void Pass(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            ++clock.time;
            manager.RunReactorPass();
        }
    }

    /// Passes until the condition holds, with the workers given time between them; false after
    /// PollUntil's limit.
    template <class Condition>
    bool PumpUntil(Condition condition)
    {
        return PollUntil([&] {
            Pass();
            return condition();
        });
    }

    SharedManualClock clock;
    TransportManager manager;
};

// Every event the manager has now for the host; data of up to 70,000 bytes copied.
std::vector<ReceivedEvent> TakeHostEvents(TransportManager& manager, int32_t hostId)
{
    std::vector<ReceivedEvent> events;
    std::vector<uint8_t> buffer(70000);
    for (;;)
    {
        ReceivedEvent event;
        uint32_t size = 0;
        event.type = manager.ReceiveFromHost(hostId, &event.connectionId, &event.channelId, buffer.data(), uint32_t(buffer.size()), &size, &event.error);
        if (event.type == kTransportEventNothing)
            return events;
        event.data.assign(buffer.begin(), buffer.begin() + (event.error == kTransportOk ? size : 0));
        events.push_back(event);
    }
}

// The connection is connected, read under its worker's lock.
bool LockedConnected(TransportManager& manager, int32_t hostId, uint16_t connectionId)
{
    NetworkHost* host = manager.GetHost(hostId);
    NetworkHost::ConnectionGuard guard(*host, host->GetConnection(connectionId));
    const Connection* connection = host->GetConnection(connectionId);
    return connection != nullptr && connection->IsConnected();
}

// The connection has placed `messages` messages into packets and none waits for its acknowledgement.
bool LockedDelivered(TransportManager& manager, int32_t hostId, uint16_t connectionId, uint32_t messages)
{
    NetworkHost* host = manager.GetHost(hostId);
    ConnectionStatistics statistics;
    uint8_t error = 0;
    return host->GetConnectionStatistics(connectionId, &statistics) == kTransportOk && statistics.messages >= messages &&
        host->GetAckBufferCount(connectionId, &error) == 0 && error == kTransportOk;
}

}

// The global manager: a second Init keeps the first one, it is published and hears the player's
// pause while it lives, and Shutdown (twice) leaves no transport, no listener and no "Znet" memory.
TEST(TransportManagerConcurrency, InitKeepsTheFirstManagerAndShutdownLeavesNothingBehind)
{
    const int64_t znetBefore = GetMemoryLabelLiveBytes(kMemZnet);
    const int pauseListeners = GetCallbackRegistry().playerPause.GetCount();
    EXPECT_FALSE(TransportManager::IsGlobalStarted());
    EXPECT_FALSE(GetMultiplayerTransport().IsModulePresent());

    GlobalConfig first;
    first.m_MaxPacketSize = 1200;
    GlobalConfig second;
    second.m_MaxPacketSize = 1000;
    TransportManager::Init(&first);
    TransportManager* manager = TransportManager::GetGlobal();
    ASSERT_NE(manager, nullptr);
    TransportManager::Init(&second);
    EXPECT_EQ(TransportManager::GetGlobal(), manager);
    EXPECT_EQ(manager->GetMaxPacketSize(), 1200);
    EXPECT_TRUE(TransportManager::IsGlobalStarted());
    EXPECT_EQ(&GetMultiplayerTransport(), static_cast<MultiplayerTransport*>(manager));
    EXPECT_EQ(manager->GetWorkerPool().GetWorkerCount(), 1u);
    EXPECT_EQ(GetCallbackRegistry().playerPause.GetCount(), pauseListeners + 1);

    {
        ConsoleCapture console;
        GetCallbackRegistry().playerPause.Invoke(false);
        GetCallbackRegistry().playerPause.Invoke(true);
        EXPECT_EQ(CountOf(console.Text(), kPausedText), 1u) << console.Text();
    }

    TransportManager::Shutdown();
    TransportManager::Shutdown();
    EXPECT_EQ(TransportManager::GetGlobal(), nullptr);
    EXPECT_FALSE(TransportManager::IsGlobalStarted());
    EXPECT_FALSE(GetMultiplayerTransport().IsModulePresent());
    EXPECT_EQ(GetCallbackRegistry().playerPause.GetCount(), pauseListeners);
    {
        ConsoleCapture console;
        GetCallbackRegistry().playerPause.Invoke(true);
        EXPECT_EQ(CountOf(console.Text(), kPausedText), 0u);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemZnet), znetBefore);

    // A new Init after Shutdown builds a fresh manager with the new configuration.
    TransportManager::Init(&second);
    ASSERT_NE(TransportManager::GetGlobal(), nullptr);
    EXPECT_EQ(TransportManager::GetGlobal()->GetMaxPacketSize(), 1000);
    TransportManager::Shutdown();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemZnet), znetBefore);
}

// AddHost refuses a topology without connections and a full table, each with its report and
// without taking a slot; a removed host's slot is handed out again once the reactor and both
// workers have let go of it; the manager answers for the websocket id without a websocket host.
TEST(TransportManagerConcurrency, AddHostRefusesWhatTheTableCannotHoldAndReusesARemovedSlot)
{
    const int64_t znetBefore = GetMemoryLabelLiveBytes(kMemZnet);
    {
        PumpedManager pumped(PolledConfig(2, 2));
        TransportManager& manager = pumped.manager;
        const HostTopology topology(OneChannel(kQosTypeReliable), 4);
        {
            LogCapture log;
            const HostTopology empty(OneChannel(kQosTypeReliable), 0);
            EXPECT_EQ(manager.AddHost(empty, "127.0.0.1", 0), -1);
            EXPECT_TRUE(log.Contains("maximum hosts connections cannot be 0"));
            EXPECT_EQ(manager.GetHostTable().GetUsedCount(), 0u);
        }
        ASSERT_EQ(manager.AddHost(topology, "127.0.0.1", 0), 0);
        ASSERT_EQ(manager.AddHost(topology, "127.0.0.1", 0), 1);
        EXPECT_EQ(manager.GetHost(1)->GetHostId(), 1);
        {
            LogCapture log;
            EXPECT_EQ(manager.AddHost(topology, "127.0.0.1", 0), -1);
            EXPECT_TRUE(log.Contains("maximum hosts cannot exceed {2}"));
            EXPECT_EQ(manager.GetHostTable().GetLiveHosts(), 2);
        }
        {
            // A port already in use: the host reports it and is destroyed again.
            PumpedManager other(PolledConfig(2, 1));
            LogCapture log;
            EXPECT_EQ(other.manager.AddHost(topology, "127.0.0.1", manager.GetHost(0)->GetPort()), -1);
            EXPECT_EQ(other.manager.GetHostTable().GetLiveHosts(), 0);
            EXPECT_EQ(other.manager.GetHostTable().GetUsedCount(), 0u);
        }

        EXPECT_TRUE(manager.RemoveHost(0));
        EXPECT_EQ(manager.GetHost(0), nullptr);
        {
            LogCapture log;
            EXPECT_FALSE(manager.RemoveHost(0));
            EXPECT_TRUE(log.Contains("host id {0} out of bound or host has been already removed"));
            EXPECT_FALSE(manager.CheckHost(0, false));
            EXPECT_FALSE(manager.CheckHost(-1, false));
            EXPECT_FALSE(manager.CheckHost(2, false));
            EXPECT_FALSE(manager.CheckHost(kWebSocketHostId, false));
            EXPECT_TRUE(log.Contains("web socket host doesn't exist"));
        }
        EXPECT_TRUE(manager.RemoveHost(kWebSocketHostId));
        EXPECT_TRUE(manager.CheckHost(1, false));

        // The reactor closes the socket on a pass; the workers let go on their own threads.
        for (int i = 0; i < 2000 && manager.GetHostTable().GetLiveHosts() != 1; ++i)
        {
            pumped.Pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(manager.GetHostTable().GetLiveHosts(), 1);
        EXPECT_EQ(manager.GetPools().workerEvents.GetAllocatedMemorySize(), 0u) << "every removal event back";
        EXPECT_EQ(manager.GetHostTable().GetSlot(0).generation.load(), 1);
        ASSERT_EQ(manager.AddHost(topology, "127.0.0.1", 0), 0);
        EXPECT_EQ(manager.GetHost(0)->GetHostId(), 0);
        EXPECT_EQ(manager.GetHostTable().GetUsedCount(), 2u);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemZnet), znetBefore);
}

// The manager's buffer pools are filled when they are built: taking every buffer of their limits
// allocates nothing more, and a pool of no limit makes its buffers on demand instead.
TEST(TransportPools, ThePoolsHoldTheirLimitsOfBuffersFromTheStart)
{
    struct Row
    {
        uint16_t received;
        uint16_t sent;
    };
    for (const Row row : {Row{40, 20}, Row{0, 0}})
    {
        SCOPED_TRACE(row.received);
        GlobalConfig global;
        global.m_ReactorMaximumReceivedMessages = row.received;
        global.m_ReactorMaximumSentMessages = row.sent;
        TransportPools pools(global);
        const size_t before = GetMemoryLabelLiveBytes(kMemZnet);
        std::vector<PacketBuffer*> taken;
        const auto takeAll = [&](PacketBufferPool& pool, uint32_t count) {
            for (uint32_t i = 0; i < count; ++i)
            {
                taken.push_back(pool.Take());
                ASSERT_NE(taken.back(), nullptr);
            }
        };
        const bool limited = row.received != 0;
        takeAll(pools.received, limited ? row.received : 40);
        takeAll(pools.messages, limited ? row.sent : 20);
        takeAll(pools.packets, limited ? row.sent : 20);
        if (limited)
        {
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemZnet), before) << "every buffer was made at the start";
            EXPECT_EQ(pools.received.Take(), nullptr) << "the limit holds";
        }
        else
        {
            EXPECT_GT(GetMemoryLabelLiveBytes(kMemZnet), before) << "made on demand";
        }
        for (PacketBuffer* buffer : taken)
            buffer->Release();
    }
}

// Workers' requests come from the manager's "Worker events allocator", whose block is sized to
// hold the reactor's sent-message limit of them (65535 for 0): that many fit before a second block
// is made, and all of them go back.
TEST(TransportPools, AWorkerEventsBlockHoldsTheSentMessageLimitOfEvents)
{
    for (const uint16_t limit : {uint16_t(4), uint16_t(0)})
    {
        SCOPED_TRACE(limit);
        GlobalConfig global;
        global.m_ReactorMaximumSentMessages = limit;
        TransportPools pools(global);
        EXPECT_STREQ(pools.workerEvents.GetName(), "Worker events allocator");
        const size_t block = pools.workerEvents.GetReservedMemorySize();
        const uint32_t count = limit != 0 ? limit : 65535u;
        std::vector<WorkerEvent*> events;
        for (uint32_t i = 0; i < count; ++i)
        {
            events.push_back(pools.NewWorkerEvent());
            ASSERT_NE(events.back(), nullptr);
            EXPECT_EQ(events.back()->hostId, -1) << "a fresh event";
        }
        EXPECT_EQ(pools.workerEvents.GetReservedMemorySize(), block) << "one block holds them all";
        events.push_back(pools.NewWorkerEvent());
        EXPECT_EQ(pools.workerEvents.GetReservedMemorySize(), 2 * block) << "the next needs a second block";
        for (WorkerEvent* event : events)
            pools.DeleteWorkerEvent(event);
        EXPECT_EQ(pools.workerEvents.GetAllocatedMemorySize(), 0u);
    }
}

// Two hosts of one manager, served only by the manager's reactor passes, connect to each other on
// 127.0.0.1 and carry reliable messages in order; Disconnect ends with event 2 and error 0.
TEST(TransportManagerConcurrency, TwoHostsOfOneManagerConnectAndExchangeThroughItsPolledReactor)
{
    PumpedManager pumped(PolledConfig(4, 1));
    TransportManager& manager = pumped.manager;
    const HostTopology topology(OneChannel(kQosTypeReliable), 4);
    const int32_t serverId = manager.AddHost(topology, "127.0.0.1", 0);
    const int32_t clientId = manager.AddHost(topology, "127.0.0.1", 0);
    ASSERT_EQ(serverId, 0);
    ASSERT_EQ(clientId, 1);

    uint8_t error = 0xFF;
    const uint16_t connection = manager.Connect(clientId, "127.0.0.1", manager.GetHost(serverId)->GetPort(), 0, &error);
    ASSERT_EQ(error, kTransportOk);
    std::vector<ReceivedEvent> serverEvents;
    std::vector<ReceivedEvent> clientEvents;
    ASSERT_TRUE(pumped.PumpUntil([&] {
        for (ReceivedEvent& event : TakeHostEvents(manager, serverId))
            serverEvents.push_back(event);
        for (ReceivedEvent& event : TakeHostEvents(manager, clientId))
            clientEvents.push_back(event);
        return !serverEvents.empty() && !clientEvents.empty();
    }));
    ASSERT_EQ(serverEvents.size(), 1u);
    ASSERT_EQ(clientEvents.size(), 1u);
    EXPECT_EQ(serverEvents[0].type, kTransportEventConnect);
    EXPECT_EQ(clientEvents[0].type, kTransportEventConnect);
    EXPECT_EQ(clientEvents[0].connectionId, connection);
    const uint16_t serverSide = serverEvents[0].connectionId;

    constexpr int kMessages = 200;
    std::vector<int> received;
    int sent = 0;
    ASSERT_TRUE(pumped.PumpUntil([&] {
        while (sent < kMessages)
        {
            const uint8_t bytes[4] = {uint8_t(sent), uint8_t(sent >> 8), 0xA5, 0x5A};
            if (!manager.Send(clientId, connection, 0, bytes, sizeof(bytes), &error))
                break;
            ++sent;
        }
        TakeHostEvents(manager, clientId);
        for (const ReceivedEvent& event : TakeHostEvents(manager, serverId))
        {
            EXPECT_EQ(event.type, kTransportEventData);
            EXPECT_EQ(event.data.size(), 4u);
            if (event.data.size() == 4u)
                received.push_back(event.data[0] | (event.data[1] << 8));
        }
        return int(received.size()) >= kMessages;
    }));
    ASSERT_EQ(int(received.size()), kMessages);
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(received[i], i);

    EXPECT_TRUE(manager.Disconnect(clientId, connection, &error));
    // The disconnect waits in the client host's output queue until a pass writes it: a program
    // that ends its host after a disconnect waits for this count to reach 0.
    EXPECT_GE(manager.GetHost(clientId)->GetUnsentDatagrams(), 1u);
    pumped.Pass();
    EXPECT_EQ(manager.GetHost(clientId)->GetUnsentDatagrams(), 0u);
    std::vector<ReceivedEvent> ends;
    ASSERT_TRUE(pumped.PumpUntil([&] {
        TakeHostEvents(manager, clientId);
        ends = TakeHostEvents(manager, serverId);
        return !ends.empty();
    }));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].type, kTransportEventDisconnect);
    EXPECT_EQ(ends[0].connectionId, serverSide);
    EXPECT_EQ(ends[0].error, kTransportOk);

    // The manager's totals are both hosts' together, and keep a host's once it is removed. The
    // hosts' workers run: the host reads its connections under their workers' locks.
    auto hostStatistics = [&](int32_t hostId) {
        NetworkHost* host = manager.GetHost(hostId);
        return host->GetHostStatistics();
    };
    const HostStatistics server = hostStatistics(serverId);
    const HostStatistics client = hostStatistics(clientId);
    const HostStatistics all = manager.GetOutgoingStatistics();
    EXPECT_EQ(client.messages, uint32_t(kMessages));
    EXPECT_GT(client.packets, 0u);
    EXPECT_EQ(all.messages, client.messages + server.messages);
    EXPECT_EQ(all.userBytes, client.userBytes + server.userBytes);
    EXPECT_EQ(all.packets, client.packets + server.packets);
    EXPECT_EQ(all.systemBytes, client.systemBytes + server.systemBytes);
    EXPECT_EQ(all.fullBytes, client.fullBytes + server.fullBytes);
    EXPECT_EQ(all.fullBytes, all.systemBytes + 28u * all.packets);
    EXPECT_TRUE(manager.RemoveHost(clientId));
    EXPECT_TRUE(pumped.PumpUntil([&] { return manager.GetHostTable().GetLiveHosts() == 1; }));
    EXPECT_EQ(manager.GetOutgoingStatistics().packets, hostStatistics(serverId).packets + client.packets);
    EXPECT_EQ(manager.GetOutgoingStatistics().messages, hostStatistics(serverId).messages + client.messages);
}

// When the manager hands a slot to a new host, records the slot's earlier host left behind (the
// waiting one and the one that did not fit the script's buffer) are released, not handed out.
TEST(TransportManagerConcurrency, ReceiveReleasesTheEventsOfAnotherHost)
{
    HandshakeHosts hosts(OneChannel(kQosTypeReliable), OneChannel(kQosTypeReliable));
    uint8_t error = 0;
    const uint16_t clientId = hosts.client.Connect("127.0.0.1", hosts.server.GetPort(), 0, &error);
    uint16_t serverId = 0;
    for (int i = 0; i < 50 && serverId == 0; ++i)
    {
        hosts.Step();
        TakeEvents(hosts.client);
        for (const ReceivedEvent& event : TakeEvents(hosts.server))
            serverId = event.type == kTransportEventConnect ? event.connectionId : serverId;
    }
    ASSERT_NE(serverId, 0);
    const uint32_t recordsIdle = hosts.server.GetReceivedRecordsInUse();

    const std::vector<uint8_t> first(100, 0x11);
    const std::vector<uint8_t> second(10, 0x22);
    const std::vector<uint8_t> third(10, 0x33);
    ASSERT_EQ(hosts.client.Send(clientId, 0, first.data(), uint32_t(first.size())), kTransportOk);
    ASSERT_EQ(hosts.client.Send(clientId, 0, second.data(), uint32_t(second.size())), kTransportOk);
    for (int i = 0; i < 20 && hosts.server.GetReceivedRecordsInUse() < recordsIdle + 2; ++i)
        hosts.Step();
    ASSERT_EQ(hosts.server.GetReceivedRecordsInUse(), recordsIdle + 2);

    uint8_t small[10];
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint32_t size = 0;
    error = 0;
    ASSERT_EQ(hosts.server.Receive(&connection, &channel, small, sizeof(small), &size, &error), kTransportEventData);
    ASSERT_EQ(error, kTransportMessageTooLong);

    hosts.server.SetHostId(3);
    error = 0;
    EXPECT_EQ(hosts.server.Receive(&connection, &channel, small, sizeof(small), &size, &error), kTransportEventNothing);
    EXPECT_EQ(hosts.server.GetReceivedRecordsInUse(), recordsIdle);

    // What arrives for the host under its new id is handed out.
    ASSERT_EQ(hosts.client.Send(clientId, 0, third.data(), uint32_t(third.size())), kTransportOk);
    std::vector<ReceivedEvent> events;
    for (int i = 0; i < 20 && events.empty(); ++i)
    {
        hosts.Step();
        events = TakeEvents(hosts.server);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kTransportEventData);
    EXPECT_EQ(events[0].data, TransportTestBytes(third.begin(), third.end()));
}

// Broadcast discovery: the argument checks with their error bytes, one announcement per interval
// carrying the host's port, credentials and data, one start at a time, a stop that the reactor
// completes, a restart on the same socket, and a machine without broadcast addresses.
TEST(TransportManagerConcurrency, BroadcastDiscoveryAnnouncesOncePerIntervalUntilStoppedAndStartsAgain)
{
    g_InterfaceListFails = false;
    PumpedManager pumped(PolledConfig(2, 1), kLoopbackInterfaces);
    TransportManager& manager = pumped.manager;
    ASSERT_EQ(manager.GetBroadcastAddressCount(), 1);
    const int32_t hostId = manager.AddHost(HostTopology(OneChannel(kQosTypeReliable), 4), "127.0.0.1", 0);
    ASSERT_EQ(hostId, 0);
    UdpSocket listener;
    ASSERT_TRUE(listener.Bind("127.0.0.1", 0));
    const int32_t listenPort = GetSocketPort(listener.GetDescriptor());
    const char hello[] = "hello";

    struct BadStart
    {
        int32_t host, port, key, version, subversion, size;
        uint8_t error;
        const char* text;
    };
    const int32_t tooLong = int32_t(manager.GetMaxPacketSize()) - int32_t(kBroadcastHeaderSize) + 1;
    const BadStart bad[] = {
        {0, 0, 1, 1, 1, 5, kTransportWrongOperation, "check parameters"},
        {0, 65535, 1, 1, 1, 5, kTransportWrongOperation, "check parameters"},
        {0, listenPort, -1, 1, 1, 5, kTransportWrongOperation, "check parameters"},
        {0, listenPort, 1, -1, 1, 5, kTransportWrongOperation, "check parameters"},
        {0, listenPort, 1, 1, -1, 5, kTransportWrongOperation, "check parameters"},
        {5, listenPort, 1, 1, 1, 5, kTransportWrongHost, "host id out of bound"},
        {kWebSocketHostId, listenPort, 1, 1, 1, 5, kTransportWrongHost, "web socket host doesn't exist"},
        {0, listenPort, 1, 1, 1, tooLong, kTransportMessageTooLong, "Broadcast message is too long to be sent"},
    };
    std::vector<uint8_t> big(size_t(tooLong), 0x42);
    for (const BadStart& row : bad)
    {
        SCOPED_TRACE(row.text);
        LogCapture log;
        uint8_t error = 0xFF;
        EXPECT_FALSE(manager.StartBroadcastDiscovery(row.host, row.port, row.key, row.version, row.subversion, big.data(), row.size, 100, &error));
        EXPECT_EQ(error, row.error);
        EXPECT_TRUE(log.Contains(row.text));
        EXPECT_FALSE(manager.IsBroadcastDiscoveryRunning());
    }

    auto drain = [&](std::vector<std::vector<uint8_t>>* packets) {
        uint8_t buffer[2048];
        sockaddr_in from = {};
        uint32_t fromLength = sizeof(from);
        for (int got; (got = listener.ReceiveFrom(buffer, sizeof(buffer), &from, &fromLength)) > 0; fromLength = sizeof(from))
            packets->emplace_back(buffer, buffer + got);
    };
    auto passAt = [&](uint32_t offset, uint32_t start) {
        pumped.clock.time = start + offset;
        manager.RunReactorPass();
    };

    uint8_t error = 0xFF;
    const uint32_t start = pumped.clock.time;
    ASSERT_TRUE(manager.StartBroadcastDiscovery(hostId, listenPort, 0x01020304, 7, 9, hello, 5, 100, &error));
    EXPECT_EQ(error, kTransportOk);
    EXPECT_TRUE(manager.IsBroadcastDiscoveryRunning());
    std::vector<std::vector<uint8_t>> packets;
    passAt(99, start);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    drain(&packets);
    EXPECT_TRUE(packets.empty()) << "the first announcement goes out one interval after the start";
    passAt(100, start);
    ASSERT_TRUE(PollUntil([&] {
        drain(&packets);
        return !packets.empty();
    }));
    ASSERT_EQ(packets.size(), 1u);
    BroadcastAnnouncement announcement;
    ASSERT_TRUE(ReadBroadcastAnnouncement(packets[0].data(), packets[0].size(), &announcement));
    EXPECT_EQ(packets[0].size(), kBroadcastHeaderSize + 5);
    EXPECT_EQ(announcement.port, manager.GetHost(hostId)->GetPort());
    uint8_t credentials[kBroadcastCredentialsSize];
    MakeBroadcastCredentials(0x01020304, credentials);
    EXPECT_EQ(memcmp(announcement.credentials, credentials, sizeof(credentials)), 0);
    EXPECT_EQ(announcement.version, 7u);
    EXPECT_EQ(announcement.subversion, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(announcement.payload), announcement.payloadLength), "hello");

    {
        LogCapture log;
        EXPECT_FALSE(manager.StartBroadcastDiscovery(hostId, listenPort, 1, 1, 1, nullptr, 0, 100, &error));
        EXPECT_EQ(error, kTransportWrongOperation);
        EXPECT_TRUE(log.Contains("Broadcast discovery has been already running. Stop discovery first before repeat this call"));
    }

    manager.StopBroadcastDiscovery();
    EXPECT_TRUE(manager.IsBroadcastDiscoveryRunning());
    passAt(150, start);
    EXPECT_FALSE(manager.IsBroadcastDiscoveryRunning());
    passAt(400, start);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    drain(&packets);
    EXPECT_EQ(packets.size(), 1u);

    // Again, on the same record and socket, without data this time.
    const uint32_t restart = pumped.clock.time;
    ASSERT_TRUE(manager.StartBroadcastDiscovery(hostId, listenPort, 1, 2, 3, nullptr, 0, 50, &error));
    passAt(50, restart);
    ASSERT_TRUE(PollUntil([&] {
        drain(&packets);
        return packets.size() >= 2;
    }));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].size(), kBroadcastHeaderSize);
    ASSERT_TRUE(ReadBroadcastAnnouncement(packets[1].data(), packets[1].size(), &announcement));
    EXPECT_EQ(announcement.version, 2u);
    EXPECT_EQ(announcement.subversion, 3u);
    EXPECT_EQ(announcement.payloadLength, 0u);

    {
        g_InterfaceListFails = true;
        PumpedManager without(PolledConfig(2, 1), kLoopbackInterfaces);
        g_InterfaceListFails = false;
        EXPECT_EQ(without.manager.GetBroadcastAddressCount(), -1);
        ASSERT_EQ(without.manager.AddHost(HostTopology(OneChannel(kQosTypeReliable), 4), "127.0.0.1", 0), 0);
        LogCapture log;
        without.manager.StopBroadcastDiscovery();
        EXPECT_TRUE(log.Contains("Broadcasting socket doesn't exist"));
        EXPECT_FALSE(without.manager.StartBroadcastDiscovery(0, listenPort, 1, 1, 1, nullptr, 0, 100, &error));
        EXPECT_EQ(error, kTransportWrongOperation);
        EXPECT_TRUE(log.Contains("By some reason host doesn't have broadcast addreses"));
    }
}

// The manager's Receive takes the hosts in turn, starting after the host that answered last;
// ReceiveFromHost and the relay event answer a bad host id with error 1; a script buffer larger
// than 16 bits counts as 65535 bytes, not as its low 16 bits.
TEST(TransportManagerConcurrency, ReceiveTakesTheHostsInTurnAndRefusesBadHostIds)
{
    PumpedManager pumped(PolledConfig(4, 1));
    TransportManager& manager = pumped.manager;
    const HostTopology topology(OneChannel(kQosTypeReliableFragmented), 4);
    ASSERT_EQ(manager.AddHost(topology, "127.0.0.1", 0), 0);
    ASSERT_EQ(manager.AddHost(topology, "127.0.0.1", 0), 1);
    uint8_t error = 0;
    const uint16_t clientSide = manager.Connect(1, "127.0.0.1", manager.GetHost(0)->GetPort(), 0, &error);
    ASSERT_EQ(error, kTransportOk);

    std::vector<uint8_t> buffer(70000);
    auto receive = [&](int32_t* hostId, uint16_t* connection, uint32_t* size) {
        uint8_t channel = 0;
        error = 0;
        return manager.Receive(hostId, connection, &channel, buffer.data(), uint32_t(buffer.size()), size, &error);
    };
    // Both connect events wait before the first Receive: host 0 answers, then host 1.
    // The connect events are queued when the connections become connected: the server's first slot
    // answers the first request.
    ASSERT_TRUE(pumped.PumpUntil([&] { return LockedConnected(manager, 0, 1) && LockedConnected(manager, 1, clientSide); }));
    int32_t hostId = -1;
    uint16_t connection = 0;
    uint32_t size = 0;
    ASSERT_EQ(receive(&hostId, &connection, &size), kTransportEventConnect);
    EXPECT_EQ(hostId, 0);
    const uint16_t serverSide = connection;
    ASSERT_EQ(receive(&hostId, &connection, &size), kTransportEventConnect);
    EXPECT_EQ(hostId, 1);
    EXPECT_EQ(connection, clientSide);
    EXPECT_EQ(receive(&hostId, &connection, &size), kTransportEventNothing);

    // Two messages each way: the answers alternate between the hosts, starting after host 1.
    const std::vector<uint8_t> large(5000, 0x5C);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(manager.Send(1, clientSide, 0, large.data(), uint32_t(large.size()), &error));
        ASSERT_TRUE(manager.Send(0, serverSide, 0, large.data(), uint32_t(large.size()), &error));
    }
    // Every message is in its receiver's queue once the sender has placed both and the receiver
    // has acknowledged them.
    ASSERT_TRUE(pumped.PumpUntil([&] { return LockedDelivered(manager, 1, clientSide, 2) && LockedDelivered(manager, 0, serverSide, 2); }));
    std::vector<int32_t> order;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(receive(&hostId, &connection, &size), kTransportEventData) << i;
        EXPECT_EQ(error, kTransportOk);
        EXPECT_EQ(size, large.size());
        order.push_back(hostId);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(receive(&hostId, &connection, &size), kTransportEventNothing);

    LogCapture log;
    for (const int32_t bad : {-1, 2, 5, kWebSocketHostId})
    {
        SCOPED_TRACE(bad);
        uint8_t channel = 0;
        error = 0;
        EXPECT_EQ(manager.ReceiveFromHost(bad, &connection, &channel, buffer.data(), 100, &size, &error), kTransportEventNothing);
        EXPECT_EQ(error, kTransportWrongHost);
        error = 0;
        EXPECT_EQ(manager.ReceiveRelayEventFromHost(bad, &error), kTransportEventDisconnect);
        EXPECT_EQ(error, kTransportWrongHost);
    }
    uint8_t channel = 0;
    EXPECT_EQ(manager.ReceiveFromHost(0, &connection, &channel, buffer.data(), 100, &size, &error), kTransportEventNothing);
    EXPECT_EQ(error, kTransportOk);
}

// A host whose socket fails (here its descriptor is made a pipe's, which no datagram read accepts)
// is marked failed by the pass; the next check of its id reports it and removes it, and the slot
// is handed out again.
TEST(TransportManagerConcurrency, AHostWhoseSocketFailedIsRemovedByTheNextCheckOfItsId)
{
    PumpedManager pumped(PolledConfig(2, 1));
    TransportManager& manager = pumped.manager;
    const HostTopology topology(OneChannel(kQosTypeReliable), 4);
    ASSERT_EQ(manager.AddHost(topology, "127.0.0.1", 0), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_GE(dup2(pipeEnds[0], manager.GetHost(0)->GetSocketDescriptor()), 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    {
        ConsoleCapture console;
        pumped.Pass();
        EXPECT_NE(console.Text().find("io: socket error, host {0} will be closed"), std::string::npos) << console.Text();
    }
    EXPECT_EQ(manager.GetHostTable().GetSlot(0).state.load(), uint32_t(kHostSlotFailed));
    {
        LogCapture log;
        EXPECT_FALSE(manager.CheckHost(0, false));
        EXPECT_TRUE(log.Contains("host id {0} invoked wrong io operation and will be deleted"));
    }
    for (int i = 0; i < 2000 && manager.GetHostTable().GetLiveHosts() != 0; ++i)
    {
        pumped.Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(manager.GetHostTable().GetLiveHosts(), 0);
    EXPECT_EQ(manager.AddHost(topology, "127.0.0.1", 0), 0);
}

namespace
{
// The threads of a manager: how many workers, and the model of the reactor thread.
struct ManagerThreads
{
    uint8_t workers;
    ReactorModel model;
};

std::ostream& operator<<(std::ostream& out, const ManagerThreads& threads)
{
    return out << int(threads.workers) << " workers, reactor model " << int(threads.model);
}

// A manager whose reactor thread runs on the system clock.
GlobalConfig ThreadedConfig(const ManagerThreads& threads)
{
    GlobalConfig config;
    config.m_ReactorModel = threads.model;
    config.m_ThreadAwakeTimeout = 1;
    config.m_MaxHosts = 4;
    config.m_ThreadPoolSize = threads.workers;
    return config;
}

// A reliable sequenced channel (0) and a reliable fragmented one (1), whose fragments carry a 64 KB
// message.
ConnectionConfig ReliableAndFragmented()
{
    ConnectionConfig config;
    config.AddChannel(kQosTypeReliableSequenced);
    config.AddChannel(kQosTypeReliableFragmented);
    config.m_SendDelay = 0;
    config.m_FragmentSize = 1024;
    config.m_ConnectTimeout = 200;
    config.m_DisconnectTimeout = 500;
    config.m_PingTimeout = 100;
    return config;
}

// Waits for the first event of each host, which must be a connect; the server's connection id.
uint16_t AwaitConnected(TransportManager& manager, int32_t serverId, int32_t clientId, uint16_t clientSide)
{
    std::vector<ReceivedEvent> serverEvents;
    std::vector<ReceivedEvent> clientEvents;
    EXPECT_TRUE(PollUntil([&] {
        for (ReceivedEvent& event : TakeHostEvents(manager, serverId))
            serverEvents.push_back(event);
        for (ReceivedEvent& event : TakeHostEvents(manager, clientId))
            clientEvents.push_back(event);
        return !serverEvents.empty() && !clientEvents.empty();
    }));
    if (serverEvents.size() != 1 || clientEvents.size() != 1)
    {
        ADD_FAILURE() << serverEvents.size() << " server and " << clientEvents.size() << " client events";
        return 0;
    }
    EXPECT_EQ(serverEvents[0].type, kTransportEventConnect);
    EXPECT_EQ(clientEvents[0].type, kTransportEventConnect);
    EXPECT_EQ(clientEvents[0].connectionId, clientSide);
    return serverEvents[0].connectionId;
}
}

class TransportManagerThreadsConcurrency : public ::testing::TestWithParam<ManagerThreads>
{
};

// Two hosts served by the reactor thread and the workers alone (the test only sends and receives):
// both sides connect, 10,000 reliable messages arrive in order, a 64 KB message on the fragmented
// channel arrives whole, and Disconnect ends the server's side with error 0.
TEST_P(TransportManagerThreadsConcurrency, TwoHostsConnectExchangeInOrderAndDisconnect)
{
    const int64_t znetBefore = GetMemoryLabelLiveBytes(kMemZnet);
    {
        const GlobalConfig config = ThreadedConfig(GetParam());
        TransportManager manager(&config);
        ASSERT_EQ(manager.GetWorkerPool().GetWorkerCount(), GetParam().workers);
        const HostTopology topology(ReliableAndFragmented(), 4);
        const int32_t serverId = manager.AddHost(topology, "127.0.0.1", 0);
        const int32_t clientId = manager.AddHost(topology, "127.0.0.1", 0);
        ASSERT_EQ(serverId, 0);
        ASSERT_EQ(clientId, 1);
        if (GetParam().workers > 1)
        {
            // The hosts went to different workers.
            EXPECT_NE(manager.GetHost(serverId)->GetServingWorker(), manager.GetHost(clientId)->GetServingWorker());
        }
        uint8_t error = 0xFF;
        const uint16_t clientSide = manager.Connect(clientId, "127.0.0.1", manager.GetHost(serverId)->GetPort(), 0, &error);
        ASSERT_EQ(error, kTransportOk);
        const uint16_t serverSide = AwaitConnected(manager, serverId, clientId, clientSide);
        ASSERT_NE(serverSide, 0);

        constexpr int kMessages = 10000;
        std::vector<int> received;
        received.reserve(kMessages);
        int sent = 0;
        bool wellFormed = true;
        ASSERT_TRUE(PollUntil(
            [&] {
                // As many as the sender takes: a receiver out of records leaves them unacknowledged.
                while (sent < kMessages)
                {
                    const uint8_t bytes[4] = {uint8_t(sent), uint8_t(sent >> 8), 0xA5, 0x5A};
                    if (!manager.Send(clientId, clientSide, 0, bytes, sizeof(bytes), &error))
                        break;
                    ++sent;
                }
                TakeHostEvents(manager, clientId);
                for (const ReceivedEvent& event : TakeHostEvents(manager, serverId))
                {
                    if (event.type != kTransportEventData || event.data.size() != 4u)
                        wellFormed = false;
                    else
                        received.push_back(event.data[0] | (event.data[1] << 8));
                }
                return int(received.size()) >= kMessages || !wellFormed;
            },
            std::chrono::milliseconds(60000)))
            << sent << " sent, " << received.size() << " received, error " << int(error);
        ASSERT_TRUE(wellFormed);
        ASSERT_EQ(int(received.size()), kMessages);
        for (int i = 0; i < kMessages; ++i)
            ASSERT_EQ(received[i], i) << "at " << i;

        TransportTestBytes large(65000);
        for (size_t i = 0; i < large.size(); ++i)
            large[i] = uint8_t(i * 7 + (i >> 8));
        ASSERT_TRUE(manager.Send(clientId, clientSide, 1, large.data(), uint32_t(large.size()), &error)) << int(error);
        std::vector<ReceivedEvent> whole;
        ASSERT_TRUE(PollUntil([&] {
            TakeHostEvents(manager, clientId);
            for (ReceivedEvent& event : TakeHostEvents(manager, serverId))
                whole.push_back(event);
            return !whole.empty();
        }));
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0].type, kTransportEventData);
        EXPECT_EQ(whole[0].channelId, 1);
        EXPECT_TRUE(whole[0].data == large) << whole[0].data.size() << " bytes";

        EXPECT_TRUE(manager.Disconnect(clientId, clientSide, &error));
        std::vector<ReceivedEvent> ends;
        ASSERT_TRUE(PollUntil([&] {
            TakeHostEvents(manager, clientId);
            ends = TakeHostEvents(manager, serverId);
            return !ends.empty();
        }));
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].type, kTransportEventDisconnect);
        EXPECT_EQ(ends[0].connectionId, serverSide);
        EXPECT_EQ(ends[0].error, kTransportOk);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemZnet), znetBefore);
}

// A peer that falls silent (its host removed, so nothing more leaves it) ends the server's side
// with error 6 once DisconnectTimeout has passed without a word.
TEST_P(TransportManagerThreadsConcurrency, ASilentPeerTimesOutWithError6)
{
    const GlobalConfig config = ThreadedConfig(GetParam());
    TransportManager manager(&config);
    const HostTopology topology(ReliableAndFragmented(), 4);
    const int32_t serverId = manager.AddHost(topology, "127.0.0.1", 0);
    const int32_t clientId = manager.AddHost(topology, "127.0.0.1", 0);
    uint8_t error = 0xFF;
    const uint16_t clientSide = manager.Connect(clientId, "127.0.0.1", manager.GetHost(serverId)->GetPort(), 0, &error);
    const uint16_t serverSide = AwaitConnected(manager, serverId, clientId, clientSide);
    ASSERT_NE(serverSide, 0);

    ASSERT_TRUE(manager.RemoveHost(clientId));
    const auto silentFrom = std::chrono::steady_clock::now();
    std::vector<ReceivedEvent> ends;
    ASSERT_TRUE(PollUntil([&] {
        ends = TakeHostEvents(manager, serverId);
        return !ends.empty();
    }));
    const auto waited = std::chrono::steady_clock::now() - silentFrom;
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].type, kTransportEventDisconnect);
    EXPECT_EQ(ends[0].connectionId, serverSide);
    EXPECT_EQ(ends[0].error, kTransportTimeout);
    // Not before the timeout: the peer's last packet left at most a ping interval (100 ms) before
    // it fell silent.
    EXPECT_GE(waited, std::chrono::milliseconds(400));
}

// Through 5 % loss and 5 % reordering on the way, the threads still deliver every reliable
// sequenced message once and in order, and the client's statistics carry the loss that the
// server's pings report of its packets.
TEST_P(TransportManagerThreadsConcurrency, ThroughLossAndReorderingReliableMessagesArriveInOrderAndPingsReportTheLoss)
{
    const GlobalConfig global = ThreadedConfig(GetParam());
    TransportManager manager(&global);
    ConnectionConfig config = OneChannel(kQosTypeReliableSequenced);
    config.m_InitialBandwidth = 100000000;
    config.m_PingTimeout = 20;
    // Real time runs here: a short resend timeout keeps the gaps the drops leave short.
    config.m_ResendTimeout = 100;
    const HostTopology topology(config, 4);
    const int32_t serverId = manager.AddHost(topology, "127.0.0.1", 0);
    const int32_t clientId = manager.AddHost(topology, "127.0.0.1", 0);
    LossyUdpRelaySchedule schedule;
    schedule.seed = 209;
    schedule.dropPercent = 5;
    schedule.reorderPercent = 5;
    LossyUdpRelay relay(manager.GetHost(clientId)->GetPort(), manager.GetHost(serverId)->GetPort(), schedule);
    ASSERT_TRUE(relay.IsRunning());
    uint8_t error = 0xFF;
    const uint16_t clientSide = manager.Connect(clientId, "127.0.0.1", relay.GetPortForA(), 0, &error);
    ASSERT_EQ(error, kTransportOk);
    ASSERT_NE(AwaitConnected(manager, serverId, clientId, clientSide), 0);

    // Sending goes on until the loss is reported: only once the server's receive window (512 ids)
    // has moved past dropped ones do they count as lost.
    constexpr int kMessages = 1500;
    std::vector<uint32_t> received;
    int sent = 0;
    uint32_t highestReportedLoss = 0;
    ASSERT_TRUE(PollUntil(
        [&] {
            while (sent < kMessages || highestReportedLoss == 0)
            {
                const TransportTestBytes payload = NumberedPayload(uint32_t(sent), 40 + sent % 60);
                if (!manager.Send(clientId, clientSide, 0, payload.data(), uint32_t(payload.size()), &error))
                    break;
                ++sent;
            }
            TakeHostEvents(manager, clientId);
            for (const ReceivedEvent& event : TakeHostEvents(manager, serverId))
            {
                if (event.type == kTransportEventData)
                    received.push_back(PayloadNumber(event.data));
            }
            ConnectionStatistics statistics;
            if (manager.GetConnectionStatistics(clientId, clientSide, &statistics, &error))
                highestReportedLoss = std::max<uint32_t>(highestReportedLoss, statistics.networkLossPercent);
            return int(received.size()) >= kMessages && highestReportedLoss > 0;
        },
        std::chrono::milliseconds(60000)))
        << received.size() << " received, loss " << highestReportedLoss;
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i], uint32_t(i)) << "at " << i;
    EXPECT_GT(relay.GetCounts(true).dropped, 0u);
    EXPECT_GT(relay.GetCounts(true).reordered, 0u);
    relay.Stop();
}

INSTANTIATE_TEST_SUITE_P(Workers, TransportManagerThreadsConcurrency,
    ::testing::Values(ManagerThreads{1, kSelectReactor}, ManagerThreads{4, kSelectReactor}, ManagerThreads{1, kFixRateReactor}));

// One host's connections belong to different workers, which serve them at once while the script
// thread sends on both ends: four connections between two hosts of a manager with four workers
// are spread two to a worker (the assignment is least-loaded, so no interleaving of the connects
// changes that), and 2,000 reliable messages each way on every connection arrive in order.
TEST(TransportConnectionWorkersConcurrency, OneHostsConnectionsSpreadOverTheWorkersExchangeInOrderAtOnce)
{
    const int64_t znetBefore = GetMemoryLabelLiveBytes(kMemZnet);
    {
        const GlobalConfig config = ThreadedConfig(ManagerThreads{4, kSelectReactor});
        TransportManager manager(&config);
        const HostTopology topology(ReliableAndFragmented(), 8);
        const int32_t serverId = manager.AddHost(topology, "127.0.0.1", 0);
        const int32_t clientId = manager.AddHost(topology, "127.0.0.1", 0);
        constexpr int kConnections = 4;
        uint16_t clientSides[kConnections] = {};
        uint8_t error = 0xFF;
        for (uint16_t& side : clientSides)
        {
            side = manager.Connect(clientId, "127.0.0.1", manager.GetHost(serverId)->GetPort(), 0, &error);
            ASSERT_NE(side, 0) << int(error);
        }
        std::vector<uint16_t> serverSides;
        int clientConnects = 0;
        ASSERT_TRUE(PollUntil([&] {
            for (const ReceivedEvent& event : TakeHostEvents(manager, serverId))
            {
                if (event.type == kTransportEventConnect)
                    serverSides.push_back(event.connectionId);
            }
            for (const ReceivedEvent& event : TakeHostEvents(manager, clientId))
                clientConnects += event.type == kTransportEventConnect;
            return serverSides.size() == size_t(kConnections) && clientConnects == kConnections;
        }));

        int perWorker[4] = {};
        for (int i = 0; i < kConnections; ++i)
        {
            ++perWorker[manager.GetHost(clientId)->GetConnection(clientSides[i])->GetWorker()];
            ++perWorker[manager.GetHost(serverId)->GetConnection(serverSides[i])->GetWorker()];
        }
        for (int worker = 0; worker < 4; ++worker)
            EXPECT_EQ(perWorker[worker], 2) << "worker " << worker;

        // Per host and connection index: the next sequence number expected.
        constexpr int kMessages = 2000;
        int sent[2][kConnections] = {};
        int expected[2][kConnections] = {};
        bool wellFormed = true;
        auto sideIndex = [&](int end, uint16_t connectionId) {
            const uint16_t* sides = end == 0 ? serverSides.data() : clientSides;
            for (int i = 0; i < kConnections; ++i)
            {
                if (sides[i] == connectionId)
                    return i;
            }
            return -1;
        };
        auto allArrived = [&] {
            for (int end = 0; end < 2; ++end)
            {
                for (int i = 0; i < kConnections; ++i)
                {
                    if (expected[end][i] < kMessages)
                        return false;
                }
            }
            return true;
        };
        ASSERT_TRUE(PollUntil(
            [&] {
                for (int i = 0; i < kConnections; ++i)
                {
                    // The client's messages carry 0 in their third byte, the server's 1.
                    for (int end = 0; end < 2; ++end)
                    {
                        const int32_t hostId = end == 0 ? clientId : serverId;
                        const uint16_t connectionId = end == 0 ? clientSides[i] : serverSides[size_t(i)];
                        while (sent[end][i] < kMessages)
                        {
                            const uint8_t bytes[4] = {uint8_t(sent[end][i]), uint8_t(sent[end][i] >> 8), uint8_t(end), 0x5A};
                            if (!manager.Send(hostId, connectionId, 0, bytes, sizeof(bytes), &error))
                                break;
                            ++sent[end][i];
                        }
                    }
                }
                // end 0 receives at the server what the client sent, end 1 at the client.
                for (int end = 0; end < 2; ++end)
                {
                    for (const ReceivedEvent& event : TakeHostEvents(manager, end == 0 ? serverId : clientId))
                    {
                        const int index = sideIndex(end, event.connectionId);
                        if (event.type != kTransportEventData || event.data.size() != 4u || index < 0 || event.data[2] != end ||
                            (event.data[0] | (event.data[1] << 8)) != expected[end][index])
                        {
                            wellFormed = false;
                            continue;
                        }
                        ++expected[end][index];
                    }
                }
                return allArrived() || !wellFormed;
            },
            std::chrono::milliseconds(60000)));
        ASSERT_TRUE(wellFormed) << "a message out of order or on the wrong connection";

        for (uint16_t side : clientSides)
            EXPECT_TRUE(manager.Disconnect(clientId, side, &error)) << int(error);
        int ends = 0;
        ASSERT_TRUE(PollUntil([&] {
            TakeHostEvents(manager, clientId);
            for (const ReceivedEvent& event : TakeHostEvents(manager, serverId))
            {
                EXPECT_EQ(event.type, kTransportEventDisconnect);
                EXPECT_EQ(event.error, kTransportOk);
                ++ends;
            }
            return ends == kConnections;
        }));

        // A slot the disconnects freed is claimed again and goes to the least-loaded worker,
        // whichever owned it before: the new session carries its messages in order.
        const uint16_t again = manager.Connect(clientId, "127.0.0.1", manager.GetHost(serverId)->GetPort(), 0, &error);
        ASSERT_NE(again, 0) << int(error);
        uint16_t againServer = 0;
        bool againClient = false;
        ASSERT_TRUE(PollUntil([&] {
            for (const ReceivedEvent& event : TakeHostEvents(manager, serverId))
                againServer = event.type == kTransportEventConnect ? event.connectionId : againServer;
            for (const ReceivedEvent& event : TakeHostEvents(manager, clientId))
                againClient = againClient || (event.type == kTransportEventConnect && event.connectionId == again);
            return againServer != 0 && againClient;
        }));
        constexpr int kAgain = 500;
        int sentAgain = 0;
        int receivedAgain = 0;
        bool inOrder = true;
        ASSERT_TRUE(PollUntil([&] {
            while (sentAgain < kAgain)
            {
                const uint8_t bytes[2] = {uint8_t(sentAgain), uint8_t(sentAgain >> 8)};
                if (!manager.Send(clientId, again, 0, bytes, sizeof(bytes), &error))
                    break;
                ++sentAgain;
            }
            TakeHostEvents(manager, clientId);
            for (const ReceivedEvent& event : TakeHostEvents(manager, serverId))
            {
                inOrder = inOrder && event.type == kTransportEventData && event.connectionId == againServer && event.data.size() == 2u &&
                    (event.data[0] | (event.data[1] << 8)) == receivedAgain;
                ++receivedAgain;
            }
            return receivedAgain >= kAgain || !inOrder;
        }));
        EXPECT_TRUE(inOrder);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemZnet), znetBefore);
}
