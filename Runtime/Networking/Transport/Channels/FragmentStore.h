#pragma once
// The fragments of long messages waiting for their siblings, one slot per message id in a window
// of ids, and the collector that puts a complete message back together in fragment order. A
// fragment header comes from the network: a count of 0 or above 128, an index not below the
// count, an index already held, or a count that differs from the slot's, is refused as a bad
// message. One worker thread.
#include <cstdint>

#include "Runtime/Networking/Transport/Channels/ChannelDeliverySink.h"

struct NetMessage;

/// Fragments one message may be split into.
constexpr uint32_t kMaxMessageFragments = 128;
/// Slots a store holds at most: the largest window (128) plus 2.
constexpr uint32_t kMaxFragmentStoreSlots = 130;
/// Fragmented-message ids a sender uses in turn: 1 to 255, 0 never.
constexpr uint32_t kFragmentIdCycle = 255;

class FragmentStore
{
public:
    /// A window of `capacity` ids (2 to 130), starting at id 1.
    bool Init(uint8_t capacity);
    /// Releases every held fragment and starts again at id 1.
    void Reset(ChannelDeliverySink& sink);

    /// Adds a fragment of a reliable channel without ordering: a complete message is delivered at
    /// once. One whose buffer cannot be had keeps its fragments until RetryAssembly succeeds.
    ChannelDeliverResult AddUnordered(NetMessage* fragment, ChannelDeliverySink& sink);
    /// Adds a fragment of a reliable ordered channel: complete messages are delivered in id order
    /// only, and one whose buffer cannot be had holds back the later ones with it.
    ChannelDeliverResult AddOrdered(NetMessage* fragment, ChannelDeliverySink& sink);
    /// The unreliable rule: ids behind the base are released, ids beyond the window first move the
    /// window to them, dropping every incomplete message it passes.
    ChannelDeliverResult AddUnreliable(NetMessage* fragment, bool ordered, ChannelDeliverySink& sink);

    /// A reliable channel's complete messages whose buffers could not be had wait for memory.
    bool IsAssemblyWaiting() const { return m_AssemblyWaiting; }
    /// Tries the waiting messages again, in the channel's order; they keep waiting while memory is short.
    void RetryAssembly(bool ordered, ChannelDeliverySink& sink);

    uint8_t GetBaseId() const { return m_BaseId; }
    uint8_t GetCapacity() const { return m_Capacity; }
    /// Fragments held for the id, 0 when it lies outside the window.
    uint32_t GetHeldCount(uint8_t id) const;

private:
    struct Slot
    {
        NetMessage* head;
        NetMessage* tail;
        uint8_t received;
        uint8_t total;
        uint8_t delivered;
    };

    /// How far the id lies ahead of the base in the cycle of ids; the cycle's length for id 0.
    uint32_t OffsetOf(uint8_t id) const;
    /// The slot of an id inside the window, or null.
    Slot* SlotOf(uint8_t id);
    /// Checks the fragment against the slot and appends it; false for a bad fragment (released).
    bool Append(Slot& slot, NetMessage* fragment, ChannelDeliverySink& sink);
    /// Releases the slot's fragments and clears it.
    void Empty(Slot& slot, ChannelDeliverySink& sink);
    /// Puts the slot's complete message back together and delivers it; the slot is emptied. False,
    /// with the slot as it was, when the message's buffer cannot be had.
    bool Assemble(Slot& slot, ChannelDeliverySink& sink);
    /// Delivers the complete message of the id and moves the base over the delivered run. `keep`:
    /// a message whose buffer cannot be had waits (false is returned); otherwise it is dropped.
    bool CompleteUnordered(uint8_t id, bool keep, ChannelDeliverySink& sink);
    /// Delivers the complete messages from the base on; see CompleteUnordered for `keep`.
    void CompleteOrdered(bool keep, ChannelDeliverySink& sink);
    ChannelDeliverResult Add(NetMessage* fragment, bool ordered, bool keep, ChannelDeliverySink& sink);
    void AdvanceBase();

    Slot m_Slots[kMaxFragmentStoreSlots] = {};
    uint8_t m_Capacity = 0;
    uint8_t m_BasePosition = 0;
    uint8_t m_BaseId = 1;
    bool m_AssemblyWaiting = false;
};
