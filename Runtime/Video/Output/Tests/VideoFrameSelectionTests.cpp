/*
 * Checks the arithmetic that decides which decoded frame to show for a clock time, and when to
 * seek ahead instead. The first tests take the helpers one at a time: thresholds, playback time,
 * catch-up target and search. The later ones run the whole selection through Select, which fixes a
 * 10-second clip at 30 frames per second. Results are either a queue position, with -1 for none,
 * or a catch-up request with its target time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Video/Output/VideoFrameSelection.h"

TEST(VideoFrameSelectionTests, ThresholdsScaleWithSpeedAndRate)
{
    struct Case
    {
        double frameDuration, speed, fps, tolerance, lead;
    };
    // In the first four rows frameDuration * fps is 1, so the tolerance is speed / 6 and the lead
    // speed * 2 / 3. The last row shows that a zero frame duration makes both zero.
    const Case cases[] = {
        {1.0 / 30.0, 1.0, 30.0, 1.0 / 6.0, 2.0 / 3.0},
        {1.0 / 30.0, 2.0, 30.0, 1.0 / 3.0, 4.0 / 3.0},
        {1.0 / 60.0, 1.0, 60.0, 1.0 / 6.0, 2.0 / 3.0},
        {1.0 / 30.0, 0.5, 30.0, 1.0 / 12.0, 1.0 / 3.0},
        {0.0, 1.0, 30.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fd " << c.frameDuration << " speed " << c.speed << " fps " << c.fps);
        EXPECT_DOUBLE_EQ(c.tolerance, VideoFrameDropTolerance(c.frameDuration, c.speed, c.fps));
        EXPECT_DOUBLE_EQ(c.lead, VideoFrameCatchUpLead(c.frameDuration, c.speed, c.fps));
    }
}

TEST(VideoFrameSelectionTests, PlaybackTimeStopsJustShortOfTheEndOrWraps)
{
    // The length 0.5 is chosen because doubles just below it are spaced finely enough to hold the
    // subtraction. At a length of 10, subtracting the epsilon would round back to 10.
    EXPECT_EQ(std::numeric_limits<double>::epsilon(), kVideoEndEpsilon);
    // At 0.5 the epsilon is representable: the end itself is never reported.
    EXPECT_EQ(0.5 - kVideoEndEpsilon, VideoPlaybackTimeAt(3.0, 0.5, false));
    EXPECT_LT(VideoPlaybackTimeAt(0.5, 0.5, false), 0.5);
    EXPECT_EQ(0.25, VideoPlaybackTimeAt(0.25, 0.5, false));
    // Looping takes the remainder, so 10.5 in a 10-second clip is 0.5. A zero length has no
    // remainder, and the result is expected to be NaN.
    EXPECT_DOUBLE_EQ(0.5, VideoPlaybackTimeAt(10.5, 10.0, true));
    EXPECT_TRUE(std::isnan(VideoPlaybackTimeAt(1.0, 0.0, true)));
}

TEST(VideoFrameSelectionTests, CatchUpTargetWrapsWhenLoopingElseClamps)
{
    EXPECT_DOUBLE_EQ(2.0 + 2.0 / 3.0, VideoFrameCatchUpTarget(2.0, 2.0 / 3.0, 10.0, false));
    // 9.8 + 2/3 is about 10.467: without looping it stops at the length, with looping it becomes
    // about 0.467.
    EXPECT_DOUBLE_EQ(10.0, VideoFrameCatchUpTarget(9.8, 2.0 / 3.0, 10.0, false));
    EXPECT_NEAR(9.8 + 2.0 / 3.0 - 10.0, VideoFrameCatchUpTarget(9.8, 2.0 / 3.0, 10.0, true), 1e-12);
}

TEST(VideoFrameSelectionTests, SearchPicksTheFrameAtOrBeforeTheTimeLessThanHalfALoopBehind)
{
    struct Case
    {
        const char* name;
        std::vector<double> times;
        double time;
        double length;
        ptrdiff_t found;
    };
    // Distances are measured backwards around the loop. At time 0.15 the frame at 9.9 is 0.25
    // behind and the one at 0.1 only 0.05, so index 1 wins. At 9.95 the frame at 0.1 is 9.85
    // behind, beyond the half-loop limit of 5, so index 0 wins.
    const Case cases[] = {
        {"straddling the loop point, after it", {9.9, 0.1}, 0.15, 10.0, 1},
        {"straddling the loop point, before it", {9.9, 0.1}, 9.95, 10.0, 0},
        {"in order, the latest not after the time", {0.1, 0.2, 0.3}, 0.25, 10.0, 1},
        {"exactly on a frame", {0.1, 0.2}, 0.2, 10.0, 1},
        {"every frame ahead of the time", {1.1, 1.2}, 1.0, 10.0, -1},
        {"half a loop behind is too far", {0.0}, 5.0, 10.0, -1},
        {"just under half a loop behind", {0.0}, 4.9, 10.0, 0},
        {"the first of equal times wins", {0.1, 0.1}, 0.2, 10.0, 0},
        {"no length chooses nothing", {0.1}, 0.2, 0.0, -1},
        {"no frames", {}, 0.2, 10.0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VideoFrameSearch search = FindVideoFrameForTime(c.times.data(), c.times.size(), c.time, c.length);
        EXPECT_EQ(c.found, search.found);
    }
}

namespace
{
// The two vectors run in parallel, and Select takes the count from times, so indices must be at
// least as long. Each index here is its time * 30.
struct Queue
{
    std::vector<double> times;
    std::vector<int64_t> indices;
};

VideoFrameSelection Select(const Queue& queue, double clock, double speed = 1.0, bool looping = false,
    int64_t frameCount = 300)
{
    // The input only borrows the queue's arrays; the selection comes back by value, so a temporary
    // queue is fine.
    VideoFrameSelectionInput input;
    input.readyTimes = queue.times.data();
    input.readyIndices = queue.indices.data();
    input.count = queue.times.size();
    input.clockTime = clock;
    input.decoderFrameRate = 30.0;
    input.playbackFrameRate = 30.0;
    input.speed = speed;
    input.length = 10.0;
    input.frameCount = frameCount;
    input.looping = looping;
    return SelectVideoFrame(input);
}
}

TEST(VideoFrameSelectionTests, ALateFrameIsSkippedByACatchUpSeekUnlessItIsTheLast)
{
    // One second late is well past the 1/6 s tolerance, so nothing is shown and a seek to 2 + 2/3
    // is asked for.
    const VideoFrameSelection late = Select({{1.0}, {30}}, 2.0);
    EXPECT_EQ(-1, late.frame);
    EXPECT_TRUE(late.catchUp);
    EXPECT_DOUBLE_EQ(2.0 + 2.0 / 3.0, late.catchUpTarget);

    // Index 299 is the last of 300 frames. There is nothing later to seek to, so it is shown
    // despite being just as late.
    const VideoFrameSelection last = Select({{1.0}, {299}}, 2.0);
    EXPECT_EQ(0, last.frame);
    EXPECT_FALSE(last.catchUp);

    // Looping, the catch-up lands past the loop point.
    const VideoFrameSelection wrapped = Select({{8.8}, {264}}, 9.8, 1.0, true);
    EXPECT_TRUE(wrapped.catchUp);
    EXPECT_NEAR(9.8 + 2.0 / 3.0 - 10.0, wrapped.catchUpTarget, 1e-12);
}

TEST(VideoFrameSelectionTests, DropToleranceDependsOnSpeed)
{
    // A quarter second late: past the 1/6 s tolerance at 1x, within the 1/3 s one at 2x.
    const Queue queue{{1.0}, {30}};
    const VideoFrameSelection normal = Select(queue, 1.25, 1.0);
    EXPECT_TRUE(normal.catchUp);
    EXPECT_DOUBLE_EQ(1.25 + 2.0 / 3.0, normal.catchUpTarget);
    const VideoFrameSelection fast = Select(queue, 1.25, 2.0);
    EXPECT_FALSE(fast.catchUp);
    EXPECT_EQ(0, fast.frame);
    // Within the tolerance at 1x the frame is shown.
    EXPECT_EQ(0, Select(queue, 1.1).frame);
}

TEST(VideoFrameSelectionTests, AFrameAHundredthOfAFrameAheadAlreadyBelongsToTheClock)
{
    const double frameDuration = 1.0 / 30.0;
    // The two offsets lie on either side of a hundredth of a frame: 0.005 of a frame ahead is
    // accepted, 0.02 is not yet due.
    EXPECT_EQ(0, Select({{1.0 + 0.005 * frameDuration}, {30}}, 1.0).frame);
    EXPECT_EQ(-1, Select({{1.0 + 0.02 * frameDuration}, {30}}, 1.0).frame);
}

TEST(VideoFrameSelectionTests, WithoutAFrameOnlyAQueueFarFromTheClockCatchesUp)
{
    struct Case
    {
        const char* name;
        Queue queue;
        double clock;
        bool catchUp;
    };
    // A queue 0.1 s ahead will soon be reached by the clock, while one 4 s ahead would leave a
    // long gap. An empty queue gives no distance to judge, so it must not trigger a seek.
    const Case cases[] = {
        {"the queue just ahead: wait for the clock", {{1.1, 1.2}, {33, 36}}, 1.0, false},
        {"the queue seconds ahead", {{5.0, 5.1}, {150, 153}}, 1.0, true},
        {"nothing decoded yet", {{}, {}}, 1.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VideoFrameSelection selection = Select(c.queue, c.clock);
        EXPECT_EQ(-1, selection.frame);
        EXPECT_EQ(c.catchUp, selection.catchUp);
    }
}

TEST(VideoFrameSelectionTests, LoopingSelectsTheFrameAfterTheLoopPoint)
{
    // The frame at 0.1 is 0.05 s behind the clock, within the tolerance, although its index 3 is
    // far below the 297 queued before it.
    const VideoFrameSelection selection = Select({{9.9, 0.1}, {297, 3}}, 0.15, 1.0, true);
    EXPECT_EQ(1, selection.frame);
    EXPECT_FALSE(selection.catchUp);
}

TEST(VideoFrameSelectionTests, AClockJustShortOfTheLoopPointShowsTheNextLoopsFirstFrame)
{
    // The hundredth of a frame ahead crosses the loop point: frame 0 of the next loop is the clock's,
    // a hundredth of a frame away, not ten seconds late.
    const double frameDuration = 1.0 / 30.0;
    // Adding a hundredth of a frame, about 0.00033 s, carries both clocks past 10.0 to just after
    // 0, where frame 0 is at or before the time and frame 1 still ahead.
    for (const double clock : {10.0 - 1e-9, 10.0 - 0.005 * frameDuration})
    {
        SCOPED_TRACE(clock);
        const VideoFrameSelection selection = Select({{0.0, frameDuration}, {0, 1}}, clock, 1.0, true);
        EXPECT_EQ(0, selection.frame);
        EXPECT_FALSE(selection.catchUp);
    }
    // Not looping, the same queue is ten seconds behind the clock.
    EXPECT_TRUE(Select({{0.0, frameDuration}, {0, 1}}, 10.0 - 1e-9).catchUp);
}
