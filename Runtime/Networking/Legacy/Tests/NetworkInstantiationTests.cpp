// View-ID batches, and objects made and destroyed on every peer between network managers over the
// kit's in-memory peers: the IDs and owners of batches, Network.Instantiate with its copies under
// the same view IDs everywhere and for a later joiner, Network.Destroy, the destruction of one
// player's objects, and the instantiations and destructions a peer refuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/LoopbackPeer.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// Reads none of its arguments, which is why MakeManager can register it with a null userData.
void IgnoreInstantiationNotification(const MessageDescriptor&, int32_t, void*) {}

// Compares the whole message and the mode, not a substring: a changed word, or an error logged as
// a plain message, makes the check fail.
bool HasInstantiationEntry(const LogCapture& log, const std::string& message, uint32_t mode)
{
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message == message && entry.mode == mode)
            return true;
    return false;
}

// Keeps a two-view prefab and the managers that share it. Messages between the managers move when
// Exchange updates them, so a test can look at the state before and after delivery.
class NetworkInstantiationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        CreateActiveGameObjectLists();
        CreateBehaviourManagers();
        // A prefab of two views: one on its root, one on its child.
        m_Prefab = &CreateGameObject("Ship", {"Transform"});
        // The child is not stored in the fixture. It is reached as child 0 of the prefab's
        // Transform, and it goes when TearDown destroys the prefab.
        GameObject& turret = CreateGameObject("Turret", {"Transform"});
        turret.GetTransform()->SetParent(m_Prefab->GetTransform(), 0);
        for (GameObject* holder : {m_Prefab, &turret})
        {
            NetworkView* view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
            holder->AppendComponent(*view);
            view->SetObserved(holder->GetTransform());
        }
        // The words are arbitrary. They have to be the key MakeManager registers and differ from
        // the unknown GUID of the refusal test, which sets another word.
        m_PrefabGUID.data[0] = 0x1234;
        m_PrefabGUID.data[3] = 7;
    }

    void TearDown() override
    {
        // Destroying a copy takes its child's view out of the list too.
        for (NetworkManager* manager : m_Managers)
            while (!manager->GetAllViews().empty())
                DestroyObject(manager->GetAllViews().front()->GetGameObjectPtr());
        // Newest first, so clients go before the server they joined, which was made earlier.
        for (auto manager = m_Managers.rbegin(); manager != m_Managers.rend(); ++manager)
            DestroyObjectInstance(*manager);
        m_Managers.clear();
        // The prefab outlives the managers, whose maps refer to it by instance ID. The two global
        // sets are then taken down in the reverse of the order SetUp made them.
        DestroyObject(m_Prefab);
        DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
    }

    // Every manager gets the same GUID for the same prefab, so an instantiation sent by one can be
    // resolved by the others. TearDown destroys the manager; callers just borrow the reference.
    NetworkManager& MakeManager(int32_t debugLevel)
    {
        NetworkManager* manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        // The in-memory peer has to be in place before InitializeServer or ConnectToSingleIP is
        // called on the manager.
        manager->ReplacePeer(std::make_unique<NetKit::LoopbackPeer>());
        manager->SetDebugLevel(debugLevel);
        manager->SetNotificationSink(&IgnoreInstantiationNotification, nullptr);
        manager->SetSendRate(0.0f);
        NetworkPrefabMap prefabs;
        prefabs[m_PrefabGUID].m_InstanceID = m_Prefab->GetInstanceID();
        manager->SetAssetToPrefab(prefabs);
        m_Managers.push_back(manager);
        return *manager;
    }

    // The server has to be started before a client joins, since JoinClient asks it for its port.
    // It also comes first in m_Managers and so is updated first in each pass.
    NetworkManager& StartServer(int32_t debugLevel = 2)
    {
        NetworkManager& server = MakeManager(debugLevel);
        EXPECT_EQ(server.InitializeServer(4, 0, false), 0);
        return server;
    }

    // Returns with the client connected and its first view-ID batches received. The order of the
    // joins matters: it decides the player numbers and which batches a client gets, and the tests
    // rely on both.
    NetworkManager& JoinClient(NetworkManager& server, int32_t debugLevel = 2)
    {
        NetworkManager& client = MakeManager(debugLevel);
        EXPECT_EQ(client.ConnectToSingleIP("127.0.0.1", server.GetPeer().GetInternalID().port, 0, ""), 0);
        Exchange();
        EXPECT_TRUE(client.IsClient());
        return client;
    }

    // Managers are updated in the order they were made, so what a later one sends to an earlier
    // one is read in the next pass. Several passes let a client's message reach the server and go
    // on to the other clients. The number of passes is fixed; nothing waits on time.
    void Exchange()
    {
        for (int pass = 0; pass < 6; ++pass)
            for (NetworkManager* manager : m_Managers)
                manager->NetworkUpdate();
    }

    /// The GameObject of the view with the ID on that peer, or null.
    static GameObject* Find(NetworkManager& manager, const NetworkViewID& viewID)
    {
        // A view whose GameObject is null is passed over, so null also stands for a view that is
        // left without its object.
        for (NetworkView* view : manager.GetAllViews())
            if (view->GetViewID() == viewID && view->GetGameObjectPtr() != nullptr)
                return view->GetGameObjectPtr();
        return nullptr;
    }

    /// The view IDs of an instantiated copy, root first.
    static std::vector<NetworkViewID> ViewIDsOf(Object* copy)
    {
        std::vector<NetworkViewID> ids;
        // The cast is unchecked: copy must be the GameObject, not a component of it, and must have
        // a child. A component that NetworkInstantiate returned has to be turned into its
        // GameObject first.
        GameObject* root = static_cast<GameObject*>(copy);
        for (GameObject* gameObject : {root, root->GetTransform()->GetChildren()[0]->GetGameObjectPtr()})
            for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
                if (gameObject->GetComponentAtIndex(i).IsDerivedFrom(*NetworkView::GetClassTypeRecord()))
                    ids.push_back(static_cast<NetworkView&>(gameObject->GetComponentAtIndex(i)).GetViewID());
        return ids;
    }

    /// An instantiation payload as a peer would send it.
    std::vector<uint8_t> Payload(const GUID& guid, uint8_t component, const std::vector<NetworkViewID>& ids, int32_t claimedCount = -1)
    {
        // The legacy stream writes into kit, so the bits are read back from kit at the end. The
        // order of the writes is the message layout: group, four GUID words, component index,
        // position, rotation, ID count, IDs. It has to match what __RPCNetworkInstantiate reads.
        NetKit::BitStream kit;
        ::BitStream stream(kit, false);
        int32_t group = 0;
        stream.Serialize(group);
        for (uint32_t word : guid.data)
        {
            int32_t value = static_cast<int32_t>(word);
            stream.Serialize(value);
        }
        // 255 may become -1 in a signed char, but the eight bits written are the same.
        char index = static_cast<char>(component);
        stream.Serialize(index);
        Vector3f position(1.0f, 2.0f, 3.0f);
        Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
        stream.Serialize(position);
        stream.Serialize(rotation);
        // The default of -1 writes the true count. A value of 0 or more is written as it is, so a
        // payload can claim 1000000 IDs and carry one.
        int32_t count = claimedCount >= 0 ? claimedCount : static_cast<int32_t>(ids.size());
        stream.Serialize(count);
        for (NetworkViewID id : ids)
            stream.Serialize(id);
        // The returned vector is rounded up to whole bytes, so the exact length in bits is kept
        // here for the send. The next call overwrites it.
        m_PayloadBits = kit.GetNumberOfBitsUsed();
        return std::vector<uint8_t>(kit.GetData(), kit.GetData() + kit.GetNumberOfBytesUsed());
    }

    // Sends through the client's peer directly, which passes by the checks of the manager's own
    // methods; what is tested is the server's handling. A bitCount smaller than the data cuts the
    // message short.
    void SendToServer(NetworkManager& client, const char* name, const std::vector<uint8_t>& bits, uint32_t bitCount)
    {
        client.GetPeer().RPC(name, bits.data(), bitCount, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
            client.GetServerAddress(), false);
        Exchange();
    }

    GameObject* m_Prefab = nullptr;
    GUID m_PrefabGUID;
    // Length in bits of the latest Payload, to be read before Payload is called again.
    uint32_t m_PayloadBits = 0;
    // Owned by the fixture, in the order of creation, which is also the order Exchange updates
    // them in.
    std::vector<NetworkManager*> m_Managers;
};

TEST_F(NetworkInstantiationTest, ViewIDsComeFromBatchesAndMoreAreAskedForBelowTheMinimum)
{
    NetworkManager& server = StartServer();
    // A batch is 50 numbers, and batch n begins at n * 50. Batch 0 is 0 to 49, which leaves 49
    // without number 0.
    EXPECT_EQ(server.GetAvailableViewIDs(), 49) << "number 0 is never handed out";
    EXPECT_EQ(server.AllocateViewID(), NetworkViewID::MakeAllocatedID(1));
    EXPECT_EQ(server.GetAvailableViewIDs(), 49 + 100 - 1) << "two batches more, since 49 < 100";

    NetworkManager& client = JoinClient(server);
    // The server has taken batches 0, 1 and 2 by now, so the next two go to the client.
    EXPECT_EQ(client.GetViewIDBatches(), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(client.GetAvailableViewIDs(), 100);
    // Batch 3 begins at 3 * 50 = 150.
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::MakeAllocatedID(150));
    EXPECT_EQ(client.GetOutstandingBatchRequests(), 0) << "100 were available";
    // 99 were left before this call, which is below the minimum of 100, so one batch is asked for.
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::MakeAllocatedID(151));
    EXPECT_EQ(client.GetOutstandingBatchRequests(), 1);
    // 98 are left, and with the 50 on their way that makes 148, so no second request is due.
    EXPECT_EQ(client.GetBatchesToRequest(), 0) << "the batch asked for counts as available";
    Exchange();
    EXPECT_EQ(client.GetOutstandingBatchRequests(), 0);
    EXPECT_EQ(client.GetViewIDBatches(), (std::vector<int32_t>{3, 4, 5}));
    // The two numbers used are gone for good: 3 * 50 - 2 = 148.
    EXPECT_EQ(client.GetAvailableViewIDs(), 148);

    struct Row
    {
        NetworkManager* manager;
        uint32_t number;
        NetworkPlayer owner;
    };
    // The owner follows from number / 50. 175 is in batch 3 and 275 in batch 5, both the client's;
    // 10 and 60 are in batches 0 and 1, the server's. 5000 would be in batch 100, which nobody was
    // given.
    const Row rows[] = {
        {&client, 175, client.GetPlayerID()}, {&client, 10, 0}, {&client, 275, client.GetPlayerID()},
        {&server, 175, client.GetPlayerID()}, {&server, 60, 0}, {&server, 5000, kUndefinedPlayerIndex},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.manager->GetViewIDOwner(NetworkViewID::MakeAllocatedID(row.number)), row.owner) << row.number;
    EXPECT_EQ(client.GetViewIDOwner(NetworkViewID::MakeSceneID(3)), 0) << "scene IDs are the server's";

    // A batch answer from anybody but the server is refused.
    LogCapture log;
    // Batch 9 was not handed out before, so finding it in the client's list proves that this
    // message was taken.
    NetKit::BitStream batch;
    batch.Write(int32_t(9));
    server.GetPeer().RPC("__RPCReceiveViewIDBatch", batch.GetData(), batch.GetNumberOfBitsUsed(), NetKit::HIGH_PRIORITY,
        NetKit::RELIABLE_ORDERED, 0, server.GetPlayers()[0].address, false);
    Exchange();
    NetworkManager& other = JoinClient(server);
    // The same call in the other direction, from a client to the server. The sender is enough to
    // refuse it, so it carries no data.
    other.GetPeer().RPC("__RPCReceiveViewIDBatch", nullptr, 0, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
        other.GetServerAddress(), false);
    Exchange();
    EXPECT_EQ(client.GetViewIDBatches(), (std::vector<int32_t>{3, 4, 5, 9})) << "the server's own answer is taken";
    EXPECT_TRUE(HasInstantiationEntry(log, "Failed receiving RPC batch index", kLogModeError)) << "a client's is not";
}

TEST_F(NetworkInstantiationTest, AnInstantiationMakesTheSameViewsOnEveryPeerAndALaterJoinerGetsIt)
{
    NetworkManager& server = StartServer();
    NetworkManager& a = JoinClient(server);
    NetworkManager& b = JoinClient(server);
    // The copy exists as soon as the call returns, with IDs from the client's own batches. No
    // answer from the server is needed, so the IDs are read before the first Exchange.
    Object* copy = a.NetworkInstantiate(*m_Prefab, Vector3f(4.0f, 5.0f, 6.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0);
    ASSERT_NE(copy, nullptr);
    const std::vector<NetworkViewID> ids = ViewIDsOf(copy);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], NetworkViewID::MakeAllocatedID(50)) << "the first of the client's batches 1 and 2";
    EXPECT_EQ(ids[1], NetworkViewID::MakeAllocatedID(51));
    Exchange();
    // Includes the peer that made the copy: after its message has gone round it must still find
    // both views under the same IDs.
    for (NetworkManager* peer : {&server, &a, &b})
    {
        GameObject* root = Find(*peer, ids[0]);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetTransform()->GetPosition(), Vector3f(4.0f, 5.0f, 6.0f));
        GameObject* child = Find(*peer, ids[1]);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetTransform()->GetParent(), root->GetTransform()) << "the child's view is the child's";
    }
    ASSERT_EQ(server.GetRPCBuffer().size(), 1u) << "kept for players that join later";
    EXPECT_EQ(server.GetRPCBuffer()[0].playerID, a.GetPlayerID());

    // This client was not there when the instantiation was sent, so its copy can come just from
    // the server's buffer.
    NetworkManager& late = JoinClient(server);
    Exchange();
    EXPECT_NE(Find(late, ids[0]), nullptr) << "the buffered instantiation reaches a later joiner";
    EXPECT_NE(Find(late, ids[1]), nullptr);
    // A server's own instantiation is buffered with its first view ID.
    Object* own = server.NetworkInstantiate(*m_Prefab->GetTransform(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(own, nullptr) << "a component of the prefab stands for its GameObject";
    ASSERT_EQ(server.GetRPCBuffer().size(), 2u);
    EXPECT_EQ(server.GetRPCBuffer()[1].viewID, ViewIDsOf(static_cast<Component*>(own)->GetGameObjectPtr())[0]);
}

TEST_F(NetworkInstantiationTest, DestroyRemovesEverywhereAndAPlayersObjectsGoWithoutTheOthers)
{
    NetworkManager& server = StartServer();
    NetworkManager& a = JoinClient(server);
    NetworkManager& b = JoinClient(server);
    // The two players draw from different batches, so the copies never share an ID although they
    // come from the same prefab.
    const std::vector<NetworkViewID> ofA = ViewIDsOf(a.NetworkInstantiate(*m_Prefab, Vector3f(), Quaternionf(0, 0, 0, 1), 0));
    const std::vector<NetworkViewID> ofB = ViewIDsOf(b.NetworkInstantiate(*m_Prefab, Vector3f(), Quaternionf(0, 0, 0, 1), 0));
    Exchange();
    {
        LogCapture log;
        // The refusal happens in the caller, so the error is there without an Exchange.
        a.DestroyPlayerObjects(b.GetPlayerID());
        EXPECT_TRUE(HasInstantiationEntry(log, "A client can only destroy his own player objects, 2 is a remote player", kLogModeError));
    }
    // The server may do for another player what the client was just refused.
    server.DestroyPlayerObjects(b.GetPlayerID());
    Exchange();
    for (NetworkManager* peer : {&server, &a, &b})
    {
        EXPECT_EQ(Find(*peer, ofB[0]), nullptr);
        EXPECT_EQ(Find(*peer, ofB[1]), nullptr);
        EXPECT_NE(Find(*peer, ofA[0]), nullptr) << "another player's objects stay";
    }
    // Names the root's view alone. The child's view was never mentioned, yet must be gone on every
    // peer as well.
    a.NetworkDestroy(ofA[0]);
    Exchange();
    for (NetworkManager* peer : {&server, &a, &b})
    {
        EXPECT_EQ(Find(*peer, ofA[0]), nullptr);
        EXPECT_EQ(Find(*peer, ofA[1]), nullptr) << "the child goes with its GameObject";
    }
    LogCapture log;
    // Nothing of this player is left. That is logged as a plain message, while a single view that
    // cannot be found, below, is an error.
    server.DestroyPlayerObjects(b.GetPlayerID());
    EXPECT_TRUE(HasInstantiationEntry(log, "No objects for the given player ID were deleted 2", kLogModeLog));
    server.NetworkDestroy(ofA[0]);
    EXPECT_TRUE(HasInstantiationEntry(log, "Couldn't destroy object because the associate network view was not found", kLogModeError));
}

TEST_F(NetworkInstantiationTest, InstantiationsAndDestructionsThatDoNotFitAreRefused)
{
    NetworkManager& server = StartServer();
    NetworkManager& client = JoinClient(server);
    {
        LogCapture log;
        // Never connected, and at debug level 0: the error must be logged even then.
        NetworkManager& alone = MakeManager(0);
        EXPECT_EQ(alone.NetworkInstantiate(*m_Prefab, Vector3f(), Quaternionf(0, 0, 0, 1), 0), nullptr);
        EXPECT_TRUE(HasInstantiationEntry(log, "Failed Network.Instantiate because we are not connected.", kLogModeError));
        // A GameObject that no manager's prefab map holds, so there is no GUID to send for it.
        GameObject& stranger = CreateGameObject("Stranger", {"Transform"});
        EXPECT_EQ(client.NetworkInstantiate(stranger, Vector3f(), Quaternionf(0, 0, 0, 1), 0), nullptr);
        EXPECT_TRUE(HasInstantiationEntry(log, "The object Stranger must be a prefab in the project view.", kLogModeError));
        // TearDown knows the prefab and the objects that have views; this one has none and must be
        // destroyed here.
        DestroyObject(&stranger);
    }
    // The baseline for the rows below: a refused instantiation must not leave a view behind on the
    // server.
    const size_t views = server.GetAllViews().size();
    GUID unknown;
    unknown.data[1] = 99;
    // 60 / 50 is 1, a batch of this client, and 5 / 50 is 0, the server's batch.
    const NetworkViewID mine = NetworkViewID::MakeAllocatedID(60);
    const NetworkViewID others = NetworkViewID::MakeAllocatedID(5);
    struct Row
    {
        const char* what;
        // A function and not the bytes, because each Payload call overwrites m_PayloadBits.
        // Building the payload in its own turn keeps the bytes and the bit count together.
        std::function<std::vector<uint8_t>()> payload;
        const char* message;
    };
    // Each row has one thing wrong. The unknown prefab comes with IDs the client owns, and the
    // foreign ID stands second, so checking the first ID alone would not catch it. The last row
    // lowers m_PayloadBits to 40 after the payload is built, which ends the message long before
    // its view ID.
    const Row rows[] = {
        {"unknown prefab", [&] { return Payload(unknown, 255, {mine, NetworkViewID::MakeAllocatedID(61)}); },
            "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"},
        {"component index", [&] { return Payload(m_PrefabGUID, 9, {mine}); }, "Network.Instantiate component index is out of bounds."},
        {"another player's IDs", [&] { return Payload(m_PrefabGUID, 255, {mine, others}); },
            "Network.Instantiate was refused because the view ID AllocatedID: 5 is not one of the sender's"},
        {"count beyond the packet", [&] { return Payload(m_PrefabGUID, 255, {mine}, 1000000); },
            "Network.Instantiate received a malformed instantiation"},
        {"ends early", [&] { std::vector<uint8_t> bits = Payload(m_PrefabGUID, 255, {mine}); m_PayloadBits = 40; return bits; },
            "Network.Instantiate received a malformed instantiation"},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        const std::vector<uint8_t> bits = row.payload();
        SendToServer(client, "__RPCNetworkInstantiate", bits, m_PayloadBits);
        EXPECT_TRUE(HasInstantiationEntry(log, row.message, kLogModeError)) << row.what;
        EXPECT_EQ(server.GetAllViews().size(), views) << row.what;
    }
    {
        // Fewer IDs than views: reported, and the copy is made all the same.
        LogCapture log;
        // The payload first: it sets the bit count, which an argument beside it could be read before.
        const std::vector<uint8_t> bits = Payload(m_PrefabGUID, 255, {mine});
        SendToServer(client, "__RPCNetworkInstantiate", bits, m_PayloadBits);
        EXPECT_TRUE(HasInstantiationEntry(log, "Network.Instantiate received non-matching number of view id's as contained in prefab",
            kLogModeError));
        // The one ID that was sent goes to the root's view, so the copy can be found by it.
        EXPECT_NE(Find(server, mine), nullptr);
    }
    {
        // A client may not destroy what another player owns.
        LogCapture log;
        // The server's first allocation in this test, so the ID is 1, the number in the expected
        // error.
        Object* own = server.NetworkInstantiate(*m_Prefab, Vector3f(), Quaternionf(0, 0, 0, 1), 0);
        const NetworkViewID serverView = ViewIDsOf(own)[0];
        // The client needs its copy before the refused request, or finding it afterwards would
        // show nothing.
        Exchange();
        NetKit::BitStream destroy;
        NetworkViewID target = serverView;
        target.Write(destroy);
        SendToServer(client, "__RPCNetworkDestroy",
            std::vector<uint8_t>(destroy.GetData(), destroy.GetData() + destroy.GetNumberOfBytesUsed()), destroy.GetNumberOfBitsUsed());
        EXPECT_TRUE(HasInstantiationEntry(log, "Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 1' is not "
            "the sender's.", kLogModeError));
        // The server must neither destroy its own object nor pass the request on, so both copies
        // are looked for.
        EXPECT_NE(Find(server, serverView), nullptr);
        EXPECT_NE(Find(client, serverView), nullptr);
    }
}
} // namespace
