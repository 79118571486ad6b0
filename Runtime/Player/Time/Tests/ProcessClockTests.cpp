/*
 * Checks ProcessClock's zero point and its differences with a reader the test sets, then with the
 * real wall clock.
 */
#include <gtest/gtest.h>

#include "Runtime/Player/Time/ProcessClock.h"

namespace
{
// Global because the reader is a plain function pointer without a context argument.
double g_FakeWallClock = 0.0;
double ReadFakeWallClock() { return g_FakeWallClock; }
}

TEST(ProcessClock, CountsFromTheFirstReadingAndFollowsTheWallClockBothWays)
{
    struct Step
    {
        double wallClock;
        double expected;
    };
    const Step steps[] = {
        {1700000000.25, 0.0},  // the first reading is the zero point
        {1700000001.75, 1.5},
        {1700000001.75, 1.5},
        {1699999999.25, -1.0}, // the system clock was set back: so is the result
        {1700000010.25, 10.0},
    };
    ProcessClock clock(&ReadFakeWallClock);
    for (const Step& step : steps)
    {
        g_FakeWallClock = step.wallClock;
        EXPECT_DOUBLE_EQ(clock.GetTimeSinceStartup(), step.expected) << "wall clock " << step.wallClock;
    }
}

// The comparisons hold only as long as the system's wall clock is not set back during the run.
TEST(ProcessClock, TheProcessClockStartsAtZeroAndDoesNotGoBackWhileTheWallClockDoesNot)
{
    ProcessClock clock;
    EXPECT_EQ(clock.GetTimeSinceStartup(), 0.0);
    double previous = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        const double now = clock.GetTimeSinceStartup();
        EXPECT_GE(now, previous);
        previous = now;
    }
    // No zero is expected here: the process's clock is shared, and other code may have taken its
    // first reading already.
    const double processReading = ProcessClockTimeSinceStartup();
    EXPECT_GE(ProcessClockTimeSinceStartup(), processReading);
}
