/*
 * Runs the two hook functions against a real TimeManager and DelayedCallManager placed in the
 * global manager table. The tests move time by hand on the TimeManager, then read the clocks or
 * run a pass, and count executed calls in a global. Taking a manager out of its slot covers the
 * case where none is loaded.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/DelayedCalls/DelayedCallClock.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/DelayedCallTimeSource.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Shared by the tests because the callback is a plain function; SetUp sets it back to 0.
int32_t g_DelayedTimeSourceRuns = 0;

int32_t CountDelayedTimeSourceRun(Object*, void*)
{
    ++g_DelayedTimeSourceRuns;
    return 0;
}

// The time manager of slot 7 and a delayed-call manager in slot 8, for the time of a test.
class DelayedCallTimeSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        m_Calls = static_cast<DelayedCallManager*>(CreateObjectOfType(DelayedCallManager::GetClassTypeRecord()));
        // A slot that does not take its manager ends the set-up here, before a test can run
        // against a missing one.
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_Calls));
        g_DelayedTimeSourceRuns = 0;
    }

    void TearDown() override
    {
        DestroyObjectInstance(m_Calls);
        DestroyObjectInstance(m_Time);
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
};

TEST_F(DelayedCallTimeSourceTest, ThePlayerInstallsTheClocksOfTheTimeManager)
{
    // The fixture installs no hook itself, so this passes only if the static installer has already
    // run.
    EXPECT_EQ(GetDelayedCallClockHook(), &ReadTimeManagerClocksForDelayedCalls);
}

TEST_F(DelayedCallTimeSourceTest, TheReadingFollowsTheFrameAndTheFixedStep)
{
    m_Time->SetFixedDeltaTime(0.5f);
    m_Time->SetFrameTime(1.25);
    // Goes through the installed hook, unlike the direct call in the test without a TimeManager.
    DelayedCallClockReading reading = ReadDelayedCallClocks();
    EXPECT_EQ(reading.frameTime, 1.25);
    EXPECT_EQ(reading.currentTime, 1.25);
    EXPECT_EQ(reading.fixedTime, m_Time->GetFixedClock().time);
    EXPECT_EQ(reading.frameCount, m_Time->GetFrameCount());

    // The step moves the current clock from frame time to fixed time while the frame clock stays
    // where it was, so the two now have to differ.
    ASSERT_TRUE(m_Time->StepFixedTime());
    reading = ReadDelayedCallClocks();
    EXPECT_EQ(reading.currentTime, m_Time->GetFixedClock().time);
    EXPECT_NE(reading.currentTime, reading.frameTime);
}

TEST_F(DelayedCallTimeSourceTest, WithoutATimeManagerEveryClockReadsZero)
{
    // A time other than zero is set first, so the zeros below cannot come from a TimeManager that
    // is still being read.
    m_Time->SetFrameTime(3.0);
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
    const DelayedCallClockReading reading = ReadTimeManagerClocksForDelayedCalls();
    EXPECT_EQ(reading.frameTime, 0.0);
    EXPECT_EQ(reading.fixedTime, 0.0);
    EXPECT_EQ(reading.currentTime, 0.0);
    EXPECT_EQ(reading.frameCount, 0);
}

TEST_F(DelayedCallTimeSourceTest, APassRunsTheCallsDueOnTheFrameClock)
{
    m_Time->SetFrameTime(2.0);
    // The delay is added to the frame clock: 2.0 + 1.0 puts the call in the schedule under 3.0.
    // The pass at 2.5 therefore runs nothing, and the one at exactly 3.0 already runs it.
    m_Calls->CallDelayed(&CountDelayedTimeSourceRun, m_Time->GetInstanceID(), nullptr, nullptr,
        kDelayedCallFrameUpdate, 1.0f, 0.0f);
    EXPECT_EQ(m_Calls->GetSchedule().begin()->first, 3.0);
    m_Time->SetFrameTime(2.5);
    RunDelayedCallPass(kDelayedCallFrameUpdate);
    EXPECT_EQ(g_DelayedTimeSourceRuns, 0);
    m_Time->SetFrameTime(3.0);
    RunDelayedCallPass(kDelayedCallFrameUpdate);
    EXPECT_EQ(g_DelayedTimeSourceRuns, 1);

    // Without a manager a pass does nothing.
    SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, nullptr);
    RunDelayedCallPass(kDelayedCallFrameUpdate);
    EXPECT_EQ(g_DelayedTimeSourceRuns, 1);
}
}
