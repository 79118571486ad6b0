#pragma once
// Which decoded frame belongs to a clock time, and when playback has fallen so far behind that it
// must jump ahead. Pure arithmetic over the ready frames' times in queue order, so the memory
// output and its tests share one answer.
#include <cstddef>
#include <cstdint>

/// The last representable instant before a clip's end: a clip that is not looping never reports a
/// time at or past its length, so the end frame stays selectable.
inline constexpr double kVideoEndEpsilon = 2.220446049250313e-16;

/// The time a player shows for elapsed clock time: looping wraps it into the clip (a zero or NaN
/// length gives NaN, never a trap), else it stops just short of the end.
double VideoPlaybackTimeAt(double elapsed, double length, bool looping);

/// Late by more than this, a frame that is not the last is skipped by a catch-up seek.
double VideoFrameDropTolerance(double frameDuration, double speed, double fps);
/// How far ahead of the clock a catch-up seek lands.
double VideoFrameCatchUpLead(double frameDuration, double speed, double fps);
/// Where a catch-up seek from clock time t goes: wrapped when looping, else clamped to the end.
double VideoFrameCatchUpTarget(double t, double lead, double length, bool looping);

struct VideoFrameSearch
{
    /// Index into the searched times of the frame chosen, or -1.
    ptrdiff_t found = -1;
    /// Times of the first and last ready frames in queue order (0 when there are none).
    double first = 0.0;
    double last = 0.0;
};

/// The frame at or before time a, less than half a loop behind, on a loop of length L. The pool may
/// straddle the loop point (its last frame earlier than its first); the times are then shifted so
/// that the queue reads in order. The first frame met wins a tie.
VideoFrameSearch FindVideoFrameForTime(const double* readyTimes, size_t count, double a, double length);

struct VideoFrameSelectionInput
{
    const double* readyTimes = nullptr;
    const int64_t* readyIndices = nullptr;
    size_t count = 0;
    double clockTime = 0.0;
    double decoderFrameRate = 0.0;
    double playbackFrameRate = 0.0;
    double speed = 1.0;
    double length = 0.0;
    int64_t frameCount = 0;
    bool looping = false;
};

struct VideoFrameSelection
{
    /// Index into the ready frames of the frame to present, or -1.
    ptrdiff_t frame = -1;
    bool catchUp = false;
    double catchUpTarget = 0.0;
};

/// The frame to present for the clock time, or a catch-up seek when the queue is too far behind
/// (or ahead of) the clock. A frame is never both presented and skipped.
VideoFrameSelection SelectVideoFrame(const VideoFrameSelectionInput& input);
