// The source's play calls as a script makes them, on the offline output: each starts sounding at
// the DSP sample its time names, counted from the update after the call; Play's deprecated delay
// counts samples at 44100 Hz whatever the output runs at, and negative delays and times play now.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"

namespace
{
struct PlayRow
{
    const char* name;
    std::function<void(ScriptingObjectPtr)> play;
    /// Samples from the clock of the call's update to the first sound (at 48000 Hz).
    uint64_t onset;
    bool warns;
};

template<class Function>
Function* Binding(const char* name)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterAudioBindings, std::string("QueltEngine.AudioSource::") + name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

void Play(ScriptingObjectPtr source, uint64_t delay)
{
    Binding<void(ScriptingObjectPtr, uint64_t)>("Play")(source, delay);
}

void PlayDelayed(ScriptingObjectPtr source, float delay)
{
    Binding<void(ScriptingObjectPtr, float)>("PlayDelayed")(source, delay);
}

void PlayScheduledAfter(ScriptingObjectPtr source, double time)
{
    Binding<void(ScriptingObjectPtr, double)>("PlayScheduled")(source, time);
}

class AudioSourcePlayBindingTest : public AudioSourceTestScope, public testing::WithParamInterface<PlayRow>
{
protected:
    void SetUp() override
    {
        AudioSourceTestScope::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
    }
    void TearDown() override
    {
        AudioSourceTestScope::TearDown();
        m_Scripts.reset();
    }
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};

const PlayRow kPlayRows[] = {
    {"Play0", [](ScriptingObjectPtr source) { Play(source, 0); }, 0, false},
    {"Play44100IsOneSecond", [](ScriptingObjectPtr source) { Play(source, 44100); }, 48000, true},
    {"Play22050IsHalfASecond", [](ScriptingObjectPtr source) { Play(source, 22050); }, 24000, true},
    {"PlayDelayedQuarter", [](ScriptingObjectPtr source) { PlayDelayed(source, 0.25f); }, 12000, false},
    {"PlayDelayedNegativeIsNow", [](ScriptingObjectPtr source) { PlayDelayed(source, -3.0f); }, 0, false},
    {"PlayScheduledNegativeIsNow", [](ScriptingObjectPtr source) { PlayScheduledAfter(source, -1.0); }, 0, false},
};
} // namespace

TEST_P(AudioSourcePlayBindingTest, SoundsFromTheSampleItsTimeNames)
{
    const PlayRow& row = GetParam();
    Blocks(2);
    const uint64_t clock = manager->GetDSPClock();
    LogCapture capture;
    row.play(GetOrCreateManagedWrapper(m_Source));
    EXPECT_EQ(capture.Contains("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"),
        row.warns);
    Blocks(60);
    EXPECT_EQ(FirstSound(Rendered()), clock + row.onset);
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioSourcePlayBindingTest, testing::ValuesIn(kPlayRows),
    [](const testing::TestParamInfo<PlayRow>& info) { return std::string(info.param.name); });
