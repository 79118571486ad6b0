// Sampling one clip into an Animator's hierarchy at a time, as a script's SampleAnimation of a
// clip that is not legacy does. It uses the Animator's second evaluation record, so the frame
// update's record, bindings and pose stay untouched. Main thread.
#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Values/CurveOutputValues.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"

namespace
{
// Null when the record has no pose memory or the pose has no human part; callers test the result
// before they write to it.
HumanPose* HumanPoseOf(AnimatorEvaluation& sampling)
{
    return sampling.m_PoseMemory != nullptr ? sampling.m_PoseMemory->humanPose.Get() : nullptr;
}

// The record's human pose onto the skeleton, the body placed by the whole pose (one clip has no
// base layer), and onto the bound transforms below the root.
void WriteSampledHumanPose(AnimatorEvaluation& sampling, uint64_t systems)
{
    const AvatarConstant& constant = *sampling.m_AvatarConstant;
    AvatarOutput& pose = *sampling.m_PoseMemory;
    // The retarget runs before the skeleton write. Both work on the same scratch and output
    // records, so the order matters.
    AvatarRetargetHumanPose(constant, *sampling.m_FrameInput, pose, *sampling.m_Scratch, *sampling.m_PoseOutput, true);
    AvatarWriteSkeletonPose(constant, *sampling.m_FrameInput, pose, *sampling.m_Scratch, *sampling.m_PoseOutput);
    // The bound transforms come last because they take their values from the finished skeleton
    // pose.
    if (sampling.m_BoundTransforms != nullptr && !pose.skeletonPose.IsNull())
        sampling.m_BoundTransforms->WritePose(*pose.skeletonPose, 1, systems);
}
} // namespace

// Tears the sampling record down in reverse order of building: the bindings were created from the
// animation set and the avatar constant, so they go first and the avatar part last. Each pointer
// is tested and then nulled, so calling this on an empty record, or twice in a row, frees nothing
// twice.
void Animator::ClearSamplingEvaluation()
{
    AnimatorEvaluation& sampling = m_SamplingEvaluation;
    if (sampling.m_CurveBindings != nullptr)
        AnimatorBindingSet::Destroy(sampling.m_CurveBindings, m_EvaluationAllocator);
    sampling.m_CurveBindings = nullptr;
    if (sampling.m_AnimationSet != nullptr)
        DestroyAnimationSetBindings(sampling.m_AnimationSet, m_EvaluationAllocator);
    sampling.m_AnimationSet = nullptr;
    sampling.m_AnimationSetRelease = nullptr;
    ReleaseAvatarPart(sampling);
}

bool Animator::SampleClip(AnimationClip& clip, float time)
{
    // Legacy clips and Animators without a controller are refused before anything is built or
    // written.
    if (clip.IsLegacy() || GetRuntimeAnimatorController() == nullptr)
        return false;
    ClearSamplingEvaluation();
    const Avatar* avatar = GetAvatar();
    // The record only reads the Avatar's constant; it frees only a constant it built itself.
    BuildAvatarPart(m_SamplingEvaluation, avatar != nullptr ? const_cast<AvatarConstant*>(avatar->GetAvatarConstant()) : nullptr, true);
    AnimatorEvaluation& sampling = m_SamplingEvaluation;
    // This return comes before the sampling flag is raised, so it has no flag to lower. Each
    // return after that point must clear the flag.
    if (!sampling.m_Built)
        return false;
    const bool human = sampling.m_AvatarConstant != nullptr && AvatarIsHumanoid(*sampling.m_AvatarConstant);

    SetStateFlag(kAnimatorSamplingClip, true);
    bool written = false;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Transform* root = GetAvatarRoot();
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // In the physics update mode the writes also flag the systems that watch for physics-animated
    // changes. In other modes, or without a dispatch, the mask is 0 and adds none.
    const uint64_t systems = m_UpdateMode == 1 && dispatch != nullptr ? dispatch->GetSystemsForKinds(kAnimatedWithPhysics) : 0;
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    if (human && muscle == nullptr)
    {
        // No muscles to sample: the body takes the human default pose.
        if (HumanPose* pose = HumanPoseOf(sampling))
        {
            HumanPoseClear(*pose);
            pose->m_RootX = IdentityXform();
            WriteSampledHumanPose(sampling, systems);
        }
        // The result is false although the default pose may have been written: true is kept for a
        // clip whose values were really sampled. This path needs its own cleanup because it skips
        // the one at the end.
        ClearSamplingEvaluation();
        SetStateFlag(kAnimatorSamplingClip, false);
        return false;
    }
    // The builder takes a list, so the clip is wrapped in an array of one. That is why the code
    // below insists on a clip count of 1 and reads only entry 0.
    AnimationClip* clips[] = {&clip};
    BlobAllocator& allocator = m_EvaluationAllocator;
    // Without an own transform or an avatar root no set is built. The bindings then stay null, the
    // sampling block is skipped and control falls through to the common cleanup; own and root can
    // therefore be dereferenced further down.
    sampling.m_AnimationSet = own != nullptr && root != nullptr ? BuildAnimationSetBindings(clips, 1, allocator) : nullptr;
    const AnimationSetBindings* set = sampling.m_AnimationSet;
    if (set != nullptr)
        sampling.m_CurveBindings = AnimatorBindingSet::Create(*set, *root, sampling.m_AvatarConstant, false, allocator);
    const AnimatorBindingSet* bindings = sampling.m_CurveBindings;
    const AnimationSet* curveMaps = set != nullptr ? set->curveMaps : nullptr;
    if (bindings != nullptr && bindings->valueSet != nullptr && bindings->valueSet->constant != nullptr &&
        bindings->valueSet->defaultValues != nullptr && muscle != nullptr && muscle->m_Clip.Get() != nullptr &&
        curveMaps != nullptr && curveMaps->m_ClipCount == 1)
    {
        const Clip& curves = *muscle->m_Clip.Get();
        ClipSampleCache* cache = CreateClipSampleCache(curves, allocator);
        ClipSampleValues* sampled = CreateClipSampleValues(curves, allocator);
        ValueArray* values = CreateValueArray(*bindings->valueSet->constant, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(*bindings->valueSet->constant, allocator);
        // The four buffers are needed together, so one failed creation skips all the writes. The
        // release below stands outside this test, so that buffers which were created are still
        // freed.
        if (cache != nullptr && sampled != nullptr && values != nullptr && mask != nullptr)
        {
            ::SampleClip(curves, time, *cache, sampled->m_Values);
            // Values the clip does not drive keep the scene's own.
            ValueArrayFromCurveOutput(*bindings->valueSet->defaultValues, sampled->m_Values, curveMaps->m_Clips[0].m_Bindings, 0, 0,
                *values, *mask, 1, nullptr);
            bindings->WriteFloats(*values);
            bindings->WriteObjectReferences(*values);
            // Only a humanoid has its muscle values turned into a pose. For other avatars the
            // pointer is null and the transform curves do all the work.
            if (HumanPose* pose = human ? HumanPoseOf(sampling) : nullptr)
            {
                ClipValuesToHumanPose(*muscle, sampled->m_Values, *pose);
                WriteSampledHumanPose(sampling, systems);
            }
            // Written after the human pose, so where both reach the same transform the value from
            // the bindings is the one that stays.
            bindings->WriteTransforms(*values, *own, systems);
            // Passes false where the root-motion pass passes m_ApplyRootMotion, so sampling treats
            // the root alike whatever that setting is.
            bindings->WriteRoot(*values, *own, false, m_UpdateMode == 1);
            // Set once the writes are done; a missing binding, muscle clip or buffer leaves the
            // result false.
            written = true;
        }
        DestroyValueArrayMask(mask, allocator);
        BlobFree(values, allocator);
        DestroyClipSampleValues(sampled, allocator);
        DestroyClipSampleCache(cache, allocator);
    }
    // Nothing of the sampling outlives the call: the next one binds its own clip afresh.
    ClearSamplingEvaluation();
    SetStateFlag(kAnimatorSamplingClip, false);
    return written;
}
