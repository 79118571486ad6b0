// The internal calls of the networking values and the serialization stream. Without a network
// manager every query answers neutrally (empty texts, port 0, player -1). A BitStream wrapper
// points at the engine stream only while a script serializes with it: any other use raises the
// null-reference exception "CHECK_PTR".
#include "Runtime/Networking/Legacy/Bindings/NetworkBindings.h"
#include "Runtime/Networking/Legacy/Bindings/MasterServerBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Services/NetworkingScriptServices.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/LocalAddresses.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/BaseLevels/Component.h"

namespace
{
// Empty texts become empty script strings, which is how the getters below say that there is
// nothing to report.
ScriptingStringPtr Text(const core::string& text)
{
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

// Null means either no manager or no player with this index. The callers can't tell the two apart
// and turn both into their neutral answer.
const NetworkPlayerRecord* PlayerOf(int32_t index)
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->FindPlayer(index) : nullptr;
}

// The address a remote peer sees this one at: the server's view on a client, the first
// player's on a server.
NetKit::SystemAddress ExternalAddress()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The emptiness check has to come before the first player is read. It also covers a peer that
    // isn't connected to anybody.
    if (manager == nullptr || manager->GetPlayers().empty())
        return NetKit::kUnassignedSystemAddress;
    return manager->GetPeer().GetExternalID(manager->GetPlayers()[0].address);
}

void NetworkViewID_INTERNAL_get_unassigned(NetworkViewID* value)
{
    *value = NetworkViewID::Unassigned();
}

bool NetworkViewID_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* value)
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsViewIDMine(*value);
}

// The owner goes back through the pointer, which is written in both cases, so the script's
// variable doesn't keep an old value.
void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* value, NetworkPlayer* player)
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    *player = manager != nullptr ? manager->GetViewIDOwner(*value) : kUndefinedPlayerIndex;
}

ScriptingStringPtr NetworkViewID_INTERNAL_CALL_Internal_GetString(const NetworkViewID* value)
{
    return Text(value->ToString());
}

bool NetworkViewID_INTERNAL_CALL_Internal_Compare(const NetworkViewID* lhs, const NetworkViewID* rhs)
{
    return *lhs == *rhs;
}

ScriptingStringPtr NetworkPlayer_Internal_GetIPAddress(int32_t index)
{
    const NetworkPlayerRecord* record = PlayerOf(index);
    // The address goes out without its port, which has a call of its own below.
    return Text(record != nullptr ? record->address.ToString(false) : core::string());
}

int32_t NetworkPlayer_Internal_GetPort(int32_t index)
{
    const NetworkPlayerRecord* record = PlayerOf(index);
    return record != nullptr ? record->address.port : 0;
}

ScriptingStringPtr NetworkPlayer_Internal_GetGUID(int32_t index)
{
    const NetworkPlayerRecord* record = PlayerOf(index);
    // An unknown player's GUID is the text "0" and not an empty one, the same answer the local
    // GUID gives without a manager.
    return Text(record != nullptr ? core::string(record->guidText.c_str()) : core::string("0"));
}

ScriptingStringPtr NetworkPlayer_Internal_GetExternalIP()
{
    const NetKit::SystemAddress address = ExternalAddress();
    // An unassigned address is caught here, so the script sees an empty text and not the written
    // form of an address that means nothing.
    return Text(address.IsUnassigned() ? core::string() : address.ToString(false));
}

int32_t NetworkPlayer_Internal_GetExternalPort()
{
    const NetKit::SystemAddress address = ExternalAddress();
    return address.IsUnassigned() ? 0 : address.port;
}

ScriptingStringPtr NetworkPlayer_Internal_GetLocalIP()
{
    return Text(GetLocalIP());
}

int32_t NetworkPlayer_Internal_GetLocalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The manager may exist while its peer is not started. The port is asked for only when the
    // peer is active, otherwise the answer is 0.
    return manager != nullptr && manager->GetPeer().IsActive() ? manager->GetPeer().GetInternalID().port : 0;
}

int32_t NetworkPlayer_Internal_GetPlayerIndex()
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPlayerID() : kUndefinedPlayerIndex;
}

ScriptingStringPtr NetworkPlayer_Internal_GetLocalGUID()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return Text(manager != nullptr ? manager->GetPeer().GetGuid().ToString() : core::string("0"));
}

::BitStream& StreamOrRaise(ScriptingObjectPtr self)
{
    ::BitStream* stream = self != nullptr ? static_cast<::BitStream*>(GetWrapperNativePointer(self)) : nullptr;
    // Raising leaves this function, so the dereference below is reached with a real stream. The
    // callers therefore use the result without a check of their own.
    if (stream == nullptr)
        RaiseNullReferenceExceptionMessage("CHECK_PTR");
    return *stream;
}

bool BitStream_get_isReading(ScriptingObjectPtr self)
{
    return StreamOrRaise(self).IsReading();
}

bool BitStream_get_isWriting(ScriptingObjectPtr self)
{
    return StreamOrRaise(self).IsWriting();
}

void BitStream_Serializeb(ScriptingObjectPtr self, int32_t* value)
{
    ::BitStream& stream = StreamOrRaise(self);
    // The script's flag comes as a 32-bit integer and travels as a bool. Any non-zero value counts
    // as true and comes back as 1: a 5 that is written leaves 1 in the variable.
    bool flag = *value != 0;
    stream.Serialize(flag);
    *value = flag ? 1 : 0;
}

void BitStream_Serializec(ScriptingObjectPtr self, uint16_t* value)
{
    // The variable's first byte travels.
    ::BitStream& stream = StreamOrRaise(self);
    // With 0x0141 in the variable, 0x41 is sent; reading 0x42 into it gives 0x0142, the upper byte
    // being kept. The cast to uint8_t on the way back matters where char is signed: 0xE9 would
    // otherwise widen to 0xFFE9 and overwrite the upper byte.
    char byte = static_cast<char>(*value & 0xFF);
    stream.Serialize(byte);
    *value = static_cast<uint16_t>((*value & 0xFF00) | static_cast<uint8_t>(byte));
}

void BitStream_Serializes(ScriptingObjectPtr self, int16_t* value)
{
    // The stream gets the script's variable by reference, so one call serves both directions: the
    // stream's own mode decides whether the value is sent or replaced. The numeric, vector and
    // view ID calls below work the same way.
    StreamOrRaise(self).Serialize(*value);
}

void BitStream_Serializei(ScriptingObjectPtr self, int32_t* value)
{
    StreamOrRaise(self).Serialize(*value);
}

void BitStream_Serializef(ScriptingObjectPtr self, float* value, float maximumDelta)
{
    // The permitted delta is passed through unchanged; what it means for the value is the stream's
    // affair.
    StreamOrRaise(self).Serialize(*value, maximumDelta);
}

void BitStream_INTERNAL_CALL_Serializev(ScriptingObjectPtr self, Vector3f* value, float maximumDelta)
{
    StreamOrRaise(self).Serialize(*value, maximumDelta);
}

void BitStream_INTERNAL_CALL_Serializeq(ScriptingObjectPtr self, Quaternionf* value, float maximumDelta)
{
    StreamOrRaise(self).Serialize(*value, maximumDelta);
}

void BitStream_INTERNAL_CALL_Serializen(ScriptingObjectPtr self, NetworkViewID* viewID)
{
    StreamOrRaise(self).Serialize(*viewID);
}

void BitStream_Serialize(ScriptingObjectPtr self, ScriptingStringPtr* value)
{
    ::BitStream& stream = StreamOrRaise(self);
    // Unlike numbers, a script string can't be changed in place, so the directions are handled
    // apart. Writing sends a UTF-8 copy and leaves the script's variable alone.
    if (stream.IsWriting())
    {
        core::string text = ScriptingStringToUTF8(*value);
        stream.Serialize(text);
        return;
    }
    core::string text;
    stream.Serialize(text);
    // Reading makes a new script string and points the variable at it. The variable is a managed
    // reference, so it is set through the scripting call and not by plain assignment.
    SetScriptingReferenceAt(value, reinterpret_cast<ScriptingObjectPtr>(Text(text)));
}

// Null stays null, which lets callers pass on the result of a lookup that may have found nothing.
ScriptingObjectPtr WrapperOf(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

void NetworkView_Internal_RPC(ScriptingObjectPtr view, ScriptingStringPtr name, int32_t mode, ScriptingArrayPtr arguments)
{
    // The UTF-8 text is held in a local so that the pointer from c_str() stays valid for the whole
    // call.
    const core::string text = ScriptingStringToUTF8(name);
    NativeOrRaise<NetworkView>(view).RPC(text.c_str(), mode, arguments);
}

void NetworkView_INTERNAL_CALL_Internal_RPC_Target(ScriptingObjectPtr view, ScriptingStringPtr name, const NetworkPlayer* target,
    ScriptingArrayPtr arguments)
{
    const core::string text = ScriptingStringToUTF8(name);
    // The same call for one player: the target replaces the mode as the choice of who receives it.
    NativeOrRaise<NetworkView>(view).RPCToPlayer(text.c_str(), *target, arguments);
}

ScriptingObjectPtr NetworkView_get_observed(ScriptingObjectPtr self)
{
    return WrapperOf(NativeOrRaise<NetworkView>(self).GetObserved());
}

void NetworkView_set_observed(ScriptingObjectPtr self, ScriptingObjectPtr component)
{
    // The component goes through NativeOrNull and the view through NativeOrRaise: a view may
    // observe nothing, but there has to be a view to set it on.
    NativeOrRaise<NetworkView>(self).SetObserved(NativeOrNull<Component>(component));
}

int32_t NetworkView_get_stateSynchronization(ScriptingObjectPtr self)
{
    return NativeOrRaise<NetworkView>(self).GetStateSynchronization();
}

void NetworkView_set_stateSynchronization(ScriptingObjectPtr self, int32_t value)
{
    NativeOrRaise<NetworkView>(self).SetStateSynchronization(value);
}

void NetworkView_Internal_GetViewID(ScriptingObjectPtr self, NetworkViewID* viewID)
{
    *viewID = NativeOrRaise<NetworkView>(self).GetViewID();
}

void NetworkView_INTERNAL_CALL_Internal_SetViewID(ScriptingObjectPtr self, const NetworkViewID* viewID)
{
    NativeOrRaise<NetworkView>(self).SetViewID(*viewID);
}

int32_t NetworkView_get_group(ScriptingObjectPtr self)
{
    return NativeOrRaise<NetworkView>(self).GetGroup();
}

void NetworkView_set_group(ScriptingObjectPtr self, int32_t group)
{
    NativeOrRaise<NetworkView>(self).SetGroup(group);
}

bool NetworkView_INTERNAL_CALL_SetScope(ScriptingObjectPtr self, const NetworkPlayer* player, bool relevancy)
{
    return NativeOrRaise<NetworkView>(self).SetScope(*player, relevancy);
}

ScriptingObjectPtr NetworkView_INTERNAL_CALL_Find(const NetworkViewID* viewID)
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    // The script gets null both when there is no manager and when the ID belongs to no view.
    return manager != nullptr ? WrapperOf(manager->ViewIDToNetworkView(*viewID)) : nullptr;
}

ScriptingObjectPtr NetworkMessageInfo_NullNetworkView()
{
    return nullptr;
}

// Fetched anew for every call and not stored, so a manager that comes or goes between two calls is
// noticed. The result can be null and has to be checked by the caller.
NetworkManager* Manager()
{
    return GetNetworkManagerPtr();
}

int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, bool useNat)
{
    NetworkManager* manager = Manager();
    // Without a manager this returns an error code and not a neutral value, because the script has
    // to learn that no server was started.
    return manager != nullptr ? manager->InitializeServer(connections, listenPort, useNat) : kNetworkCannotStartPeer;
}

int32_t Network_Internal_InitializeServerDeprecated(int32_t connections, int32_t listenPort)
{
    // The older form without a NAT argument is the same call with NAT switched off.
    return Network_InitializeServer(connections, listenPort, false);
}

ScriptingStringPtr Network_get_incomingPassword()
{
    const NetworkManager* manager = Manager();
    // The password comes as a std::string, which Text doesn't take, so the script string is made
    // here directly from its characters and length.
    const std::string password = manager != nullptr ? manager->GetIncomingPassword() : std::string();
    return ScriptingStringFromUTF8Length(password.c_str(), static_cast<uint32_t>(password.size()));
}

void Network_set_incomingPassword(ScriptingStringPtr password)
{
    if (NetworkManager* manager = Manager())
    {
        const core::string text = ScriptingStringToUTF8(password);
        // An empty text is handed over as null, so for the manager "no password" has one form and
        // not two.
        manager->SetIncomingPassword(text.empty() ? nullptr : text.c_str());
    }
}

int32_t Network_get_logLevel()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

void Network_set_logLevel(int32_t level)
{
    if (NetworkManager* manager = Manager())
        manager->SetDebugLevel(level);
}

int32_t Network_Internal_ConnectToSingleIP(ScriptingStringPtr host, int32_t remotePort, int32_t localPort, ScriptingStringPtr password)
{
    NetworkManager* manager = Manager();
    // The manager is checked before the texts are converted, as without one there is nothing to
    // use them for.
    if (manager == nullptr)
        return kNetworkCannotStartPeer;
    const core::string hostText = ScriptingStringToUTF8(host);
    const core::string passwordText = ScriptingStringToUTF8(password);
    return manager->ConnectToSingleIP(hostText.c_str(), remotePort, localPort, passwordText.c_str());
}

int32_t Network_Internal_ConnectToIPs(ScriptingArrayPtr hosts, int32_t remotePort, int32_t localPort, ScriptingStringPtr password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCannotStartPeer;
    std::vector<std::string> texts;
    // A null array counts as no hosts. The manager is still called, with an empty list, and its
    // result decides what the script sees.
    const int count = hosts != nullptr ? GetScriptingArrayLength(hosts) : 0;
    // The order of the script's array is kept. The texts are copied into std::string, since each
    // converted one is a temporary.
    for (int i = 0; i < count; ++i)
        texts.emplace_back(ScriptingStringToUTF8(GetScriptingArrayElementString(hosts, i)).c_str());
    const core::string passwordText = ScriptingStringToUTF8(password);
    return manager->ConnectToIPs(texts, remotePort, localPort, passwordText.c_str());
}

void Network_Disconnect(int32_t timeout)
{
    if (NetworkManager* manager = Manager())
        manager->Disconnect(timeout, true);
}

void Network_INTERNAL_CALL_CloseConnection(const NetworkPlayer* target, bool notify)
{
    if (NetworkManager* manager = Manager())
        manager->CloseConnection(*target, notify);
}

ScriptingArrayPtr Network_get_connections()
{
    const NetworkManager* manager = Manager();
    // Without a manager the count is 0, so the loop that dereferences it doesn't run and the
    // script gets an empty array instead of null.
    const size_t count = manager != nullptr ? manager->GetPlayers().size() : 0;
    ScriptingClassPtr playerClass = GetScriptingClassFromName(GetCommonScriptingClasses().engineImage, "QueltEngine", "NetworkPlayer");
    // NetworkPlayer elements lie in the array by value, so the element size is that of the struct.
    // An array of objects, such as the host list's, holds pointers instead.
    ScriptingArrayPtr array = NewScriptingArray(playerClass, sizeof(NetworkPlayer), static_cast<uint32_t>(count));
    // The pointer to an element is computed with the same size the array was created with; the two
    // have to change together. What is stored is the player's ID, not its position in the list.
    for (size_t i = 0; i < count; ++i)
        *static_cast<NetworkPlayer*>(GetScriptingArrayElementPtr(array, static_cast<int>(i), sizeof(NetworkPlayer))) =
            manager->GetPlayers()[i].playerID;
    return array;
}

int32_t Network_Internal_GetPlayer()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetPlayerID() : kUndefinedPlayerIndex;
}

// The script's ID is written in both cases: without a manager it becomes the unassigned ID, so it
// doesn't keep what it held before.
void Network_Internal_AllocateViewID(NetworkViewID* viewID)
{
    NetworkManager* manager = Manager();
    *viewID = manager != nullptr ? manager->AllocateViewID() : NetworkViewID::Unassigned();
}

ScriptingObjectPtr Network_INTERNAL_CALL_Instantiate(ScriptingObjectPtr prefab, const Vector3f* position, const Quaternionf* rotation,
    int32_t group)
{
    // The prefab is resolved before the manager is looked at, so a missing prefab is reported even
    // when there is no network.
    Object& source = NativeOrRaise<Object>(prefab);
    NetworkManager* manager = Manager();
    // Null goes back to the script without a manager, and also when the manager has no object to
    // return.
    return manager != nullptr ? WrapperOf(manager->NetworkInstantiate(source, *position, *rotation, group)) : nullptr;
}

void Network_INTERNAL_CALL_Destroy(const NetworkViewID* viewID)
{
    if (NetworkManager* manager = Manager())
        manager->NetworkDestroy(*viewID);
}

void Network_INTERNAL_CALL_DestroyPlayerObjects(const NetworkPlayer* player)
{
    if (NetworkManager* manager = Manager())
        manager->DestroyPlayerObjects(*player);
}

void Network_INTERNAL_CALL_Internal_RemoveRPCs(const NetworkPlayer* player, const NetworkViewID* viewID, uint32_t groupMask)
{
    if (NetworkManager* manager = Manager())
        manager->RemoveRPCs(*player, *viewID, groupMask);
}

bool Network_get_isClient()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr && manager->IsClient();
}

bool Network_get_isServer()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr && manager->IsServer();
}

int32_t Network_get_peerType()
{
    const NetworkManager* manager = Manager();
    // No manager reads as disconnected, so scripts need no separate state for it.
    return manager != nullptr ? manager->GetPeerType() : NetworkManager::kPeerDisconnected;
}

void Network_SetLevelPrefix(int32_t prefix)
{
    if (NetworkManager* manager = Manager())
        manager->SetLevelPrefix(prefix);
}

int32_t Network_INTERNAL_CALL_GetLastPing(const NetworkPlayer* player)
{
    const NetworkManager* manager = Manager();
    // -1 can't be mistaken for a measured ping, which is 0 or more. The kit's peers give the same
    // answer for an address without a connection.
    return manager != nullptr ? manager->GetLastPing(*player) : -1;
}

int32_t Network_INTERNAL_CALL_GetAveragePing(const NetworkPlayer* player)
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetAveragePing(*player) : -1;
}

float Network_get_sendRate()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetSendRate() : 0.0f;
}

void Network_set_sendRate(float rate)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendRate(rate);
}

bool Network_get_isMessageQueueRunning()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr && manager->GetMessageQueueRunning();
}

void Network_set_isMessageQueueRunning(bool running)
{
    if (NetworkManager* manager = Manager())
        manager->SetMessageQueueRunning(running);
}

void Network_INTERNAL_CALL_SetReceivingEnabled(const NetworkPlayer* player, int32_t group, bool enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetReceivingEnabled(*player, group, enabled);
}

void Network_Internal_SetSendingGlobal(int32_t group, bool enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendingEnabled(group, enabled);
}

void Network_INTERNAL_CALL_Internal_SetSendingSpecific(const NetworkPlayer* player, int32_t group, bool enabled)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendingEnabled(*player, group, enabled);
}

// Works without a manager, since the clock belongs to the kit. The count is made a double before
// the division, so 1500 becomes 1.5 and isn't cut to 1.
void Network_Internal_GetTime(double* time)
{
    *time = static_cast<double>(NetKit::GetTime()) / 1000.0;
}

int32_t Network_get_minimumAllocatableViewIDs()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetMinimumAllocatableViewIDs() : 0;
}

void Network_set_minimumAllocatableViewIDs(int32_t count)
{
    if (NetworkManager* manager = Manager())
        manager->SetMinimumAllocatableViewIDs(count);
}

bool Network_HavePublicAddress()
{
    // Asks about this machine's addresses, so it needs neither a manager nor a started peer.
    return HavePublicAddress();
}

int32_t Network_get_maxConnections()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetMaxConnections() : 0;
}

void Network_set_maxConnections(int32_t connections)
{
    if (NetworkManager* manager = Manager())
        manager->SetMaxConnections(connections);
}

bool Network_get_useNat()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr && manager->GetUseNat();
}

void Network_set_useNat(bool useNat)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseNat(useNat);
}

// An address from a script's text; a text that is no address leaves it as it was.
void SetAddressText(NetKit::SystemAddress& address, ScriptingStringPtr text)
{
    // The present port is passed back in, so only the host part changes. The result isn't
    // reported: the setters that use this store the address either way, and after a refused text
    // that is the address they already had.
    const core::string host = ScriptingStringToUTF8(text);
    address.SetFromText(host.c_str(), address.port);
}

ScriptingStringPtr Network_get_natFacilitatorIP()
{
    NetworkManager* manager = Manager();
    return Text(manager != nullptr ? manager->ResolveFacilitatorAddress().ToString(true) : core::string());
}

void Network_set_natFacilitatorIP(ScriptingStringPtr text)
{
    if (NetworkManager* manager = Manager())
    {
        // Read, change, store: the manager takes the address as a whole, so the half that isn't
        // being set has to come from the present one. This reads the address as stored, not the
        // resolved one the getter shows.
        NetKit::SystemAddress address = manager->GetFacilitatorAddress();
        SetAddressText(address, text);
        manager->SetFacilitatorAddress(address);
    }
}

int32_t Network_get_natFacilitatorPort()
{
    NetworkManager* manager = Manager();
    // The port comes from the resolved address too, so it matches the one in the text above.
    return manager != nullptr ? manager->ResolveFacilitatorAddress().port : 0;
}

void Network_set_natFacilitatorPort(int32_t port)
{
    if (NetworkManager* manager = Manager())
    {
        NetKit::SystemAddress address = manager->GetFacilitatorAddress();
        // Only the low 16 bits of the script's integer are kept: 65537 becomes 1. The host part
        // stays as it was read.
        address.port = static_cast<uint16_t>(port);
        manager->SetFacilitatorAddress(address);
    }
}

ScriptingStringPtr Network_get_proxyIP()
{
    const NetworkManager* manager = Manager();
    // Gives the host part alone; the port is read through its own call.
    return Text(manager != nullptr ? manager->GetProxyAddress().ToString(false) : core::string());
}

void Network_set_proxyIP(ScriptingStringPtr text)
{
    if (NetworkManager* manager = Manager())
    {
        // The proxy's port has to be carried over, as SetProxyAddress replaces host and port
        // together.
        NetKit::SystemAddress address = manager->GetProxyAddress();
        SetAddressText(address, text);
        manager->SetProxyAddress(address);
    }
}

int32_t Network_get_proxyPort()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetProxyAddress().port : 0;
}

void Network_set_proxyPort(int32_t port)
{
    if (NetworkManager* manager = Manager())
    {
        // The counterpart of the above: the host is carried over and the port replaced.
        NetKit::SystemAddress address = manager->GetProxyAddress();
        address.port = static_cast<uint16_t>(port);
        manager->SetProxyAddress(address);
    }
}

bool Network_get_useProxy()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr && manager->GetUseProxy();
}

void Network_set_useProxy(bool useProxy)
{
    if (NetworkManager* manager = Manager())
        manager->SetUseProxy(useProxy);
}

ScriptingStringPtr Network_get_proxyPassword()
{
    const NetworkManager* manager = Manager();
    const std::string password = manager != nullptr ? manager->GetProxyPassword() : std::string();
    return ScriptingStringFromUTF8Length(password.c_str(), static_cast<uint32_t>(password.size()));
}

void Network_set_proxyPassword(ScriptingStringPtr password)
{
    // An empty text is passed on as an empty string here, unlike the incoming password, which
    // becomes null. The temporary text lives until the call has returned.
    if (NetworkManager* manager = Manager())
        manager->SetProxyPassword(ScriptingStringToUTF8(password).c_str());
}

int32_t Network_Internal_ConnectToGuid(ScriptingStringPtr guid, ScriptingStringPtr password)
{
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return kNetworkCannotStartPeer;
    // The GUID's decimal text; a text that is no number names no peer anybody has.
    const core::string text = ScriptingStringToUTF8(guid);
    NetKit::KitGuid target;
    // Decimal digits are read up to the first other character: "123abc" gives 123, and an empty
    // text or one without leading digits gives 0. A number too large for 64 bits becomes the
    // largest one.
    target.g = strtoull(text.c_str(), nullptr, 10);
    const core::string passwordText = ScriptingStringToUTF8(password);
    return manager->ConnectToGuid(target, 0, passwordText.c_str());
}

int32_t Network_TestConnection(bool forceTest)
{
    NetworkManager* manager = Manager();
    // The first argument tells this test apart from the NAT one below: false here, true there.
    // Without a manager both return -2.
    return manager != nullptr ? manager->TestConnection(false, forceTest) : -2;
}

int32_t Network_TestConnectionNAT(bool forceTest)
{
    NetworkManager* manager = Manager();
    return manager != nullptr ? manager->TestConnection(true, forceTest) : -2;
}

ScriptingStringPtr Network_get_connectionTesterIP()
{
    const NetworkManager* manager = Manager();
    return Text(manager != nullptr ? manager->GetConnectionTesterAddress().ToString(false) : core::string());
}

void Network_set_connectionTesterIP(ScriptingStringPtr text)
{
    if (NetworkManager* manager = Manager())
    {
        // Keeps the tester's port while the host changes; a text that doesn't parse stores the
        // same address again.
        NetKit::SystemAddress address = manager->GetConnectionTesterAddress();
        SetAddressText(address, text);
        manager->SetConnectionTesterAddress(address);
    }
}

int32_t Network_get_connectionTesterPort()
{
    const NetworkManager* manager = Manager();
    return manager != nullptr ? manager->GetConnectionTesterAddress().port : 0;
}

void Network_set_connectionTesterPort(int32_t port)
{
    if (NetworkManager* manager = Manager())
    {
        // Keeps the tester's host while the port changes, again cut to 16 bits.
        NetKit::SystemAddress address = manager->GetConnectionTesterAddress();
        address.port = static_cast<uint16_t>(port);
        manager->SetConnectionTesterAddress(address);
    }
}

// The core table's networking row finds the family through its seam.
struct NetworkBindingsInstaller
{
    // Runs while the program's static objects are set up, through the one instance declared below.
    // It stores just the function's address; the registration itself happens when the hook is
    // called.
    NetworkBindingsInstaller() { SetNetworkingScriptBindingsHook(&RegisterNetworkBindings); }
} s_NetworkBindingsInstaller;
} // namespace

#include "NetworkBindings.gen.h"
