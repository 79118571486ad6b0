// The Animator's clip statistics: the clips its bound playables play and the sum of their curve
// counts, which scripts read as the text of GetStats; and the memory the Animator holds.
#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Memory/Text/NumberText.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

namespace
{
// The Animator's clip list, or, before it collected one, what its bound sources play now.
const dynamic_array<AnimationClip*>& AnimatorClipsForStatistics(const Animator& animator, dynamic_array<AnimationClip*>& gathered)
{
    if (!animator.GetClips().empty())
        return animator.GetClips();
    for (const AnimatorBoundOutput& bound : animator.GetBoundOutputs())
        if (AnimationPlayable* source = AnimationPlayable::FromPlayable(ResolvePlayableHandle(bound.m_SourcePlayable)))
            source->GatherAnimationClips(gathered);
    return gathered;
}
} // namespace

size_t Animator::GetClipCount() const
{
    dynamic_array<AnimationClip*> gathered(kMemTempAlloc);
    return AnimatorClipsForStatistics(*this, gathered).size();
}

void Animator::GetClipStatistics(AnimationClipStats& statistics) const
{
    statistics = AnimationClipStats{};
    if (!IsInitialized())
        return;
    dynamic_array<AnimationClip*> gathered(kMemTempAlloc);
    for (const AnimationClip* clip : AnimatorClipsForStatistics(*this, gathered))
    {
        if (clip == nullptr)
            continue;
        AnimationClipStats own;
        clip->GetStats(own);
        statistics.size += own.size;
        statistics.positionCurves += own.positionCurves;
        statistics.rotationCurves += own.rotationCurves;
        statistics.eulerCurves += own.eulerCurves;
        statistics.scaleCurves += own.scaleCurves;
        statistics.muscleCurves += own.muscleCurves;
        statistics.genericCurves += own.genericCurves;
        statistics.pptrCurves += own.pptrCurves;
        statistics.totalCurves += own.totalCurves;
        statistics.constantCurves += own.constantCurves;
        statistics.denseCurves += own.denseCurves;
        statistics.streamedCurves += own.streamedCurves;
    }
}

int64_t Animator::GetRuntimeMemorySize() const
{
    return int64_t(sizeof(Animator)) + m_EvaluationAllocator.GetHeldBytes();
}

core::string Animator::GetMemorySummary() const
{
    if (m_Evaluation.m_CurveBindings == nullptr)
        return core::string("Not initialized");
    core::string summary("Instance memory: ");
    summary += FormatBytes(GetRuntimeMemorySize());
    return summary;
}
