#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Video/Clock/VideoClock.h"
#include "Runtime/Video/Clock/VideoReferenceTime.h"

namespace
{
// A clock whose own time the test sets, recording the hooks the base calls.
class ManualVideoClock : public VideoClock
{
public:
    double GetTime() const override { return m_Time; }
    double GetRate() const override { return m_Rate; }

    double m_Time = 0.0;
    double m_Rate = 1.0;
    std::vector<double> m_Applied;
    std::vector<State> m_Started;
    std::vector<State> m_Paused;
    std::vector<State> m_Stopped;

protected:
    void OnStart(State previous) override { m_Started.push_back(previous); }
    void OnPause(State previous) override { m_Paused.push_back(previous); }
    void OnStop(State previous) override { m_Stopped.push_back(previous); }
    void ApplyTime(double unscaled) override { m_Applied.push_back(unscaled); }
};
}

TEST(VideoReferenceTimeTests, HeldIgnoresAdvanceButAcceptsSetTime)
{
    VideoReferenceTime reference;
    reference.Initialise();
    EXPECT_FALSE(reference.IsHeld());
    EXPECT_DOUBLE_EQ(0.5, reference.Advance(0.5));
    reference.SetHeld();
    EXPECT_TRUE(reference.IsHeld());
    EXPECT_DOUBLE_EQ(0.5, reference.Advance(2.0));
    reference.SetTime(7.0);
    EXPECT_DOUBLE_EQ(7.0, reference.GetTime());
    reference.SetAdvancing();
    EXPECT_DOUBLE_EQ(8.0, reference.Advance(1.0));
    reference.Initialise();
    EXPECT_DOUBLE_EQ(0.0, reference.GetTime());
}

TEST(VideoClockTests, StartPauseStopReportThePreviousStateToTheHooks)
{
    ManualVideoClock clock;
    EXPECT_EQ(VideoClock::kStopped, clock.GetState());
    clock.Start();
    clock.Pause();
    clock.Start();
    clock.Stop();
    clock.Pause();
    EXPECT_EQ((std::vector<VideoClock::State>{VideoClock::kStopped, VideoClock::kPaused}), clock.m_Started);
    EXPECT_EQ((std::vector<VideoClock::State>{VideoClock::kRunning, VideoClock::kStopped}), clock.m_Paused);
    EXPECT_EQ((std::vector<VideoClock::State>{VideoClock::kRunning}), clock.m_Stopped);
    EXPECT_TRUE(clock.IsPaused());
}

TEST(VideoClockTests, StartClearsBothFlags)
{
    ManualVideoClock clock;
    clock.SetResyncPending();
    clock.SetSeekInProgress();
    clock.Start();
    EXPECT_FALSE(clock.IsResyncPending());
    EXPECT_FALSE(clock.IsSeekInProgress());
}

TEST(VideoClockTests, PauseAtFiveAndStartAtEightShiftsTheOffsetByThree)
{
    VideoReferenceTime reference;
    reference.Initialise();
    ManualVideoClock clock;
    clock.SetReference(&reference);
    reference.SetTime(2.0);
    clock.Start(); // from stopped: the offset is the reference time
    EXPECT_DOUBLE_EQ(2.0, clock.GetReferenceOffset());
    reference.SetTime(5.0);
    clock.Pause();
    EXPECT_DOUBLE_EQ(3.0, clock.GetReferenceElapsed());
    reference.SetTime(8.0);
    EXPECT_DOUBLE_EQ(3.0, clock.GetReferenceElapsed()) << "paused, the reference-derived time stands still";
    clock.Start();
    EXPECT_DOUBLE_EQ(5.0, clock.GetReferenceOffset());
    EXPECT_DOUBLE_EQ(3.0, clock.GetReferenceElapsed());
    clock.Start(); // from running: unchanged
    EXPECT_DOUBLE_EQ(5.0, clock.GetReferenceOffset());
}

TEST(VideoClockTests, SetTimeMovesTheOffsetSoTheReferenceAgrees)
{
    struct Case
    {
        const char* name;
        bool withReference;
        VideoClock::State state;
        bool resyncPending;
        double rate;
        double expectedOffset;
        double expectedApplied;
    };
    // Reference at 10, pause taken at reference 4 where paused; SetTime(3).
    const Case cases[] = {
        {"running with reference", true, VideoClock::kRunning, false, 1.0, 7.0, 3.0},
        {"running at 2x speed", true, VideoClock::kRunning, false, 2.0, 8.5, 1.5},
        {"stopped with reference", true, VideoClock::kStopped, false, 1.0, 7.0, 3.0},
        {"paused", true, VideoClock::kPaused, false, 1.0, 1.0, 3.0},
        {"running without reference", false, VideoClock::kRunning, false, 1.0, -3.0, 3.0},
        {"resync pending keeps the offset", true, VideoClock::kRunning, true, 1.0, 10.0, 3.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoReferenceTime reference;
        reference.Initialise();
        ManualVideoClock clock;
        clock.m_Rate = c.rate;
        if (c.withReference)
            clock.SetReference(&reference);
        reference.SetTime(4.0);
        if (c.state == VideoClock::kPaused)
        {
            clock.Start();
            clock.Pause();
        }
        reference.SetTime(10.0);
        if (c.state == VideoClock::kRunning)
            clock.Start();
        if (c.resyncPending)
            clock.SetResyncPending();
        clock.SetSeekInProgress();
        clock.SetTime(3.0);
        EXPECT_FALSE(clock.IsSeekInProgress());
        EXPECT_DOUBLE_EQ(c.expectedOffset, clock.GetReferenceOffset());
        ASSERT_EQ(1u, clock.m_Applied.size());
        EXPECT_DOUBLE_EQ(c.expectedApplied, clock.m_Applied[0]);
    }
}

TEST(VideoClockTests, SetTimeAtRateZeroOnlyClearsTheSeekFlag)
{
    VideoReferenceTime reference;
    reference.Initialise();
    reference.SetTime(6.0);
    ManualVideoClock clock;
    clock.SetReference(&reference);
    clock.Start();
    clock.m_Rate = 0.0;
    clock.SetSeekInProgress();
    clock.SetTime(3.0);
    EXPECT_FALSE(clock.IsSeekInProgress());
    EXPECT_DOUBLE_EQ(6.0, clock.GetReferenceOffset());
    EXPECT_TRUE(clock.m_Applied.empty());
}

TEST(VideoClockTests, SetReferenceRestartsARunningClockAndRereadsAPausedOne)
{
    VideoReferenceTime first;
    first.Initialise();
    first.SetTime(1.0);
    VideoReferenceTime second;
    second.Initialise();
    second.SetTime(20.0);

    ManualVideoClock running;
    running.SetReference(&first);
    running.Start();
    running.SetSeekInProgress();
    running.SetResyncPending();
    running.SetReference(&second);
    EXPECT_FALSE(running.IsSeekInProgress());
    EXPECT_FALSE(running.IsResyncPending());
    EXPECT_EQ(VideoClock::kRunning, running.m_Started.back());
    EXPECT_DOUBLE_EQ(1.0, running.GetReferenceOffset()) << "the offset is not recomputed";

    ManualVideoClock paused;
    paused.SetReference(&first);
    paused.Start();
    paused.Pause();
    paused.SetReference(&second);
    EXPECT_DOUBLE_EQ(19.0, paused.GetReferenceElapsed());
    EXPECT_EQ(VideoClock::kPaused, paused.m_Paused.back());
    paused.SetReference(nullptr);
    EXPECT_DOUBLE_EQ(-1.0, paused.GetReferenceElapsed()) << "without a reference the pause time reads 0";

    ManualVideoClock stopped;
    stopped.SetReference(&second);
    EXPECT_TRUE(stopped.m_Started.empty());
    EXPECT_TRUE(stopped.m_Paused.empty());
}

TEST(VideoClockTests, MeasureDriftAnswersFalseWhileItCannotMeasure)
{
    VideoReferenceTime reference;
    reference.Initialise();
    double drift = 123.0;

    ManualVideoClock unattached;
    unattached.Start();
    EXPECT_FALSE(unattached.MeasureDrift(false, drift, 10.0));

    ManualVideoClock seeking;
    seeking.SetReference(&reference);
    seeking.Start();
    seeking.SetSeekInProgress();
    EXPECT_FALSE(seeking.MeasureDrift(false, drift, 10.0));

    ManualVideoClock resyncing;
    resyncing.SetReference(&reference);
    resyncing.Start();
    resyncing.SetResyncPending();
    EXPECT_FALSE(resyncing.MeasureDrift(true, drift, 10.0));
    EXPECT_EQ(123.0, drift);
}

TEST(VideoClockTests, MeasureDriftIsReferenceMinusPlaybackAcrossTheLoopPoint)
{
    struct Case
    {
        bool looping;
        double reference;
        double playback;
        double expected;
    };
    const Case cases[] = {
        {false, 4.0, 3.5, 0.5},
        {false, 12.0, 9.0, 1.0},   // not looping: the reference is capped at the length
        {true, 9.9, 0.1, -0.2},    // the playback has wrapped, the reference is still near the end
        {true, 0.1, 9.9, 0.2},     // the reference has wrapped, the playback is still near the end
        {true, 23.0, 2.5, 0.5},    // the reference's loops are taken off
        {true, 5.0, 6.0, -1.0},
        // The playback's clock counts its loops too: they are taken off as well.
        {true, 20.5, 20.5, 0.0},
        {true, 21.0, 20.5, 0.5},
        {true, 20.1, 19.9, 0.2},
        {true, 29.9, 30.1, -0.2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "looping " << c.looping << " reference " << c.reference << " playback "
                                        << c.playback);
        VideoReferenceTime reference;
        reference.Initialise();
        ManualVideoClock clock;
        clock.SetReference(&reference);
        clock.Start();
        reference.SetTime(c.reference);
        clock.m_Time = c.playback;
        double drift = 0.0;
        ASSERT_TRUE(clock.MeasureDrift(c.looping, drift, 10.0));
        EXPECT_NEAR(c.expected, drift, 1e-9);
    }
}

TEST(VideoClockTests, MeasureDriftOverAZeroLengthLoopStaysFinite)
{
    VideoReferenceTime reference;
    reference.Initialise();
    ManualVideoClock clock;
    clock.SetReference(&reference);
    clock.Start();
    reference.SetTime(2.0);
    clock.m_Time = 1.5;
    double drift = 0.0;
    ASSERT_TRUE(clock.MeasureDrift(true, drift, 0.0));
    EXPECT_TRUE(std::isfinite(drift));
    EXPECT_DOUBLE_EQ(0.5, drift);
}
