/*
 * Pins the exact bytes of the connection-level packets: connect requests, disconnects, pings,
 * relay packets and broadcast announcements. Most tests fill a packet, compare the written bytes
 * with an array spelled out by hand, then parse that array rather than the writer's output, so a
 * mistake shared by writer and reader still shows. Byte order differs from field to field, and the
 * chosen values have distinct bytes to make a swap visible. Buffers or inputs one byte too short,
 * and in places one too long, must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Fills the four 16-bit fields with different values, so a field written in the wrong place or
// with its bytes swapped changes the result.
SystemPacketHeader MakeSystemPacketHeader(uint8_t type)
{
    SystemPacketHeader header;
    header.type = type;
    header.packetId = 0x1234;
    header.senderSession = 0xABCD;
    header.senderConnectionId = 0x0102;
    header.receiverConnectionId = 0x0304;
    return header;
}

// The header bytes of MakeSystemPacketHeader, written out by hand.
Bytes SystemHeaderBytes(uint8_t type, bool packetIdZero = false)
{
    // Two zero bytes, the type, then packet id, sender session, sender connection and receiver
    // connection, each most significant byte first: 3 + 4 * 2 = 11 bytes.
    return {0, 0, type, uint8_t(packetIdZero ? 0 : 0x12), uint8_t(packetIdZero ? 0 : 0x34), 0xAB, 0xCD, 0x01, 0x02, 0x03, 0x04};
}

// The first argument is taken by value, so the tail is appended to a copy and the caller's vector
// is left alone.
Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}

TEST(TransportSystemPackets, DatagramKindFollowsTheFirstTwoBytes)
{
    // The first two bytes hold the receiver's connection id in a user packet. Zero there marks a
    // system packet, so a user packet cannot carry connection id 0.
    const uint8_t user[6] = {0, 1, 0, 0, 0, 0};
    const uint8_t system[6] = {0, 0, 4, 0, 0, 0};
    EXPECT_EQ(ClassifyDatagram(user, 5), kDatagramTooShort);
    EXPECT_EQ(ClassifyDatagram(user, 6), kDatagramUser);
    EXPECT_EQ(ClassifyDatagram(system, 6), kDatagramSystem);
    // A null pointer is acceptable together with a length of 0; the answer is the same as for
    // other short input.
    EXPECT_EQ(ClassifyDatagram(nullptr, 0), kDatagramTooShort);

    // Three 16-bit fields, each most significant byte first, fill the six bytes that also form the
    // shortest datagram accepted above.
    UserPacketHeader header{0x0A0B, 0xFFFF, 0x1357};
    uint8_t bytes[6];
    WriteUserPacketHeader(bytes, header);
    const uint8_t expected[6] = {0x0A, 0x0B, 0xFF, 0xFF, 0x13, 0x57};
    EXPECT_EQ(memcmp(bytes, expected, 6), 0);
    UserPacketHeader read;
    ASSERT_TRUE(ReadUserPacketHeader(bytes, 6, &read)) << "an empty body is still a user packet";
    EXPECT_EQ(read.receiverConnectionId, 0x0A0B);
    EXPECT_EQ(read.packetId, 0xFFFF);
    EXPECT_EQ(read.senderSession, 0x1357);
    EXPECT_FALSE(ReadUserPacketHeader(bytes, 5, &read));
    // The length is right, but the leading zeros make it a system packet, so the user reader
    // refuses it.
    EXPECT_FALSE(ReadUserPacketHeader(system, 6, &read));
}

TEST(TransportSystemPackets, LibraryVersionsNameTheirRevisionInEitherByteOrder)
{
    // Four raw bytes and the revision they must be recognised as, whichever order the peer wrote
    // them in.
    struct Row
    {
        uint8_t bytes[4];
        uint32_t revision;
    };
    // Revision 2 has version 0x00030001. Least significant byte first that is 1, 0, 3, 0, and most
    // significant first it is 0, 3, 0, 1; the two readings never coincide for the known versions,
    // so one table can serve both.
    const Row rows[] = {
        {{1, 0, 3, 0}, kProtocolRevision2}, // a current peer: memory order
        {{0, 3, 0, 1}, kProtocolRevision2}, // a current peer's disconnect: big-endian
        {{0, 1, 0, 1}, kProtocolRevision0}, // an older peer: big-endian
        {{1, 0, 1, 0}, kProtocolRevision0},
        {{1, 0, 2, 0}, kProtocolRevisionUnknown},
        {{0, 0, 0, 0}, kProtocolRevisionUnknown},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(Bytes(row.bytes, row.bytes + 4)));
        EXPECT_EQ(ReadLibraryVersionRevision(row.bytes), row.revision);
    }
    EXPECT_EQ(GetLibraryVersion(0), 0x00010001u);
    EXPECT_EQ(GetLibraryVersion(2), 0x00030001u);
    // A revision without a version gives 0. The disconnect test relies on this: it sends revision
    // 3 as four zero bytes.
    EXPECT_EQ(GetLibraryVersion(3), 0u);
}

TEST(TransportSystemPackets, ConnectRequestsCarryVersionAndHashInTheirRevisionsOrder)
{
    // The tail is what follows the 11-byte header. Type 1 adds version and hash, 8 bytes; type 2
    // adds two relay slots and the network id, 12 more.
    struct Row
    {
        const char* name;
        uint8_t type;
        uint32_t revision;
        Bytes tail;
    };
    const uint32_t hash = 0xDEADBEEF;
    // Revision 2 writes the version least significant byte first and the hash most significant
    // first; revision 0 does the reverse of both. In the relayed row the slots are most
    // significant first, but the 64-bit network id is least significant first.
    const Row rows[] = {
        {"current direct", 1, 2, {1, 0, 3, 0, 0xDE, 0xAD, 0xBE, 0xEF}},
        {"older direct", 1, 0, {0, 1, 0, 1, 0xEF, 0xBE, 0xAD, 0xDE}},
        {"current through a relay", 2, 2,
            {1, 0, 3, 0, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x07, 0x00, 0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ConnectRequestPacket packet;
        packet.header = MakeSystemPacketHeader(row.type);
        packet.revision = row.revision;
        // The relay fields are set for direct requests too. Their expected bytes lack them, which
        // shows that the writer leaves them out for type 1.
        packet.senderRelaySlot = 7;
        packet.peerRelaySlot = 9;
        packet.networkId = 0x0102030405060708ull;
        const Bytes expected = Concat(SystemHeaderBytes(row.type), row.tail);
        uint8_t out[64] = {};
        ASSERT_EQ(WriteConnectRequest(out, sizeof(out), packet, hash), expected.size());
        EXPECT_EQ(Bytes(out, out + expected.size()), expected);
        // With room for one byte less than the packet, the writer reports 0 bytes, so a caller can
        // tell failure from a length.
        EXPECT_EQ(WriteConnectRequest(out, expected.size() - 1, packet, hash), 0u) << "too small a buffer is not written";

        ConnectRequestPacket read;
        ASSERT_TRUE(ReadConnectRequest(expected.data(), expected.size(), &read));
        EXPECT_EQ(read.header.type, row.type);
        EXPECT_EQ(read.header.packetId, 0x1234);
        EXPECT_EQ(read.header.senderSession, 0xABCD);
        EXPECT_EQ(read.header.senderConnectionId, 0x0102);
        EXPECT_EQ(read.header.receiverConnectionId, 0x0304);
        EXPECT_EQ(read.revision, row.revision);
        EXPECT_TRUE(ConnectRequestHashMatches(read, hash));
        // Flipping a single bit of the hash must be enough to make it differ.
        EXPECT_FALSE(ConnectRequestHashMatches(read, hash ^ 1));
        if (row.type == 2)
        {
            EXPECT_EQ(read.senderRelaySlot, 7);
            EXPECT_EQ(read.peerRelaySlot, 9);
            EXPECT_EQ(read.networkId, 0x0102030405060708ull);
            EXPECT_FALSE(ReadConnectRequest(expected.data(), 30, &read)) << "a relayed request needs its 31 bytes";
        }
        // A direct request is 11 + 8 = 19 bytes, so 18 is one short. The relayed row is refused at
        // this length as well.
        EXPECT_FALSE(ReadConnectRequest(expected.data(), 18, &read));
    }

    // A current peer must send the hash big-endian; an older one may send either order.
    ConnectRequestPacket current;
    // Just the revision and the raw hash bytes are set, as these are what the comparison is tested
    // on. The bytes stay in wire order in the packet because their meaning depends on the
    // revision.
    current.revision = 2;
    const uint8_t littleEndian[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    memcpy(current.configHashBytes, littleEndian, 4);
    EXPECT_FALSE(ConnectRequestHashMatches(current, hash));
    // The copy keeps the least significant first bytes that revision 2 just refused; changing only
    // the revision makes them match.
    ConnectRequestPacket older = current;
    older.revision = 0;
    const uint8_t bigEndian[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_TRUE(ConnectRequestHashMatches(older, hash));
    memcpy(older.configHashBytes, bigEndian, 4);
    EXPECT_TRUE(ConnectRequestHashMatches(older, hash));
}

TEST(TransportSystemPackets, DisconnectCarriesItsVersionBigEndianAndItsReason)
{
    // The tail is four version bytes and one reason byte, which makes a disconnect 11 + 4 + 1 = 16
    // bytes.
    struct Row
    {
        uint32_t revision;
        uint8_t reason;
        Bytes tail;
    };
    // In this packet the version is most significant byte first for revision 2 as well, unlike in
    // its connect request. Revision 3 has no version: it goes out as zeros and is read back as 3.
    const Row rows[] = {
        {2, kDisconnectNormal, {0, 3, 0, 1, 0}},
        {0, kDisconnectNoFreeSlot, {0, 1, 0, 1, 4}},
        {2, kDisconnectVersionMismatch, {0, 3, 0, 1, 9}},
        {3, kDisconnectConfigurationMismatch, {0, 0, 0, 0, 10}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.reason));
        DisconnectPacket packet;
        packet.header = MakeSystemPacketHeader(kSystemDisconnect);
        packet.revision = row.revision;
        packet.reason = row.reason;
        // The packet's header holds id 0x1234, yet zeros are expected on the wire: the writer puts
        // 0 there whatever the caller set.
        const Bytes expected = Concat(SystemHeaderBytes(kSystemDisconnect, true), row.tail);
        // The buffer has exactly the packet's size, so this also shows that the writer needs no
        // spare room.
        uint8_t out[kDisconnectSize];
        ASSERT_EQ(WriteDisconnect(out, sizeof(out), packet), kDisconnectSize);
        EXPECT_EQ(Bytes(out, out + kDisconnectSize), expected) << "a disconnect's packet id is 0";
        DisconnectPacket read;
        ASSERT_TRUE(ReadDisconnect(expected.data(), expected.size(), &read));
        EXPECT_EQ(read.revision, row.revision);
        EXPECT_EQ(read.reason, row.reason);
        EXPECT_FALSE(ReadDisconnect(expected.data(), 15, &read));
    }
}

TEST(TransportSystemPackets, PingCarriesTheReceiversSessionLeastSignificantFirst)
{
    // After the header come three 32-bit values, two percentages and the receiver's session: 11 +
    // 12 + 2 + 2 = 27 bytes.
    PingPacket packet;
    packet.header = MakeSystemPacketHeader(kSystemPing);
    packet.sendTime = 0x11223344;
    packet.echoedTime = 0x55667788;
    packet.holdingDelay = 0x00000102;
    packet.overflowLossPercent = 5;
    packet.networkLossPercent = 100;
    packet.receiverSession = 0x2468;
    // The values are most significant byte first except the last one, where session 0x2468 appears
    // as 0x68, 0x24. The sender's session in the header, 0xABCD, keeps the usual order, so the two
    // sessions must not share one reading routine.
    const Bytes expected =
        Concat(SystemHeaderBytes(kSystemPing), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0x01, 0x02, 5, 100, 0x68, 0x24});
    uint8_t out[kPingSize];
    ASSERT_EQ(WritePing(out, sizeof(out), packet), kPingSize);
    EXPECT_EQ(Bytes(out, out + kPingSize), expected);
    PingPacket read;
    ASSERT_TRUE(ReadPing(expected.data(), expected.size(), &read));
    EXPECT_EQ(read.sendTime, packet.sendTime);
    EXPECT_EQ(read.echoedTime, packet.echoedTime);
    EXPECT_EQ(read.holdingDelay, packet.holdingDelay);
    EXPECT_EQ(read.overflowLossPercent, 5);
    EXPECT_EQ(read.networkLossPercent, 100);
    EXPECT_EQ(read.receiverSession, 0x2468);
    EXPECT_EQ(read.header.senderSession, 0xABCD) << "the header's session stays big-endian";
    // One byte less than the 27 needed.
    EXPECT_FALSE(ReadPing(expected.data(), 26, &read));
    // Length and contents stay valid and only the type byte at offset 2 changes, so the refusal
    // must come from the type check.
    Bytes otherType = expected;
    otherType[2] = kSystemDisconnect;
    EXPECT_FALSE(ReadPing(otherType.data(), otherType.size(), &read));
}

TEST(TransportSystemPackets, RelayPacketsHaveTheirFixedSizes)
{
    // Relay packets do not use the common 11-byte header. The request has seven leading bytes, two
    // 64-bit ids least significant byte first, and two 16-bit ids most significant first: 7 + 16 +
    // 4 = 27.
    RelayConnectRequestPacket request{0x0807060504030201ull, 0x1112131415161718ull, 0x0A0B, 0x0C0D};
    const Bytes requestBytes = {0, 0, 5, 0, 1, 1, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12,
        0x11, 0x0A, 0x0B, 0x0C, 0x0D};
    uint8_t out[64];
    ASSERT_EQ(WriteRelayConnectRequest(out, sizeof(out), request), kRelayConnectRequestSize);
    EXPECT_EQ(Bytes(out, out + kRelayConnectRequestSize), requestBytes);
    RelayConnectRequestPacket readRequest;
    ASSERT_TRUE(ReadRelayConnectRequest(requestBytes.data(), requestBytes.size(), &readRequest));
    EXPECT_EQ(readRequest.networkId, request.networkId);
    EXPECT_EQ(readRequest.sourceId, request.sourceId);
    EXPECT_EQ(readRequest.nodeId, 0x0A0B);
    EXPECT_EQ(readRequest.senderConnectionId, 0x0C0D);

    // The response has the same type byte 5 as the request. Its error code sits right after the
    // type, followed by three 16-bit values, 10 bytes in all.
    RelayConnectResponsePacket response{3, 0x0102, 0x0304, 0x0506};
    const Bytes responseBytes = {0, 0, 5, 3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ASSERT_EQ(WriteRelayConnectResponse(out, sizeof(out), response), kRelayConnectResponseSize);
    EXPECT_EQ(Bytes(out, out + kRelayConnectResponseSize), responseBytes);
    RelayConnectResponsePacket readResponse;
    ASSERT_TRUE(ReadRelayConnectResponse(responseBytes.data(), responseBytes.size(), &readResponse));
    EXPECT_EQ(readResponse.errorCode, 3);
    EXPECT_EQ(readResponse.connectionId, 0x0102);
    EXPECT_EQ(readResponse.slotA, 0x0304);
    EXPECT_EQ(readResponse.slotB, 0x0506);
    // One extra byte is enough for a refusal: the response reader wants the exact size, not a
    // minimum.
    Bytes longer = responseBytes;
    longer.push_back(0);
    EXPECT_FALSE(ReadRelayConnectResponse(longer.data(), longer.size(), &readResponse)) << "an 11-byte response is malformed";

    // Three leading bytes and the 64-bit network id, least significant byte first, make 11 bytes.
    const Bytes droppedBytes = {0, 0, 6, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    ASSERT_EQ(WriteRelayHostDropped(out, sizeof(out), 0x0102030405060708ull), kRelayHostDroppedSize);
    EXPECT_EQ(Bytes(out, out + kRelayHostDroppedSize), droppedBytes);
    uint64_t networkId = 0;
    ASSERT_TRUE(ReadRelayHostDropped(droppedBytes.data(), droppedBytes.size(), &networkId));
    EXPECT_EQ(networkId, 0x0102030405060708ull);
    EXPECT_FALSE(ReadRelayHostDropped(droppedBytes.data(), 10, &networkId)) << "a 10-byte notice is malformed";

    // Both types use one five-byte form, two zeros, the type and a 16-bit slot, so the reader has
    // to hand back the type along with the slot.
    const uint8_t slotTypes[] = {kSystemRelayHostDropped, kSystemRelayKeepAlive};
    for (uint8_t type : slotTypes)
    {
        SCOPED_TRACE(int(type));
        ASSERT_EQ(WriteRelaySlotPacket(out, sizeof(out), type, 0x7788), kRelaySlotPacketSize);
        EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 0, type, 0x77, 0x88}));
        uint8_t readType = 0;
        uint16_t slot = 0;
        ASSERT_TRUE(ReadRelaySlotPacket(out, 5, &readType, &slot));
        EXPECT_EQ(readType, type);
        EXPECT_EQ(slot, 0x7788);
    }
    // The prefix is two 16-bit numbers, most significant byte first. The call takes no buffer
    // size, so the caller has to provide four writable bytes.
    WriteRelayPrefix(out, 0x0102, 0x0304);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 4}));
}

TEST(TransportSystemPackets, BroadcastAnnouncementCarriesTheCredentialsBlockAndPayload)
{
    // The fixed part is 49 bytes: 3 leading, 2 of port, 36 up to offset 41, then 4 each for
    // version and subversion. The payload follows without a length of its own.
    BroadcastAnnouncement packet;
    packet.port = 7777;
    MakeBroadcastCredentials(0xCAFEF00D, packet.credentials);
    packet.version = 3;
    packet.subversion = 0x01020304;
    const uint8_t payload[3] = {'a', 'b', 'c'};
    // The packet refers to this array through a pointer, so the array has to stay alive until the
    // packet has been written.
    packet.payload = payload;
    packet.payloadLength = 3;

    // Port 7777 is 0x1E61, most significant byte first. The credentials start at offset 5 with the
    // given value in the same order.
    Bytes expected = {0, 0, 9, 0x1E, 0x61, 0xCA, 0xFE, 0xF0, 0x0D};
    // Fills with zeros up to offset 41, where the version begins.
    expected.resize(41, 0);
    const Bytes tail = {0, 0, 0, 3, 1, 2, 3, 4, 'a', 'b', 'c'};
    expected = Concat(expected, tail);
    ASSERT_EQ(expected.size(), 52u);
    uint8_t out[64];
    ASSERT_EQ(WriteBroadcastAnnouncement(out, sizeof(out), packet), 52u);
    EXPECT_EQ(Bytes(out, out + 52), expected);
    // The packet needs 49 + 3 = 52 bytes; with 51 the writer reports 0 instead of cutting the
    // payload.
    EXPECT_EQ(WriteBroadcastAnnouncement(out, 51, packet), 0u);

    BroadcastAnnouncement read;
    ASSERT_TRUE(ReadBroadcastAnnouncement(expected.data(), expected.size(), &read));
    EXPECT_EQ(read.port, 7777);
    EXPECT_EQ(memcmp(read.credentials, packet.credentials, kBroadcastCredentialsSize), 0);
    EXPECT_EQ(read.version, 3u);
    EXPECT_EQ(read.subversion, 0x01020304u);
    // The length is worked out from the datagram size: 52 - 49 = 3.
    ASSERT_EQ(read.payloadLength, 3u);
    EXPECT_EQ(memcmp(read.payload, payload, 3), 0);
    ASSERT_TRUE(ReadBroadcastAnnouncement(expected.data(), 49, &read)) << "exactly 49 bytes: an empty payload";
    EXPECT_EQ(read.payloadLength, 0u);
    // One byte less than the fixed part leaves the subversion incomplete, so nothing can be read.
    EXPECT_FALSE(ReadBroadcastAnnouncement(expected.data(), 48, &read));
}
