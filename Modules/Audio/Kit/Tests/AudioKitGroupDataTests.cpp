// What a channel group answers for its recent output: the samples themselves against what the
// offline output wrote, and their spectrum against a direct DFT worked out here for every window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

namespace
{
// The windows by their textbook formulas, t = j / (N - 1).
double GroupDataWindow(int window, int j, int length)
{
    // Both ends count, so t reaches exactly 1 at j = length - 1 and the window is symmetric. The
    // length must be at least 2, or the division is by zero.
    const double t = static_cast<double>(j) / (length - 1);
    const double c1 = std::cos(2.0 * M_PI * t);
    const double c2 = std::cos(4.0 * M_PI * t);
    const double c3 = std::cos(6.0 * M_PI * t);
    // The shapes stand in the order of the window numbers the spectrum test casts to
    // FMOD_DSP_FFT_WINDOW, 0 to 5. The index is not checked, so a larger one would read past the
    // row.
    const double rows[6] = {1.0, 1.0 - std::fabs(2.0 * t - 1.0), 0.54 - 0.46 * c1, 0.5 - 0.5 * c1, 0.42 - 0.5 * c1 + 0.08 * c2,
        0.35875 - 0.48829 * c1 + 0.14128 * c2 - 0.01168 * c3};
    return rows[window];
}

class AudioKitGroupDataTest : public AudioKitTest
{
protected:
    // A 1 kHz sine at the centre of the mix, 20 blocks of 1024 frames in.
    void PlaySine(const std::string& file)
    {
        StartWavSystem(file, 1024);
        m_Sine.frequency = 1000.0;
        FMOD_CREATESOUNDEXINFO info = m_Sine.Info(48000);
        ASSERT_EQ(m_System->createStream("sine", FMOD_OPENUSER, &info, &m_Sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, m_Sound, false, &channel), FMOD_OK);
        ASSERT_EQ(m_System->getMasterChannelGroup(&m_Master), FMOD_OK);
    }

    void TearDown() override
    {
        // Null when the stream was never made, or when the test closed the system, which already
        // freed the sound; a second release would reach a dead object.
        if (m_Sound != nullptr)
            m_Sound->release();
        AudioKitTest::TearDown();
    }

    AudioKitTestSine m_Sine;
    FMOD::Sound* m_Sound = nullptr;
    FMOD::ChannelGroup* m_Master = nullptr;
};
} // namespace

TEST_F(AudioKitGroupDataTest, WaveDataIsTheNewestOutputOfTheChannelAskedFor)
{
    const std::string file = ScratchPath("wave.wav");
    PlaySine(file);
    // Before the mixer has run, and the first time asked: zeros.
    std::vector<float> first(2048, 1.0f);
    // The buffer starts as ones, so the zeros compared below must have been written by this call.
    ASSERT_EQ(m_Master->getWaveData(first.data(), 2048, 0), FMOD_OK);
    EXPECT_EQ(first, std::vector<float>(2048, 0.0f));
    const int blocks = 20;
    for (int block = 0; block < blocks; ++block)
        m_System->update();
    // 16384 is the longest request accepted, as the refusal of 16385 below shows. Twenty blocks
    // give 20480 frames, so the whole request is filled with mixed output.
    std::vector<float> channels[2] = {std::vector<float>(16384), std::vector<float>(16384)};
    ASSERT_EQ(m_Master->getWaveData(channels[0].data(), 16384, 0), FMOD_OK);
    ASSERT_EQ(m_Master->getWaveData(channels[1].data(), 16384, 1), FMOD_OK);
    std::vector<float> lastBlock(1024);
    // A shorter request must end at the same newest frame, not begin where the long one began.
    ASSERT_EQ(m_Master->getWaveData(lastBlock.data(), 1024, 1), FMOD_OK);
    float unused[4];
    EXPECT_EQ(m_Master->getWaveData(unused, 16385, 0), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_Master->getWaveData(unused, 4, 2), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_Master->getWaveData(unused, 4, -1), FMOD_ERR_INVALID_PARAM);
    // Closing frees the sound with the system's other objects.
    m_System->close();
    m_Sound = nullptr;
    const std::vector<float> written = ReadAudioKitTestFloats(file, 44);
    ASSERT_EQ(written.size(), static_cast<size_t>(2 * 1024 * blocks));
    const size_t frames = written.size() / 2;
    for (size_t index = 0; index < 16384; ++index)
    {
        // The file interleaves left and right. Index 0 is frame 20480 - 16384 = 4096, so it is
        // compared with written[8192] on the left and written[8193] on the right.
        ASSERT_EQ(channels[0][index], written[2 * (frames - 16384 + index)]) << index;
        ASSERT_EQ(channels[1][index], written[2 * (frames - 16384 + index) + 1]) << index;
    }
    for (size_t index = 0; index < 1024; ++index)
        ASSERT_EQ(lastBlock[index], written[2 * (frames - 1024 + index) + 1]) << index;
}

TEST_F(AudioKitGroupDataTest, TheSpectrumIsTheNormalisedMagnitudeOfTheWindowedNewestSamples)
{
    PlaySine(ScratchPath("spectrum.wav"));
    std::vector<float> arm(64);
    // Asked before a block is mixed, as in the waveform test. The values are dropped and just the
    // result is checked.
    ASSERT_EQ(m_Master->getSpectrum(arm.data(), 64, 0, FMOD_DSP_FFT_WINDOW_RECT), FMOD_OK);
    for (int block = 0; block < 4; ++block)
        m_System->update();
    const int values = 512;
    // A spectrum of n values covers 2n samples, so 512 values need the newest 1024.
    const int length = 2 * values;
    std::vector<float> samples(length);
    // No update follows, so the samples taken here are the same ones each spectrum in the loop is
    // computed from.
    ASSERT_EQ(m_Master->getWaveData(samples.data(), length, 0), FMOD_OK);
    for (int window = 0; window <= 5; ++window)
    {
        SCOPED_TRACE(window);
        std::vector<float> spectrum(values);
        ASSERT_EQ(m_Master->getSpectrum(spectrum.data(), values, 0, static_cast<FMOD_DSP_FFT_WINDOW>(window)), FMOD_OK);
        // Dividing by the window's sum takes out its own gain, 1024 for the rectangular one. The
        // factor 2 below adds the mirrored negative frequency, so a sine reads near its amplitude
        // whatever the window.
        double windowSum = 0.0;
        for (int j = 0; j < length; ++j)
            windowSum += GroupDataWindow(window, j, length);
        for (int k = 0; k < values; ++k)
        {
            double re = 0.0;
            double im = 0.0;
            for (int j = 0; j < length; ++j)
            {
                const double x = GroupDataWindow(window, j, length) * samples[j];
                re += x * std::cos(2.0 * M_PI * j * k / length);
                im -= x * std::sin(2.0 * M_PI * j * k / length);
            }
            ASSERT_NEAR(spectrum[k], 2.0 * std::hypot(re, im) / windowSum, 1e-5) << k;
        }
        // 1 kHz over bins of 48000 / 1024 Hz.
        EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 21);
    }
    float unused[8192];
    // One count is too small, one is no power of two and one is too large. The last exceeds the
    // array too, so it must be refused before anything is written.
    for (const int count : {32, 100, 16384})
        EXPECT_EQ(m_Master->getSpectrum(unused, count, 0, FMOD_DSP_FFT_WINDOW_HANNING), FMOD_ERR_INVALID_PARAM) << count;
    EXPECT_EQ(m_Master->getSpectrum(unused, 64, 0, static_cast<FMOD_DSP_FFT_WINDOW>(6)), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_Master->getSpectrum(unused, 64, 2, FMOD_DSP_FFT_WINDOW_HANNING), FMOD_ERR_INVALID_PARAM);
}
