// The internal calls of the networking values and the serialization stream. Without a network
// manager every query answers neutrally (empty texts, port 0, player -1). A BitStream wrapper
// points at the engine stream only while a script serializes with it: any other use raises the
// null-reference exception "CHECK_PTR".
#include "Runtime/Networking/Legacy/Bindings/NetworkBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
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
#include "Runtime/Networking/Legacy/NetworkViewID.h"

namespace
{
ScriptingStringPtr Text(const core::string& text)
{
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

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
    return Text(record != nullptr ? core::string(record->guidText.c_str()) : core::string("0"));
}

ScriptingStringPtr NetworkPlayer_Internal_GetExternalIP()
{
    const NetKit::SystemAddress address = ExternalAddress();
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
    bool flag = *value != 0;
    stream.Serialize(flag);
    *value = flag ? 1 : 0;
}

void BitStream_Serializec(ScriptingObjectPtr self, uint16_t* value)
{
    // The variable's first byte travels.
    ::BitStream& stream = StreamOrRaise(self);
    char byte = static_cast<char>(*value & 0xFF);
    stream.Serialize(byte);
    *value = static_cast<uint16_t>((*value & 0xFF00) | static_cast<uint8_t>(byte));
}

void BitStream_Serializes(ScriptingObjectPtr self, int16_t* value)
{
    StreamOrRaise(self).Serialize(*value);
}

void BitStream_Serializei(ScriptingObjectPtr self, int32_t* value)
{
    StreamOrRaise(self).Serialize(*value);
}

void BitStream_Serializef(ScriptingObjectPtr self, float* value, float maximumDelta)
{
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
    if (stream.IsWriting())
    {
        core::string text = ScriptingStringToUTF8(*value);
        stream.Serialize(text);
        return;
    }
    core::string text;
    stream.Serialize(text);
    SetScriptingReferenceAt(value, reinterpret_cast<ScriptingObjectPtr>(Text(text)));
}

// The core table's networking row finds the family through its seam.
struct NetworkBindingsInstaller
{
    NetworkBindingsInstaller() { SetNetworkingScriptBindingsHook(&RegisterNetworkBindings); }
} s_NetworkBindingsInstaller;
} // namespace

#include "NetworkBindings.gen.h"
