#pragma once
// The kit's table: named, typed columns and rows of cells, each row under a 32-bit identifier, with
// one serialised form that both ends of a directory read and write. A cell is empty or holds a
// number, a text or bytes of its column's type. Any thread, one at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NetKit
{
class BitStream;

enum TableColumnType : uint8_t
{
    kTableNumericColumn = 0,
    kTableTextColumn = 1,
    kTableBinaryColumn = 2,
};

struct TableCell
{
    bool isEmpty = true;
    double number = 0.0;
    /// A text or the bytes of a binary cell.
    std::string bytes;

    void Clear();
    void SetNumber(double value);
    void SetText(const char* text);
    void SetBytes(const void* data, size_t length);
};

/// A cell with its column, as a row update names it.
struct NamedTableCell
{
    std::string columnName;
    TableColumnType columnType = kTableNumericColumn;
    TableCell cell;
};

struct TableColumn
{
    std::string name;
    TableColumnType type = kTableNumericColumn;
};

struct TableRow
{
    uint32_t rowID = 0;
    /// One per column, in column order.
    std::vector<TableCell> cells;
};

class DataTable
{
public:
    /// Column names travel cut to this many bytes.
    static constexpr size_t kMaximumColumnNameLength = 64;

    /// The index of the new column; its cell is added empty to every row.
    size_t AddColumn(const char* name, TableColumnType type);
    /// The index of the column, or -1.
    int FindColumn(const char* name) const;
    /// A row of empty cells.
    TableRow& AddRow(uint32_t rowID);
    TableRow* FindRow(uint32_t rowID);
    bool RemoveRow(uint32_t rowID);
    void Clear();

    const std::vector<TableColumn>& GetColumns() const { return m_Columns; }
    const std::vector<TableRow>& GetRows() const { return m_Rows; }

    void Serialize(BitStream& stream) const;
    /// Replaces the table with the one the stream holds; false (the table empty) when the bytes
    /// do not hold a whole table of known column types.
    bool Deserialize(BitStream& stream);

private:
    std::vector<TableColumn> m_Columns;
    std::vector<TableRow> m_Rows;
};

/// The cell forms both the table and a row update use: an empty bit, then the value of the type.
void WriteTableCell(BitStream& stream, const TableCell& cell, TableColumnType type);
bool ReadTableCell(BitStream& stream, TableCell& cell, TableColumnType type);
/// A length-prefixed text of at most `maximumLength` bytes; a longer one is refused when read.
void WriteTableText(BitStream& stream, const std::string& text, size_t maximumLength);
bool ReadTableText(BitStream& stream, std::string& text, size_t maximumLength);
}
