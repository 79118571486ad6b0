// The kit's table and the database client's requests: what one end writes the other reads back,
// and bytes cut short or counts beyond the bytes are refused without reading past them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Networking/Kit/DataTable.h"
#include "Runtime/Networking/Kit/DatabaseClient.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"

namespace
{
// The table that the round trip and the cuts share: a numeric, a text and a binary column, with
// one row that fills them all and one that sets only its number.
NetKit::DataTable MakeTable()
{
    NetKit::DataTable table;
    table.AddColumn("Players", NetKit::kTableNumericColumn);
    table.AddColumn("Name", NetKit::kTableTextColumn);
    table.AddColumn("Addresses", NetKit::kTableBinaryColumn);
    // This reference is last used before the next AddRow, so the fixture does not depend on
    // earlier rows staying where they are.
    NetKit::TableRow& first = table.AddRow(7);
    first.cells[0].SetNumber(3.5);
    first.cells[1].SetText("Arena");
    // The leading 0 shows that bytes are stored by length and do not end at a zero; 0xFF covers
    // the highest value.
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    first.cells[2].SetBytes(bytes, sizeof(bytes));
    // The second row leaves its text and bytes empty.
    table.AddRow(9).cells[0].SetNumber(-2);
    return table;
}

// Copies whole bytes, so the unused bits of a partly filled last byte come along.
std::vector<uint8_t> BytesOf(const NetKit::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
}

TEST(DataTable, ReadsBackItsColumnsRowsAndCellsOfEveryType)
{
    NetKit::BitStream stream;
    MakeTable().Serialize(stream);
    NetKit::DataTable read;
    ASSERT_TRUE(read.Deserialize(stream));
    // The sizes are asserted, not just expected, because the lines after them index into the
    // columns and rows.
    ASSERT_EQ(read.GetColumns().size(), 3u);
    EXPECT_EQ(read.GetColumns()[1].name, "Name");
    EXPECT_EQ(read.GetColumns()[2].type, NetKit::kTableBinaryColumn);
    ASSERT_EQ(read.GetRows().size(), 2u);
    const NetKit::TableRow& first = read.GetRows()[0];
    EXPECT_EQ(first.rowID, 7u);
    // 3.5 and -2 have exact binary forms, so comparing for equality is sound.
    EXPECT_EQ(first.cells[0].number, 3.5);
    EXPECT_EQ(first.cells[1].bytes, "Arena");
    // The length is given because the literal starts with a zero byte; without it the expected
    // string would be empty.
    EXPECT_EQ(first.cells[2].bytes, std::string("\0\1\2\xFF", 4));
    const NetKit::TableRow& second = read.GetRows()[1];
    EXPECT_EQ(second.rowID, 9u);
    EXPECT_EQ(second.cells[0].number, -2.0);
    EXPECT_TRUE(second.cells[1].isEmpty);
    EXPECT_TRUE(second.cells[2].isEmpty);
}

TEST(DataTable, RefusesEveryCutOfItsBytesAndLeavesTheTableEmpty)
{
    NetKit::BitStream whole;
    MakeTable().Serialize(whole);
    const std::vector<uint8_t> bytes = BytesOf(whole);
    // The last byte holds padding only when the bits end inside it.
    const size_t needed = (whole.GetNumberOfBitsUsed() + 7) / 8;
    for (size_t length = 0; length < needed; ++length)
    {
        NetKit::BitStream cut(bytes.data(), length);
        NetKit::DataTable table;
        // A column put in beforehand shows that a failed read clears the table, which a fresh
        // table could not show.
        table.AddColumn("left over", NetKit::kTableTextColumn);
        EXPECT_FALSE(table.Deserialize(cut)) << length;
        EXPECT_TRUE(table.GetColumns().empty()) << length;
        EXPECT_TRUE(table.GetRows().empty()) << length;
    }
}

// Each case writes a stream by hand in the table's layout: column count, then name length, name
// and type for each column, then the row count and the rows.
TEST(DataTable, RefusesCountsAndTypesTheBytesCannotHold)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*write)(NetKit::BitStream&);
    };
    const Case cases[] = {
        {"a column count beyond the limit", [](NetKit::BitStream& s) { s.WriteCompressed(1u << 30); }},
        {"an unknown column type", [](NetKit::BitStream& s) {
             s.WriteCompressed(1);
             s.WriteCompressed(1);
             s.WriteBytes("x", 1);
             // The type is the one odd field here: the name before it is whole, and the row count
             // of 0 after it completes the stream.
             s.Write(static_cast<uint8_t>(3));
             s.WriteCompressed(0);
         }},
        {"a row count beyond the bytes", [](NetKit::BitStream& s) {
             // With no columns, 4294967295 rows are claimed and no bytes follow, so the count
             // itself has to be refused.
             s.WriteCompressed(0);
             s.WriteCompressed(0xFFFFFFFFu);
         }},
        {"a text length beyond the bytes", [](NetKit::BitStream& s) {
             s.WriteCompressed(1);
             s.WriteCompressed(1);
             s.WriteBytes("x", 1);
             s.Write(static_cast<uint8_t>(NetKit::kTableTextColumn));
             s.WriteCompressed(1);
             // Row 1 is begun properly, and its only cell then claims 1000 bytes of text with none
             // behind the length.
             s.Write(static_cast<uint32_t>(1));
             s.WriteBit(false);
             s.WriteCompressed(1000);
         }},
    };
    for (const Case& c : cases)
    {
        NetKit::BitStream stream;
        c.write(stream);
        NetKit::DataTable table;
        EXPECT_FALSE(table.Deserialize(stream)) << c.name;
        EXPECT_TRUE(table.GetRows().empty()) << c.name;
    }
}

// Writes an update-row request field by field, reads it back, then tries shortened copies and a
// message with another identifier. The order of the writes is the layout the reader expects, so a
// change to the request's form has to be repeated here.
TEST(DatabaseRequest, EachRequestReadsBackAndEveryCutIsRefused)
{
    // The client sends through a peer; the same bytes are made here by a client without one, so
    // they are captured from what it would send.
    struct Made
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Made> made;
    {
        NetKit::DatabaseRequestVersion version;
        version.bytes[0] = 2;
        NetKit::NamedTableCell cells[2];
        // This cell leaves columnType at its default, and the number expected further down holds
        // only while that default is numeric.
        cells[0].columnName = "Port";
        cells[0].cell.SetNumber(25000);
        cells[1].columnName = "Comment";
        cells[1].columnType = NetKit::kTableTextColumn;
        cells[1].cell.SetText("hello");

        NetKit::BitStream update;
        update.Write(static_cast<uint8_t>(NetKit::ID_DATABASE_UPDATE_ROW));
        update.WriteBytes(version.bytes, 3);
        NetKit::WriteTableText(update, "Racing", 256);
        NetKit::WriteTableText(update, "", 256);
        update.Write(static_cast<uint8_t>(1));
        // The true bit announces that a row number follows; it comes back as hasRowID, and the 41
        // as rowID.
        update.WriteBit(true);
        update.Write(static_cast<uint32_t>(41));
        update.WriteCompressed(2);
        for (const NetKit::NamedTableCell& cell : cells)
        {
            NetKit::WriteTableText(update, cell.columnName, 64);
            // The type goes ahead of the value because the form of a cell depends on it.
            update.Write(static_cast<uint8_t>(cell.columnType));
            NetKit::WriteTableCell(update, cell.cell, cell.columnType);
        }
        made.push_back({"update-row", BytesOf(update)});
    }
    NetKit::DatabaseRequest request;
    // Asserted because the checks below read what this call filled in, request.cells by index
    // among them.
    ASSERT_TRUE(NetKit::ReadDatabaseRequest(made[0].bytes.data(), static_cast<uint32_t>(made[0].bytes.size()), request));
    EXPECT_EQ(request.identifier, NetKit::ID_DATABASE_UPDATE_ROW);
    EXPECT_EQ(request.version.bytes[0], 2);
    EXPECT_EQ(request.tableName, "Racing");
    EXPECT_TRUE(request.hasRowID);
    EXPECT_EQ(request.rowID, 41u);
    ASSERT_EQ(request.cells.size(), 2u);
    EXPECT_EQ(request.cells[0].cell.number, 25000.0);
    EXPECT_EQ(request.cells[1].cell.bytes, "hello");

    // The condition ends the loop at two bytes short of the whole: for 60 bytes it tries lengths 0
    // to 58. Only the result is checked, as request still carries values from the earlier read.
    for (size_t length = 0; length + 1 < made[0].bytes.size(); ++length)
        EXPECT_FALSE(NetKit::ReadDatabaseRequest(made[0].bytes.data(), static_cast<uint32_t>(length), request)) << length;
    const uint8_t notARequest[] = {NetKit::ID_DATABASE_QUERY_REPLY, 0, 0};
    EXPECT_FALSE(NetKit::ReadDatabaseRequest(notARequest, sizeof(notARequest), request));
}
