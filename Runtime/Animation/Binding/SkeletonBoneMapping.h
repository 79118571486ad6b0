#pragma once
// The bones of a skinned renderer found in the skeleton of an Animator whose transform hierarchy
// was optimised away: the renderer has only path hashes, the Animator only its avatar's skeleton.
// Main thread.
#include <cstdint>

struct AvatarConstant;

/// What the mapping reads of an Animator.
struct AnimatorSkeletonSource
{
    bool hasTransformHierarchy = true;
    /// Null without an avatar or before it is built.
    const AvatarConstant* avatar = nullptr;
    /// The avatar object's name and instance ID for the mismatch message (null, 0: no avatar).
    const char* avatarName = nullptr;
    int32_t avatarInstanceID = 0;
};

/// False, `out` untouched, for an Animator with its hierarchy or without an avatar skeleton; true
/// for an empty list. Otherwise writes each hash's node index until the first hash the skeleton
/// lacks, which gets 0xFFFF, reports the mismatch naming the avatar and returns false; entries
/// after it are left as they were.
bool MapBonesToSkeleton(const AnimatorSkeletonSource& animator, const uint32_t* hashes, int32_t count, uint16_t* out);
