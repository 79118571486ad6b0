// The video playback's audio-source services over real audio sources on the offline output: which
// sources exist and are active, a provider whose video-side ring the source's generator plays frame
// for frame, a seek's skip, the refused layouts, and the provider's two ways back (given back while
// its source lists it, released once a destroyed source let it go), with "Video" and "Audio" back
// where they were.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Modules/AudioVideo/AudioVideoSources.h"
#include "Runtime/Video/Playback/VideoAudioSourceServices.h"

namespace
{
class AudioVideoSourcesTest : public AudioSourceTestScope
{
protected:
    void SetUp() override
    {
        m_VideoBytes = GetMemoryLabelLiveBytes(kMemVideo);
        AudioSourceTestScope::SetUp();
        InstallAudioVideoSources(true);
        m_Services = GetVideoAudioSourceServices();
        ASSERT_NE(m_Services, nullptr);
    }
    void TearDown() override
    {
        InstallAudioVideoSources(false);
        AudioSourceTestScope::TearDown();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemVideo), m_VideoBytes);
    }
    int32_t SourceID() const { return m_Source->GetInstanceID(); }

    VideoAudioSourceServices* m_Services = nullptr;
    int64_t m_VideoBytes = 0;
};

// Frame n of mono test audio: a ramp, so a frame out of place shows.
std::vector<float> Ramp(uint32_t first, uint32_t count)
{
    std::vector<float> frames(count);
    for (uint32_t frame = 0; frame < count; ++frame)
        frames[frame] = static_cast<float>(first + frame + 1) / 1e5f;
    return frames;
}
} // namespace

TEST_F(AudioVideoSourcesTest, SourcesAreFoundByInstanceIDAndActiveOnlyWhenEnabledInAnActiveObject)
{
    EXPECT_TRUE(m_Services->SourceExists(SourceID()));
    EXPECT_TRUE(m_Services->IsSourceActive(SourceID()));
    // Neither an ID of nothing nor an object of another class is a source.
    EXPECT_FALSE(m_Services->SourceExists(0));
    EXPECT_FALSE(m_Services->SourceExists(m_Clip->GetInstanceID()));
    EXPECT_FALSE(m_Services->IsSourceActive(m_Clip->GetInstanceID()));
    m_Source->SetEnabled(false);
    EXPECT_TRUE(m_Services->SourceExists(SourceID()));
    EXPECT_FALSE(m_Services->IsSourceActive(SourceID()));
    m_Source->SetEnabled(true);
    m_GameObject->SetActive(false);
    EXPECT_FALSE(m_Services->IsSourceActive(SourceID()));
    m_GameObject->SetActive(true);
    EXPECT_TRUE(m_Services->IsSourceActive(SourceID()));
}

TEST_F(AudioVideoSourcesTest, WhatThePlaybackWritesIntoTheRingPlaysFrameForFrameAfterTheSkippedFrames)
{
    VideoAudioSampleProvider* provider = m_Services->AddSampleProvider(SourceID(), 1, 48000);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(m_Source->GetSampleProviderCount(), 1u);
    EXPECT_TRUE(manager->HasAudioSource(*m_Source));
    // The source's own ring's size for the layout: 2^18 bytes for mono at 48 kHz.
    EXPECT_EQ(provider->ring.capacity, 262144u);
    EXPECT_EQ(provider->channelCount, 1);
    EXPECT_EQ(provider->sampleRate, 48000);
    Blocks(2);
    // A seek drops the 300 frames buffered before it; the 700 after them play.
    const std::vector<float> stale(300, 0.9f);
    ASSERT_EQ(WriteVideoAudioSamples(provider->ring, stale.data(), 300, 1), 300u);
    SkipWrittenVideoAudio(provider->ring);
    const uint64_t feedFrom = manager->GetDSPClock();
    uint32_t written = 0;
    for (int block = 0; block < 40; ++block)
    {
        const std::vector<float> frames = Ramp(written, 1024);
        ASSERT_EQ(WriteVideoAudioSamples(provider->ring, frames.data(), 1024, 1), 1024u);
        written += 1024;
        Blocks(1);
    }
    EXPECT_EQ(provider->ring.skipThrough.load(), 0u);
    m_Services->RemoveSampleProvider(SourceID(), provider);
    EXPECT_EQ(m_Source->GetSampleProviderCount(), 0u);
    EXPECT_FALSE(manager->HasAudioSource(*m_Source));
    const std::vector<float> left = Rendered();
    ASSERT_GE(left.size(), feedFrom + written);
    const size_t onset = FirstSound(left);
    ASSERT_GE(onset, feedFrom);
    ASSERT_LT(onset, feedFrom + 2048);
    const float gain = left[onset] * 1e5f;
    ASSERT_GT(gain, 0.0f);
    for (size_t frame = 0; frame + onset < feedFrom + written - 2048; ++frame)
        ASSERT_NEAR(left[onset + frame], gain * static_cast<double>(frame + 1) / 1e5, 2e-6) << frame;
}

TEST_F(AudioVideoSourcesTest, LayoutsNoRingHoldsAndMissingSourcesGetNoProvider)
{
    struct Request
    {
        int32_t source;
        int32_t channels;
        int32_t rate;
    };
    const int32_t id = SourceID();
    for (const Request& request : {Request{id, 0, 48000}, Request{id, 9, 48000}, Request{id, 2, 7999}, Request{id, 2, 192001},
             Request{0, 2, 48000}, Request{m_Clip->GetInstanceID(), 2, 48000}})
        EXPECT_EQ(m_Services->AddSampleProvider(request.source, request.channels, request.rate), nullptr)
            << request.source << " " << request.channels << " " << request.rate;
    manager->SetDisableAudio(true);
    EXPECT_EQ(m_Services->AddSampleProvider(id, 2, 48000), nullptr);
    manager->SetDisableAudio(false);
    EXPECT_EQ(m_Source->GetSampleProviderCount(), 0u);
}

TEST_F(AudioVideoSourcesTest, ADestroyedSourceDetachesItsProviderWhichIsThenReleased)
{
    VideoAudioSampleProvider* provider = m_Services->AddSampleProvider(SourceID(), 2, 44100);
    ASSERT_NE(provider, nullptr);
    const int32_t id = SourceID();
    Blocks(1);
    DestroyObject(m_GameObject);
    m_GameObject = nullptr;
    EXPECT_TRUE(provider->detached.load());
    EXPECT_FALSE(m_Services->SourceExists(id));
    m_Services->ReleaseSampleProvider(provider);
}

TEST_F(AudioVideoSourcesTest, AProviderReleasedWhileItsSourceListsItLeavesTheSource)
{
    VideoAudioSampleProvider* provider = m_Services->AddSampleProvider(SourceID(), 2, 48000);
    ASSERT_NE(provider, nullptr);
    Blocks(1);
    m_Services->ReleaseSampleProvider(provider);
    EXPECT_EQ(m_Source->GetSampleProviderCount(), 0u);
    EXPECT_FALSE(manager->HasAudioSource(*m_Source));
    Blocks(1);
}
