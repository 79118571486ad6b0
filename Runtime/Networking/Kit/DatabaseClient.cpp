#include "Runtime/Networking/Kit/DatabaseClient.h"

#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"

namespace NetKit
{
namespace
{
void WriteVersion(BitStream& stream, const DatabaseRequestVersion& version)
{
    stream.WriteBytes(version.bytes, sizeof(version.bytes));
}

std::string TextOf(const char* text)
{
    return text != nullptr ? text : "";
}
}

bool DatabaseClient::SendRequest(const BitStream& stream, const SystemAddress& target, bool broadcast)
{
    if (m_Peer == nullptr)
        return false;
    return m_Peer->Send(stream, MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, target, broadcast);
}

bool DatabaseClient::UpdateRow(const DatabaseRequestVersion& version, const char* tableName, const char* updatePassword,
    uint8_t rowUpdateMode, bool hasRowID, uint32_t rowID, const NamedTableCell* cells, uint32_t cellCount,
    const SystemAddress& target, bool broadcast)
{
    if (cellCount > kMaximumCells)
        return false;
    BitStream stream;
    stream.Write(static_cast<uint8_t>(ID_DATABASE_UPDATE_ROW));
    WriteVersion(stream, version);
    WriteTableText(stream, TextOf(tableName), kMaximumTextLength);
    WriteTableText(stream, TextOf(updatePassword), kMaximumTextLength);
    stream.Write(rowUpdateMode);
    stream.WriteBit(hasRowID);
    if (hasRowID)
        stream.Write(rowID);
    stream.WriteCompressed(cellCount);
    for (uint32_t i = 0; i < cellCount; ++i)
    {
        WriteTableText(stream, cells[i].columnName, DataTable::kMaximumColumnNameLength);
        stream.Write(static_cast<uint8_t>(cells[i].columnType));
        WriteTableCell(stream, cells[i].cell, cells[i].columnType);
    }
    return SendRequest(stream, target, broadcast);
}

bool DatabaseClient::QueryTable(const DatabaseRequestVersion& version, const char* tableName, const char* queryPassword,
    const SystemAddress& target, bool broadcast)
{
    BitStream stream;
    stream.Write(static_cast<uint8_t>(ID_DATABASE_QUERY_REQUEST));
    WriteVersion(stream, version);
    WriteTableText(stream, TextOf(tableName), kMaximumTextLength);
    WriteTableText(stream, TextOf(queryPassword), kMaximumTextLength);
    return SendRequest(stream, target, broadcast);
}

bool DatabaseClient::RemoveRow(const char* tableName, const char* removePassword, uint32_t rowID,
    const SystemAddress& target, bool broadcast)
{
    BitStream stream;
    stream.Write(static_cast<uint8_t>(ID_DATABASE_REMOVE_ROW));
    WriteTableText(stream, TextOf(tableName), kMaximumTextLength);
    WriteTableText(stream, TextOf(removePassword), kMaximumTextLength);
    stream.Write(rowID);
    return SendRequest(stream, target, broadcast);
}

bool ReadDatabaseRequest(const uint8_t* data, uint32_t length, DatabaseRequest& request)
{
    request = DatabaseRequest();
    BitStream stream;
    stream.ReadInPlace(data, length);
    if (!stream.Read(request.identifier))
        return false;
    const size_t textLimit = DatabaseClient::kMaximumTextLength;
    switch (request.identifier)
    {
        case ID_DATABASE_QUERY_REQUEST:
            return stream.ReadBytes(request.version.bytes, sizeof(request.version.bytes)) &&
                ReadTableText(stream, request.tableName, textLimit) && ReadTableText(stream, request.password, textLimit);
        case ID_DATABASE_REMOVE_ROW:
            request.hasRowID = true;
            return ReadTableText(stream, request.tableName, textLimit) && ReadTableText(stream, request.password, textLimit) &&
                stream.Read(request.rowID);
        case ID_DATABASE_UPDATE_ROW:
        {
            uint32_t cellCount = 0;
            if (!stream.ReadBytes(request.version.bytes, sizeof(request.version.bytes)) ||
                !ReadTableText(stream, request.tableName, textLimit) || !ReadTableText(stream, request.password, textLimit) ||
                !stream.Read(request.rowUpdateMode) || !stream.ReadBit(request.hasRowID) ||
                (request.hasRowID && !stream.Read(request.rowID)) || !stream.ReadCompressed(cellCount) ||
                cellCount > DatabaseClient::kMaximumCells)
                return false;
            request.cells.resize(cellCount);
            for (NamedTableCell& cell : request.cells)
            {
                uint8_t type = 0;
                if (!ReadTableText(stream, cell.columnName, DataTable::kMaximumColumnNameLength) || !stream.Read(type) ||
                    type > kTableBinaryColumn)
                    return false;
                cell.columnType = static_cast<TableColumnType>(type);
                if (!ReadTableCell(stream, cell.cell, cell.columnType))
                    return false;
            }
            return true;
        }
        default:
            return false;
    }
}
}
