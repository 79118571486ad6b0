/*
 * Checks ValidateAvatarConstant against a table of damaged avatars. ValidAvatar builds an avatar
 * that passes, a row's function spoils it, and the test compares the return value, the log and
 * what is left of the avatar with the row. In the rows, a fault in the humanoid part costs the
 * avatar its human and both index arrays, while a fault in the root-motion bone or in a skeleton
 * pose gets the whole avatar refused.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarValidation.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// A valid humanoid avatar: an avatar skeleton with one node above a humanoid skeleton whose nodes
// carry the required bones from node 1 on, both index arrays, a hand, masses of the defaults.
struct ValidAvatar
{
    // The skeletons, poses, human, hand and index arrays all come from this allocator. It is
    // declared before the avatar, so it is destroyed after it.
    ChainedBlobAllocator blobs{kMemAnimation};
    AvatarConstant avatar;
    Human* human = nullptr;
    // Starts at one for the humanoid root node, which carries no bone; the constructor adds one
    // for each required bone.
    uint32_t humanNodes = 1;
    uint32_t avatarNodes = 0;

    ValidAvatar()
    {
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            humanNodes += HumanBoneRequired(bone) ? 1 : 0;
        avatarNodes = humanNodes + 1;
        Skeleton* skeleton = CreateSkeleton(avatarNodes, 0, blobs);
        // Each node hangs from the one before it, so a parent's index is below its child's. The
        // row with the cyclic parent breaks this order by giving node 1 the parent 2.
        for (uint32_t i = 1; i < avatarNodes; ++i)
            skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        avatar.m_AvatarSkeleton = skeleton;
        avatar.m_AvatarSkeletonPose = CreateSkeletonPose(*skeleton, blobs);
        human = new (blobs.Allocate(sizeof(Human), alignof(Human))) Human();
        // The skeleton gets one axes entry, so the row that sets an axes index of 1 points just
        // past the end.
        Skeleton* humanSkeleton = CreateSkeleton(humanNodes, 1, blobs);
        for (uint32_t i = 1; i < humanNodes; ++i)
            humanSkeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        human->m_Skeleton = humanSkeleton;
        // Counting starts at 1 because a bone on node 0 is reported as being the root node. The
        // last required bone lands on humanNodes - 1, the last node there is.
        int32_t node = 1;
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            if (HumanBoneRequired(bone))
                human->m_HumanBoneIndex[bone] = node++;
        human->m_LeftHand = new (blobs.Allocate(sizeof(Hand), alignof(Hand))) Hand();
        avatar.m_Human = human;
        AllocateBlobArray(avatar.m_HumanSkeletonIndexArray, humanNodes, blobs);
        AllocateBlobArray(avatar.m_HumanSkeletonReverseIndexArray, avatarNodes, blobs);
        // The two arrays are inverses, shifted by the extra avatar node on top: humanoid node 2
        // maps to avatar node 3, and avatar node 3 maps back to 2. Avatar node 0 has no humanoid
        // node and gets -1.
        for (uint32_t i = 0; i < humanNodes; ++i)
            avatar.m_HumanSkeletonIndexArray[i] = int32_t(i + 1);
        for (uint32_t i = 0; i < avatarNodes; ++i)
            avatar.m_HumanSkeletonReverseIndexArray[i] = int32_t(i) - 1;
        avatar.m_RootMotionBoneIndex = 3;
    }

    // A root-motion chain of two nodes whose pose holds the given number of entries.
    void RootMotion(uint32_t poseEntries)
    {
        Skeleton* chain = CreateSkeleton(2, 0, blobs);
        chain->m_Node[1].m_ParentId = 0;
        avatar.m_RootMotionSkeleton = chain;
        // The pose is made for both nodes and then only its count is overwritten, so poseEntries
        // must not be larger than 2.
        SkeletonPose* pose = CreateSkeletonPose(*chain, blobs);
        pose->m_X.m_Count = poseEntries;
        avatar.m_RootMotionSkeletonPose = pose;
    }
};

// What the validation has to return and leave behind. It returns true for kGeneric as well as for
// kValid, so those two are told apart by the log and by whether the human is still there.
enum class Outcome
{
    kValid,
    /// Reported, the human dropped, the avatar kept as generic.
    kGeneric,
    /// Reported and refused.
    kRefused,
};
} // namespace

TEST(AvatarValidation, IndicesOutsideWhatTheyIndexAreRefused)
{
    struct Case
    {
        const char* name;
        // Damages a freshly built avatar in place, before it is validated.
        std::function<void(ValidAvatar&)> spoil;
        Outcome outcome;
        // Text the log must contain; null demands that nothing is logged. Some messages end at the
        // equals sign because the number after it depends on how many bones are required.
        const char* message;
    };
    // For a shortened pose the number in the message is the pose's count, not the value of an
    // element. A bone index of 0 lies inside the skeleton, yet the hips and the upper chest are
    // reported there, so that rule is separate from the range check.
    const Case cases[] = {
        {"a valid avatar", [](ValidAvatar&) {}, Outcome::kValid, nullptr},
        {"a human bone past the humanoid skeleton", [](ValidAvatar& v) { v.human->m_HumanBoneIndex[11] = 99; },
            Outcome::kGeneric, "Animation data 'Hero' is invalid: m_Human.m_HumanBoneIndex[11] = 99 is out of range"},
        {"a finger bone past it", [](ValidAvatar& v) { v.human->m_LeftHand->m_HandBoneIndex[4] = 99; }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_Human.m_LeftHand.m_HandBoneIndex[4] = 99 is out of range"},
        {"a reverse index past the humanoid skeleton",
            [](ValidAvatar& v) { v.avatar.m_HumanSkeletonReverseIndexArray[2] = int32_t(v.humanNodes); }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_HumanSkeletonReverseIndexArray[2] = "},
        {"a forward index past the avatar skeleton",
            [](ValidAvatar& v) { v.avatar.m_HumanSkeletonIndexArray[0] = int32_t(v.avatarNodes); }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_HumanSkeletonIndexArray[0] = "},
        {"a collider index without colliders", [](ValidAvatar& v) { v.human->m_ColliderIndex[3] = 0; }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_Human.m_ColliderIndex[3] = 0 is out of range"},
        {"a cyclic humanoid parent", [](ValidAvatar& v) { v.human->m_Skeleton->m_Node[1].m_ParentId = 2; }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_Node.m_ParentId[1] = 2 is out of range"},
        {"a humanoid axes index past its axes", [](ValidAvatar& v) { v.human->m_Skeleton->m_Node[2].m_AxesId = 1; },
            Outcome::kGeneric, "Animation data 'Hero' is invalid: m_Node.m_AxesId[2] = 1 is out of range"},
        {"a required bone without a node", [](ValidAvatar& v) { v.human->m_HumanBoneIndex[kHumanLeftFoot] = -1; },
            Outcome::kGeneric, "Animation data 'Hero' is invalid: the required bone LeftFoot has no node"},
        {"the hips at the root node", [](ValidAvatar& v) { v.human->m_HumanBoneIndex[kHumanHips] = 0; }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: the bone Hips is the root node"},
        {"the upper chest at the root node", [](ValidAvatar& v) { v.human->m_HumanBoneIndex[kHumanUpperChest] = 0; },
            Outcome::kGeneric, "Animation data 'Hero' is invalid: the bone UpperChest is the root node"},
        {"a negative mass", [](ValidAvatar& v) { v.human->m_HumanBoneMass[4] = -0.5f; }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_Human.m_HumanBoneMass[4] = -0.5 is not a mass"},
        {"a mass that is no number", [](ValidAvatar& v) { v.human->m_HumanBoneMass[2] = std::nanf(""); }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_Human.m_HumanBoneMass[2] = nan is not a mass"},
        {"an infinite mass", [](ValidAvatar& v) { v.human->m_HumanBoneMass[0] = INFINITY; }, Outcome::kGeneric,
            "Animation data 'Hero' is invalid: m_Human.m_HumanBoneMass[0] = inf is not a mass"},
        {"a root-motion bone past the skeleton", [](ValidAvatar& v) { v.avatar.m_RootMotionBoneIndex = int32_t(v.avatarNodes); },
            Outcome::kRefused, "Animation data 'Hero' is invalid: m_RootMotionBoneIndex[0] = "},
        {"a pose shorter than its skeleton", [](ValidAvatar& v) { v.avatar.m_AvatarSkeletonPose->m_X.m_Count = 2; },
            Outcome::kRefused, "Animation data 'Hero' is invalid: m_AvatarSkeletonPose.m_X[0] = 2 is out of range"},
        // A built avatar stores no root-motion pose; it reads back as an empty record.
        {"an empty root-motion pose", [](ValidAvatar& v) { v.RootMotion(0); }, Outcome::kValid, nullptr},
        {"a root-motion pose shorter than its skeleton", [](ValidAvatar& v) { v.RootMotion(1); }, Outcome::kRefused,
            "Animation data 'Hero' is invalid: m_RootMotionSkeletonPose.m_X[0] = 1 is out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new avatar for each row, since both the row's function and the validation change it.
        ValidAvatar valid;
        c.spoil(valid);
        // Created after the building and spoiling, so that the messages looked at below are those
        // of the validation.
        LogCapture log;
        EXPECT_EQ(ValidateAvatarConstant(valid.avatar, "Hero"), c.outcome != Outcome::kRefused);
        if (c.message != nullptr)
        {
            // On a failure the first captured message is printed, with an empty string in its
            // place when nothing was logged.
            EXPECT_TRUE(log.Contains(c.message)) << (log.Messages().empty() ? std::string() : log.Messages()[0]);
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
        }
        if (c.outcome == Outcome::kGeneric)
        {
            EXPECT_TRUE(valid.avatar.m_Human.IsNull());
            // Both counts have to be zero for the sum to be zero: index arrays without a human
            // would have nothing to map to.
            EXPECT_EQ(valid.avatar.m_HumanSkeletonIndexArray.m_Count + valid.avatar.m_HumanSkeletonReverseIndexArray.m_Count, 0u);
        }
        if (c.outcome == Outcome::kValid)
        {
            EXPECT_FALSE(valid.avatar.m_Human.IsNull());
        }
    }
    // An avatar constant with nothing set, neither skeleton nor human, is accepted too.
    AvatarConstant empty;
    EXPECT_TRUE(ValidateAvatarConstant(empty, "Empty"));
}
