#pragma once
// Turns a platform's raw pointer reports (identifier, position, phase, timestamp) into the per-frame
// touch records scripts see: each finger gets a small stable touch ID (the lowest free one), keeps
// its phase across frames, accumulates movement and time within a frame and counts taps; ended
// touches stay 150 ms so that a quick second tap nearby counts as a double tap.
//
//     TouchTracker tracker(false, 96.0f);
//     tracker.AddTouchEvent(pointer, kTouchPhaseBegan, ticks, ticksPerSecond, x, y);  // per report
//     tracker.NextFrame();                                                           // per frame
//
// A touch that begins and ends within one frame reports Began in that frame and Ended in the next.
// The Linux platform layer has no touch input and constructs no tracker; this is the component a
// touch-capable platform layer drives. One thread at a time (the thread that pumps events).
#include <cstdint>

#include "Runtime/Player/Input/TouchSlot.h"

/// The touch slot tracker.
class TouchTracker
{
public:
    /// Number of slots and of touch IDs.
    static constexpr int kSlotCount = 32;
    /// How long an ended touch may still turn into a tap of the next one, in microseconds.
    static constexpr uint64_t kTapTimeoutMicroseconds = 150000;

    /// A tracker in mouse mode or not, for a screen of dpi dots per inch; the creation flag is 0.
    TouchTracker(bool mouseMode, float dpi);
    /// The same with the creation flag given.
    TouchTracker(bool mouseMode, bool creationFlag, float dpi);
    virtual ~TouchTracker();
    TouchTracker(const TouchTracker&) = delete;
    TouchTracker& operator=(const TouchTracker&) = delete;

    /// Empties every slot, frees every ID and sets the frame to 1.
    void Reset();

    /// One platform report: pointers 1 and above are ignored while multi-touch is disabled; the
    /// timestamp is converted to microseconds, then UpdateTouch runs with the current frame.
    void AddTouchEvent(int32_t pointerId, int32_t phase, uint64_t ticks, uint64_t ticksPerSecond, float x, float y);
    /// The core step for one report of pointer pointerId.
    void UpdateTouch(int32_t pointerId, Vector2f position, int32_t phase, uint64_t microseconds, uint64_t frame);
    /// The same, answering the slot the report went to (null when it was dropped).
    TouchSlot* UpdateTouchSlot(int32_t pointerId, Vector2f position, int32_t phase, uint64_t microseconds, uint64_t frame);

    /// Advances the frame counter, then runs the frame step.
    void NextFrame();
    /// The frame step alone: live touches clear their deltas, take the current frame and become
    /// stationary or take their pending end.
    void StepFrame();
    /// Resolves touches that began and ended in this frame against a quicker tap of the same pointer.
    void MergeQuickTaps();

    /// Slots in use reported in the current frame.
    int GetTouchCount() const;
    /// Slots in use that have not ended.
    int GetActiveTouchCount() const;
    /// Copies the public record of the n-th slot (in slot order) reported in the current frame;
    /// false when there is none.
    bool GetTouch(int n, Touch& out) const;
    /// The largest tap count among slots in use reported within the last 150 ms inside the tap radius.
    int GetTapCountAt(uint64_t microseconds, Vector2f position);

    /// Whether a slot carries the pointer.
    bool HasPointer(int32_t pointerId) const;
    /// Fills out (room for kSlotCount) with the slots carrying the pointer, in slot order; answers their number.
    int CollectSlots(int32_t pointerId, TouchSlot** out);
    /// The first empty slot with the lowest free touch ID, or null when IDs or slots are exhausted.
    TouchSlot* AllocateTouch();
    /// Empties the slot and frees its ID; an empty slot is reported and left alone.
    void ExpireTouch(TouchSlot& slot);

    /// The multi-touch switch; always off in mouse mode.
    bool IsMultiTouchEnabled() const;
    /// Sets the multi-touch switch; ignored in mouse mode.
    void SetMultiTouchEnabled(bool enabled);
    /// The flag given to the second constructor (false with the first).
    bool GetCreationFlag() const { return m_CreationFlag; }
    /// A flag that starts false and that nothing in the tracker changes.
    bool GetReservedFlag() const { return m_ReservedFlag; }
    /// Always true: a tracker answers touch queries.
    bool IsAvailable() const { return true; }

    /// The tracker frame.
    uint64_t GetFrame() const { return m_Frame; }
    /// Bit n set while touch ID n is in use.
    uint32_t GetUsedIds() const { return m_UsedIds; }
    /// Slot index (0..31).
    const TouchSlot& GetSlot(int index) const { return m_Slots[index]; }

private:
    float GetTapRadiusSquared();
    bool IsInsideTapRadius(Vector2f a, Vector2f b);
    void ExpireStaleTouches(uint64_t microseconds);
    void RenumberToLowestId(TouchSlot& slot);

    TouchSlot* m_Slots;
    uint32_t m_UsedIds;
    uint64_t m_Frame;
    float m_Dpi;
    float m_TapRadiusSquared;
    bool m_TapRadiusComputed;
    bool m_CreationFlag;
    bool m_ReservedFlag;
    bool m_MultiTouchEnabled;
    bool m_MouseMode;
};
