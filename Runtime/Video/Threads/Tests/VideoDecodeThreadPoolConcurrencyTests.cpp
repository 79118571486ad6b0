// The decode thread pool on real threads: four "QueltVideo" workers serve eight playbacks, each
// playback in one worker's hands at a time, while the main thread updates and destroys them; the
// workers quit when the last playback goes and start again (after the old ones are joined) with the
// next one.
#include <gtest/gtest.h>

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
} // namespace
