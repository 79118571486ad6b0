/*
 * Forwards the state machine step's calls to the state mixer playable and its connected clip
 * mixers. GetSide looks a clip mixer up at its port and binds it to one of two reused side
 * objects, through which the step reads weights, fetches clip playables and flags the snapshot
 * input. Weights, interruption and completion go straight to the mixer, which rewires its own
 * ports. A side keeps the mixer it was last bound to, so it has to be fetched again after Clean or
 * Interrupt.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerProtocol.h"

#include <cstdint>

#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPoseSnapshotPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerPlayable.h"

namespace
{
bool IsInputIndex(uint32_t input)
{
    // Inputs are int32_t below this layer, so 0x80000000 and above would turn negative in the
    // casts.
    return input <= uint32_t(INT32_MAX);
}
} // namespace

uint32_t AnimationClipMixerSide::GetInputCount() const
{
    return m_Mixer != nullptr ? uint32_t(m_Mixer->GetInputCount()) : 0;
}

float AnimationClipMixerSide::GetInputWeight(uint32_t input) const
{
    return m_Mixer != nullptr && IsInputIndex(input) ? m_Mixer->GetInputWeight(int32_t(input)) : -1.0f;
}

void AnimationClipMixerSide::SetInputWeight(uint32_t input, float weight)
{
    if (m_Mixer != nullptr && IsInputIndex(input))
        m_Mixer->SetInputWeight(int32_t(input), weight);
}

StateClipPlayable* AnimationClipMixerSide::GetInputClip(uint32_t input)
{
    if (m_Mixer == nullptr || !IsInputIndex(input))
        return nullptr;
    // Null as well when the input holds another kind of playable, such as the pose snapshot.
    return dynamic_cast<AnimationClipPlayable*>(m_Mixer->GetAnimationInput(int32_t(input)));
}

void AnimationClipMixerSide::SetInputFlag(uint32_t input, uint8_t flag)
{
    if (m_Mixer == nullptr || !IsInputIndex(input) || flag == 0)
        return;
    if (auto* snapshot = dynamic_cast<AnimationPoseSnapshotPlayable*>(m_Mixer->GetAnimationInput(int32_t(input))))
        snapshot->RequestCapture();
}

StateSidePlayable* AnimationStateMixerProtocol::GetSide(bool current)
{
    AnimationPlayable* mixer = m_Mixer.GetClipMixer(current);
    if (mixer == nullptr)
        return nullptr;
    AnimationClipMixerSide& side = m_Sides[current ? 0 : 1];
    side.Bind(mixer);
    return &side;
}

void AnimationStateMixerProtocol::Clean()
{
    m_Mixer.FinishTransition();
}

void AnimationStateMixerProtocol::Interrupt(bool ikOnFeet)
{
    m_Mixer.Interrupt(ikOnFeet);
}

void AnimationStateMixerProtocol::SetInputWeight(uint32_t input, float weight)
{
    if (IsInputIndex(input))
        m_Mixer.SetInputWeight(int32_t(input), weight);
}

float AnimationStateMixerProtocol::GetInputWeight(uint32_t input) const
{
    return IsInputIndex(input) ? m_Mixer.GetInputWeight(int32_t(input)) : -1.0f;
}

int32_t AnimationStateMixerProtocol::GetActiveInput() const
{
    return m_Mixer.GetPoseInputIndex();
}

void AnimationStateMixerProtocol::FlagActiveInput()
{
    if (AnimationPoseSnapshotPlayable* snapshot = m_Mixer.GetPoseSnapshot())
        snapshot->RequestCapture();
}
