/*
 * A test steers the fake through its public fields, which the overrides report to the pool, and
 * reads the counters and flags that the pool's calls leave behind. Running a seek or rewind clears
 * the request that asked for it, as finished work would. Closing is a handshake under closeMutex:
 * it announces its start, then waits while holdClose is set. The hooks class beside it sets the
 * number of decode threads and counts them.
 */
#pragma once
// Test helper: a playback of the decode thread pool whose queue fullness, wishes and decode work a
// test sets, counting what the pool asked of it. Destroy records the destruction and frees nothing:
// the test owns the object.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <string>

#include "Runtime/Video/Decoding/VideoDecodeThreadHooks.h"
#include "Runtime/Video/Threads/VideoDecodePlayback.h"

class FakeVideoDecodePlayback final : public VideoDecodePlayback
{
public:
    ~FakeVideoDecodePlayback() = default;
    bool IsOpened() const override { return opened.load(); }
    bool IsPlaying() const override { return playing.load(); }
    bool HasPendingSeek() const override { return pendingSeek.load(); }
    bool IsRewindRequested() const override { return rewind.load(); }
    bool CanAcceptFrame() const override { return acceptsFrame.load(); }
    size_t GetReadyFrameCount() const override { return readyFrames.load(); }
    double GetFrameRate() const override { return 30.0; }
    std::recursive_mutex& GetMutex() override { return mutex; }
    void RunPendingSeek() override
    {
        ++seeks;
        pendingSeek = false;
    }
    void RunRewind() override
    {
        ++rewinds;
        rewind = false;
    }
    // The exchange returns the old value, so a second worker entering before the first has left
    // finds true and sets overlapped. That flag is never cleared here, so a test can check it once
    // at the end.
    bool DecodeStep() override
    {
        // Two workers inside one playback at once would overlap here.
        if (inDecode.exchange(true))
            overlapped = true;
        ++decodes;
        inDecode = false;
        return true;
    }
    void Update() override { ++updates; }
    bool CanStep() const override { return true; }
    void StepForward() override { ++steps; }
    void Stop() override { playing = false; }
    void RequestDestroy() override { destroyRequested = true; }
    // Announces the start before waiting, so that a test can tell a close that is stuck from one
    // that has not begun. With holdClose false the wait returns at once. The wait gives up
    // closeMutex, which ReleaseClose needs to end it.
    void CloseForDestruction() override
    {
        std::unique_lock<std::mutex> lock(closeMutex);
        closeStarted = true;
        closeChanged.notify_all();
        closeChanged.wait(lock, [this] { return !holdClose; });
        closed = true;
    }
    void Destroy() override { destroyed = true; }

    /// Lets a held close finish.
    void ReleaseClose()
    {
        std::lock_guard<std::mutex> lock(closeMutex);
        holdClose = false;
        closeChanged.notify_all();
    }
    // False if no close begins within 30 seconds, so a broken pool fails the test instead of
    // hanging it. A close that began earlier is seen at once, because closeStarted stays set.
    bool WaitForCloseStarted()
    {
        std::unique_lock<std::mutex> lock(closeMutex);
        return closeChanged.wait_for(lock, std::chrono::seconds(30), [this] { return closeStarted; });
    }

    // By default the fake is open, playing and has room for a frame, so it wants decoding without
    // further setup.
    std::atomic<bool> opened {true};
    std::atomic<bool> playing {true};
    std::atomic<bool> pendingSeek {false};
    std::atomic<bool> rewind {false};
    std::atomic<bool> acceptsFrame {true};
    std::atomic<size_t> readyFrames {0};
    std::atomic<int> seeks {0};
    std::atomic<int> rewinds {0};
    std::atomic<int> decodes {0};
    std::atomic<bool> inDecode {false};
    std::atomic<bool> overlapped {false};
    int updates = 0;
    int steps = 0;
    bool destroyRequested = false;
    std::atomic<bool> closed {false};
    std::atomic<bool> destroyed {false};
    std::recursive_mutex mutex;
    std::mutex closeMutex;
    std::condition_variable closeChanged;
    // Set it before the playback is destroyed; once a close may be waiting, clear it through
    // ReleaseClose, which also wakes the waiter.
    bool holdClose = false;
    bool closeStarted = false;
};

/// Hooks that run `threads` decode threads and count their starts and ends.
class CountingVideoDecodeThreadHooks final : public VideoDecodeThreadHooks
{
public:
    explicit CountingVideoDecodeThreadHooks(int threadCount) : threads(threadCount) {}
    int GetDecodeThreadCount() override { return threads; }
    void OnDecodeThreadStarted(const char* name) override
    {
        // Threads under another name are not counted, so a test that waits for a number of starts
        // checks the name as well.
        if (std::string(name) == "QueltVideo")
            ++started;
    }
    void OnDecodeThreadEnding() override { ++ended; }
    int threads;
    std::atomic<int> started {0};
    std::atomic<int> ended {0};
};
