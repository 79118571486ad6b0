/*
 * Checks path hashes against zlib's CRC-32 and the path table built from them. The first test
 * joins names step by step and compares the result with the hash of the whole text. The second
 * collects a tree with duplicate paths and checks entry order, node indices and lookups.
 */
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Hierarchy/TransformPaths.h"

TEST(PathHash, NamesJoinedBySlashesHashAsTheirText)
{
    struct Row
    {
        std::vector<const char*> names;
        std::string joined;
        uint32_t expected;  // 0: check against zlib only
    };
    const Row rows[] = {
        {{}, "", 0u},
        {{"Hips"}, "Hips", 0xDED10611u},
        {{"Hips", "Spine"}, "Hips/Spine", 0x8C21C2CEu},
        {{"Hips", "Spine", "Chest", "Neck"}, "Hips/Spine/Chest/Neck", 0u},
        {{"a b", "", "Ünïcode"}, "a b//Ünïcode", 0u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.joined);
        uint32_t state = kEmptyPathState;
        for (const char* name : row.names)
            state = AppendPathHash(state, name);
        const uint32_t hash = PathHashOfState(state);
        EXPECT_EQ(hash, ReferenceCrc(row.joined));
        // An expected 0 means "no fixed value" except for the row without names, where 0 is the
        // real hash of the empty path and must be checked.
        if (row.expected != 0u || row.names.empty())
        {
            EXPECT_EQ(hash, row.expected);
        }
    }
}

TEST_F(AnimationHierarchyTest, PathTableListsPreOrderAndFindsTheFirstOfEqualPaths)
{
    // Root with two children named Hips; the first has Spine below it.
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}, {"Hips", 0}, {"Spine", 3}});
    const std::vector<SkeletonNodeRow> nodes = {{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}};
    const AvatarConstant* avatar = MakeAvatar(nodes, {});
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPaths(*t[0], kEmptyPathState, entries, avatar, true);
    ASSERT_EQ(entries.size(), 5u);
    const uint32_t expectedHashes[] = {0u, ReferenceCrc("Hips"), ReferenceCrc("Hips/Spine"), ReferenceCrc("Hips"),
        ReferenceCrc("Hips/Spine")};
    const int32_t expectedNodes[] = {0, 1, 2, 1, 2};
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].m_Transform, t[i]) << i;
        EXPECT_EQ(entries[i].m_PathHash, expectedHashes[i]) << i;
        EXPECT_EQ(entries[i].m_NodeIndex, expectedNodes[i]) << i;
    }
    // Entries 2 and 4 share this hash, and the earlier one is returned.
    EXPECT_EQ(FindTransformPathByHash(entries, ReferenceCrc("Hips/Spine")), 2);
    EXPECT_EQ(FindTransformPathByNode(entries, 1), 1);
    EXPECT_EQ(FindTransformPathByHash(entries, ReferenceCrc("Spine")), -1);

    // Without the skeleton flag a node index is a position among the name IDs (last path elements).
    entries.clear();
    CollectTransformPaths(*t[0], kEmptyPathState, entries, avatar, false);
    EXPECT_EQ(entries[1].m_NodeIndex, 1);
    EXPECT_EQ(entries[2].m_NodeIndex, -1) << "\"Hips/Spine\" is no name ID";
    // Without an avatar nothing stands for a node.
    entries.clear();
    CollectTransformPaths(*t[0], kEmptyPathState, entries, nullptr, true);
    for (const TransformPathEntry& entry : entries)
    {
        EXPECT_EQ(entry.m_NodeIndex, -1);
    }
}
