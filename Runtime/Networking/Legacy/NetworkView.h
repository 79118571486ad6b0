#pragma once
// The component that makes a GameObject take part in the legacy networking (class 148): its
// network identity, the one component whose state it synchronises and how, its group (0 to 31),
// and per player slot whether the player is in scope and has been sent the initial state. Scripts
// call remote procedures through it: the view writes the call's header (its ID and the mode), has
// the arguments written, hands the bits to the network manager, and on the receiving side finds
// the view by its ID and has the call run on its GameObject.
//
// A view can be found by its ID (and so receives state and calls) only while it is enabled and
// active: it is then in the manager's synchronising list or its other-views list. Main thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Networking/Kit/SystemAddress.h"
#include "Runtime/Networking/Legacy/NetworkPlayer.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

namespace NetKit
{
class BitStream;
struct RPCParameters;
}
class Component;
class GameObject;
class NetworkManager;
struct NetworkMessageInfo;
struct NetworkPlayerRecord;

/// How the state of the observed component travels.
enum NetworkStateSynchronization : int32_t
{
    kNetworkStateSyncOff = 0,
    kNetworkStateSyncReliableDeltaCompressed = 1,
    kNetworkStateSyncUnreliable = 2,
};

/// Writes a call's arguments after the header; false refuses the call (the writer has said why).
using RPCArgumentPacker = std::function<bool(GameObject& gameObject, NetKit::BitStream& stream)>;

class NetworkView : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(NetworkView, Behaviour)

public:
    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkView() override;

    /// Installs the script runtime's RPC-name hook: every RPC method of a prepared script class
    /// is registered with the network manager under its name.
    static void InitializeClass();

    void ReleaseBeforeDestroy() override;
    /// Joins the manager's all-views list; a view of the loaded scene takes a scene ID (before the
    /// world plays); integrated objects (bit 0 of the mode) take the current level prefix.
    void ApplyLoadedState(int32_t mode) override;
    /// Observes the GameObject's Transform unless it observes a live object already.
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    /// "m_StateSynchronization", "m_Observed", "m_ViewID" (its level prefix is not stored).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The manager the view belongs to: the one given here, else the manager of slot 13.
    NetworkManager* GetManager() const;
    /// Tests with several managers in one process name each view's own.
    void SetManager(NetworkManager* manager) { m_Manager = manager; }

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    /// The live component "m_Observed" names, or null. Main thread.
    Component* GetObserved() const;
    void SetObserved(Component* component);
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    /// The list the view is in follows at its next AddToManager.
    void SetStateSynchronization(int32_t value) { m_StateSynchronization = value; }
    int32_t GetGroup() const { return m_Group; }
    /// 0 to 31; any other value is refused with an error and the group kept.
    void SetGroup(int32_t group);
    const NetKit::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }

    /// Puts the player in or out of the view's scope; false (with an error) for a player not
    /// connected.
    bool SetScope(NetworkPlayer player, bool inScope);
    /// The same by player slot, without the lookup.
    void SetScopeBySlot(int32_t slot, bool inScope);
    /// Slots beyond the set are out of scope.
    bool IsInScope(int32_t slot) const;
    size_t GetScopeSize() const { return m_Scope.size(); }
    void SetInitialStateSent(int32_t slot, bool sent);
    bool GetInitialStateSent(int32_t slot) const;
    size_t GetInitialStateSize() const { return m_InitialStateSent.size(); }
    /// Every player counts as not having the initial state; the owner is forgotten.
    void ClearInitialState();
    bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }

    /// A call on this view: mode 0 the server, 1 everybody else, 2 everybody (run here first), +4
    /// the server keeps it for players that join later.
    void RPC(const char* name, int32_t mode, const RPCArgumentPacker& pack);
    /// The script's call: the arguments (an object array) written as the GameObject's scripts
    /// declare the method.
    void RPC(const char* name, int32_t mode, ScriptingArrayPtr arguments);
    /// A call to one player, never run here.
    void RPCToPlayer(const char* name, NetworkPlayer target, const RPCArgumentPacker& pack);
    void RPCToPlayer(const char* name, NetworkPlayer target, ScriptingArrayPtr arguments);
    /// The kit's handler of every script RPC name; `userData` is the manager.
    static void ReceiveRPC(NetKit::RPCParameters* parameters);

    // State synchronisation: the observed component's state goes to the other peers at the
    // manager's send rate. A player that has not had the view's state yet gets the full state
    // (128), the others updates (127); with delta compression an update carries only what changed
    // since the last one and none is sent when nothing did. Rigid bodies, transforms, legacy
    // animations and scripts ("OnSerializeNetworkView") can be observed.

    /// To the player at `address` (broadcast off) or to every player but it (broadcast on), each
    /// only while in the view's scope and its sending bit of the view's group is set.
    void SendState(const NetKit::SystemAddress& address, bool broadcast);
    /// The server's send: to every player but the view's owner.
    void SendToAllButOwner() { SendState(m_OwnerAddress, true); }
    /// Writes the header and the observed component's state into `stream` (reset first), delta
    /// compressed when `newState` is given; whether some value went into it. A delta update whose
    /// transform or rigid body lies within every closeness of the saved state is found out before
    /// anything is written: the result is false and the stream and `newState` stay empty.
    bool PackState(NetKit::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* savedState, size_t savedSize,
        uint8_t messageID);
    /// Reads a state (the stream after the view ID) into the observed component. A message that
    /// ends before the state does applies nothing and leaves the last received state as it was.
    void ReceiveState(NetKit::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);
    const dynamic_array<uint8_t>& GetLastSentState() const { return m_LastSentState; }
    const dynamic_array<uint8_t>& GetLastReceivedState() const { return m_LastReceivedState; }

    // The manager's view lists.
    bool IsInViewList() const { return m_InViewList; }
    bool IsInAllViews() const { return m_InAllViews; }
    void SetInViewList(bool in) { m_InViewList = in; }
    void SetInAllViews(bool in) { m_InAllViews = in; }
    /// The manager is going away: the view is in none of its lists any more.
    void DetachFromManager()
    {
        m_InViewList = m_InAllViews = false;
        m_ListManager = nullptr;
    }

private:
    /// A call needs a connection and the view's group enabled for sending.
    bool CheckCanSend(const char* name) const;
    void LeaveManagerLists();
    /// The synchronised kind of `observed`, the component GetObserved just gave.
    int32_t SynchronisedKindOf(const Component* observed) const;

    NetworkViewID m_ViewID;
    int32_t m_Observed = 0;
    /// The last resolved observed component, trusted only while "m_Observed" names it and no
    /// instance ID has left the object map since (so it cannot have been destroyed): every view
    /// resolves its component each send.
    mutable Component* m_ObservedCache = nullptr;
    mutable int32_t m_ObservedCacheID = 0;
    mutable uint64_t m_ObservedCacheEraseCount = 0;
    /// The synchronised kind of the cached component once found (-1 before), so that a send need
    /// not ask its class.
    mutable int8_t m_ObservedCacheKind = -1;
    NetKit::SystemAddress m_OwnerAddress;
    int32_t m_Group = 0;
    int32_t m_StateSynchronization = kNetworkStateSyncReliableDeltaCompressed;
    dynamic_array<uint8_t> m_LastSentState{kMemNetwork};
    dynamic_array<uint8_t> m_LastReceivedState{kMemNetwork};
    /// The state being packed or read; swapped with the last one, so that buffers are kept.
    dynamic_array<uint8_t> m_NewState{kMemNetwork};
    /// The players of one send by address (a script that packs the state may change the player
    /// table), kept for their storage.
    std::vector<NetKit::SystemAddress> m_UpdateRecipients;
    std::vector<NetKit::SystemAddress> m_FullStateRecipients;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    bool m_InViewList = false;
    bool m_InAllViews = false;
    bool m_HasReceivedInitialState = false;
    NetworkManager* m_Manager = nullptr;
    /// The manager whose lists hold the view, so that it leaves the right ones.
    NetworkManager* m_ListManager = nullptr;
};
