/*
 * Converts between the transforms of a hierarchy and a human pose by way of skeleton poses that
 * are allocated once and reused by every call. Reading goes from the bound transforms to the
 * avatar's local pose, from there to the human skeleton and through the solver to body and muscle
 * values; writing takes the opposite way. Create does the checks that the conversions rely on, and
 * both conversions first pass through Usable, which confirms that the avatar's data is still the
 * data bound at creation. The pose buffers are shared, so nothing in them carries over from one
 * call to the next.
 */
#include "Runtime/Animation/Components/HumanPoseHandler.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBoneTwist.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"

namespace
{
// Dereferences without a check; it relies on Create having accepted the avatar as human.
const Human& HumanOf(const AvatarConstant& constant)
{
    return *constant.m_Human.Get();
}

// The avatar node of human node 0: the node the body is measured from.
int32_t BodyRootNode(const AvatarConstant& constant)
{
    return constant.m_HumanSkeletonIndexArray.m_Count > 0 ? constant.m_HumanSkeletonIndexArray[0] : -1;
}
} // namespace

// Needs an avatar that Create has already checked, since the skeletons are dereferenced at once.
// Avatar and root are remembered by instance ID, so a later lookup can notice that they are gone.
// Allocation results are not judged here; Create inspects them afterwards.
HumanPoseHandler::HumanPoseHandler(const Avatar& avatar, Transform& root)
    : m_Allocator(kMemAnimation), m_Constant(avatar.GetAsset()), m_BlobVersion(avatar.GetBlobVersion()),
      m_Avatar(avatar.GetInstanceID()), m_Root(root.GetInstanceID())
{
    const Skeleton& skeleton = *m_Constant->m_AvatarSkeleton.Get();
    const Skeleton& humanSkeleton = *HumanOf(*m_Constant).m_Skeleton.Get();
    m_Bound = BoundTransformSet::Create(root, *m_Constant, m_Allocator);
    m_AvatarLocal = CreateSkeletonPose(skeleton, m_Allocator);
    m_AvatarGlobal = CreateSkeletonPose(skeleton, m_Allocator);
    m_HumanPose = CreateSkeletonPose(humanSkeleton, m_Allocator);
    for (SkeletonPose*& scratch : m_Scratch)
        scratch = CreateSkeletonPose(humanSkeleton, m_Allocator);
}

HumanPoseHandler::~HumanPoseHandler()
{
    // The bound set came from m_Allocator and must be destroyed while that still exists; members
    // are destroyed only after this body ends.
    BoundTransformSet::Destroy(m_Bound, m_Allocator);
}

HumanPoseHandler* HumanPoseHandler::Create(const Avatar* avatar, Transform* root)
{
    // The conversions read the human, the avatar skeleton and the node map without checks.
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // The order matters: a null avatar gives a null constant, which ends the test before the
    // avatar or its data is touched. The stored skeleton pose is required because SetHumanPose
    // starts from it.
    if (constant == nullptr || !avatar->IsHuman() || constant->m_AvatarSkeleton.Get() == nullptr ||
        constant->m_AvatarSkeletonPose.Get() == nullptr || BodyRootNode(*constant) < 0)
    {
        ReportLogEntry("HumanPoseHandler: the avatar is null or not a valid human avatar", 0, "", 0, kLogModeError, 0);
        return nullptr;
    }
    if (root == nullptr)
    {
        ReportLogEntry("HumanPoseHandler: the root transform is null", 0, "", 0, kLogModeError, 0);
        return nullptr;
    }
    void* block = AllocateMemory(sizeof(HumanPoseHandler), alignof(HumanPoseHandler), kMemAnimation);
    HumanPoseHandler* handler = new (block) HumanPoseHandler(*avatar, *root);
    bool complete = handler->m_Bound != nullptr && handler->m_AvatarLocal != nullptr && handler->m_AvatarGlobal != nullptr &&
                    handler->m_HumanPose != nullptr;
    for (SkeletonPose* scratch : handler->m_Scratch)
        complete = complete && scratch != nullptr;
    // If any part could not be made, the partly built handler goes through the normal Destroy, and
    // the caller gets null without a log entry.
    if (!complete)
    {
        Destroy(handler);
        return nullptr;
    }
    return handler;
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler == nullptr)
        return;
    // The object was built by placement new in a block from AllocateMemory, so the destructor is
    // called by hand and the block is freed under the same label.
    handler->~HumanPoseHandler();
    FreeMemory(handler, kMemAnimation);
}

const Avatar* HumanPoseHandler::GetAvatar() const
{
    return static_cast<const Avatar*>(ResolveReferenceOfClass(m_Avatar, Avatar::GetClassTypeRecord()));
}

Transform* HumanPoseHandler::Usable() const
{
    const Avatar* avatar = GetAvatar();
    // m_Constant may be read only after this test. The address alone is not enough, because a
    // replacement blob can land at the same place; the version number tells the two apart.
    if (avatar == nullptr || avatar->GetAsset() != m_Constant || avatar->GetBlobVersion() != m_BlobVersion)
        return nullptr;
    return static_cast<Transform*>(ResolveReferenceOfClass(m_Root, Transform::GetClassTypeRecord()));
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, int32_t muscleCount)
{
    // All refusals come before the first write, so the caller's outputs stay untouched when the
    // answer is false.
    if (muscles == nullptr || muscleCount < kMuscleCount || Usable() == nullptr)
        return false;
    const Skeleton& skeleton = *m_Constant->m_AvatarSkeleton.Get();
    const Human& human = HumanOf(*m_Constant);
    const int32_t bodyRoot = BodyRootNode(*m_Constant);
    m_Bound->ReadPose(*m_AvatarLocal);
    // Only the chain from the body's node up to node 0 needs global values, because only the
    // body's node is read from this pose.
    SkeletonPoseComputeGlobalChain(skeleton, *m_AvatarLocal, *m_AvatarGlobal, bodyRoot, 0);
    SkeletonPoseCopyByID(skeleton, *m_AvatarLocal, *human.m_Skeleton.Get(), *m_HumanPose);
    // Node 0 of the human skeleton does not have the avatar nodes above the body as parents, so it
    // takes the body's global transform in place of the local one copied by ID. Otherwise the
    // offsets of those upper nodes would be lost.
    m_HumanPose->m_X[0] = m_AvatarGlobal->m_X[bodyRoot];
    HumanPose pose;
    HumanPoseClear(pose);
    SkeletonPoseToHumanPose(human, *m_HumanPose, pose, *m_Scratch[0], *m_Scratch[1], *m_Scratch[2], *m_Scratch[3], nullptr);

    bodyPosition = Vector3f(pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z);
    const BlobFloat4& q = pose.m_RootX.q;
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Guards the division against a zero or vanishing quaternion. For (0, 0, 0, 2) the squared
    // length is 4 and the result is (0, 0, 0, 1).
    if (squared > 1e-30f)
    {
        const float length = std::sqrt(squared);
        bodyRotation = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }
    else
        bodyRotation = Quaternionf{};
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        muscles[i] = pose.m_DoFArray[i];
    // The left hand fills entries 55 to 74 and the right hand 75 to 94; SetHumanPose reads the
    // same layout.
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        muscles[kHumanMuscleCount + i] = pose.m_LeftHandPose.m_DoFArray[i];
        muscles[kHumanMuscleCount + kHandMuscleCount + i] = pose.m_RightHandPose.m_DoFArray[i];
    }
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles,
    int32_t muscleCount)
{
    Transform* root = muscles != nullptr && muscleCount >= kMuscleCount ? Usable() : nullptr;
    if (root == nullptr)
        return false;
    const Skeleton& skeleton = *m_Constant->m_AvatarSkeleton.Get();
    const Human& human = HumanOf(*m_Constant);
    const int32_t bodyRoot = BodyRootNode(*m_Constant);
    const Vector3f position = root->GetPosition();
    const Quaternionf rotation = root->GetRotation();
    const Vector3f scale = root->GetLossyScale();
    Xform rootX;
    rootX.t = BlobFloat3{position.x, position.y, position.z, 0.0f};
    rootX.q = BlobFloat4{rotation.x, rotation.y, rotation.z, rotation.w};
    rootX.s = BlobFloat3{scale.x, scale.y, scale.z, 0.0f};

    // Clearing gives a defined value to the fields that the body transform and muscles do not set.
    // `work` is a second pose for the solver's own use.
    HumanPose pose, work;
    HumanPoseClear(pose);
    HumanPoseClear(work);
    pose.m_RootX.t = BlobFloat3{bodyPosition.x, bodyPosition.y, bodyPosition.z, 0.0f};
    pose.m_RootX.q = BlobFloat4{bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w};
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = muscles[i];
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = muscles[kHumanMuscleCount + i];
        pose.m_RightHandPose.m_DoFArray[i] = muscles[kHumanMuscleCount + kHandMuscleCount + i];
    }
    SkeletonPose& twisted = *m_Scratch[0];
    HumanPoseToSkeletonPose(human, pose, nullptr, rootX, work, *m_HumanPose, twisted);
    // The solved pose stays in m_HumanPose, and the twist is applied to a copy in the first
    // scratch pose.
    SkeletonPoseCopy(*m_HumanPose, twisted);
    HumanApplyTwist(human, twisted, *m_Scratch[1]);

    // The body's node sits under the avatar's root chain: it is placed in the root's world frame
    // and made local to its own parent again.
    SkeletonPoseCopy(*m_Constant->m_AvatarSkeletonPose.Get(), *m_AvatarLocal);
    // With the root's world transform in node 0, the chain computed next gives the body's node its
    // world transform.
    m_AvatarLocal->m_X[0] = rootX;
    SkeletonPoseComputeGlobalChain(skeleton, *m_AvatarLocal, *m_AvatarLocal, bodyRoot, 0);
    const Skeleton& humanSkeleton = *human.m_Skeleton.Get();
    if (twisted.m_X.m_Count > 1)
    {
        // Node 1 has to keep its global placement while its parent, node 0, is moved to where the
        // avatar really has the body's node. With heights alone: a node 1 at global 1.2 under a
        // parent moved to 0.9 gets the local height 0.3.
        SkeletonPoseComputeGlobalChain(humanSkeleton, twisted, twisted, 1, 0);
        twisted.m_X[0] = m_AvatarLocal->m_X[bodyRoot];
    }
    // Turns the chain back to local values in place. It must follow the copy into `twisted`, which
    // needs the body's node in global form.
    SkeletonPoseComputeLocalChain(skeleton, *m_AvatarLocal, *m_AvatarLocal, bodyRoot, 0);
    if (twisted.m_X.m_Count > 1)
        SkeletonPoseComputeLocalChain(humanSkeleton, twisted, twisted, 1, 0);
    // The copy below also writes human node 0 onto the body's avatar node, so node 0 must hold
    // that node's local value by now or the global one would overwrite it.
    twisted.m_X[0] = m_AvatarLocal->m_X[bodyRoot];
    SkeletonPoseCopyByIndex(twisted, *m_AvatarLocal, m_Constant->m_HumanSkeletonIndexArray.m_Count,
        m_Constant->m_HumanSkeletonIndexArray.data());
    m_Bound->WritePose(*m_AvatarLocal, 1, 0);
    // Sent once, after the whole pose is written, and without a scale flag.
    root->SendTransformChanged(kTransformPositionChanged | kTransformRotationChanged);
    return true;
}
