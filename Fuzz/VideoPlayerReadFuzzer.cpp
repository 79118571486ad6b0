// The stored forms of video clips (class 329) and video players (class 328) from untrusted bytes,
// read by the binary read or type-checked under their current layouts; then the player, given the
// read clip over a WebM file the target writes once (8 frames, with a Vorbis track), prepares,
// plays 30 updates of a clock the target advances, and stops. Checked on every input:
// - no read runs past its bytes, and an accepted record written back reads again to the same bytes;
// - the player's per-track arrays stay the controlled track count long, never above 64;
// - once the player stopped and its playback is gone, "Video" and "Texture" are back where they
//   were before it prepared.
//
// Input: byte 0 picks the read (bit 0: type-checked) and the clip's resource range (bit 1: the
// range read from the bytes; else the whole file); bytes 1 and 2 give the clip's byte count n
// (little-endian); then n bytes of the clip, then the player.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Decoding/VideoDecodeThreadHooks.h"
#include "Runtime/Video/Manager/VideoManager.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaPresentTarget.h"
#include "Runtime/Video/Playback/VideoMediaOpener.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
double s_FuzzVideoNow = 0.0;
double FuzzVideoNow()
{
    return s_FuzzVideoNow;
}

// No decode threads: the target serves the decoding itself, so a run is the same every time.
class NoVideoDecodeThreads final : public VideoDecodeThreadHooks
{
public:
    int GetDecodeThreadCount() override { return 0; }
    void OnDecodeThreadStarted(const char*) override {}
    void OnDecodeThreadEnding() override {}
};

// Frames reach no device; their planes are read as an upload would.
class FuzzVideoPresenter final : public VideoMediaPresentTarget
{
public:
    bool ComposePlanes(const VideoMediaFrame& frame, int32_t) override
    {
        checksum += frame.mainImage.data != nullptr ? frame.mainImage.data[0] : 0;
        return true;
    }
    bool CopyRGBA(const VideoMediaFrame& frame) override { return ComposePlanes(frame, 0); }
    uint64_t checksum = 0;
};

struct VideoPlayerFuzzState
{
    VideoPlayerFuzzState()
    {
        SetVideoDecodeThreadHooks(&hooks);
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        if (GetBackgroundWorker() == nullptr)
            CreateBackgroundWorker();
        CreateVideoManager();
        SetVideoPlaybackPresenter(&presenter);
        WebMFixtureOptions options;
        options.width = 32;
        options.height = 16;
        options.frameCount = 8;
        options.clusterFrames = 4;
        options.audioCodecs = {"A_VORBIS"};
        const WebMFixture fixture = WriteWebMFixture(options);
        path = MakeFuzzScratchFolder("quelt-video-player-fuzz-") + "/clip.resource";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(fixture.file.data()), std::streamsize(fixture.file.size()));
        fileSize = fixture.file.size();
    }

    NoVideoDecodeThreads hooks;
    FuzzVideoPresenter presenter;
    std::string path;
    uint64_t fileSize = 0;
    FuzzObjectTarget<VideoClip> clip {"VideoClip", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<VideoPlayer> player {"VideoPlayer", FuzzObjectReset::kBeforeEachRead};
};

void CheckTrackArrays(const VideoPlayer& player)
{
    const size_t count = player.GetControlledAudioTrackCount();
    QUELT_FUZZ_CHECK(count <= VideoPlayer::kMaxControlledAudioTracks, "more tracks than a player controls");
    QUELT_FUZZ_CHECK(player.GetEnabledAudioTracks().size() == count && player.GetDirectAudioVolumes().size() == count,
        "a per-track array is not the controlled track count long");
}

// What the player loop and the background worker do in one frame.
void RunVideoFrame(VideoPlayer& player)
{
    s_FuzzVideoNow += 1.0 / 30.0;
    if (VideoMediaPlayback* playback = player.GetPlayback())
    {
        JobFence fence = playback->GetOpenFence();
        SyncFence(fence);
    }
    GetBackgroundWorker()->ProcessRequests();
    if (VideoDecodeThreadPool* pool = GetVideoPlaybackPool())
        for (int i = 0; i < 4; ++i)
            if (VideoDecodePlayback* picked = pool->PickNext(nullptr))
                VideoDecodeThreadPool::ServePlayback(*picked);
    GetVideoManager()->Update();
    player.Update();
}

void PlayFuzzedPlayer(VideoPlayerFuzzState& state, VideoPlayer& player, VideoClip* clip)
{
    GetVideoManager()->SetNowFunction(&FuzzVideoNow);
    // Stopped first: a new clip starts a player that plays on awake.
    player.SetPlayOnAwake(false);
    player.SetClip(clip);
    player.CheckConsistency();
    CheckTrackArrays(player);
    // The player's own settings (its track arrays, its URL) are "Video" memory too: counted from here.
    const int64_t videoBefore = GetMemoryLabelLiveBytes(kMemVideo);
    const int64_t textureBefore = GetMemoryLabelLiveBytes(kMemTexture);
    player.Prepare();
    if (VideoMediaPlayback* playback = player.GetPlayback())
        playback->GetClock().SetNowFunction(&FuzzVideoNow);
    player.Play();
    for (int frame = 0; frame < 30; ++frame)
        RunVideoFrame(player);
    CheckTrackArrays(player);
    player.Stop();
    // The stopped playback goes through the background: let it finish, then drop the threads.
    for (int frame = 0; frame < 8; ++frame)
    {
        GetVideoManager()->Update();
        GetBackgroundWorker()->WaitForAllJobs();
        GetBackgroundWorker()->ProcessRequests();
    }
    ShutdownVideoPlaybacks();
    GetBackgroundWorker()->WaitForAllJobs();
    GetBackgroundWorker()->ProcessRequests();
    (void)state;
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemVideo) == videoBefore, "a played player left \"Video\" memory behind");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTexture) == textureBefore, "a played player left \"Texture\" memory behind");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VideoPlayerFuzzState& state = FuzzObjectState<VideoPlayerFuzzState>();
    if (size < 3)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    const bool fuzzedRange = (data[0] & 2) != 0;
    const size_t clipSize = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
    const uint8_t* clipBytes = data + 3;
    const uint8_t* playerBytes = clipBytes + clipSize;
    const size_t playerSize = size - 3 - clipSize;

    VideoClip* clip = nullptr;
    if (state.clip.RoundTrip(typeChecked, clipBytes, clipSize))
    {
        clip = state.clip.read;
        StreamedResource resource = clip->GetExternalResource();
        resource.m_Source = core::string(state.path.c_str());
        if (!fuzzedRange)
        {
            resource.m_Offset = 0;
            resource.m_Size = state.fileSize;
        }
        clip->SetExternalResource(resource);
    }
    if (state.player.RoundTrip(typeChecked, playerBytes, playerSize))
    {
        // A read reference may name any object: the player is kept off every GameObject.
        state.player.read->SetGameObjectInternal(nullptr);
        PlayFuzzedPlayer(state, *state.player.read, clip);
    }
    state.player.read->SetGameObjectInternal(nullptr);
    state.player.again->SetGameObjectInternal(nullptr);
    return 0;
}
