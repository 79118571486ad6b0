// Network views: groups, the view lists that make a view findable, scopes and initial-state flags
// by player slot, the scope a new view ID takes from the player slots, and calls made on views
// between network managers over 127.0.0.1: the header, the local call of the "everybody" modes,
// the server's relay and buffer, calls to one player relayed by the server, and the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// One call as it arrived, copied out of the stream so that a test can check it after the stream is
// gone.
struct ViewCall
{
    std::string name;
    int32_t value = 0;
    NetKit::SystemAddress sender;
    uint64_t timestamp = 0;
};

// One network participant inside the test process, with what its view received. The pointers do
// not own their objects: NetworkViewTest::TearDown destroys them. A side's address is also the
// user data of its manager's invoker, so a side must not move or die before that manager.
struct ViewSide
{
    NetworkManager* manager = nullptr;
    GameObject* gameObject = nullptr;
    NetworkView* view = nullptr;
    std::vector<ViewCall> calls;
};

void IgnoreNotification(const MessageDescriptor&, int32_t, void*) {}

// Stands in for the scripts: the one argument is an int.
bool InvokeViewCall(GameObject&, const char* name, NetKit::BitStream& stream, const NetKit::SystemAddress& sender,
    const NetworkViewID&, uint64_t timestamp, NetworkView*, void* userData)
{
    ViewCall call;
    call.name = name;
    // A stream that holds no int is refused before anything is recorded, so the size of calls
    // counts complete calls only.
    if (!stream.Read(call.value))
        return false;
    call.sender = sender;
    call.timestamp = timestamp;
    // userData is the side that MakeSide gave to this manager, which keeps the calls of several
    // managers in one process apart.
    static_cast<ViewSide*>(userData)->calls.push_back(call);
    return true;
}

// Captures the value by copy, so the packer stays valid however long it is kept. It has to write
// the same int32_t that InvokeViewCall reads back.
RPCArgumentPacker PackInt(int32_t value)
{
    return [value](GameObject&, NetKit::BitStream& stream) {
        stream.Write(value);
        return true;
    };
}

// Both the whole text and the mode have to match, so the right message logged as a plain log
// instead of an error does not count.
bool HasEntry(const LogCapture& log, const std::string& message, uint32_t mode)
{
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message == message && entry.mode == mode)
            return true;
    return false;
}

// Runs server and clients side by side in one thread. Nothing updates a manager in the background
// here: a test makes a call, then lets UpdateUntil drive every side until the effect shows. What
// is checked without UpdateUntil in between must therefore have happened inside the call itself.
class NetworkViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        CreateActiveGameObjectLists();
        CreateBehaviourManagers();
    }

    void TearDown() override
    {
        // Newest side first, so clients go before the server they joined. Within a side the view
        // goes before its GameObject, and the manager last, because the view was given a pointer
        // to it.
        for (auto side = m_Sides.rbegin(); side != m_Sides.rend(); ++side)
        {
            if ((*side)->view != nullptr)
                DestroyObjectInstance((*side)->view);
            if ((*side)->gameObject != nullptr)
                DestroyObjectInstance((*side)->gameObject);
            DestroyObjectInstance((*side)->manager);
        }
        // The sides are freed only now because the managers held their addresses as invoker user
        // data.
        m_Sides.clear();
        DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
    }

    /// A manager with one active GameObject carrying a view loaded as a scene's first view.
    ViewSide& MakeSide(int32_t debugLevel = 0)
    {
        // Each side has its own allocation, so the reference returned here and the address given
        // to SetRPCInvoker stay valid when later calls grow the vector.
        m_Sides.push_back(std::make_unique<ViewSide>());
        ViewSide& side = *m_Sides.back();
        side.manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        side.manager->SetBindAddress("127.0.0.1");
        side.manager->SetDebugLevel(debugLevel);
        side.manager->SetNotificationSink(&IgnoreNotification, nullptr);
        side.manager->SetRPCInvoker(&InvokeViewCall, &side);
        side.manager->RegisterRPCName("Hit", &NetworkView::ReceiveRPC, side.manager);
        side.gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        side.gameObject->SetName("Probe");
        side.gameObject->Activate();
        side.view = AddView(side, *side.gameObject);
        return side;
    }

    // The manager is set before the loaded state is applied, because the scene ID is numbered
    // among that manager's views. The first view of every side thus gets scene ID 1, and this
    // shared ID is what lets a call made on one side find its counterpart on another.
    NetworkView* AddView(ViewSide& side, GameObject& gameObject)
    {
        NetworkView* view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
        view->SetManager(side.manager);
        gameObject.AppendComponent(*view);
        // Scene IDs are handed out as a level is prepared, before the world plays.
        SetWorldPlaying(false);
        view->ApplyLoadedState(0);
        SetWorldPlaying(true);
        return view;
    }

    // Updates every side once, then tests the condition, and repeats. Callers that index into
    // calls afterwards wrap this in ASSERT_TRUE, since after a timeout the expected entry may not
    // be there.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return PollUntil([&] {
            for (auto& side : m_Sides)
                side->manager->NetworkUpdate();
            return done();
        });
    }

    // No fixed port is asked for; JoinClient reads the actual one from the server's peer.
    ViewSide& StartServer(int32_t debugLevel = 0)
    {
        ViewSide& server = MakeSide(debugLevel);
        EXPECT_EQ(server.manager->InitializeServer(4, 0, false), 0);
        return server;
    }

    // Returns only once the client is connected, so joins never overlap and players are numbered
    // in the order of these calls: the first client is player 1 in slot 0, the second player 2 in
    // slot 1. A failed join is reported by EXPECT and the test goes on, as a function returning a
    // reference cannot use ASSERT.
    ViewSide& JoinClient(ViewSide& server, int32_t debugLevel = 0)
    {
        ViewSide& client = MakeSide(debugLevel);
        EXPECT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", server.manager->GetPeer().GetInternalID().port, 0, ""), 0);
        EXPECT_TRUE(UpdateUntil([&] { return client.manager->IsClient(); }));
        return client;
    }

    // Kept in creation order, which TearDown walks backwards.
    std::vector<std::unique_ptr<ViewSide>> m_Sides;
};

// The rows share one view, so their order matters: each refused row expects the group left by the
// rows before it. 32 and -1 leave the 31 of the first row, while 0x7FFFFFFF comes after 0 was
// accepted and leaves 0.
TEST_F(NetworkViewTest, GroupsOutsideZeroToThirtyOneAreRefusedAndKeepTheOldGroup)
{
    ViewSide& side = MakeSide();
    struct Row
    {
        int32_t group;
        int32_t expected;
        bool refused;
    };
    const Row rows[] = {{31, 31, false}, {32, 31, true}, {-1, 31, true}, {0, 0, false}, {0x7FFFFFFF, 0, true}};
    for (const Row& row : rows)
    {
        // A new capture for each row, so an error logged for one row cannot count for the next.
        LogCapture log;
        side.view->SetGroup(row.group);
        EXPECT_EQ(side.view->GetGroup(), row.expected) << row.group;
        EXPECT_EQ(HasEntry(log, "Groups must be between 0 and 31.", kLogModeError), row.refused) << row.group;
    }
}

TEST_F(NetworkViewTest, AResetViewObservesItsTransformUnlessItObservesALiveObject)
{
    ViewSide& side = MakeSide();
    // This object belongs to no side, so TearDown does not know it and the test has to destroy it
    // at its end.
    GameObject& holder = CreateGameObject("Holder", {"Transform"});
    NetworkView* view = AddView(side, holder);
    view->Reset();
    EXPECT_EQ(view->GetObserved(), static_cast<Component*>(holder.GetTransform()));
    // A live observed component stays; one that is gone is replaced.
    view->SetObserved(side.view);
    view->Reset();
    // The observed view sits on another GameObject than the one being reset, so being alive is
    // enough to be kept.
    EXPECT_EQ(view->GetObserved(), side.view);
    GameObject& other = CreateGameObject("Other", {"Transform"});
    view->SetObserved(other.GetTransform());
    DestroyObject(&other);
    EXPECT_EQ(view->GetObserved(), nullptr) << "an observed object that no longer exists is none";
    view->Reset();
    EXPECT_EQ(view->GetObserved(), static_cast<Component*>(holder.GetTransform()));
    DestroyObject(&holder);
}

TEST_F(NetworkViewTest, LoadedViewsTakeSceneIDsAndOnlyEnabledOnesCanBeFound)
{
    ViewSide& side = MakeSide();
    EXPECT_EQ(side.view->GetViewID(), NetworkViewID::MakeSceneID(1));
    // Built by hand because MakeSide would bring a second manager, whose numbering would start at
    // 1 again.
    GameObject* second = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    second->Activate();
    NetworkView* other = AddView(side, *second);
    EXPECT_EQ(other->GetViewID(), NetworkViewID::MakeSceneID(2)) << "one more than the largest scene number";
    EXPECT_EQ(side.manager->GetAllViews().size(), 2u);
    EXPECT_EQ(side.manager->GetSynchronisingViews(), (std::vector<NetworkView*>{side.view, other}));
    other->SetEnabled(false);

    // Turning synchronisation off while enabled keeps the list until the view is enabled again.
    side.view->SetStateSynchronization(kNetworkStateSyncOff);
    // The one left is side.view, since the other view was disabled just before.
    EXPECT_EQ(side.manager->GetSynchronisingViews().size(), 1u);
    side.view->SetEnabled(false);
    EXPECT_TRUE(side.manager->GetSynchronisingViews().empty());
    {
        LogCapture log;
        EXPECT_EQ(side.manager->ViewIDToNetworkView(NetworkViewID::MakeSceneID(1)), nullptr) << "a disabled view is not found";
        EXPECT_TRUE(HasEntry(log, "View ID SceneID: 1 Level Prefix: 0 not found during lookup. Strange behaviour may occur",
            kLogModeError));
    }
    // Enabling picks the list by the synchronisation mode at that moment. The mode is off by now,
    // so the view comes back among the other views, where it can still be found by its ID.
    side.view->SetEnabled(true);
    EXPECT_TRUE(side.manager->GetSynchronisingViews().empty());
    EXPECT_EQ(side.manager->GetOtherViews(), (std::vector<NetworkView*>{side.view}));
    EXPECT_EQ(side.manager->ViewIDToNetworkView(NetworkViewID::MakeSceneID(1)), side.view);

    // A duplicated stored scene ID is fixed when a view loads.
    GameObject* third = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    third->Activate();
    // AddView cannot be used here: the clashing ID has to be stored before the loaded state is
    // applied.
    NetworkView* duplicate = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
    duplicate->SetManager(side.manager);
    duplicate->SetViewID(NetworkViewID::MakeSceneID(1));
    third->AppendComponent(*duplicate);
    {
        LogCapture log;
        SetWorldPlaying(false);
        duplicate->ApplyLoadedState(0);
        SetWorldPlaying(true);
        EXPECT_TRUE(HasEntry(log, "Fixing invalid scene view ID SceneID: 1 Level Prefix: 0", kLogModeLog));
    }
    // Number 2 still belongs to a disabled view, so disabled views count when the largest scene
    // number is looked up: 2 + 1 = 3.
    EXPECT_EQ(duplicate->GetViewID(), NetworkViewID::MakeSceneID(3));

    // TearDown destroys only what a side points to, so these extra objects are removed here, each
    // view before its GameObject.
    DestroyObjectInstance(duplicate);
    DestroyObjectInstance(third);
    DestroyObjectInstance(other);
    DestroyObjectInstance(second);
    EXPECT_EQ(side.manager->GetAllViews(), (std::vector<NetworkView*>{side.view})) << "destroyed views leave every list";
}

TEST_F(NetworkViewTest, ScopesAndInitialStateGrowBySlotAndNewViewIDsPutNewSlotsInScope)
{
    ViewSide& server = StartServer(1);
    // No state goes out, so that only the calls below set initial-state flags.
    server.manager->SetSendRate(0.0f);
    NetworkView& view = *server.view;
    EXPECT_EQ(view.GetScopeSize(), 0u);
    JoinClient(server);
    JoinClient(server);
    EXPECT_EQ(view.GetScopeSize(), 2u) << "every joining player's slot is put in scope";

    LogCapture log;
    // No player 7 has joined, so there is no slot to change and the call returns false.
    EXPECT_FALSE(view.SetScope(7, true));
    EXPECT_TRUE(HasEntry(log, "Player index 7 not found when setting scope in network view SceneID: 1 Level Prefix: 0",
        kLogModeError));
    // SetScope takes a player number, whereas the log and IsInScope use the slot: player 1 is slot
    // 0.
    EXPECT_TRUE(view.SetScope(1, false));
    EXPECT_TRUE(HasEntry(log, "Scope index 0 is now out of scope for SceneID: 1 Level Prefix: 0", kLogModeLog));
    EXPECT_FALSE(view.IsInScope(0));
    EXPECT_TRUE(view.IsInScope(1));

    // A new ID resizes the set to the manager's slots: joined slots are in scope, kept bits stay.
    view.SetScopeBySlot(4, false);
    view.SetViewID(NetworkViewID::MakeAllocatedID(3));
    // The call for slot 4 had stretched the set beyond the two joined players; the new ID cuts it
    // back to 2.
    EXPECT_EQ(view.GetScopeSize(), 2u);
    EXPECT_FALSE(view.IsInScope(0)) << "slot 0 stays out";
    EXPECT_TRUE(view.IsInScope(1));
    EXPECT_EQ(view.GetOwnerAddress(), server.manager->GetPeer().GetInternalID()) << "batch 0 is the server's own";
    view.SetViewID(NetworkViewID::MakeAllocatedID(60));
    EXPECT_EQ(view.GetOwnerAddress(), server.manager->GetPlayers()[0].address) << "batch 1 went to player 1";
    // A view made after the joins has no scope until it gets its ID: then every slot is in.
    GameObject* later = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    later->Activate();
    // Made without AddView, which would give it a scene ID at once and hide the state before the
    // first ID.
    NetworkView* made = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
    made->SetManager(server.manager);
    later->AppendComponent(*made);
    EXPECT_EQ(made->GetScopeSize(), 0u);
    made->SetViewID(NetworkViewID::MakeAllocatedID(4));
    EXPECT_EQ(made->GetScopeSize(), 2u);
    // This view had no earlier bits to keep, unlike the first one, where slot 0 stayed out through
    // the same call.
    EXPECT_TRUE(made->IsInScope(0) && made->IsInScope(1));
    DestroyObjectInstance(made);
    DestroyObjectInstance(later);

    // Initial-state flags: a clear flag beyond the set does nothing, a set one grows it.
    view.SetInitialStateSent(3, false);
    EXPECT_EQ(view.GetInitialStateSize(), 0u);
    view.SetInitialStateSent(3, true);
    // Setting index 3 needs 3 + 1 = 4 entries; the ones skipped over start as not sent.
    EXPECT_EQ(view.GetInitialStateSize(), 4u);
    EXPECT_TRUE(view.GetInitialStateSent(3));
    EXPECT_FALSE(view.GetInitialStateSent(2));
    server.manager->Disconnect(0);
    EXPECT_EQ(view.GetInitialStateSize(), 0u) << "a disconnection clears every view's initial state";
    // The view still has its ID from player 1's batch, but with the connection closed no owner can
    // be looked up for it.
    EXPECT_EQ(view.GetOwnerAddress().binaryAddress, 0u);
}

TEST_F(NetworkViewTest, CallsToEverybodyRunHereFirstAndTheServerPassesThemOn)
{
    ViewSide& server = StartServer();
    ViewSide& a = JoinClient(server);
    ViewSide& b = JoinClient(server);
    // Taken before the call, as a lower bound for the timestamp the call is given.
    const uint64_t before = NetKit::GetTime();
    a.view->RPC("Hit", kRPCModeAll, PackInt(7));
    // No update has run yet, so this call can only have come from inside RPC itself.
    ASSERT_EQ(a.calls.size(), 1u) << "run here before it is sent";
    EXPECT_EQ(a.calls[0].value, 7);
    EXPECT_EQ(a.calls[0].sender, a.manager->GetPeer().GetInternalID());
    EXPECT_GE(a.calls[0].timestamp, before);
    ASSERT_TRUE(UpdateUntil([&] { return server.calls.size() == 1 && b.calls.size() == 1; }));
    EXPECT_EQ(server.calls[0].value, 7);
    EXPECT_EQ(server.calls[0].sender, a.manager->GetPeer().GetInternalID());
    EXPECT_EQ(b.calls[0].value, 7);
    // The relay passes on the time of the original call instead of stamping its own, so both
    // receivers see the same value.
    EXPECT_EQ(b.calls[0].timestamp, server.calls[0].timestamp);

    // Modes that do not name the caller do not run it here; a server's mode 0 reaches every client.
    server.view->RPC("Hit", kRPCModeServer, PackInt(8));
    a.view->RPC("Hit", kRPCModeOthers | kRPCModeBuffered, PackInt(9));
    EXPECT_EQ(server.calls.size(), 1u);
    // Still one call, so the server did not send the first call back to the player who made it.
    EXPECT_EQ(a.calls.size(), 1u);
    // By now a has 7 and 8, and b has 7, 8 and 9. The 8 comes before the 9 at b because the server
    // sent it before any update let it handle a's message.
    ASSERT_TRUE(UpdateUntil([&] { return a.calls.size() == 2 && b.calls.size() == 3; }));
    EXPECT_EQ(a.calls[1].value, 8);
    EXPECT_EQ(b.calls[1].value, 8);
    EXPECT_EQ(b.calls[2].value, 9);
    ASSERT_TRUE(UpdateUntil([&] { return server.calls.size() == 2; }));
    // Of the three calls only the 9 carried the buffered flag, so it alone is kept.
    ASSERT_EQ(server.manager->GetRPCBuffer().size(), 1u);
    // The entry is kept under the player who made the call, here a as the first to join, not under
    // the server that stores it.
    EXPECT_EQ(server.manager->GetRPCBuffer()[0].playerID, 1);
    EXPECT_EQ(server.manager->GetRPCBuffer()[0].viewID, NetworkViewID::MakeSceneID(1));

    // The buffered call reaches a later joiner with the time of its join.
    const uint64_t sent = NetKit::GetTime();
    // Waits for the clock to pass a moment later than the buffered call. Without this, joining
    // could equal the time of the original call, and the last check would pass even if that old
    // time were delivered.
    while (NetKit::GetTime() <= sent)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint64_t joining = NetKit::GetTime();
    ViewSide& c = JoinClient(server);
    ASSERT_TRUE(UpdateUntil([&] { return c.calls.size() == 1; }));
    EXPECT_EQ(c.calls[0].value, 9);
    EXPECT_GE(c.calls[0].timestamp, joining);
}

TEST_F(NetworkViewTest, ACallToAPlayerTheClientDoesNotKnowIsRelayedByTheServerAndNotRunThere)
{
    ViewSide& server = StartServer();
    ViewSide& a = JoinClient(server);
    ViewSide& b = JoinClient(server, 2);
    // Opened after the joins, so that only messages from the calls below are searched.
    LogCapture log;
    // The ID is read directly from b's manager, because a itself has no player entry for b and
    // must hand the call to the server.
    a.view->RPCToPlayer("Hit", b.manager->GetPlayerID(), PackInt(11));
    EXPECT_TRUE(a.calls.empty());
    ASSERT_TRUE(UpdateUntil([&] { return b.calls.size() == 1; }));
    EXPECT_EQ(b.calls[0].value, 11);
    EXPECT_EQ(b.calls[0].sender, server.manager->GetPeer().GetInternalID()) << "it comes from the server";
    // The server only forwards a call addressed to someone else; its own invoker is not reached.
    EXPECT_TRUE(server.calls.empty());
    EXPECT_TRUE(HasEntry(log, "Received RPC 'Hit'- mode 3 - sender " + std::string(server.manager->GetPeer().GetInternalID().ToString().c_str()),
        kLogModeLog)) << "the relayed call is an ordinary call to one player";

    // The server's own call to a player it has.
    server.view->RPCToPlayer("Hit", a.manager->GetPlayerID(), PackInt(12));
    ASSERT_TRUE(UpdateUntil([&] { return a.calls.size() == 1; }));
    EXPECT_EQ(a.calls[0].value, 12);

    // A server has nobody to pass a call for an absent player to.
    server.view->RPCToPlayer("Hit", 42, PackInt(13));
    // Checked without an update, since the refusal is logged while the call is being made.
    EXPECT_TRUE(HasEntry(log, "Can't send RPC function because the target is not connected to the server.", kLogModeError));
}

TEST_F(NetworkViewTest, CallsThatCannotBeSentOrFindNoViewAreRefused)
{
    // This side is never started or connected. Its call is refused as a whole: even the local run
    // that kRPCModeAll would give does not happen.
    ViewSide& alone = MakeSide(1);
    {
        LogCapture log;
        alone.view->RPC("Hit", kRPCModeAll, PackInt(1));
        EXPECT_TRUE(HasEntry(log, "Can't send RPC function since no connection was started.", kLogModeError));
        EXPECT_TRUE(alone.calls.empty());
    }
    ViewSide& server = StartServer(1);
    ViewSide& client = JoinClient(server, 1);
    {
        LogCapture log;
        server.manager->SetSendingEnabled(0, false);
        server.view->RPC("Hit", kRPCModeAll, PackInt(2));
        EXPECT_TRUE(HasEntry(log, "RPC Hit is ignored since the group of its network view is disabled.", kLogModeLog));
        // The group check comes before the local run, so a disabled group silences the caller's
        // own copy too.
        EXPECT_TRUE(server.calls.empty());
        // Must be turned on again, or the calls below would stop at this check and never reach the
        // client.
        server.manager->SetSendingEnabled(0, true);
    }
    {
        // A refused packing sends nothing and runs nothing here.
        server.view->RPC("Hit", kRPCModeAll, [](GameObject&, NetKit::BitStream&) { return false; });
        // The arguments are packed before the local run, so a packer that returns false prevents
        // that run as well.
        EXPECT_TRUE(server.calls.empty());
    }
    {
        LogCapture log;
        // From here on the refusal happens at the receiver: the server sends normally, and the
        // message appears only once the client has handled the call, hence the wait.
        client.view->SetEnabled(false);
        server.view->RPC("Hit", kRPCModeOthers, PackInt(3));
        ASSERT_TRUE(UpdateUntil([&] {
            return HasEntry(log, "Could't invoke RPC function 'Hit' because the networkView 'SceneID: 1 Level Prefix: 0' doesn't exist",
                kLogModeError);
        })) << "a disabled view is a view that does not exist";
        EXPECT_TRUE(client.calls.empty());
        // Left disabled, the view would not be found in the next block, and the group check there
        // would never be reached.
        client.view->SetEnabled(true);
    }
    {
        LogCapture log;
        client.manager->SetReceivingEnabled(0, 0, false);
        server.view->RPC("Hit", kRPCModeOthers, PackInt(4));
        ASSERT_TRUE(UpdateUntil([&] {
            return HasEntry(log, "RPC Hit is ignored since the group of the network view is disabled.", kLogModeLog);
        }));
        // Safe to check at once, because the wait above ended with the client having dropped the
        // call.
        EXPECT_TRUE(client.calls.empty());
    }
}
} // namespace
