#pragma once
// Test helper: playbacks of WebM files written into a scratch folder, opened on a background
// worker of the test's own, decoded by the test's hand (a pool without threads), presented into a
// recording target, on a realtime clock the test sets. Audio sources are the test's too: each
// source is an instance ID whose existence and activity the test sets, and its providers' rings
// are allocated here. "Video" is checked back at its start value when a test ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/VideoDecodeThreadHooks.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaPresentTarget.h"
#include "Runtime/Video/Playback/VideoAudioSourceServices.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Video/Threads/Tests/FakeVideoDecodePlayback.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

// Frames that reached the screen, by index.
class RecordingVideoTarget : public VideoMediaPresentTarget
{
public:
    bool ComposePlanes(const VideoMediaFrame& frame, int32_t) override
    {
        shown.push_back(frame.frame);
        return true;
    }
    bool CopyRGBA(const VideoMediaFrame& frame) override
    {
        shown.push_back(frame.frame);
        return true;
    }
    std::vector<int64_t> shown;
};

class TestVideoAudioSources final : public VideoAudioSourceServices
{
public:
    struct Source
    {
        bool exists = true;
        bool active = true;
    };

    ~TestVideoAudioSources()
    {
        for (auto& provider : providers)
            FreeRing(*provider);
    }
    bool SourceExists(int32_t id) override { return sources.count(id) != 0 && sources[id].exists; }
    bool IsSourceActive(int32_t id) override { return SourceExists(id) && sources[id].active; }
    VideoAudioSampleProvider* AddSampleProvider(int32_t id, int32_t channels, int32_t rate) override
    {
        providers.push_back(std::make_unique<VideoAudioSampleProvider>());
        VideoAudioSampleProvider& provider = *providers.back();
        provider.channelCount = channels;
        provider.sampleRate = rate;
        provider.ring.capacity = ringBytes;
        provider.ring.data = static_cast<float*>(AllocateMemory(ringBytes, 16, kMemVideo));
        provider.ring.ownsData = true;
        added.push_back(id);
        return &provider;
    }
    void RemoveSampleProvider(int32_t id, VideoAudioSampleProvider* provider) override
    {
        removed.push_back(id);
        FreeRing(*provider);
    }
    void ReleaseSampleProvider(VideoAudioSampleProvider* provider) override
    {
        ++released;
        FreeRing(*provider);
    }

    std::map<int32_t, Source> sources;
    std::vector<std::unique_ptr<VideoAudioSampleProvider>> providers;
    std::vector<int32_t> added;
    std::vector<int32_t> removed;
    int released = 0;
    uint32_t ringBytes = 1u << 16;

private:
    static void FreeRing(VideoAudioSampleProvider& provider)
    {
        if (provider.ring.data != nullptr)
            FreeMemory(provider.ring.data, kMemVideo);
        provider.ring.data = nullptr;
    }
};

class VideoPlaybackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Now = 0.0;
        m_VideoBytesAtStart = GetMemoryLabelLiveBytes(kMemVideo);
        SetVideoDecodeThreadHooks(&m_Hooks);
        SetVideoAudioSourceServices(&m_Sources);
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        char folder[] = "/tmp/quelt-video-playback-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_Pool = std::make_unique<VideoDecodeThreadPool>(m_Background);
    }

    void TearDown() override
    {
        // The pool destroys what is left; the opens it abandons finish through the request queue.
        m_Pool.reset();
        m_Background.WaitForAllJobs();
        m_Background.ProcessRequests();
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        SetVideoAudioSourceServices(nullptr);
        ClearVideoDecodeThreadHooks();
        m_Sources.providers.clear();
        EXPECT_EQ(m_VideoBytesAtStart, GetMemoryLabelLiveBytes(kMemVideo));
    }

    static double Now() { return s_Now; }

    std::string Write(const std::string& name, const WebMFixtureOptions& options)
    {
        const std::string path = m_Folder + "/" + name;
        const std::vector<uint8_t> bytes = WriteWebMFixture(options).file;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    static WebMFixtureOptions Clip(int frames, double fps = 30.0)
    {
        WebMFixtureOptions options;
        options.width = 32;
        options.height = 16;
        options.frameCount = frames;
        options.fps = fps;
        return options;
    }

    // A playback of the file on the test's clock, added to the pool as the module's creation does.
    VideoMediaPlayback* Make(const std::string& path, bool looping = false)
    {
        VideoMediaPlaybackSource source;
        source.path = core::string(path.c_str());
        source.loopPoint = [](void* self) { ++static_cast<VideoPlaybackTest*>(self)->m_LoopPoints; };
        source.userData = this;
        VideoMediaPlayback* playback = VideoMediaPlayback::Create(*m_Pool, source, VideoDecodeThreadPool::kFramePoolSize, &m_Target);
        playback->GetClock().SetNowFunction(&VideoPlaybackTest::Now);
        playback->SetLooping(looping);
        if (playback->GetStatus() != VideoMediaPlayback::kStatusGood)
        {
            playback->Destroy();
            return nullptr;
        }
        m_Pool->AddPlayback(playback);
        return playback;
    }

    // Lets the open run and its completion arrive.
    void FinishOpen(VideoMediaPlayback& playback)
    {
        JobFence fence = playback.GetOpenFence();
        SyncFence(fence);
        m_Background.ProcessRequests();
    }

    VideoMediaPlayback* Open(const std::string& path, bool looping = false)
    {
        VideoMediaPlayback* playback = Make(path, looping);
        if (playback != nullptr)
            FinishOpen(*playback);
        return playback;
    }

    // What the decode threads would do: serve every pick until nobody wants decoding.
    void Decode(int rounds = 64)
    {
        for (int i = 0; i < rounds; ++i)
        {
            VideoDecodePlayback* picked = m_Pool->PickNext(nullptr);
            if (picked == nullptr)
                return;
            if (!VideoDecodeThreadPool::ServePlayback(*picked))
                return;
        }
    }

    static inline double s_Now = 0.0;
    CountingVideoDecodeThreadHooks m_Hooks {0};
    TestVideoAudioSources m_Sources;
    BackgroundWorker m_Background;
    std::unique_ptr<VideoDecodeThreadPool> m_Pool;
    RecordingVideoTarget m_Target;
    std::string m_Folder;
    int m_LoopPoints = 0;
    int64_t m_VideoBytesAtStart = 0;
    bool m_OwnsFileSystem = false;
};
