/*
 * Allocates, wires up and frees the records that an avatar's evaluation works on, all through a
 * caller's BlobAllocator. The constant comes first, since the sizes of the workspace and output
 * poses are taken from its skeletons. Records that do not apply to an avatar are left as null
 * pointers, which the evaluation steps test for. Each destroy function must get the allocator its
 * record was created with, and an output's values can be created and freed apart from the output
 * itself.
 */
#include "Runtime/Animation/Avatar/AvatarRecords.h"

#include <new>

#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Values/ValueArray.h"

namespace
{
// Raises a requested alignment that is too small for T, value-initializes the record and returns
// null when the allocator gives no memory.
template<typename T>
T* NewRecord(BlobAllocator& allocator, size_t alignment = alignof(T))
{
    void* memory = allocator.Allocate(sizeof(T), alignment < alignof(T) ? alignof(T) : alignment);
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Frees just the record itself; whatever it points to must be released before, while its pointers
// can still be read.
template<typename T>
void FreeRecord(T* record, BlobAllocator& allocator)
{
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}

// Null when either the human or its skeleton is absent, so callers need one test for both.
const Skeleton* HumanSkeleton(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    return human != nullptr ? human->m_Skeleton.Get() : nullptr;
}

// The pointers are nulled after freeing, so the same output can be given new values or be
// destroyed later without freeing these twice.
void FreeValues(AvatarOutput& output, BlobAllocator& allocator)
{
    FreeRecord(output.rootMotion.Get(), allocator);
    BlobFree(output.values.Get(), allocator);
    DestroyValueArrayMask(output.valueMask.Get(), allocator);
    output.rootMotion.Set(nullptr);
    output.values.Set(nullptr);
    output.valueMask.Set(nullptr);
}
} // namespace

// Stores the pointers it is given without copying what they point to, and builds only the index
// arrays itself. A humanoid gets a map from human to avatar nodes and the reverse one: if human
// node 3 is avatar node 7, entry 3 of the first is 7 and entry 7 of the second is 3. Null is
// returned only when the record cannot be allocated; an index array that fails to allocate does
// not stop the build.
AvatarConstant* CreateAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose, SkeletonPose* defaultPose,
    Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const Xform& rootMotionBoneX,
    BlobAllocator& allocator)
{
    AvatarConstant* constant = NewRecord<AvatarConstant>(allocator, 16);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(avatarSkeleton);
    constant->m_AvatarSkeletonPose.Set(avatarSkeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (human != nullptr)
    {
        // Without an avatar skeleton nothing maps: every humanoid node answers −1.
        const uint32_t humanNodes = humanSkeleton != nullptr ? humanSkeleton->m_Count : 0;
        const uint32_t avatarNodes = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;
        if (AllocateBlobArray(constant->m_HumanSkeletonIndexArray, humanNodes, allocator) && humanNodes != 0)
        {
            int32_t* index = constant->m_HumanSkeletonIndexArray.data();
            if (avatarSkeleton != nullptr)
                SkeletonBuildIndexArray(index, *humanSkeleton, *avatarSkeleton);
            else
                for (uint32_t i = 0; i < humanNodes; ++i)
                    index[i] = -1;
        }
        // Sized by the avatar's nodes, not the human's. It is derived from the first array, so
        // that one has to be filled before; if it has no data, every entry here becomes −1.
        if (AllocateBlobArray(constant->m_HumanSkeletonReverseIndexArray, avatarNodes, allocator) && avatarNodes != 0)
        {
            int32_t* reverse = constant->m_HumanSkeletonReverseIndexArray.data();
            if (humanSkeleton != nullptr && !constant->m_HumanSkeletonIndexArray.m_Data.IsNull())
                SkeletonBuildReverseIndexArray(reverse, constant->m_HumanSkeletonIndexArray.data(), *humanSkeleton,
                    *avatarSkeleton);
            else
                for (uint32_t i = 0; i < avatarNodes; ++i)
                    reverse[i] = -1;
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && avatarSkeleton != nullptr)
    {
        // Built only without a human, and only when a root motion bone is given; −1 stands for no
        // bone. The bone's index and transform are stored above in either case.
        if (AllocateBlobArray(constant->m_RootMotionSkeletonIndexArray, rootMotionSkeleton->m_Count, allocator) &&
            rootMotionSkeleton->m_Count != 0)
            SkeletonBuildIndexArray(constant->m_RootMotionSkeletonIndexArray.data(), *rootMotionSkeleton, *avatarSkeleton);
    }
    return constant;
}

// Releases the three index arrays and the record. The skeletons, poses and human passed to
// CreateAvatarConstant are not freed here and stay the caller's to release.
void DestroyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    BlobArrayFreeData(constant->m_HumanSkeletonIndexArray, allocator);
    BlobArrayFreeData(constant->m_HumanSkeletonReverseIndexArray, allocator);
    BlobArrayFreeData(constant->m_RootMotionSkeletonIndexArray, allocator);
    FreeRecord(constant, allocator);
}

// A human whose skeleton is missing or empty does not count. The evaluation steps rely on this to
// dereference the human and its skeleton without further tests.
bool AvatarIsHumanoid(const AvatarConstant& constant)
{
    const Skeleton* skeleton = HumanSkeleton(constant);
    return skeleton != nullptr && skeleton->m_Count > 0;
}

AvatarInput* CreateAvatarInput(BlobAllocator& allocator)
{
    return NewRecord<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, BlobAllocator& allocator)
{
    FreeRecord(input, allocator);
}

AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator)
{
    return NewRecord<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* memory, BlobAllocator& allocator)
{
    FreeRecord(memory, allocator);
}

// An avatar without a usable human skeleton, or without an avatar skeleton, still gets a
// workspace, but its three poses stay null. All three are sized by the human skeleton, not the
// avatar's.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, BlobAllocator& allocator)
{
    AvatarWorkspace* workspace = NewRecord<AvatarWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const Skeleton* skeleton = HumanSkeleton(constant);
    if (skeleton != nullptr && skeleton->m_Count > 0 && !constant.m_AvatarSkeleton.IsNull())
    {
        workspace->localPose.Set(CreateSkeletonPose(*skeleton, allocator));
        workspace->globalPose.Set(CreateSkeletonPose(*skeleton, allocator));
        workspace->scratchPose.Set(CreateSkeletonPose(*skeleton, allocator));
    }
    return workspace;
}

// The poses go before the record, because their pointers are read from it.
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroySkeletonPose(workspace->scratchPose.Get(), allocator);
    DestroySkeletonPose(workspace->globalPose.Get(), allocator);
    DestroySkeletonPose(workspace->localPose.Get(), allocator);
    FreeRecord(workspace, allocator);
}

// No constructor runs on this memory; RootMotionOutputClear gives the record its starting values,
// so it has to come before any reader.
RootMotionOutput* CreateRootMotionOutput(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(RootMotionOutput), 16);
    if (memory == nullptr)
        return nullptr;
    RootMotionOutput* output = static_cast<RootMotionOutput*>(memory);
    RootMotionOutputClear(*output);
    return output;
}

HumanPose* CreateHumanPose(BlobAllocator& allocator)
{
    HumanPose* pose = NewRecord<HumanPose>(allocator, 16);
    if (pose != nullptr)
        HumanPoseClear(*pose);
    return pose;
}

// With humanoidOnly an avatar without a human gets a bare record, and one with a human gets its
// skeleton pose and human poses but no matrices. Otherwise matrices are made as well, and human
// poses only if there is a human. The test is for the human alone, so it is looser than
// AvatarIsHumanoid. Values and root motion come later from AvatarOutputCreateValues.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool humanoidOnly, BlobAllocator& allocator)
{
    AvatarOutput* output = NewRecord<AvatarOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const bool human = !constant.m_Human.IsNull();
    if (humanoidOnly && !human)
        return output;
    if (skeleton != nullptr && skeleton->m_Count > 0)
    {
        output->skeletonPose.Set(CreateSkeletonPose(*skeleton, allocator));
        if (!humanoidOnly)
            output->skeletonMatrices.Set(CreateSkeletonMatrixPose(*skeleton, allocator));
    }
    if (human)
    {
        output->humanPoseBase.Set(CreateHumanPose(allocator));
        output->humanPose.Set(CreateHumanPose(allocator));
    }
    return output;
}

// Overwrites the pointers without freeing what they held, so AvatarOutputDestroyValues has to run
// before a second call on the same output. Without root motion that pointer is left untouched;
// while it is null, the feet pivot and the root accumulation do nothing.
void AvatarOutputCreateValues(AvatarOutput& output, bool withRootMotion, const ValueArrayConstant& constant,
    BlobAllocator& allocator)
{
    if (withRootMotion)
        output.rootMotion.Set(CreateRootMotionOutput(allocator));
    output.values.Set(CreateValueArray(constant, allocator));
    output.valueMask.Set(CreateValueArrayMask(constant, allocator));
}

void AvatarOutputDestroyValues(AvatarOutput* output, BlobAllocator& allocator)
{
    if (output != nullptr)
        FreeValues(*output, allocator);
}

// Also works after AvatarOutputDestroyValues, which has nulled the pointers to the values by then.
void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    FreeValues(*output, allocator);
    DestroySkeletonPose(output->skeletonPose.Get(), allocator);
    DestroySkeletonMatrixPose(output->skeletonMatrices.Get(), allocator);
    FreeRecord(output->humanPose.Get(), allocator);
    FreeRecord(output->humanPoseBase.Get(), allocator);
    FreeRecord(output, allocator);
}
