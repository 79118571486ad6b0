#pragma once
// The older revision's window of sent reliable messages: each message holds its own sequence
// number; the newest sits in the last index and older ones behind it. An acknowledged message
// stops being resent at once, but its entry is given back only when every older one was
// acknowledged too, so the store always spans the oldest unacknowledged message. One worker thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Networking/Transport/Reliability/SentReliableRing.h"

class SentItemSink;

class SentMessageStore
{
public:
    /// Capacity of 32 to 128 (the acks type's window).
    bool Init(uint8_t capacity);
    void Reset();

    bool HasRoom() const { return m_InFlight < m_Capacity; }
    /// Stores the message of the next sequence number in the newest entry; false when full.
    bool Store(void* item);
    /// Applies a block (last received sequence, then the words of `words`): `newestSent` is the
    /// connection's reliable sequence counter. `connectionId` names the connection in warnings.
    AckBlockResult ApplyAckBlock(const uint8_t* block, size_t length, uint32_t words, uint16_t newestSent, uint32_t connectionId,
        SentItemSink& sink);
    /// Every stored message, for the connection's release.
    void ReleaseAll(SentItemSink& sink);

    uint8_t GetInFlight() const { return m_InFlight; }
    uint8_t GetCapacity() const { return m_Capacity; }
    /// The message `back` places older than the newest stored one.
    void* GetItemBack(uint8_t back) const;

private:
    bool IsFree(uint32_t entry) const { return (m_FreeBits[entry / 32] >> (entry % 32)) & 1u; }
    void SetFree(uint32_t entry, bool value);

    uint8_t m_InFlight = 0;
    uint8_t m_LastIndex = 0;
    uint8_t m_Capacity = 0;
    uint32_t m_FreeBits[4] = {};
    void* m_Items[128] = {};
};
