// Both kit peers, over UDP on 127.0.0.1 and in memory, against the same cases: the connection
// hand-shake and its refusals, ordered delivery, broadcasts, closes, unconnected pings and RPCs.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/LoopbackPeer.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"

namespace NetKit
{
namespace
{
// A copy that outlives the packet it was made from: PumpUntil fills it before giving the packet
// back to its peer, so a test can look at bytes, sender and GUID after the pump has ended.
struct ReceivedPacket
{
    SystemAddress from;
    KitGuid guid;
    std::vector<uint8_t> bytes;
};

// The parameter of the KitPeer suite: each of its tests runs once per value, and MakePeer turns
// the value into a peer.
enum class PeerKind
{
    kEnet,
    kLoopback,
};

// A value other than kEnet yields the in-memory peer, so a new kind needs a branch here as well as
// an entry in the suite's instantiation. The peer comes back not started.
std::unique_ptr<Peer> MakePeer(PeerKind kind)
{
    if (kind == PeerKind::kEnet)
        return std::make_unique<EnetPeer>();
    return std::make_unique<LoopbackPeer>();
}

// A recorded RPC call.
struct RecordedCall
{
    std::string name;
    std::vector<uint8_t> bits;
    uint32_t bitCount = 0;
    SystemAddress sender;
    uint64_t timestamp = 0;
};
// RPC functions are registered as plain function pointers and carry no state of their own, so
// RecordCall leaves what it saw in this global. SetUp empties it before each KitPeer test, which
// lets a test count calls from zero.
std::vector<RecordedCall> g_Calls;

void RecordCall(RPCParameters* parameters)
{
    RecordedCall call;
    call.name = parameters->functionName;
    call.bitCount = parameters->numberOfBitsOfData;
    // The bit count is rounded up to whole bytes: 11 bits take (11 + 7) / 8 = 2 bytes, 8 bits take
    // 1 and 0 bits take none. The bytes are copied because the record is read after this call has
    // returned.
    call.bits.assign(parameters->input, parameters->input + (call.bitCount + 7) / 8);
    call.sender = parameters->sender;
    call.timestamp = parameters->remoteTimestamp;
    g_Calls.push_back(call);
}

class KitPeer : public ::testing::TestWithParam<PeerKind>
{
protected:
    void SetUp() override { g_Calls.clear(); }

    // A started peer on a port the system picks.
    std::unique_ptr<Peer> Start(uint16_t maximumConnections, uint16_t incoming = 0)
    {
        std::unique_ptr<Peer> peer = MakePeer(GetParam());
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return a peer. A failed start is recorded and the test goes on with that
        // peer.
        EXPECT_TRUE(peer->Startup(maximumConnections, 0, "127.0.0.1"));
        // With the default of 0 the peer accepts no connection from others, which suits the
        // clients; the servers pass their own limit.
        peer->SetMaximumIncomingConnections(incoming);
        return peer;
    }

    // Finds a peer's box by the peer's address and adds an empty one on first use, so asking about
    // a peer that has received nothing is valid. Adding a box can move the others within the outer
    // vector, so don't hold a reference to a box across the first mention of another peer.
    static std::vector<ReceivedPacket>& Inbox(Peer& peer, std::vector<std::pair<Peer*, std::vector<ReceivedPacket>>>& boxes)
    {
        for (auto& box : boxes)
            if (box.first == &peer)
                return box.second;
        boxes.emplace_back(&peer, std::vector<ReceivedPacket>());
        return boxes.back().second;
    }

    // Receives on every peer until `done` holds (or the bound passes).
    bool PumpUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done)
    {
        // One poll drains the listed peers and then checks `done`, so the condition sees what has
        // just arrived. Over UDP a peer answers from its own Receive, so both ends of an exchange
        // belong in the list; with one left out the wait can run to its bound.
        return PollUntil([&] {
            for (Peer* peer : peers)
            {
                while (Packet* packet = peer->Receive())
                {
                    // The bytes have to be copied before DeallocatePacket, since the packet's data
                    // is not to be touched after that call.
                    Inbox(*peer, m_Boxes).push_back(
                        ReceivedPacket{packet->systemAddress, packet->guid, std::vector<uint8_t>(packet->data, packet->data + packet->length)});
                    peer->DeallocatePacket(packet);
                }
            }
            return done();
        });
    }

    // Pumps for a while without a condition: for "nothing more arrives" checks after a marker.
    std::vector<ReceivedPacket>& Received(Peer& peer) { return Inbox(peer, m_Boxes); }

    bool HasIdentifier(Peer& peer, uint8_t identifier)
    {
        // A message is identified by its first byte; the size check keeps an empty packet from
        // being indexed.
        for (const ReceivedPacket& packet : Received(peer))
            if (!packet.bytes.empty() && packet.bytes[0] == identifier)
                return true;
        return false;
    }

    // Connects `client` to `server` and waits until both ends know it.
    void Join(Peer& client, Peer& server, const char* password = "")
    {
        // A fatal assertion in here leaves Join but not the test that called it, which carries on
        // with the failure recorded.
        ASSERT_TRUE(client.Connect("127.0.0.1", server.GetInternalID().port, password, static_cast<int>(strlen(password))));
        // Both ends are awaited because they learn of the connection at different moments; a test
        // may send from either side right after this.
        ASSERT_TRUE(PumpUntil({&client, &server}, [&] {
            return client.IsConnected(server.GetInternalID()) && server.IsConnected(client.GetInternalID());
        }));
    }

    // Boxes are keyed by the raw peer pointer and own no peer, so they mean something only while
    // that peer lives.
    std::vector<std::pair<Peer*, std::vector<ReceivedPacket>>> m_Boxes;
};

TEST_P(KitPeer, AConnectionIsAcceptedOnBothEndsWithEachOthersAddressAndIdentity)
{
    std::unique_ptr<Peer> server = Start(4, 4);
    std::unique_ptr<Peer> client = Start(1);
    EXPECT_NE(server->GetInternalID().port, 0);
    EXPECT_FALSE(server->Startup(4, 0, "127.0.0.1")) << "a started peer does not start again";
    Join(*client, *server);

    // Join waited for the connection state; this waits for the messages that report it. They are
    // the first packets of their boxes, which is why index 0 is read below.
    ASSERT_TRUE(PumpUntil({client.get(), server.get()}, [&] {
        return HasIdentifier(*client, ID_CONNECTION_REQUEST_ACCEPTED) && HasIdentifier(*server, ID_NEW_INCOMING_CONNECTION);
    }));
    const ReceivedPacket& accepted = Received(*client)[0];
    EXPECT_EQ(accepted.bytes, std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    EXPECT_EQ(accepted.from, server->GetInternalID());
    EXPECT_EQ(accepted.guid, server->GetGuid());
    const ReceivedPacket& incoming = Received(*server)[0];
    EXPECT_EQ(incoming.from, client->GetInternalID());
    EXPECT_EQ(incoming.guid, client->GetGuid());
    EXPECT_EQ(client->GetExternalID(server->GetInternalID()), client->GetInternalID());
    EXPECT_EQ(server->GetGuidFromSystemAddress(client->GetInternalID()), client->GetGuid());

    dynamic_array<SystemAddress> list(kMemNetwork);
    server->GetConnectionList(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], client->GetInternalID());
    // A connected address has a last ping of 0 or more, while -1 stands for an address without a
    // connection.
    EXPECT_GE(client->GetLastPing(server->GetInternalID()), 0);
    EXPECT_EQ(client->GetLastPing(SystemAddress()), -1);

    // Connecting again to a connected peer says so.
    EXPECT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, "", 0));
    // Connect itself returned true although no new connection came of it: the outcome arrives as a
    // message, as it does for refusals.
    ASSERT_TRUE(PumpUntil({client.get()}, [&] { return HasIdentifier(*client, ID_ALREADY_CONNECTED); }));
}

// One refused attempt: how the server is set up, what the client offers, and the single byte the
// client has to receive for it.
struct RefusalCase
{
    const char* name;
    const char* serverPassword;
    uint16_t maximumIncoming;
    const char* clientPassword;
    uint8_t answer;
};

TEST_P(KitPeer, ARefusedConnectionIsAnsweredAndLeavesNoConnection)
{
    // "secrets" is the right password plus one letter, so a comparison over the shorter length
    // would wrongly let it in. In the last row the passwords agree, which leaves the incoming
    // limit of 0 as the cause.
    const RefusalCase cases[] = {
        {"wrong password", "secret", 4, "secrets", ID_INVALID_PASSWORD},
        {"no password", "secret", 4, "", ID_INVALID_PASSWORD},
        {"password not asked for", "", 4, "secret", ID_INVALID_PASSWORD},
        {"no incoming connections", "", 0, "", ID_NO_FREE_INCOMING_CONNECTIONS},
    };
    for (const RefusalCase& refusal : cases)
    {
        SCOPED_TRACE(refusal.name);
        // The peers of the previous round are destroyed by now, and a new peer may be allocated at
        // the same address. Without this it would inherit the old box and its packets.
        m_Boxes.clear();
        std::unique_ptr<Peer> server = Start(4, refusal.maximumIncoming);
        server->SetIncomingPassword(refusal.serverPassword, static_cast<int>(strlen(refusal.serverPassword)));
        std::unique_ptr<Peer> client = Start(1);
        ASSERT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, refusal.clientPassword,
            static_cast<int>(strlen(refusal.clientPassword))));
        // The answer alone is not enough: both ends must also have dropped the half-made
        // connection. With both flags set, IsConnected counts attempts and closing connections
        // too, so false means that nothing is left.
        ASSERT_TRUE(PumpUntil({client.get(), server.get()}, [&] {
            return !Received(*client).empty() && !client->IsConnected(server->GetInternalID(), true, true) &&
                !server->IsConnected(client->GetInternalID(), true, true);
        }));
        ASSERT_EQ(Received(*client).size(), 1u);
        EXPECT_EQ(Received(*client)[0].bytes, std::vector<uint8_t>{refusal.answer});
        EXPECT_TRUE(Received(*server).empty()) << "the server reports no connection it refused";
        EXPECT_EQ(server->NumberOfConnections(), 0);
    }
}

TEST_P(KitPeer, TheRightPasswordAndTheLastFreeSlotAreAccepted)
{
    // There is room for four connections in total but for one incoming, so it is the incoming
    // limit that turns the second client away.
    std::unique_ptr<Peer> server = Start(4, 1);
    server->SetIncomingPassword("secret", 6);
    EXPECT_EQ(server->GetIncomingPassword(), "secret");
    std::unique_ptr<Peer> first = Start(1);
    std::unique_ptr<Peer> second = Start(1);
    Join(*first, *server, "secret");
    // The password is right this time, so the answer has to name the missing slot and not the
    // password.
    ASSERT_TRUE(second->Connect("127.0.0.1", server->GetInternalID().port, "secret", 6));
    ASSERT_TRUE(PumpUntil({second.get(), server.get()}, [&] { return !Received(*second).empty(); }));
    EXPECT_EQ(Received(*second)[0].bytes, std::vector<uint8_t>{ID_NO_FREE_INCOMING_CONNECTIONS});
}

TEST_P(KitPeer, ReliableOrderedMessagesArriveWholeAndInOrderOnEachChannel)
{
    std::unique_ptr<Peer> server = Start(4, 4);
    std::unique_ptr<Peer> client = Start(1);
    Join(*client, *server);
    Received(*server).clear();

    // Sizes from one byte to past a datagram, on two channels.
    const size_t sizes[] = {1, 64, 1024, 5000};
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 200; ++i)
    {
        // Size and channel both follow from i: even messages have 1 or 1024 bytes and go on
        // channel 0, odd ones have 64 or 5000 and go on channel 5.
        std::vector<uint8_t> message(sizes[i % 4]);
        message[0] = ID_USER_PACKET_ENUM + 1;
        // The filling starts from i, so message 2 continues with 3, 4, 5 and so on. As i stays
        // below 256, two longer messages of equal size differ, and a swap between them shows in
        // the comparison.
        for (size_t b = 1; b < message.size(); ++b)
            message[b] = static_cast<uint8_t>(i + b);
        ASSERT_TRUE(client->Send(message.data(), static_cast<uint32_t>(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED,
            static_cast<uint8_t>(i % 2 == 0 ? 0 : 5), server->GetInternalID(), false));
        sent.push_back(message);
    }
    // Waiting for "at least" ends the pump even if too much arrives; the comparisons with the sent
    // lists then expose a surplus or repeated message.
    ASSERT_TRUE(PumpUntil({client.get(), server.get()}, [&] { return Received(*server).size() >= sent.size(); }));
    std::vector<std::vector<uint8_t>> channel0, channel5, got0, got5;
    for (size_t i = 0; i < sent.size(); ++i)
        (i % 2 == 0 ? channel0 : channel5).push_back(sent[i]);
    // The receiver isn't told the channel, so it is worked out from the content. That is
    // unambiguous because the two channels share no message size.
    for (const ReceivedPacket& packet : Received(*server))
    {
        EXPECT_EQ(packet.from, client->GetInternalID());
        // Order holds within a channel; the two channels may interleave.
        const bool even = (std::find(channel0.begin(), channel0.end(), packet.bytes) != channel0.end());
        (even ? got0 : got5).push_back(packet.bytes);
    }
    EXPECT_EQ(got0, channel0);
    EXPECT_EQ(got5, channel5);

    // Sends that cannot go: nobody connected there, no bytes.
    const uint8_t byte = ID_USER_PACKET_ENUM;
    SystemAddress nobody;
    nobody.SetFromText("127.0.0.1", 9);
    // The first of these fails for want of a connection to the address, the second for want of
    // data on a connection that exists.
    EXPECT_FALSE(client->Send(&byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, nobody, false));
    EXPECT_FALSE(client->Send(&byte, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
}

TEST_P(KitPeer, ABroadcastReachesEveryConnectionButTheExcludedOne)
{
    std::unique_ptr<Peer> server = Start(4, 4);
    std::unique_ptr<Peer> a = Start(1);
    std::unique_ptr<Peer> b = Start(1);
    Join(*a, *server);
    Join(*b, *server);
    Received(*a).clear();
    Received(*b).clear();
    const uint8_t first[] = {ID_USER_PACKET_ENUM, 1};
    const uint8_t second[] = {ID_USER_PACKET_ENUM, 2};
    // With the broadcast flag set, the address names the peer to leave out: here a. The unassigned
    // address in the next send leaves nobody out.
    ASSERT_TRUE(server->Send(first, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a->GetInternalID(), true));
    ASSERT_TRUE(server->Send(second, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, kUnassignedSystemAddress, true));
    // Both sends use the same ordered channel, so the second also serves as a marker: had the
    // first gone to a, it would have come before it and a's count would not stop at 1.
    ASSERT_TRUE(PumpUntil({server.get(), a.get(), b.get()}, [&] { return Received(*a).size() == 1 && Received(*b).size() == 2; }));
    EXPECT_EQ(Received(*a)[0].bytes, std::vector<uint8_t>(second, second + 2));
    EXPECT_EQ(Received(*b)[0].bytes, std::vector<uint8_t>(first, first + 2));
    EXPECT_EQ(Received(*b)[1].bytes, std::vector<uint8_t>(second, second + 2));
}

TEST_P(KitPeer, AClosedConnectionIsHeardAfterWhatWasSentBeforeIt)
{
    std::unique_ptr<Peer> server = Start(4, 4);
    std::unique_ptr<Peer> client = Start(1);
    Join(*client, *server);
    Received(*server).clear();
    const uint8_t last[] = {ID_USER_PACKET_ENUM, 7};
    // The close follows without any pump in between, so this message is still on its way when the
    // connection is given up. It must nevertheless come first at the server.
    ASSERT_TRUE(client->Send(last, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    client->CloseConnection(server->GetInternalID(), true);
    // The closing side forgets the connection at once, before the server has heard of it.
    EXPECT_FALSE(client->IsConnected(server->GetInternalID(), true, true));
    ASSERT_TRUE(PumpUntil({client.get(), server.get()}, [&] { return Received(*server).size() == 2; }));
    EXPECT_EQ(Received(*server)[0].bytes, std::vector<uint8_t>(last, last + 2));
    EXPECT_EQ(Received(*server)[1].bytes, std::vector<uint8_t>{ID_DISCONNECTION_NOTIFICATION});
    EXPECT_EQ(Received(*server)[1].from, client->GetInternalID());
    EXPECT_EQ(server->NumberOfConnections(), 0);
    // The client's box was not cleared after Join, so its one packet is the acceptance of the
    // connection.
    EXPECT_TRUE(Received(*client).size() == 1) << "the closing side hears nothing of its own close";
}

TEST_P(KitPeer, AShutDownTellsEveryConnection)
{
    std::unique_ptr<Peer> server = Start(4, 4);
    std::unique_ptr<Peer> a = Start(1);
    std::unique_ptr<Peer> b = Start(1);
    Join(*a, *server);
    Join(*b, *server);
    Received(*a).clear();
    Received(*b).clear();
    // A's side is serviced inside the wait only for the in-memory peer; over UDP the remotes
    // answer from their own Receive, so the wait is bounded rather than awaited here.
    server->Shutdown(50);
    EXPECT_FALSE(server->IsActive());
    // The server has stopped and is left out of the pump; what it sent while shutting down must be
    // enough for both clients.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] {
        return HasIdentifier(*a, ID_DISCONNECTION_NOTIFICATION) && HasIdentifier(*b, ID_DISCONNECTION_NOTIFICATION);
    }));
    EXPECT_EQ(a->NumberOfConnections(), 0);
}

TEST_P(KitPeer, AnAttemptNobodyAnswersFails)
{
    std::unique_ptr<Peer> client = Start(1);
    // A port that is held but never answers: a plain UDP socket (for the in-memory peer, a port no
    // peer holds).
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    // The port stays 0 from the value initialisation, so bind lets the system pick a free one, and
    // getsockname reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);
    ASSERT_TRUE(client->Connect("127.0.0.1", port, "", 0, 2, 100));
    // The second argument makes a pending attempt count as connected; nobody has answered at this
    // point. The address is given in network byte order, hence htonl.
    EXPECT_TRUE(client->IsConnected(SystemAddress{htonl(INADDR_LOOPBACK), port, 0}, true));
    ASSERT_TRUE(PumpUntil({client.get()}, [&] { return !Received(*client).empty(); }));
    // The socket stays open until the attempt has failed, since a closed port could be reported as
    // unreachable instead of staying silent.
    close(silent);
    EXPECT_EQ(Received(*client)[0].bytes, std::vector<uint8_t>{ID_CONNECTION_ATTEMPT_FAILED});
    EXPECT_FALSE(client->IsConnected(Received(*client)[0].from, true, true));

    EXPECT_FALSE(client->Connect("", port, "", 0)) << "no host";
    std::unique_ptr<Peer> stopped = MakePeer(GetParam());
    EXPECT_FALSE(stopped->Connect("127.0.0.1", port, "", 0)) << "not started";
}

TEST_P(KitPeer, AnUnconnectedPingIsAnsweredWithItsTime)
{
    // The incoming limit of 0 is deliberate: a ping needs no connection, so a peer that accepts
    // none still answers it.
    std::unique_ptr<Peer> server = Start(4, 0);
    std::unique_ptr<Peer> client = Start(1);
    const uint64_t before = GetTime();
    ASSERT_TRUE(client->Ping("127.0.0.1", server->GetInternalID().port));
    ASSERT_TRUE(PumpUntil({client.get(), server.get()}, [&] { return !Received(*client).empty(); }));
    const ReceivedPacket& pong = Received(*client)[0];
    // One identifier byte and the eight bytes of a 64-bit time.
    ASSERT_EQ(pong.bytes.size(), 9u);
    EXPECT_EQ(pong.bytes[0], ID_PONG);
    uint64_t time = 0;
    // The time is sent with its highest byte first. If the last two bytes are 0x01 and 0xF4 and
    // the others zero, the loop ends with (1 << 8) | 0xF4 = 500.
    for (int i = 1; i < 9; ++i)
        time = (time << 8) | pong.bytes[i];
    // Both peers run in this process and share one clock, so the time must lie between the moment
    // before the ping and now.
    EXPECT_GE(time, before);
    EXPECT_LE(time, GetTime());
    EXPECT_EQ(pong.from, server->GetInternalID());
    EXPECT_TRUE(Received(*server).empty()) << "a ping is no connection";
}

TEST_P(KitPeer, ARemoteCannotPassItsDataOffAsThePeersOwnMessages)
{
    std::unique_ptr<Peer> server = Start(4, 4);
    std::unique_ptr<Peer> client = Start(1);
    Join(*client, *server);
    Received(*server).clear();
    // Identifiers that a peer reports on its own account. Send accepts them, and the receiving
    // side has to drop them without acting on them.
    const uint8_t forged[] = {ID_NEW_INCOMING_CONNECTION, ID_CONNECTION_REQUEST_ACCEPTED, ID_DISCONNECTION_NOTIFICATION,
        ID_CONNECTION_LOST, ID_INVALID_PASSWORD, ID_PONG, ID_CONNECTION_REQUEST};
    for (uint8_t identifier : forged)
        ASSERT_TRUE(client->Send(&identifier, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    const uint8_t marker = ID_USER_PACKET_ENUM + 3;
    ASSERT_TRUE(client->Send(&marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    // The marker goes last on the same ordered channel, so a forged message that got through would
    // arrive ahead of it. A box holding just the marker therefore shows that the seven before it
    // were dropped.
    ASSERT_TRUE(PumpUntil({client.get(), server.get()}, [&] { return !Received(*server).empty(); }));
    ASSERT_EQ(Received(*server).size(), 1u);
    EXPECT_EQ(Received(*server)[0].bytes, std::vector<uint8_t>{marker});
    EXPECT_TRUE(server->IsConnected(client->GetInternalID()));
}

TEST_P(KitPeer, AnRPCReachesItsFunctionWithItsBitsSenderAndTimestamp)
{
    std::unique_ptr<Peer> server = Start(4, 4);
    std::unique_ptr<Peer> client = Start(1);
    server->RegisterRPC("Hit", &RecordCall);
    Join(*client, *server);
    Received(*server).clear();

    // The call sends 11 bits: the first byte whole and three bits of the second. The low five bits
    // of 0xC0 are zero, so whole bytes can be compared at the far end.
    const uint8_t bits[] = {0xAB, 0xC0};
    const uint64_t timestamp = GetTime();
    ASSERT_TRUE(client->RPC("Hit", bits, 11, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, &timestamp));
    ASSERT_TRUE(client->RPC("Nobody", bits, 8, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    // Receive hands RPCs over as ordinary packets, the one with the unknown name included. No
    // function runs until the test passes the bytes to HandleRPCPacket.
    ASSERT_TRUE(PumpUntil({client.get(), server.get()}, [&] { return Received(*server).size() == 2; }));

    const ReceivedPacket& call = Received(*server)[0];
    // A call with a timestamp starts with ID_TIMESTAMP and the eight bytes of the time, which puts
    // the RPC identifier at index 1 + 8 = 9.
    EXPECT_EQ(call.bytes[0], ID_TIMESTAMP);
    EXPECT_EQ(call.bytes[9], ID_RPC);
    core::string error;
    ASSERT_TRUE(server->HandleRPCPacket(call.bytes.data(), static_cast<uint32_t>(call.bytes.size()), call.from, error)) << error.c_str();
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].name, "Hit");
    EXPECT_EQ(g_Calls[0].bitCount, 11u);
    EXPECT_EQ(g_Calls[0].bits, (std::vector<uint8_t>{0xAB, 0xC0}));
    EXPECT_EQ(g_Calls[0].sender, client->GetInternalID());
    EXPECT_EQ(g_Calls[0].timestamp, timestamp);

    const ReceivedPacket& unknown = Received(*server)[1];
    EXPECT_FALSE(server->HandleRPCPacket(unknown.bytes.data(), static_cast<uint32_t>(unknown.bytes.size()), unknown.from, error));
    EXPECT_EQ(error, "Unregistered RPC Nobody");

    // Cut packets: every prefix of the call is refused and calls nothing.
    for (size_t length = 0; length < call.bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        EXPECT_FALSE(server->HandleRPCPacket(call.bytes.data(), static_cast<uint32_t>(length), call.from, error));
    }
    EXPECT_EQ(g_Calls.size(), 1u);
}

// The lambda supplies the last part of the test names, as in
// Peers/KitPeer.AShutDownTellsEveryConnection/Enet, so one kind can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Peers, KitPeer, ::testing::Values(PeerKind::kEnet, PeerKind::kLoopback),
    [](const ::testing::TestParamInfo<PeerKind>& info) { return info.param == PeerKind::kEnet ? "Enet" : "Loopback"; });

TEST(LoopbackPeer, ALostConnectionIsReportedAtBothEnds)
{
    // Uses LoopbackPeer directly and not through MakePeer, as SimulateConnectionLoss is called on
    // the concrete type. No polling is needed: both ends live in this thread and are pumped by
    // hand.
    LoopbackPeer server;
    LoopbackPeer client;
    ASSERT_TRUE(server.Startup(2, 0, nullptr));
    server.SetMaximumIncomingConnections(2);
    ASSERT_TRUE(client.Startup(1, 0, nullptr));
    ASSERT_TRUE(client.Connect("127.0.0.1", server.GetInternalID().port, "", 0));
    std::vector<uint8_t> clientIds, serverIds;
    auto pump = [&] {
        // A hand-shake goes back and forth between the peers, and one pass may leave an answer
        // waiting at the other end. Four rounds give such answers time to cross.
        for (int round = 0; round < 4; ++round)
        {
            while (Packet* packet = client.Receive())
            {
                clientIds.push_back(packet->data[0]);
                client.DeallocatePacket(packet);
            }
            while (Packet* packet = server.Receive())
            {
                serverIds.push_back(packet->data[0]);
                server.DeallocatePacket(packet);
            }
        }
    };
    pump();
    ASSERT_TRUE(client.IsConnected(server.GetInternalID()));
    client.SimulateConnectionLoss(server.GetInternalID());
    pump();
    EXPECT_EQ(clientIds, (std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED, ID_CONNECTION_LOST}));
    EXPECT_EQ(serverIds, (std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION, ID_CONNECTION_LOST}));

    // Ports are shared among the in-memory peers of the process. `server` is still running and
    // holds its port, so a second peer can't start on it.
    LoopbackPeer taken;
    EXPECT_FALSE(taken.Startup(1, server.GetInternalID().port, nullptr)) << "a port held by another peer";
}
}
}
