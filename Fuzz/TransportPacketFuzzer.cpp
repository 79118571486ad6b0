// The transport's packet readers take datagrams from anyone: any bytes, read as a system packet
// by every system-packet parser, or as a user packet whose acknowledgement block is applied to the
// sent windows and whose body is parsed in both protocol revisions and handed to one channel of
// every quality of service. Nothing reads outside the datagram, a malformed body delivers no
// message, fragments never allocate beyond the pools, and every pool and "Znet" byte is back
// when the input is done.
//
// The same datagram then reaches a host of two connections with a channel of every type, one of
// each revision, through the host's routing, from the connections' peer or from a stranger (flag
// bit 3): user packets, and system packets through the connection state machine (connect
// requests, pings, disconnects); each input ends with what the host answered sent, the
// connections reset and attached again, and every record and buffer back in the host's pools.
//
// Input: [flags: bit 0 older revision, bits 1-2 acks type - 1, bit 3 stranger] [datagram bytes]. Run with
// QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there: packets of every system type,
// plain, combined, all-cost, reliable and fragmented messages and acknowledgement blocks, as the
// builders make them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Transport/Channels/Channel.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Config/QosTable.h"
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"
#include "Runtime/Networking/Transport/Packets/NetMessage.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Packets/SystemPackets.h"
#include "Runtime/Networking/Transport/Packets/UserPacketFormat.h"
#include "Runtime/Networking/Transport/Packets/WireBytes.h"
#include "Runtime/Networking/Transport/Reliability/AckWindow.h"
#include "Runtime/Networking/Transport/Reliability/ReceivedReliableRing.h"
#include "Runtime/Networking/Transport/Reliability/ReliableReceiveRevision0.h"
#include "Runtime/Networking/Transport/Reliability/SentItemSink.h"
#include "Runtime/Networking/Transport/Reliability/SentMessageStore.h"
#include "Runtime/Networking/Transport/Reliability/SentReliableRing.h"

namespace
{
// Each FuzzConnection holds what it delivers until it is destroyed, so a datagram with more than
// five accepted messages runs the pool dry and takes the no-record path in OnMessage.
constexpr uint32_t kFuzzMessageLimit = 5;

// Balances stores against releases. The caller adds one to the count for each successful Store,
// and each release takes one off; an acknowledgement alone changes nothing. The items are small
// integers cast to pointers, so the sink must never dereference them.
class FuzzItemSink : public SentItemSink
{
public:
    void OnItemAcknowledged(void*) override {}
    void OnItemReleased(void*) override { --stored; }
    int stored = 0;
};

// One connection's receive side: a channel of every type and the reliable windows of both
// revisions, over small pools.
class FuzzConnection : public UserPacketVisitor, public ChannelDeliverySink
{
public:
    // The datagram is borrowed: no reference is taken here, so the caller must keep its own until
    // this object is gone. Each message record adds a separate one in OnMessage.
    FuzzConnection(PacketBuffer* datagram, uint32_t revision, uint32_t acksType)
        : m_Datagram(datagram), m_Revision(revision), m_Messages(kFuzzMessageLimit), m_AckWindow(acksType)
    {
        // Channel id and quality-of-service type are the same number, so the id in a packet picks
        // the type under test, and OnMessage can index the channels with it directly.
        for (uint8_t type = 0; type < kQosTypeCount; ++type)
        {
            // Growing a deque at its end leaves the earlier channels where they are, so no channel
            // has to be movable.
            m_Channels.emplace_back();
            QUELT_FUZZ_CHECK(SetUpChannel(m_Channels.back(), type, type, acksType), "channel set-up failed");
        }
        m_Received.Init(uint16_t(GetAckWindowSize(acksType)));
    }
    // Hands back delivered messages first, then whatever the channels still hold, such as
    // unfinished fragments, which comes back through Release. Only then can the pool's count be
    // zero. The pool is a member, so it is still alive while this body runs.
    ~FuzzConnection() override
    {
        for (NetMessage* message : m_Delivered)
            m_Messages.Release(message);
        for (Channel& channel : m_Channels)
            ReleaseChannel(channel, *this);
        QUELT_FUZZ_CHECK(m_Messages.GetInUse() == 0, "a message record was not returned");
    }

    // Block sequences go through the same ring as those of reliable all-cost messages in
    // OnMessage, so the two share one sequence space.
    bool OnReliableBlock(uint16_t sequence, const uint8_t*, size_t) override { return m_Received.Accept(sequence); }
    // Wraps one parsed message in a record and passes it to its channel. False stops the parse,
    // for want of a record or because the channel found the message bad. A message dropped for its
    // sequence returns true, so the ones behind it are still read.
    bool OnMessage(uint8_t channelId, bool combined, const uint8_t* data, uint16_t length) override
    {
        QUELT_FUZZ_CHECK(!m_ParseEnded, "a message after the parse ended");
        // The message may end exactly at the datagram's end, but not a byte beyond. The bound is
        // the whole datagram, as the visitor is not told where the body starts.
        QUELT_FUZZ_CHECK(data >= m_Datagram->Data() && data + length <= m_Datagram->Data() + m_Datagram->m_Length,
            "a message outside its datagram");
        NetMessage* message = m_Messages.Take();
        // Nothing has been counted or referenced yet, so there is nothing to undo when the pool is
        // empty.
        if (message == nullptr)
            return false;
        // The record points into the datagram and copies nothing, so it needs a reference of its
        // own. The reference goes back with the record; one left behind fails the check on the
        // datagram's pool at the end of the input.
        m_Datagram->AddReference();
        message->m_Buffer = m_Datagram;
        message->m_Data = data;
        message->m_Length = length;
        message->m_Combined = combined ? 1 : 0;
        // Counted before the sequence is judged, so a message dropped below still counts as one
        // the parser handed out.
        ++visited;
        Channel& channel = m_Channels[channelId];
        const uint8_t kind = channel.m_Qos->kind;
        const uint8_t* sequence = nullptr;
        // In the older revision each message on a reliable channel starts with its own two-byte
        // sequence. In the current one only reliable all-cost messages do, since other reliable
        // messages travel inside a block that carries the sequence for them.
        if (m_Revision == kProtocolRevision0 && (kind & kQosReliable))
        {
            // Take must come first: it fails on a message of fewer than two bytes, and the
            // sequence pointer is read only once it has succeeded.
            if (!message->Take(2, &sequence) || !AcceptReliableRevision0(m_AckWindow, m_LastReliable, LoadBigEndian16(sequence), m_Countdown))
            {
                m_Messages.Release(message);
                return true;
            }
        }
        else if (m_Revision != kProtocolRevision0 && kind == (kQosAllCost | kQosReliable))
        {
            // The kind is compared whole above, not by a mask, so a merely reliable channel never
            // loses its first two payload bytes here.
            if (!message->Take(2, &sequence) || !m_Received.Accept(LoadBigEndian16(sequence)))
            {
                m_Messages.Release(message);
                return true;
            }
        }
        // From this call on the message belongs to the channel code, which keeps it or gives it
        // back through Deliver or Release. That holds for a bad message too: releasing it here as
        // well would return the record twice.
        if (DeliverToChannel(channel, message, m_Revision, *this) == kChannelBadMessage)
            return false; // the connection closes: nothing after it is read
        return true;
    }

    // Walks the parts of a combined message only for the reads this makes, which must stay inside
    // the datagram. The record is then kept, not released, so that records run short as they would
    // with a slow receiver.
    void Deliver(NetMessage* message) override
    {
        if (message->m_Combined)
            ForEachCombinedPart(message->m_Data, message->m_Length, m_Revision == kProtocolRevision0, false, [](const uint8_t*, uint16_t) {});
        m_Delivered.push_back(message);
    }
    // A state channel announces that a state is waiting instead of passing the message. The newest
    // is fetched here, and there may be none left to fetch.
    void DeliverStateToken(Channel& channel) override
    {
        if (NetMessage* state = TakeNewestReceivedState(channel))
            m_Delivered.push_back(state);
    }
    void Release(NetMessage* message) override { m_Messages.Release(message); }

    size_t DeliveredCount() const { return m_Delivered.size(); }
    void EndParse() { m_ParseEnded = true; }

    // Messages handed out by the parser, whether or not a channel took them; FuzzUserPacket
    // requires zero after a malformed body.
    size_t visited = 0;

private:
    PacketBuffer* m_Datagram;
    uint32_t m_Revision;
    NetMessagePool m_Messages;
    std::deque<Channel> m_Channels;
    std::vector<NetMessage*> m_Delivered;
    // The ring serves the current revision; the acknowledgement window, last reliable sequence and
    // countdown below serve the older one. A connection runs one revision, so one of the two sets
    // stays idle.
    ReceivedReliableRing m_Received;
    AckWindow m_AckWindow;
    uint16_t m_LastReliable = 0;
    uint8_t m_Countdown = 0;
    bool m_ParseEnded = false;
};

// Every parser gets the same bytes whatever their type field says, so each must refuse foreign
// packets by itself. Most results are ignored, since the reads are what is tested.
void FuzzSystemPacket(const uint8_t* data, size_t size)
{
    ConnectRequestPacket connect;
    // The hash is compared only for a request that parsed, as the fields are not filled in
    // otherwise.
    if (ReadConnectRequest(data, size, &connect))
        ConnectRequestHashMatches(connect, 0x12345678);
    DisconnectPacket disconnect;
    ReadDisconnect(data, size, &disconnect);
    PingPacket ping;
    ReadPing(data, size, &ping);
    RelayConnectRequestPacket relayRequest;
    ReadRelayConnectRequest(data, size, &relayRequest);
    RelayConnectResponsePacket relayResponse;
    ReadRelayConnectResponse(data, size, &relayResponse);
    uint64_t networkId = 0;
    ReadRelayHostDropped(data, size, &networkId);
    uint8_t type = 0;
    uint16_t slot = 0;
    ReadRelaySlotPacket(data, size, &type, &slot);
    BroadcastAnnouncement broadcast;
    // The payload must end exactly where the datagram does, neither past it nor short of it.
    if (ReadBroadcastAnnouncement(data, size, &broadcast))
        QUELT_FUZZ_CHECK(broadcast.payload + broadcast.payloadLength == data + size, "the broadcast payload runs past the datagram");
}

// Runs the two halves of a user packet: its acknowledgement block against a sent window holding up
// to 20 items, then its body against a fresh FuzzConnection.
void FuzzUserPacket(PacketBuffer* datagram, uint32_t revision, uint32_t acksType)
{
    UserPacketHeader header;
    if (!ReadUserPacketHeader(datagram->Data(), datagram->m_Length, &header))
        return;
    const uint8_t* block = datagram->Data() + kUserPacketHeaderSize;
    const size_t left = datagram->m_Length - kUserPacketHeaderSize;
    // Two bytes and then four for each step of the acks type: 6 bytes for type 1, 18 for type 4.
    const size_t blockSize = 2 + 4 * size_t(acksType);
    FuzzItemSink items;
    if (revision == kProtocolRevision0)
    {
        SentMessageStore store;
        store.Init(uint8_t(GetAckWindowSize(acksType)));
        // Numbering starts at 1 so that no item is a null pointer. A Store that is refused is not
        // counted, as nothing will release that item.
        for (uintptr_t i = 1; i <= 20; ++i)
            items.stored += store.Store(reinterpret_cast<void*>(i)) ? 1 : 0;
        // The bytes left are passed as they are, even when fewer than a whole block, so the store
        // has to check the length itself.
        store.ApplyAckBlock(block, left, acksType, 20, header.receiverConnectionId, items);
        store.ReleaseAll(items);
    }
    else
    {
        SentReliableRing ring;
        QUELT_FUZZ_CHECK(ring.Init(uint16_t(GetAckWindowSize(acksType))), "ring set-up failed");
        for (uintptr_t i = 1; i <= 20; ++i)
            items.stored += ring.Store(reinterpret_cast<void*>(i)) ? 1 : 0;
        const AckBlockResult result = ring.ApplyAckBlock(block, left, items);
        // A refused block is exempt from the bound. The cast brings the sum back to 16 bits after
        // integer promotion.
        QUELT_FUZZ_CHECK(result != kAckBlockApplied || ring.GetLimit() <= uint16_t(ring.GetWindow() + 24), "the window slid past unsent items");
        ring.ReleaseAll(items);
    }
    // Negative means an item was released twice, positive that one was never released, which is
    // why the count is signed.
    QUELT_FUZZ_CHECK(items.stored == 0, "a sent item was released twice or never");
    // Comes after the windows have seen the short block, and before the subtraction below, which
    // would wrap round to a huge body length.
    if (left < blockSize)
        return;
    FuzzConnection connection(datagram, revision, acksType);
    const uint8_t* body = block + blockSize;
    const size_t bodyLength = left - blockSize;
    const UserPacketParseResult result = revision == kProtocolRevision0
        ? ParseUserPacketBodyRevision0(body, bodyLength, kQosTypeCount - 1, connection)
        : ParseUserPacketBodyRevision2(body, bodyLength, kQosTypeCount - 1, connection);
    connection.EndParse();
    // Holds only if the parser checks the whole body before its first visit. A parse that the
    // visitor stopped must therefore report some other result, since messages may have been
    // visited by then.
    if (result == kUserPacketMalformed || result == kUserPacketUnknownChannel)
        QUELT_FUZZ_CHECK(connection.visited == 0, "a malformed packet delivered a message");
}

// A host on 127.0.0.1 whose connections 1 (current revision) and 2 (older) have a channel of every
// type; made once, since it opens a socket.
struct FuzzHost
{
    // The host is built from the clock, the global settings and the topology, so those members
    // must stay declared before it: members are initialised in declaration order.
    FuzzHost() : topology(MakeConfig(), 2), host(global, topology, clock.Get())
    {
        // Port 0 lets the system choose a free port, so several fuzzing processes can run side by
        // side.
        QUELT_FUZZ_CHECK(host.Init("127.0.0.1", 0), "the fuzz host did not open");
        // The broadcast seed's key, so that announcements reach the event queue.
        host.SetBroadcastCredentials(42, 0, 0);
        peerLength = uint32_t(ParseSocketAddress("127.0.0.1", 40000, peer, sizeof(peer), AF_INET));
        for (uint16_t id = 1; id <= 2; ++id)
            QUELT_FUZZ_CHECK(host.ClaimConnection() == id, "slot order");
        Attach();
        // Counted with both connections attached, the state that FuzzThroughHost restores before
        // it compares. Anything an attached connection holds is thus in both numbers.
        recordsAtStart = host.GetRecordsInUse();
        packetsAtStart = host.GetPacketsInUse();
    }
    static ConnectionConfig MakeConfig()
    {
        ConnectionConfig config;
        for (uint8_t type = 0; type < kQosTypeCount; ++type)
            config.AddChannel(type);
        return config;
    }
    // Runs once at set-up and again after each input's Reset. Both connections share one peer
    // address and differ in id and revision.
    void Attach()
    {
        // Each connection's peer id is its own id and its session 0x1235; packet ids start at 99.
        host.GetConnection(1)->Attach(peer, peerLength, 1, 0x1235, 99, kProtocolRevision2);
        host.GetConnection(2)->Attach(peer, peerLength, 2, 0x1235, 99, kProtocolRevision0);
    }

    // No input moves this clock, so the time an earlier input ran at cannot change what a later
    // one does.
    ManualTransportClock clock{1000};
    GlobalConfig global;
    HostTopology topology;
    NetworkHost host;
    uint8_t peer[kSocketAddressBufferSize] = {};
    uint32_t peerLength = 0;
    uint32_t recordsAtStart = 0;
    uint32_t packetsAtStart = 0;
};

// One host serves all inputs, so each call must leave it as it found it, or a failure would depend
// on the inputs before it.
void FuzzThroughHost(const uint8_t* data, size_t size, bool stranger)
{
    static FuzzHost* s_Host = new FuzzHost();
    FuzzHost& fuzz = *s_Host;
    PacketBufferPool datagrams(uint32_t(size), 1);
    PacketBuffer* datagram = datagrams.Take();
    QUELT_FUZZ_CHECK(datagram != nullptr, "no datagram buffer");
    // An empty datagram is not copied, as memcpy wants valid pointers even for zero bytes.
    if (size != 0)
        memcpy(datagram->Data(), data, size);
    datagram->m_Length = uint32_t(size);
    // Peer and stranger share the loopback address, so the port alone tells them apart.
    datagram->m_AddressLength = uint32_t(ParseSocketAddress("127.0.0.1", stranger ? 40001 : 40000, datagram->m_Address, sizeof(datagram->m_Address), AF_INET));
    // Shorter datagrams skip routing, but the clean-up and checks below still run.
    if (size >= kUserPacketHeaderSize)
        fuzz.host.Route(*datagram);
    // The queue is emptied on each input; a message left in it would keep its record and its hold
    // on the datagram.
    while (NetMessage* message = fuzz.host.PopReceived())
    {
        // A broadcast announcement (connection id 0) is anyone's to send.
        QUELT_FUZZ_CHECK(!stranger || message->m_ConnectionId == 0, "a stranger's packet delivered a message");
        fuzz.host.ReleaseReceived(message);
    }
    // Refusals and pings the handshake answered with leave on loopback, to ports nothing serves.
    fuzz.host.Processor().Flush();
    // Reset comes before Attach, so that unfinished fragments and unacknowledged messages of this
    // input go back to the pools before they are counted.
    for (uint16_t id = 1; id <= 2; ++id)
        fuzz.host.GetConnection(id)->Reset();
    fuzz.Attach();
    QUELT_FUZZ_CHECK(fuzz.host.GetRecordsInUse() == fuzz.recordsAtStart, "a message record stayed out of the host's pool");
    // Gives up this function's own reference; whatever the datagram pool still counts after that
    // is held by a message.
    datagram->Release();
    QUELT_FUZZ_CHECK(fuzz.host.GetPacketsInUse() == fuzz.packetsAtStart, "a packet buffer stayed out of the host's pools");
    QUELT_FUZZ_CHECK(datagrams.GetInUse() == 0, "a message kept the datagram");
}

// Writes the flags byte and then the datagram, the layout that LLVMFuzzerTestOneInput takes apart.
// A file that cannot be opened is skipped silently.
void WriteSeed(const std::string& folder, const char* name, uint8_t flags, const uint8_t* data, size_t size)
{
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(&flags, 1, 1, file);
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void WriteSeeds(const std::string& folder)
{
    // One buffer serves all seeds, as each is on disk before the next is built.
    uint8_t packet[1500];
    SystemPacketHeader header{0, 7, 0x1235, 3, 4};
    ConnectRequestPacket connect;
    connect.header = header;
    connect.header.type = kSystemConnectRequest;
    // The builder fills the buffer while the arguments are evaluated and its return value is the
    // length, so the bytes are ready when WriteSeed runs.
    WriteSeed(folder, "connect", 0, packet, WriteConnectRequest(packet, sizeof(packet), connect, 0xA1B2C3D4));
    connect.header.type = kSystemRelayedConnectRequest;
    connect.revision = 0;
    WriteSeed(folder, "connect-relayed-older", 0, packet, WriteConnectRequest(packet, sizeof(packet), connect, 0xA1B2C3D4));
    DisconnectPacket disconnect;
    disconnect.header = header;
    disconnect.reason = kDisconnectConfigurationMismatch;
    WriteSeed(folder, "disconnect", 0, packet, WriteDisconnect(packet, sizeof(packet), disconnect));
    PingPacket ping;
    ping.header = header;
    ping.sendTime = 1000;
    ping.receiverSession = 0x2469;
    WriteSeed(folder, "ping", 0, packet, WritePing(packet, sizeof(packet), ping));
    WriteSeed(folder, "relay-connect", 0, packet, WriteRelayConnectRequest(packet, sizeof(packet), {1, 2, 3, 4}));
    WriteSeed(folder, "relay-response", 0, packet, WriteRelayConnectResponse(packet, sizeof(packet), {0, 0, 5, 5}));
    WriteSeed(folder, "relay-response-connection", 0, packet, WriteRelayConnectResponse(packet, sizeof(packet), {0, 1, 5, 6}));
    WriteSeed(folder, "relay-dropped", 0, packet, WriteRelayHostDropped(packet, sizeof(packet), 99));
    WriteSeed(folder, "relay-keepalive", 0, packet, WriteRelaySlotPacket(packet, sizeof(packet), kSystemRelayKeepAlive, 5));
    BroadcastAnnouncement broadcast;
    // Must be the same key that FuzzHost sets, or the host would not match this announcement to
    // its credentials.
    MakeBroadcastCredentials(42, broadcast.credentials);
    const uint8_t payload[4] = {'g', 'a', 'm', 'e'};
    broadcast.payload = payload;
    broadcast.payloadLength = 4;
    WriteSeed(folder, "broadcast", 0, packet, WriteBroadcastAnnouncement(packet, sizeof(packet), broadcast));

    // User packets: the header, an acknowledgement block of window 32, then the body.
    const uint8_t data[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Starts a user packet and returns 12, the offset of the body: 6 bytes of header and 6 of
    // acknowledgement block. That block length is right for acks type 1 only, which is what seed
    // flags with bits 1-2 clear select. Packet id 100 follows the 99 that Attach sets, and the
    // session is the peer's.
    const auto userPacket = [&](uint16_t connectionId) {
        WriteUserPacketHeader(packet, {connectionId, 100, 0x1235});
        const uint8_t ack[6] = {0, 32, 0xFF, 0xF0, 0, 0};
        memcpy(packet + 6, ack, sizeof(ack));
        return size_t(12);
    };
    size_t used = userPacket(1);
    const uint8_t sequenceByte[1] = {1};
    const uint8_t fragmentHeader[3] = {1, 0, 2};
    // Each builder gets the room that is left and returns what it wrote, so the running total is
    // both the next offset and the final length. The type passed as channel id works because every
    // set-up here numbers its channels by type.
    used += WriteMessageItem(packet + used, sizeof(packet) - used, kQosTypeUnreliable, {nullptr, 0}, {data, 5});
    used += WriteMessageItem(packet + used, sizeof(packet) - used, kQosTypeUnreliableSequenced, {sequenceByte, 1}, {data, 5});
    used += WriteMessageItem(packet + used, sizeof(packet) - used, kQosTypeUnreliableFragmented, {fragmentHeader, 3}, {data, 8});
    const ByteRun parts[2] = {{data, 3}, {data + 3, 4}};
    used += WriteCombinedItem(packet + used, sizeof(packet) - used, kQosTypeStateUpdate, {sequenceByte, 1}, parts, 2);
    used += WriteAllCostItem(packet + used, sizeof(packet) - used, kQosTypeAllCostDelivery, 1, {data, 6});
    // The block wraps whole message items, so they are built apart first and their total length is
    // known when the block is written.
    uint8_t inner[64];
    size_t innerUsed = WriteMessageItem(inner, sizeof(inner), kQosTypeReliable, {nullptr, 0}, {data, 7});
    innerUsed += WriteMessageItem(inner + innerUsed, sizeof(inner) - innerUsed, kQosTypeReliableFragmented, {fragmentHeader, 3}, {data, 9});
    used += WriteReliableBlock(packet + used, sizeof(packet) - used, 2, {inner, uint16_t(innerUsed)});
    WriteSeed(folder, "user-current", 0, packet, used);

    used = userPacket(2);
    used += WriteRevision0Block(packet + used, sizeof(packet) - used, kQosTypeReliable, false, true, 1, {nullptr, 0}, {data, 6});
    const uint8_t combinedParts[5] = {2, 1, 2, 1, 3};
    used += WriteRevision0Block(packet + used, sizeof(packet) - used, kQosTypeReliable, true, true, 2, {nullptr, 0}, {combinedParts, 5});
    used += WriteRevision0Block(packet + used, sizeof(packet) - used, kQosTypeUnreliableFragmentedSequenced, false, false, 0,
        {fragmentHeader, 3}, {data, 10});
    // Flag bit 0 makes the direct parse use the older revision, in step with connection 2, which
    // the packet is addressed to in the host.
    WriteSeed(folder, "user-older", 1, packet, used);
}
}

// Sends one datagram down two paths: straight into the parsers, then through the shared host. The
// revision and acks type steer only the first, the stranger bit only the second.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        // Leaves without running exit handlers or static destructors. The seeds are already
        // closed, so no buffered bytes are lost.
        std::_Exit(0);
    }
    if (size < 1)
        return 0;
    const uint32_t revision = (data[0] & 1) != 0 ? kProtocolRevision0 : kProtocolRevision2;
    // Gives 1 to 4. Flags 0x05, for example, mean the older revision and acks type 3, so a block
    // of 14 bytes.
    const uint32_t acksType = uint32_t((data[0] >> 1) & 3) + 1;
    const int64_t znetBefore = GetMemoryLabelLiveBytes(kMemZnet);
    {
        // The datagram alone in a pooled buffer of its own size, so that a read past it is caught.
        const size_t length = size - 1;
        PacketBufferPool datagrams(uint32_t(length), 1);
        PacketBuffer* datagram = datagrams.Take();
        QUELT_FUZZ_CHECK(datagram != nullptr, "no datagram buffer");
        if (length != 0)
            memcpy(datagram->Data(), data + 1, length);
        datagram->m_Length = uint32_t(length);
        // Only the parsers of the datagram's own class see it here; one too short for either class
        // goes straight to the release.
        switch (ClassifyDatagram(datagram->Data(), length))
        {
            case kDatagramTooShort:
                break;
            case kDatagramSystem:
                FuzzSystemPacket(datagram->Data(), length);
                break;
            case kDatagramUser:
                FuzzUserPacket(datagram, revision, acksType);
                break;
        }
        datagram->Release();
        QUELT_FUZZ_CHECK(datagrams.GetInUse() == 0, "the datagram's buffer was not returned");
    }
    // The pool above has left its scope by now, so its own memory is counted as returned. The
    // check must also stay ahead of FuzzThroughHost, whose first call makes a host that is kept
    // for good and would show up as a leak.
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemZnet) == znetBefore, "\"Znet\" memory was left behind");
    FuzzThroughHost(data + 1, size - 1, (data[0] & 8) != 0);
    return 0;
}
