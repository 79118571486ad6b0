// MasterServer.PollHostList on the real managed runtime: each host-list entry becomes a "HostData"
// whose fields, found by name, hold the entry's values; without a client the list is empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Networking/Kit/DataTable.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/Bindings/NetworkBindings.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The interface is given a sink that drops its notifications; the test looks only at the resulting
// host list.
void IgnoreBindingNotification(const MessageDescriptor&, int32_t, void*)
{
}

// Reads a managed field by copying raw bytes from the object's start plus the field's offset.
// Value must therefore have the size and layout of the managed field: int32_t for an int, bool for
// a one-byte flag, a pointer for a reference. An unknown name records a failure and gives a zeroed
// value instead of reading at a bad offset.
template<class Value>
Value FieldOf(ScriptingObjectPtr object, const char* name)
{
    ScriptingClassPtr klass = GetManagedObjectClass(object);
    ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name);
    EXPECT_NE(field, nullptr) << name;
    Value value{};
    if (field != nullptr)
        memcpy(&value, reinterpret_cast<const char*>(object) + GetScriptingFieldOffset(field), sizeof(Value));
    return value;
}

// A null string gives "<null>", so a field that was never filled cannot pass for an empty string,
// as the check of gameType needs.
std::string TextField(ScriptingObjectPtr object, const char* name)
{
    ScriptingStringPtr text = FieldOf<ScriptingStringPtr>(object, name);
    return text != nullptr ? ScriptingStringToUTF8(text).c_str() : "<null>";
}

// An answer of two rows in the directory's form: its four cells, the eight registered, the GUID.
std::vector<uint8_t> HostListAnswer()
{
    NetKit::DataTable table;
    // The position decides the meaning: cells 0 to 3 are the directory's, 4 to 11 the registered
    // ones from the NAT flag to the comment, and 12 the GUID.
    const NetKit::TableColumnType types[] = {NetKit::kTableTextColumn, NetKit::kTableNumericColumn,
        NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableTextColumn,
        NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableBinaryColumn,
        NetKit::kTableNumericColumn, NetKit::kTableTextColumn, NetKit::kTableTextColumn};
    for (size_t i = 0; i < 13; ++i)
        table.AddColumn(("column " + std::to_string(i)).c_str(), types[i]);
    // This is the only row added, which is why the test expects one host. Its first four cells
    // stay unset.
    NetKit::TableRow& row = table.AddRow(1);
    row.cells[4].SetNumber(1);
    row.cells[5].SetText("Loop track");
    row.cells[6].SetNumber(3);
    row.cells[7].SetNumber(9);
    row.cells[8].SetNumber(1);
    // Addresses are packed in slots of 16 bytes, each ended by NUL. The initializer zeroes the
    // rest of the array, and the copy to offset 16 takes 12 bytes, the 11 characters and their
    // NUL; 32 bytes thus give two addresses.
    char addresses[32] = "10.0.0.2";
    memcpy(addresses + 16, "192.168.1.4", 12);
    row.cells[9].SetBytes(addresses, sizeof(addresses));
    row.cells[10].SetNumber(25000);
    row.cells[11].SetText("night");
    row.cells[12].SetText("1234567890");
    NetKit::BitStream stream;
    // The message identifier has to come before the table, as in a reply that arrives over the
    // network.
    stream.Write(static_cast<uint8_t>(NetKit::ID_DATABASE_QUERY_REPLY));
    table.Serialize(stream);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
}

TEST(MasterServerBindings, PollHostListFillsEveryHostDataFieldAndIsEmptyWithoutAClient)
{
    // The managed runtime must be running before the binding is called, since even the empty
    // answer is a managed array.
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    RegisterNetworkBindings();
    using PollHostList = ScriptingArrayPtr();
    // The binding is found by its registered name and called through a plain function pointer, so
    // the PollHostList type must match the native function's signature.
    PollHostList* poll = FindRegisteredBindingAs<PollHostList>(&RegisterNetworkBindings, "QueltEngine.MasterServer::PollHostList");
    ASSERT_NE(poll, nullptr);
    // The first poll tests the case without a client, so none may be installed at this point.
    ASSERT_EQ(GetMasterServerInterfacePtr(), nullptr);
    EXPECT_EQ(GetScriptingArrayLength(poll()), 0);

    auto* masterServer = static_cast<MasterServerInterface*>(CreateObjectOfType(MasterServerInterface::GetClassTypeRecord()));
    masterServer->SetNotificationSink(&IgnoreBindingNotification, nullptr);
    // The binding takes no argument, so the interface has to be put in the global table for the
    // poll to find it.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerMasterServerInterface, masterServer));
    std::vector<uint8_t> answer = HostListAnswer();
    // The packet only points into the answer vector, which must stay alive and unchanged until
    // ProcessPacket returns. No peer or connection is involved.
    NetKit::Packet packet;
    packet.data = answer.data();
    packet.length = static_cast<uint32_t>(answer.size());
    masterServer->ProcessPacket(packet);
    // Checking the native list first separates a failure to read the packet from a failure to
    // build the managed objects.
    ASSERT_EQ(masterServer->GetHostList().size(), 1u);

    ScriptingArrayPtr hosts = poll();
    ASSERT_EQ(GetScriptingArrayLength(hosts), 1);
    ScriptingObjectPtr host = GetScriptingArrayElementObject(hosts, 0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(FieldOf<int32_t>(host, "useNat"), 1);
    EXPECT_EQ(TextField(host, "gameName"), "Loop track");
    EXPECT_EQ(TextField(host, "gameType"), "");
    EXPECT_EQ(FieldOf<int32_t>(host, "connectedPlayers"), 3);
    EXPECT_EQ(FieldOf<int32_t>(host, "playerLimit"), 9);
    EXPECT_EQ(FieldOf<int32_t>(host, "port"), 25000);
    EXPECT_TRUE(FieldOf<bool>(host, "passwordProtected"));
    EXPECT_EQ(TextField(host, "comment"), "night");
    EXPECT_EQ(TextField(host, "guid"), "1234567890");
    ScriptingArrayPtr ip = FieldOf<ScriptingArrayPtr>(host, "ip");
    ASSERT_NE(ip, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(ip), 2);
    EXPECT_EQ(std::string(ScriptingStringToUTF8(GetScriptingArrayElementString(ip, 0)).c_str()), "10.0.0.2");
    EXPECT_EQ(std::string(ScriptingStringToUTF8(GetScriptingArrayElementString(ip, 1)).c_str()), "192.168.1.4");

    // The table entry is cleared before the object is destroyed, so the global table never points
    // to a dead interface.
    SetGlobalManagerByIndex(kGlobalManagerMasterServerInterface, nullptr);
    DestroyObjectInstance(masterServer);
}
