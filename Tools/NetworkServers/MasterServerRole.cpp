#include "Tools/NetworkServers/MasterServerRole.h"

#include <chrono>

#include "Runtime/Networking/Kit/DatabaseClient.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"

namespace
{
uint64_t OwnerKey(const NetKit::SystemAddress& address)
{
    return (static_cast<uint64_t>(address.binaryAddress) << 16) | address.port;
}

double MasterServerClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The directory's own leading cells: who registered the row and when it changed.
const char* const kDirectoryColumns[MasterServerRole::kDirectoryCellCount] = {
    "Registrant address", "Registrant port", "Last update", "Row identifier"};
const NetKit::TableColumnType kDirectoryColumnTypes[MasterServerRole::kDirectoryCellCount] = {
    NetKit::kTableTextColumn, NetKit::kTableNumericColumn, NetKit::kTableNumericColumn, NetKit::kTableNumericColumn};
constexpr const char* kGuidColumn = "GUID";
}

MasterServerRole::MasterServerRole() : MasterServerRole(std::make_unique<NetKit::EnetPeer>())
{
}

MasterServerRole::MasterServerRole(std::unique_ptr<NetKit::Peer> peer) : m_Peer(std::move(peer)), m_StartTime(MasterServerClockSeconds())
{
}

MasterServerRole::~MasterServerRole()
{
    Stop();
}

bool MasterServerRole::Start(uint16_t port, uint16_t maximumConnections)
{
    if (!m_Peer->Startup(maximumConnections, port, "127.0.0.1"))
        return false;
    m_Peer->SetMaximumIncomingConnections(maximumConnections);
    return true;
}

void MasterServerRole::Stop()
{
    if (m_Peer != nullptr && m_Peer->IsActive())
        m_Peer->Shutdown(100);
    m_Tables.clear();
    m_Owners.clear();
}

uint16_t MasterServerRole::GetPort() const
{
    return m_Peer->GetInternalID().port;
}

const NetKit::DataTable* MasterServerRole::FindTable(const char* gameType) const
{
    const auto found = m_Tables.find(gameType);
    return found != m_Tables.end() ? &found->second : nullptr;
}

void MasterServerRole::Update()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

void MasterServerRole::HandlePacket(const NetKit::Packet& packet)
{
    if (packet.length == 0)
        return;
    switch (packet.data[0])
    {
        case NetKit::ID_NEW_INCOMING_CONNECTION:
            LogPeer(packet.systemAddress, "connected");
            return;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_LOST:
            LogPeer(packet.systemAddress, "left");
            DropRowsOf(packet.systemAddress);
            return;
        case NetKit::ID_DATABASE_UPDATE_ROW:
        case NetKit::ID_DATABASE_QUERY_REQUEST:
        case NetKit::ID_DATABASE_REMOVE_ROW:
            break;
        default:
            return;
    }
    NetKit::DatabaseRequest request;
    if (!NetKit::ReadDatabaseRequest(packet.data, packet.length, request))
        return;
    if (request.identifier == NetKit::ID_DATABASE_UPDATE_ROW)
    {
        LogPeer(packet.systemAddress, "registered a '" + request.tableName + "' host");
        UpdateRow(request, packet);
    }
    else if (request.identifier == NetKit::ID_DATABASE_QUERY_REQUEST)
    {
        LogPeer(packet.systemAddress, "asked for the '" + request.tableName + "' hosts");
        AnswerQuery(request, packet);
    }
    else
    {
        LogPeer(packet.systemAddress, "removed its '" + request.tableName + "' host");
        RemoveRow(request, packet);
    }
}

void MasterServerRole::LogPeer(const NetKit::SystemAddress& peer, const std::string& what) const
{
    if (m_PeerLog)
        m_PeerLog("peer " + std::string(peer.ToString().c_str()) + " " + what);
}

bool MasterServerRole::Owns(const NetKit::SystemAddress& owner, const std::string& gameType, uint32_t rowID) const
{
    const auto range = m_Owners.equal_range(OwnerKey(owner));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.gameType == gameType && it->second.rowID == rowID)
            return true;
    return false;
}

void MasterServerRole::UpdateRow(const NetKit::DatabaseRequest& request, const NetKit::Packet& packet)
{
    ++m_UpdateCount;
    NetKit::DataTable& table = m_Tables[request.tableName];
    if (table.GetColumns().empty())
    {
        // The first registration of a game type fixes its columns: the directory's, the
        // registered ones in the order they came, the GUID last.
        for (size_t i = 0; i < kDirectoryCellCount; ++i)
            table.AddColumn(kDirectoryColumns[i], kDirectoryColumnTypes[i]);
        for (const NetKit::NamedTableCell& cell : request.cells)
            table.AddColumn(cell.columnName.c_str(), cell.columnType);
        table.AddColumn(kGuidColumn, NetKit::kTableTextColumn);
    }

    // One row per server and game type: a registration without the identifier replaces the row
    // the sender already has.
    NetKit::TableRow* row = nullptr;
    if (request.hasRowID && Owns(packet.systemAddress, request.tableName, request.rowID))
        row = table.FindRow(request.rowID);
    const auto owned = m_Owners.equal_range(OwnerKey(packet.systemAddress));
    for (auto it = owned.first; row == nullptr && !request.hasRowID && it != owned.second; ++it)
        if (it->second.gameType == request.tableName)
            row = table.FindRow(it->second.rowID);
    if (row == nullptr)
    {
        const uint32_t rowID = m_NextRowID++;
        row = &table.AddRow(rowID);
        m_Owners.emplace(OwnerKey(packet.systemAddress), OwnedRow{request.tableName, rowID});
    }

    row->cells[0].SetText(packet.systemAddress.ToString(false).c_str());
    row->cells[1].SetNumber(packet.systemAddress.port);
    row->cells[2].SetNumber(MasterServerClockSeconds() - m_StartTime);
    row->cells[3].SetNumber(row->rowID);
    for (const NetKit::NamedTableCell& cell : request.cells)
    {
        // A cell of a column the table does not have, or of another type, is not kept.
        const int column = table.FindColumn(cell.columnName.c_str());
        if (column >= static_cast<int>(kDirectoryCellCount) && table.GetColumns()[column].type == cell.columnType &&
            table.GetColumns()[column].name != kGuidColumn)
            row->cells[column] = cell.cell;
    }
    row->cells[table.FindColumn(kGuidColumn)].SetText(packet.guid.ToString().c_str());

    NetKit::BitStream answer;
    answer.Write(kMsgRowIdentifier);
    answer.Write(row->rowID);
    m_Peer->Send(answer, NetKit::MEDIUM_PRIORITY, NetKit::RELIABLE_ORDERED, 0, packet.systemAddress, false);
}

void MasterServerRole::AnswerQuery(const NetKit::DatabaseRequest& request, const NetKit::Packet& packet)
{
    NetKit::BitStream answer;
    const NetKit::DataTable* table = FindTable(request.tableName.c_str());
    if (table == nullptr)
    {
        answer.Write(static_cast<uint8_t>(NetKit::ID_DATABASE_UNKNOWN_TABLE));
    }
    else
    {
        answer.Write(static_cast<uint8_t>(NetKit::ID_DATABASE_QUERY_REPLY));
        table->Serialize(answer);
    }
    m_Peer->Send(answer, NetKit::MEDIUM_PRIORITY, NetKit::RELIABLE_ORDERED, 0, packet.systemAddress, false);
}

void MasterServerRole::RemoveRow(const NetKit::DatabaseRequest& request, const NetKit::Packet& packet)
{
    const auto table = m_Tables.find(request.tableName);
    if (table == m_Tables.end() || !Owns(packet.systemAddress, request.tableName, request.rowID))
        return;
    table->second.RemoveRow(request.rowID);
    const auto range = m_Owners.equal_range(OwnerKey(packet.systemAddress));
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second.gameType == request.tableName && it->second.rowID == request.rowID)
        {
            m_Owners.erase(it);
            break;
        }
    }
}

void MasterServerRole::DropRowsOf(const NetKit::SystemAddress& owner)
{
    const auto range = m_Owners.equal_range(OwnerKey(owner));
    for (auto it = range.first; it != range.second; ++it)
    {
        const auto table = m_Tables.find(it->second.gameType);
        if (table != m_Tables.end())
            table->second.RemoveRow(it->second.rowID);
    }
    m_Owners.erase(range.first, range.second);
}

bool MasterServerRole::SendRedirect(const NetKit::SystemAddress& target, const NetKit::SystemAddress& masterServer,
    const NetKit::SystemAddress& facilitator)
{
    NetKit::BitStream message;
    message.Write(kMsgRedirect);
    NetKit::WriteSystemAddress(message, masterServer);
    NetKit::WriteSystemAddress(message, facilitator);
    return m_Peer->Send(message, NetKit::MEDIUM_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
}

bool MasterServerRole::SendText(const NetKit::SystemAddress& target, const char* text)
{
    const std::string body = text != nullptr ? text : "";
    NetKit::BitStream message;
    message.Write(kMsgText);
    message.Write(static_cast<int32_t>(body.size()));
    message.WriteBytes(body.data(), body.size());
    return m_Peer->Send(message, NetKit::MEDIUM_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
}

bool MasterServerRole::SendBytes(const NetKit::SystemAddress& target, const uint8_t* data, uint32_t length)
{
    return m_Peer->Send(data, length, NetKit::MEDIUM_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
}
