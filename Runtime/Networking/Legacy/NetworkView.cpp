/*
 * Gives a networked object its identity and carries calls between peers through it. A view joins
 * the manager's lists when loaded and enabled, and leaves them before it is destroyed. A sent call
 * passes the connection and group check, gets a header, then its arguments, and goes to the
 * manager; ReceiveRPC reads the same header in the same order, so the two must change together.
 * Scope and initial state are kept as bit sets indexed by player slot, where a slot past the end
 * reads as false.
 */
#include "Runtime/Networking/Legacy/NetworkView.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/RPCMarshalling.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(NetworkView, 148, &NetworkView::InitializeClass, nullptr, nullptr)

/// The stored identifier: its number and type, not the level prefix (a level's prefix is given
/// when the level loads).
struct NetworkViewIDStoredForm
{
    uint32_t id = 0;
    uint32_t type = 0;

    static const char* GetTypeString() { return "NetworkViewID"; }
    // Two 32-bit fields of 4 bytes each.
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(type, "m_Type");
    }
};

namespace
{
// Three bits hold 0 to 7: the low two say who gets the call, bit 2 asks the server to keep it.
// Mode 6 is 4 + 2, so `mode & 3` gives 2, everybody, and the call is kept for later players.
constexpr uint32_t kModeBits = 3;
// The one value of the low two bits that the modes 0 to 2 leave free. It tells the receiver that a
// relay bit follows the header.
constexpr int32_t kRPCModeToPlayer = 3;

constexpr uint32_t kViewIDMetaFlags = 16;

// The manager goes along as the user data, which is how ReceiveRPC gets back to it. While there is
// no manager the name is not registered.
void RegisterScriptRPCName(const char* name)
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPCName(name, &NetworkView::ReceiveRPC, manager);
}

// ReceiveRPC reads these fields back in this order: the view ID, then the three mode bits. What
// follows depends on the mode: a relay bit for a call to one player, otherwise the arguments at
// once.
void WriteHeader(NetKit::BitStream& stream, const NetworkViewID& viewID, int32_t mode)
{
    viewID.Write(stream);
    const uint8_t bits = static_cast<uint8_t>(mode & 7);
    stream.WriteBits(&bits, kModeBits);
}

// One of the manager's call streams for the scope of one send.
class CallStream
{
public:
    explicit CallStream(NetworkManager& manager) : m_Manager(manager), m_Stream(manager.PushCallStream()) {}
    // Runs on each way out of a send, including a refused argument, so pushes and pops stay
    // paired. A script run by InvokeRPC may send a call of its own; that inner stream is popped
    // before the outer one.
    ~CallStream() { m_Manager.PopCallStream(); }
    // A copy would pop the same stream a second time.
    CallStream(const CallStream&) = delete;
    CallStream& operator=(const CallStream&) = delete;
    NetKit::BitStream& Get() { return m_Stream; }

private:
    NetworkManager& m_Manager;
    NetKit::BitStream& m_Stream;
};

void Report(const std::string& message, uint32_t mode, const Object* context)
{
    ReportLogEntry(message.c_str(), 0, "", 0, mode, context != nullptr ? context->GetInstanceID() : 0);
}
}

NetworkView::NetworkView(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // Zero stands for no known owner, the value ClearInitialState goes back to.
    m_OwnerAddress.binaryAddress = 0;
}

NetworkView::~NetworkView() = default;

void NetworkView::InitializeClass()
{
    SetRPCMethodNameCallback(&RegisterScriptRPCName);
}

// May be null, so callers check it; the send methods rely on CheckCanSend having done so.
NetworkManager* NetworkView::GetManager() const
{
    return m_Manager != nullptr ? m_Manager : GetNetworkManagerPtr();
}

void NetworkView::LeaveManagerLists()
{
    // Asks the manager that was joined, not GetManager, whose answer changes after SetManager.
    // Clearing the pointer makes a second call do nothing.
    if (m_ListManager != nullptr)
        m_ListManager->UnlinkView(*this);
    m_ListManager = nullptr;
}

void NetworkView::ReleaseBeforeDestroy()
{
    // The lists go first, so that the manager no longer holds the view while the base class takes
    // it apart.
    LeaveManagerLists();
    Super::ReleaseBeforeDestroy();
}

void NetworkView::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return;
    // SetManager may have named another manager since the view was linked; it must not stay in the
    // lists of both.
    if (m_ListManager != nullptr && m_ListManager != manager)
        LeaveManagerLists();
    m_ListManager = manager;
    manager->LinkToAllViews(*this);
    GameObject* gameObject = GetGameObjectPtr();
    // In the player the world plays from start-up, so loaded views keep the IDs stored with them.
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && !IsWorldPlaying())
    {
        // A view without an ID takes the next scene ID. One that has an ID hands it to the manager
        // and keeps whatever comes back, which need not be the same.
        if (m_ViewID == NetworkViewID::Unassigned())
        {
            if (manager->GetDebugLevel() > 0)
                ReportLogEntry("Allocating scene view ID to new object", 0, "", 0, kLogModeLog);
            m_ViewID = manager->NextSceneViewID();
        }
        else
            m_ViewID = manager->ValidateSceneViewID(*this, m_ViewID);
    }
    // The stored form has no level prefix, so it is filled in here, once the ID above is settled.
    // IDs of other types keep the prefix they have.
    if ((mode & 1) != 0 && m_ViewID.type == NetworkViewID::kScene)
        m_ViewID.SetLevelPrefix(manager->GetLevelPrefix());
}

void NetworkView::Reset()
{
    Super::Reset();
    GameObject* gameObject = GetGameObjectPtr();
    // Tests the resolved component rather than the stored ID, so a reference to something that no
    // longer exists is replaced too.
    if (gameObject == nullptr || GetObserved() != nullptr)
        return;
    m_Observed = InstanceIDOrZero(gameObject->GetTransform());
}

void NetworkView::AddToManager()
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return;
    if (m_ListManager != nullptr && m_ListManager != manager)
        LeaveManagerLists();
    m_ListManager = manager;
    // The flag picks the list, synchronising or other. It is read only here, which is why a
    // changed synchronisation setting waits for the next call.
    manager->LinkToViewList(*this, m_StateSynchronization != kNetworkStateSyncOff);
}

void NetworkView::RemoveFromManager()
{
    // `m_ListManager` is kept: a disabled view is still in the all-views list, and
    // LeaveManagerLists needs the pointer to take it out.
    if (m_ListManager != nullptr)
        m_ListManager->UnlinkFromViewList(*this);
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    // The same code reads and writes, so values pass through a local and are copied back. When
    // writing, the copy back changes nothing.
    StoredReference<ComponentReferenceNames> observed;
    observed.m_InstanceID = m_Observed;
    transfer.Transfer(observed, "m_Observed");
    m_Observed = observed.m_InstanceID;
    NetworkViewIDStoredForm stored{m_ViewID.id, m_ViewID.type};
    transfer.Transfer(stored, "m_ViewID", kViewIDMetaFlags);
    // Assigned field by field, so that the level prefix already in `m_ViewID` survives.
    m_ViewID.id = stored.id;
    m_ViewID.type = stored.type;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(NetworkView)

Component* NetworkView::GetObserved() const
{
    // The count is read before the lookup, so that an erase while it runs makes the entry stale.
    const uint64_t eraseCount = GetInstanceIDMapEraseCount();
    // All three must hold: something was found, `m_Observed` still names it, and no ID has been
    // erased since. If the count was 7 at the lookup and is 8 now, the pointer may dangle and is
    // looked up again, even if the erased object was another one.
    if (m_ObservedCache != nullptr && m_ObservedCacheID == m_Observed && m_ObservedCacheEraseCount == eraseCount)
        return m_ObservedCache;
    Component* observed = static_cast<Component*>(ResolveReferenceOfClass(m_Observed, Component::GetClassTypeRecord()));
    // A miss is not kept: the object may be loaded or registered later without an erase.
    m_ObservedCache = observed;
    m_ObservedCacheID = m_Observed;
    m_ObservedCacheEraseCount = eraseCount;
    // The kind belonged to the component held before; -1 has it worked out anew.
    m_ObservedCacheKind = -1;
    return observed;
}

void NetworkView::SetObserved(Component* component)
{
    // The cache needs no clearing, because GetObserved compares the ID it was filled for. Null is
    // stored as 0.
    m_Observed = InstanceIDOrZero(component);
}

// Sets the owner and the scope along with the ID. With 2 slots in the set and 4 in the manager,
// slots 0 and 1 keep their value and 2 and 3 start in scope. Without a manager only the ID
// changes.
void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
    {
        m_ViewID = viewID;
        return;
    }
    manager->LogFullText(FormatString("Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
        viewID.ToString().c_str()).c_str());
    // The owner's address is this peer's own for its own IDs. Otherwise only the server looks it
    // up in the player table, and other peers record zero.
    if (manager->IsViewIDMine(viewID))
        m_OwnerAddress = manager->GetPeer().GetInternalID();
    else if (manager->IsServer())
    {
        const NetworkPlayerRecord* owner = manager->FindPlayer(manager->GetViewIDOwner(viewID));
        m_OwnerAddress = owner != nullptr ? owner->address : NetKit::kUnassignedSystemAddress;
    }
    else
        m_OwnerAddress.binaryAddress = 0;
    // Slots that join the set are in scope; a set that shrinks drops the higher ones.
    m_Scope.resize(static_cast<size_t>(manager->GetPlayerSlotCount()), true);
    // Shrinking a vector to nothing keeps its storage; the swap gives it back.
    if (m_Scope.empty())
        std::vector<bool>().swap(m_Scope);
    m_ViewID = viewID;
}

void NetworkView::SetGroup(int32_t group)
{
    // The cast lets one comparison refuse both ends: -1 becomes 4294967295, which is above 31.
    if (static_cast<uint32_t>(group) > 31u)
    {
        ReportError("Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

bool NetworkView::SetScope(NetworkPlayer player, bool inScope)
{
    NetworkManager* manager = GetManager();
    const NetworkPlayerRecord* record = manager != nullptr ? manager->FindPlayer(player) : nullptr;
    // A known player may still have no slot, marked by -1, which must not become an index.
    if (record == nullptr || record->playerSlot == -1)
    {
        if (manager != nullptr)
            manager->LogErrorText(FormatString("Player index %d not found when setting scope in network view %s", player,
                m_ViewID.ToString().c_str()).c_str());
        return false;
    }
    const size_t slot = static_cast<size_t>(record->playerSlot);
    // Noted before the resize, since the log text depends on it. Slots skipped over start out of
    // scope, unlike in SetViewID: with 2 slots, setting slot 4 makes 5, and slots 2 and 3 are
    // false.
    const bool grows = slot >= m_Scope.size();
    if (grows)
        m_Scope.resize(slot + 1, false);
    m_Scope[slot] = inScope;
    manager->LogInformationalText(FormatString(grows ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s",
        record->playerSlot, inScope ? "in" : "out of", m_ViewID.ToString().c_str()).c_str());
    return true;
}

void NetworkView::SetScopeBySlot(int32_t slot, bool inScope)
{
    if (slot < 0)
        return;
    if (static_cast<size_t>(slot) >= m_Scope.size())
        m_Scope.resize(static_cast<size_t>(slot) + 1, false);
    m_Scope[static_cast<size_t>(slot)] = inScope;
}

bool NetworkView::IsInScope(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_Scope.size() && m_Scope[static_cast<size_t>(slot)];
}

void NetworkView::SetInitialStateSent(int32_t slot, bool sent)
{
    if (slot < 0)
        return;
    const size_t index = static_cast<size_t>(slot);
    if (index < m_InitialStateSent.size())
    {
        m_InitialStateSent[index] = sent;
        NetworkManager* manager = GetManager();
        if (manager != nullptr && manager->LogsInformational())
            manager->LogInformationalText(FormatString("Initial state being sent to index %d", slot).c_str());
        return;
    }
    // A slot past the end already reads as not sent, so the set grows only for true.
    if (!sent)
        return;
    m_InitialStateSent.resize(index + 1, false);
    m_InitialStateSent[index] = true;
}

bool NetworkView::GetInitialStateSent(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_InitialStateSent.size() && m_InitialStateSent[static_cast<size_t>(slot)];
}

void NetworkView::ClearInitialState()
{
    // With the set empty, GetInitialStateSent answers false for every slot. The scope is left
    // alone.
    std::vector<bool>().swap(m_InitialStateSent);
    m_OwnerAddress.binaryAddress = 0;
}

// True also promises that GetManager is not null, which both send methods depend on when they
// dereference it. A disabled group is logged as information only, not as an error.
bool NetworkView::CheckCanSend(const char* name) const
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr || manager->GetPeerType() == NetworkManager::kPeerDisconnected)
    {
        if (manager != nullptr)
            manager->LogErrorText("Can't send RPC function since no connection was started.");
        else
            ReportError("Can't send RPC function since no connection was started.");
        return false;
    }
    if (!manager->GetSendingEnabled(m_Group))
    {
        manager->LogInformationalText(FormatString("RPC %s is ignored since the group of its network view is disabled.", name).c_str());
        return false;
    }
    return true;
}

void NetworkView::RPC(const char* name, int32_t mode, const RPCArgumentPacker& pack)
{
    if (!CheckCanSend(name))
        return;
    NetworkManager& manager = *GetManager();
    GameObject* gameObject = GetGameObjectPtr();
    CallStream scope(manager);
    NetKit::BitStream& stream = scope.Get();
    WriteHeader(stream, m_ViewID, mode);
    // Where the header ends. The local run below starts reading here, while the send takes the
    // stream from its first bit.
    const uint32_t argumentStart = stream.GetNumberOfBitsUsed();
    // A refused argument stops the call before it has run here or been sent, so no peer sees half
    // of it.
    if (gameObject == nullptr || !pack(*gameObject, stream))
        return;
    // Masked, so that mode 6 runs here as mode 2 does.
    if ((mode & 3) == kRPCModeAll)
    {
        stream.SetReadOffset(argumentStart);
        manager.InvokeRPC(*gameObject, name, stream, manager.GetPeer().GetInternalID(), m_ViewID, NetKit::GetTime(), this);
    }
    manager.SendRPC(name, mode, stream.GetData(), stream.GetNumberOfBitsUsed(), m_ViewID, m_Group);
}

void NetworkView::RPC(const char* name, int32_t mode, ScriptingArrayPtr arguments)
{
    // Capturing by reference is fine because the packer is called before RPC returns.
    RPC(name, mode, [&](GameObject& gameObject, NetKit::BitStream& stream) {
        return PackRPCArguments(gameObject, name, stream, arguments, this);
    });
}

void NetworkView::RPCToPlayer(const char* name, NetworkPlayer target, ScriptingArrayPtr arguments)
{
    RPCToPlayer(name, target, [&](GameObject& gameObject, NetKit::BitStream& stream) {
        return PackRPCArguments(gameObject, name, stream, arguments, this);
    });
}

void NetworkView::RPCToPlayer(const char* name, NetworkPlayer target, const RPCArgumentPacker& pack)
{
    if (!CheckCanSend(name))
        return;
    NetworkManager& manager = *GetManager();
    CallStream scope(manager);
    NetKit::BitStream& stream = scope.Get();
    WriteHeader(stream, m_ViewID, kRPCModeToPlayer);
    // One bit after the header tells the receiver what to do: false means the call is for it, true
    // that a target player follows and the call is to be passed on.
    const NetworkPlayerRecord* destination = manager.FindPlayer(target);
    if (destination != nullptr)
        stream.WriteBit(false);
    else if (manager.IsClient())
    {
        // The server knows every player: it passes the call on.
        stream.WriteBit(true);
        stream.Write(target);
        destination = manager.FindPlayer(NetworkPlayer(0));
    }
    // Reached on a server that does not know the target, or on a client with no record of player
    // 0. The arguments have not been packed yet.
    if (destination == nullptr)
    {
        Report("Can't send RPC function because the target is not connected to the server.", kLogModeError, this);
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !pack(*gameObject, stream))
        return;
    manager.SendRPCToPlayer(name, *destination, stream.GetData(), stream.GetNumberOfBitsUsed(), m_Group);
}

void NetworkView::ReceiveRPC(NetKit::RPCParameters* parameters)
{
    NetworkManager* manager = static_cast<NetworkManager*>(parameters->userData);
    if (manager == nullptr)
        manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    const char* name = parameters->functionName;
    NetKit::BitStream stream;
    stream.ReadBitsInPlace(parameters->input, parameters->numberOfBitsOfData);
    NetworkViewID viewID;
    uint8_t mode = 0;
    if (!viewID.Read(stream) || !stream.ReadBits(&mode, kModeBits))
    {
        manager->LogErrorText(FormatString("Received RPC '%s' with a malformed header from %s", name,
            parameters->sender.ToString().c_str()).c_str());
        return;
    }
    if (manager->LogsFull())
        manager->LogFullText(FormatString("Received RPC '%s'- mode %d - sender %s", name, static_cast<int32_t>(mode & 3),
            parameters->sender.ToString().c_str()).c_str());

    if ((mode & 3) == kRPCModeToPlayer)
    {
        bool relay = false;
        int32_t target = 0;
        // With the bit false the stream now stands at the arguments, and the call goes on below
        // like the others.
        if (stream.ReadBit(relay) && relay)
        {
            if (!stream.Read(target))
            {
                manager->LogErrorText(FormatString("Received RPC '%s' with a malformed header from %s", name,
                    parameters->sender.ToString().c_str()).c_str());
                return;
            }
            manager->LogFullText(FormatString("Relaying RPC '%s' to player %d", name, target).c_str());
            // Rebuilds the call for its target: the same header, the relay bit now false, the
            // target number left out, then the unread bits, which are the arguments. The receiver
            // therefore runs it instead of relaying again. This comes before the view lookup, so
            // the relaying peer need not have the view itself.
            NetKit::BitStream relayed;
            WriteHeader(relayed, viewID, static_cast<int32_t>(mode));
            relayed.WriteBit(false);
            relayed.WriteUnreadBitsOf(stream, stream.GetNumberOfUnreadBits());
            manager->RelayRPCToPlayer(name, relayed.GetData(), relayed.GetNumberOfBitsUsed(), target);
            return;
        }
    }

    NetworkView* view = manager->ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        manager->LogErrorText(FormatString("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name,
            viewID.ToString().c_str()).c_str());
        return;
    }
    // Needs the view, since the group is not in the header.
    if (!manager->GetReceivingEnabled(parameters->sender, view->GetGroup()))
    {
        manager->LogInformationalText(FormatString("RPC %s is ignored since the group of the network view is disabled.", name).c_str());
        return;
    }
    // Passes on the original bits, header included, because `stream` has already been read past
    // it. This comes before the local run, so calls that the script sends in answer follow the
    // relayed one.
    manager->RelayRPC(name, static_cast<int32_t>(mode), viewID, view->GetGroup(), parameters->sender, parameters->input,
        parameters->numberOfBitsOfData, parameters->remoteTimestamp);
    // The read position is at the first argument, where InvokeRPC expects it, as in the local run
    // in RPC.
    if (GameObject* gameObject = view->GetGameObjectPtr())
        manager->InvokeRPC(*gameObject, name, stream, parameters->sender, viewID, parameters->remoteTimestamp, view);
}
