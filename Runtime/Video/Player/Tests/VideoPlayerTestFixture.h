#pragma once
// Test helper: a video player on the module's playbacks (no decode threads: the test serves the
// decoding in each frame), a clip over a WebM fixture, and the events it delivers recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Manager/VideoManager.h"
#include "Runtime/Video/Playback/Tests/VideoPlaybackTestFixture.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Player/VideoPlayer.h"

class RecordingVideoPlayerEvents final : public VideoPlayerEventServices
{
public:
    void DeliverEvent(VideoPlayer&, const VideoPlayerEvent& event) override
    {
        kinds.push_back(event.kind);
        messages.push_back(event.message.c_str());
        frames.push_back(event.frame);
    }
    std::vector<VideoPlayerEvent::Kind> kinds;
    std::vector<std::string> messages;
    std::vector<int64_t> frames;
};

class VideoPlayerTest : public VideoPlaybackTest
{
protected:
    void SetUp() override
    {
        VideoPlaybackTest::SetUp();
        EnsureAllClassesRegistered();
        if (GetBackgroundWorker() == nullptr)
        {
            CreateBackgroundWorker();
            m_OwnsBackground = true;
        }
        if (GetVideoManager() == nullptr)
        {
            CreateVideoManager();
            m_OwnsManager = true;
        }
        SetVideoPlaybackPresenter(&m_Target);
        SetVideoPlayerEventServices(&m_Events);
        player = static_cast<VideoPlayer*>(CreateObjectOfType(VideoPlayer::GetClassTypeRecord()));
        ASSERT_NE(nullptr, player);
        player->Reset();
        // Started by the test alone, and updated by the manager as an enabled player is.
        player->SetPlayOnAwake(false);
        AddVideoPlayer(player);
    }
    void TearDown() override
    {
        RemoveVideoPlayer(player);
        DestroyObjectInstance(player);
        if (clip != nullptr)
            DestroyObjectInstance(clip);
        ShutdownVideoPlaybacks();
        if (m_OwnsManager)
            DestroyVideoManager();
        GetBackgroundWorker()->WaitForAllJobs();
        GetBackgroundWorker()->ProcessRequests();
        if (m_OwnsBackground)
            DestroyBackgroundWorker();
        SetVideoPlayerEventServices(nullptr);
        SetVideoPlaybackPresenter(nullptr);
        VideoPlaybackTest::TearDown();
    }

    // A clip whose resource is the whole fixture file.
    void UseClip(int frames)
    {
        WebMFixtureOptions options = Clip(frames);
        const std::string path = Write("clip.resource", options);
        clip = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
        clip->Reset();
        clip->SetOriginalPath("Assets/clip.webm");
        clip->SetMediaKind(4);
        clip->SetFrameRate(30.0);
        clip->SetFrameCount(uint64_t(frames));
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        clip->SetExternalResource({core::string(path.c_str()), 0, uint64_t(file.tellg())});
        player->SetClip(clip);
    }

    // One frame of the player loop; the open's background work and the decoding done in between.
    void Frame()
    {
        if (VideoMediaPlayback* playback = player->GetPlayback())
        {
            JobFence fence = playback->GetOpenFence();
            SyncFence(fence);
        }
        GetBackgroundWorker()->ProcessRequests();
        if (VideoDecodeThreadPool* pool = GetVideoPlaybackPool())
            for (int i = 0; i < 32; ++i)
                if (VideoDecodePlayback* picked = pool->PickNext(nullptr))
                    VideoDecodeThreadPool::ServePlayback(*picked);
        UpdateVideoPlayers();
    }

    VideoPlayer* player = nullptr;
    VideoClip* clip = nullptr;
    RecordingVideoPlayerEvents m_Events;
    bool m_OwnsBackground = false;
    bool m_OwnsManager = false;
};
