// The pose skinned renderers read from an Animator (the skin job asks for it on workers): the
// global skeleton pose the write job of an optimized hierarchy computed this frame, or, before
// that, one built from the avatar's default pose placed at the Animator's Transform. Each read
// holds its own "TempJobAlloc" block, given back at release.
#include <new>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/AnimatorJobsTransforms.h"
#include "Runtime/Animation/Optimization/AnimatorSkeletonPoseAccess.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
// Everything one read owns, built by hand inside a single raw block. Both poses are allocated from
// `blobs`, so they must be destroyed while that allocator is still alive.
struct AnimatorPoseRead
{
    LabelBlobAllocator blobs{kMemTempJobAlloc};
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    dynamic_array<SkeletonMatrix> matrices{kMemTempJobAlloc};
};

// Also cleans up half-built reads: AcquireAnimatorPose calls it with `global` null when the first
// pose failed, and `local` stays null whenever the computed pose was used.
void FreePoseRead(AnimatorPoseRead* read)
{
    if (read == nullptr)
        return;
    DestroySkeletonPose(read->local, read->blobs);
    DestroySkeletonPose(read->global, read->blobs);
    // The object was made with placement new, so its destructor is run by hand to give back the
    // matrices and blob memory before the raw block goes.
    read->~AnimatorPoseRead();
    FreeMemory(read, kMemTempJobAlloc);
}

// The Animator's Transform as the pose's root xform.
bool ReadRoot(const Animator& animator, Xform& root)
{
    const GameObject* gameObject = animator.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return false;
    const TransformHandle handle = transform->GetTransformAccess();
    Vector3f position;
    Quaternionf rotation;
    TransformHandleGetPositionAndRotation(handle, position, rotation);
    // The scale is the Transform's own local entry; scales of its parents are not folded in.
    const Vector3f scale = handle.hierarchy->localTRS[handle.index].scale;
    root.t = BlobFloat3{position.x, position.y, position.z, 0.0f};
    root.q = BlobFloat4{rotation.x, rotation.y, rotation.z, rotation.w};
    root.s = BlobFloat3{scale.x, scale.y, scale.z, 0.0f};
    return true;
}

// On success the caller owes one ReleaseAnimatorPose for `pose`. On false nothing stays allocated
// and `pose` is untouched.
bool AcquireAnimatorPose(Object& object, int32_t rotationNode, AnimatorSkeletonPose& pose)
{
    const Animator* animator = dynamic_cast<const Animator*>(&object);
    if (animator == nullptr)
        return false;
    const AnimatorEvaluation& evaluation = animator->GetEvaluation();
    const AvatarConstant* avatar = evaluation.m_AvatarConstant;
    if (!evaluation.m_Built || avatar == nullptr || avatar->m_AvatarSkeleton.IsNull() || avatar->m_DefaultPose.IsNull())
        return false;
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    const SkeletonPose& defaultPose = *avatar->m_DefaultPose;
    // At least one node is required because the fallback below writes the root into entry 0.
    if (skeleton.m_Count == 0 || defaultPose.m_X.size() < skeleton.m_Count)
        return false;

    // Asking for null on shortage turns a failed allocation into a plain false, so the caller
    // simply gets no pose.
    void* block = AllocateMemory(sizeof(AnimatorPoseRead), alignof(AnimatorPoseRead), kMemTempJobAlloc,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    AnimatorPoseRead* read = new (block) AnimatorPoseRead();
    read->global = CreateSkeletonPose(skeleton, read->blobs);
    // The matrices may stay uninitialized here because the loop below writes each of the m_Count
    // entries before they are handed out.
    if (read->global == nullptr || !read->matrices.resize_uninitialized(skeleton.m_Count))
    {
        FreePoseRead(read);
        return false;
    }

    // The computed pose counts only when its ready flag is set and it covers every node of this
    // skeleton; otherwise the default pose stands in.
    const AvatarMemory* scratch = evaluation.m_Scratch;
    const AvatarWorkspace* workspace = evaluation.m_PoseOutput;
    const bool ready = scratch != nullptr && scratch->m_SkeletonPoseOutputReady != 0 && workspace != nullptr &&
        !workspace->globalPose.IsNull() && workspace->globalPose->m_X.size() >= skeleton.m_Count;
    if (ready)
        SkeletonPoseCopy(*workspace->globalPose, *read->global);
    else
    {
        read->local = CreateSkeletonPose(skeleton, read->blobs);
        Xform root;
        if (read->local == nullptr || !ReadRoot(*animator, root))
        {
            FreePoseRead(read);
            return false;
        }
        SkeletonPoseCopy(defaultPose, *read->local);
        // The Transform replaces the default root rather than combining with it. With a default
        // root at (0, 1, 0) and a Transform at (5, 0, 0), node 0 starts at (5, 0, 0), not (5, 1,
        // 0), and the global pass builds the other nodes from there.
        read->local->m_X[0] = root;
        SkeletonPoseComputeGlobal(skeleton, *read->local, *read->global);
    }
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        read->matrices[i] = XformToMatrix(read->global->m_X[i]);

    // This points into the read's own array, so it is valid only until the release.
    pose.nodes = read->matrices.data();
    pose.nodeCount = skeleton.m_Count;
    // A node outside the skeleton gives the identity: with 20 nodes, both −1 and 20 do, while 19
    // reads the last node.
    pose.rotation = rotationNode >= 0 && uint32_t(rotationNode) < skeleton.m_Count ? read->global->m_X[size_t(rotationNode)].q
                                                                                  : BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    pose.handle = read;
    return true;
}

void ReleaseAnimatorPose(Object&, AnimatorSkeletonPose& pose)
{
    FreePoseRead(static_cast<AnimatorPoseRead*>(pose.handle));
    // Resetting the caller's copy keeps it from holding pointers into the freed block.
    pose = AnimatorSkeletonPose();
}

// Its address doubles as the identity that RemoveSkeletonPoseAccess compares, so it must outlive
// the installation.
const AnimatorSkeletonPoseAccess s_AnimatorPoseAccess{&AcquireAnimatorPose, &ReleaseAnimatorPose};
} // namespace

void Animator::InstallSkeletonPoseAccess()
{
    SetAnimatorSkeletonPoseAccess(&s_AnimatorPoseAccess);
}

void Animator::RemoveSkeletonPoseAccess()
{
    // Clears the access only while this table is the installed one, so another table set in the
    // meantime stays in place.
    if (GetAnimatorSkeletonPoseAccess() == &s_AnimatorPoseAccess)
        SetAnimatorSkeletonPoseAccess(nullptr);
}
