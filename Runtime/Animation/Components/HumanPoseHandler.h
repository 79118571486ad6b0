#pragma once
// The pose handler a script makes for an avatar and a root transform: it reads the human pose of
// the avatar's hierarchy and writes one back. Without a valid avatar it reads the neutral pose
// and writes nothing. Owned by its script wrapper (made and freed under "Animation"). Main thread.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Avatar;
class Transform;

class HumanPoseHandler
{
public:
    /// Either may be null; they are held by instance ID.
    HumanPoseHandler(const Avatar* avatar, const Transform* root);

    static HumanPoseHandler* Create(const Avatar* avatar, const Transform* root);
    static void Destroy(HumanPoseHandler* handler);

    /// The body position and rotation and the first `muscleCount` muscles (at most 95) of the
    /// pose; the neutral pose (origin, identity, all muscles 0) without a valid avatar.
    void GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, int32_t muscleCount) const;
    /// Applies a pose to the root's hierarchy; nothing without a valid avatar.
    void SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles, int32_t muscleCount);

    const Avatar* GetAvatar() const;

private:
    int32_t m_Avatar = 0;
    int32_t m_Root = 0;
};
