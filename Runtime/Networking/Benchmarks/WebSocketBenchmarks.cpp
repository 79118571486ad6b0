// The websocket host against its peer in the same run: bursts of 1 KB binary messages from one
// websocket host to another (each of a polled transport manager, so this thread pumps both, as the
// reactor would), against the same 1,025-byte messages (the channel byte and 1 KB) between a
// server and a client written on libwebsockets' own API and pumped by this thread the same way.
#include <cstdint>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <libwebsockets.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Networking/Transport/WebSocket/WebSocketHost.h"

namespace
{
// Each iteration sends this many messages, and the reported rates multiply by the same constant,
// so a change here keeps both benchmarks comparable.
constexpr int kWebSocketBenchBurst = 64;
// Counts the payload alone. The raw pair adds one byte for the channel to reach the same size on
// the wire.
constexpr size_t kWebSocketBenchPayload = 1024;
// A burst that has not arrived after this many pumps means a broken exchange, not a slow one.
constexpr int kWebSocketBenchPumpLimit = 1000000;

// Binds to port 0 so that the system picks a free port, reads the number back and closes the
// socket so that a server can listen there. The number is not reserved after the return. Answers 0
// when any step fails.
uint16_t WebSocketBenchFreePort()
{
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (descriptor >= 0 && bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (descriptor >= 0)
        close(descriptor);
    return port;
}

// Counts the data events of the host now waiting; false on any other event or error.
bool WebSocketBenchTake(TransportManager& manager, int* received)
{
    // Holds more than one payload. Successive calls overwrite it, as only the size of a message is
    // checked and never its bytes.
    static uint8_t buffer[2048];
    for (;;)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        uint8_t error = 0;
        uint32_t size = 0;
        const uint8_t event = manager.ReceiveFromHost(WebSocketHost::kHostId, &connection, &channel, buffer, sizeof(buffer), &size, &error);
        // An empty queue is a success even when nothing was counted: the caller pumps again and
        // asks once more.
        if (event == kTransportEventNothing)
            return true;
        if (event != kTransportEventData || error != kTransportOk || size != kWebSocketBenchPayload)
            return false;
        // Adds to the caller's count, since a burst may need several passes to arrive.
        ++*received;
    }
}

void BM_WebSocketHostsBinary(benchmark::State& state)
{
    GlobalConfig global;
    global.m_ReactorModel = kPollReactor;
    TransportManager server(&global);
    TransportManager client(&global);
    ConnectionConfig config;
    config.AddChannel(kQosTypeReliable);
    const HostTopology topology(config, 4);
    const uint16_t port = WebSocketBenchFreePort();
    // Every later call addresses the hosts by kHostId, so a host under another id is as useless
    // here as none.
    if (server.AddWebSocketHost(topology, "127.0.0.1", port) != WebSocketHost::kHostId ||
        client.AddWebSocketHost(topology, nullptr, 0) != WebSocketHost::kHostId)
    {
        state.SkipWithError("the websocket hosts did not start");
        return;
    }
    uint8_t error = 0;
    // Connect only begins the exchange, which the passes below complete. A connection of 0 skips
    // the loop and ends in the error after it.
    const uint16_t connection = client.Connect(WebSocketHost::kHostId, "127.0.0.1", port, 0, &error);
    int connects = 0;
    // Waits for two connect events, one from each side. Were the server's left in its queue,
    // WebSocketBenchTake would meet it during the first burst and report failure.
    for (int pump = 0; connection != 0 && connects < 2 && pump < kWebSocketBenchPumpLimit; ++pump)
    {
        server.RunReactorPass();
        client.RunReactorPass();
        for (TransportManager* manager : {&server, &client})
        {
            uint16_t id = 0;
            uint8_t channel = 0;
            uint32_t size = 0;
            uint8_t eventError = 0;
            // The comparison adds 1 for a connect event and 0 for anything else.
            connects += manager->ReceiveFromHost(WebSocketHost::kHostId, &id, &channel, nullptr, 0, &size, &eventError) == kTransportEventConnect;
        }
    }
    if (connects < 2)
    {
        state.SkipWithError("the websocket hosts did not connect");
        return;
    }
    const std::vector<uint8_t> payload(kWebSocketBenchPayload, 0x5A);
    for (auto _ : state)
    {
        bool sent = true;
        // The whole burst is handed over before either reactor runs again, and the first refusal
        // ends it.
        for (int i = 0; i < kWebSocketBenchBurst && sent; ++i)
            sent = client.Send(WebSocketHost::kHostId, connection, 0, payload.data(), uint32_t(payload.size()), &error);
        if (!sent)
        {
            state.SkipWithError("a send was refused");
            break;
        }
        int received = 0;
        bool whole = true;
        for (int pump = 0; received < kWebSocketBenchBurst && whole; ++pump)
        {
            // The client runs first so that what it sends can reach the server within the same
            // turn.
            client.RunReactorPass();
            server.RunReactorPass();
            whole = WebSocketBenchTake(server, &received) && pump < kWebSocketBenchPumpLimit;
        }
        if (!whole)
        {
            state.SkipWithError("the burst did not arrive whole");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWebSocketBenchBurst);
    // Leaves out the channel byte, as the raw benchmark does, so that the two byte rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWebSocketBenchBurst * int64_t(kWebSocketBenchPayload));
}

// The peer: one libwebsockets server context and one client context, both on this thread.
struct RawWebSocketPair
{
    // Both contexts carry a pointer to this struct as their user data, which is how one callback
    // serves the two sides.
    lws_context* server = nullptr;
    lws_context* client = nullptr;
    // Filled in by libwebsockets through pwsi, and null again once the connection has failed or
    // closed.
    lws* clientConnection = nullptr;
    bool established = false;
    // Once set it stays set, and ends the connect loop or the burst.
    bool failed = false;
    // Messages of the burst still to write: the benchmark sets it and the writeable callback
    // counts it down.
    int toSend = 0;
    int received = 0;
    // LWS_PRE bytes of headroom, then the channel byte and the payload. lws_write puts the
    // websocket header in front of the pointer it is given, so the headroom must be there.
    std::vector<uint8_t> frame;
    /// Bytes of the message being received, which may come in pieces.
    size_t gathered = 0;
};

// Runs inside lws_service on this thread, so the pair needs no lock. A return of -1 tells
// libwebsockets to close the connection.
int RawWebSocketPairCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length)
{
    RawWebSocketPair* pair = static_cast<RawWebSocketPair*>(lws_context_user(lws_get_context(wsi)));
    if (pair == nullptr)
        return 0;
    switch (reason)
    {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            pair->established = true;
            return 0;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        case LWS_CALLBACK_CLIENT_CLOSED:
            pair->failed = true;
            pair->clientConnection = nullptr;
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            // Until libwebsockets holds back unsent bytes, which it takes no further write behind.
            while (pair->toSend > 0)
            {
                // The headroom is not part of the message: LWS_PRE + 1 + 1024 less LWS_PRE leaves
                // 1025 bytes.
                const size_t message = pair->frame.size() - LWS_PRE;
                if (lws_write(wsi, pair->frame.data() + LWS_PRE, message, LWS_WRITE_BINARY) < 0)
                {
                    pair->failed = true;
                    return -1;
                }
                --pair->toSend;
                if (lws_partial_buffered(wsi))
                    break;
            }
            // A writeable callback comes once for each request. Without asking again the rest of
            // the burst would never leave.
            if (pair->toSend > 0)
                lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_RECEIVE:
            static_cast<void>(in);
            // A message handed over as 1000 and then 25 bytes gathers to 1025 and counts once, at
            // its final piece.
            pair->gathered += length;
            if (lws_is_final_fragment(wsi))
            {
                // A message of another length adds 0, so its burst never completes and runs into
                // the pump limit.
                pair->received += pair->gathered == pair->frame.size() - LWS_PRE;
                pair->gathered = 0;
            }
            return 0;
        default: return 0;
    }
}

// Serves both contexts. The entry with a null name ends the list for libwebsockets.
lws_protocols g_RawWebSocketPairProtocols[] = {
    {kWebSocketProtocolName, &RawWebSocketPairCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Connects the pair once, then times bursts. The loop only sets the counters and pumps, while the
// writing and counting happen in RawWebSocketPairCallback.
void BM_WebSocketRawBinary(benchmark::State& state)
{
    lws_set_log_level(LLL_ERR, nullptr);
    RawWebSocketPair pair;
    pair.frame.assign(LWS_PRE + 1 + kWebSocketBenchPayload, 0x5A);
    // The channel byte: channel 0, the one the other benchmark sends on.
    pair.frame[LWS_PRE] = 0;
    const uint16_t port = WebSocketBenchFreePort();
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = port;
    info.iface = "127.0.0.1";
    info.protocols = g_RawWebSocketPairProtocols;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    info.user = &pair;
    pair.server = lws_create_context(&info);
    // Cleared again so that the server's port and interface do not carry over to the client's
    // context.
    memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = g_RawWebSocketPairProtocols;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    info.user = &pair;
    pair.client = lws_create_context(&info);
    if (pair.server != nullptr && pair.client != nullptr)
    {
        lws_client_connect_info connect;
        memset(&connect, 0, sizeof(connect));
        connect.context = pair.client;
        connect.address = "127.0.0.1";
        connect.port = port;
        connect.path = "/";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        connect.protocol = kWebSocketProtocolName;
        // The loop below reads this pointer to tell a connection under way from one that could not
        // start.
        connect.pwsi = &pair.clientConnection;
        lws_client_connect_via_info(&connect);
        for (int pump = 0; !pair.established && !pair.failed && pair.clientConnection != nullptr && pump < kWebSocketBenchPumpLimit; ++pump)
        {
            // A negative timeout returns without waiting. Both contexts share this thread, so a
            // wait in one would hold up the other.
            lws_service(pair.client, -1);
            lws_service(pair.server, -1);
        }
    }
    if (!pair.established || pair.failed)
        state.SkipWithError("the raw websocket pair did not connect");
    else
    {
        for (auto _ : state)
        {
            pair.received = 0;
            pair.toSend = kWebSocketBenchBurst;
            // Only asks for the callback, so toSend must be set before the next lws_service.
            lws_callback_on_writable(pair.clientConnection);
            for (int pump = 0; pair.received < kWebSocketBenchBurst; ++pump)
            {
                lws_service(pair.client, -1);
                lws_service(pair.server, -1);
                if (pair.failed || pump == kWebSocketBenchPumpLimit)
                {
                    state.SkipWithError("the burst did not arrive whole");
                    break;
                }
            }
            if (pair.failed)
                break;
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kWebSocketBenchBurst);
        state.SetBytesProcessed(int64_t(state.iterations()) * kWebSocketBenchBurst * int64_t(kWebSocketBenchPayload));
    }
    // Destroying a context can still call back into the pair, so both must go before it leaves
    // scope.
    if (pair.client != nullptr)
        lws_context_destroy(pair.client);
    if (pair.server != nullptr)
        lws_context_destroy(pair.server);
}
}

// Exists for the call made during static initialisation. The strings repeat the names of the two
// functions and must change with them.
const bool s_WebSocketRatio = BenchmarkTimesReporter::RegisterRatio("BM_WebSocketHostsBinary", "BM_WebSocketRawBinary");

// The time shown is for a burst of 64 messages, not for one.
BENCHMARK(BM_WebSocketHostsBinary)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WebSocketRawBinary)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
