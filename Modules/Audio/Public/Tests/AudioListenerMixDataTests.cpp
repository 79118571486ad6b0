// What the listener's output and spectrum data read: the whole mix's newest samples, the same the
// offline output wrote, the channels the mix has, and an error with audio disabled.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/Tests/AudioManagerTestScope.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Plays a panned source through the mix, reads the newest block back through the listener's static
// calls, and compares it sample by sample with what the offline output rendered. The clock is
// taken right after the blocks are mixed and ties the two together. A second fixture, without a
// source, covers the calls while audio is disabled.
class AudioListenerMixDataTest : public AudioSourceTestScope
{
};

class AudioListenerDisabledMixDataTest : public AudioManagerTest
{
};

using MixDataResult = AudioListener::MixDataResult;
} // namespace

TEST_F(AudioListenerMixDataTest, OutputDataIsTheLastBlockTheMixWrote)
{
    // Starting from ones shows that the call really writes silence before anything plays.
    std::vector<float> data(1024, 1.0f);
    ASSERT_EQ(AudioListener::GetOutputData(data.data(), 1024, 0), MixDataResult::kFilled);
    EXPECT_EQ(data, std::vector<float>(1024, 0.0f));
    // Panned off centre so that the two channels differ; otherwise a read that ignored the channel
    // number would pass.
    m_Source->SetPanStereo(-0.5f);
    m_Source->Play(0.0);
    Blocks(3);
    const uint64_t clock = manager->GetDSPClock();
    std::vector<float> left(1024);
    std::vector<float> right(1024);
    ASSERT_EQ(AudioListener::GetOutputData(left.data(), 1024, 0), MixDataResult::kFilled);
    ASSERT_EQ(AudioListener::GetOutputData(right.data(), 1024, 1), MixDataResult::kFilled);
    EXPECT_NE(left[0], right[0]);
    std::vector<float> spectrum(512);
    EXPECT_EQ(AudioListener::GetSpectrumData(spectrum.data(), 512, 1, 3), MixDataResult::kFilled);
    EXPECT_GT(spectrum[0], 0.0f);

    struct Refusal
    {
        int count;
        int channel;
        MixDataResult result;
    };
    // Channels 0 and 1 were filled above, so 2 and -1 lie just outside the range. The buffer holds
    // all 16385 samples, so the last refusal is about the count itself.
    for (const Refusal& refusal : {Refusal{16, 2, MixDataResult::kInvalidChannel}, Refusal{16, -1, MixDataResult::kInvalidChannel},
             Refusal{16385, 0, MixDataResult::kNotFilled}})
    {
        std::vector<float> unused(16385);
        EXPECT_EQ(AudioListener::GetOutputData(unused.data(), refusal.count, refusal.channel), refusal.result)
            << refusal.count << " " << refusal.channel;
    }
    EXPECT_EQ(AudioListener::GetSpectrumData(spectrum.data(), 100, 0, 0), MixDataResult::kNotFilled);
    EXPECT_EQ(AudioListener::GetSpectrumData(spectrum.data(), 512, 0, 9), MixDataResult::kNotFilled);

    const std::vector<float> written = Rendered();
    ASSERT_GE(written.size(), clock);
    // The block ends at the clock: with a clock of 4096, left[0] is compared with written[3072]
    // and left[1023] with written[4095].
    for (size_t index = 0; index < 1024; ++index)
        ASSERT_EQ(left[index], written[clock - 1024 + index]) << index;
}

TEST_F(AudioListenerDisabledMixDataTest, WithAudioDisabledEachCallLogsItsError)
{
    manager->SetDisableAudio(true);
    manager->ApplyLoadedState(0);
    LogCapture capture;
    float data[64] = {};
    EXPECT_EQ(AudioListener::GetOutputData(data, 64, 0), MixDataResult::kAudioDisabled);
    EXPECT_EQ(AudioListener::GetSpectrumData(data, 64, 0, 0), MixDataResult::kAudioDisabled);
    EXPECT_TRUE(capture.Contains(
        "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings."));
    EXPECT_TRUE(capture.Contains(
        "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings."));
}
