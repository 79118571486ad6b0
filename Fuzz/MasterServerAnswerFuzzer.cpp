// The master-server client reads the directory's answers from the network: any bytes after an
// answer identifier (the table answers 78 to 80, the row identifier 200, the redirect 201, the text
// 202, and the kit's connection results) are read or refused with a message. Every host list
// holds valid entries only (a port, and each address entry of 1 to 16 characters), nothing reads past the packet, and the client leaves no
// "Network" memory.
//
// Input: [identifier] [payload]. Run with QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its
// seeds there: each answer as the project's master server sends it.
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
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
void IgnoreMasterServerNotification(const MessageDescriptor&, int32_t, void*)
{
}

void Initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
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
