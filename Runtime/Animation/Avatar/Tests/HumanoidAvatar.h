#pragma once
// Test support: a set-up procedural humanoid inside a larger avatar skeleton, with the five
// records an animator keeps. The humanoid skeleton is the one the avatar builder makes: its root
// is the hips' parent, and a node between two bones (inside the neck) belongs to it. The avatar
// skeleton puts two nodes the humanoid knows nothing of above it ("AvatarRoot", then "Offset",
// turned and moved) and one below the left hand ("Prop"); the rig's own nodes follow in their
// order with their IDs, so the humanoid skeleton maps onto avatar nodes 2 onwards. All from the
// rig's counting allocator.
#include <cmath>

#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"
#include "Runtime/Animation/Solvers/Tests/SetUpHumanoid.h"
#include "Runtime/Animation/Values/ValueArray.h"

/// The five records of an Animator over a set-up humanoid rig, inside the larger avatar skeleton
/// above. The rig's records are the caller's and outlive these.
struct HumanoidAvatarRecords
{
    static constexpr int32_t kAvatarRoot = 0;
    static constexpr int32_t kOffset = 1;
    static constexpr int32_t kFirstRigNode = 2;

    Skeleton* avatarSkeleton = nullptr;
    SkeletonPose* avatarPose = nullptr;
    ValueArrayConstant* values = nullptr;
    AvatarConstant* constant = nullptr;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
    int32_t prop = -1;

    HumanoidAvatarRecords() = default;
    HumanoidAvatarRecords(const HumanoidAvatarRecords&) = delete;
    HumanoidAvatarRecords& operator=(const HumanoidAvatarRecords&) = delete;

    /// `skeleton` and `local` (its T-pose) are the rig's, `leftHand` the node the prop hangs from.
    void BuildRecords(const Skeleton& skeleton, const SkeletonPose& local, Human& human, int32_t leftHand, BlobAllocator& a)
    {
        const uint32_t rigNodes = skeleton.m_Count;
        const uint32_t count = rigNodes + 3;
        prop = int32_t(count) - 1;
        avatarSkeleton = CreateSkeleton(count, 0, a);
        avatarPose = CreateSkeletonPose(*avatarSkeleton, a);
        SkeletonNode* nodes = avatarSkeleton->m_Node.Get();
        uint32_t* ids = avatarSkeleton->m_ID.Get();
        nodes[kAvatarRoot] = SkeletonNode{-1, -1};
        ids[kAvatarRoot] = 5000u;
        nodes[kOffset] = SkeletonNode{kAvatarRoot, -1};
        ids[kOffset] = 5001u;
        Xform& offset = avatarPose->m_X[kOffset];
        offset.t = BlobFloat3{0.3f, 0.1f, -0.2f, 0.0f};
        offset.q = BlobFloat4{0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f)};
        for (uint32_t i = 0; i < rigNodes; ++i)
        {
            const int32_t parent = skeleton.m_Node.Get()[i].m_ParentId;
            nodes[kFirstRigNode + i] = SkeletonNode{parent < 0 ? kOffset : parent + kFirstRigNode, -1};
            ids[kFirstRigNode + i] = skeleton.m_ID.Get()[i];
            avatarPose->m_X[kFirstRigNode + i] = local.m_X[i];
        }
        nodes[prop] = SkeletonNode{kFirstRigNode + leftHand, -1};
        ids[prop] = 5002u;
        avatarPose->m_X[prop].t = BlobFloat3{-0.05f, 0.02f, 0.0f, 0.0f};
        avatarPose->m_X[prop].q = BlobFloat4{std::sin(0.2f), 0.0f, 0.0f, std::cos(0.2f)};

        constant = CreateAvatarConstant(avatarSkeleton, avatarPose, avatarPose, &human, nullptr, -1, IdentityXform(), a);
        input = CreateAvatarInput(a);
        memory = CreateAvatarMemory(a);
        workspace = CreateAvatarWorkspace(*constant, a);
        output = CreateAvatarOutput(*constant, false, a);
        values = CreateValueArrayConstant(1, 2, a);
        AvatarOutputCreateValues(*output, true, *values, a);
    }
    void DestroyRecords(BlobAllocator& a)
    {
        if (avatarSkeleton == nullptr)
            return;
        DestroyAvatarOutput(output, a);
        DestroyValueArrayConstant(values, a);
        DestroyAvatarWorkspace(workspace, a);
        DestroyAvatarMemory(memory, a);
        DestroyAvatarInput(input, a);
        DestroyAvatarConstant(constant, a);
        DestroySkeletonPose(avatarPose, a);
        DestroySkeleton(avatarSkeleton, a);
        avatarSkeleton = nullptr;
    }
};

struct HumanoidAvatar : HumanoidAvatarRecords
{
    SetUpHumanoid set;

    explicit HumanoidAvatar(ProceduralHumanoidOptions options = ExtraNodes()) : set(options)
    {
        BuildRecords(*set.rig.skeleton, *set.rig.local, set.rig.human, set.rig.Node(kHumanLeftHand), set.rig.allocator);
    }
    ~HumanoidAvatar() { DestroyRecords(set.rig.allocator); }
    HumanoidAvatar(const HumanoidAvatar&) = delete;
    HumanoidAvatar& operator=(const HumanoidAvatar&) = delete;

    static ProceduralHumanoidOptions ExtraNodes()
    {
        ProceduralHumanoidOptions options;
        options.extraNodes = true;
        options.armature = false;
        return options;
    }

    RootMotionOutput& Motion() { return *output->rootMotion; }
    HumanPose& Pose() { return *output->humanPose; }
    /// Both poses the retarget reads set to `pose`.
    void SetPose(const HumanPose& pose)
    {
        *output->humanPose = pose;
        *output->humanPoseBase = pose;
    }

    /// `muscles` on the rig measured back, so the goals sit where the pose puts the limbs.
    HumanPose Measured(const HumanPose& muscles)
    {
        HumanPose work, pose;
        HumanPoseClear(pose);
        HumanPoseToSkeletonPose(set.rig.human, muscles, nullptr, IdentityXform(), work, set.Local(), set.Global());
        SkeletonPoseToHumanPose(set.rig.human, set.Local(), pose, set.Global(), set.Scratch(0), set.Scratch(1),
            set.Scratch(2), nullptr);
        return pose;
    }

    /// One frame in the animator's order: feet pivot, root motion, retarget (with the foot goals
    /// when the input asks), IK and the skeleton pose write, in the arithmetic form M. `requests`,
    /// when given, places look-at and goal requests between the retarget and the IK, as a script's
    /// IK callback does.
    template<typename M = LaneXformMath>
    void Frame(float dt, const HumanPose& pose, void (*requests)(HumanPose&) = nullptr)
    {
        input->deltaTime = dt;
        Motion().deltaTime = BlobFloat4{dt, 0.0f, 0.0f, 0.0f};
        AvatarEvaluateFeetPivot<M>(*constant, *input, *memory, *workspace, *output);
        AvatarAccumulateRootMotion<M>(*constant, *input, *output, *memory, *workspace);
        SetPose(pose);
        AvatarRetargetHumanPose<M>(*constant, *input, *output, *memory, *workspace, false);
        if (requests != nullptr)
            requests(Pose());
        AvatarEvaluateIK<M>(*constant, *input, *output, *memory, *workspace, workspace->refreshGoalHints != 0);
        AvatarWriteSkeletonPose<M>(*constant, *input, *output, *memory, *workspace);
        memory->UpdateFirstEval(dt);
    }
};
