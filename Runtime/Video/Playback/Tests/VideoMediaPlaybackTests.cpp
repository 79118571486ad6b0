/*
 * Checks one playback at a time through opening, seeking, reaching the end, presenting and
 * following a reference clock. Nothing advances by itself: FinishOpen delivers the open, Decode
 * serves the decode work, m_Pool->Update lets the playback react to its clock, and time passes
 * when a test assigns s_Now. Most tests therefore open a clip, play it, set s_Now, then decode and
 * update in a chosen order, and the states between those steps are what they assert. A pending
 * seek frame of -1 means that no seek is waiting. SeekRecord collects which seek callbacks ran,
 * while the fixture's m_LoopPoints counts the ends reached.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Video/Clock/VideoReferenceTime.h"
#include "Runtime/Video/Playback/Tests/VideoPlaybackTestFixture.h"

namespace
{
struct SeekRecord
{
    // One entry per callback run, in order: 1 from RecordFirst, 2 from RecordSecond. A dropped
    // callback leaves no entry and a repeated one leaves two, so comparing the whole vector
    // catches both.
    std::vector<int> calls;
};

void RecordFirst(void* record)
{
    static_cast<SeekRecord*>(record)->calls.push_back(1);
}
void RecordSecond(void* record)
{
    static_cast<SeekRecord*>(record)->calls.push_back(2);
}
}

// The paths need not exist, since the status has already failed when Create returns and the open
// fence is empty: no job was started that could look for them.
TEST_F(VideoPlaybackTest, AKindWithoutDecoderFailsAtOnceAndStartsNoOpen)
{
    for (const char* path : {"/nowhere/clip.ogv", "/nowhere/clip.mp4", "http://host/stream"})
    {
        VideoMediaPlaybackSource source;
        source.path = path;
        VideoMediaPlayback* playback = VideoMediaPlayback::Create(*m_Pool, source, 16, &m_Target);
        EXPECT_EQ(VideoMediaPlayback::kStatusFailed, playback->GetStatus()) << path;
        EXPECT_FALSE(playback->IsOpenPending()) << path;
        EXPECT_TRUE(playback->GetOpenFence().IsEmpty()) << path;
        // This playback was never added to the pool, so it is destroyed directly instead of
        // through DestroyPlayback.
        playback->Destroy();
    }
}

TEST_F(VideoPlaybackTest, OpensInTheBackgroundAndAnswersTheClipOnlyOnceOpened)
{
    // Make, unlike Open, returns before the open's completion is processed, which is what lets the
    // next lines look at the unopened state.
    VideoMediaPlayback* playback = Make(Write("clip.webm", Clip(12)));
    ASSERT_NE(nullptr, playback);
    EXPECT_FALSE(playback->IsOpened());
    EXPECT_EQ(0, playback->GetFrameCount());
    // Before the open the frame count is 0 but the rate is already 30, so code dividing by the
    // rate gets no zero. The clip is also 30 fps, so this value alone does not tell whether the
    // open has completed.
    EXPECT_EQ(30.0, playback->GetFrameRate());
    FinishOpen(*playback);
    ASSERT_TRUE(playback->IsOpened());
    EXPECT_EQ(0, playback->GetStatus());
    EXPECT_EQ(12, playback->GetFrameCount());
    EXPECT_EQ(32, playback->GetWidth());
    EXPECT_EQ(16, playback->GetHeight());
    // 12 frames at 30 fps last 12 / 30 = 0.4 s.
    EXPECT_FLOAT_EQ(0.4f, float(playback->GetLength()));
    EXPECT_FALSE(playback->HasBufferedFrames());
    playback->Play();
    Decode();
    EXPECT_TRUE(playback->HasBufferedFrames());
}

TEST_F(VideoPlaybackTest, AFileThatDoesNotOpenFailsTheStatus)
{
    const std::string path = m_Folder + "/garbage.webm";
    std::ofstream(path, std::ios::binary) << std::string(300, 'x');
    LogCapture log;
    // Open still returns a playback here: Make gives null just for a status that fails at
    // creation, and bad content is noticed later, when the open runs.
    VideoMediaPlayback* playback = Open(path);
    ASSERT_NE(nullptr, playback);
    EXPECT_FALSE(playback->IsOpened());
    EXPECT_EQ(VideoMediaPlayback::kStatusFailed, playback->GetStatus());
    EXPECT_EQ(0, playback->GetFrameCount());
}

// A destroy asked for while the open runs is finished by the open's completion, whether the open
// succeeded or failed (a failed one was never completed before, and its playback leaked).
TEST_F(VideoPlaybackTest, DestroyWhileOpeningIsFinishedByTheCompletionEitherWay)
{
    const std::string good = Write("clip.webm", Clip(4));
    const std::string bad = m_Folder + "/garbage.webm";
    std::ofstream(bad, std::ios::binary) << std::string(300, 'x');
    LogCapture log;
    for (const std::string& path : {good, bad})
    {
        VideoMediaPlayback* playback = Make(path);
        ASSERT_NE(nullptr, playback);
        // The open's completion has not been processed yet, so the playback has to outlive this
        // call; the live count stays at 1 until FinishOpen.
        m_Pool->DestroyPlayback(playback);
        EXPECT_EQ(1u, m_Pool->GetLivePlaybackCount()) << path;
        // FinishOpen copies the fence before it processes the completion, which ends the playback.
        // The pointer must not be used after this call.
        FinishOpen(*playback);
        EXPECT_EQ(0u, m_Pool->GetLivePlaybackCount()) << path;
        // The playback has left the live count but may still be dying. Update, the wait for the
        // jobs and the request queue, in this order, bring the dying count to 0 before the next
        // path starts.
        m_Pool->Update();
        m_Background.WaitForAllJobs();
        m_Background.ProcessRequests();
        EXPECT_EQ(0u, m_Pool->GetDyingPlaybackCount()) << path;
    }
    // TearDown checks that every byte of "Video" came back.
}

TEST_F(VideoPlaybackTest, SeekFramesAreClampedIntoTheClip)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(12)));
    ASSERT_NE(nullptr, playback);
    struct Case
    {
        int64_t asked;
        int64_t pending;
    };
    // Twelve frames have the indices 0 to 11, so 40 becomes 11 and -3 becomes 0. No decode step
    // runs in between: each seek replaces the pending one before it.
    for (const Case& c : {Case {40, 11}, Case {-3, 0}, Case {5, 5}, Case {11, 11}})
    {
        playback->SeekToFrame(c.asked, nullptr, nullptr);
        EXPECT_EQ(c.pending, playback->GetPendingSeekFrame()) << c.asked;
    }
    // The last one is run and moves the clock to its frame.
    playback->Play();
    // One serve runs the seek and the update after it brings the result to the clock. s_Now stays
    // at 0, so the time is exactly that of frame 11.
    Decode(1);
    m_Pool->Update();
    EXPECT_EQ(-1, playback->GetPendingSeekFrame());
    EXPECT_NEAR(11.0 / 30.0, playback->GetClock().GetTime(), 1e-9);
}

TEST_F(VideoPlaybackTest, TwoSeeksInOneFrameRunOnlyTheSecond)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(12)));
    ASSERT_NE(nullptr, playback);
    playback->Play();
    SeekRecord record;
    playback->SeekToFrame(3, &RecordFirst, &record);
    playback->SeekToFrame(7, &RecordSecond, &record);
    Decode();
    m_Pool->Update();
    // The replaced seek's callback is dropped, not called late or together with the second one.
    EXPECT_EQ(std::vector<int> {2}, record.calls);
    EXPECT_NEAR(7.0 / 30.0, playback->GetTime(), 1e-9);
    EXPECT_FALSE(playback->GetClock().IsSeekInProgress());
    // The frames decoded after the seek start at the frame sought.
    EXPECT_TRUE(playback->UpdateFrame(m_Target, nullptr));
    // Stops the test here if nothing was shown, since back() on an empty vector is undefined.
    ASSERT_FALSE(m_Target.shown.empty());
    EXPECT_EQ(7, m_Target.shown.back());
}

TEST_F(VideoPlaybackTest, AKeepClockSeekCompletesWithoutMovingTheClock)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(30)));
    ASSERT_NE(nullptr, playback);
    playback->Play();
    s_Now = 0.2;
    SeekRecord record;
    // The decoder is sent to 0.8 s while the clock stays at 0.2 s. The seek still counts as in
    // progress until its completion is delivered by the update.
    playback->SeekToTimeKeepClock(&RecordFirst, &record, 0.8);
    EXPECT_TRUE(playback->GetClock().IsSeekInProgress());
    Decode(1);
    m_Pool->Update();
    EXPECT_EQ(std::vector<int> {1}, record.calls);
    EXPECT_NEAR(0.2, playback->GetTime(), 1e-9);
    EXPECT_FALSE(playback->GetClock().IsSeekInProgress());
}

TEST_F(VideoPlaybackTest, APausedPlaybackKeepsItsSeekPendingUntilItRuns)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(12)));
    ASSERT_NE(nullptr, playback);
    playback->Pause();
    playback->SeekToFrame(6, nullptr, nullptr);
    // Decode would serve up to 64 rounds, yet the seek to frame 6 is still waiting afterwards: a
    // paused playback's seek is not run.
    Decode();
    EXPECT_EQ(6, playback->GetPendingSeekFrame());
    EXPECT_FALSE(playback->UpdateFrame(m_Target, nullptr));
    playback->Play();
    Decode(1);
    EXPECT_EQ(-1, playback->GetPendingSeekFrame());
}

TEST_F(VideoPlaybackTest, ANonLoopingEndPausesOnceWithOneLoopPointAndStaysBelowTheLength)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(12)));
    ASSERT_NE(nullptr, playback);
    playback->Play();
    const double length = playback->GetLength();
    s_Now = 0.2;
    m_Pool->Update();
    EXPECT_EQ(0, m_LoopPoints);
    // With a length of 0.4 s these are 0.9, 1.4 and 2.4 s. The first update pauses the clip and
    // counts the loop point; the later two must not count it again.
    for (double now : {length + 0.5, length + 1.0, length + 2.0})
    {
        s_Now = now;
        m_Pool->Update();
        EXPECT_LT(playback->GetTime(), length);
    }
    EXPECT_EQ(1, m_LoopPoints);
    EXPECT_FALSE(playback->IsPlaying());
    EXPECT_TRUE(playback->GetClock().IsPaused());
}

TEST_F(VideoPlaybackTest, ALoopingClipCallsTheLoopPointAtEveryWrap)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(12)), true);
    ASSERT_NE(nullptr, playback);
    playback->Play();
    const double length = playback->GetLength();
    int wraps = 0;
    double previous = 0.0;
    // The step of 0.05 s is far shorter than the 0.4 s clip, so each wrap shows as a time lower
    // than the previous one. The range stops before 1.2 s, which leaves the wraps at 0.4 and 0.8
    // s.
    for (double now = 0.05; now < 3.0 * length; now += 0.05)
    {
        s_Now = now;
        m_Pool->Update();
        const double time = playback->GetTime();
        wraps += time < previous ? 1 : 0;
        previous = time;
        EXPECT_LT(time, length);
    }
    EXPECT_EQ(2, wraps);
    EXPECT_EQ(2, m_LoopPoints);
    EXPECT_TRUE(playback->IsPlaying());
}

// While a seek is on its way the clock runs on from where it was; what it reads past the end then
// is no end: the seek's time replaces it. Cases: a finished clip played again from 0 with looping
// turned on, and a playing clip sought back to 0.1 s just before it ends.
TEST_F(VideoPlaybackTest, AClockRunningOnPastTheEndBeforeASeekLandsIsNoLoopPoint)
{
    struct Case
    {
        const char* name;
        bool finishFirst;
        // Read only when finishFirst is set; the other row never turns looping on.
        bool loopingOnReplay;
    };
    const Case cases[] = {
        {"finished, played again looping", true, true},
        {"sought back before the end", false, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Both rows run in one fixture, so the clock and the loop point count of the first must
        // not carry over into the second.
        s_Now = 0.0;
        m_LoopPoints = 0;
        VideoMediaPlayback* playback = Open(Write(std::string(row.finishFirst ? "finished" : "sought") + ".webm", Clip(12)));
        ASSERT_NE(nullptr, playback);
        playback->Play();
        const double length = playback->GetLength();
        const double target = row.finishFirst ? 0.0 : 0.1;
        if (row.finishFirst)
        {
            s_Now = length + 0.1;
            m_Pool->Update();
            ASSERT_EQ(1, m_LoopPoints);
            ASSERT_FALSE(playback->IsPlaying());
            // The player's play step on a finished clip: back to the start, then play.
            playback->SeekToTime(nullptr, nullptr, 0.0);
            playback->Play();
            playback->SetLooping(row.loopingOnReplay);
            // Forgets the loop point of the first, genuine end, so that the checks below count
            // from the replay on.
            m_LoopPoints = 0;
        }
        else
        {
            // At 0.35 s of 0.4 the clip is still playing. The 0.1 s added below takes the clock
            // past the end while the seek to 0.1 s is still pending.
            s_Now = length - 0.05;
            m_Pool->Update();
            playback->SeekToTime(nullptr, nullptr, target);
        }
        // The frame before any decode step: the clock has wrapped, or reached the end.
        s_Now += 0.1;
        m_Pool->Update();
        EXPECT_EQ(0, m_LoopPoints);
        EXPECT_TRUE(playback->IsPlaying());
        Decode(1);
        m_Pool->Update();
        EXPECT_EQ(0, m_LoopPoints);
        EXPECT_TRUE(playback->IsPlaying());
        EXPECT_NEAR(target, playback->GetTime(), 1e-9);
        // The clip's own end still counts once the seek has landed.
        for (double step : {length - 0.05, 0.1})
        {
            // The steps are 0.35 and 0.1 s. From 0 the clock reaches 0.35 and then passes 0.4;
            // from 0.1 it passes the end in the first step and is paused for the second. Either
            // way there is one loop point.
            s_Now += step;
            m_Pool->Update();
        }
        EXPECT_EQ(1, m_LoopPoints);
        m_Pool->DestroyPlayback(playback);
    }
}

TEST_F(VideoPlaybackTest, PresentsTheFrameOfTheClockAndKeepsFramesQueuedWhilePaused)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(12)));
    ASSERT_NE(nullptr, playback);
    playback->Play();
    Decode();
    int64_t shown = -1;
    s_Now = 0.05;
    // 0.05 s * 30 fps = 1.5, so frame 1 is the one on screen; 0.1 s below gives frame 3.
    ASSERT_TRUE(playback->UpdateFrame(m_Target, &shown));
    EXPECT_EQ(1, shown);
    s_Now = 0.1;
    playback->Pause();
    for (int i = 0; i < 2; ++i)
    {
        // Reset each time so that the second call has to report frame 3 itself: while paused,
        // showing a frame does not use it up.
        shown = -1;
        EXPECT_TRUE(playback->UpdateFrame(m_Target, &shown));
        EXPECT_EQ(3, shown);
    }
    // A step moves one frame on and frees what was shown.
    playback->StepForward();
    EXPECT_NEAR(0.1 + 1.0 / 30.0, playback->GetTime(), 1e-9);
    EXPECT_TRUE(playback->UpdateFrame(m_Target, &shown));
    EXPECT_EQ(4, shown);
}

TEST_F(VideoPlaybackTest, TheLatestFrameIsTheOldestReadyOneWhenTheClockIsAhead)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(30)));
    ASSERT_NE(nullptr, playback);
    playback->Play();
    // Nothing has been decoded yet, so there is no frame to show.
    EXPECT_FALSE(playback->UpdateLatestFrame(m_Target, nullptr));
    Decode(2);
    int64_t shown = -1;
    // The clock asks for frame 6 (0.2 * 30), but this call takes the oldest ready frame, 0,
    // whatever the clock says.
    s_Now = 0.2;
    ASSERT_TRUE(playback->UpdateLatestFrame(m_Target, &shown));
    EXPECT_EQ(0, shown);
}

TEST_F(VideoPlaybackTest, ASpeedChangeKeepsTheTime)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(90)));
    ASSERT_NE(nullptr, playback);
    playback->Play();
    s_Now = 1.0;
    playback->SetPlaybackSpeed(2.0);
    EXPECT_NEAR(1.0, playback->GetTime(), 1e-9);
    // Half a second at double speed adds one second to the 1.0 already reached. The 90 frames last
    // 3 s, so the end does not interfere.
    s_Now = 1.5;
    EXPECT_NEAR(2.0, playback->GetTime(), 1e-9);
    EXPECT_EQ(2.0, playback->GetPlaybackSpeed());
}

// The drift check against a reference the test advances. A 32 fps clip keeps every frame time
// exact in binary, so "exactly five frames" is exactly that. Every row starts a fresh playback at
// reference 0 and measures once, at realtime `now`, with the reference `drift` seconds ahead.
TEST_F(VideoPlaybackTest, DriftAboveFiveFramesResyncsAheadOfTheReference)
{
    // 160 frames at 32 fps last 5 s, and the last index is 159.
    const std::string path = Write("clip.webm", Clip(160, 32.0));
    const double f = 1.0 / 32.0;
    struct Case
    {
        const char* name;
        double now;
        double drift;
        /// Where the resync seeks; negative: no resync.
        double target;
    };
    const Case cases[] = {
        {"exactly five frames behind", 1.0, 5.0 * f, -1.0},
        {"just above five frames behind", 1.0, 5.0 * f + 1e-6, 1.0 + 1.5 * (5.0 * f + 1e-6)},
        {"ten frames behind: half of it ahead", 1.0, 10.0 * f, 1.0 + 15.0 * f},
        {"a hundred frames behind counts as twenty", 1.0, 100.0 * f, 1.0 + 100.0 * f + 10.0 * f},
        {"ten frames ahead: half of it ahead", 1.0, -10.0 * f, 1.0 - 5.0 * f},
        {"past the end of a clip that does not loop", 4.6, 10.0 * f, 5.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Now = 0.0;
        VideoMediaPlayback* playback = Open(path);
        ASSERT_NE(nullptr, playback);
        VideoReferenceTime reference;
        playback->SetReferenceClock(&reference, nullptr, nullptr);
        playback->Play();
        s_Now = c.now;
        reference.SetTime(c.now + c.drift);
        LogCapture log;
        m_Pool->Update();
        // The target is rounded to the nearest frame and held to the last one. Ten frames behind
        // gives 1 + 15/32 s, frame 47; a hundred behind leads by only ten, 1 + 110/32 s, frame
        // 142; 5.0 s would be frame 160 and becomes 159.
        const int64_t expected = c.target < 0.0 ? -1 : std::min<int64_t>(int64_t(std::trunc(32.0 * c.target + 0.5)), 159);
        EXPECT_EQ(expected, playback->GetPendingSeekFrame());
        EXPECT_EQ(expected >= 0, playback->GetClock().IsResyncPending());
        EXPECT_EQ(0u, log.CountContaining("resync"));
        // A resync from behind uses the factor 0.5 and then raises it by half, to 0.75, for the
        // next one. A resync from ahead, or none at all, leaves it at 0.5.
        EXPECT_EQ(c.drift > 0.0 && expected >= 0 ? 0.75 : 0.5, playback->GetResyncLeadFactor());
        // Nothing is measured again while the resync seek is pending.
        if (expected >= 0)
        {
            // One more second is far above five frames, so a new measurement would move the
            // pending seek.
            reference.SetTime(reference.GetTime() + 1.0);
            m_Pool->Update();
            EXPECT_EQ(expected, playback->GetPendingSeekFrame());
        }
        m_Pool->DestroyPlayback(playback);
        m_Pool->Update();
        m_Background.WaitForAllJobs();
        m_Background.ProcessRequests();
    }
}

TEST_F(VideoPlaybackTest, AConsecutiveResyncLeadsFurtherWithTheWarning)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(160, 32.0)));
    ASSERT_NE(nullptr, playback);
    VideoReferenceTime reference;
    int changes = 0;
    playback->SetReferenceClock(&reference, [](void* count, double) { ++*static_cast<int*>(count); }, &changes);
    playback->Play();
    const double f = 1.0 / 32.0;
    s_Now = 1.0;
    reference.SetTime(1.0 + 10.0 * f);
    m_Pool->Update();
    // The reference stands at 1 + 10/32 s and the lead is half the drift, 5/32 s: frame 32 + 10 +
    // 5 = 47.
    EXPECT_EQ(47, playback->GetPendingSeekFrame());
    Decode(1);
    m_Pool->Update();
    EXPECT_EQ(1, changes);
    EXPECT_FALSE(playback->GetClock().IsResyncPending());
    EXPECT_DOUBLE_EQ(47.0 * f, playback->GetTime());

    // The reference runs ten frames further ahead again.
    LogCapture log;
    s_Now = 2.0;
    reference.SetTime(reference.GetTime() + 1.0 + 10.0 * f);
    // Taken from the clock, before the update that uses it. The plain times would be 2.625 s
    // against 2.46875 s, just five frames apart, which is no resync; the ten frames expected below
    // are measured against the clock's own elapsed reference.
    const double referenceElapsed = playback->GetClock().GetReferenceElapsed();
    m_Pool->Update();
    EXPECT_EQ(1u, log.CountContaining("Video playback resync operation did not correct the drift properly.  Trying a "
                                      "consecutive resync operation further ahead."));
    EXPECT_EQ(int64_t(std::trunc(32.0 * (referenceElapsed + 0.75 * 10.0 * f) + 0.5)), playback->GetPendingSeekFrame());
    // The second resync led by 0.75 of the drift and raised the factor by half again, to 1.125.
    EXPECT_DOUBLE_EQ(0.75 * 1.5, playback->GetResyncLeadFactor());
}

TEST_F(VideoPlaybackTest, WithoutAReferenceOrWhilePausedNothingResyncs)
{
    VideoMediaPlayback* playback = Open(Write("clip.webm", Clip(90)));
    ASSERT_NE(nullptr, playback);
    playback->Play();
    s_Now = 1.0;
    m_Pool->Update();
    EXPECT_EQ(-1, playback->GetPendingSeekFrame());
    VideoReferenceTime reference;
    playback->SetReferenceClock(&reference, nullptr, nullptr);
    playback->Pause();
    // The reference is now a full second, 30 frames, ahead of the paused clock. That is far above
    // the five-frame limit, so the pause alone holds the resync back.
    reference.SetTime(2.0);
    m_Pool->Update();
    EXPECT_EQ(-1, playback->GetPendingSeekFrame());
}
