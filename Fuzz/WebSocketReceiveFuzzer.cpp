// The websocket host's receive path takes whatever a peer's frames hold, in whatever pieces
// libwebsockets hands them over: fuzzed pieces of messages reach a connection of a host whose
// largest message is 600 bytes, with its events taken between them into buffers of fuzzed sizes.
// Pieces are gathered into whole messages; a message of 0 bytes, a keep-alive (byte 0 = 0xFF) and
// one longer than the largest are never handed out, and the next message still is; every other
// message comes out once, in order, byte 0 as its channel and the rest as its data; a buffer too
// small gives error 7 and the same message on the next call; and once the connection has closed
// and its disconnect event been taken, no record of the host is left in use.
//
// Input: records, each [op] then, for ops 0 and 1, [length, 2 bytes big-endian] [bytes].
// Op bits 0-1: 0 a piece, 1 the last piece of a message, 2 take every event into a buffer of
// (op >> 2) * 16 bytes, 3 take every event into a buffer large enough for any message. Run with
// QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/WebSocket/WebSocketHost.h"

namespace
{
constexpr uint32_t kFuzzLargestMessage = 600;

struct ExpectedMessage
{
    uint8_t channel;
    std::vector<uint8_t> data;
};

// One host for every input: its client context is made once. Each input's connection closes and
// is taken before the next, so the host starts each input as it started the first.
WebSocketHost& FuzzHost()
{
    static ThreadsafeLinearAllocator allocator(17 + kFuzzLargestMessage + 176, 32, "web socket fuzz allocator");
    static WebSocketHost* host = [] {
        ConnectionConfig config;
        config.AddChannel(kQosTypeReliable);
        HostTopology topology(config, 4);
        // No limit: every message kept, so the promise can name each one.
        topology.m_ReceivedPoolSize = 0;
        WebSocketHost* made = new WebSocketHost(topology, kFuzzLargestMessage, allocator, TransportClock::System());
        QUELT_FUZZ_CHECK(made->Start(nullptr, 0), "the host did not start");
        return made;
    }();
    return *host;
}

// Takes every event now waiting into a buffer of `bufferSize` bytes, checking each against what
// the peer's pieces made; true when it met the connection's disconnect, which only a closed
// connection may give.
bool TakeEvents(WebSocketHost& host, uint16_t connectionId, std::deque<ExpectedMessage>& expected, uint32_t bufferSize, bool closed)
{
    std::vector<uint8_t> buffer(bufferSize + 1);
    for (;;)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint8_t error = 0;
        uint32_t size = 0;
        const uint8_t event = host.Receive(&connection, &channel, buffer.data(), bufferSize, &size, &error);
        if (event == kTransportEventNothing || event == kTransportEventDisconnect)
        {
            QUELT_FUZZ_CHECK(expected.empty(), "a message was lost");
            QUELT_FUZZ_CHECK(event == kTransportEventNothing || (closed && connection == connectionId), "a disconnect of an open connection");
            return event == kTransportEventDisconnect;
        }
        QUELT_FUZZ_CHECK(event == kTransportEventData, "an event other than data or the disconnect");
        QUELT_FUZZ_CHECK(connection == connectionId, "data of another connection");
        QUELT_FUZZ_CHECK(!expected.empty(), "a message that was never sent, or one handed out twice");
        const ExpectedMessage& next = expected.front();
        QUELT_FUZZ_CHECK(size == next.data.size(), "a message of the wrong length");
        if (next.data.size() > bufferSize)
        {
            QUELT_FUZZ_CHECK(error == kTransportMessageTooLong, "a message larger than the buffer without error 7");
            // It stays: the next call must give it again, not the one behind it.
            return false;
        }
        QUELT_FUZZ_CHECK(error == kTransportOk, "an error for a message that fits");
        QUELT_FUZZ_CHECK(channel == next.channel, "byte 0 did not become the channel");
        QUELT_FUZZ_CHECK(next.data.empty() || memcmp(buffer.data(), next.data.data(), next.data.size()) == 0, "the message's bytes changed");
        expected.pop_front();
    }
}

void RunSequence(const uint8_t* data, size_t size)
{
    WebSocketHost& host = FuzzHost();
    uint16_t connectionId = 0;
    QUELT_FUZZ_CHECK(host.EstablishWithoutSocket(&connectionId), "no connection could be established");
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint8_t error = 0;
        uint32_t received = 0;
        QUELT_FUZZ_CHECK(host.Receive(&connection, &channel, nullptr, 0, &received, &error) == kTransportEventConnect && connection == connectionId,
            "the connection's first event is not its connect");
    }
    std::deque<ExpectedMessage> expected;
    // The message as the peer's pieces make it so far; its length may pass the largest.
    std::vector<uint8_t> gathering;
    size_t at = 0;
    while (at < size)
    {
        const uint8_t op = data[at++];
        const uint8_t kind = op & 3u;
        if (kind == 2 || kind == 3)
        {
            TakeEvents(host, connectionId, expected, kind == 2 ? uint32_t(op >> 2) * 16u : kFuzzLargestMessage, false);
            continue;
        }
        if (size - at < 2)
            break;
        size_t length = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        const bool final = kind == 1;
        host.ReceivePiece(connectionId, data + at, length, final);
        gathering.insert(gathering.end(), data + at, data + at + length);
        at += length;
        if (!final)
            continue;
        if (!gathering.empty() && gathering.size() <= kFuzzLargestMessage && gathering[0] != kWebSocketKeepAlive)
            expected.push_back({gathering[0], std::vector<uint8_t>(gathering.begin() + 1, gathering.end())});
        gathering.clear();
    }
    host.CloseWithoutSocket(connectionId);
    // What arrived before the close still comes out ahead of its disconnect.
    QUELT_FUZZ_CHECK(TakeEvents(host, connectionId, expected, kFuzzLargestMessage, true), "the close gave no disconnect event");
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint8_t error = 0;
    uint32_t received = 0;
    QUELT_FUZZ_CHECK(host.Receive(&connection, &channel, nullptr, 0, &received, &error) == kTransportEventNothing, "an event after the disconnect");
    QUELT_FUZZ_CHECK(host.GetIncomingInUse() == 0, "a received record was left in use");
    QUELT_FUZZ_CHECK(host.GetConnectionState(connectionId) == WebSocketHost::kFree, "the connection's id did not come back");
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

void AddPiece(std::vector<uint8_t>& seed, bool final, uint8_t first, size_t length)
{
    seed.push_back(final ? 1 : 0);
    seed.push_back(uint8_t(length >> 8));
    seed.push_back(uint8_t(length));
    for (size_t i = 0; i < length; ++i)
        seed.push_back(i == 0 ? first : uint8_t(i * 13));
}

void WriteSeeds(const std::string& folder)
{
    // One message in one piece on channel 2, taken into a buffer that fits.
    std::vector<uint8_t> whole;
    AddPiece(whole, true, 2, 40);
    whole.push_back(3);
    WriteSeed(folder, "one-piece", whole);
    // One message of 300 bytes in three pieces, taken first into 64 bytes (error 7), then whole.
    std::vector<uint8_t> pieces;
    AddPiece(pieces, false, 1, 100);
    AddPiece(pieces, false, 9, 100);
    AddPiece(pieces, true, 9, 100);
    pieces.push_back(uint8_t(4 << 2 | 2));
    pieces.push_back(3);
    WriteSeed(folder, "three-pieces-small-buffer", pieces);
    // A keep-alive, a message of 0 bytes and one of the channel byte alone.
    std::vector<uint8_t> empty;
    AddPiece(empty, true, kWebSocketKeepAlive, 5);
    AddPiece(empty, true, 0, 0);
    AddPiece(empty, true, 7, 1);
    empty.push_back(3);
    WriteSeed(folder, "keep-alive-and-empty", empty);
    // The largest message in two pieces, one byte more in two pieces (dropped), then the next.
    std::vector<uint8_t> edges;
    AddPiece(edges, false, 0, 300);
    AddPiece(edges, true, 0, 300);
    AddPiece(edges, false, 0, 300);
    AddPiece(edges, true, 0, 301);
    AddPiece(edges, true, 5, 10);
    edges.push_back(3);
    WriteSeed(folder, "largest-and-one-more", edges);
    // Too long in one piece, then a message left for the close to find.
    std::vector<uint8_t> single;
    AddPiece(single, true, 3, 601);
    AddPiece(single, true, 4, 20);
    WriteSeed(folder, "too-long-then-one-left", single);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    RunSequence(data, size);
    return 0;
}
