// The network manager's dispatch reads packets from the network: any bytes, with any first byte,
// from the connected peer or from a stranger, handed to a server and to a client of a fresh
// session over the kit's in-memory peers, are handled or refused with a message; nothing reads past
// the packet, the player table stays consistent (unique player IDs and slots, the server itself
// never listed, a client's one record the server), each side's network views stay in their lists
// once (a destruction the server asks for may remove some; nothing adds any), and the session
// leaves no "Network" memory. Calls reach the views through the view's
// receive handler; a script-free table stands in for the scripts.
//
// Input: [target: bit 0 client, bit 1 stranger sender] [packet bytes]. Run with
// QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there: a packet of every identifier
// the dispatch knows, as the managers and the kit build them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/LoopbackPeer.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
void IgnoreNotification(const MessageDescriptor&, int32_t, void*)
{
}

// The script-free RPC table: "Hit" takes one int.
bool RunCall(GameObject&, const char* name, NetKit::BitStream& stream, const NetKit::SystemAddress&, const NetworkViewID&,
    uint64_t, NetworkView*, void*)
{
    int32_t value = 0;
    return std::strcmp(name, "Hit") == 0 && stream.Read(value);
}

constexpr int kViewsPerSide = 3;

struct Session
{
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    // By instance ID: a fuzzed destruction may have destroyed some already.
    std::vector<int32_t> objects;

    NetworkManager* Make()
    {
        NetworkManager* manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        manager->ReplacePeer(std::make_unique<NetKit::LoopbackPeer>());
        manager->SetNotificationSink(&IgnoreNotification, nullptr);
        manager->SetRPCInvoker(&RunCall, nullptr);
        manager->RegisterRPCName("Hit", &NetworkView::ReceiveRPC, manager);
        // Scene views 1 to 3, as a level load numbers them.
        SetWorldPlaying(false);
        for (int i = 0; i < kViewsPerSide; ++i)
        {
            // The first two views synchronise their transforms, reliably and unreliably; the third
            // observes nothing and does not synchronise.
            GameObject* gameObject = i < 2 ? &CreateGameObject("Synchronised", {"Transform"})
                                           : static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            gameObject->Activate();
            NetworkView* view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
            view->SetManager(manager);
            if (i == 1)
                view->SetStateSynchronization(kNetworkStateSyncUnreliable);
            if (i == 2)
                view->SetStateSynchronization(kNetworkStateSyncOff);
            gameObject->AppendComponent(*view);
            if (i < 2)
                view->SetObserved(gameObject->GetTransform());
            view->ApplyLoadedState(0);
            objects.push_back(view->GetInstanceID());
            if (i < 2)
                objects.push_back(gameObject->GetTransform()->GetInstanceID());
            objects.push_back(gameObject->GetInstanceID());
        }
        SetWorldPlaying(true);
        return manager;
    }

    void Update(int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
        }
    }

    bool Start()
    {
        server = Make();
        client = Make();
        if (server->InitializeServer(4, 0, false) != 0)
            return false;
        if (client->ConnectToSingleIP("127.0.0.1", server->GetPeer().GetInternalID().port, 0, "") != 0)
            return false;
        Update(4);
        return client->IsClient();
    }

    ~Session()
    {
        for (auto object = objects.rbegin(); object != objects.rend(); ++object)
            if (Object* alive = DereferencePPtr(*object))
                DestroyObjectInstance(alive);
        if (server != nullptr)
            DestroyObjectInstance(server);
        if (client != nullptr)
            DestroyObjectInstance(client);
    }
};

void CheckPlayers(const NetworkManager& manager)
{
    std::set<NetworkPlayer> ids;
    std::set<int32_t> slots;
    for (const NetworkPlayerRecord& record : manager.GetPlayers())
    {
        QUELT_FUZZ_CHECK(ids.insert(record.playerID).second, "a player ID is listed twice");
        QUELT_FUZZ_CHECK(record.playerSlot >= 0, "a player without a slot");
        if (manager.IsServer())
        {
            QUELT_FUZZ_CHECK(slots.insert(record.playerSlot).second, "two players share a slot");
            QUELT_FUZZ_CHECK(record.playerID > 0, "the server lists itself or a non-client");
        }
    }
    if (manager.IsClient())
        QUELT_FUZZ_CHECK(manager.GetPlayers().size() == 1 && manager.GetPlayers()[0].playerID == 0,
            "a client's table holds other than its server");
    if (!manager.IsServer() && !manager.IsClient())
        QUELT_FUZZ_CHECK(manager.GetPlayers().empty(), "a disconnected peer keeps players");
}

void CheckViews(const NetworkManager& manager)
{
    std::set<const NetworkView*> listed;
    for (const NetworkView* view : manager.GetSynchronisingViews())
        QUELT_FUZZ_CHECK(listed.insert(view).second, "a view is listed twice");
    for (const NetworkView* view : manager.GetOtherViews())
        QUELT_FUZZ_CHECK(listed.insert(view).second, "a view is in both lists");
    // A destruction the server asked for may take views away; nothing may add one (no prefab can be
    // instantiated here).
    QUELT_FUZZ_CHECK(listed.size() <= kViewsPerSide && manager.GetAllViews().size() <= kViewsPerSide,
        "the view lists gained a view");
    for (const NetworkView* view : manager.GetAllViews())
        QUELT_FUZZ_CHECK(view->GetGameObjectPtr() != nullptr, "a listed view lost its GameObject");
}

void Initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    CreateActiveGameObjectLists();
    CreateBehaviourManagers();
}

std::vector<uint8_t> Bytes(const NetKit::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

void WriteSeed(const char* folder, const char* name, uint8_t target, const std::vector<uint8_t>& packet)
{
    WriteFuzzSeedFile(folder, name, target, packet);
}

void WriteSeeds(const char* folder)
{
    constexpr uint8_t kToServer = 0;
    constexpr uint8_t kToClient = 1;
    // The kit's own identifiers, one byte each, to both sides.
    const uint8_t kitIdentifiers[] = {NetKit::ID_PING, NetKit::ID_CONNECTION_REQUEST_ACCEPTED, NetKit::ID_CONNECTION_ATTEMPT_FAILED,
        NetKit::ID_ALREADY_CONNECTED, NetKit::ID_NEW_INCOMING_CONNECTION, NetKit::ID_NO_FREE_INCOMING_CONNECTIONS,
        NetKit::ID_DISCONNECTION_NOTIFICATION, NetKit::ID_CONNECTION_LOST, NetKit::ID_RSA_PUBLIC_KEY_MISMATCH,
        NetKit::ID_CONNECTION_BANNED, NetKit::ID_INVALID_PASSWORD, NetKit::ID_MODIFIED_PACKET, NetKit::ID_PONG, 200};
    for (uint8_t identifier : kitIdentifiers)
    {
        WriteSeed(folder, ("kit-" + std::to_string(identifier) + "-server").c_str(), kToServer, {identifier});
        WriteSeed(folder, ("kit-" + std::to_string(identifier) + "-client").c_str(), kToClient, {identifier});
    }
    NetKit::BitStream join;
    join.Write(static_cast<uint8_t>(131));
    join.Write(static_cast<int32_t>(1));
    WriteSeed(folder, "join", kToServer, Bytes(join));
    WriteSeed(folder, "join-from-stranger", kToServer | 2, Bytes(join));
    NetKit::BitStream welcome;
    welcome.Write(static_cast<uint8_t>(129));
    for (int32_t value : {1, 0, 5, 50, 2, 7, 8})
        welcome.Write(value);
    WriteSeed(folder, "welcome", kToClient, Bytes(welcome));
    NetKit::BitStream purge;
    purge.Write(static_cast<uint8_t>(130));
    purge.Write(static_cast<int32_t>(-1));
    NetworkViewID::MakeSceneID(3).Write(purge);
    purge.Write(0xFFFFFFFFu);
    WriteSeed(folder, "purge", kToServer, Bytes(purge));
    NetKit::BitStream state;
    state.Write(static_cast<uint8_t>(NetKit::ID_TIMESTAMP));
    state.Write(0u);
    state.Write(1234u);
    state.Write(static_cast<uint8_t>(127));
    NetworkViewID::MakeAllocatedID(300).Write(state);
    state.Write(static_cast<int32_t>(42));
    WriteSeed(folder, "view-state-timestamped", kToServer, Bytes(state));
    // Whole transform states of the synchronised views: the reliable one's full state (every value
    // behind its change bit) and the unreliable one's update.
    for (uint8_t identifier : {uint8_t(128), uint8_t(127)})
    {
        const bool full = identifier == 128;
        NetKit::BitStream transform;
        transform.Write(static_cast<uint8_t>(NetKit::ID_TIMESTAMP));
        transform.Write(0u);
        transform.Write(99u);
        transform.Write(identifier);
        NetworkViewID::MakeSceneID(full ? 1 : 2).Write(transform);
        for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        {
            if (full)
                transform.WriteBit(true);
            transform.Write(value);
        }
        WriteSeed(folder, full ? "view-full-state-transform" : "view-state-transform-unreliable", kToClient, Bytes(transform));
    }

    // An RPC as the kit carries it: sent between two in-memory peers and taken on arrival.
    NetKit::LoopbackPeer from;
    NetKit::LoopbackPeer to;
    from.Startup(1, 0, nullptr);
    to.Startup(1, 0, nullptr);
    to.SetMaximumIncomingConnections(1);
    from.Connect("127.0.0.1", to.GetInternalID().port, "", 0);
    for (int i = 0; i < 4; ++i)
    {
        while (NetKit::Packet* packet = from.Receive())
            from.DeallocatePacket(packet);
        while (NetKit::Packet* packet = to.Receive())
            to.DeallocatePacket(packet);
    }
    for (uint8_t mode : {0, 1, 2, 3, 6})
    {
        NetKit::BitStream call;
        NetworkViewID::MakeSceneID(1).Write(call);
        call.WriteBits(&mode, 3);
        if (mode == 3)
        {
            call.WriteBit(true);
            call.Write(static_cast<int32_t>(2));
        }
        call.Write(static_cast<int32_t>(42));
        from.RPC("Hit", call.GetData(), call.GetNumberOfBitsUsed(), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0,
            to.GetInternalID(), false);
    }
    // The internal calls of view IDs, instantiation and destruction.
    NetKit::BitStream batch;
    batch.Write(static_cast<int32_t>(7));
    from.RPC("__RPCReceiveViewIDBatch", batch.GetData(), batch.GetNumberOfBitsUsed(), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED,
        0, to.GetInternalID(), false);
    from.RPC("__RPCRequestViewIDBatch", nullptr, 0, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, to.GetInternalID(), false);
    NetKit::BitStream destroy;
    NetworkViewID::MakeSceneID(1).Write(destroy);
    from.RPC("__RPCNetworkDestroy", destroy.GetData(), destroy.GetNumberOfBitsUsed(), NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED,
        0, to.GetInternalID(), false);
    NetKit::BitStream instantiate;
    for (int32_t value : {0, 1, 2, 3, 4})
        instantiate.Write(value);
    instantiate.Write(static_cast<uint8_t>(255));
    for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        instantiate.Write(value);
    instantiate.Write(static_cast<int32_t>(1));
    NetworkViewID::MakeAllocatedID(60).Write(instantiate);
    from.RPC("__RPCNetworkInstantiate", instantiate.GetData(), instantiate.GetNumberOfBitsUsed(), NetKit::HIGH_PRIORITY,
        NetKit::RELIABLE_ORDERED, 0, to.GetInternalID(), false);
    int call = 0;
    while (NetKit::Packet* packet = to.Receive())
    {
        const std::string name = "rpc-" + std::to_string(call++);
        WriteSeed(folder, name.c_str(), kToServer, std::vector<uint8_t>(packet->data, packet->data + packet->length));
        WriteSeed(folder, (name + "-to-client").c_str(), kToClient, std::vector<uint8_t>(packet->data, packet->data + packet->length));
        to.DeallocatePacket(packet);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Initialize();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size < 2)
        return 0;
    const int64_t networkBefore = GetMemoryLabelLiveBytes(kMemNetwork);
    {
        Session session;
        QUELT_FUZZ_CHECK(session.Start(), "the session did not join");
        NetworkManager& target = (data[0] & 1) != 0 ? *session.client : *session.server;
        NetworkManager& other = (data[0] & 1) != 0 ? *session.server : *session.client;
        NetKit::SystemAddress sender = other.GetPeer().GetInternalID();
        if ((data[0] & 2) != 0)
            sender.SetFromText("127.0.0.1", 9);
        // The packet alone in a block of its own size, so that a read past it is caught.
        std::vector<uint8_t> bytes(data + 1, data + size);
        NetKit::Packet packet;
        packet.systemAddress = sender;
        packet.guid = other.GetPeer().GetGuid();
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        target.HandlePacket(packet);
        // What the packet set off (answers, relays) runs through both sides.
        session.Update(3);
        CheckPlayers(*session.server);
        CheckPlayers(*session.client);
        CheckViews(*session.server);
        CheckViews(*session.client);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemNetwork) == networkBefore, "the session left network memory behind");
    return 0;
}
