// The microphone's script calls on the real managed runtime: with no record driver every call
// does nothing and the device list is empty; with drivers fed by the test, same-named devices
// list under unique names and a recording starts, runs and ends on the one a script names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Modules/Audio/Kit/Tests/FileFedRecordDrivers.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
class MicrophoneManagedTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
        RegisterAudioBindings();
    }
    void TearDown() override
    {
        // The recording's clip is the script's to let go of.
        if (ScriptingObjectPtr clip = CallTestScript("MicrophoneLog", "TakeClip", nullptr))
            DestroyObjectInstance(static_cast<Object*>(GetWrapperNativePointer(clip)));
        m_Scripts.reset();
        AudioManagerTest::TearDown();
    }

    void StartAudio()
    {
        manager->ApplyLoadedState(0);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }

    static std::string Devices()
    {
        return ScriptingObjectToUTF8IfString(CallTestScript("MicrophoneLog", "Devices", nullptr)).c_str();
    }

    static std::string Record(const char* device)
    {
        void* arguments[] = {ScriptingStringFromUTF8(device)};
        return ScriptingObjectToUTF8IfString(CallTestScript("MicrophoneLog", "Record", arguments)).c_str();
    }

    ScopedAudioKitEnvironment output{"QUELT_AUDIO_KIT_OUTPUT", "nosound-fast"};
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
};
} // namespace

TEST_F(MicrophoneManagedTest, WithoutARecordDriverEveryCallDoesNothing)
{
    StartAudio();
    EXPECT_EQ(Devices(), "");
    LogCapture capture;
    EXPECT_EQ(Record("Nobody's Mic"),
        "start null\n"
        "recording False\n"
        "position 0\n"
        "after end False\n"
        "no length null\n"
        "caps -7 -9\n");
    // Nothing was tried, so nothing was refused.
    EXPECT_FALSE(capture.Contains("Length of the recording"));
}

TEST_F(MicrophoneManagedTest, ANamedDeviceRecordsIntoAClipAndSameNamedDevicesListApart)
{
    FileFedRecordDrivers drivers;
    drivers.Add("X");
    drivers.Add("X");
    FileFedRecordDrivers::Driver& third = drivers.Add("X");
    third.minFrequency = 8000;
    third.maxFrequency = 48000;
    StartAudio();
    EXPECT_EQ(Devices(), "X,X 1,X 2");
    LogCapture capture;
    EXPECT_EQ(Record("X 2"),
        "start 8000 8000\n"
        "recording True\n"
        "position 0\n"
        "after end False\n"
        "no length null\n"
        "caps 8000 48000\n");
    EXPECT_TRUE(capture.Contains("Length of the recording must be greater than zero (0)"));
    EXPECT_EQ(drivers[2].starts, 1);
    EXPECT_EQ(drivers[0].starts, 0);
    EXPECT_EQ(drivers[1].starts, 0);
}

// A name no driver has, the empty one too, records from the default device when there are
// drivers: only a machine without any answers null.
TEST_F(MicrophoneManagedTest, AnUnlistedNameRecordsFromTheDefaultDeviceWhenThereAreDrivers)
{
    FileFedRecordDrivers drivers;
    drivers.Add("Mic");
    drivers.Add("Line In");
    StartAudio();
    for (const char* name : {"Nobody's Mic", ""})
    {
        SCOPED_TRACE(name);
        const int startsBefore = drivers[0].starts;
        const std::string log = Record(name);
        EXPECT_EQ(log.rfind("start ", 0), 0u) << log;
        EXPECT_NE(log.rfind("start null", 0), 0u) << log;
        EXPECT_EQ(drivers[0].starts, startsBefore + 1);
        EXPECT_EQ(drivers[1].starts, 0);
        if (ScriptingObjectPtr clip = CallTestScript("MicrophoneLog", "TakeClip", nullptr))
            DestroyObjectInstance(static_cast<Object*>(GetWrapperNativePointer(clip)));
    }
}
