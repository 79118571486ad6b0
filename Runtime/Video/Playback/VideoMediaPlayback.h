#pragma once
// The engine-side player of one video source (a clip's resource range or a URL): it opens the
// source on the background worker, keeps a realtime clock, lets the decode threads fill a memory
// output, presents the frame that belongs to the clock's time, hands decoded audio to audio
// sources, runs seeks on the decode threads and reports them back on the main thread, notices the
// end of the clip and the loop point, and keeps its clock in step with a reference time.
//
// Made and destroyed only through the module-level calls (VideoPlaybacks.h) or, in tests, a pool
// of their own. Main thread for everything but what VideoDecodePlayback gives the decode threads.
// What the threads share: the pending seek and the completions (each under a small lock of its
// own, never held across a decode, so the main thread never waits for a decode to seek), the
// opened, playing, looping and rewind flags (atomics), and the decoder and output, which the
// decode threads use only under the playback's mutex.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Clock/RealtimeVideoClock.h"
#include "Runtime/Video/Output/VideoMediaOutputPlayback.h"
#include "Runtime/Video/Threads/VideoDecodePlayback.h"

class RenderTexture;
class VideoDecodeThreadPool;
class VideoMediaDecoder;
class VideoMediaMemoryOutput;
class VideoMediaPlaneTextures;
class VideoMediaPresentTarget;
class VideoReferenceTime;
struct VideoAudioSampleProvider;
struct VideoMediaFrame;

using VideoPlaybackCallback = void (*)(void* userData);
/// A callback with the playback time it concerns.
using VideoPlaybackTimeCallback = void (*)(void* userData, double time);

/// One audio track as the player configured it.
struct VideoPlaybackAudioTrack
{
    /// The target audio source's instance ID; 0 for none.
    int32_t targetSource = 0;
    VideoAudioSampleProvider* provider = nullptr;
    uint16_t channelCount = 0;
    /// The player's choice for the track.
    bool enabled = false;
    /// The source exists, is enabled and active; refreshed every update.
    bool targetActive = true;
};

template<>
struct IsByteRelocatable<VideoPlaybackAudioTrack> : std::true_type
{
};

/// Where the opened media comes from and how it is to be shown.
struct VideoMediaPlaybackSource
{
    core::string path;
    /// The clip's resource path; empty for URLs.
    core::string secondPath;
    int64_t byteOffset = 0;
    int64_t byteSize = 0;
    /// A VideoMediaKind; kVideoMediaKindDerive asks for the path's own.
    int32_t mediaKind = 6;
    bool allowDirectOutput = true;
    bool splitAlpha = false;
    /// At the end of a clip that does not loop, and at every loop point.
    VideoPlaybackCallback loopPoint = nullptr;
    /// Called once by a decode thread before its first decode step.
    VideoPlaybackCallback firstDecode = nullptr;
    void* userData = nullptr;
};

class VideoMediaPlayback final : public VideoDecodePlayback, public VideoMediaOutputPlayback
{
public:
    enum Status : int32_t
    {
        kStatusGood = 0,
        kStatusFailed = 2,
    };
    /// The most audio tracks a playback serves.
    static constexpr uint16_t kMaxAudioTracks = 64;
    /// The factor of the measured drift a first resync leads the reference by.
    static constexpr double kInitialResyncLead = 0.5;

    /// Creates the decoder for the source's kind and, with one, starts the open on the pool's
    /// background worker. `presenter` (kept alive by the caller) receives the frames instead of the
    /// playback's own plane textures; tests and tools pass one.
    VideoMediaPlayback(VideoDecodeThreadPool& pool, const VideoMediaPlaybackSource& source, int32_t framePoolSize,
        VideoMediaPresentTarget* presenter = nullptr);
    ~VideoMediaPlayback();

    /// Allocates a playback under the video label; Destroy frees it.
    static VideoMediaPlayback* Create(VideoDecodeThreadPool& pool, const VideoMediaPlaybackSource& source,
        int32_t framePoolSize, VideoMediaPresentTarget* presenter = nullptr);

    // Control.
    void Play();
    void Pause();
    void Stop() override;
    /// Running or paused.
    bool IsActive() const;
    /// Seeks to the frame of `time`; `callback` runs on the main thread once the seek is done.
    void SeekToTime(VideoPlaybackCallback callback, void* userData, double time);
    /// Clamped to the clip's frames.
    void SeekToFrame(int64_t frame, VideoPlaybackCallback callback, void* userData);
    /// A seek whose completion leaves the clock where it is.
    void SeekToTimeKeepClock(VideoPlaybackCallback callback, void* userData, double time);
    void StepForward() override;
    /// Ties the clock to a reference (null detaches); `changed` runs after every resync seek.
    void SetReferenceClock(VideoReferenceTime* reference, VideoPlaybackTimeCallback changed, void* userData);
    /// Routes a track (at most kMaxAudioTracks; others are refused) to an audio source.
    void SetTargetAudioSource(uint16_t track, bool enabled, int32_t sourceInstanceID);
    void SetPlaybackSpeed(double speed);
    /// Stores what fits of `frames` interleaved frames in the track's ring, logging what was
    /// discarded; false when the track has no active target to write to.
    bool WriteAudio(uint16_t track, const float* samples, uint32_t frames);
    void SetLooping(bool looping) { m_Looping.store(looping); }

    // Queries. Until the open completes they answer as if no decoder existed.
    bool IsPlaying() const override { return m_Playing.load(); }
    /// Running, and also before the first play: a player waits for the first frames to be decoded
    /// before it starts the clock. Only a paused playback is left alone.
    bool WantsDecoding() const override { return !m_Paused.load(); }
    /// The presentation time: below the length unless looping, wrapped into the clip when looping.
    double GetTime() const;
    bool GetLooping() const override { return m_Looping.load(); }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    /// 30 without a decoder.
    double GetFrameRate() const override;
    double GetLength() const override;
    int64_t GetFrameCount() const override;
    int32_t GetAlphaMode() const;
    int32_t GetStatus() const { return m_Status; }
    /// Prepared: opened and the output's queue at least half full.
    bool HasBufferedFrames() const;
    double GetPlaybackSpeed() const override { return m_Clock.GetRate(); }
    uint16_t GetAudioTrackCount() const override;
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetAudioChannelCount(uint16_t track) const;
    int32_t GetPixelAspectRatioNumerator() const;
    int32_t GetPixelAspectRatioDenominator() const;
    bool IsOpened() const override { return m_Opened.load(); }
    bool IsOpenPending() const override { return m_OpenPending; }
    bool CanStep() const override { return true; }
    RealtimeVideoClock& GetClock() { return m_Clock; }
    const RealtimeVideoClock& GetClock() const { return m_Clock; }
    double GetResyncLeadFactor() const { return m_ResyncLead; }
    /// The frame the decode threads are to seek to, or -1.
    int64_t GetPendingSeekFrame() const { return m_PendingSeekFrame.load(); }
    const dynamic_array<VideoPlaybackAudioTrack>& GetAudioTracks() const { return m_AudioTracks; }

    // Presentation (main thread). False when nothing was shown.
    /// The frame of the clock's time.
    bool UpdateFrame(VideoMediaPresentTarget& target, int64_t* frameIndex);
    /// The frame of the clock's time, or the oldest ready one when that is earlier.
    bool UpdateLatestFrame(VideoMediaPresentTarget& target, int64_t* frameIndex);
    bool PresentFrameAt(VideoMediaPresentTarget& target, int64_t* frameIndex, double time);
    /// Through the playback's own plane textures into `target`.
    bool UpdateFrame(RenderTexture* target, int64_t* frameIndex);
    bool UpdateLatestFrame(RenderTexture* target, int64_t* frameIndex);

    // The decode threads' and the pool's side.
    bool HasPendingSeek() const override;
    bool IsRewindRequested() const override { return m_RewindRequested.load(); }
    bool CanAcceptFrame() const override;
    size_t GetReadyFrameCount() const override;
    std::recursive_mutex& GetMutex() override { return m_Mutex; }
    void RunPendingSeek() override;
    void RunRewind() override;
    bool DecodeStep() override;
    /// Audio refresh, drift check, seek completions, end of clip.
    void Update() override;
    void RequestDestroy() override { m_DestroyRequested = true; }
    void CloseForDestruction() override;
    JobFence GetOpenFence() const override { return m_OpenFence; }
    void Destroy() override;
    bool IsAudioTrackEnabled(uint16_t track) const override;
    /// The memory output's catch-up seek.
    void SeekToTimeKeepClock(double time) override { SeekToTimeKeepClock(nullptr, nullptr, time); }

private:
    struct OpenRequest;
    struct SeekCompletion
    {
        VideoPlaybackTimeCallback callback;
        void* userData;
        double time;
    };

    static void RunOpen(void* request);
    static void CompleteOpen(void* request);
    static void FreeOpenRequest(OpenRequest* request);
    void SeekToTimeInternal(VideoPlaybackTimeCallback callback, void* userData, double time, bool keepClock);
    void SeekToFrameInternal(int64_t frame, VideoPlaybackTimeCallback callback, void* userData, bool keepClock);
    static void OnSeekCompleted(void* playback, double time);
    static void OnResyncCompleted(void* playback, double time);
    void CheckDrift();
    void RunCompletions();
    void CheckEndOfClip();
    void StepFrame();
    VideoMediaPresentTarget* GetPresenter();

    // Audio tracks (VideoPlaybackAudio.cpp).
    void ConfigureAudioTrack(uint16_t track);
    void PushAudio(const VideoMediaFrame* frame);
    void SkipBufferedAudio();
    void RefreshAudioTracks();
    void ReleaseAudioProvider(VideoPlaybackAudioTrack& track);
    void ReleaseAudioProviders();

    VideoDecodeThreadPool& m_Pool;
    dynamic_array<VideoPlaybackAudioTrack> m_AudioTracks;
    /// Tracks the decoder decodes, one bit each; the decode threads read it without the lock.
    std::atomic<uint64_t> m_DecodedTracks {0};
    double m_ResyncLead = kInitialResyncLead;
    VideoPlaybackTimeCallback m_ReferenceChanged = nullptr;
    void* m_ReferenceChangedData = nullptr;
    VideoPlaybackCallback m_SeekCallback = nullptr;
    void* m_SeekCallbackData = nullptr;

    std::atomic<bool> m_Opened {false};
    bool m_OpenPending = false;
    std::recursive_mutex m_Mutex;

    // The seek the decode threads are to run: written together under m_SeekMutex, the frame last.
    mutable std::mutex m_SeekMutex;
    std::atomic<int64_t> m_PendingSeekFrame {-1};
    /// A decode thread is running a seek: the frames are not to be shown meanwhile.
    std::atomic<bool> m_SeekRunning {false};
    VideoPlaybackTimeCallback m_PendingSeekCallback = nullptr;
    void* m_PendingSeekData = nullptr;
    bool m_SeekKeepsClock = false;
    std::atomic<bool> m_RewindRequested {false};

    std::mutex m_CompletionMutex;
    dynamic_array<SeekCompletion> m_Completions;
    std::atomic<bool> m_CompletionsPending {false};

    VideoMediaDecoder* m_Decoder = nullptr;
    VideoMediaMemoryOutput* m_Output = nullptr;
    VideoMediaPresentTarget* m_Presenter = nullptr;
    VideoMediaPlaneTextures* m_OwnPlanes = nullptr;
    RealtimeVideoClock m_Clock;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::atomic<bool> m_Looping {false};
    std::atomic<bool> m_Playing {false};
    std::atomic<bool> m_Paused {false};
    /// A time seek asked for before the open completed (NaN: none); run when it completes.
    double m_SeekBeforeOpen = -1.0;
    VideoPlaybackTimeCallback m_SeekBeforeOpenCallback = nullptr;
    void* m_SeekBeforeOpenData = nullptr;
    bool m_SeekBeforeOpenKeepsClock = false;
    int32_t m_Status = kStatusGood;
    VideoPlaybackCallback m_LoopPoint = nullptr;
    VideoPlaybackCallback m_FirstDecode = nullptr;
    void* m_UserData = nullptr;
    bool m_DestroyRequested = false;
    double m_LastUpdateTime = -1.0;
    // Main thread: a seek that will set the clock has been asked for and its completion has not run.
    bool m_ClockSeekOutstanding = false;
    JobFence m_OpenFence;
};
