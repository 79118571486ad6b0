#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Video/Playback/Tests/VideoPlaybackTestFixture.h"

namespace
{
constexpr int32_t kSource = 41;
constexpr int32_t kOtherSource = 42;

WebMFixtureOptions WithAudio(std::vector<std::string> codecs, int frames = 12)
{
    WebMFixtureOptions options;
    options.width = 32;
    options.height = 16;
    options.frameCount = frames;
    options.audioCodecs = std::move(codecs);
    return options;
}
}

TEST_F(VideoPlaybackTest, OnlyARoutedPlayableTrackGetsAProviderAndIsDecoded)
{
    m_Sources.sources[kSource] = {};
    m_Sources.sources[kOtherSource] = {};
    LogCapture log;
    VideoMediaPlayback* playback = Open(Write("clip.webm", WithAudio({"A_OPUS", "A_VORBIS"})));
    ASSERT_NE(nullptr, playback);
    ASSERT_EQ(2, playback->GetAudioTrackCount());
    // Track 0 has no channels (a codec this player does not decode): it stays off.
    playback->SetTargetAudioSource(0, true, kSource);
    playback->SetTargetAudioSource(1, true, kOtherSource);
    EXPECT_FALSE(playback->IsAudioTrackEnabled(0));
    EXPECT_TRUE(playback->IsAudioTrackEnabled(1));
    ASSERT_EQ(std::vector<int32_t> {kOtherSource}, m_Sources.added);
    EXPECT_EQ(nullptr, playback->GetAudioTracks()[0].provider);
    ASSERT_NE(nullptr, playback->GetAudioTracks()[1].provider);
    EXPECT_EQ(2, playback->GetAudioTracks()[1].channelCount);
    EXPECT_EQ(44100, m_Sources.providers[0]->sampleRate);

    // A track beyond the 64 a playback serves is refused.
    playback->SetTargetAudioSource(64, true, kSource);
    EXPECT_EQ(2u, playback->GetAudioTracks().size());

    // Disabling the track gives its provider back and stops its decoding.
    playback->SetTargetAudioSource(1, false, kOtherSource);
    EXPECT_FALSE(playback->IsAudioTrackEnabled(1));
    EXPECT_EQ(std::vector<int32_t> {kOtherSource}, m_Sources.removed);
}

TEST_F(VideoPlaybackTest, APresentedFrameFeedsItsSamplesToAnActiveSourceOnly)
{
    m_Sources.sources[kSource] = {};
    VideoMediaPlayback* playback = Open(Write("clip.webm", WithAudio({"A_VORBIS"})));
    ASSERT_NE(nullptr, playback);
    playback->SetTargetAudioSource(0, true, kSource);
    VideoAudioSampleProvider* provider = playback->GetAudioTracks()[0].provider;
    ASSERT_NE(nullptr, provider);
    playback->Play();
    Decode();
    s_Now = 0.2;
    ASSERT_TRUE(playback->UpdateFrame(m_Target, nullptr));
    const uint32_t buffered = GetVideoAudioBufferedFrames(provider->ring, 2);
    EXPECT_GT(buffered, 0u);

    // The source's object goes inactive: the next update marks the target, and nothing more arrives.
    m_Sources.sources[kSource].active = false;
    m_Pool->Update();
    EXPECT_FALSE(playback->GetAudioTracks()[0].targetActive);
    s_Now = 0.3;
    ASSERT_TRUE(playback->UpdateFrame(m_Target, nullptr));
    EXPECT_EQ(buffered, GetVideoAudioBufferedFrames(provider->ring, 2));
    const float samples[4] = {};
    EXPECT_FALSE(playback->WriteAudio(0, samples, 2));
}

TEST_F(VideoPlaybackTest, AFullRingLogsTheFramesItDiscarded)
{
    m_Sources.sources[kSource] = {};
    m_Sources.ringBytes = 128; // 16 stereo frames
    VideoMediaPlayback* playback = Open(Write("clip.webm", WithAudio({"A_VORBIS"})));
    ASSERT_NE(nullptr, playback);
    playback->SetTargetAudioSource(0, true, kSource);
    const std::vector<float> samples(2 * 25, 0.25f);
    LogCapture log;
    ASSERT_TRUE(playback->WriteAudio(0, samples.data(), 6));
    EXPECT_TRUE(log.Empty());
    ASSERT_TRUE(playback->WriteAudio(0, samples.data(), 25));
    EXPECT_EQ(1u, log.CountContaining("VideoPlayback audio buffer overflow.  15 sample frames discarded."));
    EXPECT_TRUE(playback->WriteAudio(0, samples.data(), 0));
    EXPECT_FALSE(playback->WriteAudio(3, samples.data(), 1));
}

// The reader (the mixer thread) may not come between two seeks: the second must not drop again
// what the first dropped, which would eat the start of what is written after it.
TEST_F(VideoPlaybackTest, ASeekSkipsEverythingBufferedBeforeItAndNothingAfter)
{
    m_Sources.sources[kSource] = {};
    VideoMediaPlayback* playback = Open(Write("clip.webm", WithAudio({"A_VORBIS"})));
    ASSERT_NE(nullptr, playback);
    playback->SetTargetAudioSource(0, true, kSource);
    VideoAudioSampleProvider* provider = playback->GetAudioTracks()[0].provider;
    ASSERT_NE(nullptr, provider);
    const std::vector<float> samples(2 * 100, 0.5f);
    ASSERT_TRUE(playback->WriteAudio(0, samples.data(), 100));
    playback->Play();
    for (int64_t frame : {6, 2})
    {
        playback->SeekToFrame(frame, nullptr, nullptr);
        Decode(1);
        m_Pool->Update();
    }
    const std::vector<float> after(2 * 50, 0.25f);
    ASSERT_TRUE(playback->WriteAudio(0, after.data(), 50));
    std::vector<float> heard(2 * 200, 0.0f);
    DropSkippedVideoAudio(provider->ring);
    ASSERT_EQ(ReadVideoAudioSamples(provider->ring, heard.data(), uint32_t(heard.size()), 2), 100u);
    EXPECT_EQ(std::vector<float>(heard.begin(), heard.begin() + 100), after);
}

TEST_F(VideoPlaybackTest, ProvidersGoBackToTheirSourceOrAreReleasedWhenItIsGone)
{
    m_Sources.sources[kSource] = {};
    m_Sources.sources[kOtherSource] = {};
    VideoMediaPlayback* playback = Open(Write("clip.webm", WithAudio({"A_VORBIS", "A_VORBIS"})));
    ASSERT_NE(nullptr, playback);
    playback->SetTargetAudioSource(0, true, kSource);
    playback->SetTargetAudioSource(1, true, kOtherSource);
    ASSERT_EQ(2u, m_Sources.added.size());
    // One source is destroyed before the playback; the other detaches its provider on its own.
    m_Sources.sources[kOtherSource].exists = false;
    playback->GetAudioTracks()[0].provider->detached = true;
    m_Pool->Update();
    EXPECT_EQ(1, m_Sources.released);
    EXPECT_EQ(nullptr, playback->GetAudioTracks()[0].provider);
    m_Pool->DestroyPlayback(playback);
    m_Pool->Update();
    m_Background.WaitForAllJobs();
    m_Background.ProcessRequests();
    EXPECT_EQ(2, m_Sources.released);
    EXPECT_TRUE(m_Sources.removed.empty());
}

TEST_F(VideoPlaybackTest, AboveNormalSpeedOnlyTheStartOfEachBlockIsBuffered)
{
    // The same clip at 1x and at 2x, each presenting its first frame: the faster one buffers the
    // first half of that frame's block, rounded down, and nothing of the rest.
    m_Sources.sources[kSource] = {};
    m_Sources.sources[kOtherSource] = {};
    const std::string path = Write("clip.webm", WithAudio({"A_VORBIS"}));
    uint32_t buffered[2] = {};
    const double speeds[2] = {1.0, 2.0};
    const int32_t sources[2] = {kSource, kOtherSource};
    for (int i = 0; i < 2; ++i)
    {
        VideoMediaPlayback* playback = Open(path);
        ASSERT_NE(nullptr, playback);
        playback->SetTargetAudioSource(0, true, sources[i]);
        VideoAudioSampleProvider* provider = playback->GetAudioTracks()[0].provider;
        ASSERT_NE(nullptr, provider);
        playback->SetPlaybackSpeed(speeds[i]);
        playback->Play();
        Decode();
        ASSERT_TRUE(playback->UpdateFrame(m_Target, nullptr));
        buffered[i] = GetVideoAudioBufferedFrames(provider->ring, 2);
    }
    ASSERT_GT(buffered[0], 1u);
    EXPECT_EQ(buffered[0] / 2, buffered[1]);
}
