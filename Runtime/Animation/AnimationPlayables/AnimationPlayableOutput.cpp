#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"

#include "Runtime/Animation/Components/AnimatorUpdate.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
constexpr int32_t kUpdateModeAnimatePhysics = 1;

// The number of the last run of either step (main thread): one count for both, as a target keeps
// one mark.
uint64_t s_LastStepRun = 0;

AnimationOutputTarget* TargetOf(const PlayableOutput* output)
{
    return static_cast<const AnimationPlayableOutput*>(output)->GetTarget();
}

template<void (AnimationOutputTarget::*Step)()>
void RunStepOncePerTarget(const dynamic_array<PlayableOutput*>& outputs)
{
    // An Animator with several outputs runs its step once, for all of them. Each run has a number
    // of its own (main thread) that it marks its targets with, so an earlier output of a target is
    // found without looking back. A step that starts a run of its own re-marks that run's targets:
    // from then on this run looks back over its earlier outputs instead.
    const uint64_t run = ++s_LastStepRun;
    bool lookBack = false;
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        AnimationOutputTarget* target = TargetOf(outputs[i]);
        if (target == nullptr)
            continue;
        bool first = true;
        if (!lookBack)
            first = target->MarkStepRun(run);
        else
            for (size_t j = 0; j < i && first; ++j)
                first = TargetOf(outputs[j]) != target;
        if (!first)
            continue;
        (target->*Step)();
        lookBack = lookBack || s_LastStepRun != run;
    }
}
} // namespace

uint32_t AnimationOutputNameHash(const char* name, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, length));
}

AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name, size_t length)
{
    return CreatePlayableOutput<AnimationPlayableOutput>(graph, AnimationOutputNameHash(name, length));
}

AnimationOutputPhases GetAnimationOutputPhases(const AnimationOutputTarget* target, bool worldPlaying)
{
    if (!worldPlaying)
        return AnimationOutputPhases{2, 5};
    if (target != nullptr && target->GetUpdateMode() == kUpdateModeAnimatePhysics)
        return AnimationOutputPhases{0, 1};
    return AnimationOutputPhases{3, 4};
}

void RunAnimationOutputRootMotionStep(const dynamic_array<PlayableOutput*>& outputs)
{
    // The Animators among the targets run as one batch; other targets step one by one.
    AnimatorPrepareCallback(outputs);
    RunStepOncePerTarget<&AnimationOutputTarget::RunRootMotionStep>(outputs);
}

void RunAnimationOutputPoseStep(const dynamic_array<PlayableOutput*>& outputs)
{
    AnimatorEvaluateCallback(outputs);
    RunStepOncePerTarget<&AnimationOutputTarget::RunPoseStep>(outputs);
}

AnimationPlayableOutput::~AnimationPlayableOutput()
{
    Unbind();
}

void AnimationPlayableOutput::OnReleaseBeforeDestroy()
{
    Unbind();
    PlayableOutput::OnReleaseBeforeDestroy();
}

ScriptingClassPtr AnimationPlayableOutput::GetScriptClass() const
{
    return GetAnimationModuleClasses().animationPlayableOutput;
}

bool AnimationPlayableOutput::IsOfType(ScriptingClassPtr klass) const
{
    return klass == GetAnimationModuleClasses().animationPlayableOutput || PlayableOutput::IsOfType(klass);
}

void AnimationPlayableOutput::CollectProcessJobs(dynamic_array<OutputProcessJob>& jobs)
{
    const AnimationOutputPhases phases = GetAnimationOutputPhases(m_Target, GetPlayableGraphManager().IsWorldPlaying());
    jobs.push_back(OutputProcessJob{&RunAnimationOutputRootMotionStep, phases.rootMotion});
    jobs.push_back(OutputProcessJob{&RunAnimationOutputPoseStep, phases.pose});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    Unbind();
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    Bind();
    return accepted;
}

void AnimationPlayableOutput::OnObjectDestroyed(void* object)
{
    if (m_Target == nullptr || object != m_Target->GetTargetObject())
        return;
    Unbind();
    m_Target = nullptr;
}

void AnimationPlayableOutput::SetSourceInputPort(int32_t port)
{
    Unbind();
    PlayableOutput::SetSourceInputPort(port);
    Bind();
}

void AnimationPlayableOutput::OnPrepareFrame(const FrameData&)
{
    if (m_Target != nullptr)
        m_Target->PrepareOutputForEvaluation(*this);
}

void AnimationPlayableOutput::SetTarget(AnimationOutputTarget* target)
{
    Unbind();
    m_Target = target;
    Bind();
    MarkChanged();
}

void AnimationPlayableOutput::Bind()
{
    if (m_Bound || m_Target == nullptr || GetSourcePlayable() == nullptr)
        return;
    m_Bound = true;
    m_Target->AddBoundOutput(*this);
}

void AnimationPlayableOutput::Unbind()
{
    // Bound state rather than the source's validity decides: a source destroyed meanwhile must
    // still leave the target's list.
    if (!m_Bound || m_Target == nullptr)
        return;
    m_Bound = false;
    m_Target->RemoveBoundOutput(*this);
}
