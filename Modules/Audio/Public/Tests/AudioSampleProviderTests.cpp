// A source's sample providers on the offline output: a 6-channel ring fed block by block plays
// frame for frame across the ring's wrap with its channels in place; an empty ring is silence;
// frames to skip beyond what is buffered drop it all and keep the rest; the refusals; the last
// provider's removal takes the source off the manager's lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"

namespace
{
constexpr int kProviderChannels = 6;

// Frame n of the test writer: channel 0 counts up, channel 1 down, the others hold a marker that
// would show in the output if a frame were read from the wrong place.
std::vector<float> ProviderFrames(uint64_t first, size_t count)
{
    std::vector<float> frames(count * kProviderChannels, 7.0f);
    for (size_t frame = 0; frame < count; ++frame)
    {
        const float value = static_cast<float>(first + frame + 1) / 1e5f;
        frames[frame * kProviderChannels] = value;
        frames[frame * kProviderChannels + 1] = -value;
    }
    return frames;
}

class AudioSampleProviderTest : public AudioSourceTestScope
{
};
} // namespace

TEST_F(AudioSampleProviderTest, ASixChannelRingPlaysFrameForFrameAcrossItsWrap)
{
    AudioSampleProvider* provider = m_Source->AddSampleProvider(kProviderChannels, 48000);
    ASSERT_NE(provider, nullptr);
    EXPECT_TRUE(manager->HasAudioSource(*m_Source));
    // The ring holds 2^21 bytes, 87381 frames and a 8-byte tail both sides step over.
    ASSERT_EQ(provider->buffer->GetCapacity(), 2097152u);
    // Nothing written yet: silence, never old data.
    Blocks(2);
    const uint64_t feedFrom = manager->GetDSPClock();
    uint64_t written = 0;
    const int blocks = 100;
    for (int block = 0; block < blocks; ++block)
    {
        const std::vector<float> frames = ProviderFrames(written, 1024);
        ASSERT_EQ(provider->buffer->Write(frames.data(), 1024), 1024u);
        written += 1024;
        Blocks(1);
    }
    m_Source->RemoveSampleProvider(provider);
    EXPECT_EQ(m_Source->GetSampleProviderCount(), 0u);
    EXPECT_FALSE(manager->HasAudioSource(*m_Source));
    const std::string wav = m_Wav;
    Rendered();
    const std::vector<float> stereo = ReadAudioKitTestFloats(wav, 44);
    ASSERT_GE(stereo.size(), 2 * (feedFrom + written));
    for (size_t index = 0; index < 2 * feedFrom; ++index)
        ASSERT_EQ(stereo[index], 0.0f) << index;
    // The first fed frame sounds where the stream first reads after the feed began.
    size_t onset = feedFrom;
    while (onset < stereo.size() / 2 && stereo[2 * onset] == 0.0f)
        ++onset;
    ASSERT_LT(onset, feedFrom + 2048);
    const float gain = stereo[2 * onset] * 1e5f;
    ASSERT_GT(gain, 0.0f);
    for (size_t frame = 0; frame + onset < feedFrom + written - 2048; ++frame)
    {
        const double expected = gain * static_cast<double>(frame + 1) / 1e5;
        ASSERT_NEAR(stereo[2 * (onset + frame)], expected, 2e-6) << frame;
        ASSERT_NEAR(stereo[2 * (onset + frame) + 1], -expected, 2e-6) << frame;
    }
}

TEST_F(AudioSampleProviderTest, FramesToSkipBeyondWhatIsBufferedDropItAllAndKeepTheRest)
{
    AudioSampleProvider* provider = m_Source->AddSampleProvider(kProviderChannels, 48000);
    ASSERT_NE(provider, nullptr);
    // The dry group keeps its output from the first ask on.
    std::vector<float> output(4096);
    ASSERT_TRUE(m_Source->GetOutputData(output.data(), 16, 0));
    std::vector<float> frames = ProviderFrames(0, 500);
    ASSERT_EQ(provider->buffer->Write(frames.data(), 500), 500u);
    provider->framesToSkip.store(800);
    Blocks(2);
    EXPECT_EQ(provider->framesToSkip.load(), 300u);
    EXPECT_EQ(provider->buffer->GetAvailableBytes(), 0u);
    frames = ProviderFrames(1000, 1000);
    ASSERT_EQ(provider->buffer->Write(frames.data(), 1000), 1000u);
    Blocks(2);
    EXPECT_EQ(provider->framesToSkip.load(), 0u);
    ASSERT_TRUE(m_Source->GetOutputData(output.data(), 4096, 0));
    // The first frame heard is the 301st of the second batch.
    float first = 0.0f;
    for (const float sample : output)
    {
        if (sample != 0.0f)
        {
            first = sample;
            break;
        }
    }
    const float last = *std::max_element(output.begin(), output.end());
    EXPECT_NEAR(last / first, 2000.0 / 1301.0, 1e-4);
    m_Source->RemoveSampleProvider(provider);
}

TEST_F(AudioSampleProviderTest, LayoutsTheRingCannotHoldAndDisabledAudioGetNoProvider)
{
    struct Layout
    {
        int channels;
        int rate;
    };
    for (const Layout& layout : {Layout{0, 48000}, Layout{9, 48000}, Layout{-1, 48000}, Layout{2, 7999}, Layout{2, 192001}, Layout{2, 0}})
        EXPECT_EQ(m_Source->AddSampleProvider(layout.channels, layout.rate), nullptr) << layout.channels << " " << layout.rate;
    EXPECT_EQ(m_Source->GetSampleProviderCount(), 0u);
    for (const Layout& layout : {Layout{1, 8000}, Layout{8, 192000}})
    {
        AudioSampleProvider* provider = m_Source->AddSampleProvider(layout.channels, layout.rate);
        ASSERT_NE(provider, nullptr) << layout.channels << " " << layout.rate;
        m_Source->RemoveSampleProvider(provider);
    }
    manager->SetDisableAudio(true);
    EXPECT_EQ(m_Source->AddSampleProvider(2, 48000), nullptr);
    manager->SetDisableAudio(false);
}

TEST_F(AudioSampleProviderTest, DestroyingTheSourceDetachesItsProvidersForTheirOwnersToFree)
{
    AudioSampleProvider* provider = m_Source->AddSampleProvider(2, 44100);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->buffer->GetCapacity(), 524288u);
    Blocks(1);
    DestroyObject(m_GameObject);
    m_GameObject = nullptr;
    EXPECT_TRUE(provider->detached.load());
    EXPECT_EQ(provider->dsp, nullptr);
    AudioSampleProvider::Free(provider);
}

// A disabled source keeps its providers (their owners go on writing) and is silent; enabled again
// it plays them through its new groups.
TEST_F(AudioSampleProviderTest, ASourceOutOfItsManagersKeepsItsProvidersSilentAndTakesThemBack)
{
    AudioSampleProvider* provider = m_Source->AddSampleProvider(1, 48000);
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(m_Source->IsAddedToManager());
    const std::vector<float> level(16384, 0.5f);
    ASSERT_EQ(provider->buffer->Write(level.data(), 4096), 4096u);
    Blocks(3);
    const uint64_t offFrom = manager->GetDSPClock();
    m_Source->SetEnabled(false);
    EXPECT_FALSE(provider->detached.load());
    EXPECT_NE(provider->dsp, nullptr);
    EXPECT_EQ(m_Source->GetSampleProviderCount(), 1u);
    EXPECT_FALSE(manager->HasAudioSource(*m_Source));
    EXPECT_EQ(m_Source->GetDryGroup(), nullptr);
    ASSERT_EQ(provider->buffer->Write(level.data(), 8192), 8192u);
    Blocks(4);
    const uint64_t onFrom = manager->GetDSPClock();
    m_Source->SetEnabled(true);
    EXPECT_TRUE(manager->HasAudioSource(*m_Source));
    ASSERT_NE(m_Source->GetDryGroup(), nullptr);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(provider->channel.GetInstance()->GetFMODChannel()->getChannelGroup(&group), FMOD_OK);
    EXPECT_EQ(group, m_Source->GetDryGroup());
    Blocks(4);
    const uint64_t end = manager->GetDSPClock();
    m_Source->RemoveSampleProvider(provider);
    const std::vector<float> left = Rendered();
    ASSERT_GE(left.size(), end);
    auto sounds = [&](uint64_t from, uint64_t to) {
        for (uint64_t frame = from; frame < to; ++frame)
        {
            if (left[frame] != 0.0f)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(sounds(0, offFrom));
    // One block may already be mixed when the source goes.
    EXPECT_FALSE(sounds(offFrom + 1024, onFrom));
    EXPECT_TRUE(sounds(onFrom, end));
}
