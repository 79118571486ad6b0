// The connection state machine takes system packets from anyone: sequences of connect requests,
// pings and disconnects, from four source addresses, reach a host of 4 slots on a manual clock,
// with its timers run and its events taken between packets. Slots in use never exceed the
// table, every state reached is one of the state machine's, nothing reads past a packet, and
// when the host goes every pool and "Znet" byte is back.
//
// Input: [flags: bit 0 the host first connects to source 0] then records, each
// [kind (bits 0-1) | source (bits 2-3) | clock advance in 16 ms steps (bits 4-7)] [length] [bytes].
// Kind 0 sends the bytes as they are; kinds 1 and 2 build a ping or a disconnect to the slot the
// first byte names, as that slot's peer would, with its ids and session, the other fields from the
// bytes. Run with QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Transport/Config/CompiledConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

namespace
{
constexpr uint16_t kFuzzSlots = 4;
constexpr uint16_t kFuzzFirstPort = 40100;

ConnectionConfig FuzzConfig()
{
    ConnectionConfig config;
    config.AddChannel(kQosTypeReliable);
    config.AddChannel(kQosTypeUnreliable);
    config.m_ConnectTimeout = 50;
    config.m_DisconnectTimeout = 300;
    config.m_MaxConnectionAttempt = 3;
    return config;
}

uint32_t FuzzHash()
{
    return CompileHostTopology(HostTopology(FuzzConfig(), kFuzzSlots)).GetConfigForConnection(1).GetHashValue();
}

bool IsKnownState(uint32_t state)
{
    switch (state)
    {
        case kConnectionClaimed:
        case kConnectionFree:
        case kConnectionDisconnectRequested:
        case kConnectionDisconnectEventPending:
        case kConnectionConnecting:
        case kConnectionConnectEventPending:
        case kConnectionConnected:
        case kConnectionAccepting:
        case kConnectionFailing:
        case kConnectionFailureNoted:
            return true;
        default:
            return false;
    }
}

void CheckSlots(NetworkHost& host)
{
    uint32_t used = 0;
    for (uint16_t id = 1; id < host.GetConnectionCount(); ++id)
    {
        const uint32_t state = host.GetConnection(id)->GetState();
        QUELT_FUZZ_CHECK(IsKnownState(state), "a connection reached a state of no meaning");
        used += state != kConnectionFree ? 1 : 0;
    }
    QUELT_FUZZ_CHECK(used <= kFuzzSlots, "more slots in use than the table holds");
}

void TakeEvents(NetworkHost& host, bool disconnectSome)
{
    uint8_t buffer[256];
    for (int i = 0; i < 64; ++i)
    {
        uint16_t connectionId = 0;
        uint8_t channelId = 0;
        uint32_t size = 0;
        uint8_t error = 0;
        const uint8_t type = host.Receive(&connectionId, &channelId, buffer, sizeof(buffer), &size, &error);
        if (type == kTransportEventNothing)
            return;
        if (type == kTransportEventConnect && disconnectSome)
            host.Disconnect(connectionId);
    }
}

// One datagram of `length` bytes in a buffer of exactly that size, so that a read past it is caught.
void Deliver(NetworkHost& host, const uint8_t* bytes, size_t length, uint16_t sourcePort)
{
    if (length < kUserPacketHeaderSize)
        return;
    PacketBufferPool pool(uint32_t(length), 1);
    PacketBuffer* datagram = pool.Take();
    QUELT_FUZZ_CHECK(datagram != nullptr, "no datagram buffer");
    memcpy(datagram->Data(), bytes, length);
    datagram->m_Length = uint32_t(length);
    datagram->m_AddressLength = uint32_t(ParseSocketAddress("127.0.0.1", sourcePort, datagram->m_Address, sizeof(datagram->m_Address), AF_INET));
    host.Route(*datagram);
    datagram->Release();
    // A broadcast event holds its datagram until the Receive after the one that returned it.
    if (length > 2 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == kSystemBroadcastDiscovery)
        TakeEvents(host, false);
    QUELT_FUZZ_CHECK(pool.GetInUse() == 0, "the host kept a received datagram");
}

// A ping or disconnect of a slot's peer: the ids and session it holds, the rest from `bytes`.
size_t BuildFromPeer(NetworkHost& host, uint8_t kind, const uint8_t* bytes, size_t length, uint8_t* out, uint16_t* sourcePort)
{
    if (length < 1)
        return 0;
    Connection* connection = host.GetConnection(uint16_t(bytes[0] % kFuzzSlots + 1));
    if (connection == nullptr || connection->GetPeerAddressLength() == 0)
        return 0;
    int port = 0;
    char text[64];
    SocketAddressToHostAndPort(connection->GetPeerAddress(), connection->GetPeerAddressLength(), text, sizeof(text), &port);
    *sourcePort = uint16_t(port);
    uint8_t field[16] = {};
    memcpy(field, bytes + 1, length - 1 < sizeof(field) ? length - 1 : sizeof(field));
    SystemPacketHeader header;
    header.packetId = uint16_t(field[0] << 8 | field[1]);
    header.senderSession = connection->GetPeerSession() != 0 ? connection->GetPeerSession() : uint16_t(field[2] << 8 | field[3]);
    header.senderConnectionId = connection->GetPeerConnectionId() != 0 ? connection->GetPeerConnectionId() : uint16_t(field[4] % 8);
    header.receiverConnectionId = connection->GetId();
    if (kind == 1)
    {
        PingPacket ping;
        ping.header = header;
        ping.header.type = kSystemPing;
        ping.sendTime = uint32_t(field[5]) << 8 | field[6];
        ping.echoedTime = field[7] & 1 ? host.Now() - field[8] : 0;
        ping.holdingDelay = field[9];
        ping.overflowLossPercent = field[10];
        ping.networkLossPercent = field[11];
        ping.receiverSession = field[12] & 1 ? uint16_t(field[13] << 8 | field[14]) : connection->GetSession();
        return WritePing(out, kPingSize, ping);
    }
    DisconnectPacket packet;
    packet.header = header;
    packet.header.type = kSystemDisconnect;
    packet.revision = field[5] % 4;
    packet.reason = field[6];
    return WriteDisconnect(out, kDisconnectSize, packet);
}

void RunSequence(const uint8_t* data, size_t size)
{
    ManualTransportClock clock{5000};
    GlobalConfig global;
    const HostTopology topology(FuzzConfig(), kFuzzSlots);
    NetworkHost host(global, topology, clock.Get());
    QUELT_FUZZ_CHECK(host.Init("127.0.0.1", 0), "the fuzz host did not open");
    QUELT_FUZZ_CHECK(host.GetConnectionCount() == kFuzzSlots + 1, "slot ids run from 1 to the slot count");
    const uint8_t flags = data[0];
    if (flags & 1)
    {
        uint8_t error = 0;
        host.Connect("127.0.0.1", kFuzzFirstPort, 0, &error);
    }
    size_t at = 1;
    int records = 0;
    while (at + 2 <= size && records++ < 64)
    {
        const uint8_t control = data[at];
        size_t length = data[at + 1];
        at += 2;
        length = length <= size - at ? length : size - at;
        const uint8_t kind = control & 3;
        uint16_t sourcePort = uint16_t(kFuzzFirstPort + ((control >> 2) & 3));
        if (kind == 0 || kind == 3)
        {
            Deliver(host, data + at, length, sourcePort);
        }
        else
        {
            uint8_t packet[kDisconnectSize > kPingSize ? kDisconnectSize : kPingSize];
            const size_t built = BuildFromPeer(host, kind, data + at, length, packet, &sourcePort);
            if (built != 0)
                Deliver(host, packet, built, sourcePort);
        }
        at += length;
        clock.time += uint32_t(control >> 4) * 16;
        host.Update();
        TakeEvents(host, (control & 0xC0) == 0xC0);
        CheckSlots(host);
    }
    // Long enough for every connection to time out and be taken by the script.
    for (int i = 0; i < 8; ++i)
    {
        clock.time += 200;
        host.Update();
        TakeEvents(host, false);
        CheckSlots(host);
    }
}

void WriteSeed(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void AddRecord(std::vector<uint8_t>& seed, uint8_t control, const uint8_t* bytes, size_t length)
{
    seed.push_back(control);
    seed.push_back(uint8_t(length));
    seed.insert(seed.end(), bytes, bytes + length);
}

void WriteSeeds(const std::string& folder)
{
    uint8_t request[kRelayedConnectRequestSize];
    ConnectRequestPacket connect;
    connect.header.type = kSystemConnectRequest;
    connect.header.packetId = 10;
    connect.header.senderSession = 0x2345;
    connect.header.senderConnectionId = 3;
    const size_t requestLength = WriteConnectRequest(request, sizeof(request), connect, FuzzHash());
    connect.revision = kProtocolRevision0;
    uint8_t olderRequest[kRelayedConnectRequestSize];
    const size_t olderLength = WriteConnectRequest(olderRequest, sizeof(olderRequest), connect, FuzzHash());
    const uint8_t ping[16] = {0, 0, 0, 11, 0x23, 0x45, 3, 0, 9, 1, 2, 0, 5, 0, 0, 0};
    const uint8_t later[16] = {0, 0, 0, 20, 0x23, 0x45, 3, 0, 9, 1, 2, 0, 5, 0, 0, 0};
    const uint8_t normal[8] = {0, 0, 12, 0, 0, 0, 2, 0};
    const uint8_t odd[8] = {0, 0, 12, 0, 0, 0, 2, 7};

    // Accepted, completed by a ping, then a normal disconnect.
    std::vector<uint8_t> accepted = {0};
    AddRecord(accepted, 0x00, request, requestLength);
    AddRecord(accepted, 0x11, ping, sizeof(ping));
    AddRecord(accepted, 0x11, later, sizeof(later));
    AddRecord(accepted, 0x02, normal, sizeof(normal));
    WriteSeed(folder, "accept-ping-disconnect", accepted);
    // Five senders' requests for four slots, one repeated, then silence.
    std::vector<uint8_t> crowd = {0};
    for (uint8_t source = 0; source < 4; ++source)
        AddRecord(crowd, uint8_t(source << 2), request, requestLength);
    AddRecord(crowd, 0x04, olderRequest, olderLength);
    AddRecord(crowd, 0xF4, request, requestLength);
    WriteSeed(folder, "crowd-and-silence", crowd);
    // The host connects; its peer answers with a ping and then an unknown reason.
    std::vector<uint8_t> outgoing = {1};
    AddRecord(outgoing, 0x11, ping, sizeof(ping));
    AddRecord(outgoing, 0xC1, later, sizeof(later));
    AddRecord(outgoing, 0x02, odd, sizeof(odd));
    WriteSeed(folder, "connect-then-hack", outgoing);
    // A refused version and a request with a wrong hash.
    std::vector<uint8_t> refused = {0};
    uint8_t wrongVersion[kRelayedConnectRequestSize];
    memcpy(wrongVersion, request, requestLength);
    wrongVersion[11] = 9;
    AddRecord(refused, 0x00, wrongVersion, requestLength);
    uint8_t wrongHash[kRelayedConnectRequestSize];
    memcpy(wrongHash, request, requestLength);
    wrongHash[15] ^= 0xFF;
    AddRecord(refused, 0x04, wrongHash, requestLength);
    WriteSeed(folder, "refused", refused);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size < 1)
        return 0;
    const int64_t znetBefore = GetMemoryLabelLiveBytes(kMemZnet);
    RunSequence(data, size);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemZnet) == znetBefore, "\"Znet\" memory was left behind");
    return 0;
}
