/*
 * Drives LimitFrameRate with a scripted clock whose readings, sleeps and jumps the test decides,
 * so the waits are checked without real time passing. A table covers single calls and names where
 * each leaves the frame's end; a second test chains ten calls to show that lateness does not add
 * up. Both work on one global clock, which has to be set anew before use. The last test uses the
 * system clock and checks only its direction.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Player/Time/FrameLimiter.h"

namespace
{
// A clock the test moves: each reading advances it by a step, a sleep by a share of the time
// asked for, and one chosen reading jumps it.
struct ScriptedLimiterClock
{
    double now = 0.0;
    double stepPerReading = 0.0;
    // The share of the requested sleep that really passes: 0.5 wakes halfway, 0.0 does not move
    // the clock. The overshoot is added on top, in seconds.
    double sleepShare = 1.0;
    double sleepOvershoot = 0.0;
    // Counted from 0, and -1 matches no reading. Reading 0 is the limiter's first, so 1 is the
    // first one after the sleep.
    int jumpAtReading = -1;
    double jumpBy = 0.0;

    int readings = 0;
    int sleeps = 0;
    double slept = 0.0;
};

// Global because FrameLimiterClock holds plain function pointers, with no argument through which a
// clock object could be passed.
ScriptedLimiterClock g_ScriptedLimiterClock;

double ReadScriptedLimiterClock()
{
    ScriptedLimiterClock& clock = g_ScriptedLimiterClock;
    if (clock.readings++ == clock.jumpAtReading)
        clock.now += clock.jumpBy;
    // The value is taken before the step is added, so the last reading handed out is now -
    // stepPerReading. The check for a fresh reading relies on this.
    const double reading = clock.now;
    clock.now += clock.stepPerReading;
    return reading;
}

void SleepScriptedLimiterClock(double seconds)
{
    ScriptedLimiterClock& clock = g_ScriptedLimiterClock;
    ++clock.sleeps;
    clock.slept += seconds;
    clock.now += seconds * clock.sleepShare + clock.sleepOvershoot;
}

const FrameLimiterClock kScriptedLimiterClock = {&ReadScriptedLimiterClock, &SleepScriptedLimiterClock};

// About 0.0165667 s: a sixtieth of a second less the limiter's margin.
constexpr double kSixtiethFrame = 1.0 / 60.0 - 0.0001;
}

// Where a call leaves the end of the frame.
enum class FrameEnd
{
    OneFrameAfterTheLastEnd,
    OneFrameAfterTheFirstReading,
    // Resynchronised: the clock's last reading.
    AtAFreshReading,
};

TEST(FrameLimiter, WaitsOutTheFrameOrResynchronisesAndNeverSleepsMoreThanOneFrame)
{
    struct Case
    {
        const char* what;
        ScriptedLimiterClock clock;
        double lastFrameEnd;
        float framesPerSecond;
        bool interactive;
        double expectedSleep;
        FrameEnd end;
    };
    // A clock that creeps on with every reading, so that a poll reaches the frame's end.
    constexpr double kCreep = 0.000001;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The first row has used 0.005 s of 0.0165667, so it sleeps 0.0115667. With half of that
    // slept, the second row polls the rest in steps of 0.0001, some 57 of them. At 20000 frames
    // per second the frame is 0.00005 - 0.0001, below zero, so any elapsed time is late. The clock
    // that stands still takes 1002 readings: one at the start, one after the sleep, 999 in the
    // loop and one for the new end.
    const Case cases[] = {
        {"a frame that took 5 ms sleeps the rest", {.now = 10.005, .stepPerReading = kCreep}, 10.0, 60.0f, true,
            kSixtiethFrame - 0.005, FrameEnd::OneFrameAfterTheLastEnd},
        {"a sleep that ends early is polled out", {.now = 10.005, .stepPerReading = 0.0001, .sleepShare = 0.5}, 10.0,
            60.0f, true, kSixtiethFrame - 0.005, FrameEnd::OneFrameAfterTheLastEnd},
        {"a late frame does not sleep", {.now = 10.02}, 10.0, 60.0f, true, 0.0, FrameEnd::AtAFreshReading},
        {"no cap", {.now = 10.001}, 10.0, 0.0f, true, 0.0, FrameEnd::AtAFreshReading},
        {"a negative cap", {.now = 10.001}, 10.0, -5.0f, true, 0.0, FrameEnd::AtAFreshReading},
        {"a cap that is not a number", {.now = 10.001}, 10.0, notANumber, true, 0.0, FrameEnd::AtAFreshReading},
        {"a cap whose frame is shorter than the margin", {.now = 10.00001}, 10.0, 20000.0f, false, 0.0,
            FrameEnd::AtAFreshReading},
        {"the same instant in an interactive run", {.now = 10.0000001}, 10.0, 60.0f, true, 0.0,
            FrameEnd::AtAFreshReading},
        {"the same instant in an unattended run waits", {.now = 10.0000001, .stepPerReading = kCreep}, 10.0,
            60.0f, false, kSixtiethFrame - 0.0000001, FrameEnd::OneFrameAfterTheLastEnd},
        // A day into the run 32-bit readings are 8 ms apart: a short frame must not pass for the same instant.
        {"a short frame after a day's run waits", {.now = 86400.0005, .stepPerReading = kCreep}, 86400.0, 60.0f, true,
            kSixtiethFrame - 0.0005, FrameEnd::OneFrameAfterTheLastEnd},
        // Measured on the wall clock, a clock set back an hour would have slept an hour.
        {"an end an hour ahead of the clock waits one frame from now", {.now = 10.0, .stepPerReading = kCreep}, 3610.0,
            60.0f, true, kSixtiethFrame, FrameEnd::OneFrameAfterTheFirstReading},
        {"a clock that stands still after the sleep is given up", {.now = 10.005, .sleepShare = 0.0}, 10.0, 60.0f,
            true, kSixtiethFrame - 0.005, FrameEnd::AtAFreshReading},
        {"a clock that goes back while polled is given up",
            {.now = 10.005, .stepPerReading = 0.0001, .sleepShare = 0.0, .jumpAtReading = 5, .jumpBy = -600.0}, 10.0,
            60.0f, true, kSixtiethFrame - 0.005, FrameEnd::AtAFreshReading},
        {"a clock that jumps ahead during the sleep ends the wait",
            {.now = 10.005, .jumpAtReading = 1, .jumpBy = 600.0}, 10.0, 60.0f, true, kSixtiethFrame - 0.005,
            FrameEnd::OneFrameAfterTheLastEnd},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.what);
        // A copy, so the counters start at zero and the row keeps its starting time for the check
        // on the first reading.
        g_ScriptedLimiterClock = testCase.clock;
        double lastFrameEnd = testCase.lastFrameEnd;
        LimitFrameRate(lastFrameEnd, testCase.framesPerSecond, testCase.interactive, kScriptedLimiterClock);
        const ScriptedLimiterClock& clock = g_ScriptedLimiterClock;
        EXPECT_LE(clock.sleeps, 1);
        EXPECT_NEAR(clock.slept, testCase.expectedSleep, 1e-9);
        // With a cap of -5 the limit would be -0.2, which even a sleep of 0 exceeds, and a cap
        // that is not a number fails every comparison.
        if (testCase.framesPerSecond > 0.0f)
        {
            EXPECT_LE(clock.slept, 1.0 / testCase.framesPerSecond);
        }
        // A stuck clock is given up after about a thousand readings.
        EXPECT_LE(clock.readings, 1010);
        // Infinite or not a number for the rows with a cap of 0 or NaN; those expect a fresh
        // reading, where this value is not used.
        const double frame = 1.0 / static_cast<double>(testCase.framesPerSecond) - 0.0001;
        switch (testCase.end)
        {
        case FrameEnd::OneFrameAfterTheLastEnd:
            EXPECT_DOUBLE_EQ(lastFrameEnd, testCase.lastFrameEnd + frame);
            break;
        case FrameEnd::OneFrameAfterTheFirstReading:
            // The row's starting time is the first reading, as no row jumps at reading 0.
            EXPECT_DOUBLE_EQ(lastFrameEnd, testCase.clock.now + frame);
            break;
        case FrameEnd::AtAFreshReading:
            EXPECT_DOUBLE_EQ(lastFrameEnd, clock.now - clock.stepPerReading);
            break;
        }
    }
}

TEST(FrameLimiter, FramesEndAtASteadyCadenceWhenEachEndsALittleLate)
{
    // Every sleep overshoots by 1 ms; the ends still fall exactly a frame apart.
    g_ScriptedLimiterClock = ScriptedLimiterClock {.now = 5.0, .stepPerReading = 0.0000001, .sleepOvershoot = 0.001};
    // The first call finds 4 ms of its frame gone. Each later one finds about 1 ms gone, the
    // overshoot before it, and sleeps that much less, which keeps the ends on the grid.
    double lastFrameEnd = 5.0 - 0.004;
    const double firstEnd = lastFrameEnd;
    for (int frame = 1; frame <= 10; ++frame)
    {
        LimitFrameRate(lastFrameEnd, 60.0f, true, kScriptedLimiterClock);
        EXPECT_NEAR(lastFrameEnd, firstEnd + frame * kSixtiethFrame, 1e-9) << frame;
    }
    // One sleep for each call: none of them took a path that returns without waiting.
    EXPECT_EQ(g_ScriptedLimiterClock.sleeps, 10);
}

TEST(FrameLimiter, TheSystemClockGoesForward)
{
    const FrameLimiterClock& clock = GetSystemFrameLimiterClock();
    double previous = clock.readSeconds();
    for (int i = 0; i < 1000; ++i)
    {
        const double reading = clock.readSeconds();
        // Equal readings are allowed, since two calls can fall within one tick of the clock.
        EXPECT_GE(reading, previous);
        previous = reading;
    }
    double lastFrameEnd = clock.readSeconds();
    clock.sleepSeconds(0.001);
    // A frame here lasts 0.0099 s. Should the sleep above have taken longer than that, the end is
    // a fresh reading instead; in both cases a later reading is not below it.
    LimitFrameRate(lastFrameEnd, 100.0f, false, clock);
    EXPECT_GE(clock.readSeconds(), lastFrameEnd);
}
