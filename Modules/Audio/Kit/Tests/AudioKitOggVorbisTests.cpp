// Ogg Vorbis sounds through the kit: a stream written by the fixtures' encoder plays, as a sample
// and as a stream, exactly what vorbisfile decodes from the same bytes, from its start clock on;
// damaged streams are refused.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <cmath>
#include <vector>

#include "Tests/MediaFixtures/OggVorbisWriter.h"
#include "Tests/MediaFixtures/TwoToneClip.h"

namespace
{
constexpr size_t kOggStereo = 2;
} // namespace

TEST_F(AudioKitTest, AnOggVorbisSoundPlaysWhatVorbisfileDecodesFromItsStartClock)
{
    const std::string ogg = WriteOggVorbis(1, 48000, MakeTwoToneSecond());
    ASSERT_FALSE(ogg.empty());
    const std::string path = ScratchPath("tones.ogg");
    WriteFileSoundBytes(path, ogg);
    int channels = 0;
    int rate = 0;
    const std::vector<float> reference = DecodeOggVorbisFile(path, channels, rate);
    ASSERT_EQ(channels, 1);
    ASSERT_EQ(rate, 48000);
    ASSERT_EQ(reference.size(), 48000u);
    for (const FMOD_MODE kind : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
    {
        SCOPED_TRACE(kind == FMOD_CREATESAMPLE ? "sample" : "stream");
        const std::string file = ScratchPath(kind == FMOD_CREATESAMPLE ? "sample.wav" : "stream.wav");
        StartWavSystem(file);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound(path.c_str(), kind, nullptr, &sound), FMOD_OK);
        unsigned int length = 0;
        int type = 0;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        int soundChannels = 0;
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        sound->getFormat(&type, &format, &soundChannels, nullptr);
        EXPECT_EQ(length, 48000u);
        EXPECT_EQ(type, 14);
        EXPECT_EQ(format, kind == FMOD_CREATESAMPLE ? FMOD_SOUND_FORMAT_PCMFLOAT : FMOD_SOUND_FORMAT_VORBIS);
        EXPECT_EQ(soundChannels, 1);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        const unsigned int start = 1000;
        channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, start);
        channel->setPaused(false);
        const std::vector<float> samples = RenderBlocks(file, 49);
        m_System->release();
        m_System = nullptr;
        ASSERT_EQ(samples.size(), 49u * 1024 * kOggStereo);
        for (unsigned int frame = 0; frame < start; ++frame)
            ASSERT_EQ(samples[frame * kOggStereo], 0.0f) << frame;
        for (size_t frame = 0; frame < reference.size(); ++frame)
        {
            ASSERT_NEAR(samples[(start + frame) * kOggStereo], reference[frame] * kAudioKitCentreGain, 1e-6) << frame;
            ASSERT_NEAR(samples[(start + frame) * kOggStereo + 1], reference[frame] * kAudioKitCentreGain, 1e-6) << frame;
        }
        EXPECT_EQ(samples[(start + reference.size()) * kOggStereo], 0.0f);
    }
}

TEST_F(AudioKitTest, ADamagedOggStreamIsRefusedWithAKitResult)
{
    const std::string ogg = WriteOggVorbis(2, 44100, std::vector<float>(2 * 4410, 0.1f));
    ASSERT_GT(ogg.size(), 200u);
    StartWavSystem(ScratchPath("out.wav"));
    struct Row
    {
        const char* what;
        std::string bytes;
    };
    std::string flipped = ogg;
    // Inside the identification header: the stream is an Ogg page but not a Vorbis stream.
    flipped[30] = static_cast<char>(flipped[30] ^ 0x5A);
    const Row rows[] = {
        {"only the first page's header", ogg.substr(0, 27)},
        {"the headers alone", ogg.substr(0, 120)},
        {"a damaged identification header", flipped},
        {"the magic and nothing", std::string("OggS")},
    };
    for (const Row& row : rows)
    {
        const std::string path = ScratchPath("bad.ogg");
        WriteFileSoundBytes(path, row.bytes);
        for (const FMOD_MODE kind : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
        {
            FMOD::Sound* sound = nullptr;
            const FMOD_RESULT result = m_System->createSound(path.c_str(), kind, nullptr, &sound);
            EXPECT_TRUE(result == FMOD_ERR_FORMAT || result == FMOD_ERR_FILE_BAD) << row.what << " " << result;
        }
    }
    // A bank was promised: the content is refused as another format, for the caller to try again.
    const std::string path = ScratchPath("good.ogg");
    WriteFileSoundBytes(path, ogg);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = 8;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound(path.c_str(), FMOD_CREATESAMPLE, &info, &sound), FMOD_ERR_FORMAT);
    info.suggestedsoundtype = 0;
    EXPECT_EQ(m_System->createSound(path.c_str(), FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
}

// A long stream is not decoded when it opens: the kit holds only its blocks ahead, whatever the
// stream's length, and a seek while it plays lands on the frame vorbisfile decodes there.
TEST_F(AudioKitTest, ALongOggStreamHoldsOnlyItsBlocksAheadAndSeeksExactly)
{
    const int rate = 48000;
    std::vector<float> tone(static_cast<size_t>(rate) * 10);
    for (size_t frame = 0; frame < tone.size(); ++frame)
        tone[frame] = 0.4f * std::sin(static_cast<float>(frame) * 0.0576f) * (frame % 48000 < 24000 ? 1.0f : 0.5f);
    const std::string path = ScratchPath("long.ogg");
    WriteFileSoundBytes(path, WriteOggVorbis(1, rate, tone));
    int channels = 0;
    int decodedRate = 0;
    const std::vector<float> reference = DecodeOggVorbisFile(path, channels, decodedRate);
    ASSERT_EQ(reference.size(), tone.size());

    const std::string file = ScratchPath("long.wav");
    StartWavSystem(file);
    ASSERT_EQ(m_System->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    const int64_t before = GetMemoryLabelLiveBytes(kMemFMOD);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(path.c_str(), FMOD_CREATESTREAM, nullptr, &sound), FMOD_OK);
    unsigned int length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(length, reference.size());
    // The 64000 bytes ahead, counted as 16-bit frames, are 32000 decoded floats; the frames a
    // channel reads and the sound's records come on top. The whole stream would be 1.9 MB.
    const int64_t bound = 32000 * 4 + 64 * 1024;
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemFMOD) - before, bound);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    for (int block = 0; block < 20; ++block)
        m_System->update();
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemFMOD) - before, bound);
    unsigned int used = 0;
    ASSERT_EQ(sound->getMemoryInfo(FMOD_MEMORY_SAMPLEDATA | FMOD_MEMORY_STREAM_DECODE, 0, &used, nullptr), FMOD_OK);
    EXPECT_LT(used, static_cast<unsigned int>(bound));
    // From a frame in the second half, which no block ahead holds yet.
    const unsigned int seekFrame = 300001;
    ASSERT_EQ(channel->setPosition(seekFrame, FMOD_TIMEUNIT_PCM), FMOD_OK);
    const std::vector<float> samples = RenderBlocks(file, 10);
    m_System->release();
    m_System = nullptr;
    ASSERT_EQ(samples.size(), 30u * 1024 * kOggStereo);
    for (size_t frame = 0; frame < 20u * 1024; ++frame)
        ASSERT_NEAR(samples[frame * kOggStereo], reference[frame] * kAudioKitCentreGain, 1e-6) << frame;
    for (size_t frame = 0; frame < 10u * 1024; ++frame)
    {
        ASSERT_NEAR(samples[(20u * 1024 + frame) * kOggStereo], reference[seekFrame + frame] * kAudioKitCentreGain, 1e-6)
            << frame;
    }
}

// A looping Ogg Vorbis stream goes back to its first frame at its end and plays the same frames
// again; its decoder is moved back, not opened anew.
TEST_F(AudioKitTest, ALoopingOggStreamPlaysItsFramesAgainFromTheFirst)
{
    std::vector<float> tone(30000);
    for (size_t frame = 0; frame < tone.size(); ++frame)
        tone[frame] = 0.5f * std::sin(static_cast<float>(frame) * 0.031f);
    const std::string path = ScratchPath("loop.ogg");
    WriteFileSoundBytes(path, WriteOggVorbis(1, 48000, tone));
    int channels = 0;
    int rate = 0;
    const std::vector<float> reference = DecodeOggVorbisFile(path, channels, rate);
    ASSERT_EQ(reference.size(), tone.size());
    const std::string file = ScratchPath("loop.wav");
    StartWavSystem(file);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(path.c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> samples = RenderBlocks(file, 70);
    m_System->release();
    m_System = nullptr;
    ASSERT_EQ(samples.size(), 70u * 1024 * kOggStereo);
    for (size_t frame = 0; frame < 70u * 1024; ++frame)
        ASSERT_NEAR(samples[frame * kOggStereo], reference[frame % reference.size()] * kAudioKitCentreGain, 1e-6) << frame;
}
