// Network managers in one process, each on its own kit peer over UDP on 127.0.0.1 (ports the
// system picks): the join hand-shake, the player table and its slots, disconnections, refused
// connections and packets the manager refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
// A notification as the manager reports it, reduced to its name and integer argument, so a test
// can compare a whole history in order with one EXPECT_EQ.
struct Notification
{
    std::string message;
    int32_t argument = 0;
    friend bool operator==(const Notification& a, const Notification& b)
    {
        // Both parts must match: OnPlayerConnected with 1 and OnPlayerConnected with 2 are
        // different events.
        return a.message == b.message && a.argument == b.argument;
    }
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages,
// so a mismatch reads as OnPlayerConnected(1) and not as a dump of raw bytes.
void PrintTo(const Notification& notification, std::ostream* out)
{
    *out << notification.message << "(" << notification.argument << ")";
}

using Notifications = std::vector<Notification>;

// The sink each test manager gets. The user data is the address of the owning side's `heard` list,
// so that list must stay at the same address for as long as the manager can notify.
void RecordNotification(const MessageDescriptor& message, int32_t argument, void* userData)
{
    static_cast<Notifications*>(userData)->push_back(Notification{message.m_Name, argument});
}

// Holds several managers in one process and drives them from the test's own thread. Nothing moves
// between two managers unless a test updates them, which lets a test stop the hand-shake at a
// chosen step.
class NetworkManagerSession : public ::testing::Test
{
protected:
    // One end of a session: a manager and the notifications it has raised, oldest first.
    struct Side
    {
        NetworkManager* manager = nullptr;
        Notifications heard;
    };

    void SetUp() override { EnsureAllClassesRegistered(); }

    void TearDown() override
    {
        // The manager goes before its side because its sink points into `side->heard`; a
        // notification raised during destruction must still find the list. Sides go in creation
        // order, so a server created first disappears before its clients.
        for (Side* side : m_Sides)
        {
            DestroyObjectInstance(side->manager);
            delete side;
        }
    }

    Side& MakeSide()
    {
        // Allocated on the heap so that the returned reference and the sink's pointer to `heard`
        // stay valid when `m_Sides` grows and moves its elements.
        Side* side = new Side;
        side->manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        // Binding to the loopback address makes the peer's internal ID the same address the other
        // side sees as the sender. Tests rely on this when they compare senders or build expected
        // log lines.
        side->manager->SetBindAddress("127.0.0.1");
        side->manager->SetNotificationSink(&RecordNotification, &side->heard);
        m_Sides.push_back(side);
        return *side;
    }

    // Runs every manager's update until `done` holds.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        // Every round updates all managers in creation order and only then tests the condition. A
        // server made before its client therefore runs first, and its answer to what the client
        // sends in a round comes in a later round.
        return PollUntil([&] {
            for (Side* side : m_Sides)
                side->manager->NetworkUpdate();
            return done();
        });
    }

    // Starts a server on port 0, which lets the system choose a free port; clients must ask PortOf
    // for the real one. The checks here are EXPECT because GoogleTest's ASSERT macros need a
    // function returning void.
    Side& StartServer(int32_t debugLevel = 0)
    {
        Side& server = MakeSide();
        server.manager->SetDebugLevel(debugLevel);
        EXPECT_EQ(server.manager->InitializeServer(4, 0, false), 0);
        return server;
    }

    // Reads the port from the running peer. A test that needs the number after stopping the server
    // has to read it before the disconnect.
    uint16_t PortOf(Side& side) { return side.manager->GetPeer().GetInternalID().port; }

    // Returns when the client has read its welcome, not merely when the kit has connected. By then
    // the server's player table holds the new player, so tests may look at it without updating
    // again.
    Side& JoinClient(Side& server, const char* password = "")
    {
        Side& client = MakeSide();
        EXPECT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", PortOf(server), 0, password), 0);
        EXPECT_TRUE(UpdateUntil([&] { return client.manager->IsClient(); }));
        // The server has sent its welcome before the client could read it; its notification is
        // already out.
        return client;
    }

    // Owns the sides until TearDown. The order of this list is also the order in which UpdateUntil
    // runs the managers.
    std::vector<Side*> m_Sides;
};

TEST_F(NetworkManagerSession, ClientsJoinGetGrowingPlayerIDsAndReuseTheSlotsOfThoseWhoLeft)
{
    // Opened before the server starts, since the line looked for below is logged during the start
    // itself.
    LogCapture log;
    Side& server = StartServer(1);
    EXPECT_TRUE(server.manager->IsServer());
    EXPECT_EQ(server.manager->GetPlayerID(), 0);
    bool logged = false;
    // Text and mode are checked on the same entry, so the right words logged under another mode
    // would not count.
    for (const CapturedLogEntry& entry : log.Entries())
        logged = logged || (entry.message == "Running as server. Player ID is 0." && entry.mode == kLogModeLog);
    EXPECT_TRUE(logged);
    EXPECT_EQ(server.heard, (Notifications{{"OnServerInitialized", 0}}));

    Side& first = JoinClient(server);
    // The server is player 0, so clients are numbered from 1 in the order they join.
    EXPECT_EQ(first.manager->GetPlayerID(), 1);
    EXPECT_EQ(first.heard, (Notifications{{"OnConnectedToServer", 0}}));
    EXPECT_EQ(first.manager->GetViewIDBatches(), (std::vector<int32_t>{1, 2})) << "2 batches of 50 for the minimum of 100";
    // A client's table holds the server and nobody else at this point; its own entry is not in it.
    ASSERT_EQ(first.manager->GetPlayers().size(), 1u);
    EXPECT_EQ(first.manager->GetPlayers()[0].playerID, 0);
    EXPECT_EQ(first.manager->GetPlayers()[0].address, server.manager->GetPeer().GetInternalID());

    Side& second = JoinClient(server);
    EXPECT_EQ(second.manager->GetPlayerID(), 2);
    // Batch numbers continue across clients: the first took 1 and 2, so the second gets 3 and 4,
    // and the two can never hand out the same view ID.
    EXPECT_EQ(second.manager->GetViewIDBatches(), (std::vector<int32_t>{3, 4}));
    ASSERT_EQ(server.manager->GetPlayers().size(), 2u);
    EXPECT_EQ(server.manager->GetPlayers()[0].playerSlot, 0);
    EXPECT_EQ(server.manager->GetPlayers()[1].playerSlot, 1);
    EXPECT_EQ(server.manager->GetPlayers()[0].guidText, first.manager->GetPeer().GetGuid().ToString().c_str());

    first.manager->Disconnect(50);
    // The side that disconnects is notified within the call, with no update in between. The
    // argument 19 is the same number that identifies a disconnection packet in the table of
    // refused packets below.
    EXPECT_EQ(first.heard.back(), (Notification{"OnDisconnectedFromServer", 19}));
    EXPECT_FALSE(first.manager->IsClient());
    // The server learns of the departure only through its own updates, hence the wait. The
    // remaining entry moves to index 0 but keeps player ID 2.
    ASSERT_TRUE(UpdateUntil([&] { return server.manager->GetPlayers().size() == 1; }));
    EXPECT_EQ(server.manager->GetPlayers()[0].playerID, 2);

    Side& third = JoinClient(server);
    EXPECT_EQ(third.manager->GetPlayerID(), 3) << "player IDs are never reused";
    ASSERT_EQ(server.manager->GetPlayers().size(), 2u);
    EXPECT_EQ(server.manager->GetPlayers()[1].playerID, 3);
    // Slot and position in the table are separate things. Player 2 sits at index 0 with slot 1,
    // and player 3 is appended at index 1 but takes the freed slot 0.
    EXPECT_EQ(server.manager->GetPlayers()[1].playerSlot, 0) << "the slot player 1 left";

    EXPECT_EQ(server.heard, (Notifications{{"OnServerInitialized", 0}, {"OnPlayerConnected", 1}, {"OnPlayerConnected", 2},
                                {"OnPlayerDisconnected", 1}, {"OnPlayerConnected", 3}}));
    // Zero is a valid ping on the loopback, so the check is for at least 0; -1 is the answer for a
    // player who is not in the table.
    EXPECT_GE(server.manager->GetLastPing(2), 0);
    EXPECT_EQ(server.manager->GetAveragePing(2), server.manager->GetLastPing(2));
    EXPECT_EQ(server.manager->GetLastPing(1), -1) << "a player who left";
}

TEST_F(NetworkManagerSession, AClientHearsTheServerShutDown)
{
    Side& server = StartServer();
    Side& client = JoinClient(server);
    // Opened after the join so that only what the shutdown logs is searched.
    LogCapture log;
    server.manager->Disconnect(50);
    // The server hears the same notification name as its clients when it stops itself.
    EXPECT_EQ(server.heard.back(), (Notification{"OnDisconnectedFromServer", 19}));
    ASSERT_TRUE(UpdateUntil([&] { return !client.manager->IsClient(); }));
    EXPECT_EQ(client.heard.back(), (Notification{"OnDisconnectedFromServer", 19}));
    EXPECT_TRUE(client.manager->GetPlayers().empty());
    EXPECT_TRUE(log.Contains("The server has disconnected from the client. Most likely the server has shut down."));

    // Disconnecting while disconnected tells nobody.
    const size_t heard = client.heard.size();
    // The manager is already disconnected here, so the call must leave the list of notifications
    // at the length it had.
    client.manager->Disconnect(0);
    EXPECT_EQ(client.heard.size(), heard);
}

TEST_F(NetworkManagerSession, AWrongPasswordFailsTheConnectionWithItsReason)
{
    Side& server = StartServer();
    server.manager->SetIncomingPassword("open sesame");
    EXPECT_EQ(server.manager->GetIncomingPassword(), "open sesame");
    Side& client = MakeSide();
    LogCapture log;
    // The result 0 says only that the attempt has started. The refusal comes back over the network
    // and shows up later as a notification, so the test has to keep updating.
    ASSERT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", PortOf(server), 0, "open"), 0);
    ASSERT_TRUE(UpdateUntil([&] { return !client.heard.empty(); }));
    // The notification's argument carries the reason of the failure, and it must be the only thing
    // the client hears: no connected message before it.
    EXPECT_EQ(client.heard, (Notifications{{"OnFailedToConnect", 23}}));
    bool logged = false;
    for (const CapturedLogEntry& entry : log.Entries())
        logged = logged ||
            (entry.message == "The remote system is using a password and has refused our connection because we did not set the correct password." &&
                entry.mode == kLogModeError);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(server.manager->GetPlayers().empty());
    EXPECT_EQ(client.manager->GetPeerType(), NetworkManager::kPeerDisconnected);

    // The right one joins.
    Side& second = JoinClient(server, "open sesame");
    // The refused attempt used up no player ID, so the first client that really joins is still
    // player 1.
    EXPECT_EQ(second.manager->GetPlayerID(), 1);
}

TEST_F(NetworkManagerSession, AConnectToSeveralHostsJoinsTheFirstThatAnswersAndTheKeptPassword)
{
    Side& server = StartServer();
    server.manager->SetIncomingPassword("pass");
    Side& client = MakeSide();
    {
        LogCapture log;
        // An empty list is refused at once with an error code; no wait begins and no notification
        // is due.
        EXPECT_EQ(client.manager->ConnectToIPs({}, PortOf(server), 0, "pass"), -4);
        EXPECT_TRUE(log.Contains("Empty host IP list given in Connect\n"));
    }
    // The empty entry in the middle must not fail the call. The same host is listed twice on
    // purpose, so that two answers can come back for one attempt.
    ASSERT_EQ(client.manager->ConnectToIPs({"127.0.0.1", "", "127.0.0.1"}, PortOf(server), 0, "pass"), 0);
    // The call only asks the hosts and returns. The connection itself starts when an answer
    // arrives during an update, which is why the password has to be kept until then.
    EXPECT_TRUE(client.manager->IsWaitingForMultiAddressAnswer());
    ASSERT_TRUE(UpdateUntil([&] { return client.manager->IsClient(); })) << "the first answer connects with the kept password";
    EXPECT_FALSE(client.manager->IsWaitingForMultiAddressAnswer());
    EXPECT_EQ(client.manager->GetPeer().NumberOfConnections(), 1u) << "the second answer is not a second connection";
    EXPECT_EQ(client.heard, (Notifications{{"OnConnectedToServer", 0}}));
}

TEST_F(NetworkManagerSession, AConnectToSeveralHostsNobodyAnswersFailsAfterItsWait)
{
    // A port nobody listens on: the server's, once it has stopped.
    Side& gone = StartServer();
    // Read while the server still runs, because the port is needed after its peer has stopped.
    const uint16_t port = PortOf(gone);
    gone.manager->Disconnect(0);
    Side& client = MakeSide();
    LogCapture log;
    // Taken before the connect call, so the measured time can't come out shorter than the
    // manager's own wait.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(client.manager->ConnectToIPs({"127.0.0.1", "127.0.0.1"}, port, 0, ""), 0);
    // Only the client is updated. The limit is 8 seconds because the manager gives up after no
    // less than 5, and the poll must outlast that.
    ASSERT_TRUE(PollUntil([&] {
        client.manager->NetworkUpdate();
        return !client.heard.empty();
    }, std::chrono::milliseconds(8000)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The code -5 arrives as a notification after the wait, unlike the -4 for an empty list, which
    // the connect call returns directly.
    EXPECT_EQ(client.heard, (Notifications{{"OnFailedToConnect", -5}}));
    EXPECT_TRUE(log.Contains("Unable to connect internally to NAT target(s), no response."));
    EXPECT_FALSE(client.manager->IsWaitingForMultiAddressAnswer());
}

TEST_F(NetworkManagerSession, AnUnknownIdentifierFromAPlayerIsReportedAndChangesNothing)
{
    Side& server = StartServer();
    Side& client = JoinClient(server);
    LogCapture log;
    const uint8_t unknown[] = {200, 1, 2, 3};
    const NetKit::SystemAddress serverAddress = server.manager->GetPeer().GetInternalID();
    // Sent through the client's peer directly, past its manager, because the manager has no call
    // that would send such an identifier.
    ASSERT_TRUE(client.manager->GetPeer().Send(unknown, sizeof(unknown), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
        serverAddress, false));
    // The expected text ends in the client's own address. It matches what the server sees because
    // both peers are bound to 127.0.0.1.
    const std::string expected = "Unhandled message 200 from " + std::string(client.manager->GetPeer().GetInternalID().ToString().c_str());
    ASSERT_TRUE(UpdateUntil([&] { return log.Contains(expected); }));
    EXPECT_EQ(server.manager->GetPlayers().size(), 1u);
}

// Packets handed to the manager as the update hands them, from a given sender.
NetKit::Packet MakePacket(std::vector<uint8_t>& bytes, const NetKit::SystemAddress& sender)
{
    NetKit::Packet packet;
    packet.systemAddress = sender;
    // The packet borrows the vector's storage and does not own it, so `bytes` must outlive the
    // packet. Taking a non-const reference keeps callers from passing a temporary.
    packet.data = bytes.data();
    packet.length = static_cast<uint32_t>(bytes.size());
    // The length in bits covers whole bytes: 5 bytes give 40 bits.
    packet.bitSize = packet.length * 8;
    return packet;
}

// Builds a packet of one identifier byte followed by 32-bit integers, highest byte first.
// Int32s(131, {1}) gives the five bytes 131, 0, 0, 0, 1.
std::vector<uint8_t> Int32s(uint8_t identifier, std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes{identifier};
    for (int32_t value : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    return bytes;
}

TEST_F(NetworkManagerSession, MalformedOrMisdirectedPacketsAreRefusedWithoutAChange)
{
    Side& server = StartServer();
    Side& client = JoinClient(server);
    // The sender the server knows as its player. Rows using it pass the check of who sent the
    // packet, so their refusal must come from the content or the state.
    const NetKit::SystemAddress joined = client.manager->GetPeer().GetInternalID();
    NetKit::SystemAddress stranger;
    // An address that never connected to either side, for the rows in which only the sender is
    // wrong.
    stranger.SetFromText("127.0.0.1", 9);
    const NetKit::SystemAddress serverAddress = server.manager->GetPeer().GetInternalID();
    struct Row
    {
        const char* name;
        bool toServer;
        std::vector<uint8_t> bytes;
        NetKit::SystemAddress sender;
        const char* text;
    };
    // Each row breaks one thing. The bare {131} lacks the four version bytes, while {1} after 131
    // is a well-formed join that fails by its sender or because the player is already in. The lone
    // timestamp has its identifier and eight bytes of time, but no message behind them.
    const std::vector<Row> rows = {
        {"join without its version", true, {131}, joined, "Unhandled message 131 from "},
        {"join from no connection", true, Int32s(131, {1}), stranger, "Unhandled message 131 from "},
        {"second join of a player", true, Int32s(131, {1}), joined, "Unhandled message 131 from "},
        {"welcome to a server", true, Int32s(129, {1, 0, 5, 50, 0}), joined, "Unhandled message 129 from "},
        {"welcome to a joined client", false, Int32s(129, {1, 0, 5, 50, 0}), serverAddress, "Unhandled message 129 from "},
        {"view state cut in its view ID", true, {127, 0x40}, joined, "Unhandled message 127 from "},
        {"state of a view nobody has", true, {127, 0x41, 0x40}, joined,
            "Received state update for view id' AllocatedID: 5' but the NetworkView doesn't exist"},
        {"lone timestamp", true, {27, 0, 0, 0, 0, 0, 0, 0, 1}, joined, "Unhandled message 27 from "},
        {"disconnection from a stranger", false, {19}, stranger, "Unhandled message 19 from "},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Side& side = row.toServer ? server : client;
        const size_t players = side.manager->GetPlayers().size();
        const size_t heard = side.heard.size();
        const int32_t playerID = side.manager->GetPlayerID();
        // A copy, because the rows are const and the packet needs writable bytes.
        std::vector<uint8_t> bytes = row.bytes;
        // A new capture for each row. Several rows expect the same text, such as the three for
        // message 131, and with a shared capture the first would satisfy the others.
        LogCapture log;
        // Given straight to the manager instead of over the network, which lets the row name any
        // sender and makes the result visible without an update.
        side.manager->HandlePacket(MakePacket(bytes, row.sender));
        EXPECT_TRUE(log.Contains(row.text));
        EXPECT_EQ(side.manager->GetPlayers().size(), players);
        EXPECT_EQ(side.heard.size(), heard);
        EXPECT_EQ(side.manager->GetPlayerID(), playerID);
    }
    EXPECT_TRUE(client.manager->IsClient());
}

TEST_F(NetworkManagerSession, AWelcomeCountingMoreBatchesThanItCarriesIsRefused)
{
    Side& server = StartServer();
    Side& client = MakeSide();
    ASSERT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", PortOf(server), 0, ""), 0);
    // Hold the client until the kit accepted: its join request is out, no welcome read yet.
    ASSERT_TRUE(PollUntil([&] {
        // The welcome leaves the server only at its next update, after this check.
        server.manager->NetworkUpdate();
        // The client must run after the server within a round. Its update takes the acceptance and
        // the loop ends there, so the server has had no chance to answer.
        client.manager->NetworkUpdate();
        return !client.manager->GetServerAddress().IsUnassigned();
    }));
    // The fifth value is the batch count. It claims 2147483647 batches, but a single one follows.
    std::vector<uint8_t> welcome = Int32s(129, {1, 0, 7, 50, 0x7FFFFFFF, 1});
    LogCapture log;
    // Sent in the name of the real server and while the client is still waiting for a welcome, so
    // the count is the one thing left to refuse.
    client.manager->HandlePacket(MakePacket(welcome, client.manager->GetServerAddress()));
    EXPECT_TRUE(log.Contains("Unhandled message 129 from "));
    EXPECT_FALSE(client.manager->IsClient());
    // The refusal must be complete: the one batch that was present is not kept either.
    EXPECT_TRUE(client.manager->GetViewIDBatches().empty());
}

TEST_F(NetworkManagerSession, AJoinOfAnotherProtocolVersionIsRefused)
{
    Side& server = StartServer();
    Side& client = MakeSide();
    ASSERT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", PortOf(server), 0, ""), 0);
    const NetKit::SystemAddress serverAddress = server.manager->GetPeer().GetInternalID();
    // The client's own peer, unanswered by its manager: take the acceptance and send version 2.
    ASSERT_TRUE(PollUntil([&] {
        server.manager->NetworkUpdate();
        // Taking packets from the peer directly keeps the client's manager from seeing the
        // acceptance, so it does not send its own join with the right version.
        if (NetKit::Packet* packet = client.manager->GetPeer().Receive())
        {
            // Read before the packet is returned to the peer, since its data may not be used
            // afterwards. Packets other than the acceptance are dropped and the poll goes on.
            const bool accepted = packet->data[0] == 14;
            client.manager->GetPeer().DeallocatePacket(packet);
            return accepted;
        }
        return false;
    }));
    const std::vector<uint8_t> join = Int32s(131, {2});
    LogCapture log;
    ASSERT_TRUE(client.manager->GetPeer().Send(join.data(), static_cast<uint32_t>(join.size()), NetKit::HIGH_PRIORITY,
        NetKit::RELIABLE_ORDERED, 0, serverAddress, false));
    ASSERT_TRUE(UpdateUntil([&] { return log.Contains("Refused a client of network protocol version 2 from "); }));
    EXPECT_TRUE(server.manager->GetPlayers().empty());
    // No OnPlayerConnected may appear: a refused version never becomes a player, not even for a
    // moment.
    EXPECT_EQ(server.heard, (Notifications{{"OnServerInitialized", 0}}));
}

TEST_F(NetworkManagerSession, ATakenListenPortFailsTheServer)
{
    Side& first = StartServer();
    Side& second = MakeSide();
    LogCapture log;
    // The port is in use by the first server, which is still running. The failure is returned
    // directly, and the second manager raises no notification for it.
    EXPECT_EQ(second.manager->InitializeServer(2, PortOf(first), false), -2);
    EXPECT_TRUE(log.Contains("Failed to initialize network interface. Is the listen port already in use?"));
    EXPECT_FALSE(second.manager->IsServer());
    EXPECT_TRUE(second.heard.empty());
}

// The quit hook resets the connection settings only for a quit that the input manager asked for:
// an engine torn down without one (a test's, a crash handler's) keeps what the game set.
TEST_F(NetworkManagerSession, TheQuitHookResetsTheSettingsOnlyForARequestedQuit)
{
    // Each round uses a new server, so settings changed in the first round can't hide a missing
    // reset in the second.
    for (const bool requested : {false, true})
    {
        SCOPED_TRACE(requested ? "a requested quit" : "no quit request");
        Side& server = StartServer();
        NetworkManager& manager = *server.manager;
        // All values set from here on differ from the defaults expected below; otherwise a reset
        // and a kept setting would look the same.
        NetKit::SystemAddress elsewhere;
        ASSERT_TRUE(elsewhere.SetFromText("127.0.0.1", 4000));
        manager.SetFacilitatorAddress(elsewhere);
        manager.SetConnectionTesterAddress(elsewhere);
        manager.SetProxyAddress(elsewhere);
        manager.SetUseProxy(true);
        manager.SetProxyPassword("relay");
        manager.SetUseNat(true);
        manager.SetMinimumAllocatableViewIDs(7);
        manager.SetMaxConnections(5);

        FillGlobalManagerTableTypes();
        InputManager* input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        // The previous manager is kept and put back before the temporary one is destroyed, so the
        // global table does not point to a dead object when later tests run.
        GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerInputManager);
        SetGlobalManagerByIndex(kGlobalManagerInputManager, input);
        // Makes sure that the lookup by type finds this very object; without it the quit flag set
        // next might not be the one the hook reads.
        ASSERT_EQ(GetInputManagerPtr(), input);
        input->quitRequested = requested;
        manager.OnQuit();
        SetGlobalManagerByIndex(kGlobalManagerInputManager, previous);
        DestroyObjectInstance(input);

        // A reset address has host 0 but keeps the default port of its service, so it differs from
        // a wholly empty address.
        const NetKit::SystemAddress facilitator{0, NetworkManager::kDefaultFacilitatorPort, 0xFFFF};
        const NetKit::SystemAddress tester{0, NetworkManager::kDefaultConnectionTesterPort, 0xFFFF};
        const NetKit::SystemAddress proxy{0, NetworkManager::kDefaultProxyPort, 0xFFFF};
        // From here on `requested` doubles as the expected value. With no request the server keeps
        // running and every setting stays; with one the server stops and each comparison with a
        // default holds.
        EXPECT_EQ(manager.IsServer(), !requested);
        EXPECT_EQ(manager.GetFacilitatorAddress() == facilitator, requested);
        EXPECT_EQ(manager.GetConnectionTesterAddress() == tester, requested);
        EXPECT_EQ(manager.GetProxyAddress() == proxy, requested);
        EXPECT_EQ(manager.GetUseProxy(), !requested);
        EXPECT_EQ(manager.GetProxyPassword().empty(), requested);
        EXPECT_EQ(manager.GetUseNat(), !requested);
        EXPECT_EQ(manager.GetMinimumAllocatableViewIDs(), requested ? 100 : 7);
        EXPECT_EQ(manager.GetMaxConnections(), requested ? 0 : 5);
    }
}

// What each side's RPC function heard.
struct HeardCall
{
    std::string name;
    // Whole bytes. When the call's length is not a multiple of 8, the last byte holds the
    // remaining bits at its high end.
    std::vector<uint8_t> bits;
    NetKit::SystemAddress sender;
    uint64_t timestamp = 0;
};

// What HearCall gets as its user data: the manager to relay through and the calls heard so far, in
// order of arrival.
struct RPCSide
{
    NetworkManager* manager = nullptr;
    std::vector<HeardCall> calls;
    // A server passes each call on as a network view does, with this mode.
    int32_t relayMode = -1;
};

// The function registered for "Hit" on the listening sides. It records the call first and then, on
// a side with a relay mode, passes it on with the original sender and timestamp.
void HearCall(NetKit::RPCParameters* parameters)
{
    RPCSide& side = *static_cast<RPCSide*>(parameters->userData);
    HeardCall call;
    call.name = parameters->functionName;
    // Rounds the bit count up to bytes: 12 bits give (12 + 7) / 8 = 2 bytes and 4 bits give 1. The
    // bytes are copied, so the record does not depend on the kit's buffer after the handler
    // returns.
    call.bits.assign(parameters->input, parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
    call.sender = parameters->sender;
    call.timestamp = parameters->remoteTimestamp;
    side.calls.push_back(call);
    if (side.relayMode >= 0)
        side.manager->RelayRPC(parameters->functionName, side.relayMode, NetworkViewID::MakeSceneID(1), 0, parameters->sender,
            parameters->input, parameters->numberOfBitsOfData, parameters->remoteTimestamp);
}

class NetworkManagerRPC : public NetworkManagerSession
{
protected:
    // Makes a side record its "Hit" calls. It must run before a call can arrive: for a client that
    // is to receive buffered calls, that means before it connects.
    RPCSide& Listen(Side& side, int32_t relayMode = -1)
    {
        // Held by pointer because the address is registered as user data and must not change when
        // a later Listen makes the vector grow.
        m_RPCSides.push_back(std::make_unique<RPCSide>());
        RPCSide& rpc = *m_RPCSides.back();
        rpc.manager = side.manager;
        rpc.relayMode = relayMode;
        side.manager->RegisterRPCName("Hit", &HearCall, &rpc);
        return rpc;
    }

    // Destroyed with the fixture, which happens after TearDown, so the records outlive the
    // managers whose handlers point to them.
    std::vector<std::unique_ptr<RPCSide>> m_RPCSides;
};

// Tests send different lengths of these bits to tell calls apart: 4 bits arrive as C0, 8 as C3, 12
// as C3 50 and 16 as C3 5A.
const uint8_t kCallBits[] = {0xC3, 0x5A};

TEST_F(NetworkManagerRPC, ABufferedCallReachesALaterJoinerOnceWithTheJoinTime)
{
    Side& server = StartServer();
    Listen(server);
    // Nobody is connected yet, so this call can reach a client only through the buffer. The next
    // one has no buffered flag and must be lost.
    server.manager->SendRPC("Hit", kRPCModeAll | kRPCModeBuffered, kCallBits, 12, NetworkViewID::MakeSceneID(1), 0);
    server.manager->SendRPC("Hit", kRPCModeAll, kCallBits, 12, NetworkViewID::MakeSceneID(1), 0);
    ASSERT_EQ(server.manager->GetRPCBuffer().size(), 1u) << "only the buffered mode is kept";
    const uint64_t sent = NetKit::GetTime();
    // The join comes strictly later on the kit's millisecond clock.
    while (NetKit::GetTime() <= sent)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Side& client = MakeSide();
    RPCSide& heard = Listen(client);
    // Later than `sent` thanks to the loop above. A buffered call stamped at or after this time
    // carries the time of the join and not that of the original send.
    const uint64_t joining = NetKit::GetTime();
    ASSERT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", PortOf(server), 0, ""), 0);
    // The client listens before it connects, because buffered calls come with the join and would
    // otherwise find no function.
    ASSERT_TRUE(UpdateUntil([&] { return !heard.calls.empty(); }));
    // Anything sent later would come after this marker.
    server.manager->SendRPC("Hit", kRPCModeAll, kCallBits, 4, NetworkViewID::MakeSceneID(1), 0);
    ASSERT_TRUE(UpdateUntil([&] { return heard.calls.size() == 2; }));
    EXPECT_EQ(heard.calls[0].bits, (std::vector<uint8_t>{0xC3, 0x50}));
    EXPECT_GE(heard.calls[0].timestamp, joining);
    EXPECT_EQ(heard.calls[0].sender, server.manager->GetPeer().GetInternalID());
    // The second call is the 4-bit marker. Had the buffered call come twice, or the unbuffered one
    // at all, 12 bits would stand here instead.
    EXPECT_EQ(heard.calls[1].bits, (std::vector<uint8_t>{0xC0}));
}

TEST_F(NetworkManagerRPC, AClientsCallToOthersIsRelayedByTheServerAndNotSentBack)
{
    Side& server = StartServer();
    // The relay mode includes the buffered flag, so passing the call on also puts it in the
    // server's buffer.
    RPCSide& atServer = Listen(server, kRPCModeOthers | kRPCModeBuffered);
    Side& a = JoinClient(server);
    RPCSide& atA = Listen(a);
    Side& b = JoinClient(server);
    RPCSide& atB = Listen(b);
    const uint64_t before = NetKit::GetTime();
    a.manager->SendRPC("Hit", kRPCModeOthers | kRPCModeBuffered, kCallBits, 16, NetworkViewID::MakeSceneID(1), 0);
    ASSERT_TRUE(UpdateUntil([&] { return atB.calls.size() == 1; }));
    ASSERT_EQ(atServer.calls.size(), 1u);
    // The server's handler sees the calling client as the sender; the relay needs this to leave
    // that client out.
    EXPECT_EQ(atServer.calls[0].sender, a.manager->GetPeer().GetInternalID());
    EXPECT_EQ(atB.calls[0].bits, (std::vector<uint8_t>{0xC3, 0x5A}));
    EXPECT_GE(atB.calls[0].timestamp, before);
    EXPECT_EQ(atB.calls[0].timestamp, atServer.calls[0].timestamp) << "the relay keeps the sender's time";
    // A marker to A after the relay: had the relay gone back to A, it would come first.
    server.manager->SendRPC("Hit", kRPCModeAll, kCallBits, 4, NetworkViewID::MakeSceneID(1), 0);
    // Calls to A arrive in the order they were sent, so a first call of 4 bits proves that the
    // 16-bit one did not come back.
    ASSERT_TRUE(UpdateUntil([&] { return !atA.calls.empty(); }));
    ASSERT_EQ(atA.calls.size(), 1u);
    EXPECT_EQ(atA.calls[0].bits, (std::vector<uint8_t>{0xC0}));
    ASSERT_EQ(server.manager->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server.manager->GetRPCBuffer()[0].playerID, 1) << "kept under the caller's player ID";
}

TEST_F(NetworkManagerRPC, ACallFromNoPlayerOrNotFromTheServerIsRefusedBeforeItRuns)
{
    Side& server = StartServer();
    RPCSide& atServer = Listen(server);
    Side& client = JoinClient(server);
    RPCSide& atClient = Listen(client);
    NetKit::SystemAddress stranger;
    // A sender that is neither a player of the server nor the server of the client.
    stranger.SetFromText("127.0.0.1", 9);
    // A real call as the kit carries it, taken off the server's peer before its manager runs it.
    client.manager->SendRPC("Hit", kRPCModeServer, kCallBits, 8, NetworkViewID::MakeSceneID(1), 0);
    std::vector<uint8_t> captured;
    ASSERT_TRUE(PollUntil([&] {
        // Only the client is updated. An update of the server's manager would take the packet from
        // the peer and run the call before it could be copied.
        client.manager->NetworkUpdate();
        if (NetKit::Packet* packet = server.manager->GetPeer().Receive())
        {
            // A timestamp takes 9 bytes, its identifier and eight of time, so the identifier of
            // the call is at index 9. The length is tested first so that short packets are not
            // read past their end.
            if (packet->length > 10 && packet->data[9] == NetKit::ID_RPC)
                captured.assign(packet->data, packet->data + packet->length);
            server.manager->GetPeer().DeallocatePacket(packet);
        }
        return !captured.empty();
    }));
    struct Row
    {
        const char* name;
        bool toServer;
        NetKit::SystemAddress sender;
        bool runs;
    };
    // The same bytes go to both sides with different senders, so the sender alone decides whether
    // the call runs.
    const Row rows[] = {
        {"server, from its player", true, client.manager->GetPeer().GetInternalID(), true},
        {"server, from no player", true, stranger, false},
        {"client, from its server", false, server.manager->GetPeer().GetInternalID(), true},
        {"client, from another peer", false, stranger, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Side& side = row.toServer ? server : client;
        RPCSide& rpc = row.toServer ? atServer : atClient;
        const size_t calls = rpc.calls.size();
        // Each row gets its own copy, so nothing that handling does to the bytes can reach the
        // next row.
        std::vector<uint8_t> bytes = captured;
        LogCapture log;
        side.manager->HandlePacket(MakePacket(bytes, row.sender));
        EXPECT_EQ(rpc.calls.size(), calls + (row.runs ? 1 : 0));
        if (!row.runs)
        {
            EXPECT_TRUE(log.Contains("Unhandled message 11 from 127.0.0.1:9"));
        }
    }
}

TEST_F(NetworkManagerRPC, APurgeRemovesExactlyTheMatchingBufferedCalls)
{
    Side& server = StartServer(1);
    const NetworkViewID view1 = NetworkViewID::MakeSceneID(1);
    const NetworkViewID view2 = NetworkViewID::MakeAllocatedID(7);
    struct Entry
    {
        const char* name;
        NetworkPlayer player;
        NetworkViewID view;
        int32_t group;
    };
    // The entries differ in player, view and group so that each filter picks its own subset. The
    // last has neither a player nor a view, and it must survive a purge that names either one.
    const std::vector<Entry> entries = {
        {"a", 0, view1, 0}, {"b", 1, view1, 3}, {"c", 1, view2, 0}, {"d", 2, view2, 3}, {"e", -1, NetworkViewID::Unassigned(), 0}};
    struct Purge
    {
        const char* name;
        NetworkPlayer player;
        NetworkViewID view;
        uint32_t mask;
        std::vector<std::string> left;
    };
    // Player -1 and an unassigned view match everything, and bit n of the mask selects group n.
    // The bit for group 3 removes b and d; adding player 1 and view1 leaves only b to remove.
    const std::vector<Purge> purges = {
        {"mask 0 removes nothing", -1, NetworkViewID::Unassigned(), 0, {"a", "b", "c", "d", "e"}},
        {"every group", -1, NetworkViewID::Unassigned(), 0xFFFFFFFFu, {}},
        {"one player", 1, NetworkViewID::Unassigned(), 0xFFFFFFFFu, {"a", "d", "e"}},
        {"one view", -1, view2, 0xFFFFFFFFu, {"a", "b", "e"}},
        {"one group", -1, NetworkViewID::Unassigned(), 1u << 3, {"a", "c", "e"}},
        {"player, view and group", 1, view1, 1u << 3, {"a", "c", "d", "e"}},
    };
    for (const Purge& purge : purges)
    {
        SCOPED_TRACE(purge.name);
        // Empties the buffer of the previous round. It comes before the capture is opened, so its
        // own count is not mistaken for that of the purge being tested.
        server.manager->RemoveRPCs(-1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
        for (const Entry& entry : entries)
            server.manager->AddRPCToBuffer(entry.name, entry.player, entry.view, entry.group, kCallBits, 16);
        LogCapture log;
        server.manager->RemoveRPCs(purge.player, purge.view, purge.mask);
        std::vector<std::string> left;
        for (const BufferedRPC& entry : server.manager->GetRPCBuffer())
            left.push_back(entry.name);
        // The comparison includes order: the calls left must stay in the order they were buffered,
        // since later joiners get them that way.
        EXPECT_EQ(left, purge.left);
        // The count is the difference in size. For one player it is 5 - 3 = 2, for b and c; mask 0
        // must still report, with 0.
        EXPECT_TRUE(log.Contains(FormatString("%d RPC function were removed with RemoveRPC", int(entries.size() - purge.left.size())).c_str()));
    }
}

TEST_F(NetworkManagerRPC, AClientsPurgeRequestIsCarriedOutByTheServerOnlyForAPlayer)
{
    Side& server = StartServer();
    Side& client = JoinClient(server);
    server.manager->AddRPCToBuffer("mine", 1, NetworkViewID::MakeSceneID(1), 0, kCallBits, 16);
    server.manager->AddRPCToBuffer("theirs", 0, NetworkViewID::MakeSceneID(1), 0, kCallBits, 16);

    // The same request from a peer that is no player, and cut short, changes nothing.
    NetKit::BitStream request;
    // The layout of a purge request: identifier 130, the player as 32 bits, the view ID, then the
    // 32-bit group mask. This one names player 0, whose buffered call would be gone if the request
    // were obeyed.
    request.Write(static_cast<uint8_t>(130));
    request.Write(static_cast<int32_t>(0));
    NetworkViewID::Unassigned().Write(request);
    request.Write(0xFFFFFFFFu);
    NetKit::SystemAddress stranger;
    stranger.SetFromText("127.0.0.1", 9);
    std::vector<uint8_t> bytes(request.GetData(), request.GetData() + request.GetNumberOfBytesUsed());
    // One byte short, so the mask at the end is incomplete.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    {
        LogCapture log;
        // The first request is whole but comes from a stranger; the second comes from a real
        // player but is cut. Each fails for its own reason, hence the count of two reports.
        server.manager->HandlePacket(MakePacket(bytes, stranger));
        server.manager->HandlePacket(MakePacket(cut, client.manager->GetPeer().GetInternalID()));
        EXPECT_EQ(log.CountContaining("Unhandled message 130 from "), 2u);
        EXPECT_EQ(server.manager->GetRPCBuffer().size(), 2u);
    }

    // On a client the call sends a request, and the server's buffer changes only when the server's
    // update handles it.
    client.manager->RemoveRPCs(1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    ASSERT_TRUE(UpdateUntil([&] { return server.manager->GetRPCBuffer().size() == 1; }));
    EXPECT_EQ(server.manager->GetRPCBuffer()[0].name, "theirs");
}

TEST_F(NetworkManagerRPC, AClearedSendingGroupSkipsThatPlayerButALaterJoinerGetsTheWholeBuffer)
{
    Side& server = StartServer(1);
    Side& a = JoinClient(server);
    RPCSide& atA = Listen(a);
    Side& b = JoinClient(server);
    RPCSide& atB = Listen(b);
    LogCapture log;
    // Switches off one group for one player. The two checks after it show that group 2 of the same
    // player is untouched.
    server.manager->SetSendingEnabled(2, 3, false);
    EXPECT_TRUE(log.Contains("Disabling sending group 3 for player 2"));
    EXPECT_FALSE(server.manager->GetSendingEnabled(b.manager->GetPeer().GetInternalID(), 3));
    EXPECT_TRUE(server.manager->GetSendingEnabled(b.manager->GetPeer().GetInternalID(), 2));
    // The group 3 call goes first and is 8 bits long. If it reached player 2 it would arrive ahead
    // of the 4-bit one and be seen as C3.
    server.manager->SendRPC("Hit", kRPCModeAll | kRPCModeBuffered, kCallBits, 8, NetworkViewID::MakeSceneID(1), 3);
    server.manager->SendRPC("Hit", kRPCModeAll | kRPCModeBuffered, kCallBits, 4, NetworkViewID::MakeSceneID(1), 0);
    ASSERT_TRUE(UpdateUntil([&] { return atA.calls.size() == 2 && atB.calls.size() == 1; }));
    EXPECT_EQ(atB.calls[0].bits, (std::vector<uint8_t>{0xC0})) << "only the group 0 call reaches player 2";

    Side& c = MakeSide();
    RPCSide& atC = Listen(c);
    // This overload names no player, only the group. It is called before the third client
    // connects, to show that the switch does not filter the buffer sent at a join.
    server.manager->SetSendingEnabled(3, false);
    ASSERT_EQ(c.manager->ConnectToSingleIP("127.0.0.1", PortOf(server), 0, ""), 0);
    ASSERT_TRUE(UpdateUntil([&] { return atC.calls.size() == 2; })) << "every buffered call, whatever its group";
    // The group 3 call was buffered first, so it also arrives first.
    EXPECT_EQ(atC.calls[0].bits, (std::vector<uint8_t>{0xC3}));

    LogCapture errors;
    // Only players 1 to 3 have joined, so 9 is nobody; both calls must report this and do nothing
    // else.
    server.manager->SetSendingEnabled(9, 0, false);
    server.manager->SetReceivingEnabled(9, 0, false);
    EXPECT_TRUE(errors.Contains("SetSendingEnabled failed because the player is not connected."));
    EXPECT_TRUE(errors.Contains("SetReceivingEnabled failed because the player is not connected."));
}

// A handler that pauses the queue: the packets after its call stay with the kit until it runs again.
void PauseOnCall(NetKit::RPCParameters* parameters)
{
    RPCSide& side = *static_cast<RPCSide*>(parameters->userData);
    side.calls.push_back(HeardCall{parameters->functionName, {}, parameters->sender, parameters->remoteTimestamp});
    // Called from inside the manager's own dispatch, so the loop that is running must notice the
    // change before it takes the next packet.
    side.manager->SetMessageQueueRunning(false);
}

TEST_F(NetworkManagerRPC, APauseInsideAHandlerStopsTheDispatchAfterThatPacket)
{
    Side& server = StartServer();
    Side& client = JoinClient(server);
    RPCSide paused;
    paused.manager = client.manager;
    client.manager->RegisterRPCName("Pause", &PauseOnCall, &paused);
    // Both calls are sent before the client is updated again, so the second can already be waiting
    // when the first pauses the queue.
    server.manager->SendRPC("Pause", kRPCModeAll, kCallBits, 8, NetworkViewID::MakeSceneID(1), 0);
    server.manager->SendRPC("Pause", kRPCModeAll, kCallBits, 8, NetworkViewID::MakeSceneID(1), 0);
    ASSERT_TRUE(UpdateUntil([&] { return !paused.calls.empty(); }));
    // However long the kit holds the second call, the paused queue does not take it.
    for (int i = 0; i < 20; ++i)
        client.manager->NetworkUpdate();
    EXPECT_EQ(paused.calls.size(), 1u);
    client.manager->SetMessageQueueRunning(true);
    // The second call was held and not lost. Its handler pauses the queue again, which does no
    // harm as nothing more is expected.
    ASSERT_TRUE(UpdateUntil([&] { return paused.calls.size() == 2; }));
}
}
