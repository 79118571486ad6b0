/*
 * Pins down which node properties count when two type trees are compared. The main test builds the
 * same tree twice, changes one property in the second and states the answer of both Equals and
 * EqualsWithIndex. The others compare a subtree with its copy at another level, and names stored
 * in different places.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// A class with a nested structure and a container: every property has a node to change.
void BuildComparedTree(TypeTree& tree)
{
    // Columns are level, type, name, byte size, meta flags and array flag. The change rows address
    // nodes by position: 1 is "m_Count", 3 the "Array" node, 5 its "data".
    BuildTypeTree(tree, {{0, "MyClass", "Base", -1, kTransferMetaAnyChildAligned},
                            {1, "int", "m_Count", 4},
                            {1, "vector", "m_Values", -1, kTransferMetaAnyChildAligned},
                            {2, "Array", "Array", -1, kTransferMetaAlignBytes, 1},
                            {3, "int", "size", 4},
                            {3, "float", "data", 4}});
}

// One edit to the second tree, and whether each comparison should still call the trees equal.
struct TypeTreeChangeRow
{
    const char* what;
    std::function<void(TypeTree&)> change;
    bool equal;
    bool equalWithIndex;
};

TypeTreeNode& NodeAt(TypeTree& tree, uint64_t position)
{
    return tree.GetNode(TypeTreeIterator(&tree, position));
}
} // namespace

TEST(TypeTreeComparison, OnlySizesVersionsNamesAndThePaddingFlagTellLayoutsApart)
{
    // Some edits hit position 5, the deepest node, so a comparison that stopped at the upper
    // levels would fail. Only the index row separates the two comparisons: changing it to 9 leaves
    // Equals true.
    const TypeTreeChangeRow rows[] = {
        {"nothing", [](TypeTree&) {}, true, true},
        {"byte size", [](TypeTree& t) { NodeAt(t, 1).m_ByteSize = 8; }, false, false},
        {"version", [](TypeTree& t) { NodeAt(t, 5).m_Version = 2; }, false, false},
        {"field name", [](TypeTree& t) { t.SetFieldName(TypeTreeIterator(&t, 1), "m_Total"); }, false, false},
        {"type name", [](TypeTree& t) { t.SetTypeName(TypeTreeIterator(&t, 5), "double"); }, false, false},
        {"padding flag", [](TypeTree& t) { NodeAt(t, 3).m_MetaFlag = 0; }, false, false},
        {"index", [](TypeTree& t) { NodeAt(t, 1).m_Index = 9; }, true, false},
        {"array flag", [](TypeTree& t) { NodeAt(t, 3).m_IsArray = 0; }, true, true},
        {"another meta bit", [](TypeTree& t) { NodeAt(t, 1).m_MetaFlag = 0x41; }, true, true},
        {"one more child", [](TypeTree& t) { t.AppendNode(0); }, false, false},
    };
    for (const TypeTreeChangeRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        TypeTree a, b;
        BuildComparedTree(a);
        BuildComparedTree(b);
        row.change(b);
        EXPECT_EQ(TypeTreeIterator::Equals(a.Root(), b.Root()), row.equal);
        // Asked both ways round, because the row with an added node makes one tree longer than the
        // other.
        EXPECT_EQ(TypeTreeIterator::Equals(b.Root(), a.Root()), row.equal);
        EXPECT_EQ(TypeTreeIterator::EqualsWithIndex(a.Root(), b.Root()), row.equalWithIndex);
    }
}

TEST(TypeTreeComparison, ASubtreeEqualsItsCopyAtAnotherDepth)
{
    TypeTree a;
    BuildComparedTree(a);
    TypeTree rooted;
    // Copies the vector node with its one child. The node sits at level 1 in the source and
    // becomes a root at level 0, so levels must not be compared as absolute numbers.
    rooted.CopyChildRange(TypeTreeIterator(&a, 2), 0, 1, true);
    EXPECT_EQ(rooted.Root().GetNode().m_Level, 0);
    EXPECT_TRUE(TypeTreeIterator::Equals(TypeTreeIterator(&a, 2), rooted.Root()));
}

TEST(TypeTreeComparison, ACommonNameEqualsTheSameTextInATreesOwnBuffer)
{
    TypeTree a, b;
    BuildTypeTree(a, {{0, "int", "m_Value", 4}});
    BuildTypeTree(b, {{0, "int", "m_Value", 4}});
    // The name as a private entry, as a file written by another build may hold it.
    b.GetNode(b.Root()).m_TypeStrOffset = b.AddString("int");
    // The two type names now have different offsets, one in the common block and one in the tree's
    // buffer, so equality has to come from the text.
    EXPECT_TRUE(TypeTreeIterator::Equals(a.Root(), b.Root()));
    EXPECT_TRUE(TypeTreeNamesEqual("int", b.Root().Type()));
    // A null name equals another null but no text.
    EXPECT_FALSE(TypeTreeNamesEqual(nullptr, "int"));
    EXPECT_TRUE(TypeTreeNamesEqual(nullptr, nullptr));
}
