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
