/*
 * Keeps the state that is the same for every transport: a list of connections, a queue of received
 * packets and a table of RPC functions. Receive polls the transport, which reports back through
 * the On* functions; these move a connection through its states and queue packets for the user. A
 * connection counts as usable only at kConnected, after the password hand-shake that
 * HandleHandshake runs on both ends. Connections are looked up by address, and pointers to them
 * last only until the list changes.
 */
#include "Runtime/Networking/Kit/Peer.h"

#include <chrono>
#include <cstring>
#include <new>
#include <random>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/StringCompressor.h"

namespace NetKit
{
namespace
{
// Unconnected pings and their answers: a prefix no connection's datagram starts with, a kind byte
// and the 64-bit time of the ping.
constexpr uint8_t kUnconnectedPrefix[3] = {0xFF, 'Q', 'K'};
constexpr uint8_t kUnconnectedPing = 'I';
constexpr uint8_t kUnconnectedPong = 'O';
// 3 prefix bytes, 1 kind byte and 8 time bytes make 12; IsUnconnectedMessage accepts exactly this
// length.
constexpr size_t kUnconnectedLength = sizeof(kUnconnectedPrefix) + 1 + 8;

// A password longer than this refuses the connection rather than making the peer keep it.
constexpr uint32_t kMaximumPasswordLength = 256;

// A packet and its bytes in one block, the bytes right after the record.
Packet* AllocatePacket(size_t length)
{
    // One allocation means one free: `data` points into this block and must never be freed by
    // itself. The record comes first, as the bytes need no alignment of their own.
    void* block = AllocateMemory(sizeof(Packet) + length, alignof(Packet), kMemNetwork);
    Packet* packet = new (block) Packet;
    packet->data = reinterpret_cast<uint8_t*>(packet + 1);
    return packet;
}

void FreePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    // The packet was built with placement new, so its destructor is called by hand before the
    // block goes back under the label it was allocated with.
    packet->~Packet();
    FreeMemory(packet, kMemNetwork);
}

void Write64(BitStream& stream, uint64_t value)
{
    stream.Write(static_cast<uint32_t>(value >> 32));
    stream.Write(static_cast<uint32_t>(value));
}

bool Read64(BitStream& stream, uint64_t& value)
{
    uint32_t high = 0;
    uint32_t low = 0;
    // Checked before either half is read, so a short stream leaves `value` untouched.
    if (stream.GetNumberOfUnreadBits() < 64)
        return false;
    stream.Read(high);
    stream.Read(low);
    value = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

void WriteAddress(BitStream& stream, const SystemAddress& address)
{
    // The address goes out as its bytes lie in memory, with no change of order; ReadAddress copies
    // them back the same way.
    stream.WriteBytes(&address.binaryAddress, sizeof(address.binaryAddress));
    stream.Write(address.port);
}

bool ReadAddress(BitStream& stream, SystemAddress& address)
{
    // 48 bits are the address and the port together.
    if (stream.GetNumberOfUnreadBits() < 48)
        return false;
    stream.ReadBytes(&address.binaryAddress, sizeof(address.binaryAddress));
    stream.Read(address.port);
    return true;
}

uint64_t RandomGuid()
{
    std::random_device device;
    const uint64_t high = device();
    const uint64_t low = device();
    // All bits set means no identity.
    const uint64_t value = (high << 32) | low;
    // A draw that happens to equal the unassigned value becomes 1, so a peer never carries the
    // GUID that stands for nobody.
    return value == kUnassignedKitGuid.g ? 1 : value;
}
}

uint64_t GetTime()
{
    using namespace std::chrono;
    // The steady clock is not moved by changes to the system's date. Its start differs between
    // machines, so only times taken from the same peer can be subtracted.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Peer::Peer()
{
    m_Guid.g = RandomGuid();
}

Peer::~Peer()
{
    // A subclass stops its transport in its own destructor; what is left here is the bookkeeping.
    Stop();
}

bool Peer::Startup(uint16_t maximumConnections, uint16_t port, const char* localAddress)
{
    if (m_Active)
        return false;
    SystemAddress bound;
    // The fields are set only after the transport has started, so a failed start leaves the peer
    // inactive and free to try again.
    if (!TransportStart(maximumConnections, port, localAddress, bound))
        return false;
    m_Active = true;
    m_InternalAddress = bound;
    m_MaximumConnections = maximumConnections;
    return true;
}

void Peer::Shutdown(uint32_t blockMilliseconds)
{
    if (!m_Active)
        return;
    // The transport stops first, while the connections are still listed; whatever it queues on the
    // way out is dropped by Stop.
    TransportStop(blockMilliseconds);
    Stop();
}

// Calls no transport function, since the destructor runs it when the subclass is already gone.
// Packets the user has taken are no longer in the queue and remain the user's to hand back. The
// GUID, the incoming password and the registered RPCs survive, so a peer started again keeps them.
void Peer::Stop()
{
    m_Active = false;
    m_InternalAddress = kUnassignedSystemAddress;
    m_Connections.clear();
    for (Packet* packet : m_Packets)
        FreePacket(packet);
    m_Packets.clear();
}

bool Peer::Connect(const char* host, uint16_t port, const char* password, int passwordLength, uint32_t attempts,
    uint32_t intervalMilliseconds)
{
    SystemAddress target;
    if (!m_Active || !target.SetFromText(host, port))
        return false;
    if (Connection* existing = FindConnection(target))
    {
        // Connecting again to a connected peer succeeds and queues ID_ALREADY_CONNECTED. An
        // attempt still under way, or one that was refused, gives false and no packet.
        if (existing->state == kConnected)
            QueueIdentifier(target, existing->guid, ID_ALREADY_CONNECTED);
        return existing->state == kConnected;
    }
    // Multiplied in 64 bits and then capped, so large arguments cannot wrap to a short timeout.
    // The defaults give 12 × 500 = 6000 ms, and 0 attempts count as one.
    const uint64_t timeout = static_cast<uint64_t>(attempts == 0 ? 1 : attempts) * intervalMilliseconds;
    // The connection is listed only after this call, so the transport must report the outcome
    // later: OnTransportConnected would find no entry if it ran inside the call.
    if (!TransportConnect(target, static_cast<uint32_t>(timeout < 0xFFFFFFFFu ? timeout : 0xFFFFFFFFu)))
        return false;
    Connection connection;
    connection.address = target;
    connection.outgoing = true;
    if (password != nullptr && passwordLength > 0)
        connection.password.assign(password, static_cast<size_t>(passwordLength));
    m_Connections.push_back(connection);
    return true;
}

void Peer::CloseConnection(const SystemAddress& target, bool sendNotification)
{
    if (FindConnection(target) == nullptr)
        return;
    // The entry goes right after the transport is told, so a later OnTransportDisconnected finds
    // nothing and the user gets no packet for a connection closed from this side.
    TransportDisconnect(target, sendNotification);
    RemoveConnection(target);
}

bool Peer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
    const SystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, orderingChannel, target, broadcast);
}

bool Peer::Send(const uint8_t* data, uint32_t length, PacketPriority, PacketReliability reliability,
    uint8_t orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (!m_Active || data == nullptr || length == 0)
        return false;
    // Channels past the last one wrap around: 33 becomes 1.
    const uint8_t channel = orderingChannel % kOrderingChannelCount;
    if (!broadcast)
    {
        const Connection* connection = FindConnection(target);
        if (connection == nullptr || connection->state != kConnected)
            return false;
        return TransportSend(target, data, length, reliability, channel);
    }
    bool sent = false;
    for (const Connection& connection : m_Connections)
    {
        if (connection.state != kConnected || connection.address == target)
            continue;
        // The send stands left of the || so that it runs for every peer; the other way round, the
        // first success would skip the rest. The result is true when at least one peer's send
        // succeeded.
        sent = TransportSend(connection.address, data, length, reliability, channel) || sent;
    }
    return sent;
}

Packet* Peer::Receive()
{
    // The transport is asked only when the packets it gave last time are taken: a poll is a system
    // call per datagram socket, not worth making per packet.
    if (m_Active && m_Packets.empty())
        TransportPoll();
    if (m_Packets.empty())
        return nullptr;
    // The oldest packet leaves first, and from here on the caller owns it.
    Packet* packet = m_Packets.front();
    m_Packets.pop_front();
    return packet;
}

void Peer::DeallocatePacket(Packet* packet)
{
    FreePacket(packet);
}

void Peer::SetIncomingPassword(const char* password, int length)
{
    if (password == nullptr || length <= 0)
        m_IncomingPassword.clear();
    else
        m_IncomingPassword.assign(password, static_cast<size_t>(length));
}

void Peer::GetConnectionList(dynamic_array<SystemAddress>& list) const
{
    list.clear();
    for (const Connection& connection : m_Connections)
        if (connection.state == kConnected)
            list.push_back(connection.address);
}

uint16_t Peer::NumberOfConnections() const
{
    return CountConnected();
}

uint16_t Peer::CountConnected() const
{
    uint16_t count = 0;
    for (const Connection& connection : m_Connections)
        if (connection.state == kConnected)
            ++count;
    return count;
}

bool Peer::IsConnected(const SystemAddress& target, bool includeInProgress, bool includeDisconnecting) const
{
    const Connection* connection = FindConnection(target);
    if (connection == nullptr)
        return false;
    // Unfinished and ending connections count only when the caller asks for them. There is no
    // default case, so a compiler that warns about unhandled enum values can point out a new
    // state.
    switch (connection->state)
    {
        case kConnected:
            return true;
        case kTransportConnecting:
        case kAwaitingRequest:
        case kAwaitingAnswer:
            return includeInProgress;
        case kRefused:
        case kDisconnecting:
            return includeDisconnecting;
    }
    return false;
}

int Peer::GetLastPing(const SystemAddress& target) const
{
    const Connection* connection = FindConnection(target);
    // The transport is asked only about connected peers; during the hand-shake the answer is -1 as
    // well.
    return connection != nullptr && connection->state == kConnected ? TransportLastRoundTrip(target) : -1;
}

int Peer::GetAveragePing(const SystemAddress& target) const
{
    const Connection* connection = FindConnection(target);
    return connection != nullptr && connection->state == kConnected ? TransportMeanRoundTrip(target) : -1;
}

SystemAddress Peer::GetExternalID(const SystemAddress& target) const
{
    const Connection* connection = FindConnection(target);
    // Only an outgoing connection learns an external address, from the server's acceptance. For
    // other targets the peer's own address is the answer.
    if (connection != nullptr && !connection->externalAddress.IsUnassigned())
        return connection->externalAddress;
    return m_InternalAddress;
}

KitGuid Peer::GetGuidFromSystemAddress(const SystemAddress& target) const
{
    const Connection* connection = FindConnection(target);
    return connection != nullptr ? connection->guid : kUnassignedKitGuid;
}

void Peer::RegisterRPC(const char* name, RPCFunction function, void* userData)
{
    if (name == nullptr || function == nullptr)
        return;
    // Names are compared by content and kept as copies, so the caller's string may go away. To
    // replace a function, unregister its name first.
    for (const RegisteredRPC& registered : m_RPCs)
        if (registered.name == name)
            return;
    m_RPCs.push_back(RegisteredRPC{name, function, userData});
}

void Peer::UnregisterRPC(const char* name)
{
    for (size_t i = 0; i < m_RPCs.size(); ++i)
    {
        if (m_RPCs[i].name == name)
        {
            // RegisterRPC keeps names unique, so the first match is the only one.
            m_RPCs.erase(m_RPCs.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

bool Peer::RPC(const char* name, const uint8_t* bits, uint32_t bitCount, PacketPriority priority,
    PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& target, bool broadcast,
    const uint64_t* timestamp)
{
    if (name == nullptr || (bits == nullptr && bitCount != 0))
        return false;
    if (m_RPCStream == nullptr)
        m_RPCStream = std::make_unique<BitStream>();
    BitStream& stream = *m_RPCStream;
    // The stream still holds the previous call, which would otherwise be sent again in front of
    // this one.
    stream.Reset();
    WriteRPCMessage(stream, name, bits, bitCount, timestamp != nullptr ? *timestamp : GetTime());
    return Send(stream, priority, reliability, orderingChannel, target, broadcast);
}

// The layout is the timestamp identifier, the 64-bit time, ID_RPC, the encoded name, the
// compressed bit count and then the bits. HandleRPCPacket reads them in this order, so a change
// here needs the same change there.
void Peer::WriteRPCMessage(BitStream& stream, const char* name, const uint8_t* bits, uint32_t bitCount, uint64_t timestamp)
{
    stream.Write(static_cast<uint8_t>(ID_TIMESTAMP));
    Write64(stream, timestamp);
    stream.Write(static_cast<uint8_t>(ID_RPC));
    StringCompressor::EncodeString(name, strlen(name), stream);
    stream.WriteCompressed(bitCount);
    if (bitCount != 0)
        stream.WriteBits(bits, bitCount, false);
}

bool Peer::HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender, core::string& error)
{
    BitStream stream;
    // Null data is read as an empty packet, which the first read below reports as an error.
    stream.ReadInPlace(data, data != nullptr ? length : 0);
    uint8_t identifier = 0;
    uint64_t timestamp = 0;
    if (!stream.Read(identifier))
    {
        error = "Empty RPC packet";
        return false;
    }
    // The timestamp is optional: a packet that starts with ID_RPC itself is run with a remote time
    // of 0.
    if (identifier == ID_TIMESTAMP)
    {
        if (!Read64(stream, timestamp) || !stream.Read(identifier))
        {
            error = "RPC packet cut short in its timestamp";
            return false;
        }
    }
    if (identifier != ID_RPC)
    {
        error = FormatString("Packet %d is no RPC", identifier);
        return false;
    }
    core::string name;
    uint32_t bitCount = 0;
    if (!StringCompressor::DecodeString(name, stream) || !stream.ReadCompressed(bitCount))
    {
        error = "RPC packet cut short in its name";
        return false;
    }
    // The count comes from the sender, so it is held against what the packet really contains
    // before it sizes a buffer. A claim of 100 bits with 40 left is refused.
    if (bitCount > stream.GetNumberOfUnreadBits())
    {
        error = FormatString("RPC %s claims %u parameter bits but %u remain", name.c_str(), bitCount,
            stream.GetNumberOfUnreadBits());
        return false;
    }
    // Parameters of the usual size are read into the stack; larger ones into a block of their own.
    uint8_t local[256];
    std::vector<uint8_t> large;
    // Rounded up to whole bytes plus one spare: 12 bits give 2 + 1 = 3. The buffer is zeroed
    // below, so a zero byte follows the parameters. Up to 2040 bits (255 + 1 bytes) fit in
    // `local`; 2041 need 257 and go to `large`.
    const size_t parameterBytes = (static_cast<size_t>(bitCount) + 7) / 8 + 1;
    uint8_t* parameters = local;
    if (parameterBytes > sizeof(local))
    {
        large.resize(parameterBytes);
        parameters = large.data();
    }
    memset(parameters, 0, parameterBytes);
    if (bitCount != 0)
        stream.ReadBits(parameters, bitCount, false);
    for (const RegisteredRPC& registered : m_RPCs)
    {
        if (registered.name != name.c_str())
            continue;
        RPCParameters call;
        call.functionName = registered.name.c_str();
        // `input` points into this call's buffer and `functionName` into the table entry, so the
        // function must copy what it wants to keep.
        call.input = parameters;
        call.numberOfBitsOfData = bitCount;
        call.sender = sender;
        call.remoteTimestamp = timestamp;
        call.userData = registered.userData;
        registered.function(&call);
        // Returning at once matters: the function may have changed m_RPCs, and the loop must not
        // step on through it.
        return true;
    }
    error = FormatString("Unregistered RPC %s", name.c_str());
    return false;
}

bool Peer::Ping(const char* host, uint16_t port)
{
    SystemAddress target;
    if (!m_Active || !target.SetFromText(host, port))
        return false;
    uint8_t message[kUnconnectedLength];
    memcpy(message, kUnconnectedPrefix, sizeof(kUnconnectedPrefix));
    message[sizeof(kUnconnectedPrefix)] = kUnconnectedPing;
    const uint64_t now = GetTime();
    // The most significant byte goes first: i = 0 shifts by 56, i = 7 by 0.
    for (int i = 0; i < 8; ++i)
        message[sizeof(kUnconnectedPrefix) + 1 + i] = static_cast<uint8_t>(now >> (56 - 8 * i));
    return TransportSendUnconnected(target, message, sizeof(message));
}

bool Peer::IsUnconnectedMessage(const uint8_t* data, size_t length)
{
    // The length is compared before the prefix and the kind byte are read, so a shorter datagram
    // is never read past its end.
    return data != nullptr && length == kUnconnectedLength && memcmp(data, kUnconnectedPrefix, sizeof(kUnconnectedPrefix)) == 0 &&
        (data[sizeof(kUnconnectedPrefix)] == kUnconnectedPing || data[sizeof(kUnconnectedPrefix)] == kUnconnectedPong);
}

void Peer::OnUnconnectedData(const SystemAddress& remote, const uint8_t* data, size_t length)
{
    if (!IsUnconnectedMessage(data, length))
        return;
    const uint8_t* time = data + sizeof(kUnconnectedPrefix) + 1;
    if (data[sizeof(kUnconnectedPrefix)] == kUnconnectedPing)
    {
        uint8_t answer[kUnconnectedLength];
        // The answer is the ping with only its kind byte changed. The time returns as the asker
        // wrote it, so the asker can subtract it from its own clock.
        memcpy(answer, data, length);
        answer[sizeof(kUnconnectedPrefix)] = kUnconnectedPong;
        TransportSendUnconnected(remote, answer, sizeof(answer));
        return;
    }
    // A pong becomes a 9-byte packet and is not answered, so two peers cannot bounce messages
    // forever. No connection is involved, hence the unassigned GUID.
    uint8_t pong[1 + 8];
    pong[0] = ID_PONG;
    memcpy(pong + 1, time, 8);
    QueuePacket(remote, kUnassignedKitGuid, pong, sizeof(pong));
}

void Peer::OnTransportConnected(const SystemAddress& remote, bool outgoing)
{
    // The accepting end only waits: the connecting end speaks first, and until its request arrives
    // the user hears nothing of this connection.
    if (!outgoing)
    {
        Connection connection;
        connection.address = remote;
        connection.state = kAwaitingRequest;
        m_Connections.push_back(connection);
        return;
    }
    Connection* connection = FindConnection(remote);
    if (connection == nullptr || connection->state != kTransportConnecting)
        return;
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_CONNECTION_REQUEST));
    Write64(request, m_Guid.g);
    request.Write(static_cast<uint32_t>(connection->password.size()));
    request.WriteBytes(connection->password.data(), connection->password.size());
    // The state changes before the send, so an answer that arrived during the call would already
    // find the connection waiting for it.
    connection->state = kAwaitingAnswer;
    TransportSend(remote, request.GetData(), request.GetNumberOfBytesUsed(), RELIABLE_ORDERED, 0);
}

void Peer::OnTransportConnectFailed(const SystemAddress& remote)
{
    Connection* connection = FindConnection(remote);
    if (connection == nullptr || !connection->outgoing)
        return;
    RemoveConnection(remote);
    QueueIdentifier(remote, kUnassignedKitGuid, ID_CONNECTION_ATTEMPT_FAILED);
}

void Peer::OnTransportData(const SystemAddress& remote, const uint8_t* data, size_t length)
{
    Connection* connection = FindConnection(remote);
    // Empty data is dropped here, which is what allows reading data[0] below.
    if (connection == nullptr || data == nullptr || length == 0)
        return;
    switch (connection->state)
    {
        case kAwaitingRequest:
        case kAwaitingAnswer:
            HandleHandshake(*connection, data, length);
            return;
        case kConnected:
            // Identifiers that a peer makes itself are dropped when they come as data, so a remote
            // cannot fake a connection event to the user.
            if (!IsPeerMadeIdentifier(data[0]))
                QueuePacket(remote, connection->guid, data, length);
            return;
        case kTransportConnecting:
        case kRefused:
        case kDisconnecting:
            return;
    }
}

// One message settles each side. The accepting end (kAwaitingRequest) checks the request and
// answers; the connecting end (kAwaitingAnswer) takes that answer. `connection` refers into
// m_Connections and is void once an entry is added or removed.
void Peer::HandleHandshake(Connection& connection, const uint8_t* data, size_t length)
{
    BitStream stream(data, length);
    uint8_t identifier = 0;
    stream.Read(identifier);
    if (connection.state == kAwaitingRequest)
    {
        uint64_t guid = 0;
        uint32_t passwordLength = 0;
        // The limit of 256 is tested before the multiplication, so `passwordLength * 8` is at most
        // 2048 and cannot wrap.
        if (identifier != ID_CONNECTION_REQUEST || !Read64(stream, guid) || !stream.Read(passwordLength) ||
            passwordLength > kMaximumPasswordLength || passwordLength * 8 > stream.GetNumberOfUnreadBits())
        {
            // Not one of ours: cut it without a word.
            const SystemAddress address = connection.address;
            // RemoveConnection erases the entry `connection` refers to, so both calls get a copy
            // of the address and nothing may use `connection` afterwards.
            TransportDisconnect(address, false);
            RemoveConnection(address);
            return;
        }
        std::string password(passwordLength, '\0');
        stream.ReadBytes(password.data(), passwordLength);
        connection.guid.g = guid;
        // 0 means accepted. The password is judged before the room, so a wrong one on a full peer
        // yields ID_INVALID_PASSWORD. This connection is not yet counted: with a maximum of 2 and
        // one connected, 1 >= 2 is false and it gets in. A maximum of 0, the initial value, admits
        // nobody.
        uint8_t refusal = 0;
        if (password.size() != m_IncomingPassword.size() ||
            memcmp(password.data(), m_IncomingPassword.c_str(), password.size()) != 0)
            refusal = ID_INVALID_PASSWORD;
        else if (CountConnected() >= m_MaximumIncoming)
            refusal = ID_NO_FREE_INCOMING_CONNECTIONS;
        if (refusal != 0)
        {
            // The entry stays listed as kRefused until the transport reports the end, and
            // OnTransportDisconnected then removes it without a packet. Disconnecting with notice
            // lets the refusal byte arrive first.
            connection.state = kRefused;
            TransportSend(connection.address, &refusal, 1, RELIABLE_ORDERED, 0);
            TransportDisconnect(connection.address, true);
            return;
        }
        BitStream accepted;
        accepted.Write(static_cast<uint8_t>(ID_CONNECTION_REQUEST_ACCEPTED));
        Write64(accepted, m_Guid.g);
        // The address this end sees the remote at, which the remote keeps and returns from
        // GetExternalID.
        WriteAddress(accepted, connection.address);
        connection.state = kConnected;
        TransportSend(connection.address, accepted.GetData(), accepted.GetNumberOfBytesUsed(), RELIABLE_ORDERED, 0);
        QueueIdentifier(connection.address, connection.guid, ID_NEW_INCOMING_CONNECTION);
        return;
    }
    // The client's side: the server's answer.
    switch (identifier)
    {
        case ID_CONNECTION_REQUEST_ACCEPTED:
        {
            uint64_t guid = 0;
            SystemAddress external;
            // Read into locals first, so an acceptance cut short changes nothing and the
            // connection goes on waiting.
            if (!Read64(stream, guid) || !ReadAddress(stream, external))
                return;
            connection.guid.g = guid;
            connection.externalAddress = external;
            connection.state = kConnected;
            QueueIdentifier(connection.address, connection.guid, ID_CONNECTION_REQUEST_ACCEPTED);
            return;
        }
        case ID_INVALID_PASSWORD:
        case ID_NO_FREE_INCOMING_CONNECTIONS:
        case ID_CONNECTION_BANNED:
            // With this state the disconnection that follows adds no ID_CONNECTION_ATTEMPT_FAILED,
            // so the user hears just the reason for the refusal.
            connection.state = kRefused;
            QueueIdentifier(connection.address, kUnassignedKitGuid, identifier);
            return;
        default:
            return;
    }
}

void Peer::OnTransportDisconnected(const SystemAddress& remote, bool notified)
{
    Connection* connection = FindConnection(remote);
    if (connection == nullptr)
        return;
    // Copied out because RemoveConnection invalidates the pointer. The state then picks the
    // packet: a connected peer was lost or said goodbye, an unfinished outgoing attempt failed,
    // and an incoming one that never finished its hand-shake ends silently.
    const ConnectionState state = connection->state;
    const KitGuid guid = connection->guid;
    const bool outgoing = connection->outgoing;
    RemoveConnection(remote);
    if (state == kConnected)
        QueueIdentifier(remote, guid, notified ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST);
    else if (outgoing && (state == kAwaitingAnswer || state == kTransportConnecting))
        QueueIdentifier(remote, kUnassignedKitGuid, ID_CONNECTION_ATTEMPT_FAILED);
}

Peer::Connection* Peer::FindConnection(const SystemAddress& address)
{
    // A linear search; the pointer it returns is good only until m_Connections grows or shrinks.
    for (Connection& connection : m_Connections)
        if (connection.address == address)
            return &connection;
    return nullptr;
}

const Peer::Connection* Peer::FindConnection(const SystemAddress& address) const
{
    for (const Connection& connection : m_Connections)
        if (connection.address == address)
            return &connection;
    return nullptr;
}

void Peer::RemoveConnection(const SystemAddress& address)
{
    for (size_t i = 0; i < m_Connections.size(); ++i)
    {
        if (m_Connections[i].address == address)
        {
            // Erasing keeps the order of the rest, which GetConnectionList passes on.
            m_Connections.erase(m_Connections.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void Peer::QueuePacket(const SystemAddress& sender, const KitGuid& guid, const uint8_t* data, size_t length)
{
    // The bytes are copied, so the caller's buffer may be reused at once; QueueIdentifier relies
    // on this when it passes the address of its own parameter.
    Packet* packet = AllocatePacket(length);
    if (length != 0)
        memcpy(packet->data, data, length);
    packet->systemAddress = sender;
    packet->guid = guid;
    packet->length = static_cast<uint32_t>(length);
    packet->bitSize = static_cast<uint32_t>(length * 8);
    m_Packets.push_back(packet);
}

void Peer::QueueIdentifier(const SystemAddress& sender, const KitGuid& guid, uint8_t identifier)
{
    QueuePacket(sender, guid, &identifier, 1);
}
}
