// The master-server client against the project's own master server in this process, over UDP on
// 127.0.0.1: registration and its answers, updates only on change, host lists read from the
// directory's rows (malformed rows skipped), removal, and the directory's texts and redirects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Kit/DatabaseClient.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/LocalAddresses.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tools/NetworkServers/MasterServerRole.h"

namespace
{
// The message name is copied into a string, so an entry does not depend on the descriptor it came
// from.
struct Heard
{
    std::string message;
    int32_t argument = 0;
};

// Each side passes its own vector as userData, so what one side hears is never mixed with what
// another does.
void RecordMasterServerNotification(const MessageDescriptor& message, int32_t argument, void* userData)
{
    static_cast<std::vector<Heard>*>(userData)->push_back(Heard{message.m_Name, argument});
}

double ReadManualClock(void* userData)
{
    return *static_cast<double*>(userData);
}

// Both the whole text and the mode must match; a message that merely contains the text does not
// count.
bool Logged(const LogCapture& log, const std::string& text, uint32_t mode)
{
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message == text && entry.mode == mode)
            return true;
    return false;
}

// Looks through everything heard so far, so an old event satisfies it too. A caller waiting for a
// new one has to clear the list first, as Query does.
bool HeardEvent(const std::vector<Heard>& heard, const char* message, int32_t argument)
{
    for (const Heard& h : heard)
        if (h.message == message && h.argument == argument)
            return true;
    return false;
}

// Runs one directory, any number of game sides and some bare peers in a single loop. Nothing moves
// unless UpdateAll or one of the waits built on it is called, and the clock of the master-server
// clients moves only when a test adds to m_Now.
class MasterServerSession : public ::testing::Test
{
protected:
    // One game instance: a manager and a master-server client that know each other. Sides are
    // allocated one by one, so the address of heard given to the sink, and the references handed
    // to tests, stay valid while m_Sides grows.
    struct Side
    {
        NetworkManager* manager = nullptr;
        MasterServerInterface* masterServer = nullptr;
        std::vector<Heard> heard;
    };

    void SetUp() override
    {
        EnsureAllClassesRegistered();
        ASSERT_TRUE(m_Directory.Start(0, 16));
    }

    void TearDown() override
    {
        for (Side* side : m_Sides)
        {
            // The manager's link is cut before the client is destroyed, so the manager never holds
            // a pointer to a dead object while it is destroyed in turn.
            side->manager->SetMasterServerInterface(nullptr);
            DestroyObjectInstance(side->masterServer);
            DestroyObjectInstance(side->manager);
            delete side;
        }
        for (NetKit::Peer* peer : m_RawPeers)
            delete peer;
    }

    // The side has no running server yet; StartServer adds that. Used as it is, it serves as a
    // client or as a host that is not running.
    Side& MakeSide()
    {
        Side* side = new Side;
        side->manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        side->manager->SetBindAddress("127.0.0.1");
        side->masterServer =
            static_cast<MasterServerInterface*>(CreateObjectOfType(MasterServerInterface::GetClassTypeRecord()));
        side->masterServer->SetNetworkManager(side->manager);
        side->manager->SetMasterServerInterface(side->masterServer);
        NetKit::SystemAddress directory;
        directory.SetFromText("127.0.0.1", m_Directory.GetPort());
        // The directory picked its port in SetUp, so the client has to be told the address before
        // it can register or query.
        side->masterServer->SetMasterServerAddress(directory);
        side->masterServer->SetClock(&ReadManualClock, &m_Now);
        side->masterServer->SetNotificationSink(&RecordMasterServerNotification, &side->heard);
        m_Sides.push_back(side);
        return *side;
    }

    // Port 0 lets several servers run side by side; tests that need the port read it from the
    // manager's peer.
    Side& StartServer(int32_t connections = 8)
    {
        Side& side = MakeSide();
        EXPECT_EQ(side.manager->InitializeServer(connections, 0, false), 0);
        return side;
    }

    void UpdateAll()
    {
        // The directory runs first, then for each side the manager before its client. The manager
        // owns the peer that carries the directory's traffic, so its network step comes before the
        // client's own.
        m_Directory.Update();
        for (Side* side : m_Sides)
        {
            side->manager->NetworkUpdate();
            side->masterServer->Update();
        }
        // Bare peers are drained as well; their packets are of no interest but must be received
        // and given back.
        for (NetKit::Peer* peer : m_RawPeers)
            while (NetKit::Packet* packet = peer->Receive())
                peer->DeallocatePacket(packet);
    }

    bool UpdateUntil(const std::function<bool()>& done)
    {
        return PollUntil([&] {
            UpdateAll();
            return done();
        });
    }

    // Lets traffic settle for a few rounds (for checks that something was not sent).
    void Settle()
    {
        // Fifty rounds with 2 ms between them give stray traffic at least 100 ms of real time to
        // arrive. m_Now does not move, so settling alone makes no periodic update fall due.
        for (int i = 0; i < 50; ++i)
        {
            UpdateAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // An identifier of -1 means that the directory has not yet confirmed a row. The wait therefore
    // works only for a side's first registration; a side that already has a row would end it at
    // once.
    bool Register(Side& side, const char* gameType, const char* name, const char* comment)
    {
        side.masterServer->RegisterHost(gameType, name, comment);
        return UpdateUntil([&] { return side.masterServer->GetRowIdentifier() != -1; });
    }

    // A peer of the directory's own kit, registering a row with the given cells.
    NetKit::Peer& ConnectRawPeer()
    {
        // The fixture keeps and later deletes the peer, so its connection outlives the caller's
        // use of it.
        NetKit::Peer* peer = new NetKit::EnetPeer();
        m_RawPeers.push_back(peer);
        EXPECT_TRUE(peer->Startup(1, 0, "127.0.0.1"));
        EXPECT_TRUE(peer->Connect("127.0.0.1", m_Directory.GetPort(), nullptr, 0));
        NetKit::SystemAddress directory;
        directory.SetFromText("127.0.0.1", m_Directory.GetPort());
        // A successful Connect only means that the attempt has begun. The loop runs the directory
        // and this peer until the connection stands, as a row can be sent only then.
        EXPECT_TRUE(PollUntil([&] {
            m_Directory.Update();
            if (NetKit::Packet* packet = peer->Receive())
                peer->DeallocatePacket(packet);
            return peer->IsConnected(directory);
        }));
        return *peer;
    }

    std::vector<HostData> Query(Side& client, const char* gameType)
    {
        // Events of an earlier query are dropped, or the wait below would end on them and return
        // the old list.
        client.heard.clear();
        client.masterServer->QueryHostList(gameType);
        EXPECT_TRUE(UpdateUntil([&] { return HeardEvent(client.heard, "OnMasterServerEvent", kMasterServerHostListReceived); }));
        return client.masterServer->GetHostList();
    }

    NetKit::SystemAddress DirectoryAddress() const
    {
        NetKit::SystemAddress address;
        address.SetFromText("127.0.0.1", m_Directory.GetPort());
        return address;
    }

    // The directory's side of the connection with `side`'s manager.
    NetKit::SystemAddress AddressAtDirectory(Side& side)
    {
        // A side uses one peer for its players and for the directory, so the port of the manager's
        // peer is also the one the directory sees.
        NetKit::SystemAddress address;
        address.SetFromText("127.0.0.1", side.manager->GetPeer().GetInternalID().port);
        return address;
    }

    MasterServerRole m_Directory;
    double m_Now = 1000.0;
    std::vector<Side*> m_Sides;
    std::vector<NetKit::Peer*> m_RawPeers;
};

// The expected addresses differ from machine to machine, so they are read here at run time. The
// length is bounded by the entry size.
std::vector<std::string> LocalAddressTexts()
{
    LocalIPList list;
    const int count = GetLocalIPs(list);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.emplace_back(list[i], strnlen(list[i], kLocalIPLength));
    return texts;
}
}

TEST_F(MasterServerSession, RegisteringConnectsFirstThenSendsTheRowAndHearsItsIdentifier)
{
    Side& server = StartServer();
    server.masterServer->RegisterHost("Racing", "Loop track", "night");
    // Nothing is sent before the connection is accepted.
    EXPECT_EQ(m_Directory.GetUpdateCount(), 0u);
    ASSERT_TRUE(UpdateUntil([&] { return server.masterServer->GetRowIdentifier() != -1; }));
    // One registration leads to exactly one row sent, although it had to wait for the connection.
    EXPECT_EQ(m_Directory.GetUpdateCount(), 1u);
    EXPECT_TRUE(server.masterServer->IsRegistered());
    EXPECT_TRUE(HeardEvent(server.heard, "OnMasterServerEvent", kMasterServerRegistrationSucceeded));
    // Connecting out to the directory must not turn the running server into a client.
    EXPECT_FALSE(server.manager->IsClient());
    // The directory's connection is no player.
    EXPECT_TRUE(server.manager->GetPlayers().empty());
}

TEST_F(MasterServerSession, AnUnchangedRowIsNotSentAgainAndAChangedOneIs)
{
    Side& server = StartServer();
    // The row is registered at clock 1000 with the comment "night"; the times below count from
    // there.
    ASSERT_TRUE(Register(server, "Racing", "Loop track", "night"));
    // Within the same and the next clock second a registration is ignored.
    server.masterServer->RegisterHost("Racing", "Loop track", "day");
    m_Now += 1.0;
    server.masterServer->RegisterHost("Racing", "Loop track", "day");
    // The ignored registrations did not change the stored comment either, so this update finds the
    // same row as before and sends nothing.
    server.masterServer->SendHostUpdate();
    // At 1012 more than the default update period of ten seconds has passed, so a periodic check
    // also gets its chance to send and must find nothing new.
    m_Now += 11.0;
    Settle();
    EXPECT_EQ(m_Directory.GetUpdateCount(), 1u);

    // At 1014 a registration is accepted again, and the changed comment makes the row worth
    // sending.
    m_Now += 2.0;
    server.masterServer->RegisterHost("Racing", "Loop track", "day");
    ASSERT_TRUE(UpdateUntil([&] { return m_Directory.GetUpdateCount() == 2u; }));
    ASSERT_TRUE(UpdateUntil([&] {
        // The directory puts four cells of its own before the eight registered ones, and the
        // comment is the last of those, at index 7. A single row shows that the old one was
        // replaced, not joined by a second.
        const std::vector<NetKit::TableRow>& rows = m_Directory.FindTable("Racing")->GetRows();
        return rows.size() == 1 && rows[0].cells[4 + 7].bytes == "day";
    }));
}

TEST_F(MasterServerSession, PeriodicUpdatesNeedARateAboveZeroAndANameLongerThanOneCharacter)
{
    struct Case
    {
        int32_t rate;
        const char* name;
        bool sends;
    };
    // The first case meets both conditions; each of the others breaks just one, a rate of 0 or a
    // name of one character. Both still allow the registration itself.
    for (const Case& c : {Case{10, "Arena", true}, Case{0, "Arena", false}, Case{10, "A", false}})
    {
        Side& server = StartServer();
        server.masterServer->SetUpdateRate(c.rate);
        // The directory is shared by the cases and its counter keeps growing, so each case
        // compares with the count at its start.
        const uint32_t before = m_Directory.GetUpdateCount();
        ASSERT_TRUE(Register(server, "Periodic", c.name, "")) << c.name;
        // A player joins: the row is out of date.
        Side& client = MakeSide();
        ASSERT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", server.manager->GetPeer().GetInternalID().port, 0, ""), 0);
        ASSERT_TRUE(UpdateUntil([&] { return server.manager->GetPlayers().size() == 1; }));
        // Eleven seconds exceed the rate of ten, so an update is due if the case allows it.
        m_Now += 11.0;
        // Two more than before means the registration and one periodic update.
        if (c.sends)
            EXPECT_TRUE(UpdateUntil([&] { return m_Directory.GetUpdateCount() == before + 2; })) << c.rate << c.name;
        else
        {
            Settle();
            // Only the registration was counted, although the joined player made the row out of
            // date.
            EXPECT_EQ(m_Directory.GetUpdateCount(), before + 1) << c.rate << c.name;
        }
        // Both sides stay in m_Sides and are updated until TearDown. Stopping them here keeps
        // their updates out of the next case's count.
        client.manager->Disconnect(0);
        server.manager->Disconnect(0);
        Settle();
    }
}

TEST_F(MasterServerSession, TheHostListHoldsWhatEachRegisteredServerSentAndRemovalEmptiesIt)
{
    Side& first = StartServer(8);
    // The password and the dedicated flag are set before registering, because the row is built
    // from the state at that time.
    first.manager->SetIncomingPassword("secret");
    Side& second = StartServer(3);
    second.masterServer->SetDedicatedServer(true);
    ASSERT_TRUE(Register(first, "Racing", "Loop track", "night"));
    ASSERT_TRUE(Register(second, "Racing", "Hill climb", "dedicated"));
    Side& client = MakeSide();

    std::vector<HostData> hosts = Query(client, "Racing");
    ASSERT_EQ(hosts.size(), 2u);
    const std::vector<std::string> addresses = LocalAddressTexts();
    struct Expected
    {
        Side* side;
        const char* name;
        const char* comment;
        int32_t players;
        int32_t limit;
        bool password;
    };
    // A server that is not dedicated counts its own player: 8 connections give a limit of 9 and 1
    // player with nobody joined. The dedicated one reports its plain numbers, 3 and 0. The rows
    // come back in the order of registration.
    const Expected expected[] = {
        {&first, "Loop track", "night", 1, 9, true},
        {&second, "Hill climb", "dedicated", 0, 3, false},
    };
    for (size_t i = 0; i < 2; ++i)
    {
        const HostData& host = hosts[i];
        const Expected& e = expected[i];
        EXPECT_EQ(host.gameType, "Racing");
        EXPECT_EQ(host.gameName, e.name);
        EXPECT_EQ(host.comment, e.comment);
        EXPECT_EQ(host.connectedPlayers, e.players);
        EXPECT_EQ(host.playerLimit, e.limit);
        EXPECT_EQ(host.passwordProtected, e.password);
        EXPECT_EQ(host.useNat, 0);
        // The server was started with port 0, so the row must carry the port really in use.
        EXPECT_EQ(host.port, e.side->manager->GetPeer().GetInternalID().port);
        EXPECT_EQ(host.guid, e.side->manager->GetPeer().GetGuid().ToString().c_str());
        EXPECT_EQ(host.ip, addresses);
    }

    // Two ways of leaving are tried together: an explicit removal, and a server that just shuts
    // down its network.
    first.masterServer->UnregisterHost();
    second.manager->Disconnect(100);
    // The table itself remains and only its rows are gone, so the query below still gets an
    // answer, an empty one.
    ASSERT_TRUE(UpdateUntil([&] { return m_Directory.FindTable("Racing")->GetRows().empty(); }));
    EXPECT_FALSE(first.masterServer->IsRegistered());
    EXPECT_EQ(first.masterServer->GetRowIdentifier(), -1);
    EXPECT_TRUE(Query(client, "Racing").empty());
}

TEST_F(MasterServerSession, MalformedRowsAreSkippedWithTheirErrorAndTheOtherRowsKept)
{
    Side& good = StartServer();
    ASSERT_TRUE(Register(good, "Racing", "Loop track", ""));
    NetKit::DatabaseRequestVersion version;
    version.bytes[0] = 2;
    // Each row from a peer of its own: the directory keeps one row per sender.
    auto sendRow = [&](const char* name, size_t addressBytes, double port) {
        // Builds the same eight columns that a real client registers, but lets the test choose the
        // name, the number of address bytes and the port, which RegisterHost would not allow.
        NetKit::DatabaseClient client;
        client.Attach(ConnectRawPeer());
        const char* columns[] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected",
            "IP address", "Port", "Comment"};
        const NetKit::TableColumnType types[] = {NetKit::kTableNumericColumn, NetKit::kTableTextColumn,
            NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableNumericColumn,
            NetKit::kTableBinaryColumn, NetKit::kTableNumericColumn, NetKit::kTableTextColumn};
        NetKit::NamedTableCell cells[8];
        for (int i = 0; i < 8; ++i)
        {
            cells[i].columnName = columns[i];
            cells[i].columnType = types[i];
        }
        cells[0].cell.SetNumber(0);
        // Without a name the text cell stays unset; such a row must be skipped by the reader.
        if (name != nullptr)
            cells[1].cell.SetText(name);
        cells[2].cell.SetNumber(1);
        cells[3].cell.SetNumber(4);
        cells[4].cell.SetNumber(0);
        // Only the number of bytes matters here. 16 is one whole address slot; 20 is not a
        // multiple of 16, so the addresses are refused while the row itself is kept.
        const std::string addresses(addressBytes, 'x');
        cells[5].cell.SetBytes(addresses.data(), addresses.size());
        cells[6].cell.SetNumber(port);
        cells[7].cell.SetText("raw");
        EXPECT_TRUE(client.UpdateRow(version, "Racing", nullptr, 1, false, 0, cells, 8, DirectoryAddress(), false));
    };
    sendRow("Twenty", 20, 4000);
    sendRow(nullptr, 16, 4000);
    // A port no integer holds reads as 0, which no host has.
    sendRow("Far port", 16, 1e300);
    // One update came from the regular server and three from the raw rows; querying earlier could
    // miss some of them.
    ASSERT_TRUE(UpdateUntil([&] { return m_Directory.GetUpdateCount() == 4u; }));

    LogCapture log;
    Side& reader = MakeSide();
    const std::vector<HostData> hosts = Query(reader, "Racing");
    // Of the four rows two remain: the regular one, and "Twenty" without its addresses. The row
    // without a name and the one with the unusable port are dropped.
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].gameName, "Loop track");
    EXPECT_EQ(hosts[1].gameName, "Twenty");
    EXPECT_TRUE(hosts[1].ip.empty());
    EXPECT_TRUE(Logged(log, "Malformed data inside IP information packet. Size was 20.000000", kLogModeError));
    EXPECT_TRUE(Logged(log, "Received malformed data in the host list from the master server\n", kLogModeError));
}

TEST_F(MasterServerSession, RegistrationIsRefusedWithoutGameTypeNameOrRunningServer)
{
    struct Case
    {
        const char* gameType;
        const char* name;
        bool running;
        int32_t event;
        const char* error;
    };
    // Each case breaks a single condition, so the event and the error text show which check
    // refused it.
    const Case cases[] = {
        {"", "Arena", true, kMasterServerRegistrationFailedGameType, "Empty game type given during host registration, aborting"},
        {"Racing", "", true, kMasterServerRegistrationFailedGameName, "Empty game name given during host registration, aborting"},
        {"Racing", "Arena", false, kMasterServerRegistrationFailedNoServer, "It's not possible to register a host until it is running."},
    };
    for (const Case& c : cases)
    {
        Side& side = c.running ? StartServer() : MakeSide();
        LogCapture log;
        side.masterServer->RegisterHost(c.gameType, c.name, "");
        // No update round has run since the call, so the refusal must be reported from within
        // RegisterHost itself.
        EXPECT_TRUE(HeardEvent(side.heard, "OnMasterServerEvent", c.event)) << c.error;
        EXPECT_TRUE(Logged(log, c.error, kLogModeError)) << c.error;
        EXPECT_FALSE(side.masterServer->IsRegistered());
    }
    Settle();
    // Settling first gives a row sent by mistake the time to arrive before the count is checked.
    EXPECT_EQ(m_Directory.GetUpdateCount(), 0u);
}

TEST_F(MasterServerSession, TheDirectorysTextIsLoggedOnlyWhenItsLengthFitsThePacket)
{
    Side& server = StartServer();
    ASSERT_TRUE(Register(server, "Racing", "Arena", ""));
    {
        LogCapture log;
        ASSERT_TRUE(m_Directory.SendText(AddressAtDirectory(server), "maintenance at noon"));
        EXPECT_TRUE(UpdateUntil([&] { return Logged(log, "Message from master server: maintenance at noon", kLogModeLog); }));
    }
    struct Case
    {
        const char* name;
        int32_t length;
        const char* body;
    };
    // The body has 3 bytes, so 4 is the smallest length that reaches past the packet. Zero would
    // fit but is refused as well, and 0x7FFFFFFF is the largest value the signed field can hold.
    const Case cases[] = {{"negative", -5, "abc"}, {"zero", 0, "abc"}, {"beyond the packet", 4, "abc"}, {"huge", 0x7FFFFFFF, "abc"}};
    for (const Case& c : cases)
    {
        LogCapture log;
        NetKit::BitStream message;
        // The message is put together by hand, identifier, length, then bytes, because here the
        // stated length must be able to differ from the real one.
        message.Write(MasterServerRole::kMsgText);
        message.Write(c.length);
        message.WriteBytes(c.body, strlen(c.body));
        ASSERT_TRUE(m_Directory.SendBytes(AddressAtDirectory(server), message.GetData(), message.GetNumberOfBytesUsed()));
        EXPECT_TRUE(UpdateUntil([&] {
            return Logged(log, "Received malformed data in the host list from the master server\n", kLogModeError);
        })) << c.name;
        // The error alone is not enough: no part of the text may be logged as a message either.
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(entry.message.find("Message from master server"), std::string::npos) << c.name;
    }
}

TEST_F(MasterServerSession, AServerRedirectedToAnotherDirectoryRegistersThereAndKeepsItsPlayers)
{
    Side& server = StartServer();
    ASSERT_TRUE(Register(server, "Racing", "Arena", ""));
    // The second directory is unknown to UpdateAll, so the wait below has to update it by itself.
    MasterServerRole other;
    ASSERT_TRUE(other.Start(0, 4));
    NetKit::SystemAddress otherAddress;
    otherAddress.SetFromText("127.0.0.1", other.GetPort());
    NetKit::SystemAddress facilitator;
    // The address is only compared later on; the test needs no facilitator behind it.
    facilitator.SetFromText("127.0.0.1", 1);
    // A registration follows the last by two clock seconds at the least.
    m_Now += 2.0;
    ASSERT_TRUE(m_Directory.SendRedirect(AddressAtDirectory(server), otherAddress, facilitator));
    ASSERT_TRUE(UpdateUntil([&] {
        other.Update();
        // All three conditions are needed: the identifier alone could still be the one the first
        // directory gave.
        return other.GetUpdateCount() == 1u && server.masterServer->GetRowIdentifier() != -1 &&
            server.masterServer->GetMasterServerAddress() == otherAddress;
    }));
    EXPECT_EQ(server.manager->GetFacilitatorAddress(), facilitator);
    EXPECT_TRUE(server.manager->IsServer());
    Settle();
    // No player had joined, and the connection to the second directory must not show up as one,
    // just like the first.
    EXPECT_TRUE(server.manager->GetPlayers().empty());
}

// Needs no directory and no manager, as only stored settings are read and changed.
TEST(MasterServerInterface, StartsAndResetsToItsDefaults)
{
    EnsureAllClassesRegistered();
    auto* masterServer =
        static_cast<MasterServerInterface*>(CreateObjectOfType(MasterServerInterface::GetClassTypeRecord()));
    EXPECT_EQ(masterServer->GetMasterServerAddress().ToString(false), "0.0.0.0");
    EXPECT_EQ(masterServer->GetPort(), 23466);
    EXPECT_EQ(masterServer->GetUpdateRate(), 10);
    // Every setting checked below is first moved away from its default, so the reset cannot pass
    // by doing nothing.
    masterServer->SetUpdateRate(3);
    masterServer->SetDedicatedServer(true);
    NetKit::SystemAddress address;
    address.SetFromText("127.0.0.1", 4000);
    masterServer->SetMasterServerAddress(address);
    masterServer->ResetOnQuit();
    // The reset covers the port as well as the address: 4000 goes back to 23466.
    EXPECT_EQ(masterServer->GetMasterServerAddress().ToString(), "0.0.0.0:23466");
    EXPECT_EQ(masterServer->GetUpdateRate(), 10);
    EXPECT_FALSE(masterServer->GetDedicatedServer());
    DestroyObjectInstance(masterServer);
}
