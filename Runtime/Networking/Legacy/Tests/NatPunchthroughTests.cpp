// NAT punch-through through the project's facilitator in this process, over UDP on 127.0.0.1: a
// client reaches a server by its GUID, an unknown GUID fails with 69, and punch-through messages
// from anyone but the facilitator (or a success the peer did not make) are refused; a lost target
// and a failed punch that the facilitator reports are heard as the failures they are.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tools/NetworkServers/FacilitatorRole.h"

namespace
{
// One notification as the sink received it. The tests read argument as the failure's message
// identifier when message is "OnFailedToConnect".
struct HeardConnection
{
    std::string message;
    int32_t argument = 0;
};

// The cast is unchecked, so userData has to be the address of a std::vector<HeardConnection>, as
// MakeSide passes it. Notifications are appended in the order they arrive, which lets a test ask
// what was heard first.
void RecordPunchNotification(const MessageDescriptor& message, int32_t argument, void* userData)
{
    static_cast<std::vector<HeardConnection>*>(userData)->push_back(HeardConnection{message.m_Name, argument});
}

bool LogHolds(const LogCapture& log, const std::string& text)
{
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message.find(text) != std::string::npos)
            return true;
    return false;
}

// Holds one facilitator and the managers a test makes, stepped together on the test's own thread.
// After a call such as ConnectToGuid a test has to go through UpdateUntil, or no side is updated
// to answer it.
class NatPunchthroughSession : public ::testing::Test
{
protected:
    struct Side
    {
        NetworkManager* manager = nullptr;
        // The manager's sink keeps the address of this vector, so a Side must stay where it was
        // made. That is why sides are allocated singly and m_Sides holds pointers.
        std::vector<HeardConnection> heard;
    };

    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Port 0 leaves the choice of a free port to the system; MakeSide reads the chosen one
        // back with GetPort. The assertion is fatal, so a test body does not run without a
        // facilitator.
        ASSERT_TRUE(m_Facilitator.Start(0, 8));
    }

    void TearDown() override
    {
        for (Side* side : m_Sides)
        {
            // The manager goes before its Side, because its sink points into side->heard for as
            // long as it lives.
            DestroyObjectInstance(side->manager);
            delete side;
        }
    }

    // Makes a manager that is neither server nor client yet but already knows the facilitator. The
    // reference stays valid until TearDown, which deletes the Side.
    Side& MakeSide()
    {
        Side* side = new Side;
        side->manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        side->manager->SetBindAddress("127.0.0.1");
        side->manager->SetNotificationSink(&RecordPunchNotification, &side->heard);
        NetKit::SystemAddress facilitator;
        facilitator.SetFromText("127.0.0.1", m_Facilitator.GetPort());
        side->manager->SetFacilitatorAddress(facilitator);
        m_Sides.push_back(side);
        return *side;
    }

    // A pass updates the facilitator, then the sides in the order they were made, and then asks
    // done. The result comes from PollUntil, and callers assert it so that a condition that is
    // never met fails the test.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return PollUntil([&] {
            m_Facilitator.Update();
            for (Side* side : m_Sides)
                side->manager->NetworkUpdate();
            return done();
        });
    }

    // Returns once the facilitator counts the server's connection; a client asking earlier could
    // name a GUID the facilitator does not have yet. The count must be exactly 1, so call this
    // before another side connects to the facilitator.
    Side& StartNatServer()
    {
        Side& server = MakeSide();
        EXPECT_EQ(server.manager->InitializeServer(4, 0, true), 0);
        EXPECT_TRUE(UpdateUntil([&] { return m_Facilitator.GetPeer().NumberOfConnections() == 1; }));
        return server;
    }

    FacilitatorRole m_Facilitator;
    std::vector<Side*> m_Sides;
};
}

TEST_F(NatPunchthroughSession, AClientReachesTheServerByItsGuidAndJoinsIt)
{
    Side& server = StartNatServer();
    Side& client = MakeSide();
    client.manager->SetDebugLevel(1);
    EXPECT_FALSE(client.manager->GetUseNat());
    LogCapture log;
    // A result of 0 means just that the attempt has begun. Its outcome arrives during the updates
    // below.
    ASSERT_EQ(client.manager->ConnectToGuid(server.manager->GetPeer().GetGuid(), 0, ""), 0);
    // Connecting by GUID switches punch-through on.
    EXPECT_TRUE(client.manager->GetUseNat());
    // Both ends are awaited, since the client and the server can learn of the join in different
    // passes.
    ASSERT_TRUE(UpdateUntil([&] { return client.manager->IsClient() && server.manager->GetPlayers().size() == 1; }));
    // The port shows that the client ended up at the server's own socket and not at the
    // facilitator's.
    EXPECT_EQ(client.manager->GetServerAddress().port, server.manager->GetPeer().GetInternalID().port);
    EXPECT_TRUE(LogHolds(log, "Successfully performed NAT punchthrough to 127.0.0.1:"));
    // The facilitator's connections are nobody's join.
    EXPECT_EQ(server.manager->GetPlayers()[0].address, client.manager->GetPeer().GetInternalID());
    // A join could still succeed after a failure was announced, so the whole list is searched.
    for (const HeardConnection& heard : client.heard)
        EXPECT_NE(heard.message, "OnFailedToConnect") << heard.argument;
}

TEST_F(NatPunchthroughSession, AGuidNoPeerOfTheFacilitatorHasFailsWithTargetNotConnected)
{
    // With a server registered, the facilitator does have a peer, and the failure comes from the
    // GUID itself and not from an empty facilitator.
    StartNatServer();
    Side& client = MakeSide();
    LogCapture log;
    NetKit::KitGuid unknown;
    unknown.g = 12345;
    ASSERT_EQ(client.manager->ConnectToGuid(unknown, 0, ""), 0);
    // Waits for the first notification of whatever kind; the next checks then require it to be the
    // failure.
    ASSERT_TRUE(UpdateUntil([&] { return !client.heard.empty(); }));
    EXPECT_EQ(client.heard[0].message, "OnFailedToConnect");
    EXPECT_EQ(client.heard[0].argument, NetKit::ID_NAT_TARGET_NOT_CONNECTED);
    EXPECT_TRUE(LogHolds(log, "NAT target 12345 not connected to NAT facilitator 127.0.0.1:"));
    EXPECT_FALSE(client.manager->IsClient());
}

TEST_F(NatPunchthroughSession, PunchThroughMessagesFromOthersThanTheFacilitatorAreRefused)
{
    Side& client = MakeSide();
    // With punch-through on, the sender is what is left to refuse the messages for.
    client.manager->SetUseNat(true);
    NetKit::SystemAddress stranger;
    stranger.SetFromText("127.0.0.1", 9);
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* refusal;
    };
    // A row is the identifier byte followed by a body, and the number in the refusal is that
    // identifier.
    const Case cases[] = {
        {{NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1}, "Unhandled message 74 from 127.0.0.1:9"},
        {{NetKit::ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 0, 1}, "Unhandled message 69 from 127.0.0.1:9"},
        {{NetKit::ID_NAT_PUNCH_PEER, 0x80}, "Unhandled message 66 from 127.0.0.1:9"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps an earlier row's text from satisfying this one.
        LogCapture log;
        std::vector<uint8_t> bytes = c.bytes;
        NetKit::Packet packet;
        packet.systemAddress = stranger;
        // The packet refers to these bytes by pointer, so they have to outlive HandlePacket.
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        client.manager->HandlePacket(packet);
        EXPECT_TRUE(LogHolds(log, c.refusal)) << c.refusal;
        // Acting on a forged success would mean connecting to the address it came from.
        EXPECT_FALSE(client.manager->GetPeer().IsConnected(stranger, true)) << c.refusal;
    }
    EXPECT_TRUE(client.heard.empty());
}

TEST_F(NatPunchthroughSession, ALostTargetOrAFailedPunchFromTheFacilitatorIsReported)
{
    Side& client = MakeSide();
    client.manager->SetUseNat(true);
    NetKit::SystemAddress facilitator;
    // The same address MakeSide gave the manager, so these packets count as the facilitator's
    // though they never cross the network.
    facilitator.SetFromText("127.0.0.1", m_Facilitator.GetPort());
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* error;
        // The failure the script hears, 0 for none.
        int32_t heard;
    };
    // The lost target's GUID is in the body, highest byte first: 0x30, 0x39 is 48 * 256 + 57 =
    // 12345. For a failed punch the target is the packet's own guid, 777. In 0x80 the first bit
    // read is 1, the asking side; in 0x00 it is 0.
    const Case cases[] = {
        {{NetKit::ID_NAT_CONNECTION_TO_TARGET_LOST, 0, 0, 0, 0, 0, 0, 0x30, 0x39}, "Connection to target 12345 lost", 71},
        // The bit after the identifier says whether this peer asked for the punch.
        {{NetKit::ID_NAT_PUNCHTHROUGH_FAILED, 0x80}, "Initiating NAT punchthrough attempt to target 777 failed", 73},
        {{NetKit::ID_NAT_PUNCHTHROUGH_FAILED, 0x00}, "Receiving NAT punchthrough attempt from target 777 failed", 0},
    };
    for (const Case& c : cases)
    {
        // The list grows over the whole session, so without this the size check below would also
        // count the previous row's failure.
        client.heard.clear();
        LogCapture log;
        std::vector<uint8_t> bytes = c.bytes;
        NetKit::Packet packet;
        packet.systemAddress = facilitator;
        packet.guid.g = 777;
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        client.manager->HandlePacket(packet);
        EXPECT_TRUE(LogHolds(log, c.error)) << c.error;
        // The side that was merely being punched to logs the failure but must not tell the script,
        // which never asked for a connection.
        if (c.heard == 0)
        {
            EXPECT_TRUE(client.heard.empty()) << c.error;
        }
        else
        {
            ASSERT_EQ(client.heard.size(), 1u) << c.error;
            EXPECT_EQ(client.heard[0].message, "OnFailedToConnect");
            EXPECT_EQ(client.heard[0].argument, c.heard);
        }
    }
}
