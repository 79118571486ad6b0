// The audio manager: its stored settings and clamps, kit start-up with its fallbacks, the group
// tree and master DSP, configuration, notifications and devices.
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/Tests/AudioKitTestFaults.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/Bindings/AudioClipBindings.h"
#include "Modules/Audio/Public/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/Bindings/AudioPlayableBindings.h"
#include "Modules/Audio/Public/Bindings/MovieTextureBindings.h"
#include "Modules/Audio/Public/Bindings/AudioSettingsBindings.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
// Fixture for the tests that start the kit. It adds the forced no-sound output to the base
// fixture, so a test can call ApplyLoadedState without a sound device and get the same rate,
// buffer length and single driver each time.
class AudioManagerOfflineTest : public AudioManagerTest
{
protected:
    // A member is built before SetUp runs and destroyed after TearDown, so the setting is in force
    // both when the kit starts and when the manager is destroyed. Setting it inside a test body
    // would end it before TearDown.
    ScopedAudioKitEnvironment output{"QUELT_AUDIO_KIT_OUTPUT", "nosound-fast"};
};

// The registry takes plain function pointers without state here, so the count has to live outside
// the tests. Each test that reads it sets it to zero before registering its callback.
int g_ConfigurationChanges = 0;
// The manager that NestConfigurationChange calls back into. It is not owned and is used without a
// null check, so it must be set to the current test's manager before that callback is registered.
AudioManager* g_NestingManager = nullptr;

void CountConfigurationChange()
{
    ++g_ConfigurationChanges;
}

// Counts first and re-enters second, so the count equals the number of notifications that got
// through. There is no stop condition of its own: the recursion ends because the manager refuses
// to go deeper.
void NestConfigurationChange()
{
    ++g_ConfigurationChanges;
    g_NestingManager->InvokeOnAudioConfigurationChanged();
}

// Type and text must match in the same entry, so a warning with the same words does not count. The
// text may stand anywhere in the message, which leaves room for a prefix or suffix.
bool HasErrorContaining(const LogCapture& capture, const char* text)
{
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        if (entry.type == kLogTypeError && entry.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Used beside HasErrorContaining: that one shows the expected error is there, a count of 1 shows
// that nothing else went wrong, and a count of 0 that a fallback stayed quiet.
int CountErrors(const LogCapture& capture)
{
    int count = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        count += entry.type == kLogTypeError ? 1 : 0;
    return count;
}
} // namespace

// SetUp has created and reset the manager but has not called ApplyLoadedState, so these are the
// values before any kit system exists. A changed default shows up here first.
TEST_F(AudioManagerTest, AFreshManagerHoldsTheDefaults)
{
    EXPECT_EQ(manager->GetStoredVolume(), 1.0f);
    EXPECT_EQ(manager->GetRolloffScale(), 1.0f);
    EXPECT_EQ(manager->GetDopplerFactor(), 1.0f);
    EXPECT_EQ(manager->GetDefaultSpeakerMode(), 2);
    EXPECT_EQ(manager->GetSampleRate(), 0);
    EXPECT_EQ(manager->GetDSPBufferSize(), 0);
    EXPECT_EQ(manager->GetVirtualVoiceCount(), 512);
    EXPECT_EQ(manager->GetRealVoiceCount(), 32);
    EXPECT_TRUE(manager->GetSpatializerPluginName().empty());
    EXPECT_TRUE(manager->GetAmbisonicDecoderPluginName().empty());
    EXPECT_FALSE(manager->IsAudioDisabled());
    EXPECT_TRUE(manager->GetVirtualizeEffects());
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    // GetVolume and GetStoredVolume are separate getters that merely agree here. Without a running
    // system GetVolume stays at 1 even after SetVolume, as the test with disabled audio shows.
    EXPECT_EQ(manager->GetVolume(), 1.0f);
    EXPECT_EQ(manager->GetDriverSpeakerMode(), 2);
    EXPECT_EQ(&GetAudioManager(), manager);
    // The manager's getters answer neutrally while no kit system runs.
    const AudioConfiguration configuration = manager->GetConfiguration();
    EXPECT_EQ(configuration.sampleRate, 0);
    EXPECT_EQ(configuration.dspBufferSize, 0);
    EXPECT_EQ(manager->GetNumOutputDrivers(), 0);
    EXPECT_EQ(manager->GetDSPClock(), 0u);
}

// The ranges kept are 1 to 7 for the speaker mode, 0 to 96000 for the rate, 0 to 8192 for the
// buffer, 1 to 4095 for virtual voices and 1 to 255 for real voices. Zero stays allowed for rate
// and buffer because it asks for a default, while a voice count of zero is raised to 1.
TEST_F(AudioManagerTest, CheckConsistencyClampsEveryStoredValueIntoItsRange)
{
    struct Case
    {
        const char* name;
        int32_t speakerMode, sampleRate, bufferSize, virtualVoices, realVoices;
        int32_t speakerModeAfter, sampleRateAfter, bufferSizeAfter, virtualVoicesAfter, realVoicesAfter;
    };
    // The first five numbers go in and the last five must come out. Apart from the last row, one
    // value at a time is out of range, so a clamp that touches a neighbouring value fails too: a
    // rate of 192000 becomes 96000 while 2, 0, 512 and 32 stay. The last row sits on the upper
    // bounds and must pass unchanged.
    const Case cases[] = {
        {"speaker mode 0", 0, 0, 0, 512, 32, 1, 0, 0, 512, 32},
        {"speaker mode 9", 9, 0, 0, 512, 32, 7, 0, 0, 512, 32},
        {"real voices 256", 2, 0, 0, 512, 256, 2, 0, 0, 512, 255},
        {"real voices 0", 2, 0, 0, 512, 0, 2, 0, 0, 512, 1},
        {"virtual voices 5000", 2, 0, 0, 5000, 32, 2, 0, 0, 4095, 32},
        {"virtual voices 0", 2, 0, 0, 0, 32, 2, 0, 0, 1, 32},
        {"rate 192000", 2, 192000, 0, 512, 32, 2, 96000, 0, 512, 32},
        {"negative rate", 2, -5, 0, 512, 32, 2, 0, 0, 512, 32},
        {"buffer 9000", 2, 0, 9000, 512, 32, 2, 0, 8192, 512, 32},
        {"negative buffer", 2, 0, -256, 512, 32, 2, 0, 0, 512, 32},
        {"edges kept", 7, 96000, 8192, 4095, 255, 7, 96000, 8192, 4095, 255},
    };
    for (const Case& row : cases)
    {
        // All five values are written anew for each row, so no row depends on what the clamps left
        // behind in the one before.
        manager->SetStoredSettings(1.0f, row.speakerMode, row.sampleRate, row.bufferSize, row.virtualVoices,
            row.realVoices);
        manager->CheckConsistency();
        EXPECT_EQ(manager->GetDefaultSpeakerMode(), row.speakerModeAfter) << row.name;
        EXPECT_EQ(manager->GetSampleRate(), row.sampleRateAfter) << row.name;
        EXPECT_EQ(manager->GetDSPBufferSize(), row.bufferSizeAfter) << row.name;
        EXPECT_EQ(manager->GetVirtualVoiceCount(), row.virtualVoicesAfter) << row.name;
        EXPECT_EQ(manager->GetRealVoiceCount(), row.realVoicesAfter) << row.name;
    }
    // Floats compare strictly with their bounds, so a NaN stays.
    manager->SetStoredSettings(2.0f, 2, 0, 0, 512, 32);
    manager->CheckConsistency();
    EXPECT_EQ(manager->GetStoredVolume(), 1.0f);
    manager->SetStoredSettings(NAN, 2, 0, 0, 512, 32);
    manager->CheckConsistency();
    // NaN compares unequal even to itself, so an equality check would fail although the value was
    // kept.
    EXPECT_TRUE(std::isnan(manager->GetStoredVolume()));
}

// The message is put together as unit, line in brackets, the text of the call and the kit's own
// error text in brackets. The space before the last bracket belongs to the kit's text and is part
// of the exact comparison.
TEST(AudioKitCallTest, AFailedCallIsReportedWithItsUnitLineAndText)
{
    LogCapture capture;
    EXPECT_TRUE(CheckAudioKitCall(FMOD_OK, "Modules/Audio/Public/AudioManager", 12, "call()"));
    EXPECT_FALSE(CheckAudioKitCall(FMOD_ERR_INVALID_PARAM, "Modules/Audio/Public/AudioManager", 12,
        "m_FMODSystem->getNumDrivers(&numDrivers)"));
    // One entry after two calls proves that the FMOD_OK call logged nothing. It is an ASSERT
    // because the next checks index the first entry.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message,
        "Modules/Audio/Public/AudioManager(12) : Error executing m_FMODSystem->getNumDrivers(&numDrivers) (An invalid "
        "parameter was passed to this function. )");
    EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
}

// The expected tree has two branches under the master, one with effects and one without. In each
// branch the group that uses the listener volume is a child of the one that ignores it, so a
// volume set on the child leaves sounds placed directly in the parent alone.
TEST_F(AudioManagerOfflineTest, StartUpBuildsTheGroupTreeAndTheMasterDSP)
{
    // The capture has to exist before ApplyLoadedState, or errors logged during start-up would
    // escape the count.
    LogCapture capture;
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(CountErrors(capture), 0);
    FMOD::ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    ASSERT_NE(master, nullptr);
    int count = 0;
    master->getNumGroups(&count);
    ASSERT_EQ(count, 2);
    struct Expected
    {
        FMOD::ChannelGroup* group;
        const char* name;
        FMOD::ChannelGroup* parent;
    };
    const Expected expected[] = {
        {manager->GetChannelGroup_FX_IgnoreVolume(), "FX_IgnoreVol", master},
        {manager->GetChannelGroup_FX_UseVolume(), "FX_UseVol", manager->GetChannelGroup_FX_IgnoreVolume()},
        {manager->GetChannelGroup_NoFX_IgnoreVolume(), "NoFX_IgnoreVol", master},
        {manager->GetChannelGroup_NoFX_UseVolume(), "NoFX_UseVol", manager->GetChannelGroup_NoFX_IgnoreVolume()},
    };
    for (const Expected& row : expected)
    {
        ASSERT_NE(row.group, nullptr) << row.name;
        // The buffer starts as zeros, so a getName call that writes nothing leaves an empty string
        // and the comparison fails instead of reading garbage.
        char name[64] = {};
        row.group->getName(name, sizeof(name));
        EXPECT_STREQ(name, row.name);
        // Declared anew as null for each row, so a lookup that fails cannot pass on the parent
        // found for the row before.
        FMOD::ChannelGroup* parent = nullptr;
        row.group->getParentGroup(&parent);
        EXPECT_EQ(parent, row.parent) << row.name;
    }
    FMOD::ChannelGroup* child = nullptr;
    // The order of the children counts as well: the effects branch is child 0 and the branch
    // without effects is child 1.
    master->getGroup(0, &child);
    EXPECT_EQ(child, manager->GetChannelGroup_FX_IgnoreVolume());
    master->getGroup(1, &child);
    EXPECT_EQ(child, manager->GetChannelGroup_NoFX_IgnoreVolume());
    // The master DSP heads the master group.
    FMOD::DSP* head = nullptr;
    master->getDSPHead(&head);
    EXPECT_EQ(head, manager->GetMasterDSP());
    char dspName[32] = {};
    head->getInfo(dspName, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(dspName, "MasterDSP");
}

// With a block of 512 samples each Update mixes exactly one block. After the third one the shared
// record stands at its start value plus 1536, while the manager's own clock reads 1536.
TEST_F(AudioManagerOfflineTest, TheMasterDSPAdvancesTheClockRecordByEachBlock)
{
    manager->SetStoredSettings(1.0f, 2, 48000, 512, 512, 32);
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    AudioDSPClockRecord& record = GetAudioDSPClockRecord();
    EXPECT_EQ(record.dspBufferSize.load(), 512u);
    EXPECT_EQ(record.sampleRate.load(), 48000);
    // The record is reached through a global getter and may already hold a count, so the test
    // measures from this reading. The manager's clock is compared from zero because its system has
    // just been started.
    const uint64_t start = record.clock.load();
    for (int update = 1; update <= 4; ++update)
    {
        manager->Update();
        EXPECT_EQ(record.clock.load(), start + static_cast<uint64_t>(update) * 512);
        EXPECT_EQ(manager->GetDSPClock(), static_cast<uint64_t>(update) * 512);
    }
    EXPECT_NE(record.flags.load() & 1u, 0u);
}

// The buffer size is stored as 0 but reported as 1024, which shows that GetConfiguration answers
// with what the running kit chose and not with the stored number.
TEST_F(AudioManagerOfflineTest, GetConfigurationReportsTheRunningConfiguration)
{
    manager->SetStoredSettings(1.0f, 2, 48000, 0, 512, 32);
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    const AudioConfiguration configuration = manager->GetConfiguration();
    EXPECT_EQ(configuration.speakerMode, 2);
    EXPECT_EQ(configuration.dspBufferSize, 1024);
    EXPECT_EQ(configuration.sampleRate, 48000);
    EXPECT_EQ(configuration.numRealVoices, 32);
    EXPECT_EQ(configuration.numVirtualVoices, 512);
}

TEST_F(AudioManagerOfflineTest, ASpeakerModeAboveTheDriversIsLoweredButReportedAsRequested)
{
    struct Case
    {
        int32_t requested;
        FMOD_SPEAKERMODE running;
    };
    // The no-sound driver reports stereo; mode 7 is a stereo pair of its own and stays.
    const Case cases[] = {{6, FMOD_SPEAKERMODE_STEREO}, {7, FMOD_SPEAKERMODE_PROLOGIC}, {1, FMOD_SPEAKERMODE_MONO}};
    for (const Case& row : cases)
    {
        manager->SetStoredSettings(1.0f, row.requested, 0, 0, 512, 32);
        // The first row has to start the kit. For the later rows a system is already running, and
        // ReloadFMOD restarts it with the settings just stored.
        if (manager->GetFMODSystem() == nullptr)
            manager->ApplyLoadedState(0);
        else
            manager->ReloadFMOD();
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
        // The start value is a mode that no row expects, so a getSpeakerMode call that fails and
        // writes nothing cannot pass by accident.
        FMOD_SPEAKERMODE running = FMOD_SPEAKERMODE_RAW;
        manager->GetFMODSystem()->getSpeakerMode(&running);
        EXPECT_EQ(running, row.running) << row.requested;
        // The request is reported, not the lowered mode: a request of 6 runs as stereo and still
        // reads back as 6, so what was asked for is not lost on a machine with fewer speakers.
        EXPECT_EQ(manager->GetConfiguration().speakerMode, row.requested);
    }
}

// The fault makes setSoftwareFormat refuse the format once. Start-up must then carry on at the
// output's 48000 instead of the stored 44100, and because it recovers it logs no error.
TEST_F(AudioManagerOfflineTest, ARefusedRateFallsBackToTheOutputsRateWithoutAnError)
{
    // The fault must be armed before ApplyLoadedState, since the call it answers is made during
    // start-up.
    AudioKitTestFaults faults("setSoftwareFormat", FMOD_ERR_INVALID_PARAM);
    manager->SetStoredSettings(1.0f, 2, 44100, 0, 512, 32);
    LogCapture capture;
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(CountErrors(capture), 0);
    EXPECT_EQ(manager->GetConfiguration().sampleRate, 48000);
}

// One init call fails, so the second attempt on the null output succeeds. The result is a running
// system, a single error about the switch, and audio that does not count as disabled.
TEST_F(AudioManagerOfflineTest, AFailingInitTriesTheNullOutputOnce)
{
    AudioKitTestFaults faults("init", FMOD_ERR_OUTPUT_INIT);
    LogCapture capture;
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_TRUE(HasErrorContaining(capture,
        "FMOD failed to initialize the output device, attempting to initialize the null output."));
    EXPECT_EQ(CountErrors(capture), 1);
    EXPECT_FALSE(manager->IsAudioDisabled());
}

TEST_F(AudioManagerOfflineTest, ASecondFailingInitDisablesAudioForTheRun)
{
    // The count of 2 covers both attempts, the chosen output and then the null output. With the
    // default count the second attempt would succeed, as in the test before.
    AudioKitTestFaults faults("init", FMOD_ERR_OUTPUT_INIT, 2);
    LogCapture capture;
    manager->ApplyLoadedState(0);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_TRUE(manager->IsAudioDisabled());
    EXPECT_TRUE(HasErrorContaining(capture,
        "FMOD failed to initialize ... The audio output could not be started. "));
    EXPECT_EQ(manager->GetLastFMODErrorResult(), FMOD_ERR_OUTPUT_INIT);
    // No start-up is tried again while audio stays disabled.
    manager->ApplyLoadedState(0);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    AudioConfiguration configuration;
    configuration.sampleRate = 22050;
    EXPECT_FALSE(manager->SetConfiguration(configuration));
    // The refused configuration must leave the stored settings alone: the rate is still 0 and not
    // the 22050 that was asked for.
    EXPECT_EQ(manager->GetSampleRate(), 0);
}

// Here audio is switched off by a setting and not by a failure. SetVolume with no system has no
// visible effect on GetVolume, which keeps answering 1.
TEST_F(AudioManagerOfflineTest, StoredSettingsThatDisableAudioStartNoSystem)
{
    manager->SetDisableAudio(true);
    manager->ApplyLoadedState(0);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    manager->SetVolume(0.5f);
    EXPECT_EQ(manager->GetVolume(), 1.0f);
}

// CheckConsistency is not called by the test, so ApplyLoadedState has to bring -64 into range
// itself. It becomes 0, and 0 makes the kit pick its own length of 1024.
TEST_F(AudioManagerOfflineTest, ANegativeBufferSizeStartsWithTheKitsDefault)
{
    manager->SetStoredSettings(1.0f, 2, 0, -64, 512, 32);
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetDSPBufferSize(), 0);
    EXPECT_EQ(manager->GetConfiguration().dspBufferSize, 1024);
}

TEST_F(AudioManagerOfflineTest, SetConfigurationRestartsTheKitWithTheNewValues)
{
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    g_ConfigurationChanges = 0;
    GetCallbackRegistry().audioConfigurationChanged.Register(&CountConfigurationChange);
    // The values are given by position: speaker mode, buffer size, sample rate, real voices,
    // virtual voices. All but the mode differ from the defaults, so a value that is dropped on the
    // way to the kit shows below.
    AudioConfiguration configuration{2, 256, 44100, 16, 64};
    EXPECT_TRUE(manager->SetConfiguration(configuration));
    // The registry is global and outlives the test, so the callback is taken out before the
    // results are checked. Left in, it would also count notifications raised by later tests.
    GetCallbackRegistry().audioConfigurationChanged.Unregister(&CountConfigurationChange);
    EXPECT_EQ(g_ConfigurationChanges, 1);
    const AudioConfiguration running = manager->GetConfiguration();
    EXPECT_EQ(running.dspBufferSize, 256);
    EXPECT_EQ(running.sampleRate, 44100);
    EXPECT_EQ(running.numRealVoices, 16);
    EXPECT_EQ(running.numVirtualVoices, 64);
    EXPECT_EQ(manager->GetConfigurationChangedDepth(), 0);
}

// The outer call runs the callback and the count is 1. The callback notifies again and the count
// is 2. That callback notifies a third time, which is refused with one error before any callback
// runs. Both open levels then return and the depth is back at 0.
TEST_F(AudioManagerOfflineTest, TheNotificationRefusesItsThirdNestingAndComesBackToDepthZero)
{
    manager->ApplyLoadedState(0);
    g_ConfigurationChanges = 0;
    g_NestingManager = manager;
    GetCallbackRegistry().audioConfigurationChanged.Register(&NestConfigurationChange);
    LogCapture capture;
    manager->InvokeOnAudioConfigurationChanged();
    GetCallbackRegistry().audioConfigurationChanged.Unregister(&NestConfigurationChange);
    EXPECT_EQ(g_ConfigurationChanges, 2);
    EXPECT_TRUE(HasErrorContaining(capture, "It appears that OnAudioConfigurationChanged is being called recursively"));
    EXPECT_EQ(CountErrors(capture), 1);
    EXPECT_EQ(manager->GetConfigurationChangedDepth(), 0);
}

TEST_F(AudioManagerOfflineTest, TheDeviceInUseIsKeptWithoutSelectingItAgain)
{
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    FMOD_GUID inUse{};
    char name[64];
    // An ASSERT, because everything below depends on having the real id of driver 0.
    ASSERT_EQ(manager->GetFMODSystem()->getDriverInfo(0, name, sizeof(name), &inUse), FMOD_OK);
    // Flipping the lowest bit gives an id that differs from the one the no-sound output reports
    // for its single driver. Flipping the same bit again further down restores the real id.
    inUse.Data1 ^= 1;
    // A device no driver has is refused.
    EXPECT_FALSE(manager->SetActiveOutputDriver(&inUse));
    inUse.Data1 ^= 1;
    // setDriver would take the armed fault: the fault still answers afterwards.
    AudioKitTestFaults faults("setDriver", FMOD_ERR_UNSUPPORTED);
    EXPECT_TRUE(manager->SetActiveOutputDriver(&inUse));
    // Since the device is already in use, nothing is left pending and no change is recorded, so
    // the next Update has no reason to notify scripts.
    EXPECT_FALSE(manager->IsConfigurationChangePending());
    EXPECT_FALSE(manager->WasDeviceChanged());
    EXPECT_EQ(manager->GetFMODSystem()->setDriver(0), FMOD_ERR_UNSUPPORTED);
}

TEST_F(AudioManagerOfflineTest, AChangedDeviceListNotifiesOnceInTheSameUpdate)
{
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // An Update runs before counting starts, so work left over from start-up does not mix with the
    // change noted below.
    manager->Update();
    g_ConfigurationChanges = 0;
    GetCallbackRegistry().audioConfigurationChanged.Register(&CountConfigurationChange);
    manager->GetFMODSystem()->NoteDeviceListChanged();
    manager->Update();
    EXPECT_EQ(g_ConfigurationChanges, 1);
    // The second Update shows that the noted change was used up by the first one; otherwise the
    // count would rise to 2.
    manager->Update();
    GetCallbackRegistry().audioConfigurationChanged.Unregister(&CountConfigurationChange);
    EXPECT_EQ(g_ConfigurationChanges, 1);
    EXPECT_FALSE(manager->IsConfigurationChangePending());
}

// The two groups are checked along different paths: the stored 0.5 must arrive at start-up in the
// effects branch, and a later SetVolume of 0.25 in the other one. The parent group stays at 1.
// These values are exact in binary, so plain equality is enough.
TEST_F(AudioManagerOfflineTest, TheListenerVolumeReachesTheTwoVolumeGroups)
{
    manager->SetStoredSettings(0.5f, 2, 0, 0, 512, 32);
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    float volume = 0.0f;
    manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.5f);
    manager->SetVolume(0.25f);
    manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(manager->GetVolume(), 0.25f);
}

TEST(AudioManagerSpeakerModeTest, ChannelCountsFollowTheModeTable)
{
    // The index is the mode, so mode 5 gives 6 channels and mode 6 gives 8. A mode below the
    // table, such as -1, is answered with 2 and must not index it.
    const int32_t expected[] = {2, 1, 2, 4, 5, 6, 8, 2, 2};
    for (int32_t mode = 0; mode < 9; ++mode)
        EXPECT_EQ(AudioManager::SpeakerModeChannelCount(mode), expected[mode]) << mode;
    EXPECT_EQ(AudioManager::SpeakerModeChannelCount(-1), 2);
}

// With blocks of 1024 samples the listener's pause covers blocks 3 and 4 and the player's covers
// blocks 4 and 5. Added separately they would make four blocks, but block 4 falls in both, so the
// paused span is three blocks or 3072 samples. The clock keeps running through a pause; the DSP
// time is the clock minus that span.
TEST_F(AudioManagerOfflineTest, PausesByListenerAndPlayerCountOneSpanAndHoldDSPTime)
{
    manager->SetStoredSettings(1.0f, 2, 48000, 1024, 512, 32);
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetSpeakerModeChannelCount(), 2);
    EXPECT_EQ(manager->GetOutputSampleRate(), 48000);
    EXPECT_EQ(manager->GetRunningDSPBufferSize(), 1024);
    manager->Update();
    manager->Update();
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 2048.0 / 48000.0);

    manager->SetPause(true);
    manager->Update();
    manager->SetPausedByPlayer(true);
    EXPECT_TRUE(manager->ShouldChannelBePaused(true));
    manager->Update();
    // The listener's pause is lifted while the player's still holds. The span must stay open here,
    // or block 5 would count as played time.
    manager->SetPause(false);
    manager->Update();
    // Still paused by the player: the time stands where the first pause began.
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 2048.0 / 48000.0);
    manager->SetPausedByPlayer(false);
    EXPECT_FALSE(manager->ShouldChannelBePaused(false));
    // Three blocks were mixed while paused; they are left out once.
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 2048.0 / 48000.0);
    manager->Update();
    // Six blocks make a clock of 6144 samples; less the paused 3072 that leaves 3072. This shows
    // that the time moves on again and that the span is taken off just once.
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 3072.0 / 48000.0);
    EXPECT_TRUE(manager->GetPause() == false);

    // An absolute schedule is pushed later by the paused span; a negative one counts from now.
    uint64_t clock = 0;
    ASSERT_TRUE(manager->ComputeScheduledStartClock(1.0, manager->GetDSPClock(), clock));
    // One second is 48000 samples, and the three paused blocks add 3072, which gives 51072.
    // Without the addition the sound would start 3072 samples too early on the clock, which did
    // not stop.
    EXPECT_EQ(clock, 48000u + 3u * 1024u);
    ASSERT_TRUE(manager->ComputeScheduledStartClock(-0.5, 1000, clock));
    // The size of the negative time is the delay: 0.5 seconds is 24000 samples on top of the given
    // clock of 1000. The paused span is left out because the delay starts from the clock passed
    // in.
    EXPECT_EQ(clock, 1000u + 24000u);
}

TEST_F(AudioManagerOfflineTest, AScheduleThatIsNotAFiniteTimeIsRefusedWithAWarning)
{
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // 1e300 is a finite double, but multiplied by the sample rate it is far beyond a 64-bit sample
    // count, so it has to be refused along with NaN and the infinities. The casts give all list
    // elements the type double.
    for (double time : {static_cast<double>(NAN), static_cast<double>(INFINITY), -static_cast<double>(INFINITY), 1e300,
             -1e300})
    {
        LogCapture capture;
        // 77 is a marker: a refused schedule must leave the caller's clock as it was and not write
        // a partial result.
        uint64_t clock = 77;
        EXPECT_FALSE(manager->ComputeScheduledStartClock(time, 5, clock)) << time;
        EXPECT_EQ(clock, 77u);
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeWarning);
    }
}

TEST_F(AudioManagerTest, TheEffectDefinitionListIsReservedOnlyAtItsFirstUse)
{
    // The capacity is read before GetEffectDefinitions because that getter makes the reservation.
    // Swapping the two lines would hide whether the list costs memory before its first use.
    EXPECT_EQ(manager->GetEffectDefinitionCapacity(), 0u);
    EXPECT_TRUE(manager->GetEffectDefinitions().empty());
    EXPECT_EQ(manager->GetEffectDefinitionCapacity(), 1024u);
}

TEST(AudioManagerSoundRecordTest, UserAndMovieSoundsGetTheirModeWordsAndRecords)
{
    struct Case
    {
        int32_t type;
        bool stream;
        bool compressed;
        FMOD_MODE expected;
    };
    // Each expected word is a base plus the flags the row adds. Type 13 has a base of its own.
    // Streaming adds 0x80 and wins over compressed, compressed alone adds 0x200, and neither adds
    // 0x100; type 16 adds a further 0x1000. Type 14 streamed and compressed thus gives 0x020000D1.
    const Case cases[] = {
        {13, false, false, 0x00008051u + 0x100u},
        {13, true, false, 0x00008051u + 0x80u},
        {14, false, true, 0x02000051u + 0x200u},
        {14, true, true, 0x02000051u + 0x80u},
        {16, false, false, 0x02000051u + 0x100u + 0x1000u},
        {16, true, false, 0x02000051u + 0x80u + 0x1000u},
        {20, false, true, 0x02000051u + 0x200u},
        {20, false, false, 0x02000051u + 0x100u},
    };
    static const char data[4] = {1, 2, 3, 4};
    for (const Case& row : cases)
    {
        FMOD_MODE mode = 0;
        FMOD_CREATESOUNDEXINFO info;
        // The record is filled with a nonzero pattern first, so a field that MakeUserSoundRecord
        // leaves unwritten shows up. The checks for 0 and null below rely on this.
        memset(&info, 0xCD, sizeof(info));
        AudioManager::MakeUserSoundRecord(data, row.type, FMOD_SOUND_FORMAT_PCM16, 44100, 2, row.stream,
            row.compressed, mode, info);
        EXPECT_EQ(mode, row.expected) << row.type << " " << row.stream << " " << row.compressed;
        EXPECT_EQ(info.cbsize, 216);
        EXPECT_EQ(info.format, FMOD_SOUND_FORMAT_PCM16);
        EXPECT_EQ(info.defaultfrequency, 44100);
        EXPECT_EQ(info.numchannels, 2);
        EXPECT_EQ(info.decodebuffersize, 16384u);
        EXPECT_EQ(info.suggestedsoundtype, row.type);
        // The record must carry the caller's own pointer, not a copy of the four bytes, so the
        // data has to outlive the use of the record.
        EXPECT_EQ(info.userdata, data);
        EXPECT_EQ(info.length, 0u);
        EXPECT_EQ(info.pcmreadcallback, nullptr);
    }
    // Its address serves as an opaque owner pointer for the movie sound; the value of the integer
    // plays no part.
    int clip = 0;
    FMOD_MODE mode = 0;
    FMOD_CREATESOUNDEXINFO info;
    memset(&info, 0xCD, sizeof(info));
    // A lambda without captures converts to a plain function pointer, which is what the record
    // stores. Keeping it in a variable lets the same pointer be compared afterwards.
    const FMOD_SOUND_PCMREADCALLBACK read = [](FMOD::Sound*, void*, unsigned int) { return FMOD_OK; };
    AudioManager::MakeMovieSoundRecord(&clip, 22050, 1, read, mode, info);
    // This is the streamed word of types 14 and 20 plus 0x400. Unlike a user sound, a movie sound
    // gets a read callback, the largest 32-bit length and a decode buffer of 4096 instead of
    // 16384.
    EXPECT_EQ(mode, 0x020004D1u);
    EXPECT_EQ(info.cbsize, 216);
    EXPECT_EQ(info.length, 0xFFFFFFFFu);
    EXPECT_EQ(info.decodebuffersize, 4096u);
    EXPECT_EQ(info.format, FMOD_SOUND_FORMAT_PCM16);
    EXPECT_EQ(info.defaultfrequency, 22050);
    EXPECT_EQ(info.numchannels, 1);
    EXPECT_EQ(info.userdata, &clip);
    EXPECT_EQ(info.pcmreadcallback, read);
    EXPECT_EQ(info.suggestedsoundtype, 0);
}

TEST(AudioModuleLoopTest, TheAudioUpdateEntryRunsAfterTheLateUpdateInTheFramesLastPhase)
{
    int32_t audio = -1;
    int32_t canvas = -1;
    int32_t skinning = -1;
    for (int32_t position = 0; position < kPlayerLoopPositionCount; ++position)
    {
        if (kPlayerLoopOrder[position].entry == kPlayerLoopEntryAudioUpdate)
            audio = position;
        if (kPlayerLoopOrder[position].entry == 78)
            canvas = position;
        if (kPlayerLoopOrder[position].entry == 83)
            skinning = position;
    }
    ASSERT_GE(audio, 0);
    EXPECT_EQ(kPlayerLoopOrder[audio].phase, PlayerLoopPhase::kAfterFixed);
    // The audio update must sit directly between entries 78 and 83, so an entry inserted on either
    // side of it fails here even if the order is otherwise kept.
    EXPECT_EQ(audio, canvas + 1);
    EXPECT_EQ(audio + 1, skinning);
}

TEST(AudioModuleLoopTest, TheAudioFixedStepEntrySitsInTheFixedGroupBeforeTheScripts)
{
    int32_t audio = -1;
    for (int32_t position = 0; position < kPlayerLoopPositionCount; ++position)
    {
        if (kPlayerLoopOrder[position].entry == kPlayerLoopEntryAudioFixedUpdate)
            audio = position;
    }
    // Greater than 0, not merely found, because the entry before it is read below.
    ASSERT_GT(audio, 0);
    EXPECT_EQ(kPlayerLoopOrder[audio].phase, PlayerLoopPhase::kFixed);
    EXPECT_EQ(kPlayerLoopOrder[audio - 1].entry, 40);
    EXPECT_EQ(kPlayerLoopOrder[audio + 1].entry, 42);
}

// Before start-up and after clean-up the getter answers the stand-in and the three entries are empty.
TEST(AudioModuleTest, StartUpPublishesTheInterfaceAndFillsTheEntriesAndCleanUpClearsThem)
{
    const int32_t entries[] = {kPlayerLoopEntryAudioFixedUpdate, kPlayerLoopEntryAudioUpdate, kPlayerLoopEntryVideoTextureUpdate};
    // The baseline is taken before registration, so the comparison at the end shows that clean-up
    // gives back all the memory start-up took under this label.
    const int64_t audioBytes = GetMemoryLabelLiveBytes(kMemAudio);
    EXPECT_FALSE(GetAudioModuleInterface().IsModulePresent());
    for (const int32_t entry : entries)
        EXPECT_EQ(GetPlayerLoopSlots().entries[entry], nullptr) << entry;
    RegisterAudioModuleInterface();
    EXPECT_TRUE(GetAudioModuleInterface().IsModulePresent());
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);
    for (const int32_t entry : entries)
        EXPECT_NE(GetPlayerLoopSlots().entries[entry], nullptr) << entry;
    // Without a manager its answers stay neutral and nothing could play.
    EXPECT_EQ(GetAudioModuleInterface().GetOutputDriverCount(), 0);
    EXPECT_TRUE(GetAudioModuleInterface().IsAudioDisabled());
    UnregisterAudioModuleInterface();
    EXPECT_FALSE(GetAudioModuleInterface().IsModulePresent());
    for (const int32_t entry : entries)
        EXPECT_EQ(GetPlayerLoopSlots().entries[entry], nullptr) << entry;
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);
    // A second clean-up finds nothing to withdraw.
    UnregisterAudioModuleInterface();
    EXPECT_FALSE(GetAudioModuleInterface().IsModulePresent());
}

TEST_F(AudioManagerOfflineTest, TheModuleInterfaceAnswersFromTheManager)
{
    RegisterAudioModuleInterface();
    manager->ApplyLoadedState(0);
    EXPECT_EQ(GetAudioModuleInterface().GetOutputDriverCount(), 1);
    EXPECT_FALSE(GetAudioModuleInterface().IsAudioDisabled());
    // A null id is accepted as a valid choice and reported as success, unlike an id that matches
    // no driver.
    EXPECT_TRUE(GetAudioModuleInterface().SetActiveOutputDriver(nullptr));
    const uint8_t input[16] = {1, 2, 3, 4};
    GetAudioModuleInterface().SelectInputDevice(input);
    // The playable graphs of the audio update mode follow the mixer's own clock.
    manager->Update();
    EXPECT_EQ(GetAudioModuleInterface().GetMixerClock(), manager->GetDSPClock());
    EXPECT_EQ(GetAudioModuleInterface().GetMixerOutputRate(), uint32_t(manager->GetOutputSampleRate()));
    EXPECT_EQ(GetAudioModuleInterface().GetMixerBufferLength(), uint32_t(manager->GetRunningDSPBufferSize()));
    EXPECT_GT(GetAudioModuleInterface().GetMixerOutputRate(), 0u);
    // The kit is still running, yet the interface must answer from the setting at once and not
    // from the presence of a system.
    manager->SetDisableAudio(true);
    EXPECT_TRUE(GetAudioModuleInterface().IsAudioDisabled());
    // This has to happen before TearDown: registering takes memory under the audio label, and the
    // fixture took its baseline before that, so leaving the interface in place would fail the byte
    // check.
    UnregisterAudioModuleInterface();
}

namespace
{
// Another module's lifecycle services (the XR device's, say), installed before audio's.
class PauseRecordingServices final : public PlayerLifecycleServices
{
public:
    // Keeps every value in call order, so a pause that is lost, doubled or delivered in the wrong
    // order changes the list.
    void PauseAudio(bool muted) override { pauses.push_back(muted); }
    void QuitAudio() override { ++quits; }
    bool VRMayChangePauseState(int32_t, int32_t) override { return false; }
    std::vector<bool> pauses;
    int quits = 0;
};
} // namespace

// The player's pause and quit reach the manager beside the other module, whose answers stay its own.
TEST_F(AudioManagerOfflineTest, ThePlayersPauseAndQuitReachTheManagerBesideAnotherModulesServices)
{
    // The object lives on the stack and the service list holds its address, so it has to be
    // removed again before the test returns.
    PauseRecordingServices other;
    ASSERT_TRUE(AddPlayerLifecycleServices(&other));
    RegisterAudioModuleInterface();
    manager->ApplyLoadedState(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    PlayerLifecycleServices& services = GetPlayerLifecycleServices();
    EXPECT_FALSE(services.VRMayChangePauseState(0, 2));

    services.PauseAudio(true);
    EXPECT_TRUE(manager->IsPausedByPlayer());
    services.PauseAudio(false);
    EXPECT_FALSE(manager->IsPausedByPlayer());
    // For the manager a quit means being paused by the player. For the other module it arrives as
    // a quit only: the list of pauses stays at two entries and the quit count becomes 1.
    services.QuitAudio();
    EXPECT_TRUE(manager->IsPausedByPlayer());
    EXPECT_EQ(other.pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(other.quits, 1);

    // Clean-up withdraws audio's services and leaves the other module's in place.
    UnregisterAudioModuleInterface();
    EXPECT_EQ(&GetPlayerLifecycleServices(), &other);
    RemovePlayerLifecycleServices(&other);
}

namespace
{
void FillerCallback(const void*) {}
} // namespace

TEST(AudioModuleTest, RegistrationPutsTheInterfaceIntoTheLifecycleListsAndAFullListRefusesIt)
{
    // A local object is used, so registering here does not touch the lists the program runs from.
    ModuleCallbacks callbacks;
    RegisterAudioModuleCallbacks(callbacks);
    EXPECT_TRUE(callbacks.initialize.Contains(&RegisterAudioModuleInterface));
    EXPECT_TRUE(callbacks.cleanup.Contains(&UnregisterAudioModuleInterface));
    // The settings', the clip's, the mixer's, the audio playables' and the movie's internal calls
    // join the script bindings once, however often the module registers.
    RegisterAudioModuleCallbacks(callbacks);
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), 5);
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterAudioSettingsBindings));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterAudioClipBindings));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterAudioMixerBindings));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterAudioPlayableBindings));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterMovieTextureBindings));

    ModuleCallbacks full;
    // The same function is registered many times, so each entry gets the address of a different
    // array element as its user data, which keeps the entries distinct and lets the list really
    // fill up.
    static const char fillers[CallbackArray<>::kMaxCallback] = {};
    for (int index = 0; index < CallbackArray<>::kMaxCallback; ++index)
        ASSERT_TRUE(full.initialize.Register(&FillerCallback, &fillers[index]));
    LogCapture capture;
    RegisterAudioModuleCallbacks(full);
    EXPECT_TRUE(capture.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_FALSE(full.initialize.Contains(&RegisterAudioModuleInterface));
    // The lists are independent: a refused start-up entry does not stop the clean-up entry from
    // being added. That is harmless because clean-up without a start-up finds nothing to withdraw.
    EXPECT_TRUE(full.cleanup.Contains(&UnregisterAudioModuleInterface));
}

TEST_F(AudioManagerTest, TheModuleRegistersTheManagerAsClassElevenOfTheGlobalManagers)
{
    const TypeRecord* record = AudioManager::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->className, "AudioManager");
    EXPECT_EQ(record->persistentTypeID, 11);
    EXPECT_TRUE(record->IsDerivedFrom(*GlobalGameManager::GetClassTypeRecord()));
}

namespace
{
std::vector<PersistentTypeID> g_RegisteredAudioClasses;

// Stands in for the real registration function and keeps only the id, so the order can be checked
// without registering any class a second time.
void RecordAudioClass(PersistentTypeID id, ObjectFactory, int32_t, const ClassCallbacks&)
{
    g_RegisteredAudioClasses.push_back(id);
}
} // namespace

// The module's twenty classes in their fixed order, subclasses before their bases where the order
// puts them so; a class not built yet keeps its place and is skipped until it lands.
TEST(AudioModuleTest, TheClassesThatExistAreRegisteredInTheModulesOrder)
{
    struct Row
    {
        PersistentTypeID id;
        const char* name;
        bool landed;
    };
    // One class a line: the owner of a class still to come flips its own line when it lands.
    const Row order[] = {
        {11, "AudioManager", true},
        {81, "AudioListener", true},
        {82, "AudioSource", true},
        {83, "AudioClip", true},
        {180, "AudioBehaviour", true},
        {271, "SampleClip", true},
        {164, "AudioReverbFilter", true},
        {165, "AudioHighPassFilter", true},
        {166, "AudioChorusFilter", true},
        {167, "AudioReverbZone", false},
        {168, "AudioEchoFilter", true},
        {169, "AudioLowPassFilter", true},
        {170, "AudioDistortionFilter", true},
        {181, "AudioFilter", true},
        {240, "AudioMixer", true},
        {273, "AudioMixerGroup", true},
        {272, "AudioMixerSnapshot", true},
        {237, "BaseVideoTexture", true},
        {152, "MovieTexture", true},
        {158, "WebCamTexture", false},
    };
    std::vector<PersistentTypeID> expected;
    for (const Row& row : order)
    {
        // The catalogue must know a class even when it has not landed, so the id and name of every
        // row are checked before the landed flag is looked at.
        const TypeRecord* record = GetClassCatalogueRecord(row.id);
        ASSERT_NE(record, nullptr) << row.id;
        EXPECT_STREQ(record->className, row.name);
        if (row.landed)
            expected.push_back(row.id);
    }
    // The list is global and is emptied first, since the comparison covers length and order:
    // eighteen of the twenty rows are expected.
    g_RegisteredAudioClasses.clear();
    RegisterAudioModuleClasses(&RecordAudioClass);
    EXPECT_EQ(g_RegisteredAudioClasses, expected);
}

TEST(AudioModuleTest, TheAudioBehaviourIsAnAbstractBehaviourThatTheSourceAndListenerDeriveFrom)
{
    // This test has no fixture whose SetUp registers the classes, and the base-class links checked
    // below depend on registration.
    EnsureAllClassesRegistered();
    const TypeRecord* record = AudioBehaviour::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->className, "AudioBehaviour");
    EXPECT_STREQ(record->classNamespace, "");
    EXPECT_EQ(record->persistentTypeID, 180);
    EXPECT_TRUE(record->isAbstract);
    EXPECT_TRUE(record->IsDerivedFrom(*Behaviour::GetClassTypeRecord()));
    EXPECT_FALSE(IsCreatableType(record));
    // Creating an abstract type must yield null instead of a half-built object, so callers have to
    // check the result when the type comes from data.
    EXPECT_EQ(CreateObjectOfType(record), nullptr);
    for (const PersistentTypeID subclass : {81, 82})
    {
        const TypeRecord* derived = GetClassCatalogueRecord(subclass);
        ASSERT_NE(derived, nullptr);
        EXPECT_TRUE(derived->IsDerivedFrom(*record)) << subclass;
    }
}
