/*
 * Runs the transfer that builds a type tree from an object's Transfer method, then checks the
 * nodes it leaves behind. Small structures declare their fields through a templated Transfer.
 * BuildTreeOf runs them through Init and TransferRoot, and Find reaches single nodes by path. Two
 * tests skip the structures and drive BeginField, Align and EndField by hand, to control flags and
 * addresses directly. The last test writes a built tree in the blob and the inline form and reads
 * both back.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/TypelessDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/TestReference.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"

namespace
{
// Two 4-byte fields make a tree of three nodes whose root has the fixed size 8. Used as a field
// type, it shows a nested structure that stays fixed in size.
struct BuildIntFloat
{
    int32_t m_Count = 0;
    float m_Speed = 0;

    static const char* GetTypeString() { return "BuildIntFloat"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Speed, "m_Speed");
    }
};

// A version-2 structure with every shape a field list makes.
struct BuildEveryShape
{
    bool m_Enabled = false;
    std::vector<float> m_Values;
    core::string m_Name;
    BuildIntFloat m_Inner;
    TestReference m_Target;
    dynamic_array<uint8_t> m_Blob;
    StreamingInfo m_Stream;
    std::map<int32_t, core::string> m_Table;

    static const char* GetTypeString() { return "BuildEveryShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Called before the first field, so the version lands on the structure's own node. The
        // nested m_Inner sets none and reads back as 1.
        transfer.SetVersion(2);
        transfer.Transfer(m_Enabled, "m_Enabled");
        // Marks the field just finished: m_Enabled gets 0x4000, while the enclosing root shows
        // 0x8000.
        transfer.Align();
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_Target, "m_Target");
        // Gives a node that is itself the array, with "size" and "data" directly below. A vector
        // or string has an extra "Array" node in between, which is why the paths in the table
        // differ.
        TransferTypelessByteArray(transfer, m_Blob, "m_Blob");
        transfer.TransferStreamingInfo("m_Stream", m_Stream);
        transfer.Transfer(m_Table, "m_Table");
    }
};

// A structure field flagged as unindexed between two plain ones, so that the index of m_After
// tells whether the hidden nodes were counted.
struct Flagged
{
    int32_t m_Before = 0;
    BuildIntFloat m_Hidden;
    int32_t m_After = 0;

    static const char* GetTypeString() { return "Flagged"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Before, "m_Before");
        transfer.Transfer(m_Hidden, "m_Hidden", kTransferMetaNoIndex);
        transfer.Transfer(m_After, "m_After");
    }
};

template<class T>
void BuildTreeOf(T& object, TypeTree& tree, uint32_t options = 0)
{
    TypeTreeBuildTransfer transfer;
    // The object's address and size form the range from which byte offsets are worked out, so the
    // tree must be built from the real object and not from a copy.
    transfer.Init(&tree, options, &object, static_cast<int32_t>(sizeof(T)));
    transfer.TransferRoot(object, T::GetTypeString());
    EXPECT_TRUE(transfer.GetCurrentNode().IsNull()) << "a balanced run ends with no current node";
}

// The node reached by a dotted path of field names from the root ("" names the root).
TypeTreeIterator Find(const TypeTree& tree, const char* path)
{
    // The lookup itself answers null for an empty path, so the root needs its own case here.
    return *path == '\0' ? tree.Root() : FindTypeTreeNodeByPath(tree.Root(), path);
}

// What one node must hold. A byteSize of -1 stands for a variable size, as in any node that has a
// string or array below it.
struct ExpectedNode
{
    const char* path;
    const char* type;
    int32_t byteSize;
    uint32_t metaFlag;
    uint8_t isArray;
};
} // namespace

TEST(TypeTreeBuildTransfer, FixedFieldsGiveSizesIndicesAndByteOffsets)
{
    BuildIntFloat object;
    TypeTree tree;
    BuildTreeOf(object, tree);
    ASSERT_EQ(tree.NodeCount(), 3u);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "BuildIntFloat");
    EXPECT_EQ(tree.Root().GetNode().m_ByteSize, 8);
    // In node order: the root at 0, then the two fields where the compiler placed them.
    const int32_t offsets[] = {0, static_cast<int32_t>(offsetof(BuildIntFloat, m_Count)),
        static_cast<int32_t>(offsetof(BuildIntFloat, m_Speed))};
    for (uint64_t position = 0; position < 3; ++position)
    {
        const TypeTreeIterator node(&tree, position);
        EXPECT_EQ(node.GetNode().m_Index, static_cast<int32_t>(position));
        EXPECT_EQ(node.ByteOffset(), offsets[position]);
    }
    EXPECT_STREQ(TypeTreeIterator(&tree, 2).Type(), "float");
    EXPECT_EQ(TypeTreeIterator(&tree, 2).GetNode().m_ByteSize, 4);
}

TEST(TypeTreeBuildTransfer, EveryShapeOfAFieldListHasItsNodes)
{
    BuildEveryShape object;
    TypeTree tree;
    BuildTreeOf(object, tree);
    // Flags differ by direction. The characters of m_Name take 0x1 from their Array node's 0x4001
    // but not its 0x4000, and the nodes above such an array show 0x8000. Sizes add up from the
    // children: m_Target is 4 + 8 = 12, and m_Inner is 4 + 4 = 8. One variable child makes the
    // parent -1.
    const ExpectedNode rows[] = {
        {"", "BuildEveryShape", -1, 0x8000, 0},
        {"m_Enabled", "bool", 1, 0x4000, 0},
        {"m_Values", "vector", -1, 0x8000, 0},
        {"m_Values.Array", "Array", -1, 0x4000, 1},
        {"m_Values.Array.size", "int", 4, 0, 0},
        {"m_Values.Array.data", "float", 4, 0, 0},
        {"m_Name", "string", -1, 0x8000, 0},
        {"m_Name.Array", "Array", -1, 0x4001, 1},
        {"m_Name.Array.data", "char", 1, 0x1, 0},
        {"m_Inner", "BuildIntFloat", 8, 0, 0},
        {"m_Inner.m_Speed", "float", 4, 0, 0},
        {"m_Target", "PPtr<TestObject>", 12, 0, 0},
        {"m_Target.m_FileID", "int", 4, 0x1, 0},
        {"m_Target.m_PathID", "SInt64", 8, 0x1, 0},
        {"m_Blob", "TypelessData", -1, 0x4000, 1},
        {"m_Blob.size", "int", 4, 0, 0},
        {"m_Blob.data", "UInt8", 1, 0, 0},
        {"m_Stream", "StreamingInfo", -1, 0x8000, 0},
        {"m_Stream.offset", "unsigned int", 4, 0, 0},
        {"m_Stream.size", "unsigned int", 4, 0, 0},
        {"m_Stream.path", "string", -1, 0x8000, 0},
        {"m_Stream.path.Array", "Array", -1, 0x4001, 1},
        {"m_Table", "map", -1, 0x8000, 0},
        {"m_Table.Array.data", "pair", -1, 0x8000, 0},
        {"m_Table.Array.data.first", "int", 4, 0, 0},
        {"m_Table.Array.data.second", "string", -1, 0x8000, 0},
    };
    for (const ExpectedNode& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = Find(tree, row.path);
        // Must stop the test here, as the checks below read through the iterator.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ(node.GetNode().m_ByteSize, row.byteSize);
        EXPECT_EQ(node.GetNode().m_MetaFlag, row.metaFlag);
        EXPECT_EQ(node.GetNode().m_IsArray, row.isArray);
    }
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(Find(tree, "m_Inner").GetNode().m_Version, 1);
    // Indices number the fields in opening order.
    for (uint64_t position = 0; position < tree.NodeCount(); ++position)
        EXPECT_EQ(TypeTreeIterator(&tree, position).GetNode().m_Index, static_cast<int32_t>(position));
    // Expected offsets are measured on the live object, since offsetof is guaranteed only for
    // standard-layout types and this structure holds library containers.
    const uint8_t* start = reinterpret_cast<const uint8_t*>(&object);
    EXPECT_EQ(Find(tree, "m_Inner.m_Speed").ByteOffset(),
        static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&object.m_Inner.m_Speed) - start));
    EXPECT_EQ(Find(tree, "m_Values.Array.data").ByteOffset(), -1) << "the described element is not in the object";
    // The path string is a member of the object, so it has an offset even though its characters
    // lie below an array.
    EXPECT_EQ(Find(tree, "m_Stream.path").ByteOffset(),
        static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&object.m_Stream.path) - start));
}

TEST(TypeTreeBuildTransfer, UnindexedFieldsAndTheirChildrenGetNoIndexOnlyUnderTheOption)
{
    Flagged object;
    TypeTree skipped;
    // With the option the count runs root 0, m_Before 1, m_After 2. The hidden structure and its
    // fields get -1 and use up no number.
    BuildTreeOf(object, skipped, kTransferSkipUnindexedFields);
    EXPECT_EQ(Find(skipped, "m_Before").GetNode().m_Index, 1);
    EXPECT_EQ(Find(skipped, "m_Hidden").GetNode().m_Index, -1);
    EXPECT_EQ(Find(skipped, "m_Hidden.m_Count").GetNode().m_Index, -1);
    // The child was transferred without flags of its own; it has the flag from m_Hidden, and that
    // is how the whole subtree drops out of the numbering.
    EXPECT_EQ(Find(skipped, "m_Hidden.m_Count").GetNode().m_MetaFlag, kTransferMetaNoIndex);
    EXPECT_EQ(Find(skipped, "m_After").GetNode().m_Index, 2);

    TypeTree numbered;
    // Without the option the flag changes no index: m_Hidden is 2, its two fields are 3 and 4, so
    // m_After is 5.
    BuildTreeOf(object, numbered);
    EXPECT_EQ(Find(numbered, "m_Hidden").GetNode().m_Index, 2);
    EXPECT_EQ(Find(numbered, "m_After").GetNode().m_Index, 5);
}

TEST(TypeTreeBuildTransfer, ThePaddingMarkRisesButIsNeverInheritedDownwards)
{
    TypeTree tree;
    TypeTreeBuildTransfer transfer;
    // No object at all: the tree can be built from names and flags alone, with null addresses.
    transfer.Init(&tree, 0, nullptr, 0);
    transfer.BeginField("Base", "Rooted", nullptr, kTransferMetaAnyChildAligned);
    transfer.BeginField("m_Child", "Inner", nullptr, 0x40);
    // Align acts on the last finished child of the current node. m_Child is open but still empty,
    // so its flags stay 0x40.
    transfer.Align();  // no children yet: nothing
    transfer.BeginField("m_Leaf", "int", nullptr, 0);
    transfer.EndField();
    transfer.EndField();
    transfer.EndField();
    EXPECT_EQ(tree.Root().GetNode().m_MetaFlag, kTransferMetaAnyChildAligned);
    // The root's padding mark is missing here although m_Child was opened beneath it, whereas the
    // leaf, opened with 0, does take 0x40 from m_Child.
    EXPECT_EQ(Find(tree, "m_Child").GetNode().m_MetaFlag, 0x40u);
    EXPECT_EQ(Find(tree, "m_Child.m_Leaf").GetNode().m_MetaFlag, 0x40u);
    // A leaf whose caller sets no size keeps 0 and adds nothing.
    EXPECT_EQ(Find(tree, "m_Child.m_Leaf").GetNode().m_ByteSize, 0);
    EXPECT_EQ(tree.Root().GetNode().m_ByteSize, 0);
}

TEST(TypeTreeBuildTransfer, ByteOffsetsComeFromTheObjectOrTheSecondRange)
{
    // One block, so the addresses around the ranges are known: object [0, 16), script [32, 40).
    uint8_t memory[64] = {};
    uint8_t* object = memory;
    uint8_t* script = memory + 32;
    uint8_t* elsewhere = memory + 20;
    TypeTree tree;
    TypeTreeBuildTransfer transfer;
    transfer.Init(&tree, 0, object, 16);
    transfer.SetSecondRange(script, 8);
    transfer.BeginField("Base", "Script", object, 0);
    // One address inside each range, one in the gap between them, and one just past the second
    // range. The last proves the end exclusive: with 8 bytes, offset 6 counts and offset 8 does
    // not.
    for (const uint8_t* address : {object + 12, script + 6, elsewhere, script + 8})
    {
        transfer.BeginField("m_Field", "UInt8", address, 0);
        transfer.EndField();
    }
    transfer.EndField();
    EXPECT_EQ(TypeTreeIterator(&tree, 0).ByteOffset(), 0);
    EXPECT_EQ(TypeTreeIterator(&tree, 1).ByteOffset(), 12);
    // The top bit tells the second range from the object: 0x80000000 plus the offset 6 within the
    // script block. As a signed number it is negative, so a test for "below zero" would confuse it
    // with the -1 of no offset.
    EXPECT_EQ(TypeTreeIterator(&tree, 2).ByteOffset(), static_cast<int32_t>(0x80000006u));
    EXPECT_EQ(TypeTreeIterator(&tree, 3).ByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 4).ByteOffset(), -1);
}

TEST(TypeTreeBuildTransfer, BuiltTreesRoundTripThroughBothStoredForms)
{
    BuildEveryShape object;
    TypeTree tree;
    BuildTreeOf(object, tree);

    // Both byte orders, with the same swap value for writing and reading.
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        WriteTypeTree(tree, blob, swap);
        TypeTree fromBlob;
        const uint8_t* position = blob.data();
        // Version 17 selects the blob form; the inline read further down passes 9.
        ASSERT_TRUE(ReadTypeTree(fromBlob, position, blob.data() + blob.size(), 17, swap));
        // Indices are compared too, which plain Equals would ignore.
        EXPECT_TRUE(TypeTreeIterator::EqualsWithIndex(tree.Root(), fromBlob.Root()));
        EXPECT_EQ(fromBlob.NodeCount(), tree.NodeCount());

        InlineTreeWriter writer;
        writer.swap = swap;
        WriteInlineTypeTree(tree.Root(), writer);
        TypeTree fromInline;
        const uint8_t* inlinePosition = writer.bytes.data();
        ASSERT_TRUE(ReadTypeTree(fromInline, inlinePosition, writer.bytes.data() + writer.bytes.size(), 9, swap));
        EXPECT_TRUE(TypeTreeIterator::EqualsWithIndex(tree.Root(), fromInline.Root()));
        // Stricter than the comparison by text: the raw records hold string offsets, so names must
        // also land at the same places in the rebuilt buffer.
        EXPECT_EQ(0, std::memcmp(fromInline.Nodes().data(), tree.Nodes().data(), tree.NodeCount() * sizeof(TypeTreeNode)))
            << "the same names intern to the same offsets";
    }
}
