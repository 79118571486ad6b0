#pragma once
// The transport's one websocket host (id 65534): peers that reach the game over websockets get the
// same connect, data and disconnect events, error bytes and channel ids as over a UDP host. Inside
// each binary websocket message byte 0 is the channel and the rest the payload; 0xFF in byte 0 is
// a keep-alive that carries nothing.
//
// Every libwebsockets call after the contexts are made runs on the reactor thread (Service and the
// callbacks it causes): libwebsockets is not thread-safe. The script thread only queues requests
// (connect, send, disconnect) and reads events, through lock-free queues; removal waits until the
// reactor has let go of the host (RequestStop).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/TransportClock.h"

class BaseAllocator;
class AtomicQueue;
class AtomicStack;
struct AtomicNode;
struct lws;
struct lws_context;
struct lws_protocols;

/// The subprotocol both ends name in the handshake.
inline constexpr const char* kWebSocketProtocolName = "queltgame";
/// Byte 0 of a keep-alive message.
inline constexpr uint8_t kWebSocketKeepAlive = 0xFF;

class WebSocketHost
{
public:
    static constexpr int32_t kHostId = 65534;
    /// Nodes each connection's send queue starts with.
    static constexpr uint32_t kSendQueueNodes = 255;

    enum ConnectionState : uint32_t
    {
        kFree = 1,
        kConnecting = 4,
        kConnectedUnread = 8,
        kConnected = 12,
        kClosing = 2,
        kDisconnectedUnread = 3,
    };

    /// Messages of up to `largestMessageSize` bytes (the pools' MaxPacketSize x 128); their data
    /// comes from `allocator`, which outlives the host. No libwebsockets call yet.
    WebSocketHost(const HostTopology& topology, uint32_t largestMessageSize, BaseAllocator& allocator, TransportClock clock);
    ~WebSocketHost();
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    /// Makes the server context (port not 0; TLS when the certificate and key paths are set) and
    /// the client context; false with the reason reported. Main thread, before the reactor sees it.
    bool Start(const char* address, uint16_t port);

    /// Starts a connection to "host", "ws://host" or "wss://host" (TLS, the server's certificate
    /// checked against the configuration's CA file): its id, or 0 with error 4 when every id is
    /// taken. The reactor opens it; a failure to open gives a disconnect event. Script thread.
    uint16_t Connect(const char* address, uint16_t port, uint8_t* error);
    /// Closes a connected connection once what was queued before has gone out. Script thread.
    bool Disconnect(uint16_t connectionId, uint8_t* error);
    /// Queues one message; a connection that is not connected when the reactor takes it drops it.
    bool Send(uint16_t connectionId, uint8_t channelId, const void* data, uint32_t size, uint8_t* error);
    /// The next event (0 data, 1 connect, 2 disconnect, 3 nothing). A message larger than
    /// `bufferSize` gives error 7 with its size and stays for the next call. Script thread.
    uint8_t Receive(uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedSize, uint8_t* error);

    /// One service step: queued requests, keep-alives and time-outs, then both contexts without
    /// waiting. Reactor thread.
    void Service();
    /// Asks the reactor to let go of the host and waits until it has. Script thread.
    void RequestStop();
    /// Reactor thread: whether a stop is asked for; AcknowledgeStop then releases the waiter.
    bool IsStopRequested() const { return m_Stop.load(std::memory_order_acquire); }
    void AcknowledgeStop() { m_StopDone.Signal(); }

    uint32_t GetMaxMessageSize() const { return m_MaxMessageSize; }
    uint16_t GetMaxConnections() const { return m_MaxConnections; }
    uint32_t GetConnectionState(uint16_t connectionId) const;
    int32_t GetIncomingInUse() const { return m_Incoming.inUse.load(std::memory_order_relaxed); }
    int32_t GetOutgoingInUse() const { return m_Outgoing.inUse.load(std::memory_order_relaxed); }

    /// libwebsockets' protocol callback for one of the two contexts. Reactor thread.
    int HandleCallback(bool server, lws* wsi, int reason, void* user, void* in, size_t length);

    // The receive path as the callbacks drive it, reached without a socket (the fuzz target's
    // way in): a server connection established (false when no id or record is free), one piece
    // of a message it received (the last one when `final`), and its close. After Start; reactor thread.
    bool EstablishWithoutSocket(uint16_t* connectionId);
    void ReceivePiece(uint16_t connectionId, const uint8_t* in, size_t length, bool final);
    void CloseWithoutSocket(uint16_t connectionId);

    struct Connection;
    struct Message;
    struct Session;
    /// What each context's protocol entry carries to the callback.
    struct ProtocolUser
    {
        WebSocketHost* host;
        bool server;
    };

private:
    struct RecordPool
    {
        AtomicQueue* queue = nullptr;
        AtomicStack* free = nullptr;
        std::atomic<int32_t> inUse{0};
        /// 0: no limit, records are made on demand.
        uint32_t limit = 0;
        Message* records = nullptr;
    };

    int OnEstablished(bool server, lws* wsi, Session* session);
    int OnClosed(Connection* connection);
    int OnReceive(Connection* connection, const uint8_t* in, size_t length, bool final);
    int OnWritable(Connection* connection, lws* wsi);
    void Deliver(Connection& connection, const uint8_t* message, size_t length);
    void OpenClient(Connection& connection);
    void StepKeepAlive(uint32_t now);
    void Schedule(Connection& connection);
    void Unschedule(Connection& connection);
    /// Posts the disconnect notice of a connection that goes; -1 either way (libwebsockets closes).
    int NoticeDisconnect(Connection& connection);
    void DropSendQueue(Connection& connection);

    bool TakeId(uint16_t* id);
    void GiveId(uint16_t id);
    Connection* ConnectionOf(uint16_t id) const;

    static bool InitPool(RecordPool& pool, uint32_t limit);
    AtomicNode* TakeRecord(RecordPool& pool);
    void ReturnRecord(RecordPool& pool, AtomicNode* node);
    void FreeMessageData(Message& message);
    void DestroyPool(RecordPool& pool);

    BaseAllocator& m_Allocator;
    TransportClock m_Clock;
    CompiledHostTopology m_Topology;
    uint32_t m_MaxMessageSize;
    uint16_t m_MaxConnections;
    uint32_t m_DisconnectTimeout;
    uint32_t m_PingTimeout;

    /// The script thread takes ids for its connections, the reactor for accepted ones.
    Mutex m_IdLock;
    uint16_t* m_IdRing = nullptr;
    uint32_t m_IdRead = 0;
    uint32_t m_IdWrite = 0;
    uint32_t m_IdRingLength = 0;

    Connection* m_Connections = nullptr;
    RecordPool m_Incoming;
    RecordPool m_Outgoing;
    /// The incoming record whose data did not fit the script's buffer, kept for the next Receive.
    AtomicNode* m_CurrentIncoming = nullptr;

    Connection** m_Wheel = nullptr;
    uint32_t m_WheelSlots = 0;
    uint32_t m_WheelTick = 1;
    uint32_t m_WheelSlot = 0;
    uint32_t m_NextTick = 0;

    lws_context* m_ServerContext = nullptr;
    lws_context* m_ClientContext = nullptr;
    lws_protocols* m_Protocols = nullptr;
    ProtocolUser m_ServerUser{this, true};
    ProtocolUser m_ClientUser{this, false};

    /// The one-byte keep-alive with libwebsockets' headroom in front. Reactor only.
    uint8_t m_KeepAlive[64] = {};
    std::atomic<bool> m_Stop{false};
    Semaphore m_StopDone;
};
