/*
 * Keeps two sample counters, one for game time and one for DSP time, close to the audio mixer's
 * clock. Both advance by the unscaled frame delta, so the caller must store that delta before each
 * step. The game counter jumps to the mixer when it strays too far, while the DSP counter is
 * steered gradually by a smoothed drift. The getters then pick the delta and position for a
 * graph's update mode.
 */
#include "Runtime/Playables/Manager/GraphClock.h"

#include <cmath>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"

namespace
{
// Adds whole samples to the counter and carries the fraction.
void AddSamples(uint64_t& counter, double& fraction, double samples)
{
    // With counter 10, fraction 0.75 and 735.5 samples, the counter becomes 745 and the fraction
    // 1.25, which carries to 746 and 0.25.
    const double whole = std::floor(samples);
    counter += uint64_t(whole);
    fraction += samples - whole;
    if (fraction > 1.0)
    {
        counter += 1;
        fraction -= std::floor(fraction);
    }
}
} // namespace

void GraphClock::StepDSPClock(AudioModuleInterface& audio)
{
    if (!audio.IsModulePresent())
    {
        m_DSPDeltaTime = 0.0f;
        m_DSPSampleTime = 0;
        m_DSPSampleFraction = 0.0;
        m_GameSampleTime = 0;
        m_GameSampleFraction = 0.0;
        m_Drift = 0.0;
        m_SampleRate = 0;
        m_DSPBufferLength = 0;
        m_LastDSPClock = 0;
        return;
    }
    // Rate and buffer length are read while zero, then kept until the module is absent.
    if (m_SampleRate == 0)
        m_SampleRate = audio.GetMixerOutputRate();
    if (m_DSPBufferLength == 0)
        m_DSPBufferLength = audio.GetMixerBufferLength();
    const uint64_t mixerClock = audio.GetMixerClock();
    if (m_LastDSPClock == 0)
        m_LastDSPClock = mixerClock;

    double samples = double(m_SampleRate) * double(m_UnscaledDeltaTime);
    AddSamples(m_GameSampleTime, m_GameSampleFraction, samples);

    const double gameGap = std::fabs(double(mixerClock) - double(m_GameSampleTime));
    // With a 1024-sample buffer a gap of 2048 is tolerated and 2049 jumps.
    if (gameGap > 2.0 * double(m_DSPBufferLength))
    {
        m_GameSampleTime = mixerClock;
        m_GameSampleFraction = 0.0;
    }
    // Zero means not yet anchored: the counter starts at the mixer's position and this step's
    // delta is 0.
    if (m_DSPSampleTime == 0)
    {
        m_DSPSampleFraction = 0.0;
        m_Drift = 0.0;
        m_DSPSampleTime = mixerClock;
        samples = 0.0;
    }
    if (mixerClock != m_LastDSPClock)
    {
        // Negative when the counter is ahead: mixer 1000 and counter 1200 give -200.
        const int32_t difference = int32_t(uint32_t(mixerClock - m_DSPSampleTime));
        m_Drift = 0.5 * double(difference) + 0.5 * m_Drift;
    }
    // Drift within half a buffer is left alone. A drift of 600 over 0.02 s adds 6 samples.
    const double correction = std::fabs(m_Drift) > double(m_DSPBufferLength / 2)
        ? m_Drift * double(m_UnscaledDeltaTime) * 0.5 : 0.0;
    // Never negative, so the counter can't run backwards.
    const double step = std::fmax(0.0, correction + samples);
    AddSamples(m_DSPSampleTime, m_DSPSampleFraction, step);
    m_DSPDeltaTime = m_SampleRate == 0 ? 0.0f : float(step / double(m_SampleRate));
    m_LastDSPClock = mixerClock;
}

double GraphClock::GetDeltaTimeFor(int32_t updateMode) const
{
    switch (updateMode)
    {
    case kGraphUpdateDSPClock: return m_DSPDeltaTime;
    case kGraphUpdateGameTime: return m_DeltaTime;
    case kGraphUpdateUnscaledGameTime: return m_UnscaledDeltaTime;
    default: return 0.0;
    }
}

uint64_t GraphClock::GetSamplePositionFor(int32_t updateMode) const
{
    // Modes other than the DSP clock share the game counter.
    return updateMode == kGraphUpdateDSPClock ? m_DSPSampleTime : m_GameSampleTime;
}
