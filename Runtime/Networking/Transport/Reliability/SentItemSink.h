#pragma once
// What the sent windows do with an item the peer acknowledged: its owner (the connection's
// message pool) stops its resend and drops its buffer, and takes the record back. One worker thread.

class SentItemSink
{
public:
    virtual ~SentItemSink() = default;
    /// The item needs no more resends: unlink its resend timer and drop its packet buffer.
    virtual void OnItemAcknowledged(void* item) = 0;
    /// The window has let go of the item: its record returns to its pool.
    virtual void OnItemReleased(void* item) = 0;
};
