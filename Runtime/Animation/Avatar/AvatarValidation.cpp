/*
 * Decides whether a loaded avatar constant can be evaluated and, where only its human is at fault,
 * changes it so that it can. The small helpers compare counts and indices with a limit and report
 * a failure as they answer false, so a caller returns their answer straight away.
 * ValidateAvatarConstant checks the skeletons first, because their node counts are the limits of
 * the later pose and index checks. ValidateHumanPart then runs last, and its false empties the
 * human links instead of failing the avatar.
 */
#include "Runtime/Animation/Avatar/AvatarValidation.h"

#include <cmath>

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Answers false in every case, so a check can log its fault and fail in one return statement.
bool RefuseBecause(const core::string& message)
{
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
    return false;
}

// For a bad entry, `index` is its position. For an array that is too long, callers pass the limit
// as `index` and the count as `value`: 25 entries over 20 nodes read "[20] = 25".
bool Refuse(const char* name, const char* field, uint32_t index, int64_t value)
{
    return RefuseBecause(FormatString("Animation data '%s' is invalid: %s[%u] = %lld is out of range", name, field, index,
        static_cast<long long>(value)));
}

// A missing skeleton counts as 0 nodes, and against a limit of 0 the only index that passes is −1.
uint32_t NodeCount(const Skeleton* skeleton)
{
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

/// Every entry in [−1, limit).
bool IndicesWithin(const int32_t* entries, uint32_t count, uint32_t limit, const char* name, const char* field)
{
    // The limit is widened to a signed 64-bit value because comparing with the unsigned one would
    // turn −1 into 4294967295 and refuse it.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i] < -1 || entries[i] >= static_cast<int64_t>(limit))
            return Refuse(name, field, i, entries[i]);
    return true;
}

bool ArrayWithin(const BlobArray<int32_t>& array, uint32_t limit, const char* name, const char* field)
{
    // Has to come before the entries are read: a count with no data behind it would send the loop
    // through null. An empty array passes with or without data.
    if (array.m_Count != 0 && array.m_Data.IsNull())
        return Refuse(name, field, 0, array.m_Count);
    return IndicesWithin(array.data(), array.m_Count, limit, name, field);
}

bool PoseCovers(const SkeletonPose* pose, const Skeleton* skeleton, const char* name, const char* field)
{
    // With either side absent there is nothing to compare, so a null pose is accepted.
    if (pose == nullptr || skeleton == nullptr)
        return true;
    // Only a short pose is refused: for 32 nodes, 30 transforms fail and 40 pass.
    if (pose->m_X.m_Count < skeleton->m_Count || (pose->m_X.m_Count != 0 && pose->m_X.m_Data.IsNull()))
        return Refuse(name, field, 0, pose->m_X.m_Count);
    return true;
}
} // namespace

namespace
{
// The records the solvers read: a human they cannot run on is dropped, not the whole avatar.
bool ValidateHumanPart(const AvatarConstant& avatar, const char* name)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const Human* human = avatar.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // Checked before its node count serves as a limit below.
    if (humanSkeleton != nullptr && !ValidateSkeleton(*humanSkeleton, name))
        return false;
    const uint32_t nodes = NodeCount(skeleton);
    const uint32_t humanNodes = NodeCount(humanSkeleton);
    // The forward array maps humanoid nodes onto avatar nodes, the reverse one avatar onto humanoid.
    if (avatar.m_HumanSkeletonIndexArray.m_Count > humanNodes)
        return Refuse(name, "m_HumanSkeletonIndexArray", humanNodes, avatar.m_HumanSkeletonIndexArray.m_Count);
    if (avatar.m_HumanSkeletonReverseIndexArray.m_Count > nodes)
        return Refuse(name, "m_HumanSkeletonReverseIndexArray", nodes, avatar.m_HumanSkeletonReverseIndexArray.m_Count);
    // Lengths are bounded by the skeleton mapped from, entries by the one mapped onto. With 20
    // human and 50 avatar nodes, the forward array has at most 20 entries in [−1, 50) and the
    // reverse one at most 50 in [−1, 20).
    if (!ArrayWithin(avatar.m_HumanSkeletonIndexArray, nodes, name, "m_HumanSkeletonIndexArray") ||
        !ArrayWithin(avatar.m_HumanSkeletonReverseIndexArray, humanNodes, name, "m_HumanSkeletonReverseIndexArray"))
        return false;
    // Comes after the array checks, so the index arrays are held to their limits even without a
    // human.
    if (human == nullptr)
        return true;
    if (!PoseCovers(human->m_SkeletonPose.Get(), humanSkeleton, name, "m_Human.m_SkeletonPose.m_X"))
        return false;
    if (!IndicesWithin(human->m_HumanBoneIndex.data(), kHumanBoneCount, humanNodes, name, "m_Human.m_HumanBoneIndex") ||
        !IndicesWithin(human->m_ColliderIndex.data(), kHumanBoneCount, human->m_ColliderCount, name,
            "m_Human.m_ColliderIndex"))
        return false;
    if ((human->m_HandlesCount != 0 && human->m_Handles.IsNull()) ||
        (human->m_ColliderCount != 0 && human->m_ColliderArray.IsNull()))
        return Refuse(name, "m_Human.m_ColliderArray", 0, human->m_ColliderCount);
    // A hand that is null is skipped, so a human may have one, both or neither.
    const Hand* hands[] = {human->m_LeftHand.Get(), human->m_RightHand.Get()};
    const char* fields[] = {"m_Human.m_LeftHand.m_HandBoneIndex", "m_Human.m_RightHand.m_HandBoneIndex"};
    for (int h = 0; h < 2; ++h)
        if (hands[h] != nullptr && !IndicesWithin(hands[h]->m_HandBoneIndex.data(), kHandBoneCount, humanNodes, name, fields[h]))
            return false;
    // A human whose skeleton has no node is no humanoid: the steps skip it, nothing to check.
    if (humanNodes == 0)
        return true;
    // The range check above lets −1 through for any bone; here it is refused for the required
    // ones, and an optional bone may keep it.
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        if (HumanBoneRequired(bone) && human->m_HumanBoneIndex[bone] < 0)
            return RefuseBecause(FormatString("Animation data '%s' is invalid: the required bone %s has no node", name,
                HumanBoneName(bone)));
    // The translation slots and the body frame read these bones' parents.
    for (int32_t bone : {kHumanHips, kHumanSpine, kHumanChest, kHumanUpperChest})
        if (human->m_HumanBoneIndex[bone] == 0)
            return RefuseBecause(FormatString("Animation data '%s' is invalid: the bone %s is the root node", name,
                HumanBoneName(bone)));
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        const float mass = human->m_HumanBoneMass[bone];
        // NaN compares false with 0, so the sign test alone would let it pass. A mass of exactly 0
        // is accepted.
        if (!std::isfinite(mass) || mass < 0.0f)
            return RefuseBecause(FormatString("Animation data '%s' is invalid: m_Human.m_HumanBoneMass[%d] = %g is not a mass",
                name, bone, double(mass)));
    }
    return true;
}
} // namespace

// True doesn't mean unchanged: the human may have been dropped, so read m_Human again after the
// call instead of keeping an earlier pointer.
bool ValidateAvatarConstant(AvatarConstant& avatar, const char* name)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const Skeleton* rootMotion = avatar.m_RootMotionSkeleton.Get();
    for (const Skeleton* each : {skeleton, rootMotion})
        if (each != nullptr && !ValidateSkeleton(*each, name))
            return false;
    const uint32_t nodes = NodeCount(skeleton);
    // The builder leaves the root-motion pose null and the stored form always holds a record, so a
    // built avatar reads back with an empty one: that is no pose, not a short one.
    const SkeletonPose* rootMotionPose = avatar.m_RootMotionSkeletonPose.Get();
    // Null passes PoseCovers, whereas a count of 0 would be refused for a skeleton with nodes. The
    // avatar pose and the default pose get no such allowance.
    if (rootMotionPose != nullptr && rootMotionPose->m_X.m_Count == 0)
        rootMotionPose = nullptr;
    if (!PoseCovers(avatar.m_AvatarSkeletonPose.Get(), skeleton, name, "m_AvatarSkeletonPose.m_X") ||
        !PoseCovers(avatar.m_DefaultPose.Get(), skeleton, name, "m_DefaultPose.m_X") ||
        !PoseCovers(rootMotionPose, rootMotion, name, "m_RootMotionSkeletonPose.m_X"))
        return false;
    if (avatar.m_SkeletonNameIDArray.m_Count != 0 && avatar.m_SkeletonNameIDArray.m_Data.IsNull())
        return Refuse(name, "m_SkeletonNameIDArray", 0, avatar.m_SkeletonNameIDArray.m_Count);
    // −1 means no root-motion bone, and is the only value accepted when the avatar has no nodes.
    if (avatar.m_RootMotionBoneIndex < -1 || avatar.m_RootMotionBoneIndex >= static_cast<int64_t>(nodes))
        return Refuse(name, "m_RootMotionBoneIndex", 0, avatar.m_RootMotionBoneIndex);
    if (!ArrayWithin(avatar.m_RootMotionSkeletonIndexArray, nodes, name, "m_RootMotionSkeletonIndexArray"))
        return false;
    if (avatar.m_RootMotionSkeletonIndexArray.m_Count > NodeCount(rootMotion))
        return Refuse(name, "m_RootMotionSkeletonIndexArray", NodeCount(rootMotion),
            avatar.m_RootMotionSkeletonIndexArray.m_Count);
    // Runs after the checks that can fail the whole avatar, so an avatar answered with false still
    // has its human links as they were read.
    if (!ValidateHumanPart(avatar, name))
    {
        // Played as generic: nothing of the human is left to read.
        avatar.m_Human.Set(nullptr);
        // Emptied along with the pointer, since the refused indices may be in these arrays.
        avatar.m_HumanSkeletonIndexArray = BlobArray<int32_t>();
        avatar.m_HumanSkeletonReverseIndexArray = BlobArray<int32_t>();
    }
    return true;
}
