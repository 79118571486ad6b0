/*
 * Tests the making, copying, searching and validating of skeletons, and the making of skeleton
 * masks. Blobs come from a counting allocator, so a test can check the bytes and blocks in use and
 * that nothing is left after the destroy calls. Small hand-written trees are given as parent
 * lists, with expected index arrays and chain values written out in full. Validation cases pair a
 * tree with the exact log message it must cause, or with null when it must pass.
 */
#include <string>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// A skeleton of the given parents, node i with ID `ids[i]`, from `allocator`.
Skeleton* MakeSkeleton(const std::vector<int32_t>& parents, const std::vector<uint32_t>& ids, BlobAllocator& allocator)
{
    // The two lists run in parallel and must be equally long. No axes are made, so every m_AxesId
    // has to stay at its default.
    Skeleton* skeleton = CreateSkeleton(uint32_t(parents.size()), 0, allocator);
    for (size_t i = 0; i < parents.size(); ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        skeleton->m_ID[i] = ids[i];
    }
    return skeleton;
}
} // namespace

TEST(SkeletonBuilding, NewSkeletonsHoldDefaultsAndGoBackWhole)
{
    CountingBlobAllocator allocator;
    {
        Skeleton* empty = CreateSkeleton(0, 0, allocator);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->m_Count, 0u);
        EXPECT_EQ(empty->m_AxesCount, 0u);
        EXPECT_TRUE(empty->m_Node.IsNull());
        EXPECT_TRUE(empty->m_ID.IsNull());
        EXPECT_TRUE(empty->m_AxesArray.IsNull());
        // With no nodes and no axes, the header is the one block taken.
        EXPECT_EQ(allocator.GetLiveBytes(), 40u);
        DestroySkeleton(empty, allocator);
    }
    Skeleton* skeleton = CreateSkeleton(3, 2, allocator);
    ASSERT_NE(skeleton, nullptr);
    // One block each for the header, the nodes, the IDs and the axes.
    EXPECT_EQ(allocator.GetLiveBlocks(), 4u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(skeleton->m_Node[i].m_ParentId, -1);
        EXPECT_EQ(skeleton->m_Node[i].m_AxesId, -1);
        EXPECT_EQ(skeleton->m_ID[i], 0u);
    }
    // The second element is checked, so defaults that reached only the first one would show.
    const SkeletonAxes& axes = skeleton->m_AxesArray[1];
    EXPECT_EQ(axes.m_PreQ.w, 1.0f);
    EXPECT_EQ(axes.m_Sgn.w, 1.0f);
    EXPECT_EQ(axes.m_Limit.m_Min.y, 1.0f);
    EXPECT_EQ(axes.m_Limit.m_Max.w, -1.0f);
    EXPECT_EQ(axes.m_Length, 1.0f);
    EXPECT_EQ(axes.m_Type, 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(skeleton->m_AxesArray.Get()) % 16, 0u);

    // A copy into a skeleton of the same counts.
    skeleton->m_Node[2].m_ParentId = 1;
    skeleton->m_ID[2] = 99u;
    skeleton->m_AxesArray[0].m_Length = 3.0f;
    Skeleton* copy = CreateSkeleton(3, 2, allocator);
    ASSERT_NE(copy, nullptr);
    // The target already has the same counts; the three fields changed above each sit in a
    // different array, so a skipped array would be noticed.
    SkeletonCopy(*skeleton, *copy);
    EXPECT_EQ(copy->m_Node[2].m_ParentId, 1);
    EXPECT_EQ(copy->m_ID[2], 99u);
    EXPECT_EQ(copy->m_AxesArray[0].m_Length, 3.0f);
    DestroySkeleton(copy, allocator);
    DestroySkeleton(skeleton, allocator);
    DestroySkeleton(nullptr, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);

    // An allocator that runs out midway keeps nothing.
    allocator.FailNext();
    EXPECT_EQ(CreateSkeleton(3, 1, allocator), nullptr);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(SkeletonBuilding, LookupsIndexArraysAndChainBits)
{
    CountingBlobAllocator allocator;
    // 0 ← 1 ← 2 ← 3, and 4 under 1; IDs repeat (5 at nodes 1 and 3).
    Skeleton* a = MakeSkeleton({-1, 0, 1, 2, 1}, {10, 5, 7, 5, 8}, allocator);
    EXPECT_EQ(a->FindNodeIndex(5), 1) << "the lowest index";
    EXPECT_EQ(a->FindNodeIndex(6), -1);
    EXPECT_EQ(SkeletonFindAncestorByID(*a, 3, 5), 3) << "the node itself first";
    EXPECT_EQ(SkeletonFindAncestorByID(*a, 2, 5), 1);
    // The path from node 4 is 4, 1, 0, and ID 10 is found at its very end.
    EXPECT_EQ(SkeletonFindAncestorByID(*a, 4, 10), 0);
    EXPECT_EQ(SkeletonFindAncestorByID(*a, 4, 7), -1) << "a sibling branch is no ancestor";

    Skeleton* b = MakeSkeleton({-1, 0, 0}, {5, 10, 8}, allocator);
    std::vector<int32_t> index(5);
    SkeletonBuildIndexArray(index.data(), *a, *b);
    // IDs 10, 5, 7, 5, 8 are looked up in {5, 10, 8}: 10 is at 1, both 5s are at 0, 7 is missing
    // and gives −1, and 8 is at 2.
    EXPECT_EQ(index, (std::vector<int32_t>{1, 0, -1, 0, 2}));
    // The 42s would show up in the result if an entry were left unwritten.
    std::vector<int32_t> reverse(3, 42);
    SkeletonBuildReverseIndexArray(reverse.data(), index.data(), *a, *b);
    // Nodes 1 and 3 of `a` both map to node 0 of `b`, so entry 0 is first 1 and then 3.
    EXPECT_EQ(reverse, (std::vector<int32_t>{3, 0, 4})) << "a later node wins";

    struct Case
    {
        const char* name;
        int32_t node;
        int32_t stop;
        std::vector<uint32_t> expected;
    };
    // Expected values are listed per node of `a`, with 1 for each node the walk touches. Node 4 is
    // a sibling of node 2, so as a stop for node 3 it is never met and the walk reaches the root.
    const Case cases[] = {
        {"the stop is the node itself", 3, 3, {0, 0, 0, 1, 0}},
        {"up to and including the stop", 3, 1, {0, 1, 1, 1, 0}},
        {"a stop that is no ancestor: the whole path", 3, 4, {1, 1, 1, 1, 0}},
        {"the root alone", 0, -1, {1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> values(5, 0);
        SkeletonSetChainBits(*a, values.data(), c.node, c.stop, 1);
        EXPECT_EQ(values, c.expected);
    }
    DestroySkeleton(a, allocator);
    DestroySkeleton(b, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(SkeletonBuilding, ValidationRefusesIndicesThatEvaluationCouldNotFollow)
{
    CountingBlobAllocator allocator;
    struct Case
    {
        const char* name;
        std::vector<int32_t> parents;
        // −1 leaves all axes indices at their default; `axesId` is then not used.
        int32_t axesNode;
        int32_t axesId;
        // Null marks a skeleton that must pass.
        const char* message;
    };
    // Each skeleton is made with a single axes entry, so axes index 0 is the last valid one and 1
    // is already outside. A cycle needs no search of its own: some node in it must have a parent
    // that does not come before it, here node 0 with parent 1.
    const Case cases[] = {
        {"parents before their nodes", {-1, 0, 1, 1}, 2, 0, nullptr},
        {"a parent after its node", {-1, 2, 0, 1}, -1, 0,
            "Animation data 'Rig' is invalid: m_Node.m_ParentId[1] = 2 is out of range"},
        {"a node its own parent", {-1, 1}, -1, 0, "Animation data 'Rig' is invalid: m_Node.m_ParentId[1] = 1 is out of range"},
        {"a cycle", {1, 0}, -1, 0, "Animation data 'Rig' is invalid: m_Node.m_ParentId[0] = 1 is out of range"},
        {"a parent below -1", {-1, -5}, -1, 0, "Animation data 'Rig' is invalid: m_Node.m_ParentId[1] = -5 is out of range"},
        {"an axes index past the axes", {-1, 0}, 1, 1, "Animation data 'Rig' is invalid: m_Node.m_AxesId[1] = 1 is out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Skeleton* skeleton = CreateSkeleton(uint32_t(c.parents.size()), 1, allocator);
        for (size_t i = 0; i < c.parents.size(); ++i)
            skeleton->m_Node[i].m_ParentId = c.parents[i];
        if (c.axesNode >= 0)
            skeleton->m_Node[c.axesNode].m_AxesId = c.axesId;
        // A new capture for each case, so a message from an earlier one cannot satisfy the check.
        LogCapture log;
        EXPECT_EQ(ValidateSkeleton(*skeleton, "Rig"), c.message == nullptr);
        if (c.message != nullptr)
        {
            // On failure the first captured message is printed; the empty check keeps [0] from
            // reading an empty list.
            EXPECT_TRUE(log.Contains(c.message)) << (log.Messages().empty() ? std::string() : log.Messages()[0]);
        }
        DestroySkeleton(skeleton, allocator);
    }
    // A count without its arrays.
    Skeleton hollow;
    // Three nodes are claimed while the array pointers are still null, so validation must refuse
    // before it follows them. The default skeleton below has null arrays too, but its count of 0
    // makes that valid.
    hollow.m_Count = 3;
    LogCapture log;
    EXPECT_FALSE(ValidateSkeleton(hollow, "Rig"));
    EXPECT_TRUE(ValidateSkeleton(Skeleton{}, "Rig"));
}

TEST(SkeletonMask, ElementsAreCopiedBytewiseAndAnEmptyMaskHasNoArray)
{
    CountingBlobAllocator allocator;
    const SkeletonMaskElement elements[] = {{0x11u, 0.5f}, {0x22u, 1.0f}, {0x33u, 0.0f}};
    SkeletonMask* mask = CreateSkeletonMask(3, elements, allocator);
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->m_Count, 3u);
    EXPECT_EQ(mask->m_Data[1].m_PathHash, 0x22u);
    EXPECT_EQ(mask->m_Data[2].m_Weight, 0.0f);
    // The 16-byte header plus three elements of 8 bytes.
    EXPECT_EQ(allocator.GetLiveBytes(), 16u + 24u);
    DestroySkeletonMask(mask, allocator);
    // With a count of 0 there is nothing to read, so a null source is accepted.
    SkeletonMask* empty = CreateSkeletonMask(0, nullptr, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_Data.IsNull());
    DestroySkeletonMask(empty, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}
