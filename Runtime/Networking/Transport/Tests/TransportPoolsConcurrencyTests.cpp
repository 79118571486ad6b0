#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Networking/Transport/Tests/TransportHostPair.h"

namespace
{
struct PoolsClock
{
    std::atomic<uint32_t> time{1000};
    TransportClock Get() { return {&PoolsClock::Read, this}; }
    static uint32_t Read(void* user) { return static_cast<PoolsClock*>(user)->time.load(std::memory_order_relaxed); }
};

uint8_t DrainHost(TransportManager& manager, int32_t hostId, uint16_t* connectionId)
{
    std::vector<uint8_t> buffer(2000);
    uint8_t last = kTransportEventNothing;
    for (;;)
    {
        uint8_t channel = 0, error = 0;
        uint32_t size = 0;
        uint16_t id = 0;
        const uint8_t event = manager.ReceiveFromHost(hostId, &id, &channel, buffer.data(), uint32_t(buffer.size()), &size, &error);
        if (event == kTransportEventNothing)
            return last;
        if (event == kTransportEventConnect && connectionId != nullptr)
            *connectionId = id;
        last = event;
    }
}

// Reactor passes until every host of `connecting` got its connect event; `drained` is read too.
bool PassUntilConnected(TransportManager& manager, PoolsClock& clock, int32_t drained, std::initializer_list<int32_t> connecting)
{
    size_t connected = 0;
    return PollUntil([&] {
        ++clock.time;
        manager.RunReactorPass();
        DrainHost(manager, drained, nullptr);
        for (const int32_t host : connecting)
            connected += DrainHost(manager, host, nullptr) == kTransportEventConnect ? 1 : 0;
        return connected == connecting.size();
    });
}

// The hosts of one manager draw their message and packet buffers from the manager's pools, sized
// by the reactor's limits: once one host has filled them, another host's send finds none either,
// and everything comes back when the traffic is through.
TEST(TransportPoolsConcurrency, HostsOfOneManagerShareItsMessageAndPacketPools)
{
    GlobalConfig config;
    config.m_ReactorModel = kPollReactor;
    config.m_ThreadPoolSize = 1;
    config.m_ReactorMaximumSentMessages = 6;
    PoolsClock clock;
    TransportManager manager(&config, clock.Get());
    const HostTopology topology(OneChannel(kQosTypeUnreliable), 4);
    const int32_t server = manager.AddHost(topology, "127.0.0.1", 0);
    const int32_t first = manager.AddHost(topology, "127.0.0.1", 0);
    const int32_t second = manager.AddHost(topology, "127.0.0.1", 0);
    ASSERT_GE(second, 0);
    const uint16_t port = manager.GetHost(server)->GetPort();
    uint8_t error = 0;
    const uint16_t firstConnection = manager.Connect(first, "127.0.0.1", port, 0, &error);
    const uint16_t secondConnection = manager.Connect(second, "127.0.0.1", port, 0, &error);
    ASSERT_NE(firstConnection, 0);
    ASSERT_NE(secondConnection, 0);
    const auto pass = [&] {
        ++clock.time;
        manager.RunReactorPass();
    };
    ASSERT_TRUE(PassUntilConnected(manager, clock, server, {first, second}));

    // No reactor pass from here: packets wait in the output queue, so the first host's messages
    // (one to a packet) fill the packet pool, then the message pool.
    const std::vector<uint8_t> message(1000, 0x5A);
    int sent = 0;
    ASSERT_TRUE(PollUntil([&] {
        if (manager.Send(first, firstConnection, 0, message.data(), uint32_t(message.size()), &error))
            ++sent;
        return error == kTransportNoResources;
    }));
    EXPECT_EQ(manager.GetPools().messages.GetInUse(), 6u);
    EXPECT_GE(sent, 6);
    EXPECT_FALSE(manager.Send(second, secondConnection, 0, message.data(), uint32_t(message.size()), &error));
    EXPECT_EQ(error, kTransportNoResources);
    {
        NetworkHost* host = manager.GetHost(first);
        EXPECT_EQ(host->GetPacketsInUse(), 0u) << "a host of a manager draws on the manager's pools, not its own";
    }

    // The passes send what waits; the second host's send then goes through.
    ASSERT_TRUE(PollUntil([&] {
        pass();
        DrainHost(manager, server, nullptr);
        return manager.Send(second, secondConnection, 0, message.data(), uint32_t(message.size()), &error);
    }));
    ASSERT_TRUE(manager.Disconnect(first, firstConnection, &error));
    ASSERT_TRUE(manager.Disconnect(second, secondConnection, &error));
    EXPECT_TRUE(PollUntil([&] {
        pass();
        DrainHost(manager, server, nullptr);
        DrainHost(manager, first, nullptr);
        DrainHost(manager, second, nullptr);
        return manager.GetPools().messages.GetInUse() == 0 && manager.GetPools().packets.GetInUse() == 0 &&
            manager.GetPools().received.GetInUse() == 0;
    }));
}

// A fragmented message a host of a manager puts back together lives in the manager's "Received
// fragmented message allocator" until the application has read it, and arrives whole.
TEST(TransportPoolsConcurrency, AManagersHostsPutFragmentedMessagesTogetherInItsAllocator)
{
    GlobalConfig config;
    config.m_ReactorModel = kPollReactor;
    config.m_ThreadPoolSize = 1;
    PoolsClock clock;
    TransportManager manager(&config, clock.Get());
    EXPECT_STREQ(manager.GetPools().assembled.GetName(), "Received fragmented message allocator");
    ConnectionConfig channels = OneChannel(kQosTypeReliableFragmentedSequenced);
    channels.m_InitialBandwidth = 100000000;
    const HostTopology topology(channels, 2);
    const int32_t server = manager.AddHost(topology, "127.0.0.1", 0);
    const int32_t client = manager.AddHost(topology, "127.0.0.1", 0);
    ASSERT_GE(client, 0);
    uint8_t error = 0;
    const uint16_t connection = manager.Connect(client, "127.0.0.1", manager.GetHost(server)->GetPort(), 0, &error);
    ASSERT_NE(connection, 0);
    const auto pass = [&] {
        ++clock.time;
        manager.RunReactorPass();
    };
    ASSERT_TRUE(PassUntilConnected(manager, clock, server, {client}));
    const TransportTestBytes message = NumberedPayload(3, 3000);
    ASSERT_TRUE(manager.Send(client, connection, 0, message.data(), uint32_t(message.size()), &error)) << "6 fragments of 500";
    ASSERT_TRUE(PollUntil([&] {
        pass();
        DrainHost(manager, client, nullptr);
        return manager.GetPools().assembled.GetAllocatedMemorySize() != 0;
    }));
    std::vector<uint8_t> buffer(4000);
    uint8_t event = kTransportEventNothing;
    uint32_t size = 0;
    ASSERT_TRUE(PollUntil([&] {
        uint8_t channel = 0;
        uint16_t id = 0;
        event = manager.ReceiveFromHost(server, &id, &channel, buffer.data(), uint32_t(buffer.size()), &size, &error);
        // The server's connect event may still wait ahead of the message.
        return event != kTransportEventNothing && event != kTransportEventConnect;
    }));
    EXPECT_EQ(event, kTransportEventData);
    EXPECT_EQ(TransportTestBytes(buffer.begin(), buffer.begin() + size), message);
    EXPECT_EQ(manager.GetPools().assembled.GetAllocatedMemorySize(), 0u) << "given back once read";
}
}
