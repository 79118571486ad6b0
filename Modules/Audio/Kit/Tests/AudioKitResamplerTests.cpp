// The kit's resampler: a 44.1 kHz sound on a 48 kHz output is exactly the fixed-point linear
// interpolation its header writes down, from the start clock on, and as close to libsamplerate's
// best sinc converter on the same frames as linear interpolation can be.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <samplerate.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Kit/AudioKitResampler.h"

namespace
{
constexpr size_t kResampleStereo = 2;
constexpr unsigned int kSourceFrames = 44100;

std::vector<float> TwoTones44k()
{
    std::vector<float> frames(kSourceFrames);
    for (size_t frame = 0; frame < frames.size(); ++frame)
    {
        const double time = static_cast<double>(frame) / 44100.0;
        frames[frame] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * time) +
            0.25 * std::sin(2.0 * M_PI * 2500.0 * time));
    }
    return frames;
}

// The sound as a mono float WAV.
std::string FloatWav(const std::vector<float>& frames, uint32_t rate)
{
    std::string data(reinterpret_cast<const char*>(frames.data()), frames.size() * sizeof(float));
    return MakeFileSoundWav(3, 1, rate, 32, data, static_cast<uint32_t>(data.size()));
}
} // namespace

TEST_F(AudioKitTest, A44kSoundOn48kOutputIsTheFixedPointInterpolationAndNearTheBestSinc)
{
    const std::vector<float> source = TwoTones44k();
    const std::string path = ScratchPath("tones44.wav");
    WriteFileSoundBytes(path, FloatWav(source, 44100));
    const std::string file = ScratchPath("out48.wav");
    StartWavSystem(file);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(path.c_str(), FMOD_CREATESAMPLE, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    // Hard left: the left channel carries the sound at full scale.
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
    const unsigned int start = 777;
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, start);
    channel->setPaused(false);
    const std::vector<float> samples = RenderBlocks(file, 50);
    ASSERT_EQ(samples.size(), 50u * 1024 * kResampleStereo);

    // The header's formula, recomputed here.
    const uint64_t step = AudioKitResampleStep(44100.0f, 48000);
    ASSERT_EQ(step, static_cast<uint64_t>(std::llround(44100.0 / 48000.0 * 4294967296.0)));
    std::vector<float> expected;
    for (uint64_t n = 0;; ++n)
    {
        const uint64_t phase = n * step;
        const uint64_t i = phase >> 32;
        if (i >= kSourceFrames)
            break;
        const float f = static_cast<float>(phase & 0xFFFFFFFFull) * (1.0f / 4294967296.0f);
        const float a = source[i];
        const float b = i + 1 < kSourceFrames ? source[i + 1] : a;
        expected.push_back(f != 0.0f ? a + (b - a) * f : a);
    }
    ASSERT_GT(start + expected.size(), 0u);
    ASSERT_LT((start + expected.size()) * kResampleStereo, samples.size());
    for (unsigned int frame = 0; frame < start; ++frame)
        ASSERT_EQ(samples[frame * kResampleStereo], 0.0f) << frame;
    for (size_t n = 0; n < expected.size(); ++n)
        ASSERT_NEAR(samples[(start + n) * kResampleStereo], expected[n], 1e-6) << n;

    // libsamplerate's best converter on the same frames. Linear interpolation itself loses about
    // 1 % of a 2.5 kHz tone at 44.1 kHz and folds as much back as images, which puts the difference
    // near -46 dB; a frame's misplacement or a wrong ratio lands above -25 dB.
    std::vector<float> reference(expected.size() + 64);
    SRC_DATA data{};
    data.data_in = source.data();
    data.input_frames = static_cast<long>(source.size());
    data.data_out = reference.data();
    data.output_frames = static_cast<long>(reference.size());
    data.src_ratio = 48000.0 / 44100.0;
    ASSERT_EQ(src_simple(&data, SRC_SINC_BEST_QUALITY, 1), 0);
    // The converters differ at the edges, where the sinc sees silence around the sound.
    const size_t edge = 256;
    const size_t compared = std::min<size_t>(static_cast<size_t>(data.output_frames_gen), expected.size()) - edge;
    double error = 0.0;
    double power = 0.0;
    for (size_t n = edge; n < compared; ++n)
    {
        const double difference = static_cast<double>(samples[(start + n) * kResampleStereo]) - reference[n];
        error += difference * difference;
        power += static_cast<double>(reference[n]) * reference[n];
    }
    const double decibels = 10.0 * std::log10(error / power);
    EXPECT_LT(decibels, -44.0) << decibels;
}
