#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Input/TouchTracker.h"

namespace
{
// 100 dpi: a tap radius of about 15.7 pixels.
constexpr float kTouchTestDpi = 100.0f;

// Reports in microseconds at the tracker's current frame.
void ReportTouch(TouchTracker& tracker, int32_t pointer, int32_t phase, uint64_t microseconds, float x, float y)
{
    tracker.AddTouchEvent(pointer, phase, microseconds, 1000000, x, y);
}

// The public record of the touch with that pointer reported in the current frame.
Touch FindReportedTouch(const TouchTracker& tracker, int32_t pointer)
{
    for (int i = 0; i < TouchTracker::kSlotCount; ++i)
    {
        const TouchSlot& slot = tracker.GetSlot(i);
        if (slot.IsInUse() && slot.pointerId == pointer && slot.lastFrame == tracker.GetFrame())
            return slot;
    }
    ADD_FAILURE() << "no touch of pointer " << pointer << " in frame " << tracker.GetFrame();
    return Touch();
}
} // namespace

TEST(TouchTracker, ASecondTapCountsOnlyWhenItIsQuickAndNear)
{
    struct Row
    {
        uint64_t gapMicroseconds;
        float offset;
        int expectedTapCount;
    };
    const Row rows[] = {
        {100000, 0.0f, 2},  // 100 ms later on the same spot: a double tap
        {149999, 5.0f, 2},  // the last microsecond, inside the radius
        {100000, 20.0f, 1}, // too far away
        {200000, 0.0f, 1},  // 200 ms later: the first touch has expired
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "gap " << row.gapMicroseconds << " offset " << row.offset);
        TouchTracker tracker(false, kTouchTestDpi);
        ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 100.0f, 100.0f);
        EXPECT_EQ(FindReportedTouch(tracker, 0).tapCount, 1);
        tracker.NextFrame();
        ReportTouch(tracker, 0, kTouchPhaseEnded, 20000, 100.0f, 100.0f);
        tracker.NextFrame();
        ReportTouch(tracker, 0, kTouchPhaseBegan, 20000 + row.gapMicroseconds, 100.0f + row.offset, 100.0f);
        const Touch second = FindReportedTouch(tracker, 0);
        EXPECT_EQ(second.tapCount, row.expectedTapCount);
        EXPECT_EQ(second.phase, kTouchPhaseBegan);
        EXPECT_EQ(second.touchId, 0);
        EXPECT_EQ(tracker.GetTouchCount(), 1);
    }
}

TEST(TouchTracker, WithoutATapRadiusEveryTapCountsOnce)
{
    TouchTracker tracker(false, 0.0f);
    ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 10.0f, 10.0f);
    tracker.NextFrame();
    ReportTouch(tracker, 0, kTouchPhaseEnded, 2000, 10.0f, 10.0f);
    tracker.NextFrame();
    ReportTouch(tracker, 0, kTouchPhaseBegan, 3000, 10.0f, 10.0f);
    EXPECT_EQ(FindReportedTouch(tracker, 0).tapCount, 1);
}

TEST(TouchTracker, ATouchThatBeginsAndEndsInOneFrameEndsInTheNext)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 50.0f, 50.0f);
    ReportTouch(tracker, 0, kTouchPhaseEnded, 5000, 50.0f, 50.0f);
    Touch touch;
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.phase, kTouchPhaseBegan);
    EXPECT_EQ(tracker.GetActiveTouchCount(), 0);

    tracker.NextFrame();
    ASSERT_EQ(tracker.GetTouchCount(), 1);
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.phase, kTouchPhaseEnded);
    EXPECT_EQ(tracker.GetSlot(0).pendingPhase, 0);

    tracker.NextFrame();
    EXPECT_EQ(tracker.GetTouchCount(), 0);
    EXPECT_FALSE(tracker.GetTouch(0, touch));
}

TEST(TouchTracker, ACanceledReportCancelsEveryOtherLiveTouchAtTheNextFrameStep)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 10.0f, 10.0f);
    ReportTouch(tracker, 1, kTouchPhaseBegan, 1000, 200.0f, 10.0f);
    ReportTouch(tracker, 2, kTouchPhaseBegan, 1000, 400.0f, 10.0f);
    tracker.NextFrame();
    ReportTouch(tracker, 2, kTouchPhaseEnded, 2000, 400.0f, 10.0f);
    ReportTouch(tracker, 0, kTouchPhaseCanceled, 3000, 10.0f, 10.0f);
    EXPECT_EQ(FindReportedTouch(tracker, 0).phase, kTouchPhaseCanceled);
    EXPECT_EQ(FindReportedTouch(tracker, 1).phase, kTouchPhaseStationary);
    EXPECT_EQ(FindReportedTouch(tracker, 2).phase, kTouchPhaseEnded);

    tracker.NextFrame();
    EXPECT_EQ(FindReportedTouch(tracker, 1).phase, kTouchPhaseCanceled);
    EXPECT_EQ(tracker.GetActiveTouchCount(), 0);
    // The touches that ended before the step are not reported again.
    EXPECT_EQ(tracker.GetTouchCount(), 1);
}

TEST(TouchTracker, TouchIdsAreTheLowestFreeOnesAndComeBackAfterExpiry)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 7, kTouchPhaseBegan, 1000, 10.0f, 10.0f);
    ReportTouch(tracker, 8, kTouchPhaseBegan, 1000, 300.0f, 10.0f);
    EXPECT_EQ(FindReportedTouch(tracker, 7).touchId, 0);
    EXPECT_EQ(FindReportedTouch(tracker, 8).touchId, 1);
    tracker.NextFrame();
    ReportTouch(tracker, 7, kTouchPhaseEnded, 2000, 10.0f, 10.0f);
    tracker.NextFrame();

    // Within 150 ms the ended touch still holds ID 0.
    ReportTouch(tracker, 9, kTouchPhaseBegan, 100000, 600.0f, 10.0f);
    EXPECT_EQ(FindReportedTouch(tracker, 9).touchId, 2);
    tracker.NextFrame();

    // Later the ended touch expires and the next new finger takes ID 0 again.
    ReportTouch(tracker, 10, kTouchPhaseBegan, 400000, 900.0f, 10.0f);
    EXPECT_EQ(FindReportedTouch(tracker, 10).touchId, 0);
    EXPECT_FALSE(tracker.HasPointer(7));
    EXPECT_EQ(tracker.GetUsedIds(), 0b111u);
}

TEST(TouchTracker, MovementAccumulatesPerFrameExceptFromTheOrigin)
{
    struct Row
    {
        float startX;
        float startY;
        float expectedDeltaX; // after moving to (start + (3, 4)) and then to (start + (6, 8))
        float expectedDeltaY;
    };
    const Row rows[] = {
        {1.0f, 1.0f, 6.0f, 8.0f},
        {0.0f, 0.0f, 3.0f, 4.0f}, // the first movement from the origin adds nothing
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "start (" << row.startX << ", " << row.startY << ")");
        TouchTracker tracker(false, kTouchTestDpi);
        ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, row.startX, row.startY);
        tracker.NextFrame();
        ReportTouch(tracker, 0, kTouchPhaseMoved, 17000, row.startX + 3.0f, row.startY + 4.0f);
        ReportTouch(tracker, 0, kTouchPhaseMoved, 33000, row.startX + 6.0f, row.startY + 8.0f);
        const Touch touch = FindReportedTouch(tracker, 0);
        EXPECT_FLOAT_EQ(touch.positionDelta.x, row.expectedDeltaX);
        EXPECT_FLOAT_EQ(touch.positionDelta.y, row.expectedDeltaY);
        EXPECT_FLOAT_EQ(touch.timeDelta, 0.032f);
        EXPECT_EQ(touch.phase, kTouchPhaseMoved);
        EXPECT_FLOAT_EQ(touch.startPosition.x, row.startX);

        tracker.NextFrame();
        const Touch next = FindReportedTouch(tracker, 0);
        EXPECT_EQ(next.positionDelta.x, 0.0f);
        EXPECT_EQ(next.timeDelta, 0.0f);
        EXPECT_EQ(next.phase, kTouchPhaseStationary);
    }
}

TEST(TouchTracker, AStationaryTouchMovesOnlyPastHalfAPixel)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 10.0f, 10.0f);
    tracker.NextFrame();
    ReportTouch(tracker, 0, kTouchPhaseMoved, 2000, 10.3f, 10.0f);
    EXPECT_EQ(FindReportedTouch(tracker, 0).phase, kTouchPhaseStationary);
    ReportTouch(tracker, 0, kTouchPhaseMoved, 3000, 10.9f, 10.0f);
    EXPECT_EQ(FindReportedTouch(tracker, 0).phase, kTouchPhaseMoved);
}

TEST(TouchTracker, TimestampsAreConvertedToMicroseconds)
{
    struct Row
    {
        uint64_t ticks;
        uint64_t ticksPerSecond;
        uint64_t expected;
    };
    const Row rows[] = {
        {5, 1000, 5000},
        {1234, 1000000, 1234},
        {3, 3, 999999},                   // the rate is divided first
        {2000000000, 1000000000, 2000000}, // nanoseconds
        {4000000000000000000ull, 1000000000, 4000000000000000}, // no overflow on a long uptime
        {777, 0, 777},                     // no rate: taken as microseconds
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.ticks << " ticks at " << row.ticksPerSecond);
        TouchTracker tracker(false, kTouchTestDpi);
        tracker.AddTouchEvent(0, kTouchPhaseBegan, row.ticks, row.ticksPerSecond, 1.0f, 1.0f);
        EXPECT_EQ(tracker.GetSlot(0).lastTimestamp, row.expected);
    }
}

TEST(TouchTracker, MouseModeKeepsMultiTouchOff)
{
    TouchTracker mouse(true, kTouchTestDpi);
    EXPECT_FALSE(mouse.IsMultiTouchEnabled());
    mouse.SetMultiTouchEnabled(true);
    EXPECT_FALSE(mouse.IsMultiTouchEnabled());
    ReportTouch(mouse, 1, kTouchPhaseBegan, 1000, 1.0f, 1.0f);
    ReportTouch(mouse, 0, kTouchPhaseBegan, 1000, 1.0f, 1.0f);
    EXPECT_EQ(mouse.GetTouchCount(), 1);
    EXPECT_TRUE(mouse.HasPointer(0));

    TouchTracker touch(false, true, kTouchTestDpi);
    EXPECT_TRUE(touch.IsMultiTouchEnabled());
    EXPECT_TRUE(touch.GetCreationFlag());
    EXPECT_FALSE(touch.GetReservedFlag());
    EXPECT_TRUE(touch.IsAvailable());
    touch.SetMultiTouchEnabled(false);
    ReportTouch(touch, 1, kTouchPhaseBegan, 1000, 1.0f, 1.0f);
    EXPECT_EQ(touch.GetTouchCount(), 0);
}

TEST(TouchTracker, ReportsBeyondTheSlotsOrWithoutATouchAreDropped)
{
    TouchTracker tracker(false, kTouchTestDpi);
    for (int pointer = 0; pointer < TouchTracker::kSlotCount + 1; ++pointer)
        ReportTouch(tracker, pointer, kTouchPhaseBegan, 1000, 40.0f * static_cast<float>(pointer), 0.0f);
    EXPECT_EQ(tracker.GetTouchCount(), TouchTracker::kSlotCount);
    EXPECT_FALSE(tracker.HasPointer(TouchTracker::kSlotCount));
    EXPECT_EQ(tracker.AllocateTouch(), nullptr);
    EXPECT_EQ(tracker.GetUsedIds(), 0xFFFFFFFFu);

    TouchTracker empty(false, kTouchTestDpi);
    EXPECT_EQ(empty.UpdateTouchSlot(3, Vector2f(1.0f, 1.0f), kTouchPhaseMoved, 1000, empty.GetFrame()), nullptr);
    EXPECT_EQ(empty.GetTouchCount(), 0);
}

TEST(TouchTracker, ExpiringAnEmptySlotIsReportedAndChangesNothing)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 1.0f, 1.0f);
    LogCapture capture;
    TouchSlot empty;
    tracker.ExpireTouch(empty);
    EXPECT_EQ(capture.CountContaining("Trying to expire empty touch slot!"), 1u);
    EXPECT_EQ(tracker.GetUsedIds(), 1u);
}

TEST(TouchTracker, TapCountAtAPlaceAndTimeLooksAtRecentNearTouches)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 100.0f, 100.0f);
    tracker.NextFrame();
    ReportTouch(tracker, 0, kTouchPhaseEnded, 2000, 100.0f, 100.0f);
    tracker.NextFrame();
    ReportTouch(tracker, 0, kTouchPhaseBegan, 50000, 100.0f, 100.0f);
    struct Row
    {
        uint64_t microseconds;
        float x;
        int expected;
    };
    const Row rows[] = {{60000, 100.0f, 2}, {60000, 110.0f, 2}, {60000, 130.0f, 0}, {300000, 100.0f, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "at " << row.microseconds << " x " << row.x);
        EXPECT_EQ(tracker.GetTapCountAt(row.microseconds, Vector2f(row.x, 100.0f)), row.expected);
    }
}

TEST(TouchTracker, AQuickSecondTapInOneFrameIsMergedIntoOneTouch)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 5, kTouchPhaseBegan, 1000, 100.0f, 100.0f);
    ReportTouch(tracker, 5, kTouchPhaseEnded, 10000, 100.0f, 100.0f);
    ReportTouch(tracker, 5, kTouchPhaseBegan, 50000, 102.0f, 100.0f);
    EXPECT_EQ(tracker.GetTouchCount(), 2);
    tracker.MergeQuickTaps();
    ASSERT_EQ(tracker.GetTouchCount(), 1);
    Touch touch;
    ASSERT_TRUE(tracker.GetTouch(0, touch));
    EXPECT_EQ(touch.touchId, 0);
    EXPECT_EQ(touch.tapCount, 2);
    EXPECT_EQ(touch.phase, kTouchPhaseBegan);
    EXPECT_EQ(tracker.GetUsedIds(), 1u);

    // A lone quick tap is left as it is.
    TouchTracker single(false, kTouchTestDpi);
    ReportTouch(single, 0, kTouchPhaseBegan, 1000, 1.0f, 1.0f);
    ReportTouch(single, 0, kTouchPhaseEnded, 2000, 1.0f, 1.0f);
    single.MergeQuickTaps();
    EXPECT_EQ(single.GetTouchCount(), 1);
    EXPECT_EQ(single.GetSlot(0).pendingPhase, kTouchPhaseEnded);
}

TEST(TouchTracker, ResetEmptiesEverySlot)
{
    TouchTracker tracker(false, kTouchTestDpi);
    ReportTouch(tracker, 0, kTouchPhaseBegan, 1000, 1.0f, 1.0f);
    tracker.NextFrame();
    tracker.Reset();
    EXPECT_EQ(tracker.GetFrame(), 1u);
    EXPECT_EQ(tracker.GetUsedIds(), 0u);
    EXPECT_EQ(tracker.GetTouchCount(), 0);
    const TouchSlot& slot = tracker.GetSlot(0);
    EXPECT_EQ(slot.touchId, -1);
    EXPECT_EQ(slot.pointerId, -1);
    EXPECT_EQ(slot.phase, kTouchPhaseCanceled);
    EXPECT_EQ(slot.pressure, 1.0f);
}
