/*
 * Checks path lookup against one small tree in which two siblings are both named "m_Script".
 * Positions in the node list serve as the expected answers, because names alone could not tell the
 * two siblings apart. The first test looks up a table of paths from the root. The second starts
 * from inner nodes and from the null iterator.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"

namespace
{
// Two children share the name "m_Script": only the second holds "m_Extra".
void BuildScriptTree(TypeTree& tree)
{
    // Each row is level, type, name and byte size; a node's parent is the nearest earlier row one
    // level up. So position 5 belongs to the "m_Script" at 4, and position 8 to the one at 7.
    BuildTypeTree(tree, {
                            {0, "MonoBehaviour", "Base", -1},          // 0
                            {1, "PPtr<GameObject>", "m_GameObject", 12}, // 1
                            {2, "int", "m_FileID", 4},                 // 2
                            {2, "SInt64", "m_PathID", 8},              // 3
                            {1, "PPtr<MonoScript>", "m_Script", 12},   // 4
                            {2, "int", "m_FileID", 4},                 // 5
                            {2, "SInt64", "m_PathID", 8},              // 6
                            {1, "PPtr<MonoScript>", "m_Script", 12},   // 7
                            {2, "int", "m_Extra", 4},                  // 8
                            {1, "int", "m_ScriptValue", 4},            // 9
                        });
}
} // namespace

TEST(FindTypeTreeNodeByPath, EachComponentFollowsTheFirstChildOfItsName)
{
    TypeTree tree;
    BuildScriptTree(tree);
    struct Row
    {
        const char* path;
        int64_t expected;  // node position, -1 for none
    };
    const Row rows[] = {
        {"m_Script.m_FileID", 5},
        {"m_Script.m_PathID", 6},
        {"m_GameObject.m_FileID", 2},
        {"m_Script", 4},          // the first of the two
        {"m_ScriptValue", 9},     // a longer name is not a match of a prefix, nor the reverse
        {"m_Scrip", -1},
        {"m_Script.m_Extra", -1}, // the first "m_Script" lacks it; the second is never tried
        {"m_Script.", -1},
        {"m_Script.m_FileID.x", -1},
        {"m_FileID", -1},         // only direct children count
        {"", -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        // "m_Script.m_PathID" goes from the root to 4, then to 4's second child, 6.
        // "m_Script.m_Extra" also settles on 4, finds no such child there and ends null, although
        // position 8 has that name.
        const TypeTreeIterator found = FindTypeTreeNodeByPath(tree.Root(), row.path);
        if (row.expected < 0)
        {
            EXPECT_TRUE(found.IsNull());
        }
        else
        {
            ASSERT_FALSE(found.IsNull());
            EXPECT_EQ(found.GetPosition(), static_cast<uint64_t>(row.expected));
        }
    }
}

TEST(FindTypeTreeNodeByPath, StartsBelowTheGivenNodeAndAnswersNoneForNoNode)
{
    TypeTree tree;
    BuildScriptTree(tree);
    // Position 4 is the first "m_Script", so "m_PathID" must give 6 and not the 3 under
    // "m_GameObject".
    const TypeTreeIterator script(&tree, 4);
    const TypeTreeIterator found = FindTypeTreeNodeByPath(script, "m_PathID");
    ASSERT_FALSE(found.IsNull());
    EXPECT_EQ(found.GetPosition(), 6u);
    EXPECT_TRUE(FindTypeTreeNodeByPath(TypeTreeIterator(), "m_Script").IsNull());
    // Position 5 is itself named "m_FileID" but has no children: the start node is never matched
    // against the path.
    EXPECT_TRUE(FindTypeTreeNodeByPath(TypeTreeIterator(&tree, 5), "m_FileID").IsNull());
}
