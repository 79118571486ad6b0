// The source's play calls as a script makes them, on the offline output: each starts sounding at
// the DSP sample its time names, counted from the update after the call; Play's deprecated delay
// counts samples at 44100 Hz whatever the output runs at, and negative delays and times play now.
// The time a script reads: the play position over the clip's rate, 0 without a clip or a channel,
// and a null reference once the source is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Bindings/Tests/AudioSourceScriptTest.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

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

class AudioSourcePlayBindingTest : public AudioSourceScriptTest, public testing::WithParamInterface<PlayRow>
{
};

class AudioSourceTimeBindingTest : public AudioSourceScriptTest
{
protected:
    std::string ReadTime(ScriptingObjectPtr source)
    {
        void* arguments[] = {source};
        ScriptingObjectPtr exception = nullptr;
        const ScriptingObjectPtr text = CallTestScript("AudioSourceTimeScript", "ReadTime", arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return ScriptingObjectToUTF8IfString(text).c_str();
    }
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

TEST_F(AudioSourceTimeBindingTest, TheTimeIsThePlayPositionOverTheClipRateAndZeroWithoutAClipOrAChannel)
{
    RegisterAudioBindings();
    ScriptingObjectPtr source = GetOrCreateManagedWrapper(m_Source);
    EXPECT_EQ(ReadTime(source), "0") << "a clip but no channel before Play";
    m_Source->Play(0.0);
    Blocks(2);
    m_Source->SetTimeSamples(24000);
    EXPECT_EQ(ReadTime(source), "0.5") << "24000 samples of a 48000 Hz clip";
    m_Source->SetClipInstanceID(m_GameObject->GetInstanceID());
    EXPECT_EQ(ReadTime(source), "0") << "a reference that is no clip";
    m_Source->SetClipInstanceID(0);
    EXPECT_EQ(ReadTime(source), "0") << "no clip while the channel plays on";
    DestroyObject(m_GameObject);
    m_GameObject = nullptr;
    EXPECT_EQ(ReadTime(source), "NullReferenceException");
}
