/*
 * Packs and unpacks the transport's datagrams at fixed byte offsets. The first two bytes divide
 * them: zero marks a system packet with its type in byte 2, anything else is a user packet
 * addressed to that connection. The packet writers that take a capacity return the bytes written,
 * or 0 when the packet does not fit; the readers check the input before they fill the output. Byte
 * order differs between fields, so a change to a writer needs the same change in its reader.
 */
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

#include <cstring>

#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/WireBytes.h"

namespace
{
// Fills 11 bytes: the two zero bytes, the type, then four 16-bit fields at offsets 3, 5, 7 and 9.
// There is no size check here, so callers test their capacity first.
void TransportWriteSystemHeader(uint8_t* out, const SystemPacketHeader& header)
{
    StoreBigEndian16(out, 0);
    out[2] = header.type;
    StoreBigEndian16(out + 3, header.packetId);
    StoreBigEndian16(out + 5, header.senderSession);
    StoreBigEndian16(out + 7, header.senderConnectionId);
    StoreBigEndian16(out + 9, header.receiverConnectionId);
}

// Callers have checked that the datagram holds the 11 bytes.
void TransportReadSystemHeader(const uint8_t* data, SystemPacketHeader* header)
{
    header->type = data[2];
    header->packetId = LoadBigEndian16(data + 3);
    header->senderSession = LoadBigEndian16(data + 5);
    header->senderConnectionId = LoadBigEndian16(data + 7);
    header->receiverConnectionId = LoadBigEndian16(data + 9);
}

// The length test must stand before the byte reads, and minimum must be at least 3 for them to
// stay inside the datagram. Longer datagrams pass, so trailing bytes are tolerated.
bool TransportIsSystemPacketOfType(const uint8_t* data, size_t length, size_t minimum, uint8_t type)
{
    return data != nullptr && length >= minimum && LoadBigEndian16(data) == 0 && data[2] == type;
}
}

DatagramKind ClassifyDatagram(const uint8_t* data, size_t length)
{
    if (data == nullptr || length < kUserPacketHeaderSize)
        return kDatagramTooShort;
    // Leading bytes 0, 5 mean a user packet for connection 5; 0, 0 mean a system packet.
    return LoadBigEndian16(data) != 0 ? kDatagramUser : kDatagramSystem;
}

// The caller provides room for 6 bytes. The receiver's connection id must not be 0, or the other
// side would classify the datagram as a system packet.
void WriteUserPacketHeader(uint8_t* out, const UserPacketHeader& header)
{
    StoreBigEndian16(out, header.receiverConnectionId);
    StoreBigEndian16(out + 2, header.packetId);
    StoreBigEndian16(out + 4, header.senderSession);
}

bool ReadUserPacketHeader(const uint8_t* data, size_t length, UserPacketHeader* header)
{
    if (ClassifyDatagram(data, length) != kDatagramUser)
        return false;
    header->receiverConnectionId = LoadBigEndian16(data);
    header->packetId = LoadBigEndian16(data + 2);
    header->senderSession = LoadBigEndian16(data + 4);
    return true;
}

size_t WriteConnectRequest(uint8_t* out, size_t capacity, const ConnectRequestPacket& packet, uint32_t configHash)
{
    // Only the relayed type gets the longer layout; any other type is written as given with the
    // short one.
    const bool relayed = packet.header.type == kSystemRelayedConnectRequest;
    const size_t size = relayed ? kRelayedConnectRequestSize : kConnectRequestSize;
    if (out == nullptr || capacity < size)
        return 0;
    TransportWriteSystemHeader(out, packet.header);
    // A current sender writes its version bytes in memory order and its hash big-endian; an older
    // one wrote the version number big-endian and the hash in its own (little-endian) order.
    if (packet.revision == kProtocolRevision0)
    {
        // For a hash of 0x11223344 this branch sends version bytes 0, 1, 0, 1 and hash bytes 44 33
        // 22 11 in hex; the other branch, for revision 2, sends 1, 0, 3, 0 and 11 22 33 44.
        StoreBigEndian32(out + 11, kLibraryVersionRevision0);
        StoreLittleEndian32(out + 15, configHash);
    }
    else
    {
        // A revision without a known version goes out as version 0, which the reader reports as
        // unknown.
        StoreLittleEndian32(out + 11, GetLibraryVersion(packet.revision));
        StoreBigEndian32(out + 15, configHash);
    }
    if (relayed)
    {
        StoreBigEndian16(out + 19, packet.senderRelaySlot);
        StoreBigEndian16(out + 21, packet.peerRelaySlot);
        StoreLittleEndian64(out + 23, packet.networkId);
    }
    return size;
}

bool ReadConnectRequest(const uint8_t* data, size_t length, ConnectRequestPacket* packet)
{
    if (data == nullptr || length < kConnectRequestSize || LoadBigEndian16(data) != 0)
        return false;
    const uint8_t type = data[2];
    if (type != kSystemConnectRequest && type != kSystemRelayedConnectRequest)
        return false;
    // The first length test covers only the short layout; the relay fields read below reach up to
    // byte 30.
    if (type == kSystemRelayedConnectRequest && length < kRelayedConnectRequestSize)
        return false;
    TransportReadSystemHeader(data, &packet->header);
    // An unknown version does not fail the read: the caller gets kProtocolRevisionUnknown and has
    // to decide what to do with it.
    packet->revision = ReadLibraryVersionRevision(data + 11);
    // Kept as raw bytes because their order depends on the sender; ConnectRequestHashMatches
    // interprets them.
    memcpy(packet->configHashBytes, data + 15, 4);
    // A direct request carries no relay fields, so they are cleared and a reused packet keeps none
    // of its old values.
    packet->senderRelaySlot = 0;
    packet->peerRelaySlot = 0;
    packet->networkId = 0;
    if (type == kSystemRelayedConnectRequest)
    {
        packet->senderRelaySlot = LoadBigEndian16(data + 19);
        packet->peerRelaySlot = LoadBigEndian16(data + 21);
        packet->networkId = LoadLittleEndian64(data + 23);
    }
    return true;
}

bool ConnectRequestHashMatches(const ConnectRequestPacket& packet, uint32_t localHash)
{
    // Big-endian is accepted from every revision, little-endian from revision 0 alone. With a
    // local hash of 0x11223344, the bytes 44 33 22 11 match for revision 0 and fail for revision
    // 2.
    if (LoadBigEndian32(packet.configHashBytes) == localHash)
        return true;
    return packet.revision == kProtocolRevision0 && LoadLittleEndian32(packet.configHashBytes) == localHash;
}

size_t WriteDisconnect(uint8_t* out, size_t capacity, const DisconnectPacket& packet)
{
    if (out == nullptr || capacity < kDisconnectSize)
        return 0;
    // Works on a copy, so the type and a packet id of 0 are set whatever the caller left in the
    // header.
    SystemPacketHeader header = packet.header;
    header.type = kSystemDisconnect;
    header.packetId = 0;
    TransportWriteSystemHeader(out, header);
    // Big-endian for every revision, unlike in a connect request: revision 2 goes out as 0, 3, 0,
    // 1. ReadDisconnect still recognises it, because ReadLibraryVersionRevision tries the swapped
    // order too.
    StoreBigEndian32(out + 11, GetLibraryVersion(packet.revision));
    out[15] = packet.reason;
    return kDisconnectSize;
}

bool ReadDisconnect(const uint8_t* data, size_t length, DisconnectPacket* packet)
{
    if (!TransportIsSystemPacketOfType(data, length, kDisconnectSize, kSystemDisconnect))
        return false;
    TransportReadSystemHeader(data, &packet->header);
    packet->revision = ReadLibraryVersionRevision(data + 11);
    packet->reason = data[15];
    return true;
}

size_t WritePing(uint8_t* out, size_t capacity, const PingPacket& packet)
{
    if (out == nullptr || capacity < kPingSize)
        return 0;
    SystemPacketHeader header = packet.header;
    header.type = kSystemPing;
    // Only the type is forced here; unlike in a disconnect, the caller's packet id is sent.
    TransportWriteSystemHeader(out, header);
    StoreBigEndian32(out + 11, packet.sendTime);
    StoreBigEndian32(out + 15, packet.echoedTime);
    StoreBigEndian32(out + 19, packet.holdingDelay);
    out[23] = packet.overflowLossPercent;
    out[24] = packet.networkLossPercent;
    // The one little-endian field of a ping: session 0x1234 goes out as 34 12 in hex, and ReadPing
    // loads it the same way.
    StoreLittleEndian16(out + 25, packet.receiverSession);
    return kPingSize;
}

bool ReadPing(const uint8_t* data, size_t length, PingPacket* packet)
{
    if (!TransportIsSystemPacketOfType(data, length, kPingSize, kSystemPing))
        return false;
    TransportReadSystemHeader(data, &packet->header);
    packet->sendTime = LoadBigEndian32(data + 11);
    packet->echoedTime = LoadBigEndian32(data + 15);
    packet->holdingDelay = LoadBigEndian32(data + 19);
    packet->overflowLossPercent = data[23];
    packet->networkLossPercent = data[24];
    packet->receiverSession = LoadLittleEndian16(data + 25);
    return true;
}

// Shares only the zero bytes and the type with the other system packets; from byte 3 on the layout
// is its own, with 64-bit ids little-endian and 16-bit ones big-endian.
size_t WriteRelayConnectRequest(uint8_t* out, size_t capacity, const RelayConnectRequestPacket& packet)
{
    if (out == nullptr || capacity < kRelayConnectRequestSize)
        return 0;
    StoreBigEndian16(out, 0);
    out[2] = kSystemRelayConnect;
    // The relay protocol's own version bytes.
    out[3] = 0;
    out[4] = 1;
    out[5] = 1;
    out[6] = 0;
    StoreLittleEndian64(out + 7, packet.networkId);
    StoreLittleEndian64(out + 15, packet.sourceId);
    StoreBigEndian16(out + 23, packet.nodeId);
    StoreBigEndian16(out + 25, packet.senderConnectionId);
    return kRelayConnectRequestSize;
}

bool ReadRelayConnectRequest(const uint8_t* data, size_t length, RelayConnectRequestPacket* packet)
{
    // The length must match exactly, since the relay's response has the same type and only its
    // size tells the two apart.
    if (data == nullptr || length != kRelayConnectRequestSize || LoadBigEndian16(data) != 0 || data[2] != kSystemRelayConnect)
        return false;
    packet->networkId = LoadLittleEndian64(data + 7);
    packet->sourceId = LoadLittleEndian64(data + 15);
    packet->nodeId = LoadBigEndian16(data + 23);
    packet->senderConnectionId = LoadBigEndian16(data + 25);
    return true;
}

size_t WriteRelayConnectResponse(uint8_t* out, size_t capacity, const RelayConnectResponsePacket& packet)
{
    if (out == nullptr || capacity < kRelayConnectResponseSize)
        return 0;
    StoreBigEndian16(out, 0);
    out[2] = kSystemRelayConnect;
    out[3] = packet.errorCode;
    StoreBigEndian16(out + 4, packet.connectionId);
    StoreBigEndian16(out + 6, packet.slotA);
    StoreBigEndian16(out + 8, packet.slotB);
    return kRelayConnectResponseSize;
}

bool ReadRelayConnectResponse(const uint8_t* data, size_t length, RelayConnectResponsePacket* packet)
{
    // The same exact test from the other side: a request of this type has a different length and
    // is refused before its version bytes could be taken for an error code.
    if (data == nullptr || length != kRelayConnectResponseSize || LoadBigEndian16(data) != 0 || data[2] != kSystemRelayConnect)
        return false;
    packet->errorCode = data[3];
    packet->connectionId = LoadBigEndian16(data + 4);
    packet->slotA = LoadBigEndian16(data + 6);
    packet->slotB = LoadBigEndian16(data + 8);
    return true;
}

size_t WriteRelayHostDropped(uint8_t* out, size_t capacity, uint64_t networkId)
{
    if (out == nullptr || capacity < kRelayHostDroppedSize)
        return 0;
    StoreBigEndian16(out, 0);
    out[2] = kSystemRelayHostDropped;
    StoreLittleEndian64(out + 3, networkId);
    return kRelayHostDroppedSize;
}

bool ReadRelayHostDropped(const uint8_t* data, size_t length, uint64_t* networkId)
{
    // A slot packet may carry this same type with a 16-bit slot in place of the 64-bit network id,
    // so the exact length decides which reader accepts it.
    if (data == nullptr || length != kRelayHostDroppedSize || LoadBigEndian16(data) != 0 || data[2] != kSystemRelayHostDropped)
        return false;
    *networkId = LoadLittleEndian64(data + 3);
    return true;
}

size_t WriteRelaySlotPacket(uint8_t* out, size_t capacity, uint8_t type, uint16_t relaySlot)
{
    if (out == nullptr || capacity < kRelaySlotPacketSize)
        return 0;
    StoreBigEndian16(out, 0);
    // The type is written unchecked, but ReadRelaySlotPacket accepts only kSystemRelayHostDropped
    // and kSystemRelayKeepAlive.
    out[2] = type;
    StoreBigEndian16(out + 3, relaySlot);
    return kRelaySlotPacketSize;
}

bool ReadRelaySlotPacket(const uint8_t* data, size_t length, uint8_t* type, uint16_t* relaySlot)
{
    if (data == nullptr || length != kRelaySlotPacketSize || LoadBigEndian16(data) != 0)
        return false;
    if (data[2] != kSystemRelayHostDropped && data[2] != kSystemRelayKeepAlive)
        return false;
    *type = data[2];
    *relaySlot = LoadBigEndian16(data + 3);
    return true;
}

// Writes 4 bytes without a size check, the sender's slot first, in the same order as the slots of
// a relayed connect request.
void WriteRelayPrefix(uint8_t* out, uint16_t ownSlot, uint16_t peerSlot)
{
    StoreBigEndian16(out, ownSlot);
    StoreBigEndian16(out + 2, peerSlot);
}

void MakeBroadcastCredentials(uint32_t key, uint8_t (&credentials)[kBroadcastCredentialsSize])
{
    // The key fills just the first four bytes, so the rest must be cleared to give the same
    // credentials for the same key: 0x01020304 becomes 1, 2, 3, 4 and then zeros.
    memset(credentials, 0, sizeof(credentials));
    StoreBigEndian32(credentials, key);
}

size_t WriteBroadcastAnnouncement(uint8_t* out, size_t capacity, const BroadcastAnnouncement& packet)
{
    if (packet.payloadLength != 0 && packet.payload == nullptr)
        return 0;
    // The header size is subtracted from the capacity, not added to the payload length, because a
    // very large length could wrap the sum and pass. The test before it keeps the subtraction from
    // going below zero.
    if (out == nullptr || capacity < kBroadcastHeaderSize || capacity - kBroadcastHeaderSize < packet.payloadLength)
        return 0;
    StoreBigEndian16(out, 0);
    out[2] = kSystemBroadcastDiscovery;
    StoreBigEndian16(out + 3, packet.port);
    memcpy(out + 5, packet.credentials, kBroadcastCredentialsSize);
    StoreBigEndian32(out + 41, packet.version);
    StoreBigEndian32(out + 45, packet.subversion);
    // An empty payload may come with a null pointer, which memcpy must not be given.
    if (packet.payloadLength != 0)
        memcpy(out + kBroadcastHeaderSize, packet.payload, packet.payloadLength);
    return kBroadcastHeaderSize + packet.payloadLength;
}

bool ReadBroadcastAnnouncement(const uint8_t* data, size_t length, BroadcastAnnouncement* packet)
{
    if (!TransportIsSystemPacketOfType(data, length, kBroadcastHeaderSize, kSystemBroadcastDiscovery))
        return false;
    packet->port = LoadBigEndian16(data + 3);
    memcpy(packet->credentials, data + 5, kBroadcastCredentialsSize);
    packet->version = LoadBigEndian32(data + 41);
    packet->subversion = LoadBigEndian32(data + 45);
    // Points into the datagram without copying, so the announcement's payload is valid only as
    // long as data is. With nothing behind the header the length is 0 and the pointer must not be
    // read.
    packet->payload = data + kBroadcastHeaderSize;
    packet->payloadLength = length - kBroadcastHeaderSize;
    return true;
}
