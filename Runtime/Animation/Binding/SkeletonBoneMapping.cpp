/*
 * Translates bone path hashes into skeleton node indices for an Animator without its transform
 * hierarchy, stopping at the first hash it can't find.
 */
#include "Runtime/Animation/Binding/SkeletonBoneMapping.h"

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"

bool MapBonesToSkeleton(const AnimatorSkeletonSource& animator, const uint32_t* hashes, int32_t count, uint16_t* out)
{
    // These exits come before any write or log: having nothing to map against is a normal case,
    // unlike a missing bone.
    if (animator.hasTransformHierarchy || animator.avatar == nullptr)
        return false;
    const Skeleton* skeleton = animator.avatar->m_AvatarSkeleton.Get();
    if (skeleton == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t node = skeleton->FindNodeIndex(hashes[i]);
        out[i] = node < 0 ? uint16_t(0xFFFF) : static_cast<uint16_t>(node);
        if (node >= 0)
            continue;
        const core::string message = FormatString(
            "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
            "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
            animator.avatarName != nullptr ? animator.avatarName : "NULL");
        // Logged at most once per call, since the return follows. The instance ID ties the entry
        // to the avatar.
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, animator.avatarInstanceID);
        return false;
    }
    return true;
}
