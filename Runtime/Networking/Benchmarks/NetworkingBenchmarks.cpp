// The networking's hot paths against their peers in the same run: the serialization stream
// writing and reading a packet of view IDs, ints, floats and vectors against a memcpy of the same
// values; reliable ordered messages between two kit peers on 127.0.0.1 against the same messages
// sent through ENet directly; and the heap allocations of one RPC sent and received after warm-up.
#include <enet/enet.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
constexpr int kValuesPerPacket = 1000;

struct PacketValues
{
    std::vector<NetworkViewID> ids;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<Vector3f> vectors;
};

PacketValues MakeValues()
{
    PacketValues values;
    for (int i = 0; i < kValuesPerPacket; ++i)
    {
        values.ids.push_back(NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(i * 37 % 30000)));
        values.ints.push_back(i * 7919);
        values.floats.push_back(static_cast<float>(i) * 0.25f);
        values.vectors.push_back(Vector3f(static_cast<float>(i), 1.0f, -static_cast<float>(i)));
    }
    return values;
}

void BM_BitStreamPacket(benchmark::State& state)
{
    PacketValues values = MakeValues();
    PacketValues read = values;
    NetKit::BitStream kitStream;
    for (auto _ : state)
    {
        kitStream.Reset();
        BitStream writer(kitStream, false);
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            writer.Serialize(values.ids[i]);
            writer.Serialize(values.ints[i]);
            writer.Serialize(values.floats[i]);
            writer.Serialize(values.vectors[i]);
        }
        BitStream reader(kitStream, true);
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            reader.Serialize(read.ids[i]);
            reader.Serialize(read.ints[i]);
            reader.Serialize(read.floats[i]);
            reader.Serialize(read.vectors[i]);
        }
        if (!reader.IsValid() || read.ints.back() != values.ints.back())
            state.SkipWithError("the packet did not read back");
        benchmark::DoNotOptimize(read.vectors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValuesPerPacket * 4);
}

void BM_MemcpyPacket(benchmark::State& state)
{
    PacketValues values = MakeValues();
    PacketValues read = values;
    std::vector<uint8_t> buffer(kValuesPerPacket * (sizeof(NetworkViewID) + 4 + 4 + sizeof(Vector3f)));
    for (auto _ : state)
    {
        uint8_t* out = buffer.data();
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            memcpy(out, &values.ids[i], sizeof(NetworkViewID));
            out += sizeof(NetworkViewID);
            memcpy(out, &values.ints[i], 4);
            out += 4;
            memcpy(out, &values.floats[i], 4);
            out += 4;
            memcpy(out, &values.vectors[i], sizeof(Vector3f));
            out += sizeof(Vector3f);
            benchmark::ClobberMemory();
        }
        const uint8_t* in = buffer.data();
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            memcpy(&read.ids[i], in, sizeof(NetworkViewID));
            in += sizeof(NetworkViewID);
            memcpy(&read.ints[i], in, 4);
            in += 4;
            memcpy(&read.floats[i], in, 4);
            in += 4;
            memcpy(&read.vectors[i], in, sizeof(Vector3f));
            in += sizeof(Vector3f);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(read.vectors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValuesPerPacket * 4);
}

// Messages per round: sent in a burst, then received in full.
constexpr int kMessagesPerRound = 1000;

// Two kit peers connected on 127.0.0.1.
struct KitPair
{
    NetKit::EnetPeer server;
    NetKit::EnetPeer client;

    bool Connect()
    {
        if (!server.Startup(2, 0, "127.0.0.1") || !client.Startup(1, 0, "127.0.0.1"))
            return false;
        server.SetMaximumIncomingConnections(1);
        if (!client.Connect("127.0.0.1", server.GetInternalID().port, "", 0))
            return false;
        for (int round = 0; round < 100000; ++round)
        {
            Drain(client);
            Drain(server);
            if (client.IsConnected(server.GetInternalID()) && server.IsConnected(client.GetInternalID()))
                return true;
        }
        return false;
    }

    static int Drain(NetKit::Peer& peer)
    {
        int count = 0;
        while (NetKit::Packet* packet = peer.Receive())
        {
            ++count;
            peer.DeallocatePacket(packet);
        }
        return count;
    }
};

void BM_KitPeerReliableOrdered(benchmark::State& state)
{
    KitPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the kit peers did not connect");
        return;
    }
    std::vector<uint8_t> message(static_cast<size_t>(state.range(0)), 7);
    message[0] = NetKit::ID_USER_PACKET_ENUM;
    const NetKit::SystemAddress target = pair.server.GetInternalID();
    for (auto _ : state)
    {
        for (int i = 0; i < kMessagesPerRound; ++i)
            pair.client.Send(message.data(), static_cast<uint32_t>(message.size()), NetKit::HIGH_PRIORITY,
                NetKit::RELIABLE_ORDERED, 0, target, false);
        int received = 0;
        while (received < kMessagesPerRound)
        {
            KitPair::Drain(pair.client);
            received += KitPair::Drain(pair.server);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRound);
}

// The same traffic through ENet alone: a host each, one peer, the packets built and read here.
void BM_EnetReliable(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 2, 32, 0, 0);
    ENetHost* client = enet_host_create(&address, 1, 32, 0, 0);
    if (server == nullptr || client == nullptr)
    {
        state.SkipWithError("no ENet host");
        return;
    }
    ENetAddress serverAddress;
    enet_socket_get_address(server->socket, &serverAddress);
    ENetPeer* peer = enet_host_connect(client, &serverAddress, 32, 0);
    ENetEvent event;
    bool connected = false;
    for (int round = 0; round < 100000 && !connected; ++round)
    {
        while (enet_host_service(server, &event, 0) > 0) {}
        while (enet_host_service(client, &event, 0) > 0)
            connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
    }
    std::vector<uint8_t> message(static_cast<size_t>(state.range(0)), 7);
    for (auto _ : state)
    {
        for (int i = 0; i < kMessagesPerRound; ++i)
            enet_peer_send(peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
        int received = 0;
        while (received < kMessagesPerRound)
        {
            while (enet_host_service(client, &event, 0) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            }
            while (enet_host_service(server, &event, 0) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    ++received;
                    enet_packet_destroy(event.packet);
                }
            }
            enet_host_flush(server);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRound);
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    enet_host_destroy(server);
}

void NoteCall(NetKit::RPCParameters* parameters)
{
    benchmark::DoNotOptimize(parameters->numberOfBitsOfData);
}

// One RPC sent and run on the other side per iteration; the counter is heap allocation calls per
// RPC after warm-up (both sides are on this thread). ENet's own packets are allocated by ENet's
// allocator, outside these counts.
void BM_RPCAllocations(benchmark::State& state)
{
    KitPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the kit peers did not connect");
        return;
    }
    pair.server.RegisterRPC("Move", &NoteCall);
    const uint8_t bits[] = {0x12, 0x34, 0x56, 0x78};
    const NetKit::SystemAddress target = pair.server.GetInternalID();
    core::string error;
    auto oneCall = [&] {
        pair.client.RPC("Move", bits, 32, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
        for (;;)
        {
            KitPair::Drain(pair.client);
            if (NetKit::Packet* packet = pair.server.Receive())
            {
                pair.server.HandleRPCPacket(packet->data, packet->length, packet->systemAddress, error);
                pair.server.DeallocatePacket(packet);
                return;
            }
        }
    };
    for (int i = 0; i < 100; ++i)
        oneCall();
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        oneCall();
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocations per RPC"] = benchmark::Counter(static_cast<double>(allocations) / double(state.iterations()));
}

class NetworkingRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_BitStreamPacket", TimeByPrefix("BM_BitStreamPacket"), "BM_MemcpyPacket", TimeByPrefix("BM_MemcpyPacket"));
        for (const char* size : {"/64", "/1024"})
            PrintRatio(std::string("BM_KitPeerReliableOrdered") + size, TimeByPrefix(std::string("BM_KitPeerReliableOrdered") + size),
                std::string("BM_EnetReliable") + size, TimeByPrefix(std::string("BM_EnetReliable") + size));
    }
};
}

BENCHMARK(BM_BitStreamPacket)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemcpyPacket)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitPeerReliableOrdered)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EnetReliable)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RPCAllocations)->Unit(benchmark::kMicrosecond)->Iterations(1000);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    NetworkingRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
