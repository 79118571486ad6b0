#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerPlayable.h"

#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPoseSnapshotPlayable.h"

AnimationPlayable* AnimationStateMixerPlayable::GetClipMixer(bool current) const
{
    return FromPlayable(GetInputPlayable(current ? 0 : 1));
}

AnimationPoseSnapshotPlayable* AnimationStateMixerPlayable::GetPoseSnapshot() const
{
    return dynamic_cast<AnimationPoseSnapshotPlayable*>(FromPlayable(GetInputPlayable(m_PoseInputIndex)));
}

void AnimationStateMixerPlayable::SetPoseInputIndex(int32_t index)
{
    m_PoseInputIndex = ((index % 3) + 3) % 3;
}

void AnimationStateMixerPlayable::Rewire(AnimationPlayable* input0, AnimationPlayable* input1, AnimationPlayable* input2)
{
    if (GetInputCount() < 3 && !SetInputCount(3))
        return;
    // Only the ports that change: a port keeps its weight while it keeps its playable (a
    // disconnect sets the weight back to 1). All go before any is connected again, since a clip
    // mixer moving between ports must leave its old one first.
    AnimationPlayable* inputs[3] = {input0, input1, input2};
    bool changes[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        changes[i] = GetInputPlayable(i) != static_cast<Playable*>(inputs[i]);
        if (changes[i] && GetInputPlayable(i) != nullptr)
            DisconnectInternal(i);
    }
    for (int32_t i = 0; i < 3; ++i)
        if (changes[i] && inputs[i] != nullptr)
            inputs[i]->ConnectInternal(*this, 0, i);
}

void AnimationStateMixerPlayable::FinishTransition()
{
    AnimationPlayable* first = FromPlayable(GetInputPlayable(0));
    AnimationPlayable* second = FromPlayable(GetInputPlayable(1));
    AnimationPlayable* third = FromPlayable(GetInputPlayable(2));
    if (m_PoseInputIndex != 0)
    {
        // The former current clip mixer plays nothing until the next transition gives it a state;
        // its last input is the pose snapshot and keeps its weight.
        if (first != nullptr)
            for (int32_t i = 0; i + 1 < first->GetInputCount(); ++i)
            {
                first->SetInputWeight(i, 0.0f);
                if (auto* clip = dynamic_cast<AnimationClipPlayable*>(FromPlayable(first->GetInputPlayable(i))))
                    clip->SetClip(nullptr);
            }
        Rewire(second, first, third);
    }
    else
    {
        Rewire(second, third, first);
        m_PoseInputIndex = 2;
        if (auto* snapshot = dynamic_cast<AnimationPoseSnapshotPlayable*>(first))
            snapshot->SetFootIK(false);
    }
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

void AnimationStateMixerPlayable::Interrupt(bool footIK)
{
    AnimationPoseSnapshotPlayable* snapshot = GetPoseSnapshot();
    if (snapshot != nullptr)
        snapshot->SetFootIK(footIK);
    AnimationPlayable* current = FromPlayable(GetInputPlayable(0));
    AnimationPlayable* next = FromPlayable(GetInputPlayable(1));
    Rewire(snapshot, next, current);
    SetInputWeight(2, 0.0f);
    m_PoseInputIndex = 0;
}

void AnimationStateMixerPlayable::UpdateInterruption(bool interrupted, bool footIK)
{
    if (!IsInterrupted() && interrupted)
        Interrupt(footIK);
    else if (IsInterrupted() && !interrupted)
        FinishTransition();
}
