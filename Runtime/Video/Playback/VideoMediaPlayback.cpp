/*
 * Runs one video's playback across a background open, the decode threads and the main thread.
 * RunOpen works on its request alone, and CompleteOpen moves the result into the playback and sets
 * m_Opened, which most other methods test first. A seek is posted as a pending frame, carried out
 * by a decode thread in RunPendingSeek, and comes back as a completion that Update runs on the
 * main thread, where the clock is set. Flags shared between threads are atomics, while the seek
 * request and the completion list each have a small mutex of their own.
 */
#include "Runtime/Video/Playback/VideoMediaPlayback.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Clock/VideoReferenceTime.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"
#include "Runtime/Video/Output/VideoFrameSelection.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaPlaneTextures.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"

namespace
{
constexpr const char* kVideoResyncWarning =
    "Video playback resync operation did not correct the drift properly.  Trying a consecutive resync operation further ahead.";

// A NaN-safe remainder: a zero or NaN length leaves the time as it is.
double WrapVideoTimeIntoClip(double time, double length)
{
    // fmod keeps the sign of the time: for a length of 10, 23 gives 3, while -3 stays -3 and is
    // lifted to 7 below.
    const double wrapped = std::fmod(time, length);
    if (std::isnan(wrapped))
        return time;
    return wrapped < 0.0 ? wrapped + length : wrapped;
}

int32_t VideoOpenAlphaMode(bool splitAlpha, bool allowDirectOutput)
{
    // Split alpha wins over direct output when both are asked for.
    if (splitAlpha)
        return kVideoAlphaSideBySide;
    return allowDirectOutput ? kVideoAlphaRequested : kVideoAlphaNone;
}

// The request info of an open: only its alpha mode says something.
class VideoOpenRequestInfo final : public VideoMediaInfo
{
};
}

// What the background open needs; it never touches the playback, so a playback destroyed while
// its open runs leaves the job nothing dangling. Freed by whoever finishes the open.
struct VideoMediaPlayback::OpenRequest
{
    core::string path {kMemVideo};
    core::string secondPath {kMemVideo};
    // Followed only by the completion, and only after the decoder shows no release request; before
    // that test it may point to freed memory.
    VideoMediaPlayback* playback = nullptr;
    // The same decoder as the playback's m_Decoder. While the open is pending, the completion
    // decides when it is destroyed.
    VideoMediaDecoder* decoder = nullptr;
    /// Made by the job on success; the completion hands it to the playback.
    VideoMediaMemoryOutput* output = nullptr;
    BackgroundWorker* background = nullptr;
    bool allowDirectOutput = true;
    bool splitAlpha = false;
    bool opened = false;
    int32_t framePoolSize = 0;
    int64_t byteSize = 0;
    int64_t byteOffset = 0;
};

VideoMediaPlayback* VideoMediaPlayback::Create(VideoDecodeThreadPool& pool, const VideoMediaPlaybackSource& source,
    int32_t framePoolSize, VideoMediaPresentTarget* presenter)
{
    void* memory = AllocateMemory(sizeof(VideoMediaPlayback), alignof(VideoMediaPlayback), kMemVideo);
    return new (memory) VideoMediaPlayback(pool, source, framePoolSize, presenter);
}

// Counterpart of Create, which uses placement new: the object frees its own memory, so nothing may
// touch it after this call.
void VideoMediaPlayback::Destroy()
{
    this->~VideoMediaPlayback();
    FreeMemory(this, kMemVideo);
}

VideoMediaPlayback::VideoMediaPlayback(VideoDecodeThreadPool& pool, const VideoMediaPlaybackSource& source,
    int32_t framePoolSize, VideoMediaPresentTarget* presenter)
    : m_Pool(pool)
    , m_AudioTracks(kMemVideo)
    , m_Completions(kMemVideo)
    , m_Presenter(presenter)
    , m_LoopPoint(source.loopPoint)
    , m_FirstDecode(source.firstDecode)
    , m_UserData(source.userData)
{
    int32_t kind = source.mediaKind;
    if (kind == kVideoMediaKindDerive)
        kind = GetMediaKindFromPath(source.path);
    m_Decoder = CreateVideoMediaDecoder(kind);
    if (m_Decoder == nullptr)
    {
        // The object still exists after this failure, but no job was started and no completion
        // will come, so the creator has to look at the status.
        m_Status = kStatusFailed;
        return;
    }
    void* memory = AllocateMemory(sizeof(OpenRequest), alignof(OpenRequest), kMemVideo);
    auto* request = new (memory) OpenRequest();
    // The request has its own strings because the job may read them after the constructor has
    // returned.
    request->path = source.path;
    request->secondPath = source.secondPath;
    request->playback = this;
    request->decoder = m_Decoder;
    request->background = &pool.GetBackgroundWorker();
    request->allowDirectOutput = source.allowDirectOutput;
    request->splitAlpha = source.splitAlpha;
    request->framePoolSize = framePoolSize;
    request->byteSize = source.byteSize;
    request->byteOffset = source.byteOffset;
    // Set before the job is scheduled, so it is already true whenever the completion comes to
    // clear it.
    m_OpenPending = true;
    m_OpenFence = request->background->ScheduleJobDepends(&VideoMediaPlayback::RunOpen, request, JobFence());
}

VideoMediaPlayback::~VideoMediaPlayback()
{
    // Waits for a decode thread that is still working under this mutex before anything is torn
    // down.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Decoder != nullptr)
    {
        // An open still in flight owns the decoder until it ends: it destroys it when it sees this.
        if (m_OpenPending)
            m_Decoder->RequestRelease();
        else
            DestroyVideoMediaDecoder(m_Decoder);
        m_Decoder = nullptr;
    }
    if (m_Output != nullptr)
    {
        m_Output->~VideoMediaMemoryOutput();
        FreeMemory(m_Output, kMemVideo);
        m_Output = nullptr;
    }
    // Freed after the output, which may have been started on these planes.
    if (m_OwnPlanes != nullptr)
    {
        m_OwnPlanes->~VideoMediaPlaneTextures();
        FreeMemory(m_OwnPlanes, kMemVideo);
        m_OwnPlanes = nullptr;
    }
    ReleaseAudioProviders();
}

void VideoMediaPlayback::FreeOpenRequest(OpenRequest* request)
{
    // Set only when nobody took the output: the completion clears the field once the playback
    // holds it, so the frames are freed exactly once.
    if (request->output != nullptr)
    {
        request->output->~VideoMediaMemoryOutput();
        FreeMemory(request->output, kMemVideo);
    }
    request->~OpenRequest();
    FreeMemory(request, kMemVideo);
}

void VideoMediaPlayback::RunOpen(void* data)
{
    auto* request = static_cast<OpenRequest*>(data);
    VideoOpenRequestInfo info;
    info.SetAlphaMode(VideoOpenAlphaMode(request->splitAlpha, request->allowDirectOutput));
    request->opened = request->decoder->Open(request->path, request->secondPath, request->byteOffset,
        request->byteSize, 'r', &info);
    // No frames are allocated for a playback that is already gone. A release may still be
    // requested after this test; the completion then frees the output with the request.
    if (request->opened && !request->decoder->IsReleaseRequested())
    {
        // The frames are allocated here, off the main thread; the playback takes them at completion.
        void* memory = AllocateMemory(sizeof(VideoMediaMemoryOutput), alignof(VideoMediaMemoryOutput), kMemVideo);
        // A negative pool size is raised to 0 first, as the cast to size_t would turn it into a
        // huge count.
        request->output = new (memory) VideoMediaMemoryOutput(*request->decoder, request->allowDirectOutput,
            size_t(std::max(request->framePoolSize, 0)));
    }
    // A failed open is completed too: a playback whose destruction was asked for meanwhile is only
    // destroyed by its completion, and the failure is recorded on the thread that reads it.
    request->background->QueueRequest(&VideoMediaPlayback::CompleteOpen, request);
}

void VideoMediaPlayback::CompleteOpen(void* data)
{
    auto* request = static_cast<OpenRequest*>(data);
    VideoMediaDecoder* decoder = request->decoder;
    // Asked of the decoder and not of the playback, since the destructor leaves just this sign
    // behind and request->playback must not be followed until it is ruled out.
    if (decoder->IsReleaseRequested())
    {
        // The playback is gone already.
        DestroyVideoMediaDecoder(decoder);
        FreeOpenRequest(request);
        return;
    }
    VideoMediaPlayback& playback = *request->playback;
    // From here on the playback's destructor destroys the decoder itself instead of requesting its
    // release.
    playback.m_OpenPending = false;
    playback.m_OpenFence = JobFence();
    bool loaded = false;
    if (request->opened)
    {
        VideoOpenRequestInfo info;
        info.SetAlphaMode(VideoOpenAlphaMode(request->splitAlpha, request->allowDirectOutput));
        // The second half of the open, run on the completion's thread with the same alpha mode.
        // When Open failed, loaded stays false and both failures share the path below.
        loaded = decoder->Load(request->path, request->byteOffset, request->byteSize, &info);
    }
    if (!loaded)
    {
        DestroyVideoMediaDecoder(decoder);
        // Cleared so that the destructor does not destroy the decoder a second time.
        playback.m_Decoder = nullptr;
        playback.m_Status = kStatusFailed;
        FreeOpenRequest(request);
        // A destruction asked for during the open was put off until now. This comes last because
        // the playback may be gone when the call returns.
        if (playback.m_DestroyRequested)
            playback.m_Pool.DestroyPlayback(&playback);
        return;
    }
    if (playback.m_DestroyRequested)
    {
        // Marked opened so that the pool takes the usual way: stopped, closed in the background.
        playback.m_Output = request->output;
        request->output = nullptr;
        playback.m_Opened.store(true);
        FreeOpenRequest(request);
        playback.m_Pool.DestroyPlayback(&playback);
        return;
    }
    if (const VideoMediaInfo* info = decoder->GetInfo())
        info->GetSize(playback.m_Width, playback.m_Height);
    {
        // The decode threads work under this mutex, so they see the output either absent or in
        // place.
        std::lock_guard<std::recursive_mutex> lock(playback.m_Mutex);
        playback.m_Output = request->output;
        request->output = nullptr;
    }
    VideoMediaPresentTarget* presenter = playback.GetPresenter();
    if (playback.m_Output != nullptr && presenter != nullptr)
        playback.m_Output->Start(*presenter);
    // Set only once the decoder, size and output are ready and the output has started, because the
    // decode side takes m_Opened as leave to use them.
    if (playback.m_Output != nullptr && presenter != nullptr && playback.m_Output->GetStatus() == 0)
        playback.m_Opened.store(true);
    else
        playback.m_Status = kStatusFailed;
    // The count is 0 unless the playback is opened, so a failed start configures no tracks.
    const uint16_t tracks = playback.GetAudioTrackCount();
    for (uint16_t track = 0; track < tracks; ++track)
        playback.ConfigureAudioTrack(track);
    // A time below 0 means that no seek is waiting. The playback counts as opened by now, so this
    // call posts the seek instead of putting it off again.
    if (playback.IsOpened() && playback.m_SeekBeforeOpen >= 0.0)
    {
        const double time = playback.m_SeekBeforeOpen;
        playback.m_SeekBeforeOpen = -1.0;
        playback.SeekToTimeInternal(playback.m_SeekBeforeOpenCallback, playback.m_SeekBeforeOpenData, time,
            playback.m_SeekBeforeOpenKeepsClock);
    }
    FreeOpenRequest(request);
}

// A presenter given at creation is used as it is. Otherwise the playback makes its own plane
// textures on first need and keeps them, so m_OwnPlanes is set only when no presenter was given.
VideoMediaPresentTarget* VideoMediaPlayback::GetPresenter()
{
    if (m_Presenter != nullptr)
        return m_Presenter;
    if (m_OwnPlanes == nullptr)
    {
        void* memory = AllocateMemory(sizeof(VideoMediaPlaneTextures), alignof(VideoMediaPlaneTextures), kMemVideo);
        m_OwnPlanes = new (memory) VideoMediaPlaneTextures(nullptr, nullptr);
    }
    return m_OwnPlanes;
}

// Queries.

double VideoMediaPlayback::GetTime() const
{
    return VideoPlaybackTimeAt(m_Clock.GetTime(), GetLength(), GetLooping());
}

double VideoMediaPlayback::GetFrameRate() const
{
    const VideoMediaInfo* info = IsOpened() && m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr;
    // 30 stands in only while there is no info; an opened clip may report a rate of 0, which
    // callers that divide by it have to allow for.
    return info != nullptr ? double(info->GetFrameRate()) : 30.0;
}

double VideoMediaPlayback::GetLength() const
{
    // Rounded through float, so about seven significant digits remain; compare with it using a
    // margin.
    return IsOpened() && m_Decoder != nullptr ? double(float(m_Decoder->GetDuration())) : 0.0;
}

int64_t VideoMediaPlayback::GetFrameCount() const
{
    // A negative count from the decoder is reported as 0.
    return IsOpened() && m_Decoder != nullptr ? std::max<int64_t>(m_Decoder->GetFrameCount(), 0) : 0;
}

int32_t VideoMediaPlayback::GetAlphaMode() const
{
    const VideoMediaInfo* info = IsOpened() && m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr;
    return info != nullptr ? info->GetAlphaMode() : 0;
}

bool VideoMediaPlayback::HasBufferedFrames() const
{
    return IsOpened() && m_Output != nullptr && m_Output->IsHalfFull();
}

uint16_t VideoMediaPlayback::GetAudioTrackCount() const
{
    const VideoMediaInfo* info = IsOpened() && m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr;
    return info != nullptr ? info->GetAudioTrackCount() : 0;
}

core::string VideoMediaPlayback::GetAudioLanguageCode(uint16_t track) const
{
    const VideoMediaInfo* info = IsOpened() && m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr;
    return info != nullptr ? info->GetAudioLanguage(track) : core::string();
}

uint16_t VideoMediaPlayback::GetAudioChannelCount(uint16_t track) const
{
    const VideoMediaInfo* info = IsOpened() && m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr;
    return info != nullptr ? info->GetAudioChannelCount(track) : 0;
}

int32_t VideoMediaPlayback::GetPixelAspectRatioNumerator() const
{
    int32_t numerator = 1;
    int32_t denominator = 1;
    if (const VideoMediaInfo* info = IsOpened() && m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr)
        info->GetPixelAspectRatio(numerator, denominator);
    return numerator;
}

int32_t VideoMediaPlayback::GetPixelAspectRatioDenominator() const
{
    int32_t numerator = 1;
    int32_t denominator = 1;
    if (const VideoMediaInfo* info = IsOpened() && m_Decoder != nullptr ? m_Decoder->GetInfo() : nullptr)
        info->GetPixelAspectRatio(numerator, denominator);
    return denominator;
}

bool VideoMediaPlayback::IsAudioTrackEnabled(uint16_t track) const
{
    // The range test comes first because shifting by the width of the mask or more is undefined.
    // The shift binds before the &: a mask of 5 has tracks 0 and 2 on.
    return track < kMaxAudioTracks && (m_DecodedTracks.load() >> track & 1u) != 0;
}

bool VideoMediaPlayback::HasPendingSeek() const
{
    // Posted frames are clamped to 0 or more, so -1 is free to mean none. The second flag covers
    // the time in which a decode thread has taken the seek but not finished it.
    return m_PendingSeekFrame.load() != -1 || m_SeekRunning.load();
}

bool VideoMediaPlayback::CanAcceptFrame() const
{
    return IsOpened() && m_Output != nullptr && m_Output->CanAcceptFrame();
}

size_t VideoMediaPlayback::GetReadyFrameCount() const
{
    return IsOpened() && m_Output != nullptr ? m_Output->GetReadyFrameCount() : 0;
}

// Control.

void VideoMediaPlayback::Play()
{
    m_Clock.Start();
    m_Paused.store(false);
    m_Playing.store(true);
}

void VideoMediaPlayback::Pause()
{
    m_Playing.store(false);
    m_Paused.store(true);
    m_Clock.Pause();
}

// Unlike Pause, this throws away the decoded frames and stops the clock, which then reads 0. The
// decoder is not moved.
void VideoMediaPlayback::Stop()
{
    m_Playing.store(false);
    m_Paused.store(false);
    if (m_Output != nullptr)
        m_Output->ClearFrames();
    m_Clock.Stop();
}

bool VideoMediaPlayback::IsActive() const
{
    return m_Clock.IsRunning() || m_Clock.IsPaused();
}

// The caller's callback waits in m_SeekCallback until OnSeekCompleted runs it from Update. Another
// seek before then replaces it, and the earlier callback is not called.
void VideoMediaPlayback::SeekToTime(VideoPlaybackCallback callback, void* userData, double time)
{
    m_Clock.SetSeekInProgress();
    m_SeekCallback = callback;
    m_SeekCallbackData = userData;
    SeekToTimeInternal(&VideoMediaPlayback::OnSeekCompleted, this, time, false);
    // Holds back CheckEndOfClip until a completion arrives. Without a decoder none would come, so
    // the flag stays off.
    m_ClockSeekOutstanding = m_Decoder != nullptr;
}

void VideoMediaPlayback::SeekToTimeKeepClock(VideoPlaybackCallback callback, void* userData, double time)
{
    m_Clock.SetSeekInProgress();
    m_SeekCallback = callback;
    m_SeekCallbackData = userData;
    // With the clock kept, the completion carries -1 as its time and RunCompletions sets no new
    // one. The end-of-clip check is not held back either.
    SeekToTimeInternal(&VideoMediaPlayback::OnSeekCompleted, this, time, true);
}

void VideoMediaPlayback::SeekToFrame(int64_t frame, VideoPlaybackCallback callback, void* userData)
{
    m_Clock.SetSeekInProgress();
    m_SeekCallback = callback;
    m_SeekCallbackData = userData;
    // Needs no frame rate, so the request can be posted before the open completes; it waits until
    // a decode thread finds the playback opened.
    SeekToFrameInternal(frame, &VideoMediaPlayback::OnSeekCompleted, this, false);
    m_ClockSeekOutstanding = m_Decoder != nullptr;
}

void VideoMediaPlayback::SeekToTimeInternal(VideoPlaybackTimeCallback callback, void* userData, double time, bool keepClock)
{
    if (m_Decoder == nullptr)
        return;
    if (!IsOpened())
    {
        // The frame rate is not known yet: the seek runs once the open completes.
        if (m_OpenPending)
        {
            m_SeekBeforeOpen = std::max(time, 0.0);
            m_SeekBeforeOpenCallback = callback;
            m_SeekBeforeOpenData = userData;
            m_SeekBeforeOpenKeepsClock = keepClock;
        }
        return;
    }
    SeekToFrameInternal(m_Decoder->TimeToFrame(time), callback, userData, keepClock);
}

void VideoMediaPlayback::SeekToFrameInternal(int64_t frame, VideoPlaybackTimeCallback callback, void* userData, bool keepClock)
{
    // Before the open the frame count is unknown: the decode thread clamps it when it runs the seek.
    const int64_t last = IsOpened() ? std::max<int64_t>(GetFrameCount() - 1, 0) : INT64_MAX;
    // Drops a time seek still waiting for the open, which would otherwise replace this newer
    // request when the open completes.
    m_SeekBeforeOpen = -1.0;
    // The frame is stored last because HasPendingSeek reads it without this lock. In a clip of 100
    // frames, 250 becomes 99 and -5 becomes 0.
    std::lock_guard<std::mutex> lock(m_SeekMutex);
    m_PendingSeekCallback = callback;
    m_PendingSeekData = userData;
    m_SeekKeepsClock = keepClock;
    // A later request replaces one no decode thread has taken yet.
    m_PendingSeekFrame.store(std::clamp<int64_t>(frame, 0, last));
}

void VideoMediaPlayback::StepForward()
{
    StepFrame();
    // StepFrame moves the raw clock; this writes back the time with the clip's length and looping
    // applied.
    m_Clock.SetTime(GetTime());
}

void VideoMediaPlayback::StepFrame()
{
    if (!IsOpened() || m_Decoder == nullptr)
        return;
    const double elapsed = m_Clock.GetTime();
    const double rate = GetFrameRate();
    // At 25 frames a second a step is 0.04 s. A rate of 0 gives a step of 0 instead of a division
    // by zero.
    const double frameDuration = rate != 0.0 ? 1.0 / rate : 0.0;
    m_Clock.SetTime(elapsed + frameDuration);
    // Releases what lies between the old time and the new one. The output needs no null test,
    // since m_Opened is set only when there is one.
    m_Output->ReleaseFramesThrough(*this, elapsed, GetTime());
}

void VideoMediaPlayback::SetPlaybackSpeed(double speed)
{
    // Read before the rate changes and set again after it, so a change of speed does not move the
    // current time.
    const double time = m_Clock.GetTime();
    m_Clock.SetRate(speed);
    m_Clock.SetTime(time);
}

void VideoMediaPlayback::SetReferenceClock(VideoReferenceTime* reference, VideoPlaybackTimeCallback changed, void* userData)
{
    m_Clock.SetReference(reference);
    // Kept for OnResyncCompleted, which reports the playback's time through it after a drift seek;
    // nothing is called here.
    m_ReferenceChanged = changed;
    m_ReferenceChangedData = userData;
}

// The decode threads' side, each under the playback's mutex.

void VideoMediaPlayback::RunPendingSeek()
{
    if (!IsOpened())
        return;
    VideoPlaybackTimeCallback callback;
    void* userData;
    bool keepClock;
    int64_t frame;
    {
        // Held only while the request is taken, so the main thread can post a newer seek while the
        // decoder is still busy with this one.
        std::lock_guard<std::mutex> lock(m_SeekMutex);
        frame = m_PendingSeekFrame.load();
        if (frame == -1)
            return;
        callback = m_PendingSeekCallback;
        userData = m_PendingSeekData;
        keepClock = m_SeekKeepsClock;
        m_PendingSeekCallback = nullptr;
        m_PendingSeekData = nullptr;
        m_SeekKeepsClock = false;
        // Raised before the pending frame is cleared. The other way round, HasPendingSeek could
        // briefly answer no and an old frame would be presented.
        m_SeekRunning.store(true);
        m_PendingSeekFrame.store(-1);
    }
    // Clamped again, as a frame posted before the open had no real upper bound.
    frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(GetFrameCount() - 1, 0));
    // Frames decoded at the old position must be gone before the decoder delivers any from the new
    // one.
    m_Output->ClearFrames();
    double time = m_Decoder->SeekToFrame(frame) ? m_Decoder->FrameToTime(frame) : -1.0;
    // A time of -1 tells RunCompletions to leave the clock alone, after a failed seek as well as
    // for a kept clock. The callback runs in both cases.
    if (keepClock)
        time = -1.0;
    {
        std::lock_guard<std::mutex> lock(m_CompletionMutex);
        m_Completions.push_back({callback, userData, time});
        m_CompletionsPending.store(true);
    }
    // Lowered only after the completion is queued, so once the seek no longer reads as pending its
    // completion is already there to run.
    m_SeekRunning.store(false);
}

void VideoMediaPlayback::RunRewind()
{
    if (!m_RewindRequested.load() || m_Decoder == nullptr || !IsOpened())
        return;
    // A rewind that fails leaves the request standing, so the next call tries again.
    if (m_Decoder->Rewind())
        m_RewindRequested.store(false);
}

bool VideoMediaPlayback::DecodeStep()
{
    if (m_FirstDecode != nullptr)
    {
        // Taken out of the field before the call so that it fires once. This stands ahead of the
        // opened test, so the first step reports even when there is nothing to decode yet.
        VideoPlaybackCallback firstDecode = m_FirstDecode;
        m_FirstDecode = nullptr;
        firstDecode(m_UserData);
    }
    if (!IsOpened() || m_Output == nullptr)
        return false;
    int64_t frame = 0;
    if (!m_Output->DecodeIntoFreeFrame(*this, frame))
        return false;
    // The memory output's audio goes out with each presented frame: nothing to hand over here.
    const int64_t frames = GetFrameCount();
    // Asked for as soon as the last frame is decoded, ahead of the clock reaching it: frame 99 of
    // 100. CheckEndOfClip makes the request for outputs that do not need this, and a clip of one
    // frame is left alone here.
    if (m_Output->NeedsDecoderRewind() && GetLooping() && frames > 1 && frame != 0 && frame >= frames - 1)
        m_RewindRequested.store(true);
    return true;
}

void VideoMediaPlayback::CloseForDestruction()
{
    // While the open is pending, the job is using the decoder, so its source is not closed from
    // here.
    if (m_Decoder != nullptr && !m_OpenPending)
        m_Decoder->CloseSource();
    if (m_Output != nullptr)
        m_Output->Stop();
}

// Main thread, once a frame.

void VideoMediaPlayback::Update()
{
    // The order counts: completions run before the end-of-clip check, so a seek that has landed
    // has already set the clock when the end is tested.
    RefreshAudioTracks();
    CheckDrift();
    RunCompletions();
    CheckEndOfClip();
}

void VideoMediaPlayback::CheckDrift()
{
    if (!IsPlaying())
        return;
    const double length = GetLength();
    const bool looping = GetLooping();
    double drift = 0.0;
    if (!m_Clock.MeasureDrift(looping, drift, length))
        return;
    // A frame rate of 0 makes both bounds infinite: such a playback never resyncs.
    const double fps = GetFrameRate();
    const double largest = 20.0 / fps;
    // At 25 frames a second the drift is limited to 0.8 s either way, and anything up to 0.2 s is
    // accepted below.
    drift = std::clamp(drift, -largest, largest);
    // Written as a negation so that a NaN drift also counts as within bounds and starts no seek.
    if (!(std::fabs(drift) > 5.0 / fps))
    {
        m_ResyncLead = kInitialResyncLead;
        return;
    }
    if (drift < 0.0)
        m_ResyncLead = kInitialResyncLead;
    // Aims ahead of the reference, which moves on while the seek runs: reference 10 s, drift 0.4 s
    // and a lead of 2 give 10.8 s.
    double target = m_Clock.GetReferenceElapsed() + std::fabs(drift) * m_ResyncLead;
    if (looping)
    {
        if (target >= length || target < 0.0)
            target = WrapVideoTimeIntoClip(target, length);
    }
    else if (target < 0.0)
    {
        target = 0.0;
    }
    // Also catches a looping clip of length 0, for which the wrap leaves the time unchanged.
    if (target > length)
        target = length;
    // The first positive drift only raises the lead for next time. Another one, before a negative
    // or accepted drift has reset the lead, warns and then aims further ahead still.
    if (drift > 0.0)
    {
        if (m_ResyncLead > kInitialResyncLead)
            ReportWarning(kVideoResyncWarning);
        m_ResyncLead *= 1.5;
    }
    m_Clock.SetResyncPending();
    SeekToTimeInternal(&VideoMediaPlayback::OnResyncCompleted, this, target, false);
}

void VideoMediaPlayback::RunCompletions()
{
    if (!m_CompletionsPending.load())
        return;
    dynamic_array<SeekCompletion> completions(kMemVideo);
    {
        // The list is swapped out so that callbacks run without the lock: a callback may post a
        // new seek, and decode threads can go on queueing completions meanwhile.
        std::lock_guard<std::mutex> lock(m_CompletionMutex);
        completions.swap(m_Completions);
        m_CompletionsPending.store(false);
    }
    for (const SeekCompletion& completion : completions)
        if (completion.callback != nullptr)
            completion.callback(completion.userData, completion.time);
    if (!completions.empty())
        m_ClockSeekOutstanding = false;
    // Each completion's callback has run, but only the newest one's time reaches the clock, and
    // only when it is not the -1 of a failed or clock-keeping seek.
    if (!completions.empty() && completions.back().time != -1.0)
    {
        // Lower than any clip time, so the next end-of-clip check does not take a seek backwards
        // for a loop.
        m_LastUpdateTime = -1.0;
        // A stopped clock reads 0 whatever it is set to: a seek before the first play (a player
        // preparing at a time or frame) holds its time in the paused clock, and play goes on from it.
        if (m_Clock.GetState() == VideoClock::kStopped)
            m_Clock.Pause();
        m_Clock.SetTime(completions.back().time);
    }
}

void VideoMediaPlayback::CheckEndOfClip()
{
    // Before the open completes the length is 0: there is no end to reach yet.
    if (!IsOpened())
        return;
    // Until a seek lands, the clock runs on from where it was: a finished clip played again (its
    // seek to 0 still on the way) would read as wrapping, and one sought back from near its end as
    // ending. Neither has reached its end; the check resumes from the time the seek sets.
    if (m_ClockSeekOutstanding)
        return;
    const double time = GetTime();
    if (GetLooping())
    {
        // A loop shows as time running backwards: in a 10 s clip, 9.96 at the last update and 0.02
        // now.
        if (m_LastUpdateTime > time)
        {
            // Outputs that need the decoder rewound had their request made in DecodeStep when the
            // last frame was decoded; asking again would rewind twice.
            if (m_Output == nullptr || !m_Output->NeedsDecoderRewind())
                m_RewindRequested.store(true);
            if (m_LoopPoint != nullptr)
                m_LoopPoint(m_UserData);
        }
        m_LastUpdateTime = time;
        return;
    }
    // The comparison with the last time keeps a clip resting at its end from reporting that end
    // again at every update.
    if (time >= GetLength() - kVideoEndEpsilon && time != m_LastUpdateTime)
    {
        // Paused before the callback, so a callback that seeks or plays again is not undone.
        Pause();
        if (m_LoopPoint != nullptr)
            m_LoopPoint(m_UserData);
    }
    m_LastUpdateTime = time;
}

// The completion's time is not used here: RunCompletions sets the clock from it after the
// callbacks have run.
void VideoMediaPlayback::OnSeekCompleted(void* data, double)
{
    auto& playback = *static_cast<VideoMediaPlayback*>(data);
    // Samples already in the rings belong to the position before the seek and would be heard after
    // it.
    playback.SkipBufferedAudio();
    playback.m_Clock.SetTime(playback.GetTime());
    if (playback.m_SeekCallback != nullptr)
        playback.m_SeekCallback(playback.m_SeekCallbackData);
}

void VideoMediaPlayback::OnResyncCompleted(void* data, double)
{
    auto& playback = *static_cast<VideoMediaPlayback*>(data);
    playback.SkipBufferedAudio();
    // Ends the state set in CheckDrift before the seek. The owner is told the playback's time only
    // after that.
    playback.m_Clock.ClearResyncPending();
    if (playback.m_ReferenceChanged != nullptr)
        playback.m_ReferenceChanged(playback.m_ReferenceChangedData, playback.GetTime());
}

// Presentation.

bool VideoMediaPlayback::PresentFrameAt(VideoMediaPresentTarget& target, int64_t* frameIndex, double time)
{
    // While a seek is under way, the ready frames may still be from the old position, so none is
    // shown.
    if (HasPendingSeek() || !IsOpened() || m_Output == nullptr)
        return false;
    const VideoMediaFrame* frame = m_Output->SelectFrame(*this, time);
    if (frame == nullptr)
        return false;
    // Audio travels with the frame chosen for display, and only during play, so presenting a frame
    // while paused pushes no sound. It goes out even if Present fails below.
    if (IsPlaying())
        PushAudio(frame);
    int64_t presented = -1;
    if (!m_Output->Present(target, frame, *this, presented))
        return false;
    // Written only on success; after a false result the caller's value is unchanged.
    if (frameIndex != nullptr)
        *frameIndex = presented;
    return true;
}

bool VideoMediaPlayback::UpdateFrame(VideoMediaPresentTarget& target, int64_t* frameIndex)
{
    return PresentFrameAt(target, frameIndex, GetTime());
}

bool VideoMediaPlayback::UpdateLatestFrame(VideoMediaPresentTarget& target, int64_t* frameIndex)
{
    if (!IsOpened() || m_Output == nullptr)
        return false;
    double oldest = 0.0;
    if (!m_Output->GetOldestReadyFrameTime(oldest) && !(m_Output->IsHalfFull() && m_Output->GetOldestReadyFrameTime(oldest)))
        return false;
    // Asks for no later time than that of the oldest ready frame: with the clock at 3.0 s and that
    // frame at 2.0 s it asks for 2.0, where UpdateFrame would ask for 3.0.
    return PresentFrameAt(target, frameIndex, std::min(GetTime(), oldest));
}

bool VideoMediaPlayback::UpdateFrame(RenderTexture* target, int64_t* frameIndex)
{
    // Called before m_OwnPlanes is tested, because it may create them. With a presenter given at
    // creation, the render texture is not used.
    VideoMediaPresentTarget* presenter = GetPresenter();
    if (m_OwnPlanes != nullptr)
        m_OwnPlanes->SetPlaneTarget(target);
    return UpdateFrame(*presenter, frameIndex);
}

bool VideoMediaPlayback::UpdateLatestFrame(RenderTexture* target, int64_t* frameIndex)
{
    // The same order as in UpdateFrame above: own planes have to exist before they can be given
    // their target.
    VideoMediaPresentTarget* presenter = GetPresenter();
    if (m_OwnPlanes != nullptr)
        m_OwnPlanes->SetPlaneTarget(target);
    return UpdateLatestFrame(*presenter, frameIndex);
}
