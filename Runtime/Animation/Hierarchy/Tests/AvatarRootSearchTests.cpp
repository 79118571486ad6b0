/*
 * Checks the search for the transform that plays an avatar's skeleton root, and the scores behind
 * it. The tests build a four-node skeleton and a transform tree through the shared fixture, then
 * compare scores and the chosen transform with expected values. Calls that pass true to
 * FindBestMatchingRoot go with scores by whole path, the call that passes false with scores by the
 * names of direct children.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Hierarchy/AvatarRootSearch.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"

namespace
{
// A skeleton root with two children, one of which has a child.
const std::vector<SkeletonNodeRow> kSmallSkeleton = {{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Tail", 0}};
} // namespace

TEST_F(AnimationHierarchyTest, RootSearchFindsTheRealSkeletonRootBelowTheAnimator)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> tree;
        int32_t expected;  // row of the expected root, −1 for none
        int32_t score;     // its CountSkeletonPathMatches
        int32_t rootScore; // the animator's own
    };
    // A score counts the transforms below a candidate whose path from it is a skeleton path; the
    // candidate itself adds nothing. Armature scores 3 for Hips, Hips/Spine and Tail, while from
    // the Animator the same paths begin with "Armature/" and score 0. Under Other, Spine has the
    // path "Spine", not "Hips/Spine", so it does not match either.
    const Case cases[] = {
        {"the skeleton root is one level below the animator",
            {{"Animator", -1}, {"Armature", 0}, {"Hips", 1}, {"Spine", 2}, {"Tail", 1}}, 1, 3, 0},
        {"children stored in the reverse of the skeleton's order are all found",
            {{"Animator", -1}, {"Armature", 0}, {"Tail", 1}, {"Hips", 1}, {"Spine", 3}}, 1, 3, 0},
        {"of two equal subtrees the earlier in pre-order wins",
            {{"Animator", -1}, {"A", 0}, {"Hips", 1}, {"Tail", 1}, {"B", 0}, {"Hips", 4}, {"Tail", 4}}, 1, 2, 0},
        {"a deeper, better match beats a shallow partial one",
            {{"Animator", -1}, {"Tail", 0}, {"Armature", 0}, {"Hips", 2}, {"Spine", 3}, {"Tail", 2}}, 2, 3, 1},
        {"a hierarchy that matches nothing gives null", {{"Animator", -1}, {"Other", 0}, {"Spine", 1}}, -1, 0, 0},
        {"an empty hierarchy gives null", {{"Animator", -1}}, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Skeleton* skeleton = MakeSkeleton(kSmallSkeleton);
        const AvatarConstant* avatar = MakeAvatar(kSmallSkeleton, {});
        // Row indices serve as indices into t, so c.expected picks the transform directly and t[0]
        // is the animator.
        const std::vector<Transform*> t = MakeTree(c.tree);
        Transform* found = FindBestMatchingRoot(*skeleton, avatar->m_SkeletonNameIDArray, *t[0], true);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : t[c.expected]);
        if (c.expected >= 0)
        {
            EXPECT_EQ(CountSkeletonPathMatches(*t[c.expected], *skeleton, 0, kEmptyPathState), c.score);
        }
        EXPECT_EQ(CountSkeletonPathMatches(*t[0], *skeleton, 0, kEmptyPathState), c.rootScore);
    }
}

TEST_F(AnimationHierarchyTest, RootSearchOfAnOptimisedHierarchyCountsChildNames)
{
    const Skeleton* skeleton = MakeSkeleton(kSmallSkeleton);
    const AvatarConstant* avatar = MakeAvatar(kSmallSkeleton, {});
    // The exposed transforms sit directly below the GameObject; "Spine" is a name ID too.
    const std::vector<Transform*> t = MakeTree({{"Animator", -1}, {"Group", 0}, {"Hips", 1}, {"Spine", 1}, {"X", 0}});
    const uint32_t* ids = avatar->m_SkeletonNameIDArray.data();
    EXPECT_EQ(CountChildNameMatches(*t[1], 4, ids), 2);
    EXPECT_EQ(CountChildNameMatches(*t[0], 4, ids), 0);
    EXPECT_EQ(FindBestMatchingRoot(*skeleton, avatar->m_SkeletonNameIDArray, *t[0], false), t[1]);
    // A name ID listed twice counts twice.
    avatar->m_SkeletonNameIDArray[3] = avatar->m_SkeletonNameIDArray[1];
    // The IDs now stand for the root, Hips, Spine and Hips: the child Hips matches two entries and
    // Spine one, giving 3 from two children.
    EXPECT_EQ(CountChildNameMatches(*t[1], 4, ids), 3);
}

TEST_F(AnimationHierarchyTest, PathMatchesStayInsideASkeletonWithoutItsArrays)
{
    // Node and ID arrays share one count; a skeleton missing either array matches nothing.
    Skeleton* skeleton = MakeSkeleton(kSmallSkeleton);
    const std::vector<Transform*> t = MakeTree({{"Armature", -1}, {"Hips", 0}, {"Spine", 1}, {"Tail", 0}});
    EXPECT_GT(CountSkeletonPathMatches(*t[0], *skeleton, 0, kEmptyPathState), 0);
    // Only the ID array goes while m_Count stays 4, so a lookup that trusted the count alone would
    // read through null. Even hash 0, the root's ID until now, must no longer be found.
    skeleton->m_ID.Set(nullptr);
    EXPECT_EQ(CountSkeletonPathMatches(*t[0], *skeleton, 0, kEmptyPathState), 0);
    EXPECT_EQ(skeleton->FindNodeIndex(0u), -1);
}
