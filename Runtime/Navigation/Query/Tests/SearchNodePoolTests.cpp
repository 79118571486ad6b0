/*
 * Tests the search's node storage and its priority queue without any navigation mesh. The pool
 * cases use 2 to 8 nodes over 4 buckets, so that running out and sharing a bucket are easy to
 * bring about. The open-list cases set totals by hand and push pointers into vectors sized
 * beforehand, because growing a vector would move the nodes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Query/SearchNodePool.h"

namespace
{
// Two references of the same bucket of a pool with `buckets` buckets.
std::pair<NavRef, NavRef> CollidingRefs(int buckets)
{
    // Masking with buckets - 1 picks a bucket only when the count is a power of two. The search
    // starts at 2, so the reference found differs from 1.
    const uint32_t wanted = HashNavRef(1) & uint32_t(buckets - 1);
    for (NavRef ref = 2;; ++ref)
    {
        if ((HashNavRef(ref) & uint32_t(buckets - 1)) == wanted)
            return {1, ref};
    }
}
} // namespace

TEST(SearchNodePool, AFullPoolAnswersNullAndStillFindsItsNodes)
{
    SearchNodePool pool(2, 4);
    ASSERT_TRUE(pool.IsValid());
    SearchNode* a = pool.GetNode(10);
    SearchNode* b = pool.GetNode(11);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.GetNode(12), nullptr);
    EXPECT_EQ(pool.NodeCount(), 2);
    EXPECT_EQ(pool.FindNode(10), a);
    EXPECT_EQ(pool.GetNode(11), b) << "an existing node is found, not made";
}

TEST(SearchNodePool, ReferencesOfOneBucketAreBothFoundTheLaterFirstInItsChain)
{
    SearchNodePool pool(8, 4);
    const auto [first, second] = CollidingRefs(4);
    SearchNode* a = pool.GetNode(first);
    SearchNode* b = pool.GetNode(second);
    EXPECT_EQ(pool.FindNode(first), a);
    EXPECT_EQ(pool.FindNode(second), b);
    EXPECT_EQ(pool.IndexOf(b), 1);
}

TEST(SearchNodePool, ClearForgetsEveryNodeThoughTheArrayKeepsItsData)
{
    SearchNodePool pool(4, 4);
    SearchNode* node = pool.GetNode(99);
    // A changed cost is left behind so that the reused slot shows whether GetNode resets it.
    node->cost = 5.0f;
    pool.Clear();
    EXPECT_EQ(pool.FindNode(99), nullptr);
    EXPECT_EQ(pool.NodeCount(), 0);
    SearchNode* again = pool.GetNode(99);
    EXPECT_EQ(again, node);
    EXPECT_EQ(again->cost, 0.0f) << "a fresh node starts at cost 0";
    EXPECT_EQ(again->word, 0u);
}

TEST(SearchNodePool, TheHashIsThe64To32BitShiftHash)
{
    // h = (r << 18) - r - 1, then the shifts and multiplications, for r = 1.
    uint64_t h = (uint64_t(1) << 18) - 1 - 1;
    h ^= h >> 31;
    h *= 21;
    h ^= h >> 11;
    h += h << 6;
    h ^= h >> 22;
    EXPECT_EQ(HashNavRef(1), uint32_t(h));
    // The two differ in bit 48 alone: a hash that dropped the upper half before mixing would give
    // both the same value.
    EXPECT_NE(HashNavRef(0xFFFF000000000000ull), HashNavRef(0xFFFE000000000000ull));
}

TEST(SearchOpenList, PopsInOrderOfTotalAndNeverLiftsANodeAboveAnEqualParent)
{
    std::vector<SearchNode> nodes(6);
    const float totals[6] = {5, 3, 3, 8, 1, 3};
    SearchOpenList open(6);
    for (int i = 0; i < 6; ++i)
    {
        nodes[size_t(i)].total = totals[i];
        open.Push(&nodes[size_t(i)]);
    }
    EXPECT_EQ(open.Top(), &nodes[4]);
    // The first 3 pushed stays above the later equal ones.
    SearchOpenList ties(3);
    ties.Push(&nodes[1]);
    ties.Push(&nodes[2]);
    ties.Push(&nodes[5]);
    EXPECT_EQ(ties.Top(), &nodes[1]);
    // Lies below all the totals, so the first pop passes; the totals should come out as 1, 3, 3,
    // 3, 5, 8.
    float last = -1.0f;
    while (!open.Empty())
    {
        const SearchNode* node = open.Pop();
        EXPECT_GE(node->total, last);
        last = node->total;
    }
}

TEST(SearchOpenList, ModifyLiftsALoweredNodeAndIgnoresAnAbsentOne)
{
    std::vector<SearchNode> nodes(4);
    SearchOpenList open(4);
    for (int i = 0; i < 3; ++i)
    {
        nodes[size_t(i)].total = float(i + 1);
        open.Push(&nodes[size_t(i)]);
    }
    // Not pushed, yet with the lowest total: had Modify inserted it, the count would be 4 and the
    // top would change.
    nodes[3].total = 0.0f;
    open.Modify(&nodes[3]);
    EXPECT_EQ(open.Count(), 3);
    EXPECT_EQ(open.Top(), &nodes[0]);
    nodes[2].total = 0.5f;
    open.Modify(&nodes[2]);
    EXPECT_EQ(open.Top(), &nodes[2]);
}
