// The cluster nodes over loopback against peers the tests make with their own transport: the
// slave's subscription, acknowledgement, growth of its receive size and refusal of short states
// and of states of another frame;
// the master's subscriber wait, its acknowledgement wait (one acknowledgement per slave and
// frame), its dropping of slaves that stop; and the service's answers to the player loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Networking/Cluster/ClusterAddress.h"
#include "Runtime/Networking/Cluster/ClusterFrameState.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"
#include "Runtime/Networking/Cluster/ClusterNetworkService.h"
#include "Runtime/Networking/Cluster/ClusterNodes.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Host/ConnectionState.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
using Clock = std::chrono::steady_clock;

// The default kind is the nothing event, so an Event nobody filled in also serves as the answer
// for a wait that ran out.
struct Event
{
    uint8_t kind = kTransportEventNothing;
    uint16_t connection = 0;
    uint8_t channel = 0;
    std::vector<uint8_t> data;
};

// A peer of the cluster's topology on its own transport, driven from one test thread.
class TestPeer
{
public:
    TestPeer()
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        global.m_MaxPacketSize = 3500;
        m_Manager = std::make_unique<TransportManager>(&global);
        // Port 0 lets the system pick a free port, so several peers and nodes can run side by side
        // in one process; Port() reads back the one chosen.
        m_Host = OpenClusterHost(*m_Manager, "127.0.0.1:0", 4, 3500, 3000);
    }
    uint16_t Port() { return m_Manager->GetHost(m_Host)->GetPort(); }
    uint16_t Connect(uint16_t port)
    {
        uint8_t error = 0;
        return m_Manager->Connect(m_Host, "127.0.0.1", port, 0, &error);
    }
    // The tests use three channels: 0 carries the master's start message, 1 the slave's
    // acknowledgements and 2 the frame states.
    void Send(uint16_t connection, uint8_t channel, const std::vector<uint8_t>& data)
    {
        uint8_t error = 0;
        m_Manager->Send(m_Host, connection, channel, data.data(), uint32_t(data.size()), &error);
    }
    void Disconnect(uint16_t connection)
    {
        uint8_t error = 0;
        m_Manager->Disconnect(m_Host, connection, &error);
    }
    // The next event of `kind` within `seconds`, else a nothing event.
    Event Next(uint8_t kind, double seconds = 5.0)
    {
        // Measured on the steady clock, so a change of the system time can't shorten or stretch
        // the wait.
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
        std::vector<uint8_t> buffer(8192);
        while (Clock::now() < end)
        {
            Event event;
            uint32_t size = 0;
            uint8_t error = 0;
            event.kind = m_Manager->ReceiveFromHost(m_Host, &event.connection, &event.channel, buffer.data(), uint32_t(buffer.size()), &size,
                &error);
            // Events of other kinds are taken off the queue and dropped. A test therefore has to
            // wait for events in the order they come: asking for data first would discard a
            // connect still in the queue.
            if (event.kind == kind)
            {
                // The buffer is reused and larger than the message, so just the received bytes are
                // copied.
                event.data.assign(buffer.begin(), buffer.begin() + size);
                return event;
            }
            // Sleeps when the queue is empty and not after an unwanted event, so a run of those is
            // passed over without delay.
            if (event.kind == kTransportEventNothing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Event();
    }

private:
    std::unique_ptr<TransportManager> m_Manager;
    int32_t m_Host = -1;
};

// Writes the state out of this process's own globals, such as the random generator and the
// installed inputs. A test builds a master's state by setting the globals, calling this, and then
// setting them to something else before the slave runs.
std::vector<uint8_t> CurrentFrameState()
{
    dynamic_array<uint8_t> bytes;
    WriteClusterFrameState(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

ClusterNodeSettings SlaveSettings(const std::string& master, int32_t timeout = 1000)
{
    // The settings hold plain pointers, so the address text has to outlive this call. A second
    // call overwrites it, so a node should be built from the settings before the next ones are
    // made.
    static std::string kept;
    kept = master;
    ClusterNodeSettings settings;
    settings.nodeIndex = 1;
    settings.masterAddress = kept.c_str();
    settings.ownAddress = "127.0.0.1:0";
    settings.timeoutMilliseconds = timeout;
    return settings;
}

// Plays the master for one slave: start, then the given states one by one, each answered by an
// acknowledgement it counts.
void ServeStates(TestPeer& master, const std::vector<std::vector<uint8_t>>& states, std::atomic<int>& acknowledgements, double ackWait = 2.0)
{
    const Event connect = master.Next(kTransportEventConnect);
    // No slave came within the wait: the thread ends and the counts in the test fail, with no
    // hang.
    if (connect.kind != kTransportEventConnect)
        return;
    // The start message on channel 0, which the slave needs before it counts as subscribed.
    master.Send(connect.connection, 0, {0x53});
    for (const std::vector<uint8_t>& state : states)
    {
        master.Send(connect.connection, 2, state);
        // Holds back the next state until an answer comes or ackWait is over. A refused state gets
        // no answer, so ackWait is then the gap between two states.
        const Event ack = master.Next(kTransportEventData, ackWait);
        // Counts nothing but the exact acknowledgement: a single byte 1 on channel 1.
        if (ack.kind == kTransportEventData && ack.channel == 1 && ack.data == std::vector<uint8_t>{0x01})
            ++acknowledgements;
    }
}

// The nodes read and write process-wide state, so the random generator is saved and restored
// around each test and the input manager is installed just where a test needs one.
class ClusterNodesConcurrencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Saved = GetScriptingRand().GetState();
    }
    void TearDown() override
    {
        GetScriptingRand().SetState(m_Saved);
        if (m_Inputs != nullptr)
        {
            // Cleared before the manager is destroyed, so the table does not keep a pointer to a
            // dead object.
            SetGlobalManagerByIndex(kGlobalManagerClusterInputManager, nullptr);
            DestroyObjectInstance(m_Inputs);
        }
    }
    // The inputs are named "0", "1" and so on, and are custom, so no device client changes the
    // values a test sets.
    void InstallInputs(int count)
    {
        m_Inputs = static_cast<ClusterInputManager*>(CreateObjectOfType(ClusterInputManager::GetClassTypeRecord()));
        for (int i = 0; i < count; ++i)
            m_Inputs->AddInput(core::string(std::to_string(i).c_str()), core::string(""), core::string(""), 0, kClusterInputCustom);
        SetGlobalManagerByIndex(kGlobalManagerClusterInputManager, m_Inputs);
    }

    RandState m_Saved{};
    ClusterInputManager* m_Inputs = nullptr;
};
} // namespace

TEST_F(ClusterNodesConcurrencyTest, ASlaveSubscribesAppliesTheMastersStateAndAcknowledgesEachFrame)
{
    InstallInputs(3); // 99 bytes of inputs: more than the first receive's 64
    GetScriptingRand().SetState({11, 22, 33, 44});
    m_Inputs->FindInput(core::string("2"))->axisValue = 0.75f;
    const std::vector<uint8_t> first = CurrentFrameState();
    GetScriptingRand().SetState({55, 66, 77, 88});
    const std::vector<uint8_t> second = CurrentFrameState();
    // The globals are moved away from both captured states, so the values checked below can only
    // have come from the master's messages.
    GetScriptingRand().SetState({1, 2, 3, 4});
    m_Inputs->FindInput(core::string("2"))->axisValue = 0.0f;
    ASSERT_GT(first.size(), 64u);

    TestPeer master;
    std::atomic<int> acknowledgements{0};
    // Sync blocks until a state arrives, so the master has to run on a thread of its own.
    std::thread serving([&] { ServeStates(master, {first, second}, acknowledgements); });
    ClusterSlaveNode slave(SlaveSettings("127.0.0.1:" + std::to_string(master.Port())));
    // The first Sync does the subscription as well as the first frame.
    slave.Sync();
    EXPECT_TRUE(slave.IsSubscribed());
    EXPECT_FALSE(slave.IsDisconnected());
    EXPECT_EQ(GetScriptingRand().GetState().x, 11u);
    EXPECT_EQ(GetScriptingRand().GetState().w, 44u);
    EXPECT_EQ(m_Inputs->FindInput(core::string("2"))->axisValue, 0.75f);
    // The expected size becomes the received size plus a tenth, cut to a whole number: a state of
    // 200 bytes would give 220. This leaves room for the next state to grow.
    EXPECT_EQ(slave.GetExpectedFrameStateSize(), uint32_t(float(first.size()) * 1.1f));
    slave.Sync();
    EXPECT_EQ(GetScriptingRand().GetState().z, 77u);
    // Joined before the count is read, as the last acknowledgement may still be on its way when
    // Sync returns.
    serving.join();
    EXPECT_EQ(acknowledgements.load(), 2);
}

TEST_F(ClusterNodesConcurrencyTest, AShortStateIsRefusedAndASlaveWithoutStatesDisconnectsForGood)
{
    TestPeer master;
    std::atomic<int> acknowledgements{0};
    // Eight bytes and then three, neither enough for a state. The slave answers neither, so each
    // costs the master thread its wait of 0.2 seconds.
    std::thread serving([&] { ServeStates(master, {std::vector<uint8_t>(8, 0xEE), std::vector<uint8_t>(3, 0xEE)}, acknowledgements, 0.2); });
    ClusterSlaveNode slave(SlaveSettings("127.0.0.1:" + std::to_string(master.Port()), 300));
    // Known values that must survive: a partly applied state would leave its 0xEE bytes here.
    GetScriptingRand().SetState({5, 6, 7, 8});
    LogCapture capture;
    slave.Sync();
    serving.join();
    EXPECT_EQ(acknowledgements.load(), 0);
    // Refused states do not count as data received, so the wait runs out after 300 milliseconds
    // and the slave gives up its connection.
    EXPECT_TRUE(slave.IsDisconnected());
    EXPECT_EQ(GetScriptingRand().GetState().x, 5u);
    EXPECT_EQ(capture.CountContaining("Cluster frame state refused"), 1u);
    EXPECT_EQ(capture.CountContaining("Client timed out waiting for server's data. Waited : "), 1u);
    // Cleared so that the second Sync is judged alone: a disconnected slave returns without
    // waiting or logging again.
    capture.Clear();
    slave.Sync();
    EXPECT_TRUE(capture.Empty());
}

TEST_F(ClusterNodesConcurrencyTest, AStateOfAnotherFrameIsRefusedWholeAndTheSlaveWaitsForTheNextFrame)
{
    // Kept to be put back at the end, as the table is shared with the other tests.
    GameManager* const previousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    auto* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, time);
    // The master's states of frames n, n + 1 and n + 3, each with its own random state.
    std::vector<uint8_t> states[4];
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        // Each Update moves the frame count on by one, and the random state 100 + frame tells
        // which of the four states was applied.
        time->Update();
        GetScriptingRand().SetState({100 + frame, 0, 0, 1});
        states[frame] = CurrentFrameState();
    }
    // The count now stands at the frame of states[3], so states[0] was written three frames
    // earlier: a count of 4 here means that the first was frame 1.
    const int32_t first = time->GetFrameCount() - 3;
    // Moves the local count past all four states, so that finding it at their numbers proves it
    // was set from a message.
    time->Update();
    GetScriptingRand().SetState({5, 6, 7, 8});

    TestPeer master;
    std::atomic<int> acknowledgements{0};
    // A repeat of frame n ahead of n + 1, then n + 3 where n + 2 is due.
    std::thread serving([&] { ServeStates(master, {states[0], states[0], states[1], states[3]}, acknowledgements, 0.3); });
    ClusterSlaveNode slave(SlaveSettings("127.0.0.1:" + std::to_string(master.Port()), 1000));
    LogCapture capture;
    // The first state is taken whatever its frame: the local count goes from first + 4 back to
    // first. From then on each state has to be of the frame right after the last one applied.
    slave.Sync();
    EXPECT_EQ(time->GetFrameCount(), first);
    EXPECT_EQ(GetScriptingRand().GetState().x, 100u);
    // One Sync covers both messages: it refuses the repeat of frame n, keeps waiting, and takes n
    // + 1 when the master sends it after its 0.3 seconds.
    slave.Sync();
    EXPECT_FALSE(slave.IsDisconnected());
    EXPECT_EQ(time->GetFrameCount(), first + 1);
    EXPECT_EQ(GetScriptingRand().GetState().x, 101u);
    // Frame n + 3 is refused because n + 2 is due. Nothing follows it, so the wait runs out and
    // the slave disconnects.
    slave.Sync();
    serving.join();
    EXPECT_TRUE(slave.IsDisconnected());
    // The refused frame n + 3 changed nothing.
    EXPECT_EQ(time->GetFrameCount(), first + 1);
    EXPECT_EQ(GetScriptingRand().GetState().x, 101u);
    // For frames n and n + 1; the two refused states were not acknowledged.
    EXPECT_EQ(acknowledgements.load(), 2);
    // The message names the frame that was due, not the one that came. The comma in the search
    // text ends the number, so frame 1 can't be found in frame 12.
    EXPECT_EQ(capture.CountContaining("Cluster frame state refused: it is not of frame " + std::to_string(first + 1) + ","), 1u);
    EXPECT_EQ(capture.CountContaining("Cluster frame state refused: it is not of frame " + std::to_string(first + 2) + ","), 1u);

    // The table gets its earlier entry back before this test's manager is destroyed.
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, previousTime);
    DestroyObjectInstance(time);
}

TEST_F(ClusterNodesConcurrencyTest, OneSlaveAcknowledgingTwiceDoesNotStandInForAnother)
{
    ClusterNodeSettings settings;
    settings.expectedClients = 2;
    settings.ownAddress = "127.0.0.1:0";
    settings.timeoutMilliseconds = 300;
    ClusterMasterNode master(settings);
    // The master was opened on port 0, so the slaves need the port the system gave it.
    const uint16_t port = master.GetTransport().GetHost(master.GetHostId())->GetPort();
    std::atomic<bool> stop{false};
    // The first slave answers every state twice; the second takes states and never answers.
    auto slave = [&](int answers) {
        TestPeer peer;
        const uint16_t connection = peer.Connect(port);
        if (peer.Next(kTransportEventData).channel != 0)
            return;
        while (!stop)
        {
            // A short wait, so that the thread soon looks at the stop flag again.
            const Event state = peer.Next(kTransportEventData, 0.05);
            if (state.kind != kTransportEventData)
                continue;
            // With two answers a state is acknowledged twice by the same slave; with none the
            // slave stays connected but silent.
            for (int i = 0; i < answers; ++i)
                peer.Send(connection, 1, {0x01});
        }
    };
    std::thread twice(slave, 2);
    std::thread silent(slave, 0);
    LogCapture capture;
    const Clock::time_point start = Clock::now();
    // This one call waits for both subscribers, sends the state and waits for the answers.
    master.Sync();
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    twice.join();
    silent.join();
    EXPECT_TRUE(master.IsStarted());
    // Two acknowledgements arrive for two slaves, but both from one of them. Counting messages
    // would end the wait early; counting slaves makes it last the full 300 milliseconds.
    EXPECT_GE(waited, 0.3);
    EXPECT_EQ(capture.CountContaining("Server timed out waiting for client's acknowledgement. Waited : "), 1u);
    EXPECT_EQ(capture.CountContaining("and left : 1 clients"), 1u);
    // The silent slave was dropped, and the one that answered stays.
    EXPECT_EQ(master.GetClients().size(), 1u);
}

TEST_F(ClusterNodesConcurrencyTest, AMasterKeepsStepWithItsSlavesAndDropsOneThatLeaves)
{
    ClusterNodeSettings settings;
    settings.expectedClients = 2;
    settings.ownAddress = "127.0.0.1:0";
    settings.timeoutMilliseconds = 1000;
    ClusterMasterNode master(settings);
    const uint16_t port = master.GetTransport().GetHost(master.GetHostId())->GetPort();
    // The first slave would leave after 1000 states, which six frames do not reach; the second
    // leaves after its second.
    std::atomic<int> leaveAfter[2] = {{1000}, {2}};
    std::atomic<int> received[2] = {{0}, {0}};
    std::atomic<bool> stop{false};
    auto slave = [&](int which) {
        TestPeer peer;
        const uint16_t connection = peer.Connect(port);
        if (peer.Next(kTransportEventData).channel != 0)
            return;
        while (!stop)
        {
            const Event state = peer.Next(kTransportEventData, 0.05);
            if (state.kind != kTransportEventData || state.channel != 2)
                continue;
            // The acknowledgement goes out before the slave leaves, so the master is not left
            // waiting on it for that frame.
            peer.Send(connection, 1, {0x01});
            if (++received[which] == leaveAfter[which])
            {
                peer.Disconnect(connection);
                return;
            }
        }
    };
    std::thread first(slave, 0);
    std::thread second(slave, 1);
    LogCapture capture;
    // Both slaves take the first two frames. From the third on the master has to go on with one,
    // which is why the counts end at 6 and 2.
    for (int frame = 0; frame < 6; ++frame)
        master.Sync();
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(received[0].load(), 6);
    EXPECT_EQ(received[1].load(), 2);
    EXPECT_EQ(master.GetClients().size(), 1u);
    // Losing one slave does not disconnect a master that still has another.
    EXPECT_FALSE(master.IsDisconnected());
}

TEST(ClusterNetworkService, ItsAnswersGateTheTimeUpdateOnlyOnAConnectedSlave)
{
    ClusterNetworkService service;
    LogCapture capture;
    service.Initialise(); // the test runner's command line has neither option
    // Without a cluster option the service makes no node and logs nothing.
    EXPECT_EQ(service.GetNode(), nullptr);
    EXPECT_TRUE(capture.Empty());
    struct Row
    {
        const char* node;
        bool master;
        bool disconnected;
        int32_t index;
    };
    std::vector<Row> seen;
    // Notes the service's answers before Synchronize runs, and checks two rules for each kind of
    // node: a node is ready exactly when it is the master, and Synchronize answers the same as
    // IsDisconnected.
    auto row = [&](const char* node) {
        seen.push_back({node, service.IsMasterOfCluster(), service.IsDisconnected(), service.GetNodeIndex()});
        EXPECT_EQ(service.IsNodeReady(), service.IsMasterOfCluster()) << node;
        EXPECT_EQ(service.Synchronize(), service.IsDisconnected()) << node;
    };
    // With no node the service answers as a disconnected master, so a player outside a cluster
    // reads its own devices and is not held back.
    row("none");
    service.SetNodeIndex(4);
    // With no node there is nothing to hold an index, so the 4 is dropped and the answer stays -1.
    EXPECT_EQ(service.GetNodeIndex(), -1);
    ClusterNodeSettings settings;
    settings.ownAddress = "127.0.0.1:0";
    // A master reports index -1 as well; the index tells slaves apart.
    service.AdoptNode(NewClusterNode<ClusterMasterNode>(settings));
    row("master");
    settings.masterAddress = "127.0.0.1:9";
    settings.nodeIndex = 2;
    service.AdoptNode(NewClusterNode<ClusterSlaveNode>(settings));
    row("slave");
    service.SetNodeIndex(7);
    // With a slave in place the new index is taken, replacing the 2 from its settings.
    EXPECT_EQ(service.GetNodeIndex(), 7);
    service.ShutdownNode();
    EXPECT_EQ(service.GetNode(), nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].master && seen[0].disconnected && seen[0].index == -1);
    EXPECT_TRUE(seen[1].master && !seen[1].disconnected && seen[1].index == -1);
    // The slave is the one row that is neither master nor disconnected.
    EXPECT_TRUE(!seen[2].master && !seen[2].disconnected && seen[2].index == 2);
}
