/*
 * Carries transport messages over WebSockets with libwebsockets, as a listening server, as a
 * client, or both. Calls such as Connect, Send and Disconnect fill a record from the outgoing pool
 * and queue it; Service takes these records, opens or closes sockets and moves data into
 * per-connection send queues, which the writable callbacks empty. What arrives travels the other
 * way, from the callbacks through the incoming pool to Receive. The two sides share the atomic
 * connection states, the pools and a locked ring of free ids. Start must succeed before
 * connections can be made, and sockets only progress while Service is called again and again.
 */
#include "Runtime/Networking/Transport/WebSocket/WebSocketHost.h"

#include <libwebsockets.h>

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"

namespace
{
// In OpenSSL's list syntax a name with "!" in front is removed for good, so suites that HIGH would
// bring in stay out when they match a later "!" entry. Start gives this list to the server context
// only.
constexpr const char* kWebSocketCipherList =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-SHA384:HIGH:!aNULL:!eNULL:!EXPORT:!DES:"
    "!MD5:!PSK:!RC4:!HMAC_SHA1:!SHA1:!DHE-RSA-AES128-GCM-SHA256:!DHE-RSA-AES128-SHA256:!AES128-GCM-SHA256:!AES128-SHA256:!DHE-RSA-AES256-SHA256:"
    "!AES256-GCM-SHA384:!AES256-SHA256";
constexpr uint16_t kWebSocketCloseNormal = 1000;
// Given as the close status when OnEstablished turns a connection away. In the WebSocket protocol
// it stands for an endpoint that met a condition it could not handle.
constexpr uint16_t kWebSocketCloseRefused = 1011;
constexpr size_t kWebSocketAddressCapacity = 256;
constexpr int kWritesPerCallback = 64;
static_assert(LWS_PRE + 1 <= 64, "the keep-alive buffer holds the headroom and one byte");

// One kind has two meanings, by pool. In the outgoing pool the notices are requests to open or
// close a connection; in the incoming pool they report that it has opened or closed.
enum WebSocketMessageKind : uint8_t
{
    kWebSocketData = 0,
    kWebSocketConnectNotice = 1,
    kWebSocketDisconnectNotice = 2,
};

// Compares times by their wrapped difference, so the order survives the 32-bit clock passing zero:
// with time 5 and than 0xFFFFFFFB the difference is 10, which is later. Equal times are not later,
// and the two must lie less than 2^31 apart.
bool IsLaterThan(uint32_t time, uint32_t than)
{
    return int32_t(time - than) > 0;
}

// Returns raw memory or null. The node is useless until the caller has put its Message into
// m_Data[0], since every reader of a node casts that slot without checking it.
AtomicNode* AllocateRecordNode()
{
    return static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode), 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
}

// libwebsockets takes a plain function, so the way back to the host is the protocol entry's user
// pointer, which Start sets to the server's or the client's ProtocolUser. Calls that have no
// connection or no such pointer return 0, which lets libwebsockets carry on.
int WebSocketProtocolCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    if (wsi == nullptr)
        return 0;
    const lws_protocols* protocol = lws_get_protocol(wsi);
    if (protocol == nullptr || protocol->user == nullptr)
        return 0;
    const auto* owner = static_cast<const WebSocketHost::ProtocolUser*>(protocol->user);
    return owner->host->HandleCallback(owner->server, wsi, int(reason), user, in, length);
}
}

// One record travels with its node for its whole life: from the pool's free stack, through a
// queue, and back. Whoever holds the node owns the block and must free it before returning the
// record, because TakeRecord overwrites the pointer.
struct WebSocketHost::Message
{
    /// The allocator's block, or null for a connection notice or request.
    uint8_t* block = nullptr;
    /// Incoming: the payload. Outgoing: the channel byte, with libwebsockets' headroom in front.
    uint8_t* data = nullptr;
    // Outgoing, this counts the channel byte; incoming, it does not. A payload of 10 bytes is sent
    // with a length of 11 and received with a length of 10.
    uint32_t length = 0;
    uint16_t connectionId = 0;
    uint8_t channelId = 0;
    uint8_t kind = kWebSocketData;
    /// Made on demand by a pool without a limit, freed with the host.
    bool owned = false;
};

// The per-connection data libwebsockets passes to each callback. For a server connection
// libwebsockets allocates it, and OnEstablished fills it in; a client connection uses the one
// inside its Connection.
struct WebSocketHost::Session
{
    Connection* connection = nullptr;
};

// The state of one id, reused by each connection that gets that id. Apart from the atomic state
// and the peer's address fields, it is worked on from Service and the callbacks that run under it.
struct WebSocketHost::Connection
{
    /// What a client connection gives libwebsockets as its user data.
    Session self;
    // Links of the doubly linked list of one wheel slot, so that a connection can leave the wheel
    // without a search.
    Connection* wheelPrevious = nullptr;
    Connection* wheelNext = nullptr;
    // The slot whose list holds this connection, or -1 when it is on none. Unschedule relies on it
    // to find the list head.
    int32_t wheelSlot = -1;
    // Null while there is no socket. Service then drops messages and close requests for this id,
    // and StepKeepAlive passes over it.
    lws* wsi = nullptr;
    uint32_t lastReceive = 0;
    uint32_t lastSend = 0;
    uint16_t id = 0;
    std::atomic<uint32_t> state{kFree};
    /// Nodes of the outgoing pool waiting for the connection's writable callbacks. Reactor only.
    AtomicQueue* sendQueue = nullptr;
    // Set when the wheel finds the connection quiet for too long; the next writable callback sends
    // the keep-alive, unless it writes a real message, which serves as well.
    bool keepAliveDue = false;
    /// The reactor has taken the close request: messages queued after it are dropped.
    bool closeQueued = false;
    // A client connection's peer, written by the script thread before its request is queued.
    char address[kWebSocketAddressCapacity] = {};
    uint16_t port = 0;
    bool tls = false;
    // A message libwebsockets hands over in pieces, gathered until its last piece.
    uint8_t* assembly = nullptr;
    // Grows on demand and is kept when a message is done or the connection closes, so the next one
    // with this id reuses the buffer.
    uint32_t assemblyCapacity = 0;
    uint32_t assemblyLength = 0;
    // The rest of the message is to be thrown away, either because it passed the largest size or
    // because the buffer could not grow. It stays set until the last piece.
    bool assemblyTooLong = false;
};

WebSocketHost::WebSocketHost(const HostTopology& topology, uint32_t largestMessageSize, BaseAllocator& allocator, TransportClock clock)
    : m_Allocator(allocator)
    , m_Clock(clock)
    , m_Topology(CompileHostTopology(topology))
    , m_MaxMessageSize(largestMessageSize)
    , m_MaxConnections(m_Topology.m_MaxDefaultConnections)
    , m_DisconnectTimeout(m_Topology.m_DefaultConfig.m_Config.m_DisconnectTimeout)
    , m_PingTimeout(m_Topology.m_DefaultConfig.m_Config.m_PingTimeout)
{
    // The ring starts with the ids 1 to m_MaxConnections; 0 is left out because Connect returns it
    // for failure. m_IdWrite marks the last slot written, not the next free one.
    m_IdRingLength = m_MaxConnections;
    if (m_IdRingLength != 0)
    {
        m_IdRing = static_cast<uint16_t*>(
            AllocateMemory(sizeof(uint16_t) * m_IdRingLength, alignof(uint16_t), kMemZnet, kAllocateOptionNone, __FILE__, __LINE__));
        for (uint32_t i = 0; i < m_IdRingLength; ++i)
            m_IdRing[i] = uint16_t(i + 1);
        m_IdWrite = m_IdRingLength - 1;
    }
    InitPool(m_Incoming, m_Topology.m_ReceivedPoolSize);
    InitPool(m_Outgoing, m_Topology.m_SentMessagePoolSize);

    // The wheel turns in half ping times and needs enough slots to span the disconnect time. With
    // a ping time of 500 and a disconnect time of 2000, a tick is 250 and there are 2000 / 250 + 1
    // = 9 slots. The lower bound of 1 keeps the division below from dividing by zero.
    m_WheelTick = m_PingTimeout > 1 ? m_PingTimeout / 2 : 1;
    m_WheelSlots = m_DisconnectTimeout / m_WheelTick + 1;
    m_Wheel = static_cast<Connection**>(
        AllocateMemory(sizeof(Connection*) * m_WheelSlots, alignof(Connection*), kMemZnet, kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < m_WheelSlots; ++i)
        m_Wheel[i] = nullptr;
    m_NextTick = m_Clock.Now();
}

WebSocketHost::~WebSocketHost()
{
    // Destroying a context closes its connections through the callbacks, on this thread: the
    // records they post are drained below with the rest.
    if (m_ClientContext != nullptr)
        lws_context_destroy(m_ClientContext);
    if (m_ServerContext != nullptr)
        lws_context_destroy(m_ServerContext);
    if (m_Connections != nullptr)
    {
        // Runs up to and including m_MaxConnections, because Start allocates one record more than
        // there are ids.
        for (uint32_t i = 0; i <= m_MaxConnections; ++i)
        {
            Connection& connection = m_Connections[i];
            if (connection.sendQueue != nullptr)
            {
                // The queued nodes belong to the outgoing pool, so they must go back to it before
                // DestroyPool runs below.
                DropSendQueue(connection);
                DestroyAtomicQueue(connection.sendQueue, kMemZnet);
            }
            if (connection.assembly != nullptr)
                FreeMemory(connection.assembly, kMemZnet);
            connection.~Connection();
        }
        FreeMemory(m_Connections, kMemZnet);
    }
    // A message that did not fit the caller's buffer is held here, in neither the queue nor the
    // free stack, so DestroyPool would not find it.
    if (m_CurrentIncoming != nullptr)
    {
        Message& message = *static_cast<Message*>(m_CurrentIncoming->m_Data[0]);
        FreeMessageData(message);
        ReturnRecord(m_Incoming, m_CurrentIncoming);
        m_CurrentIncoming = nullptr;
    }
    DestroyPool(m_Incoming);
    DestroyPool(m_Outgoing);
    // The contexts point into this table and use it in their closing callbacks, so it can only go
    // once both are destroyed.
    if (m_Protocols != nullptr)
        FreeMemory(m_Protocols, kMemZnet);
    FreeMemory(m_Wheel, kMemZnet);
    if (m_IdRing != nullptr)
        FreeMemory(m_IdRing, kMemZnet);
}

// With a limit, all records are made here and the pool never grows. With a limit of 0 it starts
// empty and TakeRecord allocates as needed.
bool WebSocketHost::InitPool(RecordPool& pool, uint32_t limit)
{
    pool.limit = limit;
    pool.queue = CreateAtomicQueue(kMemZnet);
    pool.free = CreateAtomicStack();
    if (limit == 0 || pool.queue == nullptr || pool.free == nullptr)
        return pool.queue != nullptr && pool.free != nullptr;
    pool.records = static_cast<Message*>(AllocateMemory(sizeof(Message) * limit, alignof(Message), kMemZnet, kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < limit; ++i)
    {
        Message* record = new (&pool.records[i]) Message();
        AtomicNode* node = AllocateRecordNode();
        if (node == nullptr)
            return false;
        node->m_Data[0] = record;
        pool.free->Push(node);
    }
    return true;
}

void WebSocketHost::DestroyPool(RecordPool& pool)
{
    auto release = [this](AtomicNode* node) {
        Message* message = static_cast<Message*>(node->m_Data[0]);
        FreeMessageData(*message);
        if (message->owned)
            FreeMemory(message, kMemZnet);
        FreeMemory(node, kMemZnet);
    };
    if (pool.queue != nullptr)
    {
        while (AtomicNode* node = pool.queue->Dequeue())
            release(node);
        DestroyAtomicQueue(pool.queue, kMemZnet);
    }
    if (pool.free != nullptr)
    {
        while (AtomicNode* node = pool.free->Pop())
            release(node);
        DestroyAtomicStack(pool.free);
    }
    if (pool.records != nullptr)
        FreeMemory(pool.records, kMemZnet);
}

// Gives a record with cleared fields, or null when a limited pool is used up or memory runs out. A
// pool without a limit keeps what it allocates: the record goes to the free stack when returned,
// and is popped from there next time.
AtomicNode* WebSocketHost::TakeRecord(RecordPool& pool)
{
    AtomicNode* node = pool.free != nullptr ? pool.free->Pop() : nullptr;
    if (node == nullptr)
    {
        if (pool.limit != 0 || pool.free == nullptr)
            return nullptr;
        node = AllocateRecordNode();
        void* block = AllocateMemory(sizeof(Message), alignof(Message), kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        // Both allocations are tried before either is checked, so the one that succeeded has to be
        // freed when the other failed.
        if (node == nullptr || block == nullptr)
        {
            if (node != nullptr)
                FreeMemory(node, kMemZnet);
            if (block != nullptr)
                FreeMemory(block, kMemZnet);
            return nullptr;
        }
        Message* record = new (block) Message();
        record->owned = true;
        node->m_Data[0] = record;
    }
    Message& message = *static_cast<Message*>(node->m_Data[0]);
    // The owned mark describes the record's memory and not its message, so it must outlive the
    // reset; DestroyPool would otherwise leak the record.
    const bool owned = message.owned;
    message = Message();
    message.owned = owned;
    pool.inUse.fetch_add(1, std::memory_order_relaxed);
    return node;
}

// Leaves the message's block alone: callers free it first with FreeMessageData, except for notices
// and requests, which have none.
void WebSocketHost::ReturnRecord(RecordPool& pool, AtomicNode* node)
{
    pool.inUse.fetch_sub(1, std::memory_order_relaxed);
    pool.free->Push(node);
}

void WebSocketHost::FreeMessageData(Message& message)
{
    if (message.block != nullptr)
        m_Allocator.Deallocate(message.block);
    message.block = nullptr;
    message.data = nullptr;
}

// Ids leave at the read end and come back at the write end, so a freed id waits behind all the
// others before it is used again. Reading stops at the last slot written: with ids 1 to 4, read at
// 0 and write at 3, three ids can be taken, and the next call fails until one is given back.
bool WebSocketHost::TakeId(uint16_t* id)
{
    MutexAutoLock lock(m_IdLock);
    if (m_IdRingLength == 0 || m_IdRead == m_IdWrite)
        return false;
    *id = m_IdRing[m_IdRead];
    m_IdRead = (m_IdRead + 1) % m_IdRingLength;
    return true;
}

// The id must already be finished with, its state set to kFree first: as soon as the lock is
// released, another thread may take the id and store a new state.
void WebSocketHost::GiveId(uint16_t id)
{
    MutexAutoLock lock(m_IdLock);
    if (m_IdRingLength == 0)
        return;
    m_IdWrite = (m_IdWrite + 1) % m_IdRingLength;
    m_IdRing[m_IdWrite] = id;
}

// Null for 0, for ids above the limit and before Start has made the records. Callers can therefore
// pass on an id from outside without checking it.
WebSocketHost::Connection* WebSocketHost::ConnectionOf(uint16_t id) const
{
    if (m_Connections == nullptr || id == 0 || id > m_MaxConnections)
        return nullptr;
    return &m_Connections[id];
}

uint32_t WebSocketHost::GetConnectionState(uint16_t connectionId) const
{
    const Connection* connection = ConnectionOf(connectionId);
    return connection != nullptr ? connection->state.load(std::memory_order_acquire) : 0;
}

bool WebSocketHost::Start(const char* address, uint16_t port)
{
    // The constructor ignores what InitPool returns, so a pool without its queue or free stack is
    // caught here.
    if (m_Incoming.queue == nullptr || m_Outgoing.queue == nullptr || m_Incoming.free == nullptr || m_Outgoing.free == nullptr || m_Wheel == nullptr)
        return false;
    // Ids start at 1 and index the array directly, so one record more is needed than there are
    // ids; record 0 is never handed out. Widening before the addition keeps a limit of 65535 from
    // wrapping to 0.
    const uint32_t recordCount = uint32_t(m_MaxConnections) + 1;
    m_Connections = static_cast<Connection*>(
        AllocateMemory(sizeof(Connection) * recordCount, alignof(Connection), kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Connections == nullptr)
        return false;
    const uint32_t now = m_Clock.Now();
    for (uint32_t i = 0; i < recordCount; ++i)
    {
        Connection* connection = new (&m_Connections[i]) Connection();
        // The callbacks of a client connection find their record through this pointer, as
        // OpenClient passes &connection.self as user data.
        connection->self.connection = connection;
        connection->id = uint16_t(i);
        connection->lastSend = now;
        connection->sendQueue = CreateAtomicQueue(kMemZnet);
        if (connection->sendQueue == nullptr)
            return false;
    }

    const ConnectionConfig& config = m_Topology.m_DefaultConfig.m_Config;
    m_Protocols = static_cast<lws_protocols*>(
        AllocateMemory(sizeof(lws_protocols) * 4, alignof(lws_protocols), kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Protocols == nullptr)
        return false;
    // Four entries make two tables, each one protocol followed by a zeroed entry, which is how
    // libwebsockets finds the end: 0 and 1 for the server, 2 and 3 for the client. Both use the
    // same name and callback and differ in the user pointer.
    memset(static_cast<void*>(m_Protocols), 0, sizeof(lws_protocols) * 4);
    for (int table = 0; table < 2; ++table)
    {
        lws_protocols& entry = m_Protocols[table * 2];
        entry.name = kWebSocketProtocolName;
        entry.callback = &WebSocketProtocolCallback;
        entry.per_session_data_size = sizeof(Session);
        entry.rx_buffer_size = config.m_WebSocketReceiveBufferMaxSize;
        entry.user = table == 0 ? &m_ServerUser : &m_ClientUser;
    }

    // This setting is global to libwebsockets, so it also applies to contexts created elsewhere in
    // the process.
    lws_set_log_level(LLL_ERR, nullptr);
    // With port 0 the host does not listen and makes only the client context, which is created in
    // both cases.
    if (port != 0)
    {
        lws_context_creation_info info;
        memset(&info, 0, sizeof(info));
        info.port = port;
        info.iface = address;
        info.protocols = &m_Protocols[0];
        info.gid = -1;
        info.uid = -1;
        // Both contexts stay on IPv4, as the transport's UDP hosts do.
        info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
        // The server speaks TLS only when both the certificate and the key are configured; with
        // just one of them it listens without TLS.
        if (config.m_SSLCertFilePath[0] != '\0' && config.m_SSLPrivateKeyFilePath[0] != '\0')
        {
            info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
            info.ssl_cert_filepath = config.m_SSLCertFilePath;
            info.ssl_private_key_filepath = config.m_SSLPrivateKeyFilePath;
            if (config.m_SSLCAFilePath[0] != '\0')
                info.ssl_ca_filepath = config.m_SSLCAFilePath;
            info.ssl_cipher_list = kWebSocketCipherList;
        }
        m_ServerContext = lws_create_context(&info);
        if (m_ServerContext == nullptr)
        {
            ReportError("libwebsocket init failed");
            return false;
        }
    }

    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = &m_Protocols[2];
    info.gid = -1;
    info.uid = -1;
    // TLS is set up so that a "wss://" connection can check the server's certificate: against
    // the configuration's CA file when there is one, else against the system's.
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6 | LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    if (config.m_SSLCAFilePath[0] != '\0')
        info.client_ssl_ca_filepath = config.m_SSLCAFilePath;
    m_ClientContext = lws_create_context(&info);
    if (m_ClientContext == nullptr)
    {
        // The host must not listen after a failed Start, and the pointer is cleared so that the
        // destructor does not destroy the context again.
        if (m_ServerContext != nullptr)
            lws_context_destroy(m_ServerContext);
        m_ServerContext = nullptr;
        ReportError("libwebsocket client init failed");
        return false;
    }
    return true;
}

// Only checks and queues; the socket is opened by the next Service that reads the request. A
// returned id therefore means that the attempt was accepted, and its outcome arrives through
// Receive as a connect or a disconnect event. On failure it returns 0 and gives back what it had
// taken.
uint16_t WebSocketHost::Connect(const char* address, uint16_t port, uint8_t* error)
{
    *error = kTransportOk;
    bool tls = false;
    if (address == nullptr)
        address = "";
    if (strncmp(address, "wss://", 6) == 0)
    {
        tls = true;
        address += 6;
    }
    else if (strncmp(address, "ws://", 5) == 0)
        address += 5;
    const size_t length = strlen(address);
    // 255 characters are the most that fit, as the terminating zero is copied into the 256-byte
    // field too.
    if (length == 0 || length >= kWebSocketAddressCapacity)
    {
        *error = kTransportWrongOperation;
        ReportError(FormatString("Cannot create connection to {%s}:{%d}", address, int(port)).c_str());
        return 0;
    }
    uint16_t id = 0;
    if (m_Connections == nullptr || !TakeId(&id))
    {
        *error = kTransportNoResources;
        ReportError("no reosurces for connection");
        return 0;
    }
    AtomicNode* node = TakeRecord(m_Outgoing);
    if (node == nullptr)
    {
        GiveId(id);
        *error = kTransportNoResources;
        return 0;
    }
    Connection& connection = m_Connections[id];
    memcpy(connection.address, address, length + 1);
    connection.port = port;
    connection.tls = tls;
    // The address and the state must be in place before the request is queued: Service may read it
    // at once, and ignores a connect request whose state is not kConnecting.
    connection.state.store(kConnecting, std::memory_order_release);
    Message& request = *static_cast<Message*>(node->m_Data[0]);
    request.connectionId = id;
    request.kind = kWebSocketConnectNotice;
    m_Outgoing.queue->Enqueue(node);
    return id;
}

// Starts the close and returns at once; a disconnect event follows through Receive. Only
// kConnected is accepted, so a connection whose connect event has not been read yet cannot be
// closed from here.
bool WebSocketHost::Disconnect(uint16_t connectionId, uint8_t* error)
{
    Connection* connection = ConnectionOf(connectionId);
    uint32_t connected = kConnected;
    if (connection == nullptr || connection->state.load(std::memory_order_acquire) != kConnected)
    {
        *error = kTransportWrongOperation;
        return false;
    }
    // Taken before the state changes, so that running out of records leaves the connection open
    // and the caller can try again.
    AtomicNode* node = TakeRecord(m_Outgoing);
    if (node == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    // The reactor may close or time out the connection after the check above. The exchange lets
    // just one side move it out of kConnected, and the loser hands its record back.
    if (!connection->state.compare_exchange_strong(connected, kClosing, std::memory_order_acq_rel))
    {
        ReturnRecord(m_Outgoing, node);
        *error = kTransportWrongOperation;
        return false;
    }
    Message& request = *static_cast<Message*>(node->m_Data[0]);
    request.connectionId = connectionId;
    request.kind = kWebSocketDisconnectNotice;
    m_Outgoing.queue->Enqueue(node);
    *error = kTransportOk;
    return true;
}

// Copies the data, so the caller's buffer is free again on return. Success only means that the
// message is queued: the connection's state is not looked at here, and Service drops messages for
// ids that are not connected.
bool WebSocketHost::Send(uint16_t connectionId, uint8_t channelId, const void* data, uint32_t size, uint8_t* error)
{
    AtomicNode* node = TakeRecord(m_Outgoing);
    if (node == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    if (size > m_MaxMessageSize)
    {
        ReportError(FormatString("Message too long; The max message length shoule be <= {%d} bytes", int(m_MaxMessageSize)).c_str());
        ReturnRecord(m_Outgoing, node);
        *error = kTransportMessageTooLong;
        return false;
    }
    // Byte 0 = 0xFF marks a keep-alive, which the peer never delivers.
    if (channelId == kWebSocketKeepAlive)
    {
        ReturnRecord(m_Outgoing, node);
        *error = kTransportWrongChannel;
        return false;
    }
    // lws_write puts its frame header into the LWS_PRE bytes in front of the data, so they must
    // belong to the same block. A 10-byte payload takes LWS_PRE + 11 bytes: the headroom, the
    // channel byte, then the payload.
    uint8_t* block = static_cast<uint8_t*>(m_Allocator.Allocate(LWS_PRE + 1 + size, 16));
    if (block == nullptr)
    {
        ReturnRecord(m_Outgoing, node);
        *error = kTransportNoResources;
        return false;
    }
    block[LWS_PRE] = channelId;
    if (size != 0)
        memcpy(block + LWS_PRE + 1, data, size);
    Message& message = *static_cast<Message*>(node->m_Data[0]);
    message.block = block;
    message.data = block + LWS_PRE;
    message.length = size + 1;
    message.channelId = channelId;
    message.connectionId = connectionId;
    message.kind = kWebSocketData;
    m_Outgoing.queue->Enqueue(node);
    *error = kTransportOk;
    return true;
}

// Hands over one event per call and returns kTransportEventNothing when the queue is empty.
// Reading an event is also what moves the connection on: a connect event makes it kConnected, a
// disconnect event frees its id. m_CurrentIncoming is used without a lock, so calls must not
// overlap.
uint8_t WebSocketHost::Receive(
    uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedSize, uint8_t* error)
{
    *error = kTransportOk;
    AtomicNode* node = m_CurrentIncoming != nullptr ? m_CurrentIncoming : m_Incoming.queue->Dequeue();
    if (node == nullptr)
        return kTransportEventNothing;
    m_CurrentIncoming = nullptr;
    Message& message = *static_cast<Message*>(node->m_Data[0]);
    *connectionId = message.connectionId;
    if (message.kind != kWebSocketData)
    {
        *channelId = 0;
        *receivedSize = 0;
        Connection* connection = ConnectionOf(message.connectionId);
        uint8_t result = kTransportEventNothing;
        if (connection != nullptr && message.kind == kWebSocketConnectNotice)
        {
            // A connection that closed before its notice was read still reports its connect: the
            // disconnect notice follows it in the queue.
            uint32_t unread = kConnectedUnread;
            connection->state.compare_exchange_strong(unread, kConnected, std::memory_order_acq_rel);
            result = kTransportEventConnect;
        }
        else if (connection != nullptr && message.kind == kWebSocketDisconnectNotice)
        {
            // Waiting for this read keeps the id from being reused while the script still has
            // older events for it to collect. The state is freed before the id, or it could
            // overwrite the kConnecting of a new Connect.
            connection->state.store(kFree, std::memory_order_release);
            GiveId(message.connectionId);
            result = kTransportEventDisconnect;
        }
        ReturnRecord(m_Incoming, node);
        return result;
    }
    *receivedSize = message.length;
    // The message is kept and comes first in the next call. The caller has its length in
    // receivedSize and can return with a larger buffer; channelId is not written this time.
    if (bufferSize < message.length)
    {
        *error = kTransportMessageTooLong;
        m_CurrentIncoming = node;
        return kTransportEventData;
    }
    if (message.length != 0)
        memcpy(buffer, message.data, message.length);
    *channelId = message.channelId;
    FreeMessageData(message);
    ReturnRecord(m_Incoming, node);
    return kTransportEventData;
}

// One step of the reactor: queued requests first, then time-outs, then the sockets, so that
// writable callbacks asked for in the first two parts can already run in the third.
void WebSocketHost::Service()
{
    // A limit of 0 means no limit: this step takes what is queued now.
    int32_t budget = m_Outgoing.limit != 0 ? int32_t(m_Outgoing.limit) : m_Outgoing.inUse.load(std::memory_order_relaxed);
    // The budget ends the loop even when other threads keep queuing. Without a limit it is the
    // number of records in use, which also counts those in the send queues, so the loop may meet
    // an empty queue first.
    for (; budget > 0; --budget)
    {
        AtomicNode* node = m_Outgoing.queue->Dequeue();
        if (node == nullptr)
            break;
        Message& message = *static_cast<Message*>(node->m_Data[0]);
        Connection* connection = ConnectionOf(message.connectionId);
        const uint32_t state = connection != nullptr ? connection->state.load(std::memory_order_acquire) : 0;
        if (message.kind == kWebSocketConnectNotice)
        {
            if (state == kConnecting)
                OpenClient(*connection);
        }
        else if (message.kind == kWebSocketDisconnectNotice)
        {
            if (state == kClosing && connection->wsi != nullptr)
            {
                // From here on, messages for this connection are dropped. Those read earlier sit
                // in its send queue, and OnWritable writes them before it closes.
                connection->closeQueued = true;
                lws_callback_on_writable(connection->wsi);
            }
        }
        else if (connection != nullptr && connection->wsi != nullptr && (state == kConnected || (state == kClosing && !connection->closeQueued)))
        {
            // Messages sent before a Disconnect still go out ahead of the close.
            connection->sendQueue->Enqueue(node);
            lws_callback_on_writable(connection->wsi);
            // The node now belongs to the send queue; going on to the lines below would free a
            // message that is still to be sent.
            continue;
        }
        FreeMessageData(message);
        ReturnRecord(m_Outgoing, node);
    }
    StepKeepAlive(m_Clock.Now());
    // A negative wait services without blocking (libwebsockets ignores a wait of 0).
    if (m_ServerContext != nullptr)
        lws_service(m_ServerContext, -1);
    if (m_ClientContext != nullptr)
        lws_service(m_ClientContext, -1);
}

// May run callbacks before it returns, as libwebsockets can report a connection error from inside
// the connect call.
void WebSocketHost::OpenClient(Connection& connection)
{
    lws_client_connect_info info;
    memset(&info, 0, sizeof(info));
    info.context = m_ClientContext;
    info.address = connection.address;
    info.port = connection.port;
    info.ssl_connection = connection.tls ? LCCSCF_USE_SSL : 0;
    info.path = "/";
    info.host = connection.address;
    info.origin = connection.address;
    info.protocol = kWebSocketProtocolName;
    info.userdata = &connection.self;
    lws* wsi = lws_client_connect_via_info(&info);
    if (wsi != nullptr)
        return;
    ReportError(FormatString("Cannot create connection to {%s}:{%d}", connection.address, int(connection.port)).c_str());
    // The script learns of the failure as a disconnect; a connection-error callback may have
    // posted it already.
    if (connection.state.load(std::memory_order_acquire) == kConnecting)
        NoticeDisconnect(connection);
}

// Puts the connection on the wheel one ping time ahead, taking it off its old slot first. With a
// ping time of 500 and a tick of 250 the delay is 2 slots, so from slot 8 of 9 it lands in (8 + 2)
// % 9 = 1.
void WebSocketHost::Schedule(Connection& connection)
{
    Unschedule(connection);
    uint32_t delay = m_PingTimeout / m_WheelTick;
    if (delay == 0)
        delay = 1;
    // A delay of a full turn or more would wrap onto a slot that comes too early. This happens
    // when the ping time is too long for the disconnect time: 500 and 400 give a tick of 250, 2
    // slots and a delay of 2. The connection then stays off the wheel.
    if (delay >= m_WheelSlots)
    {
        ReportError(FormatString("Requested timeout for ping is to big: {%d}", int(m_PingTimeout)).c_str());
        return;
    }
    const uint32_t slot = (m_WheelSlot + delay) % m_WheelSlots;
    connection.wheelSlot = int32_t(slot);
    connection.wheelPrevious = nullptr;
    connection.wheelNext = m_Wheel[slot];
    if (m_Wheel[slot] != nullptr)
        m_Wheel[slot]->wheelPrevious = &connection;
    m_Wheel[slot] = &connection;
}

// Does nothing for a connection that is on no slot, so it can be called at any time. One without a
// predecessor is the head of its list, and the slot itself must then move on to the next.
void WebSocketHost::Unschedule(Connection& connection)
{
    if (connection.wheelSlot < 0)
        return;
    if (connection.wheelPrevious != nullptr)
        connection.wheelPrevious->wheelNext = connection.wheelNext;
    else
        m_Wheel[connection.wheelSlot] = connection.wheelNext;
    if (connection.wheelNext != nullptr)
        connection.wheelNext->wheelPrevious = connection.wheelPrevious;
    connection.wheelPrevious = nullptr;
    connection.wheelNext = nullptr;
    connection.wheelSlot = -1;
}

// Turns the wheel one slot for each tick that has passed, so slots missed during a late call are
// still visited. A due connection is closed when it has received nothing for the disconnect time,
// asked for a keep-alive when it has sent nothing for the ping time, and otherwise put back.
void WebSocketHost::StepKeepAlive(uint32_t now)
{
    while (IsLaterThan(now, m_NextTick))
    {
        m_NextTick += m_WheelTick;
        m_WheelSlot = (m_WheelSlot + 1) % m_WheelSlots;
        // The whole list is detached before the walk. Schedule may then add connections to the
        // wheel again without touching it, and as its delay is less than a full turn, they land in
        // another slot.
        Connection* due = m_Wheel[m_WheelSlot];
        m_Wheel[m_WheelSlot] = nullptr;
        while (due != nullptr)
        {
            Connection& connection = *due;
            // Read before the links are cleared, or the rest of the list would be lost.
            due = connection.wheelNext;
            connection.wheelPrevious = nullptr;
            connection.wheelNext = nullptr;
            connection.wheelSlot = -1;
            if (connection.wsi == nullptr)
                continue;
            const uint32_t state = connection.state.load(std::memory_order_acquire);
            if (IsLaterThan(now, connection.lastReceive + m_DisconnectTimeout))
            {
                uint32_t expected = state;
                if ((state == kConnected || state == kConnectedUnread) &&
                    connection.state.compare_exchange_strong(expected, kClosing, std::memory_order_acq_rel))
                {
                    connection.closeQueued = true;
                    // This only stores the status. The socket closes when OnWritable finds nothing
                    // left to write and returns -1.
                    lws_close_reason(connection.wsi, lws_close_status(kWebSocketCloseNormal), nullptr, 0);
                    lws_callback_on_writable(connection.wsi);
                }
                else if (expected == kClosing)
                {
                    connection.closeQueued = true;
                    lws_callback_on_writable(connection.wsi);
                }
            }
            else if (IsLaterThan(now, connection.lastSend + m_PingTimeout))
            {
                // The connection is off the wheel now; OnWritable puts it back once it has written
                // something.
                connection.keepAliveDue = true;
                lws_callback_on_writable(connection.wsi);
            }
            else
            {
                // Due slots fall on tick boundaries, a little before the ping time; left off the
                // wheel, a connection that then sends nothing would get neither keep-alives nor
                // its time-out.
                Schedule(connection);
            }
        }
    }
}

// Sorts libwebsockets' events to the handlers. A return of 0 keeps the connection going, and in
// the receive and writable events another value makes libwebsockets close it.
int WebSocketHost::HandleCallback(bool server, lws* wsi, int reason, void* user, void* in, size_t length)
{
    Session* session = static_cast<Session*>(user);
    Connection* connection = session != nullptr ? session->connection : nullptr;
    switch (reason)
    {
        case LWS_CALLBACK_ESTABLISHED:
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            return OnEstablished(server, wsi, session);
        case LWS_CALLBACK_CLOSED:
        case LWS_CALLBACK_CLIENT_CLOSED:
        // A client connection that never opens reports its failure as a disconnect, or the
        // script would wait on it for ever and its id would never come back.
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            if (connection == nullptr)
                return -1;
            // A server session belongs to libwebsockets, and is cut off so that later callbacks
            // for it find no connection. A client's session is part of the record itself and keeps
            // its pointer for the next connection with the same id.
            if (session != &connection->self)
                session->connection = nullptr;
            return OnClosed(connection);
        case LWS_CALLBACK_RECEIVE:
        case LWS_CALLBACK_CLIENT_RECEIVE:
            return connection != nullptr ? OnReceive(connection, static_cast<const uint8_t*>(in), length, lws_is_final_fragment(wsi) != 0) : 0;
        case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
            // A pong counts as a sign of life, like a message.
            if (connection != nullptr)
                connection->lastReceive = m_Clock.Now();
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE:
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            return connection != nullptr ? OnWritable(connection, wsi) : 0;
        default: return 0;
    }
}

// Binds the socket to a record and posts the connect notice. A server connection gets its id only
// now, while a client has had one since Connect. With no id or no record free, it returns -1 and
// the connection is refused.
int WebSocketHost::OnEstablished(bool server, lws* wsi, Session* session)
{
    if (session == nullptr)
        return -1;
    Connection* connection = nullptr;
    uint16_t id = 0;
    if (server)
    {
        if (TakeId(&id))
            connection = &m_Connections[id];
    }
    else
        connection = session->connection;
    AtomicNode* node = connection != nullptr ? TakeRecord(m_Incoming) : nullptr;
    if (node == nullptr)
    {
        if (server && connection != nullptr)
            GiveId(id);
        else if (!server && connection != nullptr)
        {
            // No record for the connect notice: the connection goes without the script ever
            // seeing it, and its id is free again.
            connection->wsi = nullptr;
            connection->state.store(kFree, std::memory_order_release);
            GiveId(connection->id);
            session->connection = nullptr;
        }
        // There is no socket when the call comes from EstablishWithoutSocket.
        if (wsi != nullptr)
            lws_close_reason(wsi, lws_close_status(kWebSocketCloseRefused), nullptr, 0);
        return -1;
    }
    if (server)
        session->connection = connection;
    const uint32_t now = m_Clock.Now();
    connection->wsi = wsi;
    connection->lastReceive = now;
    connection->lastSend = now;
    connection->keepAliveDue = false;
    connection->closeQueued = false;
    connection->assemblyLength = 0;
    connection->assemblyTooLong = false;
    Message& notice = *static_cast<Message*>(node->m_Data[0]);
    notice.connectionId = connection->id;
    notice.kind = kWebSocketConnectNotice;
    // Must come before the notice is queued: Receive changes kConnectedUnread to kConnected, and
    // if it ran first the connection would be left in the unread state.
    connection->state.store(kConnectedUnread, std::memory_order_release);
    m_Incoming.queue->Enqueue(node);
    Schedule(*connection);
    return 0;
}

// Takes the same path as an accepted server connection, but with a null socket. Such a connection
// uses up an id and posts events, while Service drops what is sent to it and the wheel passes over
// it.
bool WebSocketHost::EstablishWithoutSocket(uint16_t* connectionId)
{
    if (m_Connections == nullptr)
        return false;
    // The host keeps no pointer to the session: libwebsockets' per-connection data is the only
    // other place it lives.
    Session session;
    if (OnEstablished(true, nullptr, &session) != 0)
        return false;
    *connectionId = session.connection->id;
    return true;
}

void WebSocketHost::ReceivePiece(uint16_t connectionId, const uint8_t* in, size_t length, bool final)
{
    if (Connection* connection = ConnectionOf(connectionId))
        OnReceive(connection, in, length, final);
}

void WebSocketHost::CloseWithoutSocket(uint16_t connectionId)
{
    if (Connection* connection = ConnectionOf(connectionId))
        OnClosed(connection);
}

// Discards messages that were accepted but not yet written. Their records go back to the outgoing
// pool, where a limited pool needs them for further sends.
void WebSocketHost::DropSendQueue(Connection& connection)
{
    while (AtomicNode* node = connection.sendQueue->Dequeue())
    {
        FreeMessageData(*static_cast<Message*>(node->m_Data[0]));
        ReturnRecord(m_Outgoing, node);
    }
}

// Takes the connection off the wheel and queues the disconnect notice. The id stays taken until
// Receive reads that notice. It returns -1 in either case, so callers must not read the result as
// success or failure.
int WebSocketHost::NoticeDisconnect(Connection& connection)
{
    Unschedule(connection);
    connection.keepAliveDue = false;
    AtomicNode* node = TakeRecord(m_Incoming);
    // With no record there will be no event for the script to read, so the id is given back here;
    // otherwise nothing would ever return it.
    if (node == nullptr)
    {
        ReportError("No free events for disconnection events");
        connection.state.store(kFree, std::memory_order_release);
        GiveId(connection.id);
        return -1;
    }
    Message& notice = *static_cast<Message*>(node->m_Data[0]);
    notice.connectionId = connection.id;
    notice.kind = kWebSocketDisconnectNotice;
    // Stored before the notice is queued, as Receive sets kFree when it reads the notice and a
    // later store here would undo that.
    connection.state.store(kDisconnectedUnread, std::memory_order_release);
    m_Incoming.queue->Enqueue(node);
    return -1;
}

// Runs when libwebsockets reports a socket as gone, whichever side closed it.
int WebSocketHost::OnClosed(Connection* connection)
{
    connection->wsi = nullptr;
    connection->assemblyLength = 0;
    connection->assemblyTooLong = false;
    DropSendQueue(*connection);
    const uint32_t state = connection->state.load(std::memory_order_acquire);
    // OnWritable posts the notice itself before it asks for the close, so the closing callback
    // that follows must not post a second one or give the id back twice.
    if (state == kFree || state == kDisconnectedUnread)
        return 0;
    return NoticeDisconnect(*connection);
}

// Joins the pieces of a message and passes the whole to Deliver. Data is still accepted in
// kClosing, until the socket has closed.
int WebSocketHost::OnReceive(Connection* connection, const uint8_t* in, size_t length, bool final)
{
    const uint32_t state = connection->state.load(std::memory_order_acquire);
    if (state != kConnectedUnread && state != kConnected && state != kClosing)
        return 0;
    // A message that comes in one piece skips the assembly buffer. The flag is tested beside the
    // length because the length is still 0 when the buffer could not be allocated for the first
    // piece.
    if (final && connection->assemblyLength == 0 && !connection->assemblyTooLong)
    {
        Deliver(*connection, in, length);
        return 0;
    }
    // A piece of a larger message: gathered up to the largest message size and one byte more,
    // enough to tell that it is too long.
    const uint64_t total = uint64_t(connection->assemblyLength) + length;
    if (!connection->assemblyTooLong && total > m_MaxMessageSize)
        connection->assemblyTooLong = true;
    if (!connection->assemblyTooLong)
    {
        if (total > connection->assemblyCapacity)
        {
            // Doubles from 4096 and stops at the largest message size. For a total of 10000 it
            // goes 4096, 8192, 16384, and with a limit of 12000 ends at 12000. The cap still holds
            // the total, which was checked against the same limit above.
            uint32_t capacity = connection->assemblyCapacity != 0 ? connection->assemblyCapacity : 4096;
            while (capacity < total)
                capacity *= 2;
            if (capacity > m_MaxMessageSize)
                capacity = m_MaxMessageSize;
            void* grown = ReallocateMemory(connection->assembly, capacity, 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
            if (grown == nullptr)
            {
                PrintConsole("No free events for incoming message\n");
                // The old buffer is still valid and stays in place. The pieces that follow are
                // skipped, since the message would have a gap.
                connection->assemblyTooLong = true;
            }
            else
            {
                connection->assembly = static_cast<uint8_t*>(grown);
                connection->assemblyCapacity = capacity;
            }
        }
        if (!connection->assemblyTooLong)
        {
            memcpy(connection->assembly + connection->assemblyLength, in, length);
            connection->assemblyLength = uint32_t(total);
        }
    }
    else
        connection->assemblyLength = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
    if (!final)
        return 0;
    if (connection->assemblyTooLong)
        PrintConsole("Received web socket message is too long to be handled. Max message length should be <= {%d}\n", int(m_MaxMessageSize));
    else
        Deliver(*connection, connection->assembly, connection->assemblyLength);
    connection->assemblyLength = 0;
    connection->assemblyTooLong = false;
    return 0;
}

// Turns one whole message into an incoming data record. Byte 0 is the channel and the rest the
// payload. When no record or memory is free, the message is lost with only a console line.
void WebSocketHost::Deliver(Connection& connection, const uint8_t* message, size_t length)
{
    if (length == 0)
        return;
    if (length > m_MaxMessageSize)
    {
        PrintConsole("Received web socket message is too long to be handled. Max message length should be <= {%d}\n", int(m_MaxMessageSize));
        return;
    }
    // Set before the keep-alive test, so a keep-alive holds off the time-out although it is never
    // delivered.
    connection.lastReceive = m_Clock.Now();
    if (message[0] == kWebSocketKeepAlive)
        return;
    AtomicNode* node = TakeRecord(m_Incoming);
    if (node == nullptr)
    {
        PrintConsole("No free events for incoming message\n");
        return;
    }
    const uint32_t payload = uint32_t(length - 1);
    // An empty payload still gets a block of one byte, so that null can only mean a failed
    // allocation. The script receives such a message as data of length 0.
    uint8_t* block = static_cast<uint8_t*>(m_Allocator.Allocate(payload != 0 ? payload : 1, 16));
    if (block == nullptr)
    {
        PrintConsole("No free events for incoming message\n");
        ReturnRecord(m_Incoming, node);
        return;
    }
    if (payload != 0)
        memcpy(block, message + 1, payload);
    Message& record = *static_cast<Message*>(node->m_Data[0]);
    record.block = block;
    record.data = block;
    record.length = payload;
    record.channelId = message[0];
    record.connectionId = connection.id;
    record.kind = kWebSocketData;
    m_Incoming.queue->Enqueue(node);
}

// Does one thing per call, in this order: write queued messages, finish a close, or send a
// keep-alive. A close therefore waits until the send queue is empty. With 100 messages queued and
// nothing held back, the first call writes 64, the second 36, and the third closes.
int WebSocketHost::OnWritable(Connection* connection, lws* wsi)
{
    const uint32_t now = m_Clock.Now();
    // Writes until libwebsockets holds back unsent bytes (it then takes no further write until
    // they are out), a bounded number a callback so that one busy connection does not starve the
    // others.
    bool wrote = false;
    for (int count = 0; count < kWritesPerCallback; ++count)
    {
        AtomicNode* node = connection->sendQueue->Dequeue();
        if (node == nullptr)
            break;
        Message& message = *static_cast<Message*>(node->m_Data[0]);
        const int written = lws_write(wsi, message.data, message.length, LWS_WRITE_BINARY);
        // The block can go even after a partial write, because libwebsockets keeps its own copy of
        // the unsent bytes.
        FreeMessageData(message);
        ReturnRecord(m_Outgoing, node);
        if (written < 0)
            return -1;
        wrote = true;
        if (lws_partial_buffered(wsi))
            break;
    }
    if (wrote)
    {
        connection->lastSend = now;
        Schedule(*connection);
        connection->keepAliveDue = false;
        // Asks for another call even when the queue may be empty, since a pending close is only
        // handled by a call that finds nothing to write.
        lws_callback_on_writable(wsi);
        return 0;
    }
    if (connection->state.load(std::memory_order_acquire) == kClosing && connection->closeQueued)
    {
        // Closing now would cut off the end of the last message, so the close waits until
        // libwebsockets has sent it.
        if (lws_partial_buffered(wsi))
        {
            lws_callback_on_writable(wsi);
            return 0;
        }
        NoticeDisconnect(*connection);
        connection->wsi = nullptr;
        return -1;
    }
    if (connection->keepAliveDue)
    {
        Schedule(*connection);
        connection->keepAliveDue = false;
        connection->lastSend = now;
        // Written anew each time, because libwebsockets masks a client's payload in place and so
        // changes this byte.
        m_KeepAlive[LWS_PRE] = kWebSocketKeepAlive;
        if (lws_write(wsi, m_KeepAlive + LWS_PRE, 1, LWS_WRITE_BINARY) < 0)
            return -1;
    }
    return 0;
}

// Raises the stop flag and blocks until m_StopDone is signalled, so it must not be called on the
// thread that gives that signal.
void WebSocketHost::RequestStop()
{
    m_Stop.store(true, std::memory_order_release);
    m_StopDone.WaitForSignal();
}
