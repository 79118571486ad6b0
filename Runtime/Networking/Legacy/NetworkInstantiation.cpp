// View IDs handed out from the server's batches, and objects made and destroyed on every peer:
// the batch requests and answers, Network.Instantiate with its payload and its buffering for
// players that join later, Network.Destroy and the destruction of a player's objects.
#include "Runtime/Networking/Legacy/NetworkManager.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/RPCMarshalling.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Each of these names is both registered by the receiver and passed by the sender, so the two
// sides meet only through the text. Changing one cuts off every peer still built with the old
// spelling.
const char kRequestViewIDBatch[] = "__RPCRequestViewIDBatch";
const char kReceiveViewIDBatch[] = "__RPCReceiveViewIDBatch";
const char kNetworkInstantiate[] = "__RPCNetworkInstantiate";
const char kNetworkDestroy[] = "__RPCNetworkDestroy";

// The component to copy travels as a single byte. 255 is set aside for "the GameObject itself",
// which leaves 0 to 254 for component indexes.
constexpr uint8_t kWholeGameObject = 255;
// The shortest compact view ID: what a count of IDs is checked against.
constexpr uint32_t kShortestViewIDBits = 16;

void PlainReport(const std::string& message, uint32_t mode)
{
    ReportLogEntry(message.c_str(), 0, "", 0, mode);
}

// The views of a hierarchy in the order every peer pairs them with the sent IDs: a GameObject's
// own components first, then its children in Transform order.
void CollectViews(GameObject& gameObject, std::vector<NetworkView*>& views)
{
    // The walk goes depth first. A root with view A, a first child with B, a grandchild under it
    // with C and a second child with D give A, B, C, D. The payload carries no other link between
    // an ID and its view, so changing this order on one peer would put IDs on the wrong views.
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(*NetworkView::GetClassTypeRecord()))
            views.push_back(static_cast<NetworkView*>(&component));
    }
    if (Transform* transform = gameObject.GetTransform())
        for (Transform* child : transform->GetChildren())
            if (GameObject* childObject = child->GetGameObjectPtr())
                CollectViews(*childObject, views);
}

// Walks the hierarchy as CollectViews does but gathers script components. The class check here is
// what makes the later cast to MonoBehaviour in InstantiateFromPayload valid.
void CollectScripts(GameObject& gameObject, std::vector<Component*>& scripts)
{
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord()))
            scripts.push_back(&component);
    }
    if (Transform* transform = gameObject.GetTransform())
        for (Transform* child : transform->GetChildren())
            if (GameObject* childObject = child->GetGameObjectPtr())
                CollectScripts(*childObject, scripts);
}

// Accepts a GameObject or a component of one. Any other object gives null, which callers use to
// reject a prefab reference or to notice that a clone did not come out.
GameObject* GameObjectOf(Object& object)
{
    if (object.IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        return static_cast<GameObject*>(&object);
    if (object.IsDerivedFrom(*Component::GetClassTypeRecord()))
        return static_cast<Component&>(object).GetGameObjectPtr();
    return nullptr;
}

// Compares addresses, not types, because a GameObject may hold several components of one class.
// Gives -1 when the component is not among them.
int32_t ComponentIndex(GameObject& gameObject, const Object& component)
{
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (&gameObject.GetComponentAtIndex(i) == &component)
            return i;
    return -1;
}

NetworkManager* ManagerOf(NetKit::RPCParameters* parameters)
{
    // The handlers are plain callbacks without an object of their own. The pointer here is the
    // `this` that RegisterInternalRPCs gave for each of them.
    return static_cast<NetworkManager*>(parameters->userData);
}
}

void NetworkManager::RegisterInternalRPCs()
{
    // All four are registered whatever the role, since the peer type may differ from session to
    // session. The handlers test the role themselves where it matters. The peer keeps the raw
    // `this`, so the manager has to outlive these registrations.
    m_Peer->RegisterRPC(kNetworkInstantiate, &NetworkManager::ReceiveInstantiate, this);
    m_Peer->RegisterRPC(kReceiveViewIDBatch, &NetworkManager::ReceiveViewIDBatch, this);
    m_Peer->RegisterRPC(kRequestViewIDBatch, &NetworkManager::ReceiveViewIDBatchRequest, this);
    m_Peer->RegisterRPC(kNetworkDestroy, &NetworkManager::ReceiveDestroy, this);
}

void NetworkManager::AddOwnViewIDBatch(int32_t batch)
{
    // A batch whose numbers do not fit an identifier is no batch.
    if (batch < 0 || static_cast<uint64_t>(batch + 1) * kViewIDBatchSize > 0xFFFFFFFFull)
        return;
    // The pool holds pairs of first number and count. If the batch size were 50, batch 3 would add
    // (150, 50), the numbers 150 to 199. The batch number itself is also kept, as a record of what
    // the server granted this client.
    m_ViewIDBatches.push_back(batch);
    m_FreeViewIDs.emplace_back(static_cast<uint32_t>(batch) * kViewIDBatchSize, static_cast<uint32_t>(kViewIDBatchSize));
}

// Fills the same pool as AddOwnViewIDBatch, but for the server's own use. With a batch size of 50,
// batch 0 becomes (1, 49) and batch 2 becomes (100, 50).
void NetworkManager::AddServerViewIDBatch(int32_t batch)
{
    // Number 0 is never handed out.
    if (batch == 0)
        m_FreeViewIDs.emplace_back(1u, static_cast<uint32_t>(kViewIDBatchSize - 1));
    else
        m_FreeViewIDs.emplace_back(static_cast<uint32_t>(batch) * kViewIDBatchSize, static_cast<uint32_t>(kViewIDBatchSize));
}

int32_t NetworkManager::GetAvailableViewIDs() const
{
    int64_t available = 0;
    for (const auto& range : m_FreeViewIDs)
        available += range.second;
    return static_cast<int32_t>(available);
}

// Batches already asked for count as if they had arrived. Without that, a client allocating
// several IDs in a row would ask again on every call while the first answer is still under way.
int32_t NetworkManager::GetBatchesToRequest() const
{
    const int64_t available = int64_t(GetAvailableViewIDs()) + int64_t(kViewIDBatchSize) * m_OutstandingBatchRequests;
    if (available >= m_MinimumAllocatableViewIDs)
        return 0;
    // Rounds the shortage up to whole batches. With a minimum of 100, 30 available and batches of
    // 50, (100 - 30 - 1) / 50 + 1 gives 2; a shortage of exactly 50 gives 49 / 50 + 1 = 1. The
    // early return above keeps the dividend from going negative.
    return static_cast<int32_t>((m_MinimumAllocatableViewIDs - available - 1) / kViewIDBatchSize + 1);
}

// Tops up the pool first and then takes one number from its front. The server's new batches are
// usable at once, while a client's request is answered later through ReceiveViewIDBatch, so this
// call can only draw on what the client already holds. The minimum is the reserve that bridges
// that wait.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int32_t batches = GetBatchesToRequest();
    for (int32_t i = 0; i < batches; ++i)
    {
        if (m_PeerType == kPeerServer)
        {
            // One owner is appended for each batch number taken, here and in
            // ReceiveViewIDBatchRequest. The two steps belong together: taking a number without
            // recording an owner would shift the list against the numbering.
            m_BatchOwners.push_back(m_PlayerID);
            AddServerViewIDBatch(m_NextViewIDBatch++);
        }
        else if (m_PeerType == kPeerClient)
        {
            ++m_OutstandingBatchRequests;
            if (!m_Peer->RPC(kRequestViewIDBatch, nullptr, 0, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ServerAddress,
                    false))
                PlainReport("Failed to request view id batch", kLogModeError);
        }
    }
    // Reached on a client that used up its numbers before an answer came, and also when the
    // configured minimum is 0: GetBatchesToRequest then asks for nothing, even on the server.
    if (m_FreeViewIDs.empty())
    {
        PlainReport("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the "
            "minimum client NetworkViewID count.", kLogModeError);
        return NetworkViewID::Unassigned();
    }
    auto& range = m_FreeViewIDs.front();
    // The ID is made before the range moves on, so (150, 50) yields 150 and leaves (151, 49).
    const NetworkViewID viewID = NetworkViewID::MakeAllocatedID(range.first);
    ++range.first;
    // A used-up range is removed at once, so the front range has a number left whenever the pool
    // is not empty. `range` refers into the vector and must not be touched after the erase.
    if (--range.second == 0)
        m_FreeViewIDs.erase(m_FreeViewIDs.begin());
    if (LogsInformational())
        LogInformational(FormatString("Allocating view ID %s.\n", viewID.ToString().c_str()).c_str());
    return viewID;
}

void NetworkManager::ReceiveViewIDBatchRequest(NetKit::RPCParameters* parameters)
{
    NetworkManager& manager = *ManagerOf(parameters);
    if (manager.m_PeerType != kPeerServer)
        return;
    // A batch is granted to a player ID, not to an address, so a sender without a player record
    // cannot be given one.
    const NetworkPlayerRecord* record = manager.FindPlayer(parameters->sender);
    if (record == nullptr)
    {
        manager.LogError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // The number is consumed and its owner recorded before the answer is sent. If sending fails
    // the batch stays assigned to that player and is not given out again, so no number can end up
    // with two owners.
    const int32_t batch = manager.m_NextViewIDBatch++;
    manager.m_BatchOwners.push_back(record->playerID);
    NetKit::BitStream answer;
    answer.Write(batch);
    if (manager.m_Peer->RPC(kReceiveViewIDBatch, answer.GetData(), answer.GetNumberOfBitsUsed(), NetKit::HIGH_PRIORITY,
            NetKit::RELIABLE_ORDERED, 0, parameters->sender, false))
        manager.LogFull(FormatString("Sent batch %d of size %d to %d\n", batch, kViewIDBatchSize, record->playerID).c_str());
    else
        manager.LogError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(NetKit::RPCParameters* parameters)
{
    NetworkManager& manager = *ManagerOf(parameters);
    NetKit::BitStream stream;
    stream.ReadBitsInPlace(parameters->input, parameters->numberOfBitsOfData);
    int32_t batch = 0;
    // Only a client takes batches, and only from its server. A batch accepted from elsewhere could
    // overlap numbers that the server gave to another peer.
    if (!stream.Read(batch) || manager.m_PeerType != kPeerClient || parameters->sender != manager.m_ServerAddress || batch < 0)
    {
        manager.LogError("Failed receiving RPC batch index");
        return;
    }
    manager.AddOwnViewIDBatch(batch);
    // An answer settles one request even if AddOwnViewIDBatch dropped the batch. The test keeps an
    // answer nobody asked for from pushing the count below zero, which would make
    // GetBatchesToRequest ask for too much.
    if (manager.m_OutstandingBatchRequests > 0)
        --manager.m_OutstandingBatchRequests;
}

// Allocates the view IDs, writes everything into one payload, sends it, and then makes the local
// copy by reading that same payload back. Local and remote copies therefore go through the same
// code in InstantiateFromPayload. Returns the copy, or the copied component when `prefab` is a
// component.
Object* NetworkManager::NetworkInstantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group)
{
    if (m_PeerType == kPeerDisconnected)
    {
        LogError("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* gameObject = GameObjectOf(prefab);
    if (gameObject == nullptr)
    {
        LogError(FormatString("The prefab '%s' reference must be a component or game object.", prefab.GetName()).c_str());
        return nullptr;
    }
    GUID guid;
    // Instance IDs mean nothing on another peer. The GUID is what the receiver looks up in its own
    // m_AssetToPrefab.
    if (!FindPrefabGUID(gameObject->GetInstanceID(), guid))
    {
        LogError(FormatString("The object %s must be a prefab in the project view.", prefab.GetName()).c_str());
        return nullptr;
    }
    const int32_t index = &prefab == gameObject ? kWholeGameObject : ComponentIndex(*gameObject, prefab);
    std::vector<NetworkView*> views;
    CollectViews(*gameObject, views);
    std::vector<NetworkViewID> viewIDs;
    for (size_t i = 0; i < views.size(); ++i)
        viewIDs.push_back(AllocateViewID());

    NetKit::BitStream payload;
    {
        ::BitStream stream(payload, false);
        // The order of fields is the format: group, GUID words, component byte, position,
        // rotation, count, IDs. InstantiateFromPayload reads them in this order, and
        // ReceiveInstantiate relies on the group coming first. The local copies are there because
        // Serialize works on variables it can also write to.
        int32_t writtenGroup = group;
        stream.Serialize(writtenGroup);
        for (uint32_t& word : guid.data)
        {
            int32_t value = static_cast<int32_t>(word);
            stream.Serialize(value);
        }
        char component = static_cast<char>(index);
        stream.Serialize(component);
        Vector3f writtenPosition = position;
        Quaternionf writtenRotation = rotation;
        stream.Serialize(writtenPosition);
        stream.Serialize(writtenRotation);
        int32_t count = static_cast<int32_t>(viewIDs.size());
        stream.Serialize(count);
        for (NetworkViewID& viewID : viewIDs)
            stream.Serialize(viewID);
    }
    const uint64_t now = NetKit::GetTime();
    // The server reaches the other peers itself and buffers the call for later joiners. A client
    // tells only the server, whose ReceiveInstantiate does the passing on and the buffering. If a
    // client's send fails, the error is logged and the local copy is still made.
    if (m_PeerType == kPeerServer)
    {
        BroadcastRPC(kNetworkInstantiate, payload.GetData(), payload.GetNumberOfBitsUsed(), NetKit::kUnassignedSystemAddress, &now,
            group);
        if (LogsInformational())
            LogInformational(FormatString("Sent RPC call '%s' to all connected clients\n", kNetworkInstantiate).c_str());
        AddRPCToBuffer(kNetworkInstantiate, m_PlayerID, viewIDs.empty() ? NetworkViewID::Unassigned() : viewIDs[0], group,
            payload.GetData(), payload.GetNumberOfBitsUsed());
    }
    else if (!SendKitRPC(kNetworkInstantiate, payload.GetData(), payload.GetNumberOfBitsUsed(), m_ServerAddress, &now))
        LogError(FormatString("Couldn't send RPC function '%s' to server\n", kNetworkInstantiate).c_str());
    // The payload was just written, so it is rewound before it is read. Passing this peer's own
    // address as sender skips the ownership check on a server, and `refused` is null because the
    // sending is already done.
    payload.ResetReadPointer();
    return InstantiateFromPayload(payload, m_Peer->GetInternalID(), NetKit::GetTime(), nullptr);
}

// Shared by the local call and ReceiveInstantiate. A null result alone does not say whether the
// call may be relayed: `refused` is set for unreadable payloads and foreign view IDs, but left
// alone for a prefab or component that this peer cannot find.
Object* NetworkManager::InstantiateFromPayload(NetKit::BitStream& payload, const NetKit::SystemAddress& sender, uint64_t timestamp,
    bool* refused)
{
    ::BitStream stream(payload, true);
    int32_t group = 0;
    stream.Serialize(group);
    GUID guid;
    for (uint32_t& word : guid.data)
    {
        int32_t value = 0;
        stream.Serialize(value);
        word = static_cast<uint32_t>(value);
    }
    char component = 0;
    stream.Serialize(component);
    Vector3f position;
    Quaternionf rotation;
    stream.Serialize(position);
    stream.Serialize(rotation);
    int32_t count = 0;
    stream.Serialize(count);
    // A count the rest of the packet cannot hold is refused before anything is made.
    if (!stream.IsValid() || count < 0 || static_cast<uint32_t>(count) > payload.GetNumberOfUnreadBits() / kShortestViewIDBits)
    {
        LogError("Network.Instantiate received a malformed instantiation");
        if (refused != nullptr)
            *refused = true;
        return nullptr;
    }
    // The check above bounds this allocation by the packet. With 40 unread bits, 40 / 16 allows at
    // most 2 IDs, so a count of 3 has already been turned away.
    std::vector<NetworkViewID> viewIDs(static_cast<size_t>(count));
    for (NetworkViewID& viewID : viewIDs)
        stream.Serialize(viewID);
    // A second check is needed because the bound assumes the shortest form of an ID. Longer ones
    // can pass it and still run past the end of the packet.
    if (!stream.IsValid())
    {
        LogError("Network.Instantiate received a malformed instantiation");
        if (refused != nullptr)
            *refused = true;
        return nullptr;
    }

    const auto found = m_AssetToPrefab.find(guid);
    if (found == m_AssetToPrefab.end())
    {
        LogError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    GameObject* prefab = static_cast<GameObject*>(ResolveReferenceOfClass(found->second.m_InstanceID, GameObject::GetClassTypeRecord()));
    if (prefab == nullptr)
    {
        LogError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // Where `char` is signed, 255 comes out of the stream as -1. The cast brings back 255, so that
    // the comparison and the bounds check below work on 0 to 255.
    const uint8_t index = static_cast<uint8_t>(component);
    if (index != kWholeGameObject)
    {
        if (index >= prefab->GetComponentCount())
        {
            LogError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(index);
    }
    // A client's views may only take IDs of its own batches: the server is the one peer that
    // checks, since every other peer hears the server.
    if (m_PeerType == kPeerServer && sender != m_Peer->GetInternalID())
    {
        const NetworkPlayerRecord* record = FindPlayer(sender);
        for (const NetworkViewID& viewID : viewIDs)
        {
            if (record == nullptr || GetViewIDOwner(viewID) != record->playerID)
            {
                LogError(FormatString("Network.Instantiate was refused because the view ID %s is not one of the sender's",
                    viewID.ToString().c_str()).c_str());
                if (refused != nullptr)
                    *refused = true;
                return nullptr;
            }
        }
    }

    CloneRemapTable table = MakeCloneRemapTable();
    Object* copy = CloneObjectForNetwork(*source, nullptr, table);
    GameObject* copyObject = copy != nullptr ? GameObjectOf(*copy) : nullptr;
    if (copyObject == nullptr)
        return nullptr;
    // The IDs are set between cloning and AwakeClonesAndPlace, so that the copy already has its
    // network identity when it wakes. Setting them afterwards would let the objects wake with
    // views that carry no ID from the payload.
    std::vector<NetworkView*> views;
    CollectViews(*copyObject, views);
    if (views.size() != viewIDs.size())
        LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    // A mismatch is reported but does not stop the instantiation. With 3 views and 2 IDs, the
    // first two views get theirs and the third is left as it was cloned; surplus IDs are ignored.
    for (size_t i = 0; i < views.size() && i < viewIDs.size(); ++i)
    {
        views[i]->SetManager(this);
        views[i]->SetViewID(viewIDs[i]);
    }
    copy = AwakeClonesAndPlace(*copy, table, position, rotation);
    // Waking may leave no object behind, so the result is looked up again instead of trusting the
    // pointer from before.
    copyObject = copy != nullptr ? GameObjectOf(*copy) : nullptr;
    if (copyObject == nullptr)
        return copy;

    std::vector<Component*> scripts;
    CollectScripts(*copyObject, scripts);
    for (Component* component : scripts)
    {
        MonoBehaviour& script = static_cast<MonoBehaviour&>(*component);
        // A missing script is logged and passed over, so one broken component does not keep the
        // remaining scripts from getting their OnNetworkInstantiate call.
        if (script.GetInstance() == nullptr)
        {
            LogError(FormatString("Network instantiated object, %s, has a missing script component attached",
                script.GetGameObjectPtr() != nullptr ? script.GetGameObjectPtr()->GetName() : "").c_str());
            continue;
        }
        if (!IsCurrentThreadAttachedToScripting())
            continue;
        ScriptingMethodPtr method = FindScriptingMethod(script.GetClass(), "OnNetworkInstantiate", -1);
        if (method == nullptr)
            continue;
        // The copy's first view names this manager, through which the sender's player is found;
        // the message info itself names no view.
        NetKit::BitStream none;
        InvokeRPCMethod(script, method, none, sender, NetworkViewID::Unassigned(), timestamp, views.empty() ? nullptr : views[0]);
    }
    return copy;
}

void NetworkManager::ReceiveInstantiate(NetKit::RPCParameters* parameters)
{
    NetworkManager& manager = *ManagerOf(parameters);
    NetKit::BitStream payload;
    payload.ReadBitsInPlace(parameters->input, parameters->numberOfBitsOfData);
    int32_t group = 0;
    const NetKit::SystemAddress sender = parameters->sender;
    // Reads just the group ahead of the rest, to drop calls from senders without a player record
    // or with that group disabled before anything is created. All of these cases share the one log
    // message. InstantiateFromPayload reads the group again, hence the rewind that follows.
    if (!payload.Read(group) || manager.FindPlayer(sender) == nullptr || !manager.GetReceivingEnabled(sender, group))
    {
        manager.LogInformational("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    payload.ResetReadPointer();
    // One that cannot be read or names IDs that are not the sender's goes no further; one whose
    // prefab this peer lacks is passed on and kept as any other.
    bool refused = false;
    manager.InstantiateFromPayload(payload, sender, parameters->remoteTimestamp, &refused);
    if (refused)
        return;
    if (manager.LogsFull())
        manager.LogFull(FormatString("Relay RPC - name: %s - mode %d - sender %s", kNetworkInstantiate, 2, sender.ToString().c_str()).c_str());
    if (manager.m_PeerType != kPeerServer)
        return;
    const uint64_t timestamp = parameters->remoteTimestamp;
    // Passes on the bytes as received, with the time stamp of the original sender, so other peers
    // see the call as it was made. The sender has already made its own copy in NetworkInstantiate.
    manager.BroadcastRPC(kNetworkInstantiate, parameters->input, parameters->numberOfBitsOfData, sender, &timestamp, group);
    // Looked up afresh, because scripts have run since the first lookup and the player may be
    // gone. The buffered call is then kept under kUndefinedPlayerIndex.
    const NetworkPlayerRecord* record = manager.FindPlayer(sender);
    manager.AddRPCToBuffer(kNetworkInstantiate, record != nullptr ? record->playerID : kUndefinedPlayerIndex,
        NetworkViewID::Unassigned(), group, parameters->input, parameters->numberOfBitsOfData);
}

void NetworkManager::NetworkDestroy(const NetworkViewID& viewID)
{
    if (LogsInformational())
        PlainReport(FormatString("Destroying object with view ID '%s'", viewID.ToString().c_str()).c_str(), kLogModeLog);
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        PlainReport("Couldn't destroy object because the associate network view was not found", kLogModeError);
        return;
    }
    // Read before the destruction, since the view goes with its GameObject and the group is still
    // needed for sending.
    const int32_t group = view->GetGroup();
    DestroyObject(view->GetGameObjectPtr());
    NetKit::BitStream parameters;
    NetworkViewID written = viewID;
    written.Write(parameters);
    // As with instantiation, a client tells only the server, and the server's ReceiveDestroy
    // passes it on. When disconnected, the object is destroyed locally and nothing is sent.
    if (m_PeerType == kPeerClient)
    {
        if (const NetworkPlayerRecord* server = FindPlayer(m_ServerAddress))
            SendRPCToPlayer(kNetworkDestroy, *server, parameters.GetData(), parameters.GetNumberOfBitsUsed(), group);
    }
    else if (m_PeerType == kPeerServer)
        BroadcastRPC(kNetworkDestroy, parameters.GetData(), parameters.GetNumberOfBitsUsed(), NetKit::kUnassignedSystemAddress,
            nullptr, group);
}

void NetworkManager::ReceiveDestroy(NetKit::RPCParameters* parameters)
{
    NetworkManager& manager = *ManagerOf(parameters);
    NetKit::BitStream stream;
    stream.ReadBitsInPlace(parameters->input, parameters->numberOfBitsOfData);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        manager.LogError(FormatString("Received RPC '%s' with a malformed header from %s", kNetworkDestroy,
            parameters->sender.ToString().c_str()).c_str());
        return;
    }
    if (manager.LogsFull())
        manager.LogFull(FormatString("Network destroying view ID '%s'", viewID.ToString().c_str()).c_str());
    // Stays 0 when the view is not found here. The server relays the call even then, because it
    // also passes on instantiations whose prefab it lacks, and other peers may hold a copy that it
    // does not.
    int32_t group = 0;
    // A client may destroy only its own objects; the server is heard on its word.
    if (manager.m_PeerType == kPeerServer)
    {
        const NetworkPlayerRecord* record = manager.FindPlayer(parameters->sender);
        // Tested before both the destruction and the relay, so a refused request has no effect on
        // any peer.
        if (record == nullptr || manager.GetViewIDOwner(viewID) != record->playerID)
        {
            manager.LogError(FormatString("Couldn't perform remote Network.Destroy because the network view '%s' is not the sender's.",
                viewID.ToString().c_str()).c_str());
            return;
        }
    }
    if (NetworkView* view = manager.ViewIDToNetworkView(viewID))
    {
        group = view->GetGroup();
        DestroyObject(view->GetGameObjectPtr());
    }
    else
        manager.LogError(FormatString("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
            viewID.ToString().c_str()).c_str());
    if (manager.m_PeerType == kPeerServer)
        manager.BroadcastRPC(kNetworkDestroy, parameters->input, parameters->numberOfBitsOfData, parameters->sender, nullptr, group);
}

// The server may do this for any player, a client only for itself. It gathers the matching view
// IDs from both view lists and hands each to NetworkDestroy, which also informs the other peers.
void NetworkManager::DestroyPlayerObjects(NetworkPlayer player)
{
    if (m_PeerType == kPeerClient && player != m_PlayerID)
    {
        LogError(FormatString("A client can only destroy his own player objects, %d is a remote player", player).c_str());
        return;
    }
    if (LogsInformational())
        LogInformational(FormatString("Destroying objects belonging to player %d", player).c_str());
    // The IDs first: every destruction changes the lists.
    std::vector<NetworkViewID> owned;
    for (const std::vector<NetworkView*>* list : {&m_SynchronisingViews, &m_OtherViews})
        for (NetworkView* view : *list)
            if (GetViewIDOwner(view->GetViewID()) == player)
                owned.push_back(view->GetViewID());
    for (const NetworkViewID& viewID : owned)
        NetworkDestroy(viewID);
    // Owning nothing is an ordinary outcome, so it is reported as a log message and not as an
    // error.
    if (owned.empty())
        PlainReport(FormatString("No objects for the given player ID were deleted %d", player).c_str(), kLogModeLog);
}
