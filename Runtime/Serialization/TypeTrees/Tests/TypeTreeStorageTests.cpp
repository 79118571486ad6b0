/*
 * Checks how type trees are written and read in their two stored forms. The blob form holds two
 * counts, fixed 24-byte node records and a string buffer; the inline form holds one record after
 * another, nested by child counts. Trees and streams are built in memory, read through ReadAll,
 * and checked for the resulting nodes and for where the read position stops. Much of the file
 * covers refusals: damaged blobs, excessive nesting or child counts, and truncated input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"

namespace
{
// Logged when the inline reader refuses a nesting depth or a child count; input that merely ends
// too early logs nothing.
const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";

// A class with a private type name, a string (array inside) and a fixed field.
void BuildStoredTree(TypeTree& tree)
{
    // Positions matter to the tests below: 2 is the array, 3 and 4 its "size" and "data", and 5
    // the "m_Speed" with version 3.
    BuildTypeTree(tree, {{0, "MyClass", "Base", -1, 0x8000},
                            {1, "string", "m_Name", -1, 0x8000},
                            {2, "Array", "Array", -1, 0x4001, 1},
                            {3, "int", "size", 4},
                            {3, "char", "data", 1},
                            {1, "float", "m_Speed", 4, 0, 0, 3}});
}

// Returns the blob as a plain vector, so tests can cut it, extend it or overwrite bytes.
std::vector<uint8_t> BlobOf(const TypeTree& tree, bool swap)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    WriteTypeTree(tree, output, swap);
    return std::vector<uint8_t>(output.begin(), output.end());
}

// Compares raw bytes, string offsets included, so the names must sit in the same order in both
// buffers. The sizes are asserted first to keep memcmp within both arrays.
void ExpectSameTree(const TypeTree& a, const TypeTree& b)
{
    ASSERT_EQ(a.NodeCount(), b.NodeCount());
    EXPECT_EQ(0, std::memcmp(a.Nodes().data(), b.Nodes().data(), a.NodeCount() * sizeof(TypeTreeNode)));
    ASSERT_EQ(a.StringBuffer().size(), b.StringBuffer().size());
    EXPECT_EQ(0, std::memcmp(a.StringBuffer().data(), b.StringBuffer().data(), a.StringBuffer().size()));
}

// Copies the four bytes instead of casting, since an offset need not be aligned for a 32-bit read.
// The value comes back in the machine's own byte order.
uint32_t LoadWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The stop position is reported after a failed read as well, which lets callers check whether the
// reader moved it.
bool ReadAll(TypeTree& tree, const std::vector<uint8_t>& bytes, int32_t version, bool swap,
    const uint8_t** stop = nullptr)
{
    const uint8_t* position = bytes.data();
    const bool read = ReadTypeTree(tree, position, bytes.data() + bytes.size(), version, swap);
    if (stop != nullptr)
        *stop = position;
    return read;
}
} // namespace

TEST(TypeTreeStorage, TheBlobIsTheNodeListAndStringBufferAfterTheirCounts)
{
    TypeTree tree;
    BuildStoredTree(tree);
    const std::vector<uint8_t> blob = BlobOf(tree, false);
    // Two 4-byte counts, then six records: the strings start at 8 + 144 = 152.
    ASSERT_EQ(blob.size(), 8 + 24 * 6 + tree.StringBuffer().size());
    EXPECT_EQ(LoadWord(blob, 0), 6u);
    EXPECT_EQ(LoadWord(blob, 4), static_cast<uint32_t>(tree.StringBuffer().size()));
    // Record 5: version 3, level 1, array flag 0, "float" at 161 and the private "m_Speed".
    const size_t record = 8 + 24 * 5;
    // The version fills two bytes, low byte first in an unswapped blob on a little-endian machine,
    // so 3 is stored as 3, 0.
    EXPECT_EQ(blob[record], 3);
    EXPECT_EQ(blob[record + 1], 0);
    EXPECT_EQ(blob[record + 2], 1);
    EXPECT_EQ(blob[record + 3], 0);
    EXPECT_EQ(LoadWord(blob, record + 4), 161u | kTypeTreeCommonStringBit);
    // A private name's offset counts from the start of the string buffer, so 152 is added to reach
    // the text.
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.data() + 8 + 24 * 6 + LoadWord(blob, record + 8)), "m_Speed");
    EXPECT_EQ(LoadWord(blob, record + 12), 4u);
}

TEST(TypeTreeStorage, BlobsRoundTripInBothByteOrdersAndSwappingLeavesSingleBytes)
{
    TypeTree tree;
    BuildStoredTree(tree);
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        const std::vector<uint8_t> blob = BlobOf(tree, swap);
        TypeTree back;
        const uint8_t* stop = nullptr;
        ASSERT_TRUE(ReadAll(back, blob, 17, swap, &stop));
        // The reader must end exactly behind the last string byte, neither short nor beyond.
        EXPECT_EQ(stop, blob.data() + blob.size());
        ExpectSameTree(tree, back);
    }
    const std::vector<uint8_t> native = BlobOf(tree, false);
    const std::vector<uint8_t> swapped = BlobOf(tree, true);
    EXPECT_EQ(LoadWord(swapped, 0), __builtin_bswap32(6u));
    // Record 2 is the array node, whose level 2, array flag 1 and meta flags 0x4001 are all
    // nonzero, so a wrong swap would show.
    const size_t record = 8 + 24 * 2;
    EXPECT_EQ(swapped[record + 2], native[record + 2]) << "level";
    EXPECT_EQ(swapped[record + 3], native[record + 3]) << "array flag";
    EXPECT_EQ(LoadWord(swapped, record + 20), __builtin_bswap32(LoadWord(native, record + 20))) << "meta flags";
    // Names are bytes and stay the same in either order.
    EXPECT_EQ(0, std::memcmp(swapped.data() + 8 + 24 * 6, native.data() + 8 + 24 * 6, tree.StringBuffer().size()));
}

TEST(TypeTreeStorage, TheFileVersionPicksTheForm)
{
    TypeTree tree;
    BuildStoredTree(tree);
    const std::vector<uint8_t> blob = BlobOf(tree, false);
    InlineTreeWriter inlineForm;
    inlineForm.version = 9;
    inlineForm.Record("MyClass", "Base", 4, 1);
    inlineForm.Record("int", "m_Value", 4, 0);
    // The choice is not a simple threshold: 10 uses the blob, 11 the inline form, and 12 the blob
    // again. Bytes in the inline form must fail when read as a blob, not give a strange tree.
    for (int32_t version : {10, 12, 17})
    {
        TypeTree back;
        EXPECT_TRUE(ReadAll(back, blob, version, false)) << version;
        EXPECT_FALSE(ReadAll(back, inlineForm.bytes, version, false)) << version;
    }
    for (int32_t version : {9, 11})
    {
        TypeTree back;
        EXPECT_TRUE(ReadAll(back, inlineForm.bytes, version, false)) << version;
        EXPECT_EQ(back.NodeCount(), 2u);
    }
}

TEST(TypeTreeStorage, ABlobMustFitBeforeTheEndAndMayBeFollowedByMore)
{
    TypeTree tree;
    BuildStoredTree(tree);
    std::vector<uint8_t> blob = BlobOf(tree, false);
    {
        // Lacks only the last byte, the NUL that ends the string buffer. The counts still promise
        // it, so the blob no longer fits.
        std::vector<uint8_t> shortBlob(blob.begin(), blob.end() - 1);
        TypeTree back;
        const uint8_t* stop = nullptr;
        EXPECT_FALSE(ReadAll(back, shortBlob, 17, false, &stop));
        EXPECT_EQ(stop, shortBlob.data()) << "the read position stays";
        EXPECT_EQ(back.NodeCount(), 1u) << "the tree stays fresh";
    }
    // A byte that belongs to whatever follows the tree; the reader must stop in front of it.
    blob.push_back(0x77);
    TypeTree back;
    const uint8_t* stop = nullptr;
    EXPECT_TRUE(ReadAll(back, blob, 17, false, &stop));
    EXPECT_EQ(stop, blob.data() + blob.size() - 1);
}

TEST(TypeTreeStorage, BlobsThatBreakTheTreesRulesAreRefusedUntouched)
{
    // Each row damages a valid blob of BuildStoredTree in one place.
    struct Row
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Address of a node record: index 5 gives 8 + 120 = 128. Within a record, byte 2 is the level,
    // 3 the array flag, and the words at 4, 8 and 12 are type name, field name and byte size.
    const auto node = [](std::vector<uint8_t>& blob, size_t index) { return blob.data() + 8 + 24 * index; };
    const auto setWord = [](uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); };
    // A string size of 0xFFFFFFF0 added to the 152 bytes before it would wrap to 136 in 32 bits
    // and seem to fit. Common offset 223 lies one byte into the entry that starts at 222.
    // 0xFFFFFFFE is -2 as a signed size. Raising "data" from level 3 to 2 makes it a sibling of
    // its array, which is left with "size" alone.
    const Row rows[] = {
        {"no nodes", [](std::vector<uint8_t>& b) { b = {0, 0, 0, 0, 0, 0, 0, 0}; }},
        {"a node count whose records cannot fit", [&](std::vector<uint8_t>& b) { setWord(b.data(), 0xFFFFFFFFu); }},
        {"a string size whose bytes cannot fit", [&](std::vector<uint8_t>& b) { setWord(b.data() + 4, 0xFFFFFFF0u); }},
        {"a root below level 0", [&](std::vector<uint8_t>& b) { node(b, 0)[2] = 1; }},
        {"a second root", [&](std::vector<uint8_t>& b) { node(b, 5)[2] = 0; }},
        {"a level that jumps two down", [&](std::vector<uint8_t>& b) { node(b, 1)[2] = 2; }},
        {"a private name past the buffer", [&](std::vector<uint8_t>& b) { setWord(node(b, 0) + 4, 4096); }},
        {"a common name past the block", [&](std::vector<uint8_t>& b) { setWord(node(b, 1) + 8, 0x80000000u | 1094); }},
        {"a common name inside an entry", [&](std::vector<uint8_t>& b) { setWord(node(b, 1) + 8, 0x80000000u | 223); }},
        {"a string buffer without its last NUL", [&](std::vector<uint8_t>& b) { b.back() = 'x'; }},
        {"a byte size below -1", [&](std::vector<uint8_t>& b) { setWord(node(b, 5) + 12, 0xFFFFFFFEu); }},
        {"an array without its data", [&](std::vector<uint8_t>& b) { node(b, 4)[2] = 2; }},
        {"an array whose size is not 4 bytes", [&](std::vector<uint8_t>& b) { setWord(node(b, 3) + 12, 8); }},
        {"an array with a third child", [&](std::vector<uint8_t>& b) { node(b, 1)[3] = 1; }},
        {"a leaf marked as an array", [&](std::vector<uint8_t>& b) { node(b, 5)[3] = 1; }},
    };
    TypeTree tree;
    BuildStoredTree(tree);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new blob for each row, so that one row's damage cannot cause another's refusal.
        std::vector<uint8_t> blob = BlobOf(tree, false);
        row.damage(blob);
        TypeTree back;
        // A marker on the fresh root. Finding it after the failed read shows that the reader did
        // not clear or rebuild the tree.
        back.SetByteOffset(back.Root(), 3);
        const uint8_t* stop = nullptr;
        EXPECT_FALSE(ReadAll(back, blob, 17, false, &stop));
        EXPECT_EQ(stop, blob.data());
        ASSERT_EQ(back.NodeCount(), 1u);
        EXPECT_EQ(back.Root().GetNode().m_ByteSize, -1);
        EXPECT_EQ(back.Root().ByteOffset(), 3);
    }
}

TEST(TypeTreeStorage, TheInlineFormInternsNamesAndSpellsSizedIntegersTheCommonWay)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        InlineTreeWriter writer;
        writer.swap = swap;
        // Arguments are type, name, byte size and child count, then array flag, index, meta flags
        // and version where given. The root announces three children of 4 bytes each, 12 in all.
        writer.Record("MyClass", "Base", 12, 3, 0, 0, 0x8000, 4);
        writer.Record("SInt32", "SInt32", 4, 0);
        writer.Record("UInt32", "m_Flags", 4, 0);
        writer.Record("float", "m_Speed", 4, 0, 0, 3, 0x4000);
        TypeTree tree;
        const uint8_t* stop = nullptr;
        ASSERT_TRUE(ReadAll(tree, writer.bytes, 9, swap, &stop));
        EXPECT_EQ(stop, writer.bytes.data() + writer.bytes.size());
        ASSERT_EQ(tree.NodeCount(), 4u);
        const TypeTreeIterator root = tree.Root();
        EXPECT_STREQ(root.Type(), "MyClass");
        EXPECT_EQ(root.GetNode().m_ByteSize, 12);
        EXPECT_EQ(root.GetNode().m_Version, 4);
        EXPECT_EQ(root.GetNode().m_MetaFlag, 0x8000u);
        EXPECT_EQ(root.GetNode().m_Index, 0);
        const TypeTreeIterator renamed(&tree, 1);
        // The type "SInt32" is replaced by a common entry, and "UInt32" likewise becomes the one
        // at 934. The field that is also named "SInt32" shows that only type names are respelled.
        EXPECT_EQ(renamed.GetNode().m_TypeStrOffset, 222u | kTypeTreeCommonStringBit);
        EXPECT_STREQ(renamed.Name(), "SInt32") << "field names stay as read";
        // No level is passed to Record; the nesting follows from the root's child count.
        EXPECT_EQ(renamed.GetNode().m_Level, 1);
        EXPECT_EQ(TypeTreeIterator(&tree, 2).GetNode().m_TypeStrOffset, 934u | kTypeTreeCommonStringBit);
        EXPECT_EQ(TypeTreeIterator(&tree, 3).GetNode().m_Index, 3);
        EXPECT_EQ(TypeTreeIterator(&tree, 3).GetNode().m_MetaFlag, 0x4000u);
    }
}

TEST(TypeTreeStorage, InlineVersionsTwoAndThreeHaveTheirOwnRecordShapes)
{
    InlineTreeWriter three;
    three.version = 3;
    three.Record("MyClass", "Base", 4, 1);
    three.Record("int", "m_Value", 4, 0);
    TypeTree tree3;
    ASSERT_TRUE(ReadAll(tree3, three.bytes, 3, false));
    // Read as version 3, a node ends up without an index and without meta flags.
    EXPECT_EQ(TypeTreeIterator(&tree3, 1).GetNode().m_Index, -1);
    EXPECT_EQ(TypeTreeIterator(&tree3, 1).GetNode().m_MetaFlag, 0u);

    InlineTreeWriter two;
    two.version = 2;
    two.Record("MyClass", "Base", 4, 1, 0, 0);
    two.Record("int", "m_Value", 4, 0, 0, 1, 0x4000);
    TypeTree tree2;
    ASSERT_TRUE(ReadAll(tree2, two.bytes, 2, false));
    // Version 2 returns the index 1 and the flags 0x4000 just as they were written, so a reader
    // cannot assume that older versions simply hold less.
    EXPECT_EQ(TypeTreeIterator(&tree2, 1).GetNode().m_Index, 1);
    EXPECT_EQ(TypeTreeIterator(&tree2, 1).GetNode().m_MetaFlag, 0x4000u);
}

TEST(TypeTreeStorage, InlineNestingStopsAtFiftyLevelsAndChildCountsAtFiveThousand)
{
    struct Row
    {
        const char* what;
        int depth;
        int32_t rootChildren;
        bool reads;
    };
    // Both limits are tested on either side: 50 and 5000 still read, one more does not.
    const Row rows[] = {
        {"50 levels", 50, 0, true},
        {"51 levels", 51, 0, false},
        {"5000 children", 1, 5000, true},
        {"5001 children", 1, 5001, false},
        {"a negative count", 1, -1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        InlineTreeWriter writer;
        // Builds a chain in which each node announces one child, except the deepest, which
        // announces rootChildren. With depth 1 the deepest node is the root itself.
        for (int level = 0; level < row.depth; ++level)
            writer.Record("Node", "m_Node", -1, level + 1 < row.depth ? 1 : row.rootChildren);
        // Writes up to 5001 leaves, so the row that announces 5001 has all its records present and
        // is refused for the count, not for missing bytes. A negative count writes none.
        for (int32_t child = 0; child < row.rootChildren && child <= 5000; ++child)
            writer.Record("int", "m_Leaf", 4, 0);
        LogCapture capture;
        TypeTree tree;
        EXPECT_EQ(ReadAll(tree, writer.bytes, 9, false), row.reads);
        // The message must appear exactly when the read is refused; a row that reads must not log
        // it.
        EXPECT_EQ(capture.Contains(kHeaderInvalid), !row.reads);
    }
}

TEST(TypeTreeStorage, TruncatedInlineRecordsFailWithoutAMessage)
{
    InlineTreeWriter writer;
    writer.Record("MyClass", "Base", 4, 1);
    writer.Record("int", "m_Value", 4, 0);
    // Cuts at several places in the stream, the last of which removes just the final byte.
    for (size_t cut : {size_t(3), size_t(8), size_t(20), writer.bytes.size() - 1})
    {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes(writer.bytes.begin(), writer.bytes.begin() + cut);
        LogCapture capture;
        TypeTree tree;
        EXPECT_FALSE(ReadAll(tree, bytes, 9, false));
        EXPECT_TRUE(capture.Empty());
    }
}

TEST(TypeTreeStorage, AnInlineArrayWithoutItsChildrenIsRefused)
{
    InlineTreeWriter writer;
    writer.Record("vector", "m_List", -1, 1);
    // Announces one child, and one follows, so the stream is complete. It is refused because an
    // array needs both "size" and "data".
    writer.Record("Array", "Array", -1, 1, 1);
    writer.Record("int", "size", 4, 0);
    TypeTree tree;
    EXPECT_FALSE(ReadAll(tree, writer.bytes, 9, false));
}

TEST(TypeTreeStorage, ATreeWithItsOwnVersionReadsThatVersionsRecords)
{
    InlineTreeWriter writer;
    writer.version = 3;
    // The version goes in front of the first record, and the reader takes it from there instead of
    // from an argument. It has to match writer.version, which shapes the record after it.
    writer.Word(3);
    writer.Record("MyClass", "Base", 4, 0);
    TypeTree tree;
    const uint8_t* position = writer.bytes.data();
    EXPECT_TRUE(ReadTypeTreeWithVersion(tree, position, writer.bytes.data() + writer.bytes.size(), false));
    EXPECT_EQ(position, writer.bytes.data() + writer.bytes.size());
    EXPECT_STREQ(tree.Root().Type(), "MyClass");

    // Adds a node so the tree clearly holds something before the next read.
    tree.AppendNode(0);
    const uint8_t* atEnd = position;
    // Start and end are equal, so not even the version word can be read. The call fails and still
    // empties the tree: one node is left, and the private name from the first read is gone from
    // the buffer.
    EXPECT_FALSE(ReadTypeTreeWithVersion(tree, atEnd, position, false));
    EXPECT_EQ(tree.NodeCount(), 1u);
    EXPECT_TRUE(tree.StringBuffer().empty());
}
