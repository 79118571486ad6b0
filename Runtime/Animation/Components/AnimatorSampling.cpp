// Sampling one clip into an Animator's hierarchy at a time, as a script's SampleAnimation of a
// clip that is not legacy does. It uses the Animator's second evaluation record, so the frame
// update's record, bindings and pose stay untouched. Main thread.
#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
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
    if (clip.IsLegacy() || GetRuntimeAnimatorController() == nullptr)
        return false;
    ClearSamplingEvaluation();
    const Avatar* avatar = GetAvatar();
    // The record only reads the Avatar's constant; it frees only a constant it built itself.
    BuildAvatarPart(m_SamplingEvaluation, avatar != nullptr ? const_cast<AvatarConstant*>(avatar->GetAvatarConstant()) : nullptr, true);
    AnimatorEvaluation& sampling = m_SamplingEvaluation;
    if (!sampling.m_Built)
        return false;
    // A human clip's muscles need the retargeting of the frame update; this form writes generic
    // curves only, so a human avatar is left as it stands.
    if (sampling.m_AvatarConstant != nullptr && AvatarIsHumanoid(*sampling.m_AvatarConstant))
    {
        ClearSamplingEvaluation();
        return false;
    }

    SetStateFlag(kAnimatorSamplingClip, true);
    bool written = false;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Transform* root = GetAvatarRoot();
    AnimationClip* clips[] = {&clip};
    BlobAllocator& allocator = m_EvaluationAllocator;
    sampling.m_AnimationSet = own != nullptr && root != nullptr ? BuildAnimationSetBindings(clips, 1, allocator) : nullptr;
    const AnimationSetBindings* set = sampling.m_AnimationSet;
    if (set != nullptr)
        sampling.m_CurveBindings = AnimatorBindingSet::Create(*set, *root, sampling.m_AvatarConstant, false, allocator);
    const AnimatorBindingSet* bindings = sampling.m_CurveBindings;
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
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
        if (cache != nullptr && sampled != nullptr && values != nullptr && mask != nullptr)
        {
            ::SampleClip(curves, time, *cache, sampled->m_Values);
            // Values the clip does not drive keep the scene's own.
            ValueArrayFromCurveOutput(*bindings->valueSet->defaultValues, sampled->m_Values, curveMaps->m_Clips[0].m_Bindings, 0, 0,
                *values, *mask, 1, nullptr);
            const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
            const uint64_t systems = m_UpdateMode == 1 && dispatch != nullptr ? dispatch->GetSystemsForKinds(kAnimatedWithPhysics) : 0;
            bindings->WriteFloats(*values);
            bindings->WriteObjectReferences(*values);
            bindings->WriteTransforms(*values, *own, systems);
            bindings->WriteRoot(*values, *own, false, m_UpdateMode == 1);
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
