// The transport's hot paths against their peers in the same run: building and parsing user
// packets of 64-byte unreliable and 1 KB reliable messages against a memcpy of the same bytes in
// and out; the timer wheel arming, cancelling and firing the resend timers of 10,000 connections
// against a bare loop over the same 10,000 deadlines; two hosts on loopback moving 64-byte
// unreliable messages alone, and 64-byte unreliable and 1 KB reliable messages as a transport
// manager's with its reactor and 1 or 4 workers, against sendmmsg and recvmmsg moving the same
// datagrams (messages and bytes per second); the round trip of pings sent at 1 kHz through the
// manager against the raw UDP round trip (p50 and p99); and the heap allocations per message
// after warm-up.
#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Networking/Transport/Channels/Channel.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/UserPacketFormat.h"
#include "Runtime/Networking/Transport/Reliability/ReceivedReliableRing.h"
#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"

namespace
{
constexpr size_t kTransportBenchPacketSize = 1500;
constexpr int kTransportBenchConnections = 10000;

class TransportBenchVisitor : public UserPacketVisitor
{
public:
    bool OnReliableBlock(uint16_t sequence, const uint8_t*, size_t) override { return ring.Accept(sequence) || true; }
    bool OnMessage(uint8_t, bool, const uint8_t* data, uint16_t length) override
    {
        checksum += data[0] + length;
        return true;
    }
    ReceivedReliableRing ring;
    uint64_t checksum = 0;
};

// Messages of `size` bytes that fit one packet with the per-item overhead.
int TransportMessagesPerPacket(size_t size)
{
    return int((kTransportBenchPacketSize - 16) / (size + 3));
}

void BM_TransportUserPacket(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const bool reliable = size >= 1024;
    const int count = reliable ? 1 : TransportMessagesPerPacket(size);
    std::vector<uint8_t> message(size, 0x5A);
    std::vector<uint8_t> packet(kTransportBenchPacketSize);
    std::vector<uint8_t> inner(kTransportBenchPacketSize);
    TransportBenchVisitor visitor;
    visitor.ring.Init(32);
    uint16_t sequence = 0;
    for (auto _ : state)
    {
        size_t used = 0;
        if (reliable)
        {
            const size_t innerUsed = WriteMessageItem(inner.data(), inner.size(), 0, {nullptr, 0}, {message.data(), uint16_t(size)});
            used = WriteReliableBlock(packet.data(), packet.size(), ++sequence, {inner.data(), uint16_t(innerUsed)});
        }
        else
        {
            for (int i = 0; i < count; ++i)
                used += WriteMessageItem(packet.data() + used, packet.size() - used, 0, {nullptr, 0}, {message.data(), uint16_t(size)});
        }
        ParseUserPacketBodyRevision2(packet.data(), used, 0, visitor);
        benchmark::DoNotOptimize(visitor.checksum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The peer: the same message bytes copied into a packet and back out of it.
void BM_TransportMemcpyPacket(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const int count = size >= 1024 ? 1 : TransportMessagesPerPacket(size);
    std::vector<uint8_t> message(size, 0x5A);
    std::vector<uint8_t> packet(kTransportBenchPacketSize);
    std::vector<uint8_t> out(size);
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            memcpy(packet.data() + i * size, message.data(), size);
        benchmark::ClobberMemory();
        for (int i = 0; i < count; ++i)
        {
            memcpy(out.data(), packet.data() + i * size, size);
            checksum += out[0];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

class TransportBenchTimers
{
public:
    void OnTimer(TimerListKind, TimerLink&, uint32_t) { ++fired; }
    uint64_t fired = 0;
};

// One round: 10,000 resend timers armed 1 to 8 ms out, every fourth cancelled, the rest fired.
void BM_TransportTimerWheel(benchmark::State& state)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    std::vector<TimerLink> links(kTransportBenchConnections);
    TransportBenchTimers handler;
    uint32_t now = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kTransportBenchConnections; ++i)
            wheel.AddResend(links[i], uint32_t(1 + i % 8));
        for (int i = 0; i < kTransportBenchConnections; i += 4)
            links[i].Unlink();
        now += 10;
        wheel.Tick(now, handler);
    }
    benchmark::DoNotOptimize(handler.fired);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransportBenchConnections);
}

// The peer: the same deadlines written, every fourth cleared, and one pass that fires the rest.
void BM_TransportDeadlineLoop(benchmark::State& state)
{
    std::vector<uint32_t> deadlines(kTransportBenchConnections);
    uint32_t now = 0;
    uint64_t fired = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kTransportBenchConnections; ++i)
            deadlines[i] = now + uint32_t(1 + i % 8);
        for (int i = 0; i < kTransportBenchConnections; i += 4)
            deadlines[i] = 0;
        benchmark::ClobberMemory();
        now += 10;
        for (int i = 0; i < kTransportBenchConnections; ++i)
        {
            if (deadlines[i] != 0 && int32_t(now - deadlines[i]) > 0)
            {
                deadlines[i] = 0;
                ++fired;
            }
        }
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTransportBenchConnections);
}

class TransportBenchSink : public ChannelDeliverySink, public UserPacketVisitor
{
public:
    TransportBenchSink(NetMessagePool& messages, PacketBuffer* packet, Channel& channel)
        : m_Messages(messages), m_Packet(packet), m_Channel(channel)
    {
    }
    void Deliver(NetMessage* message) override { m_Messages.Release(message); }
    void DeliverStateToken(Channel&) override {}
    void Release(NetMessage* message) override { m_Messages.Release(message); }
    bool OnReliableBlock(uint16_t, const uint8_t*, size_t) override { return true; }
    bool OnMessage(uint8_t, bool combined, const uint8_t* data, uint16_t length) override
    {
        NetMessage* message = m_Messages.Take();
        if (message == nullptr)
            return false;
        m_Packet->AddReference();
        message->m_Buffer = m_Packet;
        message->m_Data = data;
        message->m_Length = length;
        message->m_Combined = combined ? 1 : 0;
        DeliverToChannel(m_Channel, message, 2, *this);
        return true;
    }

private:
    NetMessagePool& m_Messages;
    PacketBuffer* m_Packet;
    Channel& m_Channel;
};

// A 64-byte unreliable message built, parsed and delivered into pooled records: after the pools
// are warm, no heap allocation per message.
void BM_TransportMessageAllocations(benchmark::State& state)
{
    PacketBufferPool packets(kTransportBenchPacketSize, 8);
    NetMessagePool messages(64);
    std::deque<Channel> channels(1);
    SetUpChannel(channels[0], 0, kQosTypeUnreliable, 0);
    const std::vector<uint8_t> payload(64, 1);
    uint64_t allocations = 0;
    uint64_t delivered = 0;
    for (int warm = 0; warm < 2; ++warm)
    {
        PacketBuffer* packet = packets.Take();
        NetMessage* message = messages.Take();
        messages.Release(message);
        packet->Release();
    }
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        PacketBuffer* packet = packets.Take();
        packet->m_Length = uint32_t(WriteMessageItem(packet->Data(), packet->m_Capacity, 0, {nullptr, 0}, {payload.data(), 64}));
        TransportBenchSink sink(messages, packet, channels[0]);
        ParseUserPacketBodyRevision2(packet->Data(), packet->m_Length, 0, sink);
        packet->Release();
        allocations += GetThreadAllocationCount() - before;
        ++delivered;
    }
    TransportBenchSink sink(messages, nullptr, channels[0]);
    ReleaseChannel(channels[0], sink);
    state.counters["allocations per message"] = benchmark::Counter(double(allocations) / double(delivered));
}

constexpr int kTransportBenchBurst = 20;

// Two hosts on 127.0.0.1 in one thread: 20 unreliable 64-byte messages sent and received per
// round.
void BM_TransportHostsLoopback(benchmark::State& state)
{
    ManualTransportClock clock{1000};
    GlobalConfig global;
    ConnectionConfig config;
    config.AddChannel(kQosTypeUnreliable);
    config.m_SendDelay = 0;
    config.m_InitialBandwidth = 200000000;
    HostTopology topology(config, 1);
    NetworkHost a(global, topology, clock.Get());
    NetworkHost b(global, topology, clock.Get());
    if (!a.Init("127.0.0.1", 0) || !b.Init("127.0.0.1", 0))
    {
        state.SkipWithError("no loopback sockets");
        return;
    }
    const uint16_t idA = a.ClaimConnection();
    const uint16_t idB = b.ClaimConnection();
    uint8_t toB[kSocketAddressBufferSize];
    uint8_t toA[kSocketAddressBufferSize];
    const int toBLength = ParseSocketAddress("127.0.0.1", b.GetPort(), toB, sizeof(toB), AF_INET);
    const int toALength = ParseSocketAddress("127.0.0.1", a.GetPort(), toA, sizeof(toA), AF_INET);
    Connection& ca = *a.GetConnection(idA);
    Connection& cb = *b.GetConnection(idB);
    ca.Attach(toB, uint32_t(toBLength), idB, cb.GetSession(), cb.GetPacketCounter());
    cb.Attach(toA, uint32_t(toALength), idA, ca.GetSession(), ca.GetPacketCounter());
    const std::vector<uint8_t> payload(64, 7);
    uint64_t received = 0;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        for (int i = 0; i < kTransportBenchBurst; ++i)
            a.Send(idA, 0, payload.data(), 64);
        int got = 0;
        for (int spin = 0; spin < 100000 && got < kTransportBenchBurst; ++spin)
        {
            ++clock.time;
            a.Update();
            b.Update();
            while (NetMessage* message = b.PopReceived())
            {
                ++got;
                b.ReleaseReceived(message);
            }
        }
        received += uint64_t(got);
        // The first round fills the pools and the queue's node list.
        if (received > uint64_t(kTransportBenchBurst))
            allocations += GetThreadAllocationCount() - before;
    }
    state.SetItemsProcessed(int64_t(received));
    state.counters["allocations per message"] =
        benchmark::Counter(received > uint64_t(kTransportBenchBurst) ? double(allocations) / double(received - kTransportBenchBurst) : 0.0);
}

std::atomic<uint64_t> s_TransportBenchAllocations{0};

void CountTransportBenchAllocation(size_t, MemLabelIdentifier)
{
    s_TransportBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Two hosts of a transport manager on 127.0.0.1, served by its epoll reactor thread and its
// workers, set up as a script would use them; the benchmark's thread plays both scripts.
class TransportBenchManagerPair
{
public:
    TransportBenchManagerPair(uint8_t workers, uint8_t qos) : m_Global(MakeGlobal(workers)), m_Manager(&m_Global)
    {
        ConnectionConfig config;
        config.AddChannel(qos);
        config.m_SendDelay = 0;
        config.m_InitialBandwidth = 200000000;
        if (qos == kQosTypeReliable)
        {
            // Set up for a stream rather than the defaults' trickle: the widest window of
            // unacknowledged blocks, and acknowledgements within a millisecond, not 33.
            config.m_AcksType = 4;
            config.m_AckDelay = 1;
        }
        const HostTopology topology(config, 2);
        server = m_Manager.AddHost(topology, "127.0.0.1", 0);
        client = m_Manager.AddHost(topology, "127.0.0.1", 0);
    }

    /// Both ends connected; false when the sockets or the connect failed.
    bool Connect()
    {
        if (server < 0 || client < 0)
            return false;
        uint8_t error = 0;
        toServer = m_Manager.Connect(client, "127.0.0.1", m_Manager.GetHost(server)->GetPort(), 0, &error);
        bool serverUp = false;
        bool clientUp = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(serverUp && clientUp) && std::chrono::steady_clock::now() < deadline)
        {
            if (Receive(server) == kTransportEventConnect)
            {
                serverUp = true;
                toClient = lastConnection;
            }
            clientUp = Receive(client) == kTransportEventConnect || clientUp;
            std::this_thread::yield();
        }
        return serverUp && clientUp;
    }

    uint8_t Receive(int32_t host)
    {
        uint8_t channel = 0;
        uint32_t size = 0;
        uint8_t error = 0;
        return m_Manager.ReceiveFromHost(host, &lastConnection, &channel, m_Buffer, sizeof(m_Buffer), &size, &error);
    }

    /// The next data event of the host, or false at the deadline.
    bool AwaitData(int32_t host, std::chrono::steady_clock::time_point deadline)
    {
        for (;;)
        {
            const uint8_t event = Receive(host);
            if (event == kTransportEventData)
                return true;
            if (event == kTransportEventNothing)
            {
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                std::this_thread::yield();
            }
        }
    }

    bool Send(int32_t host, uint16_t connection, const uint8_t* data, uint32_t size)
    {
        uint8_t error = 0;
        return m_Manager.Send(host, connection, 0, data, size, &error);
    }

    int32_t server = -1;
    int32_t client = -1;
    uint16_t toServer = 0;
    uint16_t toClient = 0;
    uint16_t lastConnection = 0;

private:
    static GlobalConfig MakeGlobal(uint8_t workers)
    {
        GlobalConfig global;
        global.m_ReactorModel = kSelectReactor;
        global.m_ThreadAwakeTimeout = 1;
        global.m_ThreadPoolSize = workers;
        return global;
    }

    GlobalConfig m_Global;
    TransportManager m_Manager;
    uint8_t m_Buffer[2048];
};

// `state.range(0)` workers; `state.range(1)` bytes a message: 64 on an unreliable channel, 1024
// on a reliable one. 20 messages sent and received by the calling thread per round.
void BM_TransportManagerLoopback(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(1));
    const bool reliable = size >= 1024;
    TransportBenchManagerPair pair(uint8_t(state.range(0)), reliable ? kQosTypeReliable : kQosTypeUnreliable);
    if (!pair.Connect())
    {
        state.SkipWithError("the hosts did not connect");
        return;
    }
    const std::vector<uint8_t> payload(size, 7);
    uint64_t received = 0;
    uint64_t rounds = 0;
    uint64_t countedFrom = 0;
    for (auto _ : state)
    {
        // The first rounds fill the pools and the queues' node lists; from then on every thread's
        // allocations count.
        if (++rounds == 4)
        {
            countedFrom = received;
            s_TransportBenchAllocations.store(0, std::memory_order_relaxed);
            SetAllocationCountHook(&CountTransportBenchAllocation);
        }
        for (int i = 0; i < kTransportBenchBurst; ++i)
            pair.Send(pair.client, pair.toServer, payload.data(), size);
        int got = 0;
        // An unreliable datagram may be lost: a round gives up after 100 ms.
        const auto roundEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (got < kTransportBenchBurst && pair.AwaitData(pair.server, roundEnd))
            ++got;
        received += uint64_t(got);
    }
    SetAllocationCountHook(nullptr);
    state.SetItemsProcessed(int64_t(received));
    state.SetBytesProcessed(int64_t(received * size));
    state.counters["lost"] = benchmark::Counter(double(uint64_t(state.iterations()) * kTransportBenchBurst - received));
    state.counters["allocations per message"] = benchmark::Counter(
        received > countedFrom ? double(s_TransportBenchAllocations.load(std::memory_order_relaxed)) / double(received - countedFrom) : 0.0);
}

constexpr uint32_t kTransportBenchPingSize = 64;

// Paces one ping a millisecond, as a game would, and keeps each round trip for the percentiles.
class TransportBenchPings
{
public:
    TransportBenchPings() : m_Next(std::chrono::steady_clock::now()) { m_RoundTrips.reserve(1 << 16); }

    /// Sleeps until this ping's millisecond has come; the time asleep is not measured.
    void AwaitSlot()
    {
        m_Next += std::chrono::milliseconds(1);
        const auto now = std::chrono::steady_clock::now();
        if (m_Next > now)
            std::this_thread::sleep_until(m_Next);
        else
            m_Next = now;
    }

    void Record(benchmark::State& state, std::chrono::steady_clock::duration roundTrip)
    {
        const double seconds = std::chrono::duration<double>(roundTrip).count();
        state.SetIterationTime(seconds);
        m_RoundTrips.push_back(seconds * 1e6);
    }

    void Report(benchmark::State& state)
    {
        if (m_RoundTrips.empty())
            return;
        std::sort(m_RoundTrips.begin(), m_RoundTrips.end());
        const auto at = [&](double fraction) { return m_RoundTrips[std::min(m_RoundTrips.size() - 1, size_t(fraction * double(m_RoundTrips.size())))]; };
        state.counters["p50 us"] = benchmark::Counter(at(0.50));
        state.counters["p99 us"] = benchmark::Counter(at(0.99));
    }

private:
    std::chrono::steady_clock::time_point m_Next;
    std::vector<double> m_RoundTrips;
};

// A 64-byte ping from the client host to the server host and straight back, once a millisecond,
// through the manager's reactor and `state.range(0)` workers; the benchmark's thread answers as
// the server's script would.
void BM_TransportManagerPing(benchmark::State& state)
{
    TransportBenchManagerPair pair(uint8_t(state.range(0)), kQosTypeUnreliable);
    if (!pair.Connect())
    {
        state.SkipWithError("the hosts did not connect");
        return;
    }
    const std::vector<uint8_t> ping(kTransportBenchPingSize, 3);
    TransportBenchPings pings;
    uint64_t lost = 0;
    for (auto _ : state)
    {
        pings.AwaitSlot();
        const auto sent = std::chrono::steady_clock::now();
        const auto deadline = sent + std::chrono::milliseconds(100);
        pair.Send(pair.client, pair.toServer, ping.data(), kTransportBenchPingSize);
        const bool answered = pair.AwaitData(pair.server, deadline) && pair.Send(pair.server, pair.toClient, ping.data(), kTransportBenchPingSize) &&
            pair.AwaitData(pair.client, deadline);
        lost += answered ? 0 : 1;
        pings.Record(state, std::chrono::steady_clock::now() - sent);
    }
    pings.Report(state);
    state.counters["lost"] = benchmark::Counter(double(lost));
}

// The peer: the same ping between two UDP sockets on 127.0.0.1, answered at once on the same
// thread.
void BM_TransportRawPing(benchmark::State& state)
{
    UdpSocket a;
    UdpSocket b;
    if (!a.Bind("127.0.0.1", 0) || !b.Bind("127.0.0.1", 0))
    {
        state.SkipWithError("no loopback sockets");
        return;
    }
    sockaddr_in toA{};
    sockaddr_in toB{};
    ParseSocketAddress("127.0.0.1", GetSocketPort(a.GetDescriptor()), &toA, sizeof(toA), AF_INET);
    ParseSocketAddress("127.0.0.1", GetSocketPort(b.GetDescriptor()), &toB, sizeof(toB), AF_INET);
    uint8_t ping[kTransportBenchPingSize] = {};
    uint8_t answer[kTransportBenchPingSize];
    TransportBenchPings pings;
    uint64_t lost = 0;
    for (auto _ : state)
    {
        pings.AwaitSlot();
        const auto sent = std::chrono::steady_clock::now();
        const auto deadline = sent + std::chrono::milliseconds(100);
        // The sockets do not block: each end reads until its datagram is there, or gives up.
        const auto await = [&](int descriptor) {
            while (recv(descriptor, answer, sizeof(answer), MSG_DONTWAIT) < 0)
            {
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
            }
            return true;
        };
        sendto(a.GetDescriptor(), ping, sizeof(ping), 0, reinterpret_cast<const sockaddr*>(&toB), sizeof(toB));
        bool answered = await(b.GetDescriptor());
        if (answered)
        {
            sendto(b.GetDescriptor(), answer, sizeof(answer), 0, reinterpret_cast<const sockaddr*>(&toA), sizeof(toA));
            answered = await(a.GetDescriptor());
        }
        lost += answered ? 0 : 1;
        pings.Record(state, std::chrono::steady_clock::now() - sent);
    }
    pings.Report(state);
    state.counters["lost"] = benchmark::Counter(double(lost));
}

// The peer: the same 20 datagrams of `state.range(0)` bytes through sendmmsg and recvmmsg on two
// sockets.
void BM_TransportMmsgPair(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    UdpSocket a;
    UdpSocket b;
    if (!a.Bind("127.0.0.1", 0) || !b.Bind("127.0.0.1", 0))
    {
        state.SkipWithError("no loopback sockets");
        return;
    }
    sockaddr_in toB{};
    ParseSocketAddress("127.0.0.1", GetSocketPort(b.GetDescriptor()), &toB, sizeof(toB), AF_INET);
    std::vector<uint8_t> out(kTransportBenchBurst * size);
    std::vector<uint8_t> in(kTransportBenchBurst * size);
    mmsghdr sends[kTransportBenchBurst] = {};
    mmsghdr receives[kTransportBenchBurst] = {};
    iovec sendVectors[kTransportBenchBurst];
    iovec receiveVectors[kTransportBenchBurst];
    for (int i = 0; i < kTransportBenchBurst; ++i)
    {
        sendVectors[i] = {out.data() + i * size, size};
        sends[i].msg_hdr.msg_iov = &sendVectors[i];
        sends[i].msg_hdr.msg_iovlen = 1;
        sends[i].msg_hdr.msg_name = &toB;
        sends[i].msg_hdr.msg_namelen = sizeof(toB);
        receiveVectors[i] = {in.data() + i * size, size};
        receives[i].msg_hdr.msg_iov = &receiveVectors[i];
        receives[i].msg_hdr.msg_iovlen = 1;
    }
    uint64_t received = 0;
    for (auto _ : state)
    {
        sendmmsg(a.GetDescriptor(), sends, kTransportBenchBurst, 0);
        int got = 0;
        for (int spin = 0; spin < 100000 && got < kTransportBenchBurst; ++spin)
        {
            const int count = recvmmsg(b.GetDescriptor(), receives + got, unsigned(kTransportBenchBurst - got), MSG_DONTWAIT, nullptr);
            if (count > 0)
                got += count;
        }
        received += uint64_t(got);
    }
    state.SetItemsProcessed(int64_t(received));
    state.SetBytesProcessed(int64_t(received * size));
}

const bool s_TransportHostsRatio = BenchmarkTimesReporter::RegisterRatio("BM_TransportHostsLoopback", "BM_TransportMmsgPair/64");
const bool s_TransportManager1Ratio = BenchmarkTimesReporter::RegisterRatio("BM_TransportManagerLoopback/1/64", "BM_TransportMmsgPair/64");
const bool s_TransportManager4Ratio = BenchmarkTimesReporter::RegisterRatio("BM_TransportManagerLoopback/4/64", "BM_TransportMmsgPair/64");
const bool s_TransportManager1ReliableRatio = BenchmarkTimesReporter::RegisterRatio("BM_TransportManagerLoopback/1/1024", "BM_TransportMmsgPair/1024");
const bool s_TransportManager4ReliableRatio = BenchmarkTimesReporter::RegisterRatio("BM_TransportManagerLoopback/4/1024", "BM_TransportMmsgPair/1024");
const bool s_TransportPing1Ratio = BenchmarkTimesReporter::RegisterRatio("BM_TransportManagerPing/1", "BM_TransportRawPing");
const bool s_TransportPing4Ratio = BenchmarkTimesReporter::RegisterRatio("BM_TransportManagerPing/4", "BM_TransportRawPing");
const bool s_TransportPacket64Ratio = BenchmarkTimesReporter::RegisterRatio("BM_TransportUserPacket/64", "BM_TransportMemcpyPacket/64");
const bool s_TransportPacket1KRatio = BenchmarkTimesReporter::RegisterRatio("BM_TransportUserPacket/1024", "BM_TransportMemcpyPacket/1024");
const bool s_TransportTimerRatio = BenchmarkTimesReporter::RegisterRatio("BM_TransportTimerWheel", "BM_TransportDeadlineLoop");
}

BENCHMARK(BM_TransportUserPacket)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportMemcpyPacket)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportTimerWheel)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportDeadlineLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportHostsLoopback)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportManagerLoopback)->ArgsProduct({{1, 4}, {64, 1024}})->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportMmsgPair)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// 2,000 pings a repetition: two seconds at 1 kHz.
BENCHMARK(BM_TransportManagerPing)->Arg(1)->Arg(4)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportRawPing)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransportMessageAllocations)->Unit(benchmark::kMicrosecond)->Iterations(1000);
