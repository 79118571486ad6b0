#pragma once
// All playbacks of the process share one pool of decode threads ("QueltVideo"). Each worker asks
// PickNext for the playback that needs decoding most: with equal shares of the recent picks, the
// one with the fewest seconds of ready frames. The main thread updates every playback once a frame
// and hands removed playbacks to the background worker, which closes them once no worker holds them
// and queues their destruction back to the main thread.
//
// Main thread: creation, AddPlayback, RemovePlayback, Update, pause and destruction. Decode
// workers: PickNext. The pool mutex is released by PickNext before a worker takes a playback's mutex.
//
// A worker with nothing to pick waits up to 1 ms while something plays and up to 100 ms while
// nothing does. The waits end early when work may have appeared: a playback added, a live playback
// that became a candidate while a worker waits idle (seen by the next Update), or the quit. Without
// that, a clip that starts playing after an idle spell waits out the rest of every worker's 100 ms.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/STLAllocator.h"

class BackgroundWorker;
class VideoDecodePlayback;
class VideoDecodeThreadPool;
class Thread;

/// A decode thread of the pool.
class VideoDecodeWorker
{
public:
    explicit VideoDecodeWorker(VideoDecodeThreadPool& pool);
    ~VideoDecodeWorker();
    VideoDecodeWorker(const VideoDecodeWorker&) = delete;
    VideoDecodeWorker& operator=(const VideoDecodeWorker&) = delete;

    bool Start();
    void SignalQuit();
    bool IsRunning() const;
    /// Joins, raising the quit flag first.
    void Join();

private:
    static void* Main(void* self);
    VideoDecodeThreadPool& m_Pool;
    Thread* m_Thread = nullptr;
};

class VideoDecodeThreadPool
{
public:
    /// The frames every new playback's memory output gets.
    static constexpr int32_t kFramePoolSize = 16;
    /// A playback's part of the last kHistoryPerPlayback x (live playbacks) picks is its share.
    static constexpr size_t kHistoryPerPlayback = 60;
    static constexpr double kBusySleepSeconds = 0.001;
    static constexpr double kIdleSleepSeconds = 0.1;

    /// The thread count comes from the decode thread hooks (0: no decoding, the owner drives
    /// PickNext itself); no thread starts before the first playback. Destruction requests go to `background`.
    explicit VideoDecodeThreadPool(BackgroundWorker& background);
    /// Stops and joins every worker and destroys every live and dying playback at once.
    ~VideoDecodeThreadPool();
    VideoDecodeThreadPool(const VideoDecodeThreadPool&) = delete;
    VideoDecodeThreadPool& operator=(const VideoDecodeThreadPool&) = delete;

    /// Takes over an opened playback: the threads start if needed and it joins the live list.
    void AddPlayback(VideoDecodePlayback* playback);
    /// Stops the playback and moves it to the dying list; it is destroyed in the background once no
    /// worker holds it. A playback whose open still runs is only asked to destroy itself when it ends.
    /// When no live playback is left the threads are told to quit.
    void DestroyPlayback(VideoDecodePlayback* playback);
    /// Main thread, once per frame: collects quitting threads, updates every live playback (and
    /// steps them once when a step was requested while paused), and schedules the destruction of
    /// dying playbacks that no worker holds.
    void Update();
    /// While paused, each further pause requests one step of every playback at the next Update.
    void Pause();
    void Resume();

    /// A worker's next playback, or null; marks it held by `worker`.
    VideoDecodePlayback* PickNext(VideoDecodeWorker* worker);
    /// Read by a worker before it picks: a wake after this point ends its next wait at once.
    uint64_t GetWakeGeneration() const { return m_WakeGeneration.load(); }
    /// A worker that picked nothing: waits `seconds` or until woken after `seenGeneration`.
    /// `idle` marks a wait while nothing plays, which the main thread's Update looks out for.
    void WaitForWork(uint64_t seenGeneration, double seconds, bool idle);
    /// Ends every worker's current wait.
    void WakeWorkers();
    /// What a worker does with the playback it picked: the pending seek, the rewind, one decode
    /// step, under the playback's mutex; then lets go of it. The decode step's answer.
    static bool ServePlayback(VideoDecodePlayback& playback);
    BackgroundWorker& GetBackgroundWorker() const { return m_Background; }
    /// Whether some live playback is opened and playing (workers then poll every millisecond).
    bool IsAnythingPlaying() const;
    bool IsIdle() const;

    int32_t GetThreadCount() const { return m_ThreadCount; }
    size_t GetRunningWorkerCount() const;
    size_t GetLivePlaybackCount() const;
    size_t GetDyingPlaybackCount() const;
    size_t GetHistorySize() const;
    /// Workers now in the wait of a pool where nothing plays.
    int32_t GetIdleWaitingWorkerCount() const { return m_IdleWaiters.load(); }

private:
    template<class T>
    using VideoArray = std::vector<T, stl_allocator<T, kMemVideo>>;

    void EnsureThreads(int32_t count);
    void StopThreads(bool join);
    void JoinAndDestroyWorkers();
    static void CloseInBackground(void* playback);
    static void DestroyOnMainThread(void* playback);

    BackgroundWorker& m_Background;
    VideoArray<VideoDecodeWorker*> m_Workers;
    VideoArray<VideoDecodePlayback*> m_Playbacks;
    VideoArray<VideoDecodePlayback*> m_Dying;
    VideoArray<VideoDecodePlayback*> m_History;
    mutable std::recursive_mutex m_Mutex;
    // Never taken while waiting for m_Mutex: a worker holds it only to wait, the main thread only to wake.
    std::mutex m_WakeMutex;
    std::condition_variable m_WakeCondition;
    std::atomic<uint64_t> m_WakeGeneration {0};
    std::atomic<int32_t> m_IdleWaiters {0};
    int32_t m_ThreadCount = 0;
    bool m_Paused = false;
    bool m_StepRequested = false;
    bool m_StopPending = false;
};
