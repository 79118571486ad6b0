// The cluster network's frame against its peer in the same run: a master node's frame (its
// frame state to two slaves on loopback, each slave answering with its acknowledgement, the
// master waiting for both) against the raw UDP round trip of the same sizes (the state's bytes to
// two echoing sockets, one byte back from each); and the master's heap allocations per frame
// after warm-up.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Networking/Cluster/ClusterAddress.h"
#include "Runtime/Networking/Cluster/ClusterFrameState.h"
#include "Runtime/Networking/Cluster/ClusterNodes.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"

namespace
{
// A slave of the benchmark: subscribes, then acknowledges every frame state until told to stop,
// sending each acknowledgement at once as the slave node does.
class BenchSlave
{
public:
    explicit BenchSlave(uint16_t masterPort) : m_Thread([this, masterPort] { Run(masterPort); }) {}
    ~BenchSlave()
    {
        m_Stop = true;
        m_Thread.join();
    }

private:
    void Run(uint16_t masterPort)
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        global.m_MaxPacketSize = 3500;
        TransportManager manager(&global);
        const int32_t host = OpenClusterHost(manager, "127.0.0.1:0", 1, 3500, 3000);
        uint8_t error = 0;
        const uint16_t connection = manager.Connect(host, "127.0.0.1", masterPort, 0, &error);
        std::vector<uint8_t> buffer(4096);
        const uint8_t ack = 0x01;
        while (!m_Stop)
        {
            uint16_t from = 0;
            uint8_t channel = 0;
            uint32_t size = 0;
            const uint8_t event = manager.ReceiveFromHost(host, &from, &channel, buffer.data(), uint32_t(buffer.size()), &size, &error);
            if (event == kTransportEventData && channel == 2)
            {
                // As the slave node does: the acknowledgement goes now, not after the send delay.
                manager.Send(host, connection, 1, &ack, 1, &error);
                manager.GetHost(host)->SendQueuedMessages(connection);
            }
            else if (event == kTransportEventNothing)
                std::this_thread::yield();
        }
    }

    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

void BM_ClusterMasterFrame(benchmark::State& state)
{
    ClusterNodeSettings settings;
    settings.expectedClients = 2;
    settings.ownAddress = "127.0.0.1:0";
    settings.timeoutMilliseconds = 1000;
    ClusterMasterNode master(settings);
    if (master.GetHostId() < 0)
    {
        state.SkipWithError("no cluster host");
        return;
    }
    const uint16_t port = master.GetTransport().GetHost(master.GetHostId())->GetPort();
    BenchSlave first(port);
    BenchSlave second(port);
    // The first frame waits for both subscribers; a few more warm the pools.
    for (int frame = 0; frame < 20; ++frame)
        master.Sync();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    int64_t frames = 0;
    for (auto _ : state)
    {
        master.Sync();
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(frames > 0 ? double(GetThreadAllocationCount() - allocationsBefore) / double(frames) : 0.0);
    state.counters["slaves"] = benchmark::Counter(double(master.GetClients().size()));
}

// The peer: the frame state's bytes to two sockets whose threads echo one byte, and both bytes back.
void BM_ClusterRawUdpRoundTrip(benchmark::State& state)
{
    dynamic_array<uint8_t> frameState;
    WriteClusterFrameState(frameState);
    UdpSocket master;
    UdpSocket slaves[2];
    if (!master.Bind("127.0.0.1", 0) || !slaves[0].Bind("127.0.0.1", 0) || !slaves[1].Bind("127.0.0.1", 0))
    {
        state.SkipWithError("no loopback sockets");
        return;
    }
    sockaddr_in toSlave[2]{};
    sockaddr_in toMaster{};
    for (int i = 0; i < 2; ++i)
        ParseSocketAddress("127.0.0.1", GetSocketPort(slaves[i].GetDescriptor()), &toSlave[i], sizeof(toSlave[i]), AF_INET);
    ParseSocketAddress("127.0.0.1", GetSocketPort(master.GetDescriptor()), &toMaster, sizeof(toMaster), AF_INET);
    std::atomic<bool> stop{false};
    auto echo = [&](int which) {
        std::vector<uint8_t> buffer(65536);
        const uint8_t ack = 0x01;
        while (!stop)
        {
            const ssize_t got = recv(slaves[which].GetDescriptor(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0)
                sendto(slaves[which].GetDescriptor(), &ack, 1, 0, reinterpret_cast<const sockaddr*>(&toMaster), sizeof(toMaster));
            else
                std::this_thread::yield();
        }
    };
    std::thread first(echo, 0);
    std::thread second(echo, 1);
    uint8_t reply[16];
    int64_t lost = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 2; ++i)
            sendto(master.GetDescriptor(), frameState.data(), frameState.size(), 0, reinterpret_cast<const sockaddr*>(&toSlave[i]),
                sizeof(toSlave[i]));
        int answers = 0;
        for (int spin = 0; spin < 10000000 && answers < 2; ++spin)
            answers += recv(master.GetDescriptor(), reply, sizeof(reply), MSG_DONTWAIT) > 0 ? 1 : 0;
        lost += 2 - answers;
    }
    stop = true;
    first.join();
    second.join();
    state.counters["lost"] = benchmark::Counter(double(lost));
    state.counters["bytes"] = benchmark::Counter(double(frameState.size()));
}

const bool s_ClusterFrameRatio = BenchmarkTimesReporter::RegisterRatio("BM_ClusterMasterFrame", "BM_ClusterRawUdpRoundTrip");
} // namespace

BENCHMARK(BM_ClusterMasterFrame)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ClusterRawUdpRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
