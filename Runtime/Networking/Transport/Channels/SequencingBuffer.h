#pragma once
// Reliable sequenced messages that arrived ahead of a gap, held until the gap fills so that the
// application sees them in sequence order. One worker thread.
#include <cstdint>

#include "Runtime/Networking/Transport/Channels/ChannelDeliverySink.h"

struct NetMessage;

constexpr uint32_t kMaxSequencingEntries = 130;

class SequencingBuffer
{
public:
    /// `capacity` entries (2 to 130), expecting sequence 1 first.
    bool Init(uint8_t capacity);
    void Reset(ChannelDeliverySink& sink);
    /// Holds or delivers the message of `sequence`; a duplicate or one outside the window is released.
    ChannelDeliverResult Add(NetMessage* message, uint8_t sequence, ChannelDeliverySink& sink);
    uint8_t GetNextExpected() const { return m_NextExpected; }

private:
    NetMessage* m_Entries[kMaxSequencingEntries] = {};
    uint8_t m_Head = 0;
    uint8_t m_NextExpected = 1;
    uint8_t m_Capacity = 0;
};
