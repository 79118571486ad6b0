// Sample data of loaded sounds: floats to and from each accepted format through the kit's lock,
// saturation at full scale, the wrap past the end, and each refusal with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/sound/SoundSampleData.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Counted in frames, so the byte length depends on the format and the channels: 600 stereo PCM16
// frames take 2400 bytes.
constexpr unsigned int kSampleFrames = 600;

// The length is in bytes, and zero bytes mean silence in each format used here. Tests can thus
// expect 0.0 from any sample they did not write.
FMOD_RESULT ReadSilence(FMOD::Sound*, void* data, unsigned int length)
{
    memset(data, 0, length);
    return FMOD_OK;
}

class SoundSampleDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
        // The output type has to be set before init. This one needs no audio device and mixes only
        // when the system is updated, so the tests run the same on any machine.
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
        ASSERT_EQ(m_System->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    // The system owns the sounds made from it, so each test releases its sounds before this runs.
    void TearDown() override { m_System->release(); }

    // A silent user sound of kSampleFrames frames in `format`.
    FMOD::Sound* MakeSound(FMOD_SOUND_FORMAT format, int channels = 1, FMOD_MODE mode = FMOD_CREATESAMPLE)
    {
        // PCM32 and PCMFLOAT both fall through to 4 bytes. A format of another width would need
        // its own case, or the length below would be wrong.
        const int bytes = format == FMOD_SOUND_FORMAT_PCM8 ? 1
            : format == FMOD_SOUND_FORMAT_PCM16           ? 2
            : format == FMOD_SOUND_FORMAT_PCM24           ? 3
                                                          : 4;
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = kSampleFrames * static_cast<unsigned int>(bytes * channels);
        info.numchannels = channels;
        info.defaultfrequency = 48000;
        info.format = format;
        info.pcmreadcallback = &ReadSilence;
        FMOD::Sound* sound = nullptr;
        // With FMOD_OPENUSER there is no name or file; the format comes from `info` and the
        // content from the callback. EXPECT is used because ASSERT cannot return from a function
        // that has a result, so a failed create gives null.
        EXPECT_EQ(m_System->createSound(nullptr, FMOD_OPENUSER | mode, &info, &sound), FMOD_OK);
        return sound;
    }

    // The stored bytes of sample `index` as the kit keeps them.
    std::string StoredBytes(FMOD::Sound* sound, unsigned int index, unsigned int bytes)
    {
        void* ptr1 = nullptr;
        void* ptr2 = nullptr;
        unsigned int len1 = 0;
        unsigned int len2 = 0;
        EXPECT_EQ(sound->lock(index * bytes, bytes, &ptr1, &ptr2, &len1, &len2), FMOD_OK);
        // One sample inside the sound does not wrap, so the first pointer covers all of it. The
        // bytes are copied before unlock, after which the pointers may no longer be used.
        const std::string stored(static_cast<const char*>(ptr1), len1);
        EXPECT_EQ(sound->unlock(ptr1, ptr2, len1, len2), FMOD_OK);
        return stored;
    }

    FMOD::System* m_System = nullptr;
};
} // namespace

TEST_F(SoundSampleDataTest, EachFormatRoundTripsAndSaturatesAtFullScale)
{
    struct Row
    {
        const char* name;
        FMOD_SOUND_FORMAT format;
        unsigned int bytes;
        float written;
        std::string stored;
        float read;
    };
    const float quarter = -0.25f;
    // Stored bytes are little-endian: -0.25 * 32768 is -8192, or 0xE000, kept as 00 E0. The
    // explicit string lengths matter because a zero byte would otherwise end the text. In the
    // truncation row -1.5 steps become -1 (FF FF), where rounding down would give -2 (FE FF).
    const Row rows[] = {
        {"PCM8 half", FMOD_SOUND_FORMAT_PCM8, 1, 0.5f, std::string("\x40", 1), 0.5f},
        {"PCM8 1.0 saturates", FMOD_SOUND_FORMAT_PCM8, 1, 1.0f, std::string("\x7F", 1), 127.0f / 128.0f},
        {"PCM8 -1.0", FMOD_SOUND_FORMAT_PCM8, 1, -1.0f, std::string("\x80", 1), -1.0f},
        {"PCM16 quarter", FMOD_SOUND_FORMAT_PCM16, 2, quarter, std::string("\x00\xE0", 2), quarter},
        {"PCM16 1.0 saturates", FMOD_SOUND_FORMAT_PCM16, 2, 1.0f, std::string("\xFF\x7F", 2), 32767.0f / 32768.0f},
        {"PCM16 -1.0", FMOD_SOUND_FORMAT_PCM16, 2, -1.0f, std::string("\x00\x80", 2), -1.0f},
        {"PCM16 beyond -1 saturates", FMOD_SOUND_FORMAT_PCM16, 2, -3.0f, std::string("\x00\x80", 2), -1.0f},
        {"PCM16 truncates toward zero", FMOD_SOUND_FORMAT_PCM16, 2, -1.5f / 32768.0f, std::string("\xFF\xFF", 2),
            -1.0f / 32768.0f},
        {"PCM24 half", FMOD_SOUND_FORMAT_PCM24, 3, 0.5f, std::string("\x00\x00\x40", 3), 0.5f},
        {"PCM24 1.0 saturates", FMOD_SOUND_FORMAT_PCM24, 3, 1.0f, std::string("\xFF\xFF\x7F", 3),
            8388607.0f / 8388608.0f},
        {"PCM24 -1.0", FMOD_SOUND_FORMAT_PCM24, 3, -1.0f, std::string("\x00\x00\x80", 3), -1.0f},
        {"float is copied beyond full scale", FMOD_SOUND_FORMAT_PCMFLOAT, 4, 1.75f, std::string("\x00\x00\xE0\x3F", 4),
            1.75f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FMOD::Sound* sound = MakeSound(row.format);
        const SoundSampleDataTarget target{sound, false, "clip", 0};
        ASSERT_TRUE(SetSoundSampleData(target, &row.written, 1, 7));
        EXPECT_EQ(StoredBytes(sound, 7, row.bytes), row.stored);
        float read[2] = {9.0f, 9.0f};
        // Reads two samples from 6 on, although only 7 was written. The first must still be
        // silent, which would show a write that landed one sample early or spilled over.
        ASSERT_TRUE(GetSoundSampleData(target, read, 2, 6));
        EXPECT_EQ(read[0], 0.0f);
        EXPECT_EQ(read[1], row.read);
        sound->release();
    }
}

TEST_F(SoundSampleDataTest, ACopyPastTheEndWrapsToTheStartAndAnOversizedOneIsCut)
{
    FMOD::Sound* sound = MakeSound(FMOD_SOUND_FORMAT_PCM16, 2);
    const SoundSampleDataTarget target{sound, false, "stereo", 0};
    // 100 frames at 550: frames 550-599, then 0-49.
    std::vector<float> ramp(200);
    // Starting at 1 keeps every written value apart from silence. A step of 1/1024 is 32 steps of
    // PCM16, so the values survive the round trip exactly.
    for (size_t index = 0; index < ramp.size(); ++index)
        ramp[index] = static_cast<float>(index + 1) / 1024.0f;
    ASSERT_TRUE(SetSoundSampleData(target, ramp.data(), 100, 550));
    std::vector<float> all(kSampleFrames * 2, -1.0f);
    ASSERT_TRUE(GetSoundSampleData(target, all.data(), kSampleFrames, 0));
    for (size_t frame = 0; frame < kSampleFrames; ++frame)
    {
        // Maps a frame back to its place in the ramp: 550 gives 0, 599 gives 49, 0 gives 50 and 49
        // gives 99. SIZE_MAX marks the frames from 50 to 549, which must have stayed silent.
        const size_t written = frame >= 550 ? frame - 550 : (frame < 50 ? frame + 50 : SIZE_MAX);
        for (size_t channel = 0; channel < 2; ++channel)
        {
            const float expected = written == SIZE_MAX ? 0.0f : ramp[written * 2 + channel];
            ASSERT_EQ(all[frame * 2 + channel], expected) << frame << " " << channel;
        }
    }
    // 1000 frames into 600: 600 written, and a warning for the 400 discarded.
    std::vector<float> many(2000, 0.125f);
    LogCapture log;
    // A cut copy still counts as done: the call returns true and the warning is the only sign that
    // data was dropped.
    ASSERT_TRUE(SetSoundSampleData(target, many.data(), 1000, 0));
    EXPECT_TRUE(log.Contains("Data too long to fit the audioclip: stereo. 400 sample(s) discarded"));
    std::vector<float> back(2000, -1.0f);
    ASSERT_TRUE(GetSoundSampleData(target, back.data(), 1000, 0));
    EXPECT_TRUE(log.Contains("Data longer than the AudioClip: stereo. 600 sample(s) copied"));
    EXPECT_EQ(back[1199], 0.125f);
    // 600 stereo frames fill the floats 0 to 1199. The next one still has its starting value, so
    // the read does not touch the rest of the buffer.
    EXPECT_EQ(back[1200], -1.0f);
    sound->release();
}

TEST_F(SoundSampleDataTest, RefusedCopiesSayWhyAndLeaveTheSoundAlone)
{
    const float one = 0.5f;
    // No copy in this test could produce 3.0, so finding it unchanged shows that a refused read
    // wrote nothing.
    float read = 3.0f;
    struct Row
    {
        const char* name;
        FMOD_SOUND_FORMAT format;
        FMOD_MODE mode;
        bool instancePerChannel;
        unsigned int offset;
        bool write;
        const char* message;
    };
    // The two offset rows mark a limit that differs from wrapping: a copy may run past the end,
    // but it must start inside the sound. Frame 599 is the last valid start, so 600 is already
    // refused.
    const Row rows[] = {
        {"set on a stream", FMOD_SOUND_FORMAT_PCM16, FMOD_CREATESTREAM, false, 0, true,
            "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
            "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load "
            "type to DecompressOnLoad on the AudioClip will allow modification of the data."},
        {"get from a stream", FMOD_SOUND_FORMAT_PCM16, FMOD_CREATESTREAM, false, 0, false,
            "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
            "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load "
            "type to DecompressOnLoad on the AudioClip will allow modification of the data."},
        {"set on a shared sample", FMOD_SOUND_FORMAT_PCM16, FMOD_CREATESAMPLE, true, 0, true,
            "Cannot set data on shared sample"},
        {"set on PCM32", FMOD_SOUND_FORMAT_PCM32, FMOD_CREATESAMPLE, false, 0, true,
            "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
            "this."},
        {"get from PCM32", FMOD_SOUND_FORMAT_PCM32, FMOD_CREATESAMPLE, false, 0, false,
            "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
            "this."},
        {"set at the end", FMOD_SOUND_FORMAT_PCM16, FMOD_CREATESAMPLE, false, kSampleFrames, true,
            "Cannot set data: sample offset 600 is at or past the end of the AudioClip named (600 samples)"},
        {"get past the end", FMOD_SOUND_FORMAT_PCM16, FMOD_CREATESAMPLE, false, 5000, false,
            "Cannot get data: sample offset 5000 is at or past the end of the AudioClip named (600 samples)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FMOD::Sound* sound = MakeSound(row.format, 1, row.mode);
        const SoundSampleDataTarget target{sound, row.instancePerChannel, "named", 41};
        // Created after the sound, so the single entry expected below can only come from the copy
        // itself.
        LogCapture log;
        const bool done = row.write ? SetSoundSampleData(target, &one, 1, row.offset)
                                    : GetSoundSampleData(target, &read, 1, row.offset);
        EXPECT_FALSE(done);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        // This has to be an ASSERT, because the next lines read entries[0] and would run past an
        // empty list.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, row.message);
        EXPECT_EQ(entries[0].type, kLogTypeError);
        EXPECT_EQ(entries[0].instanceID, 41);
        EXPECT_EQ(read, 3.0f);
        // Limited to the rows whose samples are in memory and 2 bytes wide, as StoredBytes is told
        // here. It covers the shared and the offset refusals, where the sound must still be
        // silent.
        if (row.mode == FMOD_CREATESAMPLE && row.format == FMOD_SOUND_FORMAT_PCM16)
        {
            EXPECT_EQ(StoredBytes(sound, 0, 2), std::string("\0\0", 2));
        }
        sound->release();
    }
    // Without a sound there is nothing to say.
    LogCapture log;
    // A default target has no sound, so the call returns false without logging, unlike the
    // refusals above.
    EXPECT_FALSE(SetSoundSampleData(SoundSampleDataTarget{}, &one, 1, 0));
    EXPECT_TRUE(log.Entries().empty());
}
