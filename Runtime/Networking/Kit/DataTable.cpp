#include "Runtime/Networking/Kit/DataTable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Networking/Kit/KitBitStream.h"

namespace NetKit
{
namespace
{
// Texts and byte cells travel under this size: a table answer fits one kit message.
constexpr size_t kMaximumCellBytes = 1u << 20;
// Guards a count read from the stream before anything is allocated for it.
constexpr uint32_t kMaximumColumns = 1024;

bool IsKnownColumnType(uint8_t type)
{
    return type <= kTableBinaryColumn;
}
}

void TableCell::Clear()
{
    isEmpty = true;
    number = 0.0;
    bytes.clear();
}

void TableCell::SetNumber(double value)
{
    Clear();
    isEmpty = false;
    number = value;
}

void TableCell::SetText(const char* text)
{
    Clear();
    isEmpty = false;
    bytes = text != nullptr ? text : "";
}

void TableCell::SetBytes(const void* data, size_t length)
{
    Clear();
    isEmpty = false;
    if (length != 0)
        bytes.assign(static_cast<const char*>(data), length);
}

void WriteTableText(BitStream& stream, const std::string& text, size_t maximumLength)
{
    const size_t length = std::min(text.size(), maximumLength);
    stream.WriteCompressed(static_cast<uint32_t>(length));
    stream.WriteBytes(text.data(), length);
}

bool ReadTableText(BitStream& stream, std::string& text, size_t maximumLength)
{
    const uint32_t start = stream.GetReadOffset();
    uint32_t length = 0;
    if (!stream.ReadCompressed(length) || length > maximumLength || length > stream.GetNumberOfUnreadBits() / 8)
    {
        stream.SetReadOffset(start);
        return false;
    }
    text.resize(length);
    if (length != 0)
        stream.ReadBytes(text.data(), length);
    return true;
}

void WriteTableCell(BitStream& stream, const TableCell& cell, TableColumnType type)
{
    stream.WriteBit(cell.isEmpty);
    if (cell.isEmpty)
        return;
    if (type == kTableNumericColumn)
    {
        uint64_t bits = 0;
        memcpy(&bits, &cell.number, sizeof(bits));
        stream.Write(static_cast<uint32_t>(bits >> 32));
        stream.Write(static_cast<uint32_t>(bits));
        return;
    }
    WriteTableText(stream, cell.bytes, kMaximumCellBytes);
}

bool ReadTableCell(BitStream& stream, TableCell& cell, TableColumnType type)
{
    const uint32_t start = stream.GetReadOffset();
    bool isEmpty = true;
    if (!stream.ReadBit(isEmpty))
        return false;
    cell.Clear();
    if (isEmpty)
        return true;
    cell.isEmpty = false;
    if (type == kTableNumericColumn)
    {
        uint32_t high = 0;
        uint32_t low = 0;
        if (!stream.Read(high) || !stream.Read(low))
        {
            stream.SetReadOffset(start);
            cell.Clear();
            return false;
        }
        const uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
        memcpy(&cell.number, &bits, sizeof(bits));
        return true;
    }
    if (!ReadTableText(stream, cell.bytes, kMaximumCellBytes))
    {
        stream.SetReadOffset(start);
        cell.Clear();
        return false;
    }
    return true;
}

size_t DataTable::AddColumn(const char* name, TableColumnType type)
{
    TableColumn column;
    column.name = name != nullptr ? name : "";
    if (column.name.size() > kMaximumColumnNameLength)
        column.name.resize(kMaximumColumnNameLength);
    column.type = type;
    m_Columns.push_back(column);
    for (TableRow& row : m_Rows)
        row.cells.emplace_back();
    return m_Columns.size() - 1;
}

int DataTable::FindColumn(const char* name) const
{
    for (size_t i = 0; i < m_Columns.size(); ++i)
        if (m_Columns[i].name == name)
            return static_cast<int>(i);
    return -1;
}

TableRow& DataTable::AddRow(uint32_t rowID)
{
    TableRow& row = m_Rows.emplace_back();
    row.rowID = rowID;
    row.cells.resize(m_Columns.size());
    return row;
}

TableRow* DataTable::FindRow(uint32_t rowID)
{
    for (TableRow& row : m_Rows)
        if (row.rowID == rowID)
            return &row;
    return nullptr;
}

bool DataTable::RemoveRow(uint32_t rowID)
{
    const auto found = std::find_if(m_Rows.begin(), m_Rows.end(), [&](const TableRow& row) { return row.rowID == rowID; });
    if (found == m_Rows.end())
        return false;
    m_Rows.erase(found);
    return true;
}

void DataTable::Clear()
{
    m_Columns.clear();
    m_Rows.clear();
}

void DataTable::Serialize(BitStream& stream) const
{
    stream.WriteCompressed(static_cast<uint32_t>(m_Columns.size()));
    for (const TableColumn& column : m_Columns)
    {
        WriteTableText(stream, column.name, kMaximumColumnNameLength);
        stream.Write(static_cast<uint8_t>(column.type));
    }
    stream.WriteCompressed(static_cast<uint32_t>(m_Rows.size()));
    for (const TableRow& row : m_Rows)
    {
        stream.Write(row.rowID);
        for (size_t i = 0; i < m_Columns.size(); ++i)
            WriteTableCell(stream, i < row.cells.size() ? row.cells[i] : TableCell(), m_Columns[i].type);
    }
}

bool DataTable::Deserialize(BitStream& stream)
{
    Clear();
    uint32_t columnCount = 0;
    if (!stream.ReadCompressed(columnCount) || columnCount > kMaximumColumns)
        return false;
    for (uint32_t i = 0; i < columnCount; ++i)
    {
        TableColumn column;
        uint8_t type = 0;
        if (!ReadTableText(stream, column.name, kMaximumColumnNameLength) || !stream.Read(type) || !IsKnownColumnType(type))
        {
            Clear();
            return false;
        }
        column.type = static_cast<TableColumnType>(type);
        m_Columns.push_back(column);
    }
    uint32_t rowCount = 0;
    // Every row takes at least its identifier and one bit per cell: a count beyond what the bytes
    // can hold is refused before any row is made.
    const uint64_t rowBits = 32u + columnCount;
    if (!stream.ReadCompressed(rowCount) || rowCount * rowBits > stream.GetNumberOfUnreadBits())
    {
        Clear();
        return false;
    }
    m_Rows.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        TableRow& row = m_Rows.emplace_back();
        row.cells.resize(columnCount);
        bool read = stream.Read(row.rowID);
        for (uint32_t c = 0; read && c < columnCount; ++c)
            read = ReadTableCell(stream, row.cells[c], m_Columns[c].type);
        if (!read)
        {
            Clear();
            return false;
        }
    }
    return true;
}
}
