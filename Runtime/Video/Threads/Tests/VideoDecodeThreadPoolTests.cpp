/*
 * Drives the pool's scheduling and destruction by hand, with the hooks asking for zero decode
 * threads, so the order of picks is repeatable. The tests play the worker by calling PickNext and
 * clearing currentWorker, and play the main thread by calling Update and ProcessRequests.
 * Destruction passes through several stages: a playback leaves the live list, waits as dying while
 * a worker holds it, is closed on the background worker, and is destroyed when the main thread
 * drains its requests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Video/Threads/Tests/FakeVideoDecodePlayback.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"

namespace
{
// No decode threads: the test makes every pick itself.
class VideoDecodeThreadPoolTests : public ::testing::Test
{
protected:
    void SetUp() override { SetVideoDecodeThreadHooks(&m_Hooks); }
    void TearDown() override { ClearVideoDecodeThreadHooks(); }

    // Kept by the fixture: the pools of the tests destroy their playbacks when they go.
    std::vector<FakeVideoDecodePlayback*> MakePlaybacks(VideoDecodeThreadPool& pool, size_t count)
    {
        std::vector<FakeVideoDecodePlayback*> made;
        for (size_t i = 0; i < count; ++i)
        {
            m_Playbacks.push_back(std::make_unique<FakeVideoDecodePlayback>());
            made.push_back(m_Playbacks.back().get());
            pool.AddPlayback(made.back());
        }
        return made;
    }
    // The worker a pick marks; the tests release it as a worker would.
    VideoDecodePlayback* Pick(VideoDecodeThreadPool& pool)
    {
        // Letting go at once makes the playback a candidate again for the next pick. Tests that
        // need it to stay held call PickNext themselves.
        VideoDecodePlayback* picked = pool.PickNext(reinterpret_cast<VideoDecodeWorker*>(&m_Worker));
        if (picked != nullptr)
            picked->currentWorker.store(nullptr);
        return picked;
    }

    // The pools are locals of the test bodies, so they go before these members, and the destroyed
    // flags can still be read after a pool is gone.
    std::vector<std::unique_ptr<FakeVideoDecodePlayback>> m_Playbacks;
    CountingVideoDecodeThreadHooks m_Hooks {0};
    BackgroundWorker m_Background;
    // Only lends its address as a non-null worker mark; there is no VideoDecodeWorker behind it.
    int m_Worker = 0;
};

// With a single live playback there is nothing to balance, so five picks leave both the history
// and the playback's own count at zero.
TEST_F(VideoDecodeThreadPoolTests, OneLivePlaybackIsPickedWithoutHistory)
{
    VideoDecodeThreadPool pool(m_Background);
    auto playbacks = MakePlaybacks(pool, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(playbacks[0], Pick(pool));
    EXPECT_EQ(0u, pool.GetHistorySize());
    EXPECT_EQ(0, playbacks[0]->scheduleCount);
}

TEST_F(VideoDecodeThreadPoolTests, OnlyPlaybacksThatWantDecodingAreCandidates)
{
    struct Case
    {
        const char* name;
        bool opened, playing, held, acceptsFrame, pendingSeek, rewind;
        bool picked;
    };
    // A full queue rules a playback out unless a seek or rewind is pending. Not playing, not
    // opened or already held rules it out even with a free frame.
    const Case cases[] = {
        {"free frame", true, true, false, true, false, false, true},
        {"no free frame, no seek, no rewind", true, true, false, false, false, false, false},
        {"full but seeking", true, true, false, false, true, false, true},
        {"full but rewinding", true, true, false, false, false, true, true},
        {"not playing", true, false, false, true, false, false, false},
        {"not opened", false, true, false, true, false, false, false},
        {"held by a worker", true, true, true, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoDecodeThreadPool pool(m_Background);
        auto playbacks = MakePlaybacks(pool, 1);
        FakeVideoDecodePlayback& p = *playbacks[0];
        p.opened = c.opened;
        p.playing = c.playing;
        p.acceptsFrame = c.acceptsFrame;
        p.pendingSeek = c.pendingSeek;
        p.rewind = c.rewind;
        if (c.held)
            p.currentWorker.store(reinterpret_cast<VideoDecodeWorker*>(&m_Worker));
        // A null worker leaves no mark, so the result shows the choice alone.
        EXPECT_EQ(c.picked ? &p : nullptr, pool.PickNext(nullptr));
        // Undoes the held and unopened cases before the pool goes out of scope at the end of this
        // round.
        p.currentWorker.store(nullptr);
        p.opened = true;
    }
}

// Two playbacks at 60 picks each give a history of 120. The 300 picks run well past that, so the
// 180 oldest must have dropped out and been taken off the counts again.
TEST_F(VideoDecodeThreadPoolTests, EqualQueuesAlternateAndTheHistoryKeepsSixtyPicksAPlayback)
{
    VideoDecodeThreadPool pool(m_Background);
    auto playbacks = MakePlaybacks(pool, 2);
    VideoDecodePlayback* previous = nullptr;
    for (int i = 0; i < 300; ++i)
    {
        VideoDecodePlayback* picked = Pick(pool);
        ASSERT_NE(nullptr, picked);
        // The first of equal candidates wins; each pick raises the winner's share.
        if (i == 0)
            EXPECT_EQ(playbacks[0], picked);
        // Until the history is full; then the oldest pick leaving it may let the same one win twice.
        if (i < 120)
            EXPECT_NE(previous, picked) << "pick " << i;
        previous = picked;
    }
    // The counts add up to the history's size, which shows that a pick leaving the history also
    // lowers its playback's count.
    EXPECT_EQ(120u, pool.GetHistorySize());
    EXPECT_EQ(60, playbacks[0]->scheduleCount);
    EXPECT_EQ(60, playbacks[1]->scheduleCount);
}

TEST_F(VideoDecodeThreadPoolTests, TheEmptiestQueueIsServedFirst)
{
    VideoDecodeThreadPool pool(m_Background);
    auto playbacks = MakePlaybacks(pool, 8);
    // The smallest entry is 3 at index 3, so that playback wins. Index 2, with 15, is the fullest,
    // which makes its later win by a pending seek the strongest case.
    const size_t ready[8] = {12, 9, 15, 3, 7, 14, 10, 5};
    for (size_t i = 0; i < 8; ++i)
        playbacks[i]->readyFrames = ready[i];
    EXPECT_EQ(playbacks[3], Pick(pool));
    // A pending seek counts as an empty queue.
    playbacks[2]->pendingSeek = true;
    EXPECT_EQ(playbacks[2], Pick(pool));
}

// Follows one playback through each stage. The first Update must leave it dying because the worker
// mark is still set; after the mark is cleared, the second Update hands it to the background
// worker.
TEST_F(VideoDecodeThreadPoolTests, APlaybackHeldByAWorkerStaysDyingUntilLetGo)
{
    VideoDecodeThreadPool pool(m_Background);
    auto playbacks = MakePlaybacks(pool, 2);
    FakeVideoDecodePlayback& p = *playbacks[0];
    ASSERT_EQ(&p, pool.PickNext(reinterpret_cast<VideoDecodeWorker*>(&m_Worker)));
    pool.DestroyPlayback(&p);
    EXPECT_FALSE(p.IsPlaying());
    // The other playback is still live.
    EXPECT_EQ(1u, pool.GetLivePlaybackCount());
    EXPECT_EQ(0u, pool.GetHistorySize()) << "the dying playback's picks leave the history";
    pool.Update();
    EXPECT_EQ(1u, pool.GetDyingPlaybackCount());
    p.currentWorker.store(nullptr);
    pool.Update();
    EXPECT_EQ(0u, pool.GetDyingPlaybackCount());
    m_Background.WaitForAllJobs();
    // Closing and destroying are checked apart: waiting for the jobs finishes the close, but the
    // destruction still needs ProcessRequests.
    EXPECT_TRUE(p.closed);
    EXPECT_FALSE(p.destroyed) << "the destruction runs on the main thread's request drain";
    m_Background.ProcessRequests();
    EXPECT_TRUE(p.destroyed);
}

// If the close ran inside Update or ProcessRequests, this test would hang there, since only the
// later ReleaseClose ends it.
TEST_F(VideoDecodeThreadPoolTests, BackgroundDestructionNeverBlocksTheMainThread)
{
    VideoDecodeThreadPool pool(m_Background);
    auto playbacks = MakePlaybacks(pool, 1);
    FakeVideoDecodePlayback& p = *playbacks[0];
    p.holdClose = true;
    pool.DestroyPlayback(&p);
    pool.Update();
    // Makes sure the close is really under way; otherwise the check that nothing is destroyed
    // could pass merely because the job had not started.
    ASSERT_TRUE(p.WaitForCloseStarted());
    // The close is stuck on the background worker; the main thread's frame goes on.
    pool.Update();
    m_Background.ProcessRequests();
    EXPECT_FALSE(p.destroyed);
    // Must come before WaitForAllJobs, which would otherwise wait for a close that nobody lets
    // finish.
    p.ReleaseClose();
    m_Background.WaitForAllJobs();
    m_Background.ProcessRequests();
    EXPECT_TRUE(p.destroyed);
}

// Pausing while already paused asks for one step. Of the two updates after the second Pause only
// the first takes it, so steps stays at 1, while updates reaches 4 because playbacks are updated
// during a pause too.
TEST_F(VideoDecodeThreadPoolTests, UpdateRunsEveryPlaybackAndAStepPerExtraPause)
{
    VideoDecodeThreadPool pool(m_Background);
    auto playbacks = MakePlaybacks(pool, 2);
    pool.Update();
    pool.Pause();
    pool.Update();
    EXPECT_EQ(0, playbacks[0]->steps) << "the first pause only pauses";
    pool.Pause();
    pool.Update();
    pool.Update();
    EXPECT_EQ(1, playbacks[0]->steps);
    EXPECT_EQ(1, playbacks[1]->steps);
    EXPECT_EQ(4, playbacks[1]->updates);
    // After Resume the next Pause counts as a first one again and adds no step.
    pool.Resume();
    pool.Pause();
    pool.Update();
    EXPECT_EQ(1, playbacks[0]->steps);
}

// An unopened playback skips the dying list and the background close: the pool only calls
// RequestDestroy. A null playback is accepted and ignored.
TEST_F(VideoDecodeThreadPoolTests, AnUnopenedPlaybackIsOnlyAskedToDestroyItself)
{
    VideoDecodeThreadPool pool(m_Background);
    m_Playbacks.push_back(std::make_unique<FakeVideoDecodePlayback>());
    FakeVideoDecodePlayback& p = *m_Playbacks.back();
    p.opened = false;
    pool.DestroyPlayback(&p);
    EXPECT_TRUE(p.destroyRequested);
    EXPECT_EQ(0u, pool.GetDyingPlaybackCount());
    pool.DestroyPlayback(nullptr);
}

// Playback 0 is dying and still marked as held, playback 1 is live. Both must be destroyed when
// reset returns, with no Update or request drain to help.
TEST_F(VideoDecodeThreadPoolTests, ThePoolDestroysLiveAndDyingPlaybacksAtOnce)
{
    // On the heap so that the test chooses when the destructor runs and can look at the playbacks
    // afterwards.
    auto pool = std::make_unique<VideoDecodeThreadPool>(m_Background);
    auto playbacks = MakePlaybacks(*pool, 2);
    ASSERT_EQ(playbacks[0], pool->PickNext(reinterpret_cast<VideoDecodeWorker*>(&m_Worker)));
    pool->DestroyPlayback(playbacks[0]);
    pool.reset();
    EXPECT_TRUE(playbacks[0]->destroyed);
    EXPECT_TRUE(playbacks[1]->destroyed);
}
} // namespace
