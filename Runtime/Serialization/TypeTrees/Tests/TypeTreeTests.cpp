/*
 * Checks the tree in memory, from its default root through name interning, navigation and byte
 * offsets to copying and reset. Apart from the path-length check, each test makes its own tree,
 * often from pre-order rows, and reads it back through iterators built from plain list positions.
 * Expected buffer offsets follow from the text lengths plus one NUL each, so renaming a field or
 * changing the order of interning shifts the numbers checked after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// The offset is the plain position in the common block; the test adds bit 31 itself.
struct TypeTreeCommonOffsetRow
{
    uint32_t offset;
    const char* text;
};
} // namespace

TEST(TypeTree, ANewTreeHasOneDefaultRootThatNamesNoTextYet)
{
    TypeTree tree;
    ASSERT_EQ(tree.NodeCount(), 1u);
    EXPECT_EQ(tree.GetMemoryLabel(), kMemTypeTree);
    const TypeTreeNode& root = tree.Root().GetNode();
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_Level, 0);
    EXPECT_EQ(root.m_IsArray, 0);
    // For size and index, -1 means not set, since 0 is a valid value for both.
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    EXPECT_EQ(root.m_MetaFlag, 0u);
    // With an empty string buffer there is no text to point at, so code that reads a fresh node
    // must allow for null names.
    EXPECT_EQ(tree.Root().Type(), nullptr);
    EXPECT_EQ(tree.Root().Name(), nullptr);
}

TEST(TypeTree, EveryCommonNameInternsAsItsFixedOffsetWithBit31AndCostsNoBufferBytes)
{
    // The offsets are part of the stored format: a sample across the block, both ends included.
    const TypeTreeCommonOffsetRow rows[] = {
        {0, "AABB"}, {49, "Array"}, {55, "Base"}, {106, "data"}, {222, "int"}, {795, "size"},
        {840, "string"}, {894, "TypelessData"}, {934, "unsigned int"}, {981, "vector"}, {1051, "Type*"},
        {1083, "BoundsInt"}, {1093, ""},
    };
    TypeTree tree;
    for (const TypeTreeCommonOffsetRow& row : rows)
    {
        SCOPED_TRACE(row.text);
        // A copy elsewhere in memory, so the lookup must go by the bytes.
        std::string copy = row.text;
        // For "Array" at offset 49 (0x31) the expected value is 0x80000031.
        EXPECT_EQ(tree.InternString(copy.c_str()), row.offset | kTypeTreeCommonStringBit);
    }
    // Every entry of the block, walked from its start, interns to its own position.
    for (const char* text = GetTypeTreeCommonStringsBegin(); text < GetTypeTreeCommonStringsEnd();
         text += std::strlen(text) + 1)
    {
        std::string copy = text;
        EXPECT_EQ(tree.InternString(copy.c_str()),
            static_cast<uint32_t>(text - GetTypeTreeCommonStringsBegin()) | kTypeTreeCommonStringBit)
            << copy;
    }
    // A hit in the common block returns before AddString, so all the lookups above leave the
    // buffer untouched.
    EXPECT_TRUE(tree.StringBuffer().empty());
}

TEST(TypeTree, OtherNamesAreStoredOnceEachInOrderOfFirstUse)
{
    TypeTree tree;
    EXPECT_EQ(tree.InternString("MyClass"), 0u);
    // "MyClass" fills bytes 0 to 7 with its NUL, so the next entry starts at 8 and ends at 16.
    // Interning "MyClass" again finds the first entry and adds nothing.
    EXPECT_EQ(tree.InternString("m_Speed"), 8u);
    EXPECT_EQ(tree.InternString("MyClass"), 0u);
    EXPECT_EQ(tree.StringBuffer().size(), 16u);
    // A name that is a prefix of a stored one is its own entry.
    EXPECT_EQ(tree.InternString("My"), 16u);

    // This reuses the entry at offset 0, while "Base" resolves into the shared block rather than
    // the tree's own buffer.
    tree.SetTypeName(tree.Root(), "MyClass");
    tree.SetFieldName(tree.Root(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "MyClass");
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_TRUE(IsTypeTreeCommonString(tree.Root().Name()));
}

// By position, the levels are 0, 1, 2, 2, 1. Each expectation follows from those five numbers, as
// no links between nodes are stored.
TEST(TypeTree, NavigationFollowsTheLevelsOfThePreOrderList)
{
    TypeTree tree;
    BuildTypeTree(tree, {{0, "T", "root", -1}, {1, "S", "a", -1}, {2, "int", "b", 4}, {2, "int", "c", 4},
                            {1, "int", "d", 4}});
    const TypeTreeIterator at1(&tree, 1), at2(&tree, 2), at3(&tree, 3), at4(&tree, 4);
    // The next sibling lies beyond the whole subtree: from position 1 it skips 2 and 3, which are
    // deeper, and stops at 4.
    EXPECT_EQ(at1.Next(), at4);
    // Position 4 is shallower than 3, which ends the sibling run even though the list goes on.
    EXPECT_TRUE(at3.Next().IsNull());
    EXPECT_EQ(at2.LastSibling(), at3);
    EXPECT_EQ(at4.LastSibling(), at4);
    EXPECT_EQ(at4.Parent(), tree.Root());
    // Position 2 sits between the two but is on the same level as 3, so it is passed over and 1 is
    // the parent.
    EXPECT_EQ(at3.Parent(), at1);
    EXPECT_TRUE(tree.Root().Parent().IsNull());
    EXPECT_TRUE(at4.FirstChild().IsNull());
    EXPECT_EQ(at1.FirstChild(), at2);
    EXPECT_EQ(tree.Root().ChildCount(), 2u);
    EXPECT_EQ(at1.ChildCount(), 2u);
    EXPECT_EQ(at4.ChildCount(), 0u);
}

TEST(TypeTree, ContainerElementIsTheDataNodeBelowArrayAndNothingWhenAStepIsMissing)
{
    TypeTree tree;
    BuildTypeTree(tree, {{0, "T", "Base", -1}, {1, "vector", "m_List", -1}, {2, "Array", "Array", -1, 0, 1},
                            {3, "int", "size", 4}, {3, "float", "data", 4}, {1, "vector", "m_Half", -1},
                            {2, "Array", "Array", -1, 0, 1}, {3, "int", "size", 4}, {1, "int", "m_Leaf", 4}});
    // The path runs from the vector at 1 through its Array at 2 to the data node at 4, past the
    // size node at 3.
    EXPECT_EQ(TypeTreeIterator(&tree, 1).ContainerElement(), TypeTreeIterator(&tree, 4));
    // Position 5 has an Array, but only a size node below it; position 8 has no children at all.
    EXPECT_TRUE(TypeTreeIterator(&tree, 5).ContainerElement().IsNull());
    EXPECT_TRUE(TypeTreeIterator(&tree, 8).ContainerElement().IsNull());
}

TEST(TypeTree, ByteOffsetsReadMinusOneWhereverNoneWasSet)
{
    TypeTree tree;
    for (int i = 0; i < 6; ++i)
        tree.AppendNode(0);
    EXPECT_EQ(TypeTreeIterator(&tree, 3).ByteOffset(), -1);
    tree.SetByteOffset(TypeTreeIterator(&tree, 5), 40);
    // The loop makes positions 0 to 6, seven nodes in all. Setting position 5 grows the list to
    // just six entries: 0 to 4 are filled with -1, and position 6 lies past the end yet must still
    // read as -1.
    ASSERT_EQ(tree.ByteOffsets().size(), 6u);
    for (uint64_t position = 0; position < 5; ++position)
        EXPECT_EQ(TypeTreeIterator(&tree, position).ByteOffset(), -1);
    EXPECT_EQ(TypeTreeIterator(&tree, 5).ByteOffset(), 40);
    EXPECT_EQ(TypeTreeIterator(&tree, 6).ByteOffset(), -1);
}

TEST(TypeTree, CopiesOwnAllThreeArraysAndResetKeepsTheLabel)
{
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(tree, {{0, "MyClass", "Base", 4}, {1, "int", "m_OwnName", 4}});
    tree.SetByteOffset(TypeTreeIterator(&tree, 1), 8);
    TypeTree copy = tree;
    // The source is changed after the copy: a new name goes into its buffer and an existing byte
    // offset is overwritten. A copy sharing either array would show the new values below.
    tree.SetFieldName(TypeTreeIterator(&tree, 1), "m_Other");
    tree.SetByteOffset(TypeTreeIterator(&tree, 1), 12);
    EXPECT_STREQ(TypeTreeIterator(&copy, 1).Name(), "m_OwnName");
    EXPECT_EQ(TypeTreeIterator(&copy, 1).ByteOffset(), 8);

    // The label differs from the default one, so a reset that rebuilt the tree with default
    // arguments would fail the last check.
    tree.Reset();
    EXPECT_EQ(tree.NodeCount(), 1u);
    EXPECT_TRUE(tree.StringBuffer().empty());
    EXPECT_TRUE(tree.ByteOffsets().empty());
    EXPECT_EQ(tree.GetMemoryLabel(), kMemTempAlloc);
}

TEST(TypeTree, FieldPathComponentLengthStopsAtTheFirstDot)
{
    // The six characters before the dot count and the dot does not. Without a dot the whole text
    // counts, and a leading dot gives an empty component.
    EXPECT_EQ(FieldPathComponentLength("m_Data.m_X"), 6u);
    EXPECT_EQ(FieldPathComponentLength("m_Data"), 6u);
    EXPECT_EQ(FieldPathComponentLength(".m_X"), 0u);
    EXPECT_EQ(FieldPathComponentLength(""), 0u);
}
