// The master-server client reads the directory's answers from the network: any bytes after an
// answer identifier (the table answers 78 to 80, the row identifier 200, the redirect 201, the text
// 202, and the kit's connection results) are read or refused with a message. Every host list
// holds valid entries only (a port, and each address entry of 1 to 16 characters), nothing reads
// past the packet, and the client leaves no "Network" memory.
//
// A packet that is a view state (127 or 128, timestamped or not) goes instead to a client joined to
// a server over the kit's in-memory peers, from the server, for a scene of two views of each kind
// the state carries without scripts (transform, rigid body, animation): it is applied or refused,
// reading nothing past the packet.
//
// Input: the packet. Run with QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there:
// each answer as the project's master server sends it, and the server's full and delta states.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Networking/Kit/DataTable.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Networking/Kit/LoopbackPeer.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

// Stand-ins for the rigid body and the legacy Animation: their states live in the doubles below.
class FuzzStateRigidbody : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(FuzzStateRigidbody, Component)
public:
    FuzzStateRigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};
QUELT_IMPLEMENT_CATALOGUE_CLASS(FuzzStateRigidbody, 54)

class FuzzStateAnimation : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(FuzzStateAnimation, Behaviour)
public:
    FuzzStateAnimation(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
QUELT_IMPLEMENT_CATALOGUE_CLASS(FuzzStateAnimation, 111)

namespace
{
void IgnoreMasterServerNotification(const MessageDescriptor&, int32_t, void*)
{
}

// The bodies' and animations' states as the physics and animation modules would keep them; every
// one starts from the same values.
class CountingPhysics : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool GetRigidbodyState(Component&, PhysicsRigidbodyState& state) override
    {
        state = PhysicsRigidbodyState();
        return true;
    }
    void SetRigidbodyState(Component&, const PhysicsRigidbodyState&) override { ++applied; }
    int applied = 0;
};

class CountingAnimation : public AnimationSyncInterface
{
public:
    bool IsModulePresent() const override { return true; }
    int32_t GetStateCount(Component&) override { return 2; }
    void FetchStates(Component&, AnimationStateSyncRecord* records, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            records[i] = AnimationStateSyncRecord();
    }
    void ApplyStates(Component&, const AnimationStateSyncRecord*, int32_t) override { ++applied; }
    int applied = 0;
};

CountingPhysics s_Physics;
CountingAnimation s_Animation;

constexpr int kViewsOfEachKind = 2;

double ReadFuzzClock(void* userData)
{
    return *static_cast<double*>(userData);
}

// A server and its client, each with the scene's views 1 to 6: two on transforms, two on bodies,
// two on animations.
struct StateSession
{
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    std::vector<int32_t> objects;
    double now = 10.0;

    NetworkManager* Make()
    {
        auto* manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        manager->ReplacePeer(std::make_unique<NetKit::LoopbackPeer>());
        manager->SetNotificationSink(&IgnoreMasterServerNotification, nullptr);
        manager->SetStateClock(&ReadFuzzClock, &now);
        // Nothing is sent on its own: the seeds ask for their sends.
        manager->SetSendRate(0.0f);
        SetWorldPlaying(false);
        for (int i = 0; i < 3 * kViewsOfEachKind; ++i)
        {
            GameObject& gameObject = CreateGameObject("Synchronised", {"Transform"});
            Component* observed = gameObject.GetTransform();
            if (i >= kViewsOfEachKind)
            {
                const TypeRecord* type = i < 2 * kViewsOfEachKind ? FuzzStateRigidbody::GetClassTypeRecord()
                                                                  : FuzzStateAnimation::GetClassTypeRecord();
                observed = static_cast<Component*>(CreateObjectOfType(type));
                gameObject.AppendComponent(*observed);
                objects.push_back(observed->GetInstanceID());
            }
            auto* view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
            view->SetManager(manager);
            gameObject.AppendComponent(*view);
            view->SetObserved(observed);
            view->ApplyLoadedState(0);
            objects.push_back(view->GetInstanceID());
            objects.push_back(gameObject.GetTransform()->GetInstanceID());
            objects.push_back(gameObject.GetInstanceID());
        }
        SetWorldPlaying(true);
        return manager;
    }

    bool Start()
    {
        server = Make();
        client = Make();
        if (server->InitializeServer(4, 0, false) != 0 ||
            client->ConnectToSingleIP("127.0.0.1", server->GetPeer().GetInternalID().port, 0, "") != 0)
            return false;
        for (int i = 0; i < 4; ++i)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
        }
        return client->IsClient();
    }

    ~StateSession()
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

bool IsStateMessage(const uint8_t* data, size_t size)
{
    if (size > 0 && (data[0] == 127 || data[0] == 128))
        return true;
    return size > 9 && data[0] == NetKit::ID_TIMESTAMP && (data[9] == 127 || data[9] == 128);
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
    SetPhysicsModuleInterface(&s_Physics);
    SetAnimationSyncInterface(&s_Animation);
}

std::vector<uint8_t> Bytes(const NetKit::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// A host-list answer in the directory's form: its four cells, the eight registered, the GUID.
NetKit::BitStream HostListAnswer(size_t addressBytes)
{
    NetKit::DataTable table;
    const char* names[] = {"Registrant address", "Registrant port", "Last update", "Row identifier", "NAT", "Game name",
        "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment", "GUID"};
    const NetKit::TableColumnType types[] = {NetKit::kTableTextColumn, NetKit::kTableNumericColumn,
        NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableTextColumn,
        NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableBinaryColumn,
        NetKit::kTableNumericColumn, NetKit::kTableTextColumn, NetKit::kTableTextColumn};
    for (size_t i = 0; i < 13; ++i)
        table.AddColumn(names[i], types[i]);
    for (uint32_t r = 1; r <= 2; ++r)
    {
        NetKit::TableRow& row = table.AddRow(r);
        row.cells[0].SetText("127.0.0.1");
        row.cells[1].SetNumber(40000 + r);
        row.cells[2].SetNumber(1);
        row.cells[3].SetNumber(r);
        row.cells[4].SetNumber(0);
        row.cells[5].SetText(r == 1 ? "Loop track" : "Hill climb");
        row.cells[6].SetNumber(1);
        row.cells[7].SetNumber(9);
        row.cells[8].SetNumber(r == 1 ? 1 : 0);
        std::string addresses(addressBytes, '\0');
        memcpy(addresses.data(), "10.0.0.2", addressBytes < 8 ? addressBytes : 8);
        row.cells[9].SetBytes(addresses.data(), addresses.size());
        row.cells[10].SetNumber(25000);
        row.cells[11].SetText("night");
        row.cells[12].SetText("1234567890");
    }
    NetKit::BitStream stream;
    table.Serialize(stream);
    return stream;
}

void WriteSeeds(const char* folder)
{
    WriteFuzzSeedFile(folder, "host-list", NetKit::ID_DATABASE_QUERY_REPLY, Bytes(HostListAnswer(16)));
    WriteFuzzSeedFile(folder, "host-list-address-20", NetKit::ID_DATABASE_QUERY_REPLY, Bytes(HostListAnswer(20)));
    for (uint8_t identifier : {NetKit::ID_DATABASE_UNKNOWN_TABLE, NetKit::ID_DATABASE_INCORRECT_PASSWORD,
             NetKit::ID_CONNECTION_REQUEST_ACCEPTED, NetKit::ID_CONNECTION_ATTEMPT_FAILED, NetKit::ID_ALREADY_CONNECTED,
             NetKit::ID_DISCONNECTION_NOTIFICATION, NetKit::ID_CONNECTION_LOST, NetKit::ID_CONNECTION_BANNED})
        WriteFuzzSeedFile(folder, ("kit-" + std::to_string(identifier)).c_str(), identifier, {});
    NetKit::BitStream rowIdentifier;
    rowIdentifier.Write(static_cast<uint32_t>(7));
    WriteFuzzSeedFile(folder, "row-identifier", 200, Bytes(rowIdentifier));
    NetKit::BitStream redirect;
    NetKit::SystemAddress address;
    address.SetFromText("127.0.0.1", 23467);
    NetKit::WriteSystemAddress(redirect, address);
    address.port = 50006;
    NetKit::WriteSystemAddress(redirect, address);
    WriteFuzzSeedFile(folder, "redirect", 201, Bytes(redirect));
    NetKit::BitStream text;
    text.Write(static_cast<int32_t>(5));
    text.WriteBytes("hello", 5);
    WriteFuzzSeedFile(folder, "text", 202, Bytes(text));

    // The server's states as the client receives them: the full ones first, then a delta of
    // every view after a move.
    StateSession session;
    QUELT_FUZZ_CHECK(session.Start(), "the state session did not join");
    int seed = 0;
    session.server->SetSendRate(15.0f);
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
            for (NetworkView* view : session.server->GetSynchronisingViews())
            {
                Transform& transform = *view->GetGameObjectPtr()->GetTransform();
                transform.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), transform.GetLocalRotation(),
                    transform.GetLocalScale());
            }
        // The delta round sends only what moved: the transforms.
        session.now += 1.0;
        session.server->NetworkUpdate();
        while (NetKit::Packet* packet = session.client->GetPeer().Receive())
        {
            if (IsStateMessage(packet->data, packet->length))
                WriteFuzzSeedFile(folder, ("state-" + std::to_string(seed++)).c_str(), packet->data[0],
                    std::vector<uint8_t>(packet->data + 1, packet->data + packet->length));
            session.client->GetPeer().DeallocatePacket(packet);
        }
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
    if (size < 1)
        return 0;
    const int64_t networkBefore = GetMemoryLabelLiveBytes(kMemNetwork);
    if (IsStateMessage(data, size))
    {
        StateSession session;
        QUELT_FUZZ_CHECK(session.Start(), "the state session did not join");
        std::vector<uint8_t> bytes(data, data + size);
        NetKit::Packet packet;
        packet.systemAddress = session.server->GetPeer().GetInternalID();
        packet.guid = session.server->GetPeer().GetGuid();
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        session.client->HandlePacket(packet);
        // What the state set off (a refusal's answer) runs through both sides.
        session.server->NetworkUpdate();
        session.client->NetworkUpdate();
    }
    else
    {
        auto* masterServer =
            static_cast<MasterServerInterface*>(CreateObjectOfType(MasterServerInterface::GetClassTypeRecord()));
        masterServer->SetNotificationSink(&IgnoreMasterServerNotification, nullptr);
        // The packet alone in a block of its own size, so that a read past it is caught.
        std::vector<uint8_t> bytes(data, data + size);
        NetKit::Packet packet;
        packet.systemAddress.SetFromText("127.0.0.1", 23466);
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        masterServer->ProcessPacket(packet);
        for (const HostData& host : masterServer->GetHostList())
        {
            QUELT_FUZZ_CHECK(host.port != 0, "a host without a port");
            for (const std::string& ip : host.ip)
                QUELT_FUZZ_CHECK(!ip.empty() && ip.size() <= 16, "an address entry of no or more than its 16 characters");
        }
        DestroyObjectInstance(masterServer);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemNetwork) == networkBefore, "the client left \"Network\" memory");
    return 0;
}
