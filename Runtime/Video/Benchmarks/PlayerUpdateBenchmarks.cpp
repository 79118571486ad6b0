// One video update of 16 prepared, playing players on GameObjects (each a looping 32 x 16 clip at
// 30 fps following the game time: the clock, the drift check against the game time, the present
// of the frame the clock selects, and a frame-ready event delivered at the end of the update)
// against an empty frame (the same update with no player listed), reported in µs per update and
// as a ratio (aim: under 200 µs). The decode is left out: the clips are decoded by hand between
// the timed updates, the clock steps a frame each update, and the frames are presented into a
// target that only counts them, so no device is needed. The main thread's heap allocations per
// update after warm-up are counted (aim: 0), and the frame-ready events per update (16: a new frame
// from every player in every update).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Decoding/VideoDecodeThreadHooks.h"
#include "Runtime/Video/Manager/VideoManager.h"
#include "Runtime/Video/Output/VideoMediaPresentTarget.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
constexpr int kUpdatePlayers = 16;
constexpr int kUpdateClipFrames = 90;
constexpr double kUpdateFps = 30.0;
// Updates before allocations are counted: the first loop of every clip has passed.
constexpr int kUpdateWarmUp = 2 * kUpdateClipFrames;

// No decode threads: the benchmark decodes by hand, outside the timed update.
class NoDecodeThreads final : public VideoDecodeThreadHooks
{
public:
    int GetDecodeThreadCount() override { return 0; }
    void OnDecodeThreadStarted(const char*) override {}
    void OnDecodeThreadEnding() override {}
};

class CountingPresentTarget final : public VideoMediaPresentTarget
{
public:
    bool ComposePlanes(const VideoMediaFrame& frame, int32_t) override
    {
        checksum += uint64_t(frame.frame);
        return true;
    }
    bool CopyRGBA(const VideoMediaFrame& frame) override { return ComposePlanes(frame, 0); }
    uint64_t checksum = 0;
};

class CountingEvents final : public VideoPlayerEventServices
{
public:
    void DeliverEvent(VideoPlayer&, const VideoPlayerEvent& event) override { frameReady += event.kind == VideoPlayerEvent::kFrameReady; }
    uint64_t frameReady = 0;
};

double s_UpdateNow = 0.0;
double UpdateNow()
{
    return s_UpdateNow;
}

std::string WriteUpdateClip()
{
    WebMFixtureOptions options;
    options.width = 32;
    options.height = 16;
    options.fps = kUpdateFps;
    options.frameCount = kUpdateClipFrames;
    const WebMFixture fixture = WriteWebMFixture(options);
    char name[] = "/tmp/quelt-video-update-bench-XXXXXX";
    const int descriptor = mkstemp(name);
    if (descriptor >= 0)
        close(descriptor);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(fixture.file.data()),
        static_cast<std::streamsize>(fixture.file.size()));
    return name;
}

// The decode threads' work, done by the main thread until no playback wants a frame.
void DecodeByHand()
{
    if (VideoDecodeThreadPool* pool = GetVideoPlaybackPool())
        for (int i = 0; i < 64 * kUpdatePlayers; ++i)
        {
            VideoDecodePlayback* picked = pool->PickNext(nullptr);
            if (picked == nullptr)
                break;
            VideoDecodeThreadPool::ServePlayback(*picked);
        }
}

// The clock a frame on, the frames decoded and the open and decode completions delivered.
void NextUpdateFrame()
{
    s_UpdateNow += 1.0 / kUpdateFps;
    DecodeByHand();
    GetBackgroundWorker()->ProcessRequests();
}

struct UpdateWorld
{
    NoDecodeThreads hooks;
    CountingPresentTarget target;
    CountingEvents events;
    std::string path;
    VideoClip* clip = nullptr;
    std::vector<GameObject*> objects;
    std::vector<VideoPlayer*> players;
    bool ready = false;

    explicit UpdateWorld(int playerCount)
    {
        MemoryManager::InitializeMainThreadAllocators();
        EnsureAllClassesRegistered();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        SetVideoDecodeThreadHooks(&hooks);
        CreateBackgroundWorker();
        CreateVideoManager();
        CreateTempRenderTexturePool();
        s_UpdateNow = 0.0;
        GetVideoManager()->SetNowFunction(&UpdateNow);
        SetVideoPlaybackPresenter(&target);
        SetVideoPlayerEventServices(&events);
        path = WriteUpdateClip();
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        clip = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
        clip->Reset();
        clip->SetOriginalPath("Assets/clip.webm");
        clip->SetMediaKind(4);
        clip->SetFrameRate(kUpdateFps);
        clip->SetFrameCount(uint64_t(kUpdateClipFrames));
        clip->SetExternalResource({core::string(path.c_str()), 0, uint64_t(file.tellg())});
        for (int i = 0; i < playerCount; ++i)
        {
            GameObject& object = CreateGameObject("video", {"Transform", "VideoPlayer"});
            auto* player = static_cast<VideoPlayer*>(FindComponentOfType(object, *VideoPlayer::GetClassTypeRecord()));
            player->SetPlayOnAwake(false);
            player->SetClip(clip);
            player->SetRenderMode(VideoPlayer::kAPIOnly);
            player->SetLooping(true);
            player->SetTimeReference(VideoPlayer::kTimeReferenceGameTime);
            player->SetSendFrameReadyEvents(true);
            player->Play();
            if (VideoMediaPlayback* playback = player->GetPlayback())
            {
                playback->GetClock().SetNowFunction(&UpdateNow);
                JobFence fence = playback->GetOpenFence();
                SyncFence(fence);
            }
            objects.push_back(&object);
            players.push_back(player);
        }
        ready = true;
        for (int frame = 0; frame < 30; ++frame)
        {
            NextUpdateFrame();
            GetVideoManager()->Update();
        }
        for (VideoPlayer* player : players)
            ready = ready && player->IsPrepared() && player->IsPlaying();
    }

    ~UpdateWorld()
    {
        for (GameObject* object : objects)
            DestroyGameObject(*object);
        DestroyObjectInstance(clip);
        ShutdownVideoPlaybacks();
        DestroyVideoManager();
        GetBackgroundWorker()->WaitForAllJobs();
        GetBackgroundWorker()->ProcessRequests();
        DestroyBackgroundWorker();
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        SetVideoPlayerEventServices(nullptr);
        SetVideoPlaybackPresenter(nullptr);
        ClearVideoDecodeThreadHooks();
        std::remove(path.c_str());
    }
};

void RunUpdates(benchmark::State& state, int playerCount)
{
    UpdateWorld world(playerCount);
    if (!world.ready)
    {
        state.SkipWithError("the players did not become prepared and playing");
        return;
    }
    for (int frame = 0; frame < kUpdateWarmUp; ++frame)
    {
        NextUpdateFrame();
        GetVideoManager()->Update();
    }
    const uint64_t eventsBefore = world.events.frameReady;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        NextUpdateFrame();
        const uint64_t allocationsBefore = GetThreadAllocationCount();
        state.ResumeTiming();
        GetVideoManager()->Update();
        state.PauseTiming();
        allocations += GetThreadAllocationCount() - allocationsBefore;
        state.ResumeTiming();
    }
    const double updates = double(state.iterations());
    state.counters["allocationsPerUpdate"] = double(allocations) / updates;
    state.counters["frameReadyPerUpdate"] = double(world.events.frameReady - eventsBefore) / updates;
    benchmark::DoNotOptimize(world.target.checksum);
}

void BM_VideoUpdate16Players(benchmark::State& state)
{
    RunUpdates(state, kUpdatePlayers);
}

void BM_VideoUpdateEmptyFrame(benchmark::State& state)
{
    RunUpdates(state, 0);
}

BENCHMARK(BM_VideoUpdate16Players)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoUpdateEmptyFrame)->Unit(benchmark::kMicrosecond);

const bool kVideoUpdateRatio = BenchmarkTimesReporter::RegisterRatio("BM_VideoUpdate16Players", "BM_VideoUpdateEmptyFrame");
} // namespace
