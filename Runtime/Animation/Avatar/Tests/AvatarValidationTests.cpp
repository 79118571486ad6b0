#include <functional>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarValidation.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// A valid humanoid avatar: 4 avatar nodes, a 3-node humanoid skeleton, both index arrays, a hand.
struct ValidAvatar
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AvatarConstant avatar;
    Human* human = nullptr;

    ValidAvatar()
    {
        Skeleton* skeleton = CreateSkeleton(4, 0, blobs);
        for (int32_t i = 1; i < 4; ++i)
            skeleton->m_Node[i].m_ParentId = i - 1;
        avatar.m_AvatarSkeleton = skeleton;
        avatar.m_AvatarSkeletonPose = CreateSkeletonPose(*skeleton, blobs);
        human = new (blobs.Allocate(sizeof(Human), alignof(Human))) Human();
        Skeleton* humanSkeleton = CreateSkeleton(3, 0, blobs);
        humanSkeleton->m_Node[1].m_ParentId = 0;
        humanSkeleton->m_Node[2].m_ParentId = 1;
        human->m_Skeleton = humanSkeleton;
        human->m_HumanBoneIndex[0] = 0;
        human->m_HumanBoneIndex[7] = 2;
        human->m_LeftHand = new (blobs.Allocate(sizeof(Hand), alignof(Hand))) Hand();
        avatar.m_Human = human;
        AllocateBlobArray(avatar.m_HumanSkeletonIndexArray, 3, blobs);
        AllocateBlobArray(avatar.m_HumanSkeletonReverseIndexArray, 4, blobs);
        for (uint32_t i = 0; i < 3; ++i)
            avatar.m_HumanSkeletonIndexArray[i] = int32_t(i + 1);
        for (uint32_t i = 0; i < 4; ++i)
            avatar.m_HumanSkeletonReverseIndexArray[i] = int32_t(i) - 1;
        avatar.m_RootMotionBoneIndex = 3;
    }
};
} // namespace

TEST(AvatarValidation, IndicesOutsideWhatTheyIndexAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(ValidAvatar&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"a valid avatar", [](ValidAvatar&) {}, nullptr},
        {"a human bone past the humanoid skeleton", [](ValidAvatar& v) { v.human->m_HumanBoneIndex[11] = 3; },
            "Animation data 'Hero' is invalid: m_Human.m_HumanBoneIndex[11] = 3 is out of range"},
        {"a finger bone past it", [](ValidAvatar& v) { v.human->m_LeftHand->m_HandBoneIndex[4] = 9; },
            "Animation data 'Hero' is invalid: m_Human.m_LeftHand.m_HandBoneIndex[4] = 9 is out of range"},
        {"a reverse index past the humanoid skeleton", [](ValidAvatar& v) { v.avatar.m_HumanSkeletonReverseIndexArray[2] = 3; },
            "Animation data 'Hero' is invalid: m_HumanSkeletonReverseIndexArray[2] = 3 is out of range"},
        {"a forward index past the avatar skeleton", [](ValidAvatar& v) { v.avatar.m_HumanSkeletonIndexArray[0] = 4; },
            "Animation data 'Hero' is invalid: m_HumanSkeletonIndexArray[0] = 4 is out of range"},
        {"a collider index without colliders", [](ValidAvatar& v) { v.human->m_ColliderIndex[3] = 0; },
            "Animation data 'Hero' is invalid: m_Human.m_ColliderIndex[3] = 0 is out of range"},
        {"a cyclic humanoid parent", [](ValidAvatar& v) { v.human->m_Skeleton->m_Node[1].m_ParentId = 2; },
            "Animation data 'Hero' is invalid: m_Node.m_ParentId[1] = 2 is out of range"},
        {"a root-motion bone past the skeleton", [](ValidAvatar& v) { v.avatar.m_RootMotionBoneIndex = 4; },
            "Animation data 'Hero' is invalid: m_RootMotionBoneIndex[0] = 4 is out of range"},
        {"a pose shorter than its skeleton", [](ValidAvatar& v) { v.avatar.m_AvatarSkeletonPose->m_X.m_Count = 2; },
            "Animation data 'Hero' is invalid: m_AvatarSkeletonPose.m_X[0] = 2 is out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ValidAvatar valid;
        c.spoil(valid);
        LogCapture log;
        EXPECT_EQ(ValidateAvatarConstant(valid.avatar, "Hero"), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << (log.Messages().empty() ? std::string() : log.Messages()[0]);
        }
    }
    AvatarConstant empty;
    EXPECT_TRUE(ValidateAvatarConstant(empty, "Empty"));
}
