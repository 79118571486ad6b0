/*
 * Checks MapBonesToSkeleton on a three-bone skeleton built by hand: which index each bone hash
 * gets, where a failed mapping stops, and which sources are refused outright. Both tests start
 * from the same fixture. They prefill the output with a marker value, so that entries the call
 * left alone can be told from entries it wrote.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/SkeletonBoneMapping.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
constexpr uint32_t kBoneHips = 0xDED10611u;
constexpr uint32_t kBoneSpine = 0x8C21C2CEu;
constexpr uint32_t kBoneHead = 0x12345678u;

struct OptimisedAnimator
{
    // Declared before the skeleton because members initialise in order and CreateSkeleton carves
    // from it; it also outlives the destructor body, which hands the skeleton back to it.
    CountingBlobAllocator blobs;
    Skeleton* skeleton = CreateSkeleton(3, 0, blobs);
    AvatarConstant avatar;
    AnimatorSkeletonSource source;

    OptimisedAnimator()
    {
        // A hash's position here is the index the mapping must give: hips 1, spine 2. The head
        // hash is left out so that a lookup can miss.
        const uint32_t ids[] = {0, kBoneHips, kBoneSpine};
        for (uint32_t i = 0; i < 3; ++i)
            skeleton->m_ID[i] = ids[i];
        avatar.m_AvatarSkeleton.Set(skeleton);
        source.hasTransformHierarchy = false;
        source.avatar = &avatar;
        source.avatarName = "Robot";
        source.avatarInstanceID = 42;
    }
    ~OptimisedAnimator() { DestroySkeleton(skeleton, blobs); }
};
} // namespace

TEST(SkeletonBoneMapping, BonesMapUntilTheFirstTheSkeletonLacks)
{
    OptimisedAnimator animator;
    const uint32_t bones[] = {kBoneSpine, kBoneHips, kBoneHead, 0};
    // 7 is neither an index of this skeleton nor the 0xFFFF written for a missing bone, so a 7
    // afterwards means untouched.
    uint16_t out[4] = {7, 7, 7, 7};
    LogCapture log;
    EXPECT_FALSE(MapBonesToSkeleton(animator.source, bones, 4, out));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0xFFFF);
    EXPECT_EQ(out[3], 7) << "entries after the first absent one are left";
    EXPECT_EQ(log.CountContaining("The input bones do not match the skeleton of the Avatar(Robot).\nPlease check if the Avatar "
                                  "is generated in optimized mode, or if the Avatar is valid for the attached "
                                  "SkinnedMeshRenderer."),
        1u);

    // Hash 0 is an ordinary entry, found at index 0.
    const uint32_t found[] = {kBoneHips, 0};
    EXPECT_TRUE(MapBonesToSkeleton(animator.source, found, 2, out));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_TRUE(MapBonesToSkeleton(animator.source, nullptr, 0, out)) << "an empty list maps";
}

TEST(SkeletonBoneMapping, AnAnimatorWithItsHierarchyOrWithoutSkeletonMapsNothing)
{
    OptimisedAnimator animator;
    uint16_t out[1] = {7};
    const uint32_t bones[] = {kBoneHips};
    // Each copy changes one field of a source that otherwise maps, so a refusal has a single
    // cause.
    AnimatorSkeletonSource withHierarchy = animator.source;
    withHierarchy.hasTransformHierarchy = true;
    EXPECT_FALSE(MapBonesToSkeleton(withHierarchy, nullptr, 0, out)) << "even an empty list";
    EXPECT_FALSE(MapBonesToSkeleton(withHierarchy, bones, 1, out));
    AnimatorSkeletonSource noAvatar = animator.source;
    noAvatar.avatar = nullptr;
    EXPECT_FALSE(MapBonesToSkeleton(noAvatar, bones, 1, out));
    AvatarConstant empty;
    AnimatorSkeletonSource noSkeleton = animator.source;
    noSkeleton.avatar = &empty;
    EXPECT_FALSE(MapBonesToSkeleton(noSkeleton, bones, 1, out));
    // Nothing resets the output between calls, so this one check covers every refusal above.
    EXPECT_EQ(out[0], 7);
}
