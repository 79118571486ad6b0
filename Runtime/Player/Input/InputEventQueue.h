#pragma once
// The global first-in, first-out queue of input events. Within a frame the platform layer appends
// while it pumps window events, the immediate-mode GUI reads the newest record of each display,
// walks the rest from the oldest and removes what it used, scripts pop what remains, and the
// player loop's input end-of-frame step empties the queue, so no record outlives its frame.
//
// Main thread only, no locks. The one instance ("GUIEventManager", label "Input") exists from the
// runtime initialisations to the clean-up.
#include <deque>

#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Player/Input/InputEvent.h"

/// A double-ended queue of input events without a limit but memory.
class InputEventQueue
{
public:
    InputEventQueue();
    /// Destroys every queued record (their command names included).
    ~InputEventQueue();
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    /// Appends a copy at the back; records of type Ignore or MouseEnterWindow are dropped.
    void QueueEvent(const InputEvent& event);
    /// False when empty (destination untouched); otherwise moves the oldest record into
    /// destination, removes it and answers true.
    bool PopEvent(InputEvent& destination);
    /// The number of queued records.
    int GetEventCount() const;
    /// The record at index from the oldest (0), or null outside the queue.
    const InputEvent* GetEvent(int index) const;
    /// Removes the record at index, keeping the others in order; an index outside the queue is ignored.
    void RemoveEvent(int index);
    /// The newest queued record of that display, or null.
    const InputEvent* FindLastEventForDisplay(int displayIndex) const;
    /// Destroys every queued record and empties the queue (once per frame).
    void EndFrame();

private:
    std::deque<InputEvent, stl_allocator<InputEvent, kMemInput>> m_Events;
};

/// The global queue, or null before the runtime initialisations and after the clean-up. Main thread.
InputEventQueue* GetInputEventQueue();
