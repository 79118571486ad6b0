#pragma once
// The byte layouts of the transport's datagram headers and system packets: builders that fill a
// caller's buffer and parsers that check a received datagram's length before they read a field.
// Offsets count after the relay prefix, which the caller writes or strips. Every multi-byte
// field is big-endian unless its field says otherwise. Any thread.
#include <cstddef>
#include <cstdint>

constexpr size_t kUserPacketHeaderSize = 6;
constexpr size_t kSystemPacketHeaderSize = 11;
constexpr size_t kRelayPrefixSize = 4;
constexpr size_t kConnectRequestSize = 19;
constexpr size_t kRelayedConnectRequestSize = 31;
constexpr size_t kDisconnectSize = 16;
constexpr size_t kPingSize = 27;
constexpr size_t kRelayConnectRequestSize = 27;
constexpr size_t kRelayConnectResponseSize = 10;
constexpr size_t kRelayHostDroppedSize = 11;
constexpr size_t kRelaySlotPacketSize = 5;
constexpr size_t kBroadcastCredentialsSize = 36;
constexpr size_t kBroadcastHeaderSize = 49;

enum SystemPacketType : uint8_t
{
    kSystemConnectRequest = 1,
    kSystemRelayedConnectRequest = 2,
    kSystemDisconnect = 3,
    kSystemPing = 4,
    kSystemRelayConnect = 5,
    /// From the relay: a registration ended; to the relay: unregister.
    kSystemRelayHostDropped = 6,
    kSystemRelayKeepAlive = 7,
    kSystemBroadcastDiscovery = 9,
};

/// Reasons a disconnect carries.
enum DisconnectReason : uint8_t
{
    kDisconnectNormal = 0,
    kDisconnectNoFreeSlot = 4,
    kDisconnectVersionMismatch = 9,
    kDisconnectConfigurationMismatch = 10,
};

/// What the first bytes of a datagram make of it.
enum DatagramKind : uint8_t
{
    /// Shorter than the 6-byte header: dropped.
    kDatagramTooShort,
    kDatagramUser,
    kDatagramSystem,
};

/// Kind of a received datagram (after the relay prefix, which received packets never carry).
DatagramKind ClassifyDatagram(const uint8_t* data, size_t length);

/// The 6-byte header of a user packet.
struct UserPacketHeader
{
    /// The receiver's connection id, never 0.
    uint16_t receiverConnectionId = 0;
    uint16_t packetId = 0;
    uint16_t senderSession = 0;
};

void WriteUserPacketHeader(uint8_t* out, const UserPacketHeader& header);
/// False for a datagram shorter than the header or one whose first field is 0 (a system packet).
bool ReadUserPacketHeader(const uint8_t* data, size_t length, UserPacketHeader* header);

/// The 11-byte header of system packet types 1 to 4.
struct SystemPacketHeader
{
    uint8_t type = 0;
    uint16_t packetId = 0;
    /// 0 in a refusal sent before a connection exists.
    uint16_t senderSession = 0;
    uint16_t senderConnectionId = 0;
    /// 0 while the sender does not know it.
    uint16_t receiverConnectionId = 0;
};

struct ConnectRequestPacket
{
    SystemPacketHeader header;
    /// The revision the request announces (read back: the one its version bytes name).
    uint32_t revision = 2;
    /// The four hash bytes as they travel.
    uint8_t configHashBytes[4] = {};
    /// Type 2 only.
    uint16_t senderRelaySlot = 0;
    uint16_t peerRelaySlot = 0;
    uint64_t networkId = 0;
};

/// Writes a connect request of the header's type (1, or 2 through a relay) for the revision, the
/// hash value in the revision's byte order; the bytes written, or 0 when `capacity` is too small.
size_t WriteConnectRequest(uint8_t* out, size_t capacity, const ConnectRequestPacket& packet, uint32_t configHash);
/// Parses a connect request of type 1 or 2; false when the datagram is shorter than its type needs.
bool ReadConnectRequest(const uint8_t* data, size_t length, ConnectRequestPacket* packet);
/// Whether a connect request's hash bytes name the local hash: a current peer sends them
/// big-endian; an older one in either order.
bool ConnectRequestHashMatches(const ConnectRequestPacket& packet, uint32_t localHash);

struct DisconnectPacket
{
    SystemPacketHeader header;
    /// The sender's revision; a revision the transport does not know sends version 0.
    uint32_t revision = 2;
    uint8_t reason = kDisconnectNormal;
};

size_t WriteDisconnect(uint8_t* out, size_t capacity, const DisconnectPacket& packet);
bool ReadDisconnect(const uint8_t* data, size_t length, DisconnectPacket* packet);

struct PingPacket
{
    SystemPacketHeader header;
    uint32_t sendTime = 0;
    /// The send time of the newest ping the sender received on this connection; 0 before one.
    uint32_t echoedTime = 0;
    /// Milliseconds between the receipt of that ping and this send.
    uint32_t holdingDelay = 0;
    uint8_t overflowLossPercent = 0;
    uint8_t networkLossPercent = 0;
    /// The receiver's session as the sender knows it; it travels least significant byte first.
    uint16_t receiverSession = 0;
};

size_t WritePing(uint8_t* out, size_t capacity, const PingPacket& packet);
bool ReadPing(const uint8_t* data, size_t length, PingPacket* packet);

/// Type 5 to the relay: a host registration (connection id 0) or a connection through it.
struct RelayConnectRequestPacket
{
    uint64_t networkId = 0;
    uint64_t sourceId = 0;
    uint16_t nodeId = 0;
    uint16_t senderConnectionId = 0;
};

size_t WriteRelayConnectRequest(uint8_t* out, size_t capacity, const RelayConnectRequestPacket& packet);
bool ReadRelayConnectRequest(const uint8_t* data, size_t length, RelayConnectRequestPacket* packet);

/// Type 5 from the relay, exactly 10 bytes.
struct RelayConnectResponsePacket
{
    uint8_t errorCode = 0;
    /// 0: the answer to the host registration.
    uint16_t connectionId = 0;
    uint16_t slotA = 0;
    uint16_t slotB = 0;
};

size_t WriteRelayConnectResponse(uint8_t* out, size_t capacity, const RelayConnectResponsePacket& packet);
/// False for any length but 10: the relay's answers have one size.
bool ReadRelayConnectResponse(const uint8_t* data, size_t length, RelayConnectResponsePacket* packet);

/// Type 6 from the relay, exactly 11 bytes: the network id of the registration it ended.
size_t WriteRelayHostDropped(uint8_t* out, size_t capacity, uint64_t networkId);
bool ReadRelayHostDropped(const uint8_t* data, size_t length, uint64_t* networkId);

/// Types 6 (unregister) and 7 (keep-alive) to the relay: the host's relay slot.
size_t WriteRelaySlotPacket(uint8_t* out, size_t capacity, uint8_t type, uint16_t relaySlot);
bool ReadRelaySlotPacket(const uint8_t* data, size_t length, uint8_t* type, uint16_t* relaySlot);

/// Writes the relay prefix: the sender's relay slot, then the peer's.
void WriteRelayPrefix(uint8_t* out, uint16_t ownSlot, uint16_t peerSlot);

/// Type 9: a broadcast-discovery announcement.
struct BroadcastAnnouncement
{
    uint16_t port = 0;
    /// The broadcast key followed by 32 zero bytes.
    uint8_t credentials[kBroadcastCredentialsSize] = {};
    uint32_t version = 0;
    uint32_t subversion = 0;
    /// Borrowed from the datagram when parsed.
    const uint8_t* payload = nullptr;
    size_t payloadLength = 0;
};

/// The credentials block of a broadcast key: the key big-endian, then 32 zero bytes.
void MakeBroadcastCredentials(uint32_t key, uint8_t (&credentials)[kBroadcastCredentialsSize]);
size_t WriteBroadcastAnnouncement(uint8_t* out, size_t capacity, const BroadcastAnnouncement& packet);
/// False for 48 bytes or fewer; the payload points into `data`.
bool ReadBroadcastAnnouncement(const uint8_t* data, size_t length, BroadcastAnnouncement* packet);
