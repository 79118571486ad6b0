// The settings' and the listener's static calls without a running sound system: with audio
// switched off in the project each says so in its own words and leaves its outputs alone; with a
// system that merely never started they stay silent; the deprecated setters warn, then report
// the reset that could not run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestFaults.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Calls are fetched from the registrar by name and made straight through function pointers, so the
// signature given to Binding has to match the bound function. RunWithoutSystem makes the three
// calls that need a sound system under one log capture and returns messages and outputs together,
// which lets the switched-off and the never-started case be judged alike. Another test starts the
// system by applying the loaded state, then compares the buffer size with the kit's own answer and
// injects a kit failure. The last leaves the system unstarted and checks the deprecated setters'
// messages.
template<class Function>
Function* Binding(const std::string& name)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterAudioBindings, "QueltEngine." + name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

// These texts are searched for in full, so a change of wording in the bindings has to be made here
// as well.
constexpr const char* kDSPBufferDisabled =
    "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.";
constexpr const char* kSampleRateDisabled =
    "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.";
constexpr const char* kOutputDataDisabled =
    "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.";

// What the three calls that need the sound system logged, and what they answered.
struct WithoutSystemRun
{
    std::vector<std::string> logged;
    // The starting values differ from each other and cannot be real sizes, so an output that was
    // written, even with 0, can be told from one left alone.
    int32_t bufferLength = -5;
    int32_t numBuffers = -6;
    int32_t rate = -1;
};

// The messages are collected in the order of the list below, not in the order of logging, so the
// result proves which texts appeared but not their sequence.
WithoutSystemRun RunWithoutSystem()
{
    WithoutSystemRun run;
    LogCapture capture;
    Binding<void(int32_t*, int32_t*)>("AudioSettings::GetDSPBufferSize")(&run.bufferLength, &run.numBuffers);
    run.rate = Binding<int32_t()>("AudioSettings::get_outputSampleRate")();
    // The listener's data call takes a managed array; none is needed for the refusal.
    Binding<void(ScriptingArrayPtr, int32_t)>("AudioListener::GetOutputDataHelper")(nullptr, 0);
    for (const char* text : {kDSPBufferDisabled, kSampleRateDisabled, kOutputDataDisabled})
        if (capture.Contains(text))
            run.logged.push_back(text);
    return run;
}

// Adds nothing to the base scope except a suite name. The manager exists in each test, but its
// sound system does not run until ApplyLoadedState is called.
class AudioSettingsBindingsTest : public AudioManagerTest
{
};
} // namespace

TEST_F(AudioSettingsBindingsTest, AudioSwitchedOffSaysSoForEachCallAndLeavesTheOutputsAlone)
{
    // The switch has to be set before the loaded state is applied, since that step would otherwise
    // start the system.
    manager->SetDisableAudio(true);
    manager->ApplyLoadedState(0);
    ASSERT_EQ(manager->GetFMODSystem(), nullptr);
    const WithoutSystemRun run = RunWithoutSystem();
    EXPECT_EQ(run.logged, (std::vector<std::string>{kDSPBufferDisabled, kSampleRateDisabled, kOutputDataDisabled}));
    EXPECT_EQ(run.bufferLength, -5);
    EXPECT_EQ(run.numBuffers, -6);
    // The rate is a return value, so unlike the two outputs it does not keep its starting -1:
    // without a system the call answers 0.
    EXPECT_EQ(run.rate, 0);
    EXPECT_TRUE(Binding<bool()>("AudioSettings::get_queltAudioDisabled")());
}

TEST_F(AudioSettingsBindingsTest, ASystemThatNeverStartedStaysSilent)
{
    // ApplyLoadedState is left out on purpose: there is no system here either, but audio is not
    // switched off, and that flag alone decides whether the calls say anything.
    const WithoutSystemRun run = RunWithoutSystem();
    EXPECT_TRUE(run.logged.empty());
    EXPECT_EQ(run.bufferLength, -5);
    EXPECT_EQ(run.rate, 0);
    EXPECT_FALSE(Binding<bool()>("AudioSettings::get_queltAudioDisabled")());
}

TEST_F(AudioSettingsBindingsTest, TheBufferSizeOfARunningSystemIsReadAndAKitFailureIsReportedFromTheBindingsSource)
{
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    unsigned int kitLength = 0;
    int kitCount = 0;
    // The kit's own answer is the reference, so the test does not depend on a particular default
    // size.
    ASSERT_EQ(manager->GetFMODSystem()->getDSPBufferSize(&kitLength, &kitCount), FMOD_OK);
    const auto getDSPBufferSize = Binding<void(int32_t*, int32_t*)>("AudioSettings::GetDSPBufferSize");
    {
        // The block ends this capture before the failure is injected, and the later count of one
        // entry covers the failing call alone.
        LogCapture capture;
        int32_t bufferLength = -5;
        int32_t numBuffers = -6;
        getDSPBufferSize(&bufferLength, &numBuffers);
        EXPECT_EQ(bufferLength, static_cast<int32_t>(kitLength));
        EXPECT_EQ(numBuffers, kitCount);
        EXPECT_TRUE(capture.Empty());
    }
    // Made only after the good read, because from here on the kit's getDSPBufferSize answers with
    // the internal error.
    AudioKitTestFaults faults("getDSPBufferSize", FMOD_ERR_INTERNAL);
    LogCapture capture;
    int32_t bufferLength = -5;
    int32_t numBuffers = -6;
    getDSPBufferSize(&bufferLength, &numBuffers);
    // The expected text contains the generated source's path, the number in parentheses and the
    // call as written there, so moving or rewording that call changes this string.
    const std::string expected = std::string("artifacts/generated/common/modules/Audio/AudioBindings.gen(150) : Error executing "
                                             "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers) (") +
        AudioKitErrorText(FMOD_ERR_INTERNAL) + ")";
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, expected);
    EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
}

TEST_F(AudioSettingsBindingsTest, TheDeprecatedSettersWarnThenReportTheResetThatCouldNotRun)
{
    const std::string replaced =
        " is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.";
    // Lambdas without captures convert to a plain function pointer, so setters with different
    // signatures fit into one row type.
    struct Row
    {
        const char* name;
        void (*call)();
        std::string deprecation;
        const char* failure;
    };
    const Row rows[] = {
        {"SetDSPBufferSize", [] { Binding<void(int32_t, int32_t)>("AudioSettings::SetDSPBufferSize")(512, 4); },
            "SetDSPBufferSize" + replaced, "SetDSPBufferSize failed"},
        {"set_outputSampleRate", [] { Binding<void(int32_t)>("AudioSettings::set_outputSampleRate")(48000); },
            "Setting AudioSettings.outputSampleRate" + replaced, "Setting AudioSettings.outputSampleRate failed"},
        {"set_speakerMode", [] { Binding<void(int32_t)>("AudioSettings::set_speakerMode")(2); },
            "Setting AudioSettings.speakerMode" + replaced, "Setting AudioSettings.speakerMode failed"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A capture for each row keeps one setter's messages from satisfying the next row. Both
        // texts must come from a single call: first the warning, then the failed reset, as no
        // system was started.
        LogCapture capture;
        row.call();
        EXPECT_TRUE(capture.Contains(row.deprecation.c_str()));
        EXPECT_TRUE(capture.Contains(row.failure));
    }
}
