#pragma once
// The per-finger record of the touch slot tracker. Its first part, Touch, is the public touch record
// that scripts see and that queries copy out; the rest is the tracker's own bookkeeping.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

/// Touch phases; a touch has ended when its phase or pending phase is Ended or Canceled.
enum TouchPhase : int32_t
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCanceled = 4,
};

/// The public record of one touch.
struct Touch
{
    /// The small ID 0..31 handed to scripts; -1 for an empty slot.
    int32_t touchId = -1;
    Vector2f position;
    /// Where the touch began.
    Vector2f startPosition;
    /// Movement accumulated in the current frame.
    Vector2f positionDelta;
    /// Seconds accumulated in the current frame.
    float timeDelta = 0.0f;
    int32_t tapCount = 0;
    /// A TouchPhase; empty slots hold Canceled.
    int32_t phase = kTouchPhaseCanceled;
    int32_t kind = 0;
    float pressure = 1.0f;
    float maximumPressure = 1.0f;
    /// Four further values the tracker keeps at 0.
    float further[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

/// One of the tracker's 32 slots; default-constructed it is empty.
struct TouchSlot : Touch
{
    /// Microseconds of the last report.
    uint64_t lastTimestamp = 0;
    /// The platform's pointer identifier; -1 when empty.
    int32_t pointerId = -1;
    /// Tracker frame of the last report.
    uint64_t lastFrame = 0;
    /// Tracker frame in which the touch began.
    uint64_t beganFrame = 0;
    /// Phase to take at the next frame step (0 = none).
    int32_t pendingPhase = 0;

    /// True while the slot carries a touch.
    bool IsInUse() const { return touchId != -1; }
    /// True when the phase or the pending phase is Ended or Canceled.
    bool HasEnded() const;
};
