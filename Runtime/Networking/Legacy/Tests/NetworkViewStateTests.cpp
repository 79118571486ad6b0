// State synchronisation between network managers over the kit's in-memory peers, driven by a
// manual clock: who receives a view's state and in which form, the delta thresholds of each
// observed kind, the send rate, the receiving checks, and states that end early.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/LoopbackPeer.h"
#include "Tools/NetworkServers/ProxyRole.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

/// Stands in for the 3D physics module's rigid body: its state lives in the physics double.
class StateTestRigidbody : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(StateTestRigidbody, Component)
public:
    StateTestRigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};
QUELT_IMPLEMENT_CATALOGUE_CLASS(StateTestRigidbody, 54)

/// Stands in for the legacy Animation, whose states live in the animation double.
class StateTestAnimation : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(StateTestAnimation, Behaviour)
public:
    StateTestAnimation(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
QUELT_IMPLEMENT_CATALOGUE_CLASS(StateTestAnimation, 111)

/// A kind no view can synchronise.
class StateTestLight : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(StateTestLight, Behaviour)
public:
    StateTestLight(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
// The error expected for this class further down calls it Light, so the reported name is not the
// C++ class name.
QUELT_IMPLEMENT_CATALOGUE_CLASS(StateTestLight, 108)

namespace
{
// Both sides of a test share this one module, and the component's address as key keeps the
// server's body and the client's body apart. Tests write an entry to pose a body and read another
// to see what arrived.
class RecordingPhysics : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool GetRigidbodyState(Component& body, PhysicsRigidbodyState& state) override
    {
        // A body seen for the first time gets a default-constructed entry through operator[], so
        // the call succeeds for bodies no test has posed.
        state = bodies[&body];
        return true;
    }
    void SetRigidbodyState(Component& body, const PhysicsRigidbodyState& state) override
    {
        bodies[&body] = state;
        // Counts calls, not changes, so a test can prove that a rejected state did not reach the
        // module at all.
        ++applied;
    }
    std::map<Component*, PhysicsRigidbodyState> bodies;
    int applied = 0;
};

// The animation counterpart of RecordingPhysics, again keyed by component. The order of the vector
// is the state order that the sender and the receiver must agree on.
class RecordingAnimation : public AnimationSyncInterface
{
public:
    bool IsModulePresent() const override { return true; }
    // A component without an entry has zero states; asking also creates its empty entry.
    int32_t GetStateCount(Component& animation) override { return static_cast<int32_t>(states[&animation].size()); }
    void FetchStates(Component& animation, AnimationStateSyncRecord* records, int32_t count) override
    {
        // `count` must not exceed what GetStateCount reported, since the vector is indexed without
        // a check.
        for (int32_t i = 0; i < count; ++i)
            records[i] = states[&animation][static_cast<size_t>(i)];
    }
    void ApplyStates(Component& animation, const AnimationStateSyncRecord* records, int32_t count) override
    {
        // Replaces the whole list, so afterwards the component has exactly `count` states.
        states[&animation].assign(records, records + count);
        ++applied;
    }
    std::map<Component*, std::vector<AnimationStateSyncRecord>> states;
    int applied = 0;
};

void IgnoreStateNotification(const MessageDescriptor&, int32_t, void*) {}

// `userData` points at the fixture's m_Now. The managers therefore see time move only when a test
// changes that member.
double ReadStateClock(void* userData)
{
    return *static_cast<double*>(userData);
}

// One network participant: a manager, its object and the view on it. The pointers do not own; the
// fixture's TearDown destroys the object and the manager.
struct StateSide
{
    NetworkManager* manager = nullptr;
    GameObject* gameObject = nullptr;
    NetworkView* view = nullptr;
};

size_t CountStateEntries(const LogCapture& log, const std::string& prefix)
{
    // Matches the start of the message only, because what follows varies, such as the view ID.
    size_t count = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}

bool HasStateEntry(const LogCapture& log, const std::string& message, uint32_t mode)
{
    // Needs the whole text, trailing newline included, and the exact mode; an entry that merely
    // contains the message does not count.
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message == message && entry.mode == mode)
            return true;
    return false;
}

// Runs several managers in one process over in-memory peers. MakeSide builds a participant,
// StartServer and JoinClient connect it, Tick moves the clock past a send interval, and Exchange
// delivers without moving it. Deliver bypasses the peers and hands a manager a packet made by
// StateMessage.
class NetworkViewStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Classes are registered before anything is created, since the objects are made from their
        // type records.
        EnsureAllClassesRegistered();
        CreateActiveGameObjectLists();
        CreateBehaviourManagers();
        SetPhysicsModuleInterface(&m_Physics);
        SetAnimationSyncInterface(&m_Animation);
    }

    void TearDown() override
    {
        // Game objects go first, for all sides, because the views on them hold a pointer to a
        // manager that SetManager gave them. The managers follow in a second loop.
        for (auto side = m_Sides.rbegin(); side != m_Sides.rend(); ++side)
            DestroyObject((*side)->gameObject);
        for (auto side = m_Sides.rbegin(); side != m_Sides.rend(); ++side)
            DestroyObjectInstance((*side)->manager);
        m_Sides.clear();
        // The module doubles are members of this fixture, so the global interface pointers are
        // cleared before they go out of life.
        SetAnimationSyncInterface(nullptr);
        SetPhysicsModuleInterface(nullptr);
        DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
    }

    /// A manager on an in-memory peer with one GameObject whose view observes the component made
    /// by `observe` (its Transform when null), loaded as the scene's first view.
    StateSide& MakeSide(int32_t debugLevel, const TypeRecord* component = nullptr)
    {
        // Held by pointer so that the StateSide references handed out earlier stay valid when the
        // vector grows with the next side.
        m_Sides.push_back(std::make_unique<StateSide>());
        StateSide& side = *m_Sides.back();
        side.manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        // The peer is replaced before the manager starts or joins anything, so no real socket
        // takes part in the session.
        side.manager->ReplacePeer(std::make_unique<NetKit::LoopbackPeer>());
        side.manager->SetDebugLevel(debugLevel);
        side.manager->SetNotificationSink(&IgnoreStateNotification, nullptr);
        side.manager->SetStateClock(&ReadStateClock, &m_Now);
        // Nothing goes out while players join; Tick starts the sends.
        side.manager->SetSendRate(0.0f);
        side.gameObject = &CreateGameObject("Synchronised", {"Transform"});
        side.view = AddView(side, *side.gameObject, component);
        return side;
    }

    NetworkView* AddView(StateSide& side, GameObject& gameObject, const TypeRecord* component)
    {
        // Without a component type the view observes the Transform that the object was created
        // with.
        Component* observed = gameObject.GetTransform();
        if (component != nullptr)
        {
            observed = static_cast<Component*>(CreateObjectOfType(component));
            gameObject.AppendComponent(*observed);
        }
        NetworkView* view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
        // Set before the state is applied below, so the view is already tied to this side's
        // manager, and not to another one, when it loads.
        view->SetManager(side.manager);
        gameObject.AppendComponent(*view);
        view->SetObserved(observed);
        // The world counts as not playing only while the state applies, as for a view that comes
        // with a scene. The tests then find a side's first view as scene ID 1 and the next one as
        // 2; matching views on two sides have to be added in the same order to get equal IDs.
        SetWorldPlaying(false);
        view->ApplyLoadedState(0);
        SetWorldPlaying(true);
        return view;
    }

    /// Every manager takes what arrived (the in-memory peers deliver at the next receive).
    void Exchange()
    {
        // One pass is not enough, as a message is taken at the next receive and its answer needs
        // another; with a proxy between them there is one more hop each way.
        for (int pass = 0; pass < 3; ++pass)
        {
            // The proxy forwards first in each pass, so the managers can take what it passed on
            // within the same pass.
            if (m_Proxy != nullptr)
                m_Proxy->Update();
            for (auto& side : m_Sides)
                side->manager->NetworkUpdate();
        }
    }

    /// The clock moves past one send interval and every manager updates once, then delivers.
    void Tick(double seconds = 0.1)
    {
        // The default step of 0.1 s is longer than one interval at 15 sends a second, about 0.067
        // s, so one Tick makes one send due.
        m_Now += seconds;
        for (auto& side : m_Sides)
        {
            // MakeSide left the rate at zero, so this is where sending begins. It is set on each
            // Tick, which also covers sides added since the last one and overrides a rate a test
            // set on the manager itself.
            side->manager->SetSendRate(m_SendRate);
            side->manager->NetworkUpdate();
        }
        // The clock stands still during the exchange, so these updates deliver messages without
        // another interval elapsing.
        Exchange();
    }

    StateSide& StartServer(int32_t debugLevel = 2, const TypeRecord* component = nullptr)
    {
        StateSide& server = MakeSide(debugLevel, component);
        // Port 0 leaves the choice to the peer; JoinClient reads the actual port back from the
        // server's peer.
        EXPECT_EQ(server.manager->InitializeServer(4, 0, false), 0);
        return server;
    }

    StateSide& JoinClient(StateSide& server, int32_t debugLevel = 2, const TypeRecord* component = nullptr)
    {
        StateSide& client = MakeSide(debugLevel, component);
        EXPECT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", server.manager->GetPeer().GetInternalID().port, 0, ""), 0);
        // Bounded, so a join that does not complete ends in a failed expectation and not in an
        // endless loop.
        for (int pass = 0; pass < 10 && !client.manager->IsClient(); ++pass)
            Exchange();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(client.manager->IsClient());
        return client;
    }

    static Vector3f Position(const StateSide& side) { return side.gameObject->GetTransform()->GetLocalPosition(); }
    // Changes the position alone; rotation and scale are passed back as they are, so a delta
    // update has only the position to carry.
    static void Move(StateSide& side, const Vector3f& position)
    {
        Transform& transform = *side.gameObject->GetTransform();
        transform.SetLocalPositionRotationScale(position, transform.GetLocalRotation(), transform.GetLocalScale());
    }

    /// A state message as a peer would send it: timestamped, then the id, view ID and `state` bits.
    static std::vector<uint8_t> StateMessage(uint8_t id, const NetworkViewID& viewID, const std::function<void(NetKit::BitStream&)>& state)
    {
        NetKit::BitStream stream;
        stream.Write(static_cast<uint8_t>(NetKit::ID_TIMESTAMP));
        // The timestamp is 64 bits, written as its high half and then its low half, the same order
        // the packing test below rebuilds.
        stream.Write(0u);
        stream.Write(2500u);
        // The tests pass 127 for an update and 128 for a full state.
        stream.Write(id);
        viewID.Write(stream);
        state(stream);
        // The length is rounded up to whole bytes, so a state that ends inside a byte is followed
        // by padding bits.
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }

    // `bytes` is taken by value because the packet only points at it: this copy lives until
    // HandlePacket has returned.
    static void Deliver(StateSide& to, const NetKit::SystemAddress& from, std::vector<uint8_t> bytes)
    {
        NetKit::Packet packet;
        packet.systemAddress = from;
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        // Counts whole bytes, padding included, so the receiver sees up to seven bits more than
        // StateMessage wrote.
        packet.bitSize = packet.length * 8;
        to.manager->HandlePacket(packet);
    }

    double m_Now = 10.0;
    float m_SendRate = 15.0f;
    RecordingPhysics m_Physics;
    RecordingAnimation m_Animation;
    std::vector<std::unique_ptr<StateSide>> m_Sides;
    // Not owned. The test that sets it keeps the proxy on its own stack and has to clear this
    // before the proxy goes.
    ProxyRole* m_Proxy = nullptr;
};

// Sends are counted through these log prefixes. The texts part at "state" and "initial", so
// neither prefix matches the other's messages.
constexpr char kUpdateSent[] = "Sending generic state update";
constexpr char kFullSent[] = "Sending generic initial state update";

TEST_F(NetworkViewStateTest, ReliableTransformUpdatesGoOnlyPastTheirThresholdsAfterTheFullState)
{
    StateSide& server = StartServer();
    StateSide& a = JoinClient(server);
    Move(server, Vector3f(0.0f, 2.0f, 3.0f));
    {
        LogCapture log;
        Tick();
        // The first send to a player is the full state in place of an update, not in addition to
        // one.
        EXPECT_EQ(CountStateEntries(log, kFullSent), 1u);
        EXPECT_EQ(CountStateEntries(log, kUpdateSent), 0u);
        EXPECT_TRUE(HasStateEntry(log, "Received state update for view ID SceneID: 1 Level Prefix: 0\n", kLogModeLog));
    }
    EXPECT_EQ(Position(a), Vector3f(0.0f, 2.0f, 3.0f)) << "the full state moves the client's transform";
    EXPECT_TRUE(a.view->HasReceivedInitialState());

    // Moves along x, each followed by one send: (offset from the last sent value, sent).
    struct Row
    {
        float step;
        bool sent;
    };
    // The threshold is 1e-5 and is measured from the last sent value, not from the previous frame.
    // The small steps add up: x is 5e-6, then 9e-6, both unsent, then 1.3e-5, which is sent. The
    // next two rows move 2e-5 up and 2e-5 down from the value sent before, so both go out and x
    // ends at 1.3e-5 again.
    const Row rows[] = {{0.0f, false}, {5e-6f, false}, {4e-6f, false}, {4e-6f, true}, {2e-5f, true}, {-2e-5f, true}};
    float x = 0.0f;
    float lastSent = 0.0f;
    for (const Row& row : rows)
    {
        x += row.step;
        Move(server, Vector3f(x, 2.0f, 3.0f));
        LogCapture log;
        Tick();
        EXPECT_EQ(CountStateEntries(log, kUpdateSent), row.sent ? 1u : 0u) << "x " << x;
        if (row.sent)
            lastSent = x;
        // Checked after each row, sent or not: while x is 9e-6 the client still holds the 0 of the
        // full state.
        EXPECT_EQ(Position(a).x, lastSent) << "a value within its threshold keeps the last sent one on both sides";
    }

    // A player that joins now gets the full state while the first one gets nothing new.
    StateSide& b = JoinClient(server);
    // The capture starts after the join, so only what this one Tick sends is counted.
    LogCapture log;
    Tick();
    EXPECT_EQ(CountStateEntries(log, kFullSent), 1u);
    EXPECT_EQ(CountStateEntries(log, kUpdateSent), 0u);
    EXPECT_EQ(Position(b).x, x) << "the full state carries the exact value";
}

TEST_F(NetworkViewStateTest, APlayerInTheSlotOfOneWhoLeftGetsTheFullStateOfAnUnchangedView)
{
    StateSide& server = StartServer();
    StateSide& first = JoinClient(server);
    Move(server, Vector3f(4.0f, -2.0f, 1.5f));
    Tick();
    ASSERT_EQ(Position(first), Vector3f(4.0f, -2.0f, 1.5f));
    first.manager->Disconnect(0);
    // The server learns of the departure only through delivered messages, so the exchange repeats
    // until the player is gone or ten rounds have passed.
    for (int pass = 0; pass < 10 && !server.manager->GetPlayers().empty(); ++pass)
        Exchange();
    ASSERT_TRUE(server.manager->GetPlayers().empty());

    StateSide& next = JoinClient(server);
    ASSERT_EQ(server.manager->GetPlayers()[0].playerSlot, 0) << "the slot the first player left";
    // The flag belongs to the slot, not to the player. Were it still set from the first player,
    // the new one would be offered only delta updates, and an unchanged view has none to send.
    EXPECT_FALSE(server.view->GetInitialStateSent(0));
    LogCapture log;
    Tick();
    EXPECT_EQ(CountStateEntries(log, kFullSent), 1u);
    EXPECT_TRUE(next.view->HasReceivedInitialState());
    EXPECT_EQ(Position(next), Vector3f(4.0f, -2.0f, 1.5f));
}

TEST_F(NetworkViewStateTest, AnUnreliableViewSendsItsWholeStateEveryIntervalAtTheSendRate)
{
    StateSide& server = StartServer();
    // Set on both ends, because the receiver reads a state in the form its own view's setting
    // calls for: plain values here, a change bit before each value under delta compression.
    server.view->SetStateSynchronization(kNetworkStateSyncUnreliable);
    StateSide& client = JoinClient(server);
    client.view->SetStateSynchronization(kNetworkStateSyncUnreliable);
    LogCapture log;
    // Two seconds of frames of 1 ms at 15 sends a second.
    for (int frame = 0; frame < 2000; ++frame)
        Tick(0.001);
    const size_t sends = CountStateEntries(log, kUpdateSent) + CountStateEntries(log, kFullSent);
    // 2000 frames of 1 ms at 15 sends a second make 30 sends; one either way allows for where the
    // first and last interval fall.
    EXPECT_GE(sends, 29u);
    EXPECT_LE(sends, 31u);
    // The first send is the full state, and the rest are updates although nothing moved.
    EXPECT_EQ(CountStateEntries(log, kFullSent), 1u);
    EXPECT_TRUE(server.view->GetLastSentState().empty()) << "nothing is kept without delta compression";

    // With no player, nothing goes out however high the rate.
    StateSide& alone = StartServer();
    // Set directly on the manager, because Tick would put back the fixture's own rate.
    alone.manager->SetSendRate(1000.0f);
    alone.view->SetStateSynchronization(kNetworkStateSyncUnreliable);
    LogCapture quiet;
    // Each round moves the clock by a second, a thousand intervals at this rate, so a send is due
    // each time and only the lack of players holds it back. Only this manager is updated.
    for (int frame = 0; frame < 5; ++frame)
        alone.manager->NetworkUpdate(), m_Now += 1.0;
    EXPECT_EQ(CountStateEntries(quiet, kFullSent) + CountStateEntries(quiet, kUpdateSent), 0u);
}

TEST_F(NetworkViewStateTest, AClientsViewGoesToTheServerWhichPassesItToEveryoneButTheOwner)
{
    StateSide& server = StartServer();
    StateSide& c1 = JoinClient(server);
    StateSide& c2 = JoinClient(server);
    StateSide& c3 = JoinClient(server);
    // Batch 3 is the second client's (the server keeps batch 0, every client takes two).
    const NetworkViewID owned = NetworkViewID::MakeAllocatedID(3 * NetworkManager::kViewIDBatchSize + 1);
    // The same ID on all four sides makes the four views one networked object. Its batch decides
    // the owner: batch 0 is the server's, 1 and 2 the first client's, 3 and 4 the second's.
    for (StateSide* side : {&server, &c1, &c2, &c3})
        side->view->SetViewID(owned);
    ASSERT_EQ(c2.view->GetOwnerAddress(), c2.manager->GetPeer().GetInternalID());
    Move(c2, Vector3f(4.0f, 5.0f, 6.0f));
    // The first client moves its own copy as well. That position must lose: it is overwritten by
    // the owner's state and reaches nobody else.
    Move(c1, Vector3f(-1.0f, 0.0f, 0.0f));
    LogCapture log;
    // Two ticks cover both legs, from the owner to the server and from the server on to the other
    // clients.
    Tick();
    Tick();
    EXPECT_EQ(Position(server), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Position(c1), Vector3f(4.0f, 5.0f, 6.0f)) << "a client that does not own the view sends nothing of it";
    EXPECT_EQ(Position(c3), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Position(c2), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_FALSE(c2.view->HasReceivedInitialState()) << "the owner is never sent its own view";
    // The server leaves the owner out when sending. If it did send, the owner's receiving check
    // would log this refusal.
    EXPECT_EQ(CountStateEntries(log, "State update for an object this players owns"), 0u) << "not even to be refused";
    EXPECT_TRUE(c3.view->HasReceivedInitialState());
}

TEST_F(NetworkViewStateTest, StatesOfAProxiedClientTravelThroughTheProxyBothWays)
{
    ProxyRole proxy(std::make_unique<NetKit::LoopbackPeer>());
    // Started before either manager, on a port of the peer's choosing, as both need the proxy's
    // address.
    ASSERT_TRUE(proxy.Start(0, 8));
    m_Proxy = &proxy;
    NetKit::SystemAddress proxyAddress;
    proxyAddress.SetFromText("127.0.0.1", proxy.GetPort());
    // MakeSide and not StartServer, because the proxy address and the switch to use it have to be
    // set before InitializeServer runs.
    StateSide& server = MakeSide(2);
    server.manager->SetProxyAddress(proxyAddress);
    server.manager->SetUseProxy(true);
    ASSERT_EQ(server.manager->InitializeServer(4, 0, false), 0);
    // Lets the server and the proxy exchange their messages before a client tries to come in
    // through the proxy.
    Exchange();
    StateSide& client = MakeSide(2);
    client.manager->SetProxyAddress(proxyAddress);
    client.manager->SetUseProxy(true);
    ASSERT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", server.manager->GetPeer().GetInternalID().port, 0, ""), 0);
    for (int pass = 0; pass < 10 && !client.manager->IsClient(); ++pass)
        Exchange();
    ASSERT_TRUE(client.manager->IsClient());
    ASSERT_EQ(server.manager->GetPlayers().size(), 1u);
    // Confirms the route. Without this the checks below could pass over a direct connection.
    ASSERT_TRUE(server.manager->GetPlayers()[0].proxied);

    // The server's scene view reaches the client through the proxy.
    Move(server, Vector3f(1.0f, 2.0f, 3.0f));
    Tick();
    Tick();
    EXPECT_EQ(Position(client), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(client.view->HasReceivedInitialState());

    // A view of the client's own batch reaches the server the other way.
    const NetworkViewID owned = NetworkViewID::MakeAllocatedID(1 * NetworkManager::kViewIDBatchSize + 1);
    // Batch 1 belongs to the first client, so giving both views this ID turns the direction round:
    // the client now sends and the server receives.
    server.view->SetViewID(owned);
    client.view->SetViewID(owned);
    Move(client, Vector3f(7.0f, 8.0f, 9.0f));
    Tick();
    Tick();
    EXPECT_EQ(Position(server), Vector3f(7.0f, 8.0f, 9.0f));
    // Both managers leave while the proxy still exists. It is a local of this test and is gone by
    // the time TearDown destroys the managers.
    client.manager->Disconnect(0);
    server.manager->Disconnect(0);
    m_Proxy = nullptr;
}

TEST_F(NetworkViewStateTest, APlayerOutOfScopeGetsNothingUntilBackInScopeThenTheFullStateFirst)
{
    StateSide& server = StartServer();
    StateSide& client = JoinClient(server);
    // Scope is set by player ID, while the view keeps it by slot, as the index in the log message
    // below shows.
    ASSERT_TRUE(server.view->SetScope(client.manager->GetPlayerID(), false));
    Move(server, Vector3f(7.0f, 0.0f, 0.0f));
    {
        LogCapture log;
        Tick();
        EXPECT_EQ(CountStateEntries(log, kFullSent) + CountStateEntries(log, kUpdateSent), 0u);
    }
    EXPECT_FALSE(client.view->HasReceivedInitialState());
    EXPECT_EQ(Position(client), Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(server.view->SetScope(client.manager->GetPlayerID(), true));
    LogCapture log;
    Tick();
    EXPECT_EQ(CountStateEntries(log, kFullSent), 1u);
    // The move was made while the player was out of scope; it arrives now as part of the full
    // state, since no update was kept for that time.
    EXPECT_EQ(Position(client), Vector3f(7.0f, 0.0f, 0.0f));

    // A view whose scope set never saw the slot puts it in scope at its first send.
    GameObject& later = CreateGameObject("Later", {"Transform"});
    NetworkView* view = AddView(server, later, nullptr);
    // The client needs a view with the same ID, or the state of the server's second view would
    // find nothing to apply to. As the client's second view it too becomes scene ID 2.
    NetworkView* remote = AddView(client, *client.gameObject, nullptr);
    (void)remote;
    // The view was added after the player joined, so no slot has been entered yet; the first send
    // grows the set to one.
    EXPECT_EQ(view->GetScopeSize(), 0u);
    LogCapture grown;
    Tick();
    EXPECT_EQ(view->GetScopeSize(), 1u);
    EXPECT_TRUE(HasStateEntry(grown, "New scope index 0 is now in scope for SceneID: 2 Level Prefix: 0", kLogModeLog));
    EXPECT_TRUE(view->GetInitialStateSent(0));
    // This object is not part of a StateSide, so TearDown would not destroy it.
    DestroyObject(&later);
}

TEST_F(NetworkViewStateTest, ReceivedStatesAreCheckedBeforeTheyApply)
{
    StateSide& server = StartServer();
    StateSide& client = JoinClient(server);
    const NetKit::SystemAddress serverAddress = server.manager->GetPeer().GetInternalID();
    const NetworkViewID id = NetworkViewID::MakeSceneID(1);
    auto transformState = [](float x) {
        return [x](NetKit::BitStream& stream) {
            // Ten plain values in the order of a transform's state: position (x, 0, 0), the
            // identity rotation (0, 0, 0, 1) and scale 1.
            for (float value : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
                stream.Write(value);
        };
    };
    auto deltaTransformState = [](float x) {
        return [x](NetKit::BitStream& stream) {
            // Every value sent (a change bit before each).
            for (float value : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
            {
                // Under delta compression a set bit announces a value. A clear bit would stand
                // alone and mean the last received value.
                stream.WriteBit(true);
                stream.Write(value);
            }
        };
    };
    {
        LogCapture log;
        // The view is still delta compressed here and has received no full state, so there is no
        // base that an update could build on.
        Deliver(client, serverAddress, StateMessage(127, id, deltaTransformState(3.0f)));
        EXPECT_TRUE(HasStateEntry(log, "Received state update for view ID SceneID: 1 Level Prefix: 0 but no initial state has ever been "
            "sent. Ignoring message.\n", kLogModeError));
        EXPECT_EQ(Position(client).x, 0.0f) << "a delta update before any full state is dropped";
    }
    // The same kind of message passes now, because plain updates carry each value and need no
    // base. This leaves x at 3, the value that the refusals below must preserve.
    client.view->SetStateSynchronization(kNetworkStateSyncUnreliable);
    Deliver(client, serverAddress, StateMessage(127, id, transformState(3.0f)));
    EXPECT_EQ(Position(client).x, 3.0f) << "an unreliable view applies any update";

    struct Row
    {
        const char* what;
        NetKit::SystemAddress from;
        NetworkViewID viewID;
        std::string message;
        uint32_t mode;
    };
    NetKit::SystemAddress stranger = serverAddress;
    // An address one port off matches no player. The check reports that in the same words as a
    // disabled channel.
    stranger.port = static_cast<uint16_t>(stranger.port + 1);
    const Row rows[] = {
        {"unknown view", serverAddress, NetworkViewID::MakeSceneID(9),
            "Received state update for view id' SceneID: 9 Level Prefix: 0' but the NetworkView doesn't exist", kLogModeError},
        {"no player", stranger, id,
            "Received state update for view 'SceneID: 1 Level Prefix: 0' and ignored it because the channel 0 is disabled.\n",
            kLogModeLog},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        // The states carry x = 8, so one that slipped through would show against the 3 applied
        // before.
        Deliver(client, row.from, StateMessage(127, row.viewID, transformState(8.0f)));
        EXPECT_TRUE(HasStateEntry(log, row.message, row.mode)) << row.what;
        EXPECT_EQ(Position(client).x, 3.0f) << row.what;
    }
    {
        LogCapture log;
        client.manager->SetReceivingEnabled(0, 0, false);
        Deliver(client, serverAddress, StateMessage(127, id, transformState(8.0f)));
        EXPECT_TRUE(HasStateEntry(log, "Received state update for view 'SceneID: 1 Level Prefix: 0' and ignored it because the channel 0 "
            "is disabled.\n", kLogModeLog));
        // Switched back on, or the remaining messages of this test would be refused for this
        // reason and not for their own.
        client.manager->SetReceivingEnabled(0, 0, true);
    }
    {
        LogCapture log;
        // The client's own first batch, so the server would be sending the client a view that the
        // client itself owns.
        const NetworkViewID owned = NetworkViewID::MakeAllocatedID(NetworkManager::kViewIDBatchSize + 1);
        client.view->SetViewID(owned);
        Deliver(client, serverAddress, StateMessage(127, owned, transformState(8.0f)));
        EXPECT_TRUE(HasStateEntry(log, "State update for an object this players owns has been received. Packet was ignored.", kLogModeError));
        // The scene ID is needed again: the truncated messages below are addressed to it.
        client.view->SetViewID(id);
    }
    EXPECT_EQ(Position(client).x, 3.0f);

    // Ends early: nothing of the state applies, in either form.
    for (int32_t synchronisation : {kNetworkStateSyncUnreliable, kNetworkStateSyncReliableDeltaCompressed})
    {
        client.view->SetStateSynchronization(synchronisation);
        // One bit and two floats, 65 bits, where ten plain values take 320. In delta form the
        // first value, 5, is complete, so applying values as they are read would already have
        // moved x; the position has to stay at 3 until the whole state has been read.
        auto truncated = [](NetKit::BitStream& stream) {
            stream.WriteBit(true);
            stream.Write(5.0f);
            stream.Write(5.0f);
        };
        Deliver(client, serverAddress, StateMessage(128, id, truncated));
        EXPECT_EQ(Position(client), Vector3f(3.0f, 0.0f, 0.0f)) << synchronisation;
        Deliver(client, serverAddress, StateMessage(127, id, truncated));
        EXPECT_EQ(Position(client), Vector3f(3.0f, 0.0f, 0.0f)) << synchronisation;
    }
}

TEST_F(NetworkViewStateTest, RigidBodiesAndAnimationsTravelThroughTheirModulesInterfaces)
{
    StateSide& server = StartServer(2, StateTestRigidbody::GetClassTypeRecord());
    StateSide& client = JoinClient(server, 2, StateTestRigidbody::GetClassTypeRecord());
    Component* serverBody = server.view->GetObserved();
    Component* clientBody = client.view->GetObserved();
    PhysicsRigidbodyState state;
    // Thirteen values: position, rotation, velocity, angular velocity. The rotation is a quarter
    // turn about y, a unit quaternion, and no two values within the position or the velocities are
    // alike, so a swap would show.
    const float values[13] = {1.5f, -2.25f, 3.0f, 0.0f, 0.70710677f, 0.0f, 0.70710677f, 0.125f, 9.5f, -4.0f, 0.5f, 0.25f, 2.0f};
    std::copy(values, values + 3, state.position);
    std::copy(values + 3, values + 7, state.rotation);
    std::copy(values + 7, values + 10, state.velocity);
    std::copy(values + 10, values + 13, state.angularVelocity);
    m_Physics.bodies[serverBody] = state;
    Tick();
    // The reference stays good through the later map insertions, as std::map does not move its
    // entries.
    const PhysicsRigidbodyState& arrived = m_Physics.bodies[clientBody];
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(arrived.position[i], state.position[i], 1e-6f);
        EXPECT_NEAR(arrived.velocity[i], state.velocity[i], 1e-6f);
        EXPECT_NEAR(arrived.angularVelocity[i], state.angularVelocity[i], 1e-6f);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(arrived.rotation[i], state.rotation[i], 1e-6f);
    // Only the velocity moves past its threshold: the update carries it alone.
    m_Physics.bodies[serverBody].velocity[1] = 9.75f;
    // The client's body is pushed away locally, without the network. The update carries only the
    // velocity, and the receiver fills the rest from the last received state, so the body returns
    // to 1.5 and does not stay at 100.
    m_Physics.bodies[clientBody].position[0] = 100.0f;
    Tick();
    EXPECT_EQ(m_Physics.bodies[clientBody].velocity[1], 9.75f);
    EXPECT_EQ(m_Physics.bodies[clientBody].position[0], 1.5f) << "unchanged values are the last received ones";

    // A truncated rigid-body state applies nothing.
    const int applied = m_Physics.applied;
    client.view->SetStateSynchronization(kNetworkStateSyncUnreliable);
    Deliver(client, server.manager->GetPeer().GetInternalID(), StateMessage(127, NetworkViewID::MakeSceneID(1),
        [](NetKit::BitStream& stream) { stream.Write(1.0f); }));
    // One float of thirteen arrived, and SetRigidbodyState was not called even once.
    EXPECT_EQ(m_Physics.applied, applied);
    client.view->SetStateSynchronization(kNetworkStateSyncReliableDeltaCompressed);

    // Animation states: enabled, weight and time in the component's state order.
    GameObject& animated = CreateGameObject("Animated", {"Transform"});
    GameObject& remoteAnimated = CreateGameObject("Animated", {"Transform"});
    NetworkView* view = AddView(server, animated, StateTestAnimation::GetClassTypeRecord());
    NetworkView* remote = AddView(client, remoteAnimated, StateTestAnimation::GetClassTypeRecord());
    // Each is the second view of its side, which is what gives them equal IDs; the rest of the
    // test depends on it.
    ASSERT_EQ(view->GetViewID(), remote->GetViewID());
    m_Animation.states[view->GetObserved()] = {{true, 0.5f, 1.25f}, {false, 0.25f, 3.0f}};
    // The client starts with the same number of states, all different from the server's, so the
    // values checked below can only have come over the network.
    m_Animation.states[remote->GetObserved()] = {{false, 0.0f, 0.0f}, {false, 0.0f, 0.0f}};
    Tick();
    const std::vector<AnimationStateSyncRecord>& states = m_Animation.states[remote->GetObserved()];
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].enabled);
    EXPECT_EQ(states[0].weight, 0.5f);
    EXPECT_EQ(states[0].time, 1.25f);
    EXPECT_FALSE(states[1].enabled);
    EXPECT_EQ(states[1].time, 3.0f);
    // A time that moved less than 0.01 sends nothing under delta compression.
    m_Animation.states[view->GetObserved()][0].time = 1.255f;
    {
        LogCapture log;
        Tick();
        // The prefix includes the view ID, so sends of the sides' first views do not count here.
        EXPECT_EQ(CountStateEntries(log, "Sending generic state update, broadcast on, view ID 'SceneID: 2"), 0u);
    }
    DestroyObject(&animated);
    DestroyObject(&remoteAnimated);
}

TEST_F(NetworkViewStateTest, UnsupportedOrMissingObservedComponentsSendOnlyTheHeader)
{
    StateSide& server = StartServer(2, StateTestLight::GetClassTypeRecord());
    StateSide& client = JoinClient(server, 2, StateTestLight::GetClassTypeRecord());
    {
        LogCapture log;
        Tick();
        // Matched as a whole, so the two spaces before the class name belong to the expected text.
        EXPECT_TRUE(HasStateEntry(log, "Network View synchronization of  Light is not supported. Pack the state manually from a "
            "script.", kLogModeError));
        // The full state goes out even though it has no values: the receiver gets the header and
        // logs its own error below.
        EXPECT_EQ(CountStateEntries(log, kFullSent), 1u) << "a new player still gets the full state";
        EXPECT_TRUE(HasStateEntry(log, "Network View synchronization error. Received packet but the observed class is not supported as "
            "a synchronization type", kLogModeError));
    }
    {
        LogCapture log;
        Tick();
        EXPECT_EQ(CountStateEntries(log, kUpdateSent), 0u) << "an unsupported kind never sends updates";
    }
    // The header alone: timestamp (72 bits), the id and a 16-bit view ID.
    NetKit::BitStream stream;
    // With no previous state and no buffer for the new one. The result is false as there is
    // nothing to synchronise, yet the header has been written.
    EXPECT_FALSE(server.view->PackState(stream, nullptr, nullptr, 0, 128));
    // Scene ID 1 with prefix 0 fits the short form of a view ID, hence 16 bits; the whole message
    // is 96 bits.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 8u + 64u + 8u + 16u);

    // The observed component goes: nothing logged when sending; the receiver says what it found.
    DestroyObject(server.view->GetObserved());
    DestroyObject(client.view->GetObserved());
    // The first client already had its full state, so a new player is needed to make the server
    // send one for a view that observes nothing.
    StateSide& late = JoinClient(server, 2, StateTestLight::GetClassTypeRecord());
    DestroyObject(late.view->GetObserved());
    LogCapture log;
    Tick();
    EXPECT_EQ(CountStateEntries(log, "Network View synchronization of"), 0u);
    // Only the late player is due a full state; the first client gets no second one.
    EXPECT_EQ(CountStateEntries(log, kFullSent), 1u);
    EXPECT_TRUE(HasStateEntry(log, "Receiving state for an object whose network view exists but the observed object no longer exists",
        kLogModeLog));
}
// A delta update is packed only when some value moved past its closeness; when it is, its bits and
// kept state are those of a plain one-value-at-a-time write after the usual header.
TEST_F(NetworkViewStateTest, ADeltaUpdateIsPackedExactlyWhenAValueMovedPastItsThreshold)
{
    // No server is started here. The test calls PackState directly, so neither players nor the
    // send rate matter.
    StateSide& side = MakeSide(0);
    GameObject& bodyObject = CreateGameObject("Body", {"Transform"});
    NetworkView* bodyView = AddView(side, bodyObject, StateTestRigidbody::GetClassTypeRecord());
    // A child, so that its pose is not the first of its block's slots.
    GameObject& childObject = CreateGameObject("Child", {"Transform"});
    ASSERT_TRUE(childObject.GetTransform()->SetParent(side.gameObject->GetTransform(), 0));
    NetworkView* childView = AddView(side, childObject, nullptr);
    Transform& transform = *childObject.GetTransform();
    // Guards the setup: were the child at index 0, the test would not cover a pose further into
    // the block.
    ASSERT_NE(transform.GetHierarchyIndex(), 0);

    constexpr float kPosition = 1e-5f;
    constexpr float kRotation = 1e-4f;
    // One closeness per value, in the order the state is written: 1e-5 for position and scale,
    // 1e-4 for the rotation. The rigid body below uses 1e-5 for both velocities as well.
    const float transformDeltas[10] = {kPosition, kPosition, kPosition, kRotation, kRotation, kRotation, kRotation, kPosition,
        kPosition, kPosition};
    const float bodyDeltas[13] = {kPosition, kPosition, kPosition, kRotation, kRotation, kRotation, kRotation, kPosition,
        kPosition, kPosition, kPosition, kPosition, kPosition};
    auto transformValues = [&](float* values) {
        const Vector3f p = transform.GetLocalPosition();
        const Quaternionf q = transform.GetLocalRotation();
        const Vector3f s = transform.GetLocalScale();
        const float all[10] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z};
        std::copy(all, all + 10, values);
    };
    // This entry is what GetRigidbodyState returns for the body, so changing it through the
    // reference moves the component as the view sees it.
    PhysicsRigidbodyState& body = m_Physics.bodies[bodyView->GetObserved()];
    auto bodyValues = [&](float* values) {
        std::copy(body.position, body.position + 3, values);
        std::copy(body.rotation, body.rotation + 4, values + 3);
        std::copy(body.velocity, body.velocity + 3, values + 7);
        std::copy(body.angularVelocity, body.angularVelocity + 3, values + 10);
    };

    // What the loop below needs to treat both observed kinds alike: `values` reads the current
    // state flat, `move` shifts one value by its flat index, and `deltas` uses the same order.
    struct Kind
    {
        const char* name;
        NetworkView* view;
        size_t count;
        const float* deltas;
        std::function<void(float*)> values;
        std::function<void(size_t, float)> move;
    };
    const Kind kinds[] = {
        {"transform", childView, 10, transformDeltas, transformValues,
            [&](size_t index, float by) {
                float v[10];
                transformValues(v);
                if (index >= 3 && index < 7)
                {
                    // The transform keeps its rotation normalised, so near the identity a move of w
                    // alone would vanish: w's row moves z, and each row renormalises as the transform does.
                    v[index == 6 ? 5 : index] += by;
                    // The start is the identity and the moves are at most a few 1e-4, so the
                    // length differs from 1 by less than a millionth and the shift survives the
                    // division nearly whole.
                    const float length = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6]);
                    transform.SetLocalPositionRotationScale(transform.GetLocalPosition(),
                        Quaternionf(v[3] / length, v[4] / length, v[5] / length, v[6] / length), transform.GetLocalScale());
                    // The rotation is already written back; falling through would set it again
                    // without the division.
                    return;
                }
                v[index] += by;
                transform.SetLocalPositionRotationScale(Vector3f(v[0], v[1], v[2]), Quaternionf(v[3], v[4], v[5], v[6]),
                    Vector3f(v[7], v[8], v[9]));
            }},
        {"rigid body", bodyView, 13, bodyDeltas, bodyValues,
            [&](size_t index, float by) {
                // Maps the flat index to its field in the order of bodyValues. The double stores
                // what it is given, so w can be moved directly here and needs no normalising.
                float* fields[13] = {&body.position[0], &body.position[1], &body.position[2], &body.rotation[0], &body.rotation[1],
                    &body.rotation[2], &body.rotation[3], &body.velocity[0], &body.velocity[1], &body.velocity[2],
                    &body.angularVelocity[0], &body.angularVelocity[1], &body.angularVelocity[2]};
                *fields[index] += by;
            }},
    };
    transform.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        Vector3f(1.5f, 2.5f, 0.75f));
    const float bodyStart[13] = {1.0f, -2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.25f, -0.5f, 4.0f, 1.0f, 0.5f, -0.25f};
    // Reset first, so that whatever the entry held before does not carry over into the values
    // compared.
    body = PhysicsRigidbodyState();
    std::copy(bodyStart, bodyStart + 3, body.position);
    std::copy(bodyStart + 3, bodyStart + 7, body.rotation);
    std::copy(bodyStart + 7, bodyStart + 10, body.velocity);
    std::copy(bodyStart + 10, bodyStart + 13, body.angularVelocity);

    NetKit::BitStream packed;
    for (const Kind& kind : kinds)
    {
        // The saved state: the full state's, as the first send keeps it.
        dynamic_array<uint8_t> saved(kMemNetwork);
        // No previous state is passed, so each value is packed and `saved` becomes the base that
        // the updates are measured against.
        kind.view->PackState(packed, &saved, nullptr, 0, 128);
        // One float per value: 40 bytes for the transform, 52 for the rigid body.
        ASSERT_EQ(saved.size(), kind.count * sizeof(float)) << kind.name;
        for (size_t index = 0; index < kind.count; ++index)
        {
            // Half the closeness stays unsent; twice it is sent.
            for (const float factor : {0.5f, 2.0f})
            {
                const bool expectSent = factor > 1.0f;
                // The moves add up. The half step stays unsent and the base unchanged, so after
                // the second move the value is 2.5 times its closeness away from the base.
                kind.move(index, kind.deltas[index] * factor);
                dynamic_array<uint8_t> fresh(kMemNetwork);
                // The two readings bracket the call, because the time PackState stamps into the
                // message cannot be known exactly.
                const uint64_t before = NetKit::GetTime();
                const bool changed = kind.view->PackState(packed, &fresh, saved.data(), saved.size(), 127);
                const uint64_t after = NetKit::GetTime();
                SCOPED_TRACE(testing::Message() << kind.name << " value " << index << " moved by " << factor << " of its closeness");
                ASSERT_EQ(changed, expectSent);
                if (!changed)
                {
                    // The stream is reused and still held the previous message, so zero bits also
                    // shows that PackState emptied it.
                    EXPECT_EQ(packed.GetNumberOfBitsUsed(), 0u) << "an unchanged update writes nothing";
                    continue;
                }
                // The same message written one value at a time.
                ASSERT_GE(packed.GetNumberOfBytesUsed(), 9u);
                uint64_t stamp = 0;
                // Byte 0 is the timestamp identifier; bytes 1 to 8 are the time, highest byte
                // first.
                for (int i = 1; i <= 8; ++i)
                    stamp = (stamp << 8) | packed.GetData()[i];
                EXPECT_GE(stamp, before);
                EXPECT_LE(stamp, after);
                NetKit::BitStream expected;
                expected.Write(static_cast<uint8_t>(NetKit::ID_TIMESTAMP));
                // The stamp read from the message goes into the expected one, so the comparison of
                // bytes does not depend on the clock.
                expected.Write(static_cast<uint32_t>(stamp >> 32));
                expected.Write(static_cast<uint32_t>(stamp));
                expected.Write(static_cast<uint8_t>(127));
                kind.view->GetViewID().Write(expected);
                dynamic_array<uint8_t> expectedState(kMemNetwork);
                // Uses the same base as PackState, so each Serialize call decides by the same
                // closeness whether its value is written, and collects the state to keep in
                // expectedState.
                BitStream reference(expected, expectedState, saved.data(), saved.size(), false);
                float values[13];
                kind.values(values);
                for (size_t i = 0; i < kind.count; ++i)
                    reference.Serialize(values[i], kind.deltas[i]);
                ASSERT_EQ(packed.GetNumberOfBitsUsed(), expected.GetNumberOfBitsUsed());
                EXPECT_EQ(std::vector<uint8_t>(packed.GetData(), packed.GetData() + packed.GetNumberOfBytesUsed()),
                    std::vector<uint8_t>(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed()));
                // The kept state is compared as well: it serves as the base of the next update, so
                // a difference here would surface only in later messages.
                EXPECT_EQ(std::vector<uint8_t>(fresh.begin(), fresh.end()),
                    std::vector<uint8_t>(expectedState.begin(), expectedState.end()));
                // Only reached after a send. The new state becomes the base, so the next index
                // starts with no value past its closeness.
                saved.swap(fresh);
            }
        }
    }
    // Both objects were made by this test and belong to no StateSide; the child goes before its
    // parent, which TearDown destroys.
    DestroyObject(&childObject);
    DestroyObject(&bodyObject);
}

// The view remembers what it observes between sends: another observed component, or the same one
// destroyed, must be packed as what it is now.
TEST_F(NetworkViewStateTest, APackFollowsTheObservedComponentItIsGivenOrLoses)
{
    StateSide& side = MakeSide(0);
    Component* body = static_cast<Component*>(CreateObjectOfType(StateTestRigidbody::GetClassTypeRecord()));
    side.gameObject->AppendComponent(*body);
    NetKit::BitStream stream;
    // The steps run in order on one view, each starting from what the one before left observed.
    // The size of the packed state tells which kind was packed: 40 bytes for a transform, 52 for a
    // rigid body, none once the component is gone.
    struct Step
    {
        const char* name;
        std::function<void()> change;
        size_t stateBytes;
    };
    const Step steps[] = {
        {"the transform", [] {}, 10 * sizeof(float)},
        {"a rigid body", [&] { side.view->SetObserved(body); }, 13 * sizeof(float)},
        {"the transform again", [&] { side.view->SetObserved(side.gameObject->GetTransform()); }, 10 * sizeof(float)},
        {"the rigid body, then destroyed", [&] {
             side.view->SetObserved(body);
             dynamic_array<uint8_t> state(kMemNetwork);
             // Packed once while the body is alive, so that the view has it remembered when it is
             // destroyed on the next line. Without this the last step would not cover a remembered
             // component that has gone.
             side.view->PackState(stream, &state, nullptr, 0, 128);
             DestroyObject(body);
         },
            0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        // A new buffer for each step, so its size comes from this pack alone.
        dynamic_array<uint8_t> state(kMemNetwork);
        side.view->PackState(stream, &state, nullptr, 0, 128);
        EXPECT_EQ(state.size(), step.stateBytes);
    }
}

} // namespace
