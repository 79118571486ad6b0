#pragma once
// Where a channel's receive rules send a message: to the host's event queue when it is ready,
// back to its pool when it is not kept. One worker thread.

#include <cstdint>

struct NetMessage;
struct PacketBuffer;
struct Channel;

class ChannelDeliverySink
{
public:
    virtual ~ChannelDeliverySink() = default;
    /// The message is ready for the application, in delivery order.
    virtual void Deliver(NetMessage* message) = 0;
    /// A state-update channel has a newest state waiting (taken with TakeNewestReceivedState).
    virtual void DeliverStateToken(Channel& channel) = 0;
    /// The message is not kept: its buffer reference is dropped and its record returned.
    virtual void Release(NetMessage* message) = 0;
    /// A buffer for a fragmented message put back together, or null when memory is short.
    virtual PacketBuffer* AllocateAssembled(uint32_t capacity);
};

/// What the receive rules did with a message.
enum ChannelDeliverResult : uint8_t
{
    /// Delivered, held for ordering, or stored as a fragment.
    kChannelKept,
    /// Dropped by the rules (old, duplicate, outside the window); released.
    kChannelReleased,
    /// Impossible for a well-formed peer (a fragment header out of range, a cut-off header): the
    /// message was released and the connection is to close with error 5.
    kChannelBadMessage,
};
