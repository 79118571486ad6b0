// QueltTransportEcho: one end of a transport exchange between two processes on 127.0.0.1.
//
//   QueltTransportEcho --server PORT
//   QueltTransportEcho --client HOST:PORT --channels reliable,unreliable_seq,reliable_frag --count N --seed S
//
// The server (port 0 picks a free one; its first line is "listening PORT") echoes every message on
// the channel it came on until the client disconnects. The client sends N messages of seeded sizes
// and bytes over the channels in turn, each once the previous one came back whole. Both print the
// events they saw, the SHA-256 of each channel's payloads in order, and what their host counted
// as sent; the exit status is 0 only when the exchange completed.
#include <openssl/evp.h>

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

struct ChannelKind
{
    const char* name;
    uint8_t qos;
    bool fragmented;
};
constexpr ChannelKind kChannelKinds[] = {
    {"reliable", kQosTypeReliable, false},
    {"unreliable_seq", kQosTypeUnreliableSequenced, false},
    {"reliable_frag", kQosTypeReliableFragmented, true},
    {"reliable_seq", kQosTypeReliableSequenced, false},
    {"unreliable", kQosTypeUnreliable, false},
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
    fprintf(stderr, "usage: QueltTransportEcho --server PORT | --client HOST:PORT --channels LIST --count N --seed S\n");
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

/// The host's next event, waited for; kind "nothing" after the time-out.
Event NextEvent(TransportManager& manager, int32_t hostId, std::vector<uint8_t>& buffer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventTimeoutMs);
    Event event;
    while (std::chrono::steady_clock::now() < deadline)
    {
        event.kind = manager.ReceiveFromHost(hostId, &event.connection, &event.channel, buffer.data(), uint32_t(buffer.size()), &event.size,
            &event.error);
        if (event.kind != kTransportEventNothing)
            return event;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    event.kind = kTransportEventNothing;
    return event;
}

HostStatistics SentBy(TransportManager& manager, int32_t hostId)
{
    HostStatistics statistics;
    uint8_t error = 0;
    manager.WithHost(hostId, &error, [&](NetworkHost& host) { statistics = host.GetHostStatistics(); });
    return statistics;
}

HostTopology TopologyOf(const std::vector<ChannelKind>& channels)
{
    ConnectionConfig config;
    // A fragmented message goes in at most 128 fragments: pieces of 1000 bytes carry the largest.
    config.m_FragmentSize = 1000;
    // The default pacing (150 KB a second) would make the exchange's 30 MB take minutes on a
    // loopback that carries far more.
    config.m_InitialBandwidth = 200000000;
    // Each message waits for its echo, so nothing gains from holding sends and acknowledgements
    // back to combine them.
    config.m_AckDelay = 1;
    config.m_SendDelay = 1;
    config.m_MinUpdateTimeout = 1;
    for (const ChannelKind& kind : channels)
        config.AddChannel(kind.qos);
    return HostTopology(config, 4);
}

int RunServer(long port)
{
    // The server serves whatever channels the client uses: every kind, in the list's order.
    std::vector<ChannelKind> channels(std::begin(kChannelKinds), std::end(kChannelKinds));
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    TransportManager manager(&global);
    const int32_t hostId = manager.AddHost(TopologyOf(channels), "127.0.0.1", uint16_t(port));
    if (hostId < 0)
    {
        printf("cannot open port %ld\n", port);
        return 1;
    }
    printf("listening %u\n", unsigned(manager.GetHost(hostId)->GetPort()));
    fflush(stdout);

    std::vector<uint8_t> buffer(kLargestMessage);
    std::vector<Digest> digests(channels.size());
    std::vector<bool> used(channels.size(), false);
    uint32_t data = 0;
    for (;;)
    {
        const Event event = NextEvent(manager, hostId, buffer);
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
            uint8_t error = 0;
            if (!manager.Send(hostId, event.connection, event.channel, buffer.data(), event.size, &error))
            {
                printf("echo %u refused with error %u\n", data, error);
                return 1;
            }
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
    const HostStatistics sent = SentBy(manager, hostId);
    printf("sent messages %u user bytes %u\n", sent.messages, sent.userBytes);
    return 0;
}

int RunClient(const std::string& peer, const std::vector<ChannelKind>& channels, long count, long seed)
{
    const size_t colon = peer.rfind(':');
    long port = 0;
    if (colon == std::string::npos || !ParseNumber(peer.c_str() + colon + 1, 1, 65535, &port))
        return Usage();
    const std::string address = peer.substr(0, colon);

    // The server's channel list starts with every kind; the client's channel ids are its kinds'
    // places in that list.
    std::vector<ChannelKind> serverChannels(std::begin(kChannelKinds), std::end(kChannelKinds));
    std::vector<uint8_t> channelIds;
    for (const ChannelKind& kind : channels)
        for (size_t i = 0; i < serverChannels.size(); ++i)
            if (strcmp(serverChannels[i].name, kind.name) == 0)
                channelIds.push_back(uint8_t(i));

    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    TransportManager manager(&global);
    const int32_t hostId = manager.AddHost(TopologyOf(serverChannels), "127.0.0.1", 0);
    if (hostId < 0)
        return 1;
    uint8_t error = 0;
    const uint16_t connection = manager.Connect(hostId, address.c_str(), uint16_t(port), 0, &error);
    if (connection == 0)
    {
        printf("connect refused with error %u\n", error);
        return 1;
    }
    std::vector<uint8_t> buffer(kLargestMessage);
    Event event = NextEvent(manager, hostId, buffer);
    if (event.kind != kTransportEventConnect)
    {
        printf("no connect event (kind %u, error %u)\n", event.kind, event.error);
        return 1;
    }
    printf("event connect\n");

    std::mt19937 random{uint32_t(seed)};
    std::vector<Digest> digests(channels.size());
    std::vector<uint8_t> message(kLargestMessage);
    for (long i = 0; i < count; ++i)
    {
        const size_t which = size_t(i) % channels.size();
        const uint32_t largest = channels[which].fragmented ? kLargestMessage : kLargestUnfragmented;
        const uint32_t size = 1 + random() % largest;
        for (uint32_t b = 0; b < size; ++b)
            message[b] = uint8_t(random());
        digests[which].Add(message.data(), size);
        if (!manager.Send(hostId, connection, channelIds[which], message.data(), size, &error))
        {
            printf("send %ld of %u bytes refused with error %u\n", i, size, error);
            return 1;
        }
        event = NextEvent(manager, hostId, buffer);
        if (event.kind != kTransportEventData || event.size != size || event.channel != channelIds[which] ||
            memcmp(buffer.data(), message.data(), size) != 0)
        {
            printf("echo %ld of %u bytes did not come back whole (kind %u, %u bytes)\n", i, size, event.kind, event.size);
            return 1;
        }
    }
    printf("events data %ld\n", count);
    for (size_t i = 0; i < channels.size(); ++i)
        printf("sha256 %s %s\n", channels[i].name, digests[i].Hex().c_str());
    const HostStatistics sent = SentBy(manager, hostId);
    printf("sent messages %u user bytes %u\n", sent.messages, sent.userBytes);
    if (!manager.Disconnect(hostId, connection, &error))
    {
        printf("disconnect refused with error %u\n", error);
        return 1;
    }
    // The disconnect is queued to the socket: the host must not go before the reactor has written it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventTimeoutMs);
    uint32_t unsent = 1;
    while (unsent != 0 && std::chrono::steady_clock::now() < deadline)
    {
        const NetworkHost* host = manager.GetHost(hostId);
        unsent = host != nullptr ? host->GetUnsentDatagrams() : 0u;
        if (unsent != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (unsent != 0)
    {
        printf("the disconnect did not leave the socket\n");
        return 1;
    }
    printf("event disconnect error %u\n", error);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::InitializeMainThreadAllocators();
    if (argc == 3 && strcmp(argv[1], "--server") == 0)
    {
        long port = 0;
        if (!ParseNumber(argv[2], 0, 65535, &port))
            return Usage();
        return RunServer(port);
    }
    if (argc == 9 && strcmp(argv[1], "--client") == 0 && strcmp(argv[3], "--channels") == 0 && strcmp(argv[5], "--count") == 0 &&
        strcmp(argv[7], "--seed") == 0)
    {
        std::vector<ChannelKind> channels;
        long count = 0;
        long seed = 0;
        if (!ParseChannels(argv[4], &channels) || !ParseNumber(argv[6], 1, 1000000, &count) || !ParseNumber(argv[8], 0, 0xFFFFFFFFL, &seed))
            return Usage();
        return RunClient(argv[2], channels, count, seed);
    }
    return Usage();
}
