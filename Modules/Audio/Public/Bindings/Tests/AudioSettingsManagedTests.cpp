// The audio manager's notifications and the audio settings' internal calls on the real managed
// runtime: a compiled script's handler hears each configuration change with the right device flag,
// a throwing handler leaves the notification depth at 0, and the settings read the running manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// Tests cause an event natively or through an invoker, then take the text that the compiled script
// wrote and compare it. The fixture brings up the manager, the scripting runtime and the sound
// system in that order, with the script listening before the system starts. Taking the log also
// empties it, so each comparison covers only what happened since the last one. Several tests skip
// the manager and call the invokers directly, to see how exceptions are passed back or logged.
class AudioSettingsManagedTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
        CallTestScript("AudioConfigurationLog", "Listen", nullptr);
        manager->ApplyLoadedState(0);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }
    void TearDown() override
    {
        CallTestScript("AudioConfigurationLog", "Listen", nullptr);
        m_Scripts.reset();
        AudioManagerTest::TearDown();
    }

    static std::string TakeScriptLog()
    {
        return ScriptingObjectToUTF8IfString(CallTestScript("AudioConfigurationLog", "Take", nullptr)).c_str();
    }

    // As a member with an initializer it is constructed before SetUp runs, so the output choice is
    // in place when the system opens.
    ScopedAudioKitEnvironment output{"QUELT_AUDIO_KIT_OUTPUT", "nosound-fast"};
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};
} // namespace

TEST_F(AudioSettingsManagedTest, AScriptHearsEachConfigurationChangeWithWhetherTheDeviceChanged)
{
    // Starts from the current configuration and changes one field, so that the other settings stay
    // as they are.
    AudioConfiguration configuration = manager->GetConfiguration();
    configuration.dspBufferSize = 512;
    ASSERT_TRUE(manager->SetConfiguration(configuration));
    EXPECT_EQ(TakeScriptLog(), "changed script\n");

    // A device-list change notifies in the update that sees it, once.
    manager->GetFMODSystem()->NoteDeviceListChanged();
    // Noting the change only marks it; the script hears of it from this update. The second update
    // then finds nothing left to report.
    manager->Update();
    EXPECT_EQ(TakeScriptLog(), "changed device\n");
    manager->Update();
    EXPECT_EQ(TakeScriptLog(), "");
}

TEST_F(AudioSettingsManagedTest, AThrowingHandlerIsLoggedAndTheDepthComesBackToZero)
{
    CallTestScript("AudioConfigurationLog", "ThrowFromNowOn", nullptr);
    LogCapture capture;
    manager->InvokeOnAudioConfigurationChanged();
    // The handler writes its line before it throws, so the text proves that it was reached. An
    // invocation without a device change reads "script".
    EXPECT_EQ(TakeScriptLog(), "changed script\n");
    EXPECT_TRUE(capture.Contains("handler failed"));
    // The depth has to return to 0 on the exception path too; otherwise later notifications would
    // look as if they were nested in this one.
    EXPECT_EQ(manager->GetConfigurationChangedDepth(), 0);

    // A caller that takes the exception gets it and nothing is logged.
    LogCapture quiet;
    ScriptingObjectPtr exception = nullptr;
    // The first argument is the device flag, so the log reads "device" this time. Passing
    // somewhere to store the exception hands it to the caller instead of the log.
    InvokeAudioConfigurationChanged(true, &exception);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(TakeScriptLog(), "changed device\n");
    EXPECT_FALSE(quiet.Contains("handler failed"));
}

TEST_F(AudioSettingsManagedTest, TheUpdateInvokerFindsItsMethodAndRunsWithoutAnException)
{
    ASSERT_NE(GetAudioModuleScriptingClasses().invokeOnAudioManagerUpdate, nullptr);
    ASSERT_NE(GetAudioModuleScriptingClasses().invokeOnAudioConfigurationChanged, nullptr);
    // Starts as a non-null dummy that is never dereferenced, so a null afterwards proves that the
    // invoker wrote the result.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(1);
    InvokeAudioManagerUpdate(&exception);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(AudioSettingsManagedTest, TheSettingsInternalCallsReadTheRunningManager)
{
    // The fixture does not register the audio calls, and the script's read of the settings needs
    // them bound.
    RegisterAudioBindings();
    const std::string read = ScriptingObjectToUTF8IfString(CallTestScript("AudioConfigurationLog", "ReadSettings", nullptr)).c_str();
    EXPECT_EQ(read, std::to_string(manager->GetOutputSampleRate()) + " clock");
    // Rules out that the texts above agreed only because both rates were 0.
    EXPECT_NE(manager->GetOutputSampleRate(), 0);
}

TEST_F(AudioSettingsManagedTest, TheModulesTableFindsEachOfItsNineEntriesWithoutAMessage)
{
    // The table may already have been filled by earlier use, so it is cleared to make the lookups
    // run again under this capture.
    ClearAudioModuleScriptingClasses();
    LogCapture capture;
    const AudioModuleScriptingClasses& table = GetAudioModuleScriptingClasses();
    EXPECT_NE(table.audioClipPlayable, nullptr);
    EXPECT_NE(table.audioMixerPlayable, nullptr);
    EXPECT_NE(table.audioPlayableOutput, nullptr);
    EXPECT_NE(table.invokePCMReaderCallback, nullptr);
    EXPECT_NE(table.invokePCMSetPositionCallback, nullptr);
    EXPECT_NE(table.invokeOnAudioConfigurationChanged, nullptr);
    EXPECT_NE(table.invokeOnAudioManagerUpdate, nullptr);
    EXPECT_NE(table.invokeOnAudioSourcePlay, nullptr);
    EXPECT_NE(table.webCamDevice, nullptr);
    EXPECT_FALSE(capture.Contains("Unable to find"));
}

TEST_F(AudioSettingsManagedTest, TheClipInvokersReachTheClipsReaderAndPositionCallbacks)
{
    ScriptingObjectPtr clip = CallTestScript("AudioModuleCallbackLog", "MakeClip", nullptr);
    ASSERT_NE(clip, nullptr);
    int32_t count = 4;
    // The count is a value argument and goes in by address; the array further down is a managed
    // object and is passed as the reference itself.
    void* countArgument[] = {&count};
    ScriptingObjectPtr samples = CallTestScript("AudioModuleCallbackLog", "MakeSamples", countArgument);
    ASSERT_NE(samples, nullptr);
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(1);
    InvokePCMReader(clip, samples, &exception);
    EXPECT_EQ(exception, nullptr);
    void* samplesArgument[] = {samples};
    // Describe gets the same array that the reader was given, so the values show that it was
    // filled in place: index times 0.5.
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("AudioModuleCallbackLog", "Describe", samplesArgument)),
        "0 0.5 1 1.5");
    InvokePCMSetPosition(clip, 1234, &exception);
    EXPECT_EQ(exception, nullptr);
    // One Take returns both lines, which also shows the order: the read of 4 samples, then the new
    // position.
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("AudioModuleCallbackLog", "Take", nullptr)),
        "read 4\nposition 1234\n");

    // A throwing callback's exception comes back to a caller that takes it, or is logged.
    InvokePCMSetPosition(clip, -1, &exception);
    // The script's position callback throws for -1. The same call is then made without an
    // exception argument, and the message goes to the log instead.
    EXPECT_NE(exception, nullptr);
    LogCapture capture;
    InvokePCMSetPosition(clip, -1);
    EXPECT_TRUE(capture.Contains("position"));
    // Empties what the two throwing calls may have written, so that the empty text after the null
    // clip can be put down to that call alone.
    CallTestScript("AudioModuleCallbackLog", "Take", nullptr);
    // No clip, no call.
    InvokePCMSetPosition(nullptr, 5);
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("AudioModuleCallbackLog", "Take", nullptr)), "");
}

TEST_F(AudioSettingsManagedTest, TheSourcePlayInvokerHandsTheSourceToTheScripts)
{
    ScriptingObjectPtr source = CallTestScript("AudioModuleCallbackLog", "MakeSource", nullptr);
    ASSERT_NE(source, nullptr);
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(1);
    InvokeAudioSourcePlay(source, &exception);
    EXPECT_EQ(exception, nullptr);
    // The script writes the type of the object it received, which shows that the source itself
    // arrived and not merely that some call was made.
    EXPECT_EQ(ScriptingObjectToUTF8IfString(CallTestScript("AudioModuleCallbackLog", "Take", nullptr)),
        "played AudioSource\n");
}
