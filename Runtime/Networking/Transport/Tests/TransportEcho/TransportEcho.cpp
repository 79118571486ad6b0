// QueltTransportEcho: one end of a transport exchange between two processes on 127.0.0.1.
//
//   QueltTransportEcho --server PORT [--websocket]
//   QueltTransportEcho --client HOST:PORT --channels reliable,unreliable_seq,reliable_frag --count N --seed S [--bind PORT] [--websocket]
//
// The server (port 0 picks a free one; its first line is "listening PORT") echoes every message
// until the client disconnects: a reliable kind's on the channel it came on, an unreliable kind's
// on the reliable sequenced channel, so that the client learns exactly which of them arrived and
// in which order even when the way back loses datagrams as well. The client (on its own UDP port
// with --bind, for a relay in between) sends N messages of seeded sizes and bytes over the
// channels in turn, each message numbered in its first four bytes; it waits for each reliable
// message's echo before the next, and for an unreliable one's not at all. Both print the events
// they saw, the SHA-256 of each channel's delivered payloads in order, what they counted as sent
// and what their host counted; the exit status is 0 only when the exchange completed. With
// --websocket both ends use the websocket host instead of a UDP host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"

namespace
{
constexpr uint32_t kLargestMessage = 65527;
// What one packet carries on a channel that does not fragment, with room for the headers.
constexpr uint32_t kLargestUnfragmented = 1000;
constexpr int kEventTimeoutMs = 20000;
// The client disconnects once the echoes have been quiet this long: by then the last unreliable
// message has either been echoed or lost.
constexpr int kQuietMs = 1500;
// The echo of an unreliable kind's message.
constexpr uint8_t kEchoOfUnreliable = 3;

struct ChannelKind
{
    const char* name;
    uint8_t qos;
    bool fragmented;
    bool reliable;
};
// The server's channel ids are the places in this list; kEchoOfUnreliable names "reliable_seq".
constexpr ChannelKind kChannelKinds[] = {
    {"reliable", kQosTypeReliable, false, true},
    {"unreliable_seq", kQosTypeUnreliableSequenced, false, false},
    {"reliable_frag", kQosTypeReliableFragmented, true, true},
    {"reliable_seq", kQosTypeReliableSequenced, false, true},
    {"unreliable", kQosTypeUnreliable, false, false},
};

class Digest
{
public:
    Digest() : m_Context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_Context, EVP_sha256(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(m_Context); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    void Add(const uint8_t* data, uint32_t length) { EVP_DigestUpdate(m_Context, data, length); }
    std::string Hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_Context, digest, &size);
        std::string text;
        char pair[3];
        for (unsigned int i = 0; i < size; ++i)
        {
            snprintf(pair, sizeof(pair), "%02x", digest[i]);
            text += pair;
        }
        return text;
    }

private:
    EVP_MD_CTX* m_Context;
};

int Usage()
{
    fprintf(stderr, "usage: QueltTransportEcho --server PORT [--websocket] | --client HOST:PORT --channels LIST --count N --seed S "
                    "[--bind PORT] [--websocket]\n");
    return 2;
}

bool ParseNumber(const char* text, long low, long high, long* value)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

bool ParseChannels(const std::string& list, std::vector<ChannelKind>* channels)
{
    size_t start = 0;
    while (start <= list.size())
    {
        const size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool known = false;
        for (const ChannelKind& kind : kChannelKinds)
            if (name == kind.name)
            {
                channels->push_back(kind);
                known = true;
            }
        if (!known)
        {
            fprintf(stderr, "unknown channel kind '%s'\n", name.c_str());
            return false;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !channels->empty() && channels->size() <= 16;
}

struct Event
{
    uint8_t kind = kTransportEventNothing;
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint32_t size = 0;
    uint8_t error = 0;
};

/// The host's next event, waited for up to `timeoutMs`; kind "nothing" after it.
Event NextEvent(TransportManager& manager, int32_t hostId, std::vector<uint8_t>& buffer, int timeoutMs = kEventTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Event event;
    for (;;)
    {
        event.kind = manager.ReceiveFromHost(hostId, &event.connection, &event.channel, buffer.data(), uint32_t(buffer.size()), &event.size,
            &event.error);
        if (event.kind != kTransportEventNothing || std::chrono::steady_clock::now() >= deadline)
            return event;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

/// What the host counted as sent; the websocket host keeps no figures and says so.
void PrintHostFigures(TransportManager& manager, int32_t hostId)
{
    HostStatistics statistics;
    uint8_t error = 0;
    if (manager.WithHost(hostId, &error, [&](NetworkHost& host) { statistics = host.GetHostStatistics(); }))
        printf("sent messages %u user bytes %u\n", statistics.messages, statistics.userBytes);
    else
        printf("host figures refused with error %u\n", error);
}

HostTopology TopologyOf(const std::vector<ChannelKind>& channels)
{
    ConnectionConfig config;
    // A fragmented message goes in at most 128 fragments: pieces of 1000 bytes carry the largest.
    config.m_FragmentSize = 1000;
    // The default pacing (150 KB a second) would make the exchange's 30 MB take minutes on a
    // loopback that carries far more.
    config.m_InitialBandwidth = 200000000;
    // A reliable message waits for its echo, so nothing gains from holding sends and acknowledgements
    // back to combine them; a short resend keeps the gaps a lossy relay leaves short.
    config.m_AckDelay = 1;
    config.m_SendDelay = 1;
    config.m_MinUpdateTimeout = 1;
    config.m_ResendTimeout = 100;
    for (const ChannelKind& kind : channels)
        config.AddChannel(kind.qos);
    return HostTopology(config, 4);
}

// A TCP port of 127.0.0.1 that nothing holds now, for a websocket listener asked for port 0.
uint16_t FreeTcpPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socket);
    return port;
}

struct OpenedHost
{
    int32_t id = -1;
    uint16_t port = 0;
};

/// A UDP host on 127.0.0.1:port, or the websocket host: listening there, or (not listening) one
/// that only connects out.
OpenedHost OpenHost(TransportManager& manager, bool websocket, uint16_t port, bool listening)
{
    const HostTopology topology = TopologyOf(std::vector<ChannelKind>(std::begin(kChannelKinds), std::end(kChannelKinds)));
    OpenedHost opened;
    if (!websocket)
    {
        opened.id = manager.AddHost(topology, "127.0.0.1", port);
        if (opened.id >= 0)
            opened.port = manager.GetHost(opened.id)->GetPort();
        return opened;
    }
    if (listening && port == 0)
        port = FreeTcpPort();
    opened.id = manager.AddWebSocketHost(topology, listening ? "127.0.0.1" : nullptr, listening ? port : 0);
    opened.port = listening ? port : 0;
    return opened;
}

uint32_t IndexOf(const uint8_t* message, uint32_t size)
{
    if (size < 4)
        return UINT32_MAX;
    return uint32_t(message[0]) | uint32_t(message[1]) << 8 | uint32_t(message[2]) << 16 | uint32_t(message[3]) << 24;
}

int RunServer(long port, bool websocket)
{
    // The server serves whatever channels the client uses: every kind, in the list's order.
    const std::vector<ChannelKind> channels(std::begin(kChannelKinds), std::end(kChannelKinds));
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    TransportManager manager(&global);
    const OpenedHost host = OpenHost(manager, websocket, uint16_t(port), true);
    if (host.id < 0)
    {
        printf("cannot open port %ld\n", port);
        return 1;
    }
    printf("listening %u\n", unsigned(host.port));
    fflush(stdout);

    std::vector<uint8_t> buffer(kLargestMessage);
    std::vector<Digest> digests(channels.size());
    std::vector<bool> used(channels.size(), false);
    uint32_t data = 0;
    uint32_t echoedBytes = 0;
    for (;;)
    {
        const Event event = NextEvent(manager, host.id, buffer);
        if (event.kind == kTransportEventNothing)
        {
            printf("timed out after %u messages\n", data);
            return 1;
        }
        if (event.kind == kTransportEventConnect)
            printf("event connect\n");
        else if (event.kind == kTransportEventData)
        {
            if (event.error != kTransportOk || event.channel >= channels.size())
            {
                printf("bad data event: error %u channel %u\n", event.error, event.channel);
                return 1;
            }
            ++data;
            digests[event.channel].Add(buffer.data(), event.size);
            used[event.channel] = true;
            const uint8_t echoChannel = channels[event.channel].reliable ? event.channel : kEchoOfUnreliable;
            uint8_t error = 0;
            // A full window on the way back is waited out rather than lost.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventTimeoutMs);
            while (!manager.Send(host.id, event.connection, echoChannel, buffer.data(), event.size, &error))
            {
                if (error != kTransportNoResources || std::chrono::steady_clock::now() >= deadline)
                {
                    printf("echo %u refused with error %u\n", data, error);
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            echoedBytes += event.size;
        }
        else if (event.kind == kTransportEventDisconnect)
        {
            printf("events data %u\n", data);
            printf("event disconnect error %u\n", event.error);
            break;
        }
    }
    for (size_t i = 0; i < channels.size(); ++i)
        if (used[i])
            printf("sha256 %s %s\n", channels[i].name, digests[i].Hex().c_str());
    printf("counted messages %u user bytes %u\n", data, echoedBytes);
    PrintHostFigures(manager, host.id);
    return 0;
}

struct Sent
{
    size_t which = 0;
    std::vector<uint8_t> bytes;
};

int RunClient(const std::string& peer, const std::vector<ChannelKind>& channels, long count, long seed, long bindPort, bool websocket)
{
    const size_t colon = peer.rfind(':');
    long port = 0;
    if (colon == std::string::npos || !ParseNumber(peer.c_str() + colon + 1, 1, 65535, &port))
        return Usage();
    const std::string address = peer.substr(0, colon);

    // The server's channel list starts with every kind; the client's channel ids are its kinds'
    // places in that list.
    const std::vector<ChannelKind> serverChannels(std::begin(kChannelKinds), std::end(kChannelKinds));
    std::vector<uint8_t> channelIds;
    for (const ChannelKind& kind : channels)
        for (size_t i = 0; i < serverChannels.size(); ++i)
            if (strcmp(serverChannels[i].name, kind.name) == 0)
                channelIds.push_back(uint8_t(i));

    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    TransportManager manager(&global);
    const OpenedHost host = OpenHost(manager, websocket, uint16_t(bindPort), false);
    if (host.id < 0)
    {
        printf("cannot open port %ld\n", bindPort);
        return 1;
    }
    uint8_t error = 0;
    const uint16_t connection = manager.Connect(host.id, address.c_str(), uint16_t(port), 0, &error);
    if (connection == 0)
    {
        printf("connect refused with error %u\n", error);
        return 1;
    }
    std::vector<uint8_t> buffer(kLargestMessage);
    Event event = NextEvent(manager, host.id, buffer);
    if (event.kind != kTransportEventConnect)
    {
        printf("no connect event (kind %u, error %u)\n", event.kind, event.error);
        return 1;
    }
    printf("event connect\n");

    // Every message the server got comes back once: a reliable kind's as the next event on its
    // channel, an unreliable kind's on the echo channel in the order the server received them.
    std::mt19937 random{uint32_t(seed)};
    std::vector<Sent> sent(static_cast<size_t>(count));
    std::vector<Digest> digests(channels.size());
    uint32_t sentBytes = 0;
    uint32_t delivered = 0;
    uint32_t deliveredBytes = 0;
    // Per channel: the last sequenced message echoed.
    std::vector<long> lastSequenced(channels.size(), -1);
    long awaited = -1;
    std::string fault;
    // Takes one event; false when the exchange cannot go on.
    auto take = [&](int timeoutMs) {
        event = NextEvent(manager, host.id, buffer, timeoutMs);
        if (event.kind == kTransportEventNothing)
            return true;
        const uint32_t index = IndexOf(buffer.data(), event.size);
        if (event.kind != kTransportEventData || index >= uint32_t(count) || sent[index].bytes.empty())
        {
            fault = "an event of kind " + std::to_string(event.kind) + " with " + std::to_string(event.size) + " bytes that is no echo";
            return false;
        }
        const Sent& message = sent[index];
        const bool reliable = channels[message.which].reliable;
        const uint8_t expectedChannel = reliable ? channelIds[message.which] : kEchoOfUnreliable;
        if (event.channel != expectedChannel || event.size != message.bytes.size() || memcmp(buffer.data(), message.bytes.data(), event.size) != 0)
            fault = "the echo of message " + std::to_string(index) + " did not come back whole on its channel";
        else if (reliable && long(index) != awaited)
            fault = "the echo of message " + std::to_string(index) + " came while " + std::to_string(awaited) + " was awaited";
        else if (channels[message.which].qos == kQosTypeUnreliableSequenced && long(index) <= lastSequenced[message.which])
            fault = "sequenced message " + std::to_string(index) + " after " + std::to_string(lastSequenced[message.which]);
        if (!fault.empty())
            return false;
        if (reliable)
            awaited = -1;
        else
            lastSequenced[message.which] = long(index);
        digests[message.which].Add(message.bytes.data(), uint32_t(message.bytes.size()));
        ++delivered;
        deliveredBytes += event.size;
        return true;
    };

    for (long i = 0; i < count && fault.empty(); ++i)
    {
        const size_t which = size_t(i) % channels.size();
        const uint32_t largest = channels[which].fragmented ? kLargestMessage : kLargestUnfragmented;
        const uint32_t size = 4 + random() % (largest - 3);
        Sent& message = sent[size_t(i)];
        message.which = which;
        message.bytes.resize(size);
        for (uint32_t b = 0; b < 4; ++b)
            message.bytes[b] = uint8_t(uint32_t(i) >> (8 * b));
        for (uint32_t b = 4; b < size; ++b)
            message.bytes[b] = uint8_t(random());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventTimeoutMs);
        while (!manager.Send(host.id, connection, channelIds[which], message.bytes.data(), size, &error))
        {
            if (error != kTransportNoResources || std::chrono::steady_clock::now() >= deadline)
            {
                printf("send %ld of %u bytes refused with error %u\n", i, size, error);
                return 1;
            }
            if (!take(1))
                break;
        }
        sentBytes += size;
        if (!channels[which].reliable)
            continue;
        awaited = i;
        while (awaited >= 0 && fault.empty())
        {
            if (!take(kEventTimeoutMs))
                break;
            if (event.kind == kTransportEventNothing)
                fault = "no echo of message " + std::to_string(i) + " of " + std::to_string(size) + " bytes";
        }
    }
    // The last unreliable echoes: the server has sent them once the events stay quiet.
    while (fault.empty())
    {
        if (!take(kQuietMs) || event.kind == kTransportEventNothing)
            break;
    }
    if (!fault.empty())
    {
        printf("%s\n", fault.c_str());
        return 1;
    }
    printf("events data %u\n", delivered);
    for (size_t i = 0; i < channels.size(); ++i)
        printf("sha256 %s %s\n", channels[i].name, digests[i].Hex().c_str());
    printf("echoed messages %u user bytes %u\n", delivered, deliveredBytes);
    printf("counted messages %ld user bytes %u\n", count, sentBytes);
    PrintHostFigures(manager, host.id);
    if (!manager.Disconnect(host.id, connection, &error))
    {
        printf("disconnect refused with error %u\n", error);
        return 1;
    }
    // The disconnect is queued to the socket: the host must not go before the reactor has written it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventTimeoutMs);
    uint32_t unsent = 1;
    while (unsent != 0 && std::chrono::steady_clock::now() < deadline)
    {
        const NetworkHost* udp = websocket ? nullptr : manager.GetHost(host.id);
        unsent = udp != nullptr ? udp->GetUnsentDatagrams() : 0u;
        if (unsent != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (unsent != 0)
    {
        printf("the disconnect did not leave the socket\n");
        return 1;
    }
    // The websocket host closes on its reactor's next writable pass; ending the process first
    // would close the socket without the close handshake.
    if (websocket)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    printf("event disconnect error %u\n", error);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::InitializeMainThreadAllocators();
    // A trailing --websocket applies to either end.
    const bool websocket = argc > 1 && strcmp(argv[argc - 1], "--websocket") == 0;
    if (websocket)
        --argc;
    if (argc == 3 && strcmp(argv[1], "--server") == 0)
    {
        long port = 0;
        if (!ParseNumber(argv[2], 0, 65535, &port))
            return Usage();
        return RunServer(port, websocket);
    }
    if ((argc == 9 || argc == 11) && strcmp(argv[1], "--client") == 0 && strcmp(argv[3], "--channels") == 0 &&
        strcmp(argv[5], "--count") == 0 && strcmp(argv[7], "--seed") == 0)
    {
        std::vector<ChannelKind> channels;
        long count = 0;
        long seed = 0;
        long bindPort = 0;
        if (!ParseChannels(argv[4], &channels) || !ParseNumber(argv[6], 1, 1000000, &count) || !ParseNumber(argv[8], 0, 0xFFFFFFFFL, &seed))
            return Usage();
        if (argc == 11 && (strcmp(argv[9], "--bind") != 0 || !ParseNumber(argv[10], 1, 65535, &bindPort)))
            return Usage();
        return RunClient(argv[2], channels, count, seed, bindPort, websocket);
    }
    return Usage();
}
