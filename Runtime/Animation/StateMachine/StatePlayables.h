#pragma once
// What a state machine step needs of the controller's playables: per motion set a state mixer
// (input 0 the current side, 1 the next side, 2 the frozen interrupted pose), the sides' inputs
// (one clip playable per blend-tree leaf, the last input the fallback) and the behaviour message
// sender. The controller playable implements them; the step only calls these operations.
#include <cstdint>

struct AnimationSetClip;
struct StateMachineMemory;

/// What the step writes on a clip playable for the state it plays.
struct StateClipSettings
{
    float m_TimeScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    uint32_t m_StateNameID = 0;
    uint32_t m_StatePathID = 0;
    uint32_t m_StateFullPathID = 0;
    uint32_t m_StateTagID = 0;
    int32_t m_Loop = 0;
    int32_t m_Activity = 128;
    bool m_IKOnFeet = false;
    /// (previous, current) of the state's time parameter; previous −1: no time parameter.
    float m_TimeParameterPrevious = -1.0f;
    float m_TimeParameterCurrent = 0.0f;
    float m_PreviousTimeSeconds = 0.0f;
    const StateMachineMemory* m_StateMemory = nullptr;
    int32_t m_FirstEval = 0;
    float m_NormalizedTime = 0.0f;
    bool m_WriteDefaults = false;
    float m_Duration = 0.0f;
    float m_StateSpeed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
};

class StateClipPlayable
{
public:
    virtual ~StateClipPlayable() = default;
    /// Whether the clip played is an animation clip (only those are configured).
    virtual bool PlaysAnimationClip() const = 0;
    virtual const AnimationSetClip* GetClip() const = 0;
    /// Does nothing for the clip already held; otherwise stores it and prepares the playable again.
    virtual void SetClip(const AnimationSetClip* clip) = 0;
    virtual void SetTime(double seconds) = 0;
    virtual StateClipSettings& Settings() = 0;
};

class StateSidePlayable
{
public:
    virtual ~StateSidePlayable() = default;
    virtual uint32_t GetInputCount() const = 0;
    /// −1 for an input out of range.
    virtual float GetInputWeight(uint32_t input) const = 0;
    /// Negative weights and inputs out of range are ignored.
    virtual void SetInputWeight(uint32_t input, float weight) = 0;
    /// Null for an input without a clip playable.
    virtual StateClipPlayable* GetInputClip(uint32_t input) = 0;
    /// The flag byte of an input's playable (set when the fallback becomes active).
    virtual void SetInputFlag(uint32_t input, uint8_t flag) = 0;
};

class StateMixerPlayable
{
public:
    virtual ~StateMixerPlayable() = default;
    /// The current side for true, the next side for false; null when absent.
    virtual StateSidePlayable* GetSide(bool current) = 0;
    /// Reconnects the sides after a completed transition and clears the interrupted pose.
    virtual void Clean() = 0;
    /// Freezes the current blend into the interrupted pose; the active input becomes 0.
    virtual void Interrupt(bool ikOnFeet) = 0;
    virtual void SetInputWeight(uint32_t input, float weight) = 0;
    virtual float GetInputWeight(uint32_t input) const = 0;
    virtual int32_t GetActiveInput() const = 0;
    /// Flags the playable on the active input.
    virtual void FlagActiveInput() = 0;
};

class StateBehaviourDispatcher
{
public:
    virtual ~StateBehaviourDispatcher() = default;
    /// False once a behaviour callback disabled or destroyed the animator.
    virtual bool IsValid() const = 0;
    virtual bool WantsStateMachineMessages() const = 0;
    virtual bool IsMuted() const = 0;
    /// Mask 32: OnStateMachineEnter, 64: OnStateMachineExit.
    virtual void Send(uint32_t fullPathId, int32_t layerIndex, uint32_t mask) = 0;
};
