#pragma once
// The controller's mixer of one state machine: input 0 the current state's clip mixer, input 1
// the next state's and input 2 the pose snapshot (normal configuration); during an interrupted
// transition input 0 is the snapshot holding the interrupted pose, input 1 the next state's clip
// mixer and input 2 the former current one at weight 0. Rewiring between the two never counts as
// a change of topology. It blends as the mixer does and scripts see it as one.
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"

class AnimationPoseSnapshotPlayable;

class AnimationStateMixerPlayable : public AnimationMixerPlayable
{
public:
    AnimationStateMixerPlayable() = default;

    /// Input 0 for the current state, 1 for the next, as connected.
    AnimationPlayable* GetClipMixer(bool current) const;
    AnimationPoseSnapshotPlayable* GetPoseSnapshot() const;
    int32_t GetPoseInputIndex() const { return m_PoseInputIndex; }
    /// Stored modulo 3.
    void SetPoseInputIndex(int32_t index);
    bool IsInterrupted() const { return m_PoseInputIndex == 0; }

    /// Normal: the next clip mixer becomes current and the former current one, its clips emptied,
    /// the next. Interrupted: back to the normal configuration around the next clip mixer.
    void FinishTransition();
    /// Freezes into the interrupted configuration; the snapshot reports `footIK`.
    void Interrupt(bool footIK);
    /// Interrupts a normal mixer when `interrupted`, finishes an interrupted one when not.
    void UpdateInterruption(bool interrupted, bool footIK);

private:
    void Rewire(AnimationPlayable* input0, AnimationPlayable* input1, AnimationPlayable* input2);

    int32_t m_PoseInputIndex = 2;
};
