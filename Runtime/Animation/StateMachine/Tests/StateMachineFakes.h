#pragma once
// Test stand-ins of the controller's playables: they store what the state machine step sets and
// log the calls whose order matters, nothing more.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/StateMachine/StatePlayables.h"

class FakeClipPlayable final : public StateClipPlayable
{
public:
    bool PlaysAnimationClip() const override { return m_Clip != nullptr && m_IsAnimationClip; }
    const AnimationSetClip* GetClip() const override { return m_Clip; }
    void SetClip(const AnimationSetClip* clip) override
    {
        if (clip == m_Clip)
            return;
        m_Clip = clip;
        ++m_Preparations;
    }
    void SetTime(double seconds) override { m_Time = seconds; }
    StateClipSettings& Settings() override { return m_Settings; }

    const AnimationSetClip* m_Clip = nullptr;
    /// The clip type test's answer for the clip held.
    bool m_IsAnimationClip = true;
    int m_Preparations = 0;
    double m_Time = 0.0;
    StateClipSettings m_Settings;
};

class FakeSidePlayable final : public StateSidePlayable
{
public:
    explicit FakeSidePlayable(uint32_t inputCount) : m_Weights(inputCount, 0.0f), m_Flags(inputCount, 0), m_Clips(inputCount) {}
    uint32_t GetInputCount() const override { return static_cast<uint32_t>(m_Weights.size()); }
    float GetInputWeight(uint32_t input) const override { return input < m_Weights.size() ? m_Weights[input] : -1.0f; }
    void SetInputWeight(uint32_t input, float weight) override
    {
        if (input < m_Weights.size() && !(weight < 0.0f))
            m_Weights[input] = weight;
    }
    StateClipPlayable* GetInputClip(uint32_t input) override { return input < m_Clips.size() ? &m_Clips[input] : nullptr; }
    void SetInputFlag(uint32_t input, uint8_t flag) override
    {
        if (input < m_Flags.size())
            m_Flags[input] = flag;
    }
    FakeClipPlayable& Clip(uint32_t input) { return m_Clips[input]; }

    std::vector<float> m_Weights;
    std::vector<uint8_t> m_Flags;
    // Inline, as a playable graph keeps its nodes near each other.
    std::vector<FakeClipPlayable> m_Clips;
};

class FakeStateMixer final : public StateMixerPlayable
{
public:
    explicit FakeStateMixer(uint32_t sideInputs)
        : m_Current(std::make_unique<FakeSidePlayable>(sideInputs)), m_Next(std::make_unique<FakeSidePlayable>(sideInputs))
    {
    }
    StateSidePlayable* GetSide(bool current) override { return current ? m_Current.get() : m_Next.get(); }
    // After a completed transition the next side's playables become the current side's; the side
    // that played the old state is reconnected as the next side, unweighted.
    void Clean() override
    {
        std::swap(m_Current, m_Next);
        std::fill(m_Next->m_Weights.begin(), m_Next->m_Weights.end(), 0.0f);
        m_ActiveInput = 1;
        m_Interrupted = false;
        if (m_Logging)
            m_Log.push_back("clean");
    }
    void Interrupt(bool ikOnFeet) override
    {
        m_Interrupted = true;
        m_InterruptIK = ikOnFeet;
        m_ActiveInput = 0;
        if (m_Logging)
            m_Log.push_back("interrupt");
    }
    void SetInputWeight(uint32_t input, float weight) override
    {
        if (input < 3 && !(weight < 0.0f))
            m_InputWeights[input] = weight;
    }
    float GetInputWeight(uint32_t input) const override { return input < 3 ? m_InputWeights[input] : -1.0f; }
    int32_t GetActiveInput() const override { return m_ActiveInput; }
    void FlagActiveInput() override { ++m_ActiveInputFlags; }

    FakeSidePlayable& Current() { return *m_Current; }
    FakeSidePlayable& Next() { return *m_Next; }

    std::unique_ptr<FakeSidePlayable> m_Current;
    std::unique_ptr<FakeSidePlayable> m_Next;
    float m_InputWeights[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_ActiveInput = 1;
    bool m_Interrupted = false;
    bool m_InterruptIK = false;
    int m_ActiveInputFlags = 0;
    std::vector<std::string> m_Log;
    /// Off where the log's growth would be counted as the step's allocations (the benchmarks).
    bool m_Logging = true;
};

class FakeBehaviourDispatcher final : public StateBehaviourDispatcher
{
public:
    struct Message
    {
        uint32_t fullPathId;
        int32_t layerIndex;
        uint32_t mask;
    };
    bool IsValid() const override { return m_Valid; }
    bool WantsStateMachineMessages() const override { return m_Wanted; }
    bool IsMuted() const override { return m_Muted; }
    void Send(uint32_t fullPathId, int32_t layerIndex, uint32_t mask) override
    {
        m_Messages.push_back(Message{fullPathId, layerIndex, mask});
        if (m_InvalidateAfter > 0 && static_cast<int>(m_Messages.size()) >= m_InvalidateAfter)
            m_Valid = false;
    }

    bool m_Valid = true;
    bool m_Wanted = true;
    bool m_Muted = false;
    /// After this many sends the dispatcher reports itself invalid (0: never).
    int m_InvalidateAfter = 0;
    std::vector<Message> m_Messages;
};
