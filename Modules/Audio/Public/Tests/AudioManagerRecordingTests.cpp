// The audio manager's recording: the record drivers' unique names and how a name picks a driver,
// starting a recording into a new clip with its refusals, and the clip holding what the driver
// captured. The drivers are fed by the tests; this machine has none of its own.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Tests/AudioKitTestFaults.h"
#include "Modules/Audio/Kit/Tests/FileFedRecordDrivers.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Adds fake record drivers, starts recordings through the manager and inspects the clip, its kit
// sound and the driver's counters. StartRecording answers with a clip's instance ID, or 0 when
// nothing was started, and the clip is looked up from that ID. Record keeps each ID so that the
// tear-down destroys the clip. The fixture also compares live clips and audio memory with their
// values at the start, so a clip or buffer left behind fails the test.
class AudioManagerRecordingTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        // The baselines are taken after the base set-up, so whatever it creates is not counted
        // against the test.
        SoundManagerTest::SetUp();
        m_AudioDataBytes = GetMemoryLabelLiveBytes(kMemAudioData);
        m_ClipsAtStart = LiveClipCount();
    }

    void TearDown() override
    {
        // Clips are destroyed while the manager is still up. The memory is compared only after the
        // base tear-down, since a clip's sound can outlive the clip until a later disposal pass.
        for (int32_t id : m_Clips)
            DestroyObjectInstance(FindRegisteredObject(id));
        m_Clips.clear();
        SoundManagerTest::TearDown();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudioData), m_AudioDataBytes);
    }

    static size_t LiveClipCount()
    {
        dynamic_array<Object*> clips(kMemTempAlloc);
        FindObjectsOfType(AudioClip::GetClassTypeRecord(), clips);
        return clips.size();
    }

    /// StartRecording, keeping the clip for the tear-down.
    int32_t Record(int32_t index, bool loop, int32_t lengthSec, int32_t frequency)
    {
        const int32_t id = manager->StartRecording(index, loop, lengthSec, frequency);
        // An ID of 0 means there is no clip, so there is nothing to destroy later.
        if (id != 0)
            m_Clips.push_back(id);
        return id;
    }

    // Copies the names into standard strings, so that a whole list can be compared with the
    // expected one in a single check.
    static std::vector<std::string> Names(const dynamic_array<core::string>& names)
    {
        std::vector<std::string> plain;
        for (const core::string& name : names)
            plain.emplace_back(name.c_str());
        return plain;
    }

    // Keeps the errors only, in the order logged; warnings and plain messages do not count against
    // a test.
    static std::vector<std::string> Errors(const LogCapture& capture)
    {
        std::vector<std::string> errors;
        for (const CapturedLogEntry& entry : capture.Entries())
        {
            if (entry.type == kLogTypeError)
                errors.push_back(entry.message);
        }
        return errors;
    }

    // As a member it exists before SetUp runs and until after TearDown, so the drivers are there
    // for as long as the manager may ask for them.
    FileFedRecordDrivers drivers;
    size_t m_ClipsAtStart = 0;
    int64_t m_AudioDataBytes = 0;
    std::vector<int32_t> m_Clips;
};
} // namespace

TEST_F(AudioManagerRecordingTest, WithoutARecordDriverThereIsNoDeviceAndNothingToRecord)
{
    LogCapture capture;
    // Before the kit runs, and with the kit running but no driver installed.
    EXPECT_TRUE(manager->GetMicrophoneDevices().empty());
    EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string("")), -1);
    EXPECT_EQ(manager->StartRecording(0, false, 1, 44100), 0);
    EXPECT_FALSE(manager->EndRecording(0));
    EXPECT_FALSE(manager->IsRecording(0));
    EXPECT_EQ(manager->GetRecordPosition(0), 0);
    // Two arbitrary, different values: without a driver the call must leave both outputs as they
    // were.
    int32_t lowest = 11;
    int32_t highest = 12;
    manager->GetRecordDriverCaps(0, lowest, highest);
    EXPECT_EQ(lowest, 11);
    EXPECT_EQ(highest, 12);

    Start();
    EXPECT_TRUE(manager->GetMicrophoneDevices().empty());
    for (const char* name : {"", "Built-in Microphone"})
        EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string(name)), -1) << name;
    EXPECT_FALSE(manager->IsRecording(-1));
    EXPECT_EQ(manager->GetRecordPosition(-1), 0);
    // The capture spans both halves of the test, so asking without a driver is silent before the
    // kit runs and after. That differs from the failing starts below, which each log one error.
    EXPECT_TRUE(Errors(capture).empty());
    EXPECT_EQ(LiveClipCount(), m_ClipsAtStart);
}

TEST_F(AudioManagerRecordingTest, WithAudioOffNoDriverIsAsked)
{
    drivers.Add("Mic");
    Start();
    // Audio goes off only after the kit has started with a driver present, so the empty answers
    // come from the setting and not from a lack of drivers.
    manager->SetDisableAudio(true);
    EXPECT_TRUE(manager->GetMicrophoneDevices().empty());
    EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string("Mic")), -1);
    EXPECT_EQ(manager->StartRecording(0, false, 1, 44100), 0);
    EXPECT_EQ(drivers[0].starts, 0);
    EXPECT_EQ(LiveClipCount(), m_ClipsAtStart);
    // Switched back on before the fixture's tear-down.
    manager->SetDisableAudio(false);
}

TEST_F(AudioManagerRecordingTest, DriversOfOneNameAreListedUnderUniqueNamesThatMapBackToThem)
{
    struct Case
    {
        std::vector<const char*> drivers;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{"X", "X", "X"}, {"X", "X 1", "X 2"}},
        // A driver already called "X 1" takes that name first; the third "X" counts on past it.
        {{"X", "X 1", "X"}, {"X", "X 1", "X 2"}},
        {{"Mic", "Line In", "Mic"}, {"Mic", "Line In", "Mic 1"}},
    };
    Start();
    for (const Case& row : cases)
    {
        // The kit asks the installed drivers at each listing.
        FileFedRecordDrivers local;
        // The member set stays empty in this test; each row fills its own, so the listed indices
        // count from 0 for every row.
        for (const char* name : row.drivers)
            local.Add(name);
        EXPECT_EQ(Names(manager->GetMicrophoneDevices()), row.listed) << row.drivers.size();
        // Each listed name must lead back to its own position: in the last row "Mic 1" gives 2,
        // the second "Mic", and not 0.
        for (size_t index = 0; index < row.listed.size(); ++index)
            EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string(row.listed[index].c_str())),
                static_cast<int32_t>(index))
                << row.listed[index];
    }
}

TEST_F(AudioManagerRecordingTest, ANameTheWideFormCannotGiveIsTakenInItsNarrowForm)
{
    drivers.Add("Desk");
    drivers.Add("Line");
    Start();
    // Only the wide query is made to fail, and only once the kit has started, so the names below
    // have to come by the other way.
    AudioKitTestFaults faults("getRecordDriverInfoW", FMOD_ERR_INTERNAL);
    EXPECT_EQ(Names(manager->GetMicrophoneDevices()), (std::vector<std::string>{"Desk", "Line"}));
}

TEST_F(AudioManagerRecordingTest, ANameNobodyHasPicksThePreferredInputDeviceElseTheFirst)
{
    drivers.Add("A");
    drivers.Add("B");
    FileFedRecordDrivers::Driver& preferred = drivers.Add("C");
    Start();
    // The first question lists the devices itself.
    EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string("B")), 1);
    // No driver has an empty name and none is preferred yet, so the answer is the first one, 0.
    EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string("")), 0);
    manager->SetActiveInputDriver(&preferred.guid);
    EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string("")), 2);
    EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string("Nobody")), 2);
    // This GUID is meant to match none of the three drivers. A preference that cannot be found
    // counts as none, so the answer goes back from 2 to 0.
    FMOD_GUID gone{};
    gone.Data1 = 99;
    manager->SetActiveInputDriver(&gone);
    EXPECT_EQ(manager->GetMicrophoneDeviceIndex(core::string("Nobody")), 0);
}

TEST_F(AudioManagerRecordingTest, AStartThatCannotRecordLogsWhyAndLeavesNoClip)
{
    drivers.Add("Mic");
    // This driver, index 1, is listed like the other but refuses to start, which the fourth row
    // below relies on.
    drivers.Add("Broken", FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_ERR_OUTPUT_INIT);
    Start();
    struct Case
    {
        int32_t index;
        int32_t lengthSec;
        int32_t frequency;
        const char* error;
    };
    // The rows fail at different stages: the arguments, the driver's start, the query of its caps,
    // the creation of the sound. Index 5 is past the two drivers. In the last row, 100000 s at
    // 44100 Hz is 4,410,000,000 samples, which even at one byte each is more than the
    // 4,294,967,295 that 32 bits can count.
    const Case cases[] = {
        {0, 0, 44100, "Length of the recording must be greater than zero (0)"},
        {0, -3, 44100, "Length of the recording must be greater than zero (0)"},
        {0, 10, 0, "Frequency must be greater than zero (0)"},
        {1, 1, 44100, "Starting Microphone failed. result=60 ("},
        {5, 1, 44100, "Failed to get record driver caps. result=37 ("},
        // More bytes than the kit counts in 32 bits.
        {0, 100000, 44100, "Failed to create sound clip for recording. result=43 ("},
    };
    for (const Case& row : cases)
    {
        LogCapture capture;
        EXPECT_EQ(Record(row.index, false, row.lengthSec, row.frequency), 0) << row.error;
        const std::vector<std::string> errors = Errors(capture);
        // Exactly one error for each failed start. The test stops here otherwise, because
        // errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << row.error;
        // Searching from position 0 only makes this a prefix test, so the text after the opening
        // bracket is left unchecked.
        EXPECT_EQ(errors[0].rfind(row.error, 0), 0u) << errors[0];
        EXPECT_EQ(LiveClipCount(), m_ClipsAtStart) << row.error;
        EXPECT_FALSE(manager->IsRecording(row.index));
    }
}

TEST_F(AudioManagerRecordingTest, TheRecordingSoundTakesTheFirstOfTheDriversFormats)
{
    struct Case
    {
        FMOD_CAPS caps;
        FMOD_SOUND_FORMAT format;
        unsigned int bytesPerSample;
    };
    // Where a driver offers several formats, the rows show PCM16 winning over PCM8 and float, PCM8
    // over PCM24, and PCM32 over float. A driver that names no format gets PCM16. Each row gives
    // the sample size too, since the length in bytes depends on it.
    const Case cases[] = {
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM24, 3},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24 | FMOD_CAPS_OUTPUT_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM8, 1},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT | FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT | FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM32, 4},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4},
        {FMOD_CAPS_NONE, FMOD_SOUND_FORMAT_PCM16, 2},
    };
    // Drivers are added in row order, so a row's index is also its driver's index.
    for (const Case& row : cases)
        drivers.Add("Mic", row.caps);
    Start();
    for (int index = 0; index < static_cast<int>(std::size(cases)); ++index)
    {
        const Case& row = cases[index];
        const int32_t id = Record(index, false, 10, 44100);
        ASSERT_NE(id, 0);
        auto* clip = static_cast<AudioClip*>(FindRegisteredObject(id));
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), "Microphone");
        ASSERT_TRUE(clip->GetSound().IsValid());
        FMOD::Sound* sound = clip->GetSound().GetInstance()->GetKitSound();
        ASSERT_NE(sound, nullptr);
        unsigned int bytes = 0;
        ASSERT_EQ(sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
        // Ten seconds of one channel: 882,000 bytes at two bytes a sample, and 1,323,000 at three.
        EXPECT_EQ(bytes, 44100u * row.bytesPerSample * 10u) << index;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int channels = 0;
        ASSERT_EQ(sound->getFormat(nullptr, &format, &channels, nullptr), FMOD_OK);
        EXPECT_EQ(format, row.format) << index;
        EXPECT_EQ(channels, 1);
        FMOD_MODE mode = 0;
        ASSERT_EQ(sound->getMode(&mode), FMOD_OK);
        // Every bit of the record mode must be set; other bits the kit reports are allowed.
        EXPECT_EQ(mode & AudioManager::kRecordSoundMode, AudioManager::kRecordSoundMode);
        // Earlier recordings are not ended in this loop, so each driver starts while the ones
        // before it are still in use.
        EXPECT_TRUE(manager->IsRecording(index));
    }
}

TEST_F(AudioManagerRecordingTest, ARecordingClipAnswersTheRequestedFrequencyLengthAndOneChannel)
{
    // What a script reads from Microphone.Start's clip comes from the recording sound, whatever the
    // driver's sample format.
    struct Case
    {
        FMOD_CAPS caps;
        int32_t lengthSec;
        int32_t frequency;
    };
    const Case cases[] = {
        {FMOD_CAPS_OUTPUT_FORMAT_PCM16, 2, 22050},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24, 1, 44100},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 3, 8000},
    };
    for (const Case& row : cases)
        drivers.Add("Mic", row.caps);
    Start();
    for (int index = 0; index < static_cast<int>(std::size(cases)); ++index)
    {
        const Case& row = cases[index];
        SCOPED_TRACE(index);
        const int32_t id = Record(index, false, row.lengthSec, row.frequency);
        ASSERT_NE(id, 0);
        auto* clip = static_cast<AudioClip*>(FindRegisteredObject(id));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetFrequency(), row.frequency);
        EXPECT_EQ(clip->GetChannelCount(), 1);
        // Frequency times length, whatever the sample size: 22050 * 2 gives 44100 for the first
        // row and 8000 * 3 gives 24000 for the last.
        EXPECT_EQ(clip->GetSampleCount(), static_cast<uint32_t>(row.frequency * row.lengthSec));
        EXPECT_FLOAT_EQ(clip->GetLengthSec(), static_cast<float>(row.lengthSec));
    }
}

TEST_F(AudioManagerRecordingTest, ARecordingClipHoldsTheFedSamples)
{
    drivers.Add("Mic");
    drivers[0].minFrequency = 8000;
    drivers[0].maxFrequency = 48000;
    Start();
    int32_t lowest = 0;
    int32_t highest = 0;
    // Both outputs start at 0, so the limits read here must have come from the driver.
    manager->GetRecordDriverCaps(0, lowest, highest);
    EXPECT_EQ(lowest, 8000);
    EXPECT_EQ(highest, 48000);

    // One second at 8000 Hz gives room for 8000 samples, so the 3000 fed below fit without
    // wrapping round in the looping clip.
    const int32_t id = Record(0, true, 1, 8000);
    ASSERT_NE(id, 0);
    auto* clip = static_cast<AudioClip*>(FindRegisteredObject(id));
    ASSERT_NE(clip, nullptr);
    // Values a 16-bit sample holds exactly.
    std::vector<float> fed(3000);
    // A ramp of 200 steps from -100/128 to 99/128. Each step of 1/128 is 256 steps of a 16-bit
    // sample, so -100/128 is stored as -25600 and reads back unchanged, which lets the lists be
    // compared for equality.
    for (size_t index = 0; index < fed.size(); ++index)
        fed[index] = static_cast<float>(static_cast<int>(index % 200) - 100) / 128.0f;
    drivers.Feed(0, fed);
    // The update comes between the feed and the reads; position and samples are checked only after
    // it.
    manager->Update();
    EXPECT_EQ(manager->GetRecordPosition(0), 3000);
    std::vector<float> read(fed.size());
    ASSERT_TRUE(clip->GetData(read.data(), static_cast<int>(read.size()), 0));
    EXPECT_EQ(read, fed);

    EXPECT_TRUE(manager->EndRecording(0));
    EXPECT_FALSE(manager->IsRecording(0));
    // The position was 3000 a moment ago; once the recording has ended it reads as 0.
    EXPECT_EQ(manager->GetRecordPosition(0), 0);
    EXPECT_EQ(drivers[0].stops, 1);
}

TEST_F(AudioManagerRecordingTest, DestroyingTheClipEndsItsRecording)
{
    drivers.Add("Mic");
    Start();
    // Calls the manager directly and not through Record: this test destroys the clip itself, and a
    // kept ID would make the tear-down look up an object that is gone.
    const int32_t id = manager->StartRecording(0, true, 1, 8000);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(manager->IsRecording(0));
    DestroyObjectInstance(FindRegisteredObject(id));
    // The clip's sound goes with the sound manager's next disposal pass.
    manager->GetSoundManager()->Update();
    // Runs after the sound manager's pass, so the recording's state is read once both updates are
    // done.
    manager->Update();
    EXPECT_FALSE(manager->IsRecording(0));
    EXPECT_EQ(LiveClipCount(), m_ClipsAtStart);
}
