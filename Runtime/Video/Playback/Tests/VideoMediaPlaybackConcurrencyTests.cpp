#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Video/Playback/Tests/VideoPlaybackTestFixture.h"

namespace
{
// The same playbacks with two real decode threads: the threads seek, rewind and decode while the
// main thread updates, presents, seeks and feeds the audio ring, and destruction runs in the
// background.
class VideoMediaPlaybackConcurrency : public VideoPlaybackTest
{
};
}

TEST_F(VideoMediaPlaybackConcurrency, DecodeThreadsFillWhileTheMainThreadPlaysSeeksAndDestroys)
{
    CountingVideoDecodeThreadHooks twoThreads(2);
    SetVideoDecodeThreadHooks(&twoThreads);
    m_Pool = std::make_unique<VideoDecodeThreadPool>(m_Background);
    m_Sources.sources[41] = {};

    WebMFixtureOptions options = Clip(20);
    options.audioCodecs = {"A_VORBIS"};
    const std::string path = Write("clip.webm", options);
    VideoMediaPlayback* looping = Open(path, true);
    VideoMediaPlayback* once = Open(path, false);
    ASSERT_NE(nullptr, looping);
    ASSERT_NE(nullptr, once);
    looping->SetTargetAudioSource(0, true, 41);
    looping->Play();
    once->Play();

    // Realtime moves a frame per round whatever the machine's speed: the clock is the test's.
    size_t shown = 0;
    for (int round = 0; round < 150; ++round)
    {
        s_Now = round / 30.0;
        m_Pool->Update();
        m_Background.ProcessRequests();
        shown += looping->UpdateFrame(m_Target, nullptr) ? 1 : 0;
        once->UpdateFrame(m_Target, nullptr);
        if (round % 40 == 39)
            looping->SeekToFrame(round % 20, nullptr, nullptr);
        // Reading the ring as the mixer would.
        if (VideoAudioSampleProvider* provider = looping->GetAudioTracks()[0].provider)
        {
            std::vector<float> samples(16384);
            ReadVideoAudioSamples(provider->ring, samples.data(), uint32_t(samples.size()), 2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(shown, 0u);
    EXPECT_GT(m_LoopPoints, 1);
    EXPECT_FALSE(once->IsPlaying());

    m_Pool->DestroyPlayback(looping);
    m_Pool->DestroyPlayback(once);
    for (int round = 0; round < 2000 && (m_Pool->GetDyingPlaybackCount() != 0 || m_Pool->GetRunningWorkerCount() != 0); ++round)
    {
        m_Pool->Update();
        m_Background.ProcessRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_Background.WaitForAllJobs();
    m_Background.ProcessRequests();
    EXPECT_EQ(0u, m_Pool->GetDyingPlaybackCount());
    // The hooks go with this test: the pool's threads are joined first.
    m_Pool.reset();
    ClearVideoDecodeThreadHooks();
}
