#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Video/Clock/RealtimeVideoClock.h"

namespace
{
double s_Realtime = 0.0;
double TestRealtime()
{
    return s_Realtime;
}
}

// Each row runs the clock through the states at the realtimes given and reads its time.
TEST(RealtimeVideoClockTests, CountsRealTimeScaledByTheRateAcrossPauses)
{
    struct Step
    {
        double realtime;
        char action; // s start, p pause, x stop, t set the time to `value`, r set the rate to `value`
        double value;
        double expectedTime;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a stopped clock reads 0", {{5.0, 'x', 0, 0.0}}},
        {"running from start", {{2.0, 's', 0, 0.0}, {3.5, '-', 0, 1.5}}},
        {"a pause holds the time and a restart skips the pause",
            {{1.0, 's', 0, 0.0}, {2.0, 'p', 0, 1.0}, {9.0, '-', 0, 1.0}, {9.0, 's', 0, 1.0}, {10.0, '-', 0, 2.0}}},
        {"a clock paused from stopped starts at 0", {{4.0, 'p', 0, 0.0}, {6.0, 's', 0, 0.0}, {7.0, '-', 0, 1.0}}},
        {"a second pause changes nothing", {{0.0, 's', 0, 0.0}, {1.0, 'p', 0, 1.0}, {3.0, 'p', 0, 1.0}, {3.0, 's', 0, 1.0}}},
        {"the rate scales the time that is set", {{0.0, 'r', 2.0, 0.0}, {0.0, 's', 0, 0.0}, {1.0, 't', 5.0, 5.0}, {2.0, '-', 0, 7.0}}},
        {"setting the time while paused", {{0.0, 's', 0, 0.0}, {1.0, 'p', 0, 1.0}, {1.0, 't', 4.0, 4.0}, {3.0, 's', 0, 4.0}, {3.5, '-', 0, 4.5}}},
        {"a stop resets to 0", {{0.0, 's', 0, 0.0}, {2.0, 'x', 0, 0.0}, {3.0, 's', 0, 0.0}, {4.0, '-', 0, 1.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RealtimeVideoClock clock(&TestRealtime);
        for (const Step& step : c.steps)
        {
            s_Realtime = step.realtime;
            switch (step.action)
            {
            case 's': clock.Start(); break;
            case 'p': clock.Pause(); break;
            case 'x': clock.Stop(); break;
            case 't': clock.SetTime(step.value); break;
            case 'r': clock.SetRate(step.value); break;
            default: break;
            }
            EXPECT_DOUBLE_EQ(step.expectedTime, clock.GetTime()) << "at realtime " << step.realtime;
        }
    }
}
