// The connection test against the project's connection tester in this process, over UDP on
// 127.0.0.1: the NAT-type test and the public-address probe with their statuses, the cached
// result, and the time-out and retry rules on a clock the test drives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/ConnectionTester.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tools/NetworkServers/ConnectionTesterRole.h"

namespace
{
// The clock is read through the pointer at every call, so adding to the fixture's m_Now moves the
// time of all managers that share it, without any real waiting.
double ReadTesterClock(void* userData)
{
    return *static_cast<double*>(userData);
}

// The managers need somewhere to send their notifications; these tests judge by status, stage and
// log, so the notifications are dropped.
void IgnoreTesterNotification(const MessageDescriptor&, int32_t, void*)
{
}

// Together with APublicAddress this fixes the answer to "does this machine have a public address",
// so the branch a test takes does not depend on the interfaces of the machine it runs on.
bool NoPublicAddress()
{
    return false;
}

bool APublicAddress()
{
    return true;
}

// A tester that accepts connections and answers NAT type detections with a fixed byte, or never.
class ScriptedTester
{
public:
    // The type is an int, not a byte, so that a negative value can mean "never answer" while 0 to
    // 255 can all still be sent, 255 included.
    explicit ScriptedTester(int natType) : m_NatType(natType)
    {
        // Port 0 lets the system choose a free port, which GetPort reads back afterwards.
        EXPECT_TRUE(m_Peer.Startup(4, 0, "127.0.0.1"));
        m_Peer.SetMaximumIncomingConnections(4);
    }

    void Update()
    {
        while (NetKit::Packet* packet = m_Peer.Receive())
        {
            // The length is checked before the first byte is read, as an empty packet has none.
            // With a negative type the request is received and dropped, which leaves the other
            // side waiting.
            if (packet->length > 0 && packet->data[0] == NetKit::ID_NAT_TYPE_DETECTION_REQUEST && m_NatType >= 0)
            {
                const uint8_t answer[] = {NetKit::ID_NAT_TYPE_DETECTION_RESULT, static_cast<uint8_t>(m_NatType)};
                m_Peer.Send(answer, sizeof(answer), NetKit::HIGH_PRIORITY, NetKit::RELIABLE, 0, packet->systemAddress, false);
            }
            // A received packet is handed back to the peer whether or not it was answered.
            m_Peer.DeallocatePacket(packet);
        }
    }

    uint16_t GetPort() const { return m_Peer.GetInternalID().port; }

private:
    NetKit::EnetPeer m_Peer;
    int m_NatType;
};

class ConnectionTestSession : public ::testing::Test
{
protected:
    // The classes must be registered before MakeManager creates objects from their type records.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        ASSERT_TRUE(m_Tester.Start(0, 8));
    }

    void TearDown() override
    {
        // The managers hold a pointer to m_Now. TearDown runs before the fixture's members are
        // destroyed, so the clock still exists while they go.
        for (NetworkManager* manager : m_Managers)
            DestroyObjectInstance(manager);
    }

    // The publicAddress function decides which test the manager runs when the NAT test is not
    // forced: NoPublicAddress leads to the NAT-type test, APublicAddress to the probe. The fixture
    // owns the manager, so the reference holds until TearDown.
    NetworkManager& MakeManager(uint16_t testerPort, NetworkManager::PublicAddressTest publicAddress)
    {
        auto* manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        manager->SetBindAddress("127.0.0.1");
        manager->SetNotificationSink(&IgnoreTesterNotification, nullptr);
        manager->SetServiceClock(&ReadTesterClock, &m_Now);
        manager->SetPublicAddressTest(publicAddress);
        NetKit::SystemAddress tester;
        tester.SetFromText("127.0.0.1", testerPort);
        manager->SetConnectionTesterAddress(tester);
        m_Managers.push_back(manager);
        return *manager;
    }

    // Each round lets the testers answer first, then the manager, and only then asks for the
    // condition. m_Now stands still meanwhile, so no time-out can strike while a test is being
    // polled.
    bool UpdateUntil(NetworkManager& manager, const std::function<bool()>& done, ScriptedTester* scripted = nullptr)
    {
        return PollUntil([&] {
            m_Tester.Update();
            if (scripted != nullptr)
                scripted->Update();
            manager.NetworkUpdate();
            return done();
        });
    }

    // Tests until the status is no longer "running".
    int32_t TestUntilDone(NetworkManager& manager, bool forceNat, ScriptedTester* scripted = nullptr)
    {
        // Only this first call forces a test. The polling calls pass false, so that reading the
        // status does not itself ask for another run.
        int32_t status = manager.TestConnection(forceNat, true);
        // The lambda writes to the status outside it, so the value that ended the wait is the one
        // returned.
        EXPECT_TRUE(UpdateUntil(manager, [&] {
            status = manager.TestConnection(forceNat, false);
            return status != ConnectionTester::kStatusUndetermined;
        }, scripted));
        return status;
    }

    ConnectionTesterRole m_Tester;
    double m_Now = 5000.0;
    std::vector<NetworkManager*> m_Managers;
};
}

TEST_F(ConnectionTestSession, TheNatTestOnTheLoopbackFindsNoTranslationAndTheResultIsKept)
{
    NetworkManager& manager = MakeManager(m_Tester.GetPort(), &NoPublicAddress);
    EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusUndetermined);
    // A second call while the test runs starts nothing new.
    EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusUndetermined);
    EXPECT_EQ(manager.GetConnectionTester()->GetStage(), ConnectionTester::kStageNatTest);
    ASSERT_TRUE(UpdateUntil(manager, [&] { return manager.TestConnection(false, false) != -1; }));
    EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusPublicReachable);
    EXPECT_EQ(manager.GetConnectionTester()->GetStage(), ConnectionTester::kStageIdle);
    // The tester's own peer is shut down once the result is in; the cached answer needs no
    // connection.
    EXPECT_FALSE(manager.GetConnectionTester()->GetPeer().IsActive());
    // Cached: no new test starts.
    EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusPublicReachable);
    EXPECT_EQ(manager.GetConnectionTester()->GetStage(), ConnectionTester::kStageIdle);
}

TEST_F(ConnectionTestSession, EachNatTypeGivesItsStatusAndAnInvalidOneAnError)
{
    struct Case
    {
        int natType;
        int32_t status;
    };
    // Types 0 to 4 each have a status of their own. 5 is the first value past them and 255 the
    // largest a byte can carry; both must end in the error status.
    for (const Case& c : {Case{0, 2}, Case{1, 7}, Case{2, 8}, Case{3, 5}, Case{4, 6}, Case{5, -2}, Case{255, -2}})
    {
        // Each case takes a new tester and a new manager, because a manager keeps its result and
        // would answer the next case from the cache.
        ScriptedTester scripted(c.natType);
        NetworkManager& manager = MakeManager(scripted.GetPort(), &NoPublicAddress);
        LogCapture log;
        EXPECT_EQ(TestUntilDone(manager, false, &scripted), c.status) << c.natType;
        bool invalidLogged = false;
        for (const CapturedLogEntry& entry : log.Entries())
            invalidLogged = invalidLogged || entry.message == "Connection Tester returned invalid NAT type.";
        // The comparison works both ways: the error must be logged for the invalid types and must
        // be absent for the valid ones.
        EXPECT_EQ(invalidLogged, c.status == -2) << c.natType;
    }
}

TEST_F(ConnectionTestSession, ThePublicAddressProbeReachesAServerAndFailsOnOneThatTakesNobody)
{
    struct Case
    {
        const char* name;
        int32_t connections;
        int32_t status;
    };
    // A server with 0 connections is running but has no place for the probe, so the same steps
    // that give 2 for the first case give 3 for the second.
    for (const Case& c : {Case{"accepting", 4, 2}, Case{"full", 0, 3}})
    {
        NetworkManager& server = MakeManager(m_Tester.GetPort(), &APublicAddress);
        ASSERT_EQ(server.InitializeServer(c.connections, 0, false), 0) << c.name;
        EXPECT_EQ(TestUntilDone(server, false), c.status) << c.name;
        EXPECT_EQ(server.GetConnectionTester()->GetStage(), ConnectionTester::kStageIdle) << c.name;
        // The probe is nobody's join.
        EXPECT_TRUE(server.GetPlayers().empty()) << c.name;
        EXPECT_TRUE(server.IsServer()) << c.name;
    }
    // Both cases use the fixture's one tester, so its counters hold the sum: one server reached,
    // one not.
    EXPECT_EQ(m_Tester.GetReachedCount(), 1u);
    EXPECT_EQ(m_Tester.GetUnreachedCount(), 1u);
}

TEST_F(ConnectionTestSession, AClientOnAPublicAddressGetsNoServerToProbeAtOnce)
{
    // This manager was never initialized as a server, so there is nothing to probe: the status
    // comes from the first call, without an update round and without opening the tester's peer.
    NetworkManager& client = MakeManager(m_Tester.GetPort(), &APublicAddress);
    EXPECT_EQ(client.TestConnection(false, false), ConnectionTester::kStatusPublicNoServer);
    EXPECT_FALSE(client.GetConnectionTester()->GetPeer().IsActive());
    // The NAT test forced on the same machine still runs.
    EXPECT_EQ(TestUntilDone(client, true), ConnectionTester::kStatusPublicReachable);
}

TEST_F(ConnectionTestSession, ASilentTesterTimesOutAfterSixtySecondsAndAnErrorIsRetriedAfterSixtyOne)
{
    // -1 makes a tester that accepts the connection but never answers.
    ScriptedTester silent(-1);
    NetworkManager& manager = MakeManager(silent.GetPort(), &NoPublicAddress);
    EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusUndetermined);
    // The connection is awaited before the clock moves, so what times out below is the missing
    // answer and not the connecting.
    ASSERT_TRUE(UpdateUntil(manager, [&] { return manager.GetConnectionTester()->GetPeer().NumberOfConnections() == 1; }, &silent));
    // The test began at 5000. At 5059.5 it is still within its sixty seconds; the next step to
    // 5060.5 is past them. NetworkUpdate has to run after each step for the tester to notice the
    // new time.
    m_Now += 59.5;
    manager.NetworkUpdate();
    EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusUndetermined);
    m_Now += 1.0;
    {
        // The capture starts just before the update that times out, so the first entry must be the
        // time-out message.
        LogCapture log;
        manager.NetworkUpdate();
        EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusError);
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries()[0].message, "Timeout during connection test");
    }
    // The next frame reports the tester's unchanged status again: a new test may start.
    manager.NetworkUpdate();
    EXPECT_EQ(manager.TestConnection(false, false), ConnectionTester::kStatusUndetermined);
    EXPECT_EQ(manager.GetConnectionTester()->GetStage(), ConnectionTester::kStageNatTest);

    // A tester's error: unforced and forced calls keep it until 61 seconds after its start.
    ScriptedTester invalid(9);
    NetworkManager& other = MakeManager(invalid.GetPort(), &NoPublicAddress);
    EXPECT_EQ(TestUntilDone(other, false, &invalid), ConnectionTester::kStatusError);
    // This test began at 5060.5. At 5090.5 only 30 seconds have passed and even a forced call
    // returns the kept error; the idle stage shows that nothing was started.
    m_Now += 30.0;
    EXPECT_EQ(other.TestConnection(false, false), ConnectionTester::kStatusError);
    EXPECT_EQ(other.TestConnection(false, true), ConnectionTester::kStatusError);
    EXPECT_EQ(other.GetConnectionTester()->GetStage(), ConnectionTester::kStageIdle);
    // The clock now reads 5122.0, which is 61.5 seconds after the start, so the forced call begins
    // a new test.
    m_Now += 31.5;
    EXPECT_EQ(other.TestConnection(false, true), ConnectionTester::kStatusUndetermined);
    EXPECT_EQ(other.GetConnectionTester()->GetStage(), ConnectionTester::kStageNatTest);
}
