/*
 * Checks the three ways to copy nodes between type trees: the children of a node, a range of its
 * children, and a whole subtree placed under an existing node. Copies go into a different tree, so
 * levels, indices, names and the summed size of the new parent have to be worked out anew. All
 * tests share one source with a fixed-size array node and a node that has a variable child.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// A source whose node 1 has the children "size" (4 bytes) and "data" (1 byte), and whose node 4
// starts with a variable child.
void BuildCopySource(TypeTree& tree)
{
    BuildTypeTree(tree, {{0, "Holder", "Base", -1},
                            {1, "Array", "Array", -1, 0x4000, 1},
                            {2, "int", "size", 4},
                            {2, "UInt8", "m_Private", 1, 0x40},
                            {1, "Mixed", "m_Mixed", -1},
                            {2, "string", "m_Name", -1},
                            {2, "int", "m_Count", 4}});
    // Gives "size" a byte offset, so the copy can be seen to leave it behind.
    tree.SetByteOffset(TypeTreeIterator(&tree, 2), 16);
}
} // namespace

TEST(TypeTreeCopy, CopyChildrenRenumbersAndResumsTheRoot)
{
    TypeTree source;
    BuildCopySource(source);
    TypeTree fixed;
    // The fresh tree's own root becomes the parent. Its size is summed from the copied children, 4
    // + 1 = 5, and the positions and indices run 0, 1, 2. The children go from level 2 in the
    // source to level 1.
    fixed.CopyChildren(TypeTreeIterator(&source, 1));
    ASSERT_EQ(fixed.NodeCount(), 3u);
    EXPECT_EQ(fixed.Root().GetNode().m_ByteSize, 5);
    for (uint64_t position = 0; position < 3; ++position)
        EXPECT_EQ(TypeTreeIterator(&fixed, position).GetNode().m_Index, static_cast<int32_t>(position));
    // Names are interned into the new tree: common ones keep their offsets, others are copied.
    EXPECT_EQ(TypeTreeIterator(&fixed, 1).GetNode().m_NameStrOffset, 795u | kTypeTreeCommonStringBit);
    EXPECT_STREQ(TypeTreeIterator(&fixed, 2).Name(), "m_Private");
    EXPECT_EQ(TypeTreeIterator(&fixed, 2).GetNode().m_MetaFlag, 0x40u);
    EXPECT_EQ(TypeTreeIterator(&fixed, 2).GetNode().m_Level, 1);
    EXPECT_EQ(TypeTreeIterator(&fixed, 1).ByteOffset(), -1) << "byte offsets are not copied";

    TypeTree variable;
    variable.CopyChildren(TypeTreeIterator(&source, 4));
    // The "string" child has size -1, so no sum is possible and the root is variable, whatever
    // "m_Count" adds.
    EXPECT_EQ(variable.Root().GetNode().m_ByteSize, -1);
}

TEST(TypeTreeCopy, CopyChildRangeTakesTheHalfOpenRangeAndOptionallyTheSourceNode)
{
    TypeTree source;
    BuildCopySource(source);

    TypeTree none;
    // From 1 to 1 is empty: nothing is added, and the root keeps the -1 of a fresh tree instead of
    // a sum of 0.
    none.CopyChildRange(TypeTreeIterator(&source, 1), 1, 1, false);
    EXPECT_EQ(none.NodeCount(), 1u);
    EXPECT_EQ(none.Root().GetNode().m_ByteSize, -1);

    TypeTree second;
    // Takes child 1 alone. With the variable "m_Name" left out, the root's size is 4, although the
    // source node had -1. The last argument makes the root a copy of the source node, hence its
    // name "m_Mixed".
    second.CopyChildRange(TypeTreeIterator(&source, 4), 1, 2, true);
    ASSERT_EQ(second.NodeCount(), 2u);
    EXPECT_STREQ(second.Root().Name(), "m_Mixed");
    EXPECT_STREQ(TypeTreeIterator(&second, 1).Name(), "m_Count");
    EXPECT_EQ(second.Root().GetNode().m_ByteSize, 4);

    // The array flag makes a summed node variable.
    TypeTree array;
    // The children would sum to 4 + 1 = 5, but the root copied the source's array flag, and an
    // array's length is not fixed.
    array.CopyChildRange(TypeTreeIterator(&source, 1), 0, 2, true);
    EXPECT_EQ(array.Root().GetNode().m_ByteSize, -1);
}

TEST(TypeTreeCopy, CopySubtreeAppendsTheWholeSubtreeUnderTheDestination)
{
    TypeTree source;
    BuildCopySource(source);
    TypeTree destination;
    BuildTypeTree(destination, {{0, "Outer", "Base", -1}, {1, "int", "m_First", 4}});
    // AddChildNode first appends an empty node at position 2; the copy fills it and appends its
    // two children, giving 2 + 3 = 5 nodes. The root then counts "m_First" and the copy as its
    // children.
    destination.CopySubtree(destination.AddChildNode(destination.Root()), TypeTreeIterator(&source, 4));
    ASSERT_EQ(destination.NodeCount(), 5u);
    EXPECT_EQ(destination.Root().ChildCount(), 2u);
    const TypeTreeIterator copied(&destination, 2);
    EXPECT_STREQ(copied.Name(), "m_Mixed");
    EXPECT_EQ(copied.GetNode().m_Level, 1);
    EXPECT_EQ(copied.ChildCount(), 2u);
    EXPECT_STREQ(copied.FirstChild().Next().Name(), "m_Count");
    EXPECT_EQ(copied.FirstChild().GetNode().m_Level, 2);
}
