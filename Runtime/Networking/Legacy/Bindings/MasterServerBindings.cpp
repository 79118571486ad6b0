/*
 * Passes script calls on to the master-server client and converts texts, addresses and host
 * records between the two sides. Each call fetches the client pointer anew and keeps no state
 * here; without a client, setters and requests do nothing. A host list is asked for with one call
 * and read later with another, which builds managed objects from whatever the client holds at that
 * moment. Results reach those objects through fields looked up by name.
 */
#include "Runtime/Networking/Legacy/Bindings/MasterServerBindings.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"

namespace
{
ScriptingStringPtr MasterServerText(const std::string& text)
{
    // The length is passed along, so the text isn't measured by looking for a terminating zero.
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

std::string MasterServerTextOf(ScriptingStringPtr text)
{
    // The characters are copied into the std::string before the temporary UTF-8 text goes away.
    // The copy ends at the first zero character.
    return ScriptingStringToUTF8(text).c_str();
}

// Writes one field of a "HostData" by name: the class and this code must agree on every name.
void SetHostField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, void* value)
{
    // A name the class doesn't have is skipped without an error, and that field keeps the value
    // the new object gave it. After renaming a field, check both sides.
    if (ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name))
        SetScriptingFieldValue(object, field, value);
}

void SetHostReferenceField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, ScriptingObjectPtr value)
{
    if (ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name))
        SetScriptingObjectReferenceField(object, field, value);
}

ScriptingArrayPtr AddressArray(const std::vector<std::string>& addresses)
{
    // The elements are references to strings, so the element size is that of a pointer and not of
    // a text.
    ScriptingArrayPtr array =
        NewScriptingArray(GetCommonScriptingClasses().string, sizeof(void*), static_cast<uint32_t>(addresses.size()));
    for (size_t i = 0; i < addresses.size(); ++i)
        SetScriptingArrayElementString(array, static_cast<int>(i), MasterServerText(addresses[i]));
    return array;
}
}

ScriptingStringPtr MasterServer_get_ipAddress()
{
    const MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    // The address is written without its port. The temporary text lives to the end of the full
    // expression, long enough for MasterServerText to copy it.
    return MasterServerText(masterServer != nullptr ? masterServer->GetMasterServerAddress().ToString(false).c_str() : "");
}

void MasterServer_set_ipAddress(ScriptingStringPtr text)
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
    {
        // Starts from the present address so that the port survives a change of host. If the text
        // doesn't parse, the client isn't touched at all.
        NetKit::SystemAddress address = masterServer->GetMasterServerAddress();
        if (address.SetFromText(MasterServerTextOf(text).c_str(), address.port))
            masterServer->SetMasterServerAddress(address);
    }
}

int32_t MasterServer_get_port()
{
    const MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    return masterServer != nullptr ? masterServer->GetPort() : 0;
}

void MasterServer_set_port(int32_t port)
{
    // The cast keeps the low 16 bits: 65536 arrives as 0.
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
        masterServer->SetPort(static_cast<uint16_t>(port));
}

void MasterServer_RequestHostList(ScriptingStringPtr gameType)
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
        masterServer->QueryHostList(MasterServerTextOf(gameType));
}

ScriptingArrayPtr MasterServer_PollHostList()
{
    const MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    // Works on its own copy of the list, and without a client on an empty one, so the script gets
    // an array of length 0 and not null.
    const std::vector<HostData> hosts = masterServer != nullptr ? masterServer->GetHostList() : std::vector<HostData>();
    ScriptingClassPtr klass = GetScriptingClassFromName(GetCommonScriptingClasses().engineImage, "QueltEngine", "HostData");
    ScriptingArrayPtr array = NewScriptingArray(klass, sizeof(void*), static_cast<uint32_t>(hosts.size()));
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        ScriptingObjectPtr entry = NewScriptingObject(klass);
        // The setter takes an untyped pointer and no size, so these locals provide an address and
        // a definite width. Their types have to agree with the script fields they are written to.
        int32_t useNat = host.useNat;
        int32_t players = host.connectedPlayers;
        int32_t limit = host.playerLimit;
        int32_t port = host.port;
        bool passwordProtected = host.passwordProtected;
        SetHostField(entry, klass, "useNat", &useNat);
        // Strings and arrays are managed objects too, but have pointer types of their own here;
        // the casts let one helper store all of them as references.
        SetHostReferenceField(entry, klass, "gameType", reinterpret_cast<ScriptingObjectPtr>(MasterServerText(host.gameType)));
        SetHostReferenceField(entry, klass, "gameName", reinterpret_cast<ScriptingObjectPtr>(MasterServerText(host.gameName)));
        SetHostField(entry, klass, "connectedPlayers", &players);
        SetHostField(entry, klass, "playerLimit", &limit);
        SetHostReferenceField(entry, klass, "ip", reinterpret_cast<ScriptingObjectPtr>(AddressArray(host.ip)));
        SetHostField(entry, klass, "port", &port);
        SetHostField(entry, klass, "passwordProtected", &passwordProtected);
        SetHostReferenceField(entry, klass, "comment", reinterpret_cast<ScriptingObjectPtr>(MasterServerText(host.comment)));
        SetHostReferenceField(entry, klass, "guid", reinterpret_cast<ScriptingObjectPtr>(MasterServerText(host.guid)));
        SetScriptingArrayElementObject(array, static_cast<int>(i), entry);
    }
    return array;
}

void MasterServer_RegisterHost(ScriptingStringPtr gameType, ScriptingStringPtr gameName, ScriptingStringPtr comment)
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
        masterServer->RegisterHost(MasterServerTextOf(gameType), MasterServerTextOf(gameName), MasterServerTextOf(comment));
}

void MasterServer_UnregisterHost()
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
        masterServer->UnregisterHost();
}

void MasterServer_ClearHostList()
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
        masterServer->ClearHostList();
}

int32_t MasterServer_get_updateRate()
{
    const MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    return masterServer != nullptr ? masterServer->GetUpdateRate() : 0;
}

void MasterServer_set_updateRate(int32_t seconds)
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
        masterServer->SetUpdateRate(seconds);
}

bool MasterServer_get_dedicatedServer()
{
    const MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    // The null check comes first and short-circuits, so no client reads as false.
    return masterServer != nullptr && masterServer->GetDedicatedServer();
}

void MasterServer_set_dedicatedServer(bool dedicated)
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
        masterServer->SetDedicatedServer(dedicated);
}
