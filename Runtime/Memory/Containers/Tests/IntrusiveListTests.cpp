/*
 * Tests a doubly linked list whose links live inside the elements, with a bare first pointer as
 * the whole list state. PushNode and UnlinkNode bind the list templates to the link members of a
 * local node type, and both may change the first pointer, which is why they take it by reference.
 * IntrusiveListNames then walks the result and checks both link directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/Containers/IntrusiveList.h"

namespace
{
struct IntrusiveListNode
{
    char name = '?';
    IntrusiveListNode* previous = nullptr;
    IntrusiveListNode* next = nullptr;
};

void PushNode(IntrusiveListNode*& first, IntrusiveListNode& node)
{
    PushFrontIntrusive<IntrusiveListNode, &IntrusiveListNode::previous, &IntrusiveListNode::next>(first, node);
}

bool UnlinkNode(IntrusiveListNode*& first, IntrusiveListNode& node)
{
    return UnlinkIntrusive<IntrusiveListNode, &IntrusiveListNode::previous, &IntrusiveListNode::next>(first, node);
}

// The names front to back, checked against the backward links on the way.
std::string IntrusiveListNames(const IntrusiveListNode* first)
{
    std::string names;
    const IntrusiveListNode* previous = nullptr;
    for (const IntrusiveListNode* node = first; node != nullptr; node = node->next)
    {
        // A broken backward link is reported without ending the walk, so the names are still
        // returned for the caller's own comparison.
        EXPECT_EQ(node->previous, previous) << "at " << node->name;
        names += node->name;
        previous = node;
    }
    return names;
}
} // namespace

TEST(IntrusiveList, UnlinkingAnyPositionJoinsItsNeighboursAndClearsTheElement)
{
    struct Row
    {
        char unlinked;
        const char* left;
    };
    // Pushing a, b, c at the front gives "cba", so the rows unlink the first, the middle and the
    // last element in turn.
    const Row rows[] = {{'c', "ba"}, {'b', "ca"}, {'a', "cb"}};
    for (const Row& row : rows)
    {
        IntrusiveListNode nodes[3];
        IntrusiveListNode* first = nullptr;
        for (int i = 0; i < 3; ++i)
        {
            nodes[i].name = char('a' + i);
            PushNode(first, nodes[i]);
        }
        ASSERT_EQ(IntrusiveListNames(first), "cba");
        IntrusiveListNode& node = nodes[row.unlinked - 'a'];
        EXPECT_TRUE(UnlinkNode(first, node)) << row.unlinked;
        EXPECT_EQ(IntrusiveListNames(first), row.left) << row.unlinked;
        EXPECT_EQ(node.previous, nullptr);
        EXPECT_EQ(node.next, nullptr);
    }
}

TEST(IntrusiveList, AnElementOutsideTheListIsLeftAloneAndTheLastUnlinkEmptiesIt)
{
    IntrusiveListNode member {'m'};
    IntrusiveListNode stranger {'s'};
    IntrusiveListNode* first = nullptr;
    EXPECT_FALSE(UnlinkNode(first, stranger)) << "empty list";
    PushNode(first, member);
    // A lone member has two null links just like the stranger, so null links alone cannot tell
    // them apart; the answer also depends on the first pointer.
    EXPECT_FALSE(UnlinkNode(first, stranger));
    EXPECT_EQ(IntrusiveListNames(first), "m");
    EXPECT_TRUE(UnlinkNode(first, member));
    EXPECT_EQ(first, nullptr);
    EXPECT_FALSE(UnlinkNode(first, member)) << "a second unlink";
}
