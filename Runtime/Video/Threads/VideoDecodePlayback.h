#pragma once
// What the decode thread pool asks of a playback: whether it wants decoding, how full its frame
// queue is, the decode work itself under the playback's own lock, its per-frame update on the main
// thread, and its release. The playback implements it; the pool never sees the rest of the player.
// The pool keeps its scheduling state (the worker holding it, its part of the recent picks) here.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Jobs/JobFence.h"

class VideoDecodeWorker;

class VideoDecodePlayback
{
public:
    virtual bool IsOpened() const = 0;
    /// Its open is still running: destruction has to wait for the open's end.
    virtual bool IsOpenPending() const { return !IsOpened(); }
    virtual bool IsPlaying() const = 0;
    /// Whether the decode threads are to fill its queue: while it plays, by default.
    virtual bool WantsDecoding() const { return IsPlaying(); }
    virtual bool HasPendingSeek() const = 0;
    virtual bool IsRewindRequested() const = 0;
    /// Whether the output has a free frame; false without an output.
    virtual bool CanAcceptFrame() const = 0;
    /// The output's ready frames; 0 without an output.
    virtual size_t GetReadyFrameCount() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual float GetSchedulingWeight() const { return 1.0f; }
    /// Held by the worker around the seek, the rewind and the decode step.
    virtual std::recursive_mutex& GetMutex() = 0;
    virtual void RunPendingSeek() = 0;
    virtual void RunRewind() = 0;
    /// Decodes what the playback needs next; false when there was nothing to do.
    virtual bool DecodeStep() = 0;
    /// Main thread, once per frame.
    virtual void Update() = 0;
    virtual bool CanStep() const = 0;
    virtual void StepForward() = 0;
    /// Main thread: stops playing before the playback leaves the live list.
    virtual void Stop() = 0;
    /// A playback whose open has not completed is told to destroy itself once it has.
    virtual void RequestDestroy() = 0;
    /// Background worker, under the playback's mutex: closes the decoder's source and stops the output.
    virtual void CloseForDestruction() = 0;
    /// The job that opens the playback; its destruction waits for it.
    virtual JobFence GetOpenFence() const { return JobFence(); }
    /// Main thread: destroys the playback (its destructor and its memory).
    virtual void Destroy() = 0;

    /// Set by the pool when a worker takes the playback, cleared by the worker when done.
    std::atomic<VideoDecodeWorker*> currentWorker {nullptr};
    /// How often the playback appears in the pool's recent picks. Under the pool's mutex.
    int32_t scheduleCount = 0;

protected:
    ~VideoDecodePlayback() = default;
};
