#pragma once
// The time a set of graphs is prepared with: the game deltas and the sample counters kept in step
// with the audio mixer's clock. The frame clock runs the DSP step once per frame; the fixed clock
// carries only the fixed timestep.
#include <cstdint>

class AudioModuleInterface;

struct GraphClock
{
    float m_DeltaTime = 0.0f;
    float m_UnscaledDeltaTime = 0.0f;
    float m_DSPDeltaTime = 0.0f;
    uint64_t m_DSPSampleTime = 0;
    double m_DSPSampleFraction = 0.0;
    double m_Drift = 0.0;
    uint64_t m_GameSampleTime = 0;
    double m_GameSampleFraction = 0.0;
    uint32_t m_SampleRate = 0;
    uint32_t m_DSPBufferLength = 0;
    uint64_t m_LastDSPClock = 0;

    /// Follows the mixer's clock (an absent module zeroes the DSP fields). Main thread.
    void StepDSPClock(AudioModuleInterface& audio);
    /// The delta and sample position a graph of `updateMode` receives.
    double GetDeltaTimeFor(int32_t updateMode) const;
    uint64_t GetSamplePositionFor(int32_t updateMode) const;
};
