#pragma once
// Test support: the mixer's readings as the audio module would report them, set by the test, for a
// GraphClock stepped on them as the manager's frame steps its own; FakeMixerScope also installs
// them as the audio module for the test's duration.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Playables/Manager/GraphClock.h"

class FakeMixerClock final : public AudioModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    uint64_t GetMixerClock() const override { return m_Clock; }
    uint32_t GetMixerOutputRate() const override { return m_Rate; }
    uint32_t GetMixerBufferLength() const override { return m_BufferLength; }

    /// The mixer reads `mixerClock` now: `clock` takes its step on it.
    void Replay(GraphClock& clock, uint64_t mixerClock)
    {
        m_Clock = mixerClock;
        clock.StepDSPClock(*this);
    }

    uint64_t m_Clock = 0;
    uint32_t m_Rate = 1000;
    uint32_t m_BufferLength = 100;
};

class FakeMixerScope
{
public:
    FakeMixerScope() { SetAudioModuleInterface(&m_Mixer); }
    ~FakeMixerScope() { SetAudioModuleInterface(nullptr); }
    FakeMixerScope(const FakeMixerScope&) = delete;
    FakeMixerScope& operator=(const FakeMixerScope&) = delete;

    FakeMixerClock m_Mixer;
};
