// The decode thread pool on real threads: four "QueltVideo" workers serve eight playbacks, each
// playback in one worker's hands at a time, while the main thread updates and destroys them; the
// workers quit when the last playback goes and start again (after the old ones are joined) with the
// next one. A worker's wait for work ends when the pool wakes it, not only when its time runs out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Video/Threads/Tests/FakeVideoDecodePlayback.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"

namespace
{
template<class Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(VideoDecodeThreadPoolConcurrency, FourWorkersServeEightPlaybacksOneWorkerAtATime)
{
    CountingVideoDecodeThreadHooks hooks(4);
    SetVideoDecodeThreadHooks(&hooks);
    BackgroundWorker background;
    // Outlives the pool, whose destructor destroys it.
    FakeVideoDecodePlayback again;
    {
        VideoDecodeThreadPool pool(background);
        std::vector<std::unique_ptr<FakeVideoDecodePlayback>> playbacks;
        for (int i = 0; i < 8; ++i)
        {
            playbacks.push_back(std::make_unique<FakeVideoDecodePlayback>());
            pool.AddPlayback(playbacks.back().get());
        }
        const bool allStarted = WaitUntil([&] { return hooks.started.load() == 4; });
        if (allStarted)
        {
            EXPECT_EQ(4u, pool.GetRunningWorkerCount());
        }
        EXPECT_TRUE(allStarted);
        const bool everyoneDecoded = WaitUntil([&] {
            pool.Update();
            for (const auto& p : playbacks)
                if (p->decodes.load() < 20)
                    return false;
            return true;
        });
        EXPECT_TRUE(everyoneDecoded);
        for (const auto& p : playbacks)
        {
            if (p->overlapped.load())
            {
                ADD_FAILURE() << "two workers decoded one playback at once";
            }
            pool.DestroyPlayback(p.get());
        }
        // The last playback gone, the workers quit and the next updates collect them.
        const bool collected = WaitUntil([&] {
            pool.Update();
            background.ProcessRequests();
            return hooks.ended.load() == 4 && pool.GetRunningWorkerCount() == 0 && pool.GetDyingPlaybackCount() == 0;
        });
        EXPECT_TRUE(collected);
        background.WaitForAllJobs();
        background.ProcessRequests();
        for (const auto& p : playbacks)
        {
            if (!p->destroyed.load())
            {
                ADD_FAILURE() << "a playback was never destroyed";
            }
        }
        // A new playback starts the workers again.
        pool.AddPlayback(&again);
        const bool restarted = WaitUntil([&] { return hooks.started.load() == 8 && again.decodes.load() > 0; });
        EXPECT_TRUE(restarted);
    }
    EXPECT_EQ(hooks.started.load(), hooks.ended.load());
    EXPECT_TRUE(again.destroyed.load());
    ClearVideoDecodeThreadHooks();
}
// The waits here are an hour long: only a wake can end them within the test's deadline.
TEST(VideoDecodeThreadPoolConcurrency, AWaitForWorkEndsWhenThePoolFindsAPlaybackToDecode)
{
    constexpr double kHour = 3600.0;
    // No threads of the pool's own: the test's threads are its only waiters.
    CountingVideoDecodeThreadHooks hooks(0);
    SetVideoDecodeThreadHooks(&hooks);
    BackgroundWorker background;
    FakeVideoDecodePlayback playback;
    playback.playing = false;
    {
        VideoDecodeThreadPool pool(background);
        pool.AddPlayback(&playback);

        // A wake between a worker's look at the generation and its wait is not lost.
        std::atomic<bool> staleWaitEnded {false};
        const uint64_t seen = pool.GetWakeGeneration();
        pool.WakeWorkers();
        std::thread stale([&] {
            pool.WaitForWork(seen, kHour, true);
            staleWaitEnded = true;
        });
        const bool staleEnded = WaitUntil([&] { return staleWaitEnded.load(); });
        EXPECT_TRUE(staleEnded);
        if (!staleEnded)
            pool.WakeWorkers();
        stale.join();

        // An idle worker is woken by the first update that sees the playback playing.
        std::atomic<bool> idleWaitEnded {false};
        std::thread idle([&] {
            pool.WaitForWork(pool.GetWakeGeneration(), kHour, true);
            idleWaitEnded = true;
        });
        const bool waiting = WaitUntil([&] { return pool.GetIdleWaitingWorkerCount() == 1; });
        EXPECT_TRUE(waiting);
        pool.Update();
        playback.playing = true;
        const bool woken = WaitUntil([&] {
            pool.Update();
            return idleWaitEnded.load();
        });
        EXPECT_TRUE(woken);
        if (!woken)
            pool.WakeWorkers();
        idle.join();
        EXPECT_EQ(0, pool.GetIdleWaitingWorkerCount());
    }
    EXPECT_TRUE(playback.destroyed.load());
    ClearVideoDecodeThreadHooks();
}
} // namespace
