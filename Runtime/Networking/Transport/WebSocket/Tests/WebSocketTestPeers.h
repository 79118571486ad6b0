#pragma once
// Test helpers of the websocket host: a websocket client written on libwebsockets' own API (a peer
// independent of the host's code), a self-signed certificate made at test time, a free port of
// 127.0.0.1, and a manager that drains the websocket host's events.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"

struct lws;
struct lws_context;

/// A certificate for "127.0.0.1" (its name and its address) and its key, written as PEM files
/// into a fresh folder; the certificate is its own CA.
struct SelfSignedCertificate
{
    SelfSignedCertificate();
    ~SelfSignedCertificate();
    bool ok = false;
    std::string folder;
    std::string certificatePath;
    std::string keyPath;
};

/// A TCP port of 127.0.0.1 that was free a moment ago.
uint16_t FindFreeTcpPort();

/// Serviced only by the thread that calls Service, so a test that stops calling it plays a peer
/// that went silent (its socket stays open).
class RawWebSocketClient
{
public:
    struct Connection
    {
        RawWebSocketClient* owner = nullptr;
        lws* wsi = nullptr;
        bool established = false;
        bool closed = false;
        int closeStatus = 0;
        std::vector<std::vector<uint8_t>> received;
        std::deque<std::vector<uint8_t>> pending;
        std::vector<uint8_t> assembly;
    };

    /// TLS connections check the server's certificate against `caPath` (empty: plain only).
    explicit RawWebSocketClient(const std::string& caPath = std::string());
    ~RawWebSocketClient();
    RawWebSocketClient(const RawWebSocketClient&) = delete;
    RawWebSocketClient& operator=(const RawWebSocketClient&) = delete;

    bool IsReady() const { return m_Context != nullptr; }
    /// A new connection's index, or -1.
    int Connect(uint16_t port, bool tls);
    /// Queues one binary message: byte 0 the channel, then the payload.
    void Send(int connection, uint8_t channel, const std::vector<uint8_t>& payload);
    void SendRaw(int connection, std::vector<uint8_t> message);
    /// One non-blocking pass.
    void Service();
    Connection& Get(int connection) { return *m_Connections[size_t(connection)]; }
    /// Messages whose byte 0 is the keep-alive mark, over every connection.
    int keepAlives = 0;

    static int Callback(lws* wsi, int reason, void* user, void* in, size_t length);

private:
    lws_context* m_Context = nullptr;
    std::vector<Connection*> m_Connections;
};

/// One event of the websocket host.
struct WebSocketEvent
{
    uint8_t type = 3;
    uint16_t connectionId = 0;
    uint8_t channelId = 0;
    uint8_t error = 0;
    std::vector<uint8_t> data;
};

/// A started manager with the reactor thread on a 1 ms pass (so that tests do not wait for the
/// default 10 ms) and a websocket host added on demand.
class WebSocketManager
{
public:
    WebSocketManager();
    TransportManager& Get() { return *m_Manager; }
    /// Reads every event waiting now, appending them.
    void Drain(std::vector<WebSocketEvent>& events);
    /// Waits (up to 20 s) until `events` holds `count` events, reading all the while.
    bool WaitForEvents(std::vector<WebSocketEvent>& events, size_t count);

private:
    GlobalConfig m_Config;
    std::unique_ptr<TransportManager> m_Manager;
};

/// A topology for the websocket host: `connections` default connections and the given timeouts.
HostTopology WebSocketTopology(uint16_t connections, uint32_t pingTimeout = 500, uint32_t disconnectTimeout = 2000);
/// `count` seeded messages of 1 to `largest` bytes.
std::vector<std::vector<uint8_t>> SeededMessages(uint32_t seed, size_t count, uint32_t largest);
