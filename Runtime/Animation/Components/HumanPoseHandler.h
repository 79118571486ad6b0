#pragma once
// The pose handler a script makes for a human avatar and a root transform: it reads the human pose
// (body position, unit body rotation and 95 muscles) of the hierarchy under the root and writes
// one back, relative to the root's world pose. It is made only for a valid human avatar and a
// root (Create logs and answers null otherwise) and binds the hierarchy's transforms once: later
// changes of the hierarchy are not followed. A Get or Set after the avatar's blob was replaced
// or the avatar or root was destroyed does nothing and answers false. Owned by its script
// wrapper (made and freed under "Animation"). Main thread.
#include <cstdint>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Avatar;
class Transform;
struct AvatarConstant;
struct BoundTransformSet;
struct SkeletonPose;

class HumanPoseHandler
{
public:
    /// The muscles a pose reads and writes: 55 body values, then the left and right hands' 20.
    static constexpr int32_t kMuscleCount = 95;

    /// Null, with an error logged, without a valid human avatar or without a root.
    static HumanPoseHandler* Create(const Avatar* avatar, Transform* root);
    static void Destroy(HumanPoseHandler* handler);

    /// The pose of the hierarchy into the first 95 of `muscles`; false (nothing written) when
    /// fewer are given or the avatar or root has gone.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, int32_t muscleCount);
    /// Writes the pose into the hierarchy below the root (never the root itself, never a scale);
    /// false (nothing written) on the same conditions.
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles, int32_t muscleCount);

    const Avatar* GetAvatar() const;

private:
    HumanPoseHandler(const Avatar& avatar, Transform& root);
    ~HumanPoseHandler();
    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

    /// The root, when the avatar still holds the constant the handler was made for.
    Transform* Usable() const;

    ChainedBlobAllocator m_Allocator;
    const AvatarConstant* m_Constant = nullptr;
    uint32_t m_BlobVersion = 0;
    int32_t m_Avatar = 0;
    int32_t m_Root = 0;
    BoundTransformSet* m_Bound = nullptr;
    SkeletonPose* m_AvatarLocal = nullptr;
    SkeletonPose* m_AvatarGlobal = nullptr;
    SkeletonPose* m_HumanPose = nullptr;
    SkeletonPose* m_Scratch[4] = {};
};
