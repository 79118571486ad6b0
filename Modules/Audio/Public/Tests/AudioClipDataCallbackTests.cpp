// The kit's data callbacks of clips fed at run time: a movie clip's PCM read from its queue, and the
// four file callbacks over a download's data stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioClipStreamCallbacks.h"
#include "Modules/Audio/Public/Tests/MemoryMovieDataStream.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
std::vector<uint8_t> CountingBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<uint8_t>(index * 7 + 3);
    return bytes;
}

class AudioClipDataCallbackTest : public SoundManagerTest
{
protected:
    void TearDown() override
    {
        for (AudioClip* clip : m_Clips)
            DestroyObjectInstance(clip);
        m_Clips.clear();
        SoundManagerTest::TearDown();
    }

    AudioClip* MakeClip(bool legacy)
    {
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        clip->Reset();
        if (legacy)
            clip->EnsureLegacyData();
        m_Clips.push_back(clip);
        return clip;
    }

    /// A movie clip's kit sound (mono PCM16 at 48000 Hz) read through moviepcmread.
    SoundHandle MovieSound(SoundManager& sounds, AudioClip& clip)
    {
        FMOD_MODE mode = 0;
        FMOD_CREATESOUNDEXINFO info{};
        AudioManager::MakeMovieSoundRecord(&clip, 48000, 1, &AudioClip::moviepcmread, mode, info);
        SoundHandle handle;
        EXPECT_EQ(sounds.CreateSoundInternal(nullptr, mode, &info, handle, 0, &clip), FMOD_OK);
        return handle;
    }

    std::vector<AudioClip*> m_Clips;
};
} // namespace

TEST_F(AudioClipDataCallbackTest, AMovieReadTakesExactlyTheRequestedBytesOrNothing)
{
    SoundManager& sounds = Start();
    AudioClip* clip = MakeClip(true);
    SoundHandle handle = MovieSound(sounds, *clip);
    ASSERT_TRUE(handle.IsValid());
    FMOD::Sound* sound = handle->GetFMODSound();
    const std::vector<uint8_t> bytes = CountingBytes(4096);
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 4095));
    std::vector<uint8_t> out(4096, 0xEE);
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 4096), FMOD_ERR_NOTREADY);
    EXPECT_EQ(clip->GetQueuedByteCount(), 4095u);
    EXPECT_EQ(out[0], 0xEE);
    ASSERT_TRUE(clip->QueueAudioData(bytes.data() + 4095, 1));
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 4096), FMOD_OK);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(clip->GetQueuedByteCount(), 0u);
}

TEST_F(AudioClipDataCallbackTest, AMovieReadOfASoundThatNamesNoLegacyClipFails)
{
    SoundManager& sounds = Start();
    AudioClip* stored = MakeClip(false);
    SoundHandle storedSound = MovieSound(sounds, *stored);
    SoundTestClip other;
    SoundHandle otherSound;
    {
        FMOD_MODE mode = 0;
        FMOD_CREATESOUNDEXINFO info{};
        AudioManager::MakeMovieSoundRecord(nullptr, 48000, 1, &AudioClip::moviepcmread, mode, info);
        ASSERT_EQ(sounds.CreateSoundInternal(nullptr, mode, &info, otherSound, 0, &other), FMOD_OK);
    }
    uint8_t out[16] = {};
    LogCapture capture;
    EXPECT_EQ(AudioClip::moviepcmread(nullptr, out, 16), FMOD_ERR_FILE_NOTFOUND);
    // A sound whose user data is some other record, or names no clip asset.
    int32_t foreign = 7;
    otherSound->GetFMODSound()->setUserData(&foreign);
    EXPECT_EQ(AudioClip::moviepcmread(otherSound->GetFMODSound(), out, 16), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(capture.Entries().size(), 0u);
    EXPECT_EQ(AudioClip::moviepcmread(storedSound->GetFMODSound(), out, 16), FMOD_ERR_FILE_NOTFOUND);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Trying to call static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, "
                                            "void*, unsigned int) on non-legacy AudioClip!");
}

class AudioClipMovieOutputTest : public AudioClipDataCallbackTest
{
protected:
    void SetUp() override
    {
        AudioClipDataCallbackTest::SetUp();
        m_Wav = UseWavOutput("movie.wav");
    }
    std::string m_Wav;
};

TEST_F(AudioClipMovieOutputTest, AMovieClipSoundsSilentWhileItsQueueIsShortThenPlaysItsPCMInOrder)
{
    SoundManager& sounds = Start();
    AudioClip* clip = MakeClip(true);
    SoundHandle handle = MovieSound(sounds, *clip);
    manager->Update();
    const uint64_t start = manager->GetDSPClock();
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // The stream reads 4096 frames at a time: the first read finds the queue empty.
    manager->Update();
    std::vector<uint8_t> pcm(8192);
    for (size_t frame = 0; frame < 4096; ++frame)
    {
        const int16_t value = static_cast<int16_t>(frame * 8 + 4);
        memcpy(&pcm[frame * 2], &value, 2);
    }
    ASSERT_TRUE(clip->QueueAudioData(pcm.data(), static_cast<unsigned int>(pcm.size())));
    for (int block = 0; block < 9; ++block)
        manager->Update();
    EXPECT_EQ(clip->GetQueuedByteCount(), 0u);
    EXPECT_TRUE(channel.IsValid());
    channel->Stop();
    handle.Release();
    manager->CloseFMOD();
    const std::vector<float> samples = ReadAudioKitTestFloats(m_Wav, 44);
    ASSERT_GE(samples.size(), 2 * (start + 8192));
    for (size_t frame = 0; frame < start + 4096; ++frame)
        ASSERT_EQ(samples[2 * frame], 0.0f) << frame;
    for (size_t frame = 0; frame < 4096; ++frame)
        ASSERT_EQ(samples[2 * (start + 4096 + frame)], static_cast<float>(frame * 8 + 4) / 32768.0f * kAudioKitCentreGain)
            << frame;
}

TEST_F(AudioClipDataCallbackTest, TheStreamFileCallbacksAnswerTheKitsResults)
{
    MemoryMovieDataStream stream(CountingBytes(100));
    uint64_t size = 0;
    void* handle = nullptr;
    void* file = nullptr;
    EXPECT_EQ(AudioClipStreamOpen(nullptr, 0, &size, &handle, &file), FMOD_ERR_INVALID_PARAM);
    const char* name = reinterpret_cast<const char*>(static_cast<MovieDataStream*>(&stream));
    EXPECT_EQ(AudioClipStreamOpen(name, 0, &size, &handle, &file), FMOD_ERR_NOTREADY);
    stream.SetAvailable(10);
    ASSERT_EQ(AudioClipStreamOpen(name, 0, &size, &handle, &file), FMOD_OK);
    EXPECT_EQ(size, 100u);
    uint8_t buffer[64] = {};
    unsigned int read = 0;
    EXPECT_EQ(AudioClipStreamRead(handle, buffer, 4, &read, file), FMOD_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(buffer[3], CountingBytes(4)[3]);
    // A read reaching the end of what was received gives what there is.
    EXPECT_EQ(AudioClipStreamRead(handle, buffer, 10, &read, file), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(buffer[5], CountingBytes(10)[9]);
    struct SeekRow
    {
        unsigned int position;
        FMOD_RESULT result;
    };
    for (const SeekRow& row : {SeekRow{11, FMOD_ERR_FILE_COULDNOTSEEK}, SeekRow{10, FMOD_OK}, SeekRow{2, FMOD_OK}})
        EXPECT_EQ(AudioClipStreamSeek(handle, row.position, file), row.result) << row.position;
    stream.SetAvailable(100);
    EXPECT_EQ(AudioClipStreamSeek(handle, 101, file), FMOD_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(AudioClipStreamSeek(handle, 100, file), FMOD_OK);
    EXPECT_EQ(AudioClipStreamSeek(handle, 50, file), FMOD_OK);
    // A stream that starts again behind the reader is not ready for it.
    stream.SetAvailable(20);
    EXPECT_EQ(AudioClipStreamRead(handle, buffer, 4, &read, file), FMOD_ERR_NOTREADY);
    EXPECT_EQ(AudioClipStreamRead(nullptr, buffer, 4, &read, file), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClipStreamSeek(nullptr, 0, file), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClipStreamClose(nullptr, file), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClipStreamClose(handle, file), FMOD_OK);
}

namespace
{
class AudioClipDownloadTest : public AudioClipDataCallbackTest
{
protected:
    // The clip goes before the test's stream does: it holds a reference.
    void Destroy(AudioClip* clip)
    {
        m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), clip));
        DestroyObjectInstance(clip);
    }
};
} // namespace

TEST_F(AudioClipDownloadTest, TheURLDecidesTheTypeAndRefusesWhatCannotBePlayed)
{
    Start();
    MemoryMovieDataStream stream(CountingBytes(16));
    struct Row
    {
        const char* url;
        bool streamed;
        int32_t type;
        const char* error;
    };
    const Row rows[] = {
        {"http://host/music/a.mp3", false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/music/a.mp3", true, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/song.XM", false, 0, "Unable to determine the audio type from the URL (http://host/song.XM) . Please specify the type."},
        {"http://host/track.it", true, 0,
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://host/track.it", false, 0, nullptr},
        // A given type wins over the extension.
        {"http://host/song.XM", false, 20, nullptr},
        {"http://host.ogg/noextension", false, 0, "Unable to determine the audio type from the URL (http://host.ogg/noextension) . Please specify the type."},
    };
    for (const Row& row : rows)
    {
        AudioClip* clip = MakeClip(true);
        LogCapture capture;
        EXPECT_EQ(clip->InitStream(&stream, row.url, row.streamed, false, row.type), row.error == nullptr) << row.url;
        if (row.error != nullptr)
        {
            ASSERT_EQ(capture.Entries().size(), 1u) << row.url;
            EXPECT_EQ(capture.Entries()[0].message, row.error);
            EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
            EXPECT_EQ(stream.References(), 0) << row.url;
        }
        else
        {
            EXPECT_EQ(stream.References(), 1) << row.url;
        }
        Destroy(clip);
        EXPECT_EQ(stream.References(), 0) << row.url;
    }
}

TEST_F(AudioClipDownloadTest, AWholeDownloadBecomesReadyWhenItsLastByteArrivesAndReadsItsSamples)
{
    Start();
    const std::string wav = ConstantWav(3000, 4096);
    MemoryMovieDataStream stream(std::vector<uint8_t>(wav.begin(), wav.end()));
    stream.SetAvailable(static_cast<uint32_t>(wav.size() / 2));
    AudioClip* clip = MakeClip(true);
    ASSERT_TRUE(clip->InitStream(&stream, "http://host/sound.wav", false, false, 0));
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_FALSE(clip->GetSound().IsValid());
    stream.SetAvailable(static_cast<uint32_t>(wav.size()));
    ASSERT_TRUE(clip->IsReadyToPlay());
    ASSERT_TRUE(clip->GetSound().IsValid());
    EXPECT_EQ(clip->GetSampleCount(), 3000u);
    EXPECT_EQ(clip->GetFrequency(), 48000);
    std::vector<float> samples(3000, 0.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 3000, 0));
    EXPECT_EQ(samples, std::vector<float>(3000, 4096.0f / 32768.0f));
    Destroy(clip);
    EXPECT_EQ(stream.References(), 0);
}

TEST_F(AudioClipDownloadTest, AStreamedDownloadOpensOnceItsFirstBytesArrive)
{
    Start();
    const std::string wav = ConstantWav(48000, -8192);
    MemoryMovieDataStream stream(std::vector<uint8_t>(wav.begin(), wav.end()));
    AudioClip* clip = MakeClip(true);
    ASSERT_TRUE(clip->InitStream(&stream, "http://host/sound.wav", true, false, 0));
    // Nothing received: the kit's open is not ready yet, and the clip tries again when asked.
    EXPECT_FALSE(clip->IsReadyToPlay());
    stream.SetAvailable(4096);
    ASSERT_TRUE(clip->IsReadyToPlay());
    ASSERT_TRUE(clip->GetSound().IsValid());
    EXPECT_EQ(clip->GetSampleCount(), 48000u);
    SoundChannel channel = clip->CreateChannel(false, 0);
    EXPECT_TRUE(channel.IsValid());
    channel->Stop();
    Destroy(clip);
    EXPECT_EQ(stream.References(), 0);
}
