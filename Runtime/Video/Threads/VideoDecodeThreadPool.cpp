/*
 * Runs decode threads that share one list of playbacks. Adding a playback starts the threads if
 * there are none; each worker then loops: pick a playback under the pool's mutex, mark it as held
 * through currentWorker, serve it under its own mutex, let go. Update collects quitting workers
 * and passes dying playbacks that nobody holds to a background close, which queues the final
 * destruction. A generation counter under a separate mutex keeps a wake from getting lost between
 * a fruitless pick and the wait. m_Workers and m_StopPending have no lock, so the calls that
 * start, stop and update must stay on one thread.
 */
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Video/Decoding/VideoDecodeThreadHooks.h"
#include "Runtime/Video/Threads/VideoDecodePlayback.h"

namespace
{
constexpr const char* kVideoThreadName = "QueltVideo";

// The arguments reach the constructor as lvalues, so a reference parameter, such as the pool of a
// worker, binds to the caller's own object.
template<class T, class... Arguments>
T* NewVideoObject(Arguments&&... arguments)
{
    void* memory = AllocateMemory(sizeof(T), alignof(T), kMemVideo);
    return new (memory) T(arguments...);
}

template<class T>
void DeleteVideoObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemVideo);
}

// What a background destruction needs: the playback, and where to queue its final destruction.
struct DestructionJob
{
    DestructionJob(VideoDecodePlayback* p, BackgroundWorker& b) : playback(p), background(b) {}
    VideoDecodePlayback* playback;
    BackgroundWorker& background;
};

// One scheduling candidate; a handful per pick, on the stack.
struct Candidate
{
    float weight;
    float buffered;
    float share;
    VideoDecodePlayback* playback;
};

// A seek or rewind qualifies a playback even when its output is full or absent. The currentWorker
// test keeps two workers off one playback; it holds only because PickNext tests and sets it under
// the pool's mutex.
bool IsCandidate(const VideoDecodePlayback& playback)
{
    return playback.IsOpened() && playback.currentWorker.load() == nullptr && playback.WantsDecoding()
        && (playback.HasPendingSeek() || playback.IsRewindRequested() || playback.CanAcceptFrame());
}
} // namespace

VideoDecodeWorker::VideoDecodeWorker(VideoDecodeThreadPool& pool)
    : m_Pool(pool)
    , m_Thread(NewVideoObject<Thread>())
{
    m_Thread->SetName(kVideoThreadName);
}

VideoDecodeWorker::~VideoDecodeWorker()
{
    // Main reads m_Thread in its loop condition, so the thread has to end before the object is
    // deleted.
    Join();
    DeleteVideoObject(m_Thread);
}

bool VideoDecodeWorker::Start()
{
    return m_Thread->Run(&VideoDecodeWorker::Main, this);
}

void VideoDecodeWorker::SignalQuit()
{
    m_Thread->SignalQuit();
}

bool VideoDecodeWorker::IsRunning() const
{
    return m_Thread->IsRunning();
}

void VideoDecodeWorker::Join()
{
    m_Thread->WaitForExit(true);
}

void* VideoDecodeWorker::Main(void* self)
{
    auto& worker = *static_cast<VideoDecodeWorker*>(self);
    VideoDecodeThreadHooks& hooks = GetVideoDecodeThreadHooks();
    hooks.OnDecodeThreadStarted(kVideoThreadName);
    VideoDecodeThreadPool& pool = worker.m_Pool;
    while (!worker.m_Thread->IsQuitSignaled())
    {
        // Read before the pick, not after. If `seen` is 7 and a playback is added just after
        // PickNext looked, the generation becomes 8 and WaitForWork returns at once.
        const uint64_t seen = pool.GetWakeGeneration();
        VideoDecodePlayback* playback = pool.PickNext(&worker);
        if (playback == nullptr)
        {
            const bool playing = pool.IsAnythingPlaying();
            pool.WaitForWork(seen, playing ? VideoDecodeThreadPool::kBusySleepSeconds : VideoDecodeThreadPool::kIdleSleepSeconds, !playing);
            continue;
        }
        // ServePlayback has already let go of the playback, so it must not be touched from here
        // on. The short sleep keeps a candidate with nothing to decode from being picked in a
        // tight loop.
        if (!VideoDecodeThreadPool::ServePlayback(*playback))
            Thread::Sleep(VideoDecodeThreadPool::kBusySleepSeconds);
    }
    hooks.OnDecodeThreadEnding();
    return nullptr;
}

bool VideoDecodeThreadPool::ServePlayback(VideoDecodePlayback& playback)
{
    std::lock_guard<std::recursive_mutex> lock(playback.GetMutex());
    // Seek and rewind come before the decode step, so that the step works from the position they
    // leave.
    if (playback.HasPendingSeek())
        playback.RunPendingSeek();
    if (playback.IsRewindRequested())
        playback.RunRewind();
    const bool decoded = playback.DecodeStep();
    // Cleared under the playback's mutex only: the dying-list check reads it under the pool's,
    // and a playback never leaves a worker's hands between the two.
    playback.currentWorker.store(nullptr);
    return decoded;
}

VideoDecodeThreadPool::VideoDecodeThreadPool(BackgroundWorker& background)
    : m_Background(background)
    , m_ThreadCount(std::max(GetVideoDecodeThreadHooks().GetDecodeThreadCount(), 0))
{
    // The count is clamped to 0 above, since a negative one would turn into a huge size_t here.
    m_Workers.reserve(size_t(m_ThreadCount));
}

VideoDecodeThreadPool::~VideoDecodeThreadPool()
{
    m_StopPending = false;
    // Workers go first: one of them may still be decoding a playback that is destroyed below.
    JoinAndDestroyWorkers();
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (VideoDecodePlayback* playback : m_Playbacks)
        playback->Destroy();
    for (VideoDecodePlayback* playback : m_Dying)
        playback->Destroy();
    m_Playbacks.clear();
    m_Dying.clear();
    m_History.clear();
}

void VideoDecodeThreadPool::WaitForWork(uint64_t seenGeneration, double seconds, bool idle)
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    if (idle)
        ++m_IdleWaiters;
    // The predicate is tested before blocking and after each wakeup, so an earlier wake is noticed
    // and a spurious one does not end the wait.
    m_WakeCondition.wait_for(lock, std::chrono::duration<double>(seconds),
        [&] { return m_WakeGeneration.load() != seenGeneration; });
    if (idle)
        --m_IdleWaiters;
}

void VideoDecodeThreadPool::WakeWorkers()
{
    {
        // Raising the generation under the mutex closes the gap in which a waiter has tested its
        // predicate but is not blocked yet, where the notification would miss it.
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        ++m_WakeGeneration;
    }
    m_WakeCondition.notify_all();
}

void VideoDecodeThreadPool::JoinAndDestroyWorkers()
{
    // All workers are told to quit before the first join, so they wind down side by side and not
    // one after another.
    for (VideoDecodeWorker* worker : m_Workers)
        worker->SignalQuit();
    // A joined worker in its idle wait would hold the main thread for the rest of it.
    WakeWorkers();
    for (VideoDecodeWorker* worker : m_Workers)
        DeleteVideoObject(worker);
    m_Workers.clear();
}

void VideoDecodeThreadPool::EnsureThreads(int32_t count)
{
    // Workers told to quit earlier may still be in the list and would pass for running ones below,
    // so they are joined and replaced.
    if (m_StopPending)
    {
        JoinAndDestroyWorkers();
        m_StopPending = false;
    }
    if (!m_Workers.empty())
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        VideoDecodeWorker* worker = NewVideoObject<VideoDecodeWorker>(*this);
        // A failed start ends the loop but keeps the workers already running. With none at all,
        // the next AddPlayback tries again.
        if (!worker->Start())
        {
            DeleteVideoObject(worker);
            break;
        }
        m_Workers.push_back(worker);
    }
}

void VideoDecodeThreadPool::StopThreads(bool join)
{
    // Without a join the caller does not block; the flag makes Update collect the workers as they
    // exit.
    m_StopPending = !join;
    if (join)
    {
        JoinAndDestroyWorkers();
        return;
    }
    for (VideoDecodeWorker* worker : m_Workers)
        worker->SignalQuit();
    WakeWorkers();
}

void VideoDecodeThreadPool::AddPlayback(VideoDecodePlayback* playback)
{
    if (playback == nullptr)
        return;
    EnsureThreads(m_ThreadCount);
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_Playbacks.push_back(playback);
    }
    WakeWorkers();
}

void VideoDecodeThreadPool::DestroyPlayback(VideoDecodePlayback* playback)
{
    if (playback == nullptr)
        return;
    if (playback->IsOpenPending())
    {
        playback->RequestDestroy();
        return;
    }
    playback->Stop();
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        // Once off the live list under the mutex, the playback cannot be picked again; a worker
        // that already took it still shows in currentWorker.
        m_Playbacks.erase(std::remove(m_Playbacks.begin(), m_Playbacks.end(), playback), m_Playbacks.end());
        // The history holds plain pointers, and PickNext lowers scheduleCount through them when it
        // trims, so no entry may outlive the playback.
        m_History.erase(std::remove(m_History.begin(), m_History.end(), playback), m_History.end());
        playback->scheduleCount = 0;
        m_Dying.push_back(playback);
    }
    if (IsIdle())
        StopThreads(false);
}

void VideoDecodeThreadPool::Update()
{
    if (m_StopPending)
    {
        for (auto it = m_Workers.begin(); it != m_Workers.end();)
        {
            // Deleting a worker joins it, so those still running are left for a later frame.
            if ((*it)->IsRunning())
            {
                ++it;
                continue;
            }
            DeleteVideoObject(*it);
            it = m_Workers.erase(it);
        }
        if (m_Workers.empty())
            m_StopPending = false;
    }
    else
    {
        // By index: an update may destroy or add playbacks of the pool.
        for (size_t i = 0; i < m_Playbacks.size(); ++i)
            m_Playbacks[i]->Update();
        if (m_StepRequested)
            for (size_t i = 0; i < m_Playbacks.size(); ++i)
                if (m_Playbacks[i]->CanStep())
                    m_Playbacks[i]->StepForward();
        m_StepRequested = false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // A playback that began playing, finished its open or was given a seek since the workers went
    // idle. A worker about to wait is not counted yet; the next Update wakes it.
    if (m_IdleWaiters.load() > 0 && !m_StopPending &&
        std::any_of(m_Playbacks.begin(), m_Playbacks.end(), [](const VideoDecodePlayback* p) { return IsCandidate(*p); }))
        WakeWorkers();
    for (auto it = m_Dying.begin(); it != m_Dying.end();)
    {
        VideoDecodePlayback* playback = *it;
        if (playback->currentWorker.load() != nullptr)
        {
            ++it;
            continue;
        }
        auto* job = NewVideoObject<DestructionJob>(playback, m_Background);
        // The close waits for the open job's fence, so the two cannot overlap.
        m_Background.ScheduleJobDepends(&VideoDecodeThreadPool::CloseInBackground, job, playback->GetOpenFence());
        it = m_Dying.erase(it);
    }
}

void VideoDecodeThreadPool::CloseInBackground(void* data)
{
    auto* job = static_cast<DestructionJob*>(data);
    VideoDecodePlayback* playback = job->playback;
    BackgroundWorker& background = job->background;
    DeleteVideoObject(job);
    {
        // The lock ends before the request is queued, because the destruction it leads to also
        // ends the life of this mutex.
        std::lock_guard<std::recursive_mutex> lock(playback->GetMutex());
        playback->CloseForDestruction();
    }
    background.QueueRequest(&VideoDecodeThreadPool::DestroyOnMainThread, playback);
}

void VideoDecodeThreadPool::DestroyOnMainThread(void* data)
{
    static_cast<VideoDecodePlayback*>(data)->Destroy();
}

void VideoDecodeThreadPool::Pause()
{
    // The first call only pauses. Further calls before the next Update set the same flag, so they
    // add up to one step.
    if (m_Paused)
        m_StepRequested = true;
    m_Paused = true;
}

void VideoDecodeThreadPool::Resume()
{
    m_Paused = false;
    m_StepRequested = false;
}

VideoDecodePlayback* VideoDecodeThreadPool::PickNext(VideoDecodeWorker* worker)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    constexpr size_t kMaxCandidates = 64;
    Candidate candidates[kMaxCandidates];
    size_t count = 0;
    float shareSum = 0.0f;
    float mostBuffered = 0.0f;
    // Past the stack's room, the playbacks met first are weighed; the rest wait for the next pick.
    for (size_t i = 0; i < m_Playbacks.size() && count < kMaxCandidates; ++i)
    {
        VideoDecodePlayback* playback = m_Playbacks[i];
        if (!IsCandidate(*playback))
            continue;
        const double rate = playback->GetFrameRate();
        // Seconds of ready video: 6 frames at 30 per second give 0.2. A pending seek or an unknown
        // rate counts as empty, which ranks the playback as most urgent.
        const float buffered = playback->HasPendingSeek() || rate <= 0.0 ? 0.0f : float(double(playback->GetReadyFrameCount()) / rate);
        candidates[count++] = {playback->GetSchedulingWeight(), buffered, float(playback->scheduleCount), playback};
        shareSum += float(playback->scheduleCount);
        mostBuffered = std::max(mostBuffered, buffered);
    }
    // Both floors of 1 avoid a division by zero, and M also mutes differences between queues far
    // below one second.
    const float S = std::max(shareSum, 1.0f);
    const float M = std::max(mostBuffered, 1.0f);
    float weightSum = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        candidates[i].share /= S;
        // The factor runs from 1 for an empty queue down to 0.5 for one holding M seconds. With M
        // = 1, 0.2 s gives 0.9 and 0.5 s gives 0.75.
        candidates[i].weight *= (2.0f * M - candidates[i].buffered) / (2.0f * M);
        weightSum += candidates[i].weight;
    }
    VideoDecodePlayback* winner = nullptr;
    float best = -1.0f;
    for (size_t i = 0; i < count; ++i)
    {
        // Deserved part minus received part. With weights 0.9 and 0.75 and shares of 0.5 each, the
        // scores are about 0.045 and -0.045, so the emptier queue wins. On a tie the earlier
        // playback stays.
        const float score = (weightSum > 0.0f ? candidates[i].weight / weightSum : 0.0f) - candidates[i].share;
        if (score > best)
        {
            best = score;
            winner = candidates[i].playback;
        }
    }
    if (winner == nullptr)
        return nullptr;
    winner->currentWorker.store(worker);
    // A lone playback has no rival, so its picks are not recorded.
    if (m_Playbacks.size() > 1)
    {
        m_History.insert(m_History.begin(), winner);
        ++winner->scheduleCount;
        // Two live playbacks keep 120 picks. It is a loop because the limit drops by 60 with each
        // playback removed, and several entries may then be over it.
        while (m_History.size() > kHistoryPerPlayback * m_Playbacks.size())
        {
            --m_History.back()->scheduleCount;
            m_History.pop_back();
        }
    }
    return winner;
}

// Unlike IsCandidate, this also counts playbacks that are held or have a full queue, so workers
// keep polling at the short interval while those play.
bool VideoDecodeThreadPool::IsAnythingPlaying() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return std::any_of(m_Playbacks.begin(), m_Playbacks.end(),
        [](const VideoDecodePlayback* playback) { return playback->IsPlaying() && playback->IsOpened(); });
}

bool VideoDecodeThreadPool::IsIdle() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Playbacks.empty();
}

// Takes no lock, as m_Workers is not covered by m_Mutex; call it from the thread that starts and
// stops the workers.
size_t VideoDecodeThreadPool::GetRunningWorkerCount() const
{
    return size_t(std::count_if(m_Workers.begin(), m_Workers.end(), [](const VideoDecodeWorker* worker) { return worker->IsRunning(); }));
}

size_t VideoDecodeThreadPool::GetLivePlaybackCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Playbacks.size();
}

size_t VideoDecodeThreadPool::GetDyingPlaybackCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Dying.size();
}

size_t VideoDecodeThreadPool::GetHistorySize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_History.size();
}
