/*
 * Measures a built avatar's human reference pose against the avatar's default pose. The default
 * pose is first copied by node ID onto the human skeleton, so that both poses can be walked with
 * one node index. Nodes that carry a body or hand bone are flagged beforehand, because they are
 * compared by position alone. Differences past the tolerances go to the caller's text, with names
 * looked up through the human-to-avatar index array.
 */
#include "Runtime/Animation/Avatar/HumanPoseErrorReport.h"

#include <cmath>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr float kPositionToleranceMillimetres = 1.0f;
constexpr float kRotationToleranceDegrees = 0.05f;
constexpr float kDegreesPerRadian = 57.29578f;

// The transform name of a human node, "" when it maps onto no listed transform.
const char* NodeName(const AvatarConstant& avatar, const NamedTransformList& transforms, uint32_t node)
{
    if (node >= avatar.m_HumanSkeletonIndexArray.m_Count)
        return "";
    // Two lookups: human node to avatar node, then avatar node to transform. A negative entry has
    // no avatar node.
    const int32_t entry = avatar.m_HumanSkeletonIndexArray[node];
    return entry >= 0 && size_t(entry) < transforms.size() ? transforms[entry].name.c_str() : "";
}
} // namespace

bool ReportHumanPoseError(const AvatarConstant& avatar, const NamedTransformList& transforms, core::string& text)
{
    const Human* human = avatar.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* reference = human != nullptr ? human->m_SkeletonPose.Get() : nullptr;
    // With nothing to compare, the result is true and the text stays untouched.
    if (humanSkeleton == nullptr || humanSkeleton->m_Count == 0 || skeleton == nullptr || reference == nullptr ||
        avatar.m_DefaultPose.Get() == nullptr)
        return true;
    const uint32_t count = humanSkeleton->m_Count;
    ChainedBlobAllocator work(kMemTempAlloc);
    SkeletonPose* pose = CreateSkeletonPose(*humanSkeleton, work);
    if (pose == nullptr)
        return true;
    SkeletonPoseCopyByID(*skeleton, *avatar.m_DefaultPose.Get(), *humanSkeleton, *pose);

    dynamic_array<uint8_t> carriesBone(kMemTempAlloc);
    carriesBone.resize_initialized(count, 0);
    // The range check lets bones without a node (a negative index) pass through unflagged.
    auto Flag = [&](int32_t node) {
        if (node >= 0 && uint32_t(node) < count)
            carriesBone[node] = 1;
    };
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        Flag(human->m_HumanBoneIndex[bone]);
    for (const Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
        if (hand != nullptr)
            for (int32_t node : hand->m_HandBoneIndex)
                Flag(node);

    // The caller's text may already hold something, so only growth past this size counts as an
    // error.
    const size_t before = text.size();
    const float scale = human->m_Scale;
    // From the left upper leg's node on: node 0 and the nodes above the legs, the hips among
    // them, are not compared.
    const int32_t first = human->m_HumanBoneIndex[kHumanLeftUpperLeg];
    // Without a left upper leg the loop starts at the count and compares nothing.
    for (uint32_t i = first < 0 ? count : uint32_t(first); i < count && i < reference->m_X.m_Count; ++i)
    {
        const Xform& built = reference->m_X[i];
        const Xform& measured = pose->m_X[i];
        const float dx = built.t.x - measured.t.x, dy = built.t.y - measured.t.y, dz = built.t.z - measured.t.z;
        // Dividing by the scale makes the limit relative to size: an offset of 0.0015 is 1.5 mm at
        // scale 1 and reported, but 0.75 mm at scale 2 and accepted.
        const float position = std::sqrt(dx * dx + dy * dy + dz * dz) / scale * 1000.0f;
        if (position > kPositionToleranceMillimetres)
            text += FormatString("\t'%s' : position error = %f mm\n", NodeName(avatar, transforms, i), double(position));
        if (carriesBone[i])
            continue;
        const BlobFloat4 relative = QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(built.q), measured.q));
        const float sine = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
        // The vector part's length is the sine of half the angle: 0.000873 gives about 0.1
        // degrees. Rounding can lift it above 1, where asin returns NaN and the comparison below
        // would drop the line, hence the clamp.
        const float rotation = 2.0f * std::asin(sine < 1.0f ? sine : 1.0f) * kDegreesPerRadian;
        // q and −q are one rotation: the vector part's length is the same for both.
        if (rotation > kRotationToleranceDegrees)
            text += FormatString("\t'%s' : rotation error = %f deg\n", NodeName(avatar, transforms, i), double(rotation));
    }
    return text.size() == before;
}
