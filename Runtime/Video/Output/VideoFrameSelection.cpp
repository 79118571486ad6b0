/*
 * Turns a clock time and the queued frames' times into either a frame to present or a seek target.
 * SelectVideoFrame runs the search, measures how late the result is against a tolerance and, past
 * it, asks for a catch-up seek ahead of the clock. No state is kept between calls.
 */
#include "Runtime/Video/Output/VideoFrameSelection.h"

#include <algorithm>
#include <cmath>

double VideoPlaybackTimeAt(double elapsed, double length, bool looping)
{
    if (looping)
        return std::fmod(elapsed, length);
    return std::min(length - kVideoEndEpsilon, elapsed);
}

double VideoFrameDropTolerance(double frameDuration, double speed, double fps)
{
    // Five frames at normal speed: at 30 fps, 1/30 * 5 * 1 * 30/30 is 1/6 of a second. The
    // catch-up lead below is four times that.
    return frameDuration * 5.0 * speed * fps / 30.0;
}

double VideoFrameCatchUpLead(double frameDuration, double speed, double fps)
{
    return frameDuration * 20.0 * speed * fps / 30.0;
}

double VideoFrameCatchUpTarget(double t, double lead, double length, bool looping)
{
    if (looping)
        return std::fmod(t + lead, length);
    return std::min(length, t + lead);
}

VideoFrameSearch FindVideoFrameForTime(const double* readyTimes, size_t count, double a, double length)
{
    VideoFrameSearch search;
    if (count == 0)
        return search;
    search.first = readyTimes[0];
    search.last = readyTimes[count - 1];
    // For times 9.9 and 0.1 on a length of 10, the offset is 9.8. They become 9.7 and 9.9, a clock
    // of 0.15 becomes 9.95, and the second frame wins by 0.05 against 0.25.
    const double offset = search.last < search.first ? search.first - search.last : 0.0;
    const double ta = std::fmod(a + offset, length);
    double best = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double tf = std::fmod(readyTimes[i] + offset, length);
        const double d = ta - tf;
        // NaN (a zero or unknown length) fails both comparisons, so nothing is chosen.
        if (!(d >= 0.0 && d < length - d))
            continue;
        if (search.found < 0 || d < best)
        {
            search.found = static_cast<ptrdiff_t>(i);
            best = d;
        }
    }
    return search;
}

namespace
{
double CircularDistance(double length, double a, double b)
{
    const double direct = std::fabs(a - b);
    return std::min(length - direct, direct);
}
}

VideoFrameSelection SelectVideoFrame(const VideoFrameSelectionInput& input)
{
    VideoFrameSelection selection;
    const double frameDuration = input.decoderFrameRate != 0.0 ? 1.0 / input.decoderFrameRate : 0.0;
    const double t = input.clockTime;
    // The clock is nudged by a hundredth of a frame, so rounding just below a frame's time does
    // not pick the one before.
    const VideoFrameSearch search =
        FindVideoFrameForTime(input.readyTimes, input.count, t + 0.01 * frameDuration, input.length);
    const double dLast = CircularDistance(input.length, search.last, t);
    const double dFirst = CircularDistance(input.length, search.first, t);
    const double tolerance = VideoFrameDropTolerance(frameDuration, input.speed, input.playbackFrameRate);
    const double lead = VideoFrameCatchUpLead(frameDuration, input.speed, input.playbackFrameRate);

    bool catchUp = false;
    if (search.found >= 0)
    {
        const size_t found = static_cast<size_t>(search.found);
        double late = t - input.readyTimes[found];
        // Looping, the frame found may lie across the loop point from the clock (the next loop's
        // first frame a hair before the end): how late it is counts around the loop.
        if (input.looping && input.length > 0.0)
            late = std::remainder(late, input.length);
        if (late > tolerance && input.readyIndices[found] < input.frameCount - 1)
            catchUp = true;
        else
            selection.frame = search.found;
    }
    else
    {
        // With the last frame nearer, the clock has probably run past the queue and the short
        // tolerance applies; with the first nearer, the longer lead does. An empty queue or a
        // single frame makes the distances equal, so no seek is asked for.
        catchUp = (dLast > dFirst && dFirst > lead) || (dFirst > dLast && dLast > tolerance);
    }
    if (catchUp)
    {
        selection.catchUp = true;
        selection.catchUpTarget = VideoFrameCatchUpTarget(t, lead, input.length, input.looping);
    }
    return selection;
}
