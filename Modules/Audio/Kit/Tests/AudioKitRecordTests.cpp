// The kit's record side: no driver by default, the drivers' descriptions in both name forms, and
// recordings over drivers fed by the test filling a user sample as the updates run.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <vector>

#include "Modules/Audio/Kit/Tests/FileFedRecordDrivers.h"

namespace
{
// Runs the record calls on a system with no sound device. The tests that have drivers create them
// before StartSystem, feed them samples by hand and call update to move those samples into a user
// sample, so what gets recorded never depends on timing.
class AudioKitRecordTest : public AudioKitTest
{
protected:
    // The ASSERTs return from this helper alone, so after a failure here the calling test still
    // runs on.
    void StartSystem()
    {
        ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
        ASSERT_EQ(m_System->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }

    /// A silent mono user sample of `frames` frames to record into.
    FMOD::Sound* RecordSound(unsigned int frames, FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16,
        int bytesPerSample = 2)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 44100;
        info.format = format;
        // The length is in bytes, so it must match the format: 8 frames of PCM16 are 16 bytes, 8
        // frames of PCM8 are 8. A bytesPerSample that disagrees with the format would give a sound
        // of another frame count.
        info.length = frames * static_cast<unsigned int>(bytesPerSample);
        FMOD::Sound* sound = nullptr;
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_EQ(m_System->createSound(nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, &info, &sound),
            FMOD_OK);
        return sound;
    }

    // Reads the whole sound back as floats, one per frame since the sounds are mono, whatever
    // format it stores.
    static std::vector<float> Frames(FMOD::Sound& sound)
    {
        std::vector<float> frames(sound.LengthFrames());
        for (uint64_t index = 0; index < frames.size(); ++index)
            EXPECT_TRUE(sound.FetchFrame(index, &frames[index]));
        return frames;
    }

    bool Recording(int driver)
    {
        // Starts as true, so an expected false holds only if the call really wrote its answer.
        bool recording = true;
        EXPECT_EQ(m_System->isRecording(driver, &recording), FMOD_OK);
        return recording;
    }

    unsigned int Position(int driver)
    {
        // Starts at a value no test expects, so a call that returns FMOD_OK without writing the
        // position can't pass for 0.
        unsigned int position = 12345;
        EXPECT_EQ(m_System->getRecordPosition(driver, &position), FMOD_OK);
        return position;
    }
};
} // namespace

TEST_F(AudioKitRecordTest, WithoutInstalledDriversThereIsNoRecordDriver)
{
    StartSystem();
    int count = -1;
    EXPECT_EQ(m_System->getRecordNumDrivers(&count), FMOD_OK);
    EXPECT_EQ(count, 0);
    char name[32];
    FMOD_CAPS caps = 0;
    bool recording = false;
    unsigned int position = 0;
    // A valid sound, so that the refusal of recordStart below comes from the driver index and not
    // from a null sound.
    FMOD::Sound* sound = RecordSound(16);
    EXPECT_EQ(m_System->getRecordDriverInfo(0, name, sizeof(name), nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->getRecordDriverCaps(0, &caps, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->recordStart(0, sound, false), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->recordStop(0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->isRecording(0, &recording), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->getRecordPosition(0, &position), FMOD_ERR_INVALID_PARAM);
}

TEST_F(AudioKitRecordTest, ADriverDescribesItselfInBothNameForms)
{
    FileFedRecordDrivers drivers;
    drivers.Add("Desk");
    FileFedRecordDrivers::Driver& second = drivers.Add("Mikrofon \xC3\xA4", FMOD_CAPS_OUTPUT_FORMAT_PCM24);
    second.minFrequency = 8000;
    second.maxFrequency = 96000;
    StartSystem();

    int count = 0;
    ASSERT_EQ(m_System->getRecordNumDrivers(&count), FMOD_OK);
    EXPECT_EQ(count, 2);
    char name[64];
    FMOD_GUID guid{};
    ASSERT_EQ(m_System->getRecordDriverInfo(1, name, sizeof(name), &guid), FMOD_OK);
    EXPECT_STREQ(name, "Mikrofon \xC3\xA4");
    EXPECT_EQ(guid.Data1, 2u);
    short wide[64];
    // The wide form takes its size in characters, 64, where sizeof(wide) would give the bytes.
    ASSERT_EQ(m_System->getRecordDriverInfoW(1, wide, 64, nullptr), FMOD_OK);
    // "Mikrofon " fills indices 0 to 8. The two UTF-8 bytes C3 A4 after it become the single unit
    // 0xE4 at index 9, so the terminator is at 10.
    EXPECT_EQ(wide[9], static_cast<short>(0xE4));
    EXPECT_EQ(wide[10], 0);
    // A short buffer keeps the start and its terminator.
    ASSERT_EQ(m_System->getRecordDriverInfo(0, name, 3, nullptr), FMOD_OK);
    // Three places hold two characters and the terminator, in bytes here and in wide units below.
    EXPECT_STREQ(name, "De");
    ASSERT_EQ(m_System->getRecordDriverInfoW(0, wide, 3, nullptr), FMOD_OK);
    EXPECT_EQ(wide[1], 'e');
    EXPECT_EQ(wide[2], 0);

    FMOD_CAPS caps = 0;
    int lowest = -1;
    int highest = -1;
    ASSERT_EQ(m_System->getRecordDriverCaps(1, &caps, &lowest, &highest), FMOD_OK);
    EXPECT_EQ(caps, FMOD_CAPS_OUTPUT_FORMAT_PCM24);
    EXPECT_EQ(lowest, 8000);
    EXPECT_EQ(highest, 96000);
    // With two drivers, index 2 is the first one out of range.
    EXPECT_EQ(m_System->getRecordDriverCaps(2, &caps, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
}

TEST_F(AudioKitRecordTest, ARecordingWritesTheFedSamplesAsItsSoundsFormatKeepsThem)
{
    FileFedRecordDrivers drivers;
    drivers.Add("Mic");
    StartSystem();
    FMOD::Sound* sound = RecordSound(8);
    ASSERT_EQ(m_System->recordStart(0, sound, false), FMOD_OK);
    // The driver is started at the sound's own default frequency, as RecordSound set it.
    EXPECT_EQ(drivers[0].startedFrequency, 44100);
    EXPECT_TRUE(Recording(0));
    EXPECT_EQ(Position(0), 0u);

    // 0.3 is no 16-bit value: the sound keeps the one its format holds, as a lock reads it.
    drivers.Feed(0, {0.5f, -0.25f, 0.3f});
    // Fed samples wait in the driver until an update moves them into the sound.
    ASSERT_EQ(m_System->update(), FMOD_OK);
    EXPECT_EQ(Position(0), 3u);
    std::vector<float> frames = Frames(*sound);
    EXPECT_EQ(frames[0], 0.5f);
    EXPECT_EQ(frames[1], -0.25f);
    EXPECT_NE(frames[2], 0.3f);
    // 0.5 and -0.25 are 16384 and -8192 steps of 1/32768 and come back exactly; 0.3 would be
    // 9830.4 steps, so it may be off by up to one step.
    EXPECT_NEAR(frames[2], 0.3f, 1.0f / 32768.0f);
    EXPECT_EQ(frames[3], 0.0f);

    // Without looping the recording ends at the sound's end and the rest waits in the driver.
    drivers.Feed(0, {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.75f, 0.75f});
    ASSERT_EQ(m_System->update(), FMOD_OK);
    frames = Frames(*sound);
    EXPECT_EQ(frames[7], 0.125f);
    EXPECT_FALSE(Recording(0));
    EXPECT_EQ(Position(0), 0u);
    EXPECT_FALSE(drivers[0].running);
    // Three of the 8 frames were already written, so five of these seven samples fit and two stay
    // pending.
    EXPECT_EQ(drivers[0].pending.size(), 2u);
}

TEST_F(AudioKitRecordTest, ALoopingRecordingGoesRoundOverItsOldestFrames)
{
    FileFedRecordDrivers drivers;
    drivers.Add("Mic");
    StartSystem();
    FMOD::Sound* sound = RecordSound(4);
    ASSERT_EQ(m_System->recordStart(0, sound, true), FMOD_OK);
    drivers.Feed(0, {0.125f, 0.25f, 0.375f, 0.5f, -0.125f, -0.25f});
    ASSERT_EQ(m_System->update(), FMOD_OK);
    EXPECT_TRUE(Recording(0));
    // Six samples into four frames: the first four fill the sound, the last two overwrite frames 0
    // and 1, and the next write goes to 6 % 4 = 2.
    EXPECT_EQ(Position(0), 2u);
    EXPECT_EQ(Frames(*sound), (std::vector<float>{-0.125f, -0.25f, 0.375f, 0.5f}));

    EXPECT_EQ(m_System->recordStop(0), FMOD_OK);
    EXPECT_FALSE(Recording(0));
    EXPECT_EQ(drivers[0].stops, 1);
}

TEST_F(AudioKitRecordTest, RefusedStartsLeaveTheDriverIdle)
{
    FileFedRecordDrivers drivers;
    drivers.Add("Broken", FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_ERR_OUTPUT_INIT);
    drivers.Add("Fine");
    StartSystem();
    FMOD::Sound* sample = RecordSound(16);
    AudioKitTestSine sine;
    FMOD_CREATESOUNDEXINFO info = sine.Info(16);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(m_System->createStream("sine", FMOD_OPENUSER, &info, &stream), FMOD_OK);

    // The driver's own start error comes back as the result of recordStart.
    EXPECT_EQ(m_System->recordStart(0, sample, false), FMOD_ERR_OUTPUT_INIT);
    EXPECT_FALSE(Recording(0));
    // A stream holds a few blocks of its sound at a time, so nothing can be written anywhere in it.
    EXPECT_EQ(m_System->recordStart(1, stream, false), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(m_System->recordStart(1, nullptr, false), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_System->recordStart(2, sample, false), FMOD_ERR_INVALID_PARAM);
    EXPECT_FALSE(Recording(1));
    // The refusals for driver 1 come before it is started, not by starting and then stopping it.
    EXPECT_EQ(drivers[1].starts, 0);
}

TEST_F(AudioKitRecordTest, ReleasingTheSoundEndsItsRecording)
{
    FileFedRecordDrivers drivers;
    drivers.Add("Mic");
    StartSystem();
    FMOD::Sound* sound = RecordSound(16);
    // Looping, so the recording can't reach an end by itself and only the release can stop it.
    ASSERT_EQ(m_System->recordStart(0, sound, true), FMOD_OK);
    ASSERT_EQ(sound->release(), FMOD_OK);
    EXPECT_FALSE(Recording(0));
    EXPECT_EQ(drivers[0].stops, 1);
    drivers.Feed(0, {0.5f});
    // Samples fed after the release must not be written to the sound that is gone.
    EXPECT_EQ(m_System->update(), FMOD_OK);
}

TEST_F(AudioKitRecordTest, StartingADriverAgainRecordsIntoTheNewSoundFromItsStart)
{
    FileFedRecordDrivers drivers;
    drivers.Add("Mic");
    StartSystem();
    FMOD::Sound* first = RecordSound(8);
    FMOD::Sound* second = RecordSound(8, FMOD_SOUND_FORMAT_PCM8, 1);
    ASSERT_EQ(m_System->recordStart(0, first, true), FMOD_OK);
    drivers.Feed(0, {0.5f, 0.5f});
    ASSERT_EQ(m_System->update(), FMOD_OK);
    // No recordStop comes between: the second start itself takes the driver away from the first
    // sound.
    ASSERT_EQ(m_System->recordStart(0, second, true), FMOD_OK);
    EXPECT_EQ(Position(0), 0u);
    drivers.Feed(0, {-0.5f});
    ASSERT_EQ(m_System->update(), FMOD_OK);
    // Frame 2 is where the first recording would have gone on, so a zero there shows the new
    // sample went to the second sound only.
    EXPECT_EQ(Frames(*first)[2], 0.0f);
    EXPECT_EQ(Frames(*second)[0], -0.5f);
    EXPECT_EQ(drivers[0].starts, 2);
}
