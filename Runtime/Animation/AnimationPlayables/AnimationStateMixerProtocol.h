#pragma once
// The state mixer as the controller's state machine step drives it: its two clip mixers as the
// current and next sides (their clip playables, and the pose snapshot on their last input that
// the fallback flag freezes), the completed transition as FinishTransition, the interruption, the
// mixer's own input weights, and the active input (the pose snapshot's) whose flag asks the
// snapshot to capture. One per state mixer, owned by the controller; main thread.
#include <cstdint>

#include "Runtime/Animation/StateMachine/StatePlayables.h"

class AnimationPlayable;
class AnimationStateMixerPlayable;

class AnimationClipMixerSide final : public StateSidePlayable
{
public:
    void Bind(AnimationPlayable* mixer) { m_Mixer = mixer; }

    uint32_t GetInputCount() const override;
    float GetInputWeight(uint32_t input) const override;
    void SetInputWeight(uint32_t input, float weight) override;
    StateClipPlayable* GetInputClip(uint32_t input) override;
    /// A set flag on a pose snapshot's input asks it to capture the next pose.
    void SetInputFlag(uint32_t input, uint8_t flag) override;

private:
    AnimationPlayable* m_Mixer = nullptr;
};

class AnimationStateMixerProtocol final : public StateMixerPlayable
{
public:
    explicit AnimationStateMixerProtocol(AnimationStateMixerPlayable& mixer) : m_Mixer(mixer) {}

    StateSidePlayable* GetSide(bool current) override;
    void Clean() override;
    void Interrupt(bool ikOnFeet) override;
    void SetInputWeight(uint32_t input, float weight) override;
    float GetInputWeight(uint32_t input) const override;
    int32_t GetActiveInput() const override;
    void FlagActiveInput() override;

private:
    AnimationStateMixerPlayable& m_Mixer;
    AnimationClipMixerSide m_Sides[2];
};
