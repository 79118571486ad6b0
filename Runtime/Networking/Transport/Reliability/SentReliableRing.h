#pragma once
// The current revision's window of sent reliable items: every reliable block and all-cost message
// holds one 16-bit sequence number, and the item waits in entry (sequence - 1) mod W until the
// peer's acknowledgement block covers it. The window never holds more than W numbers in flight:
// the limit moves on by 8 each time the oldest 8 are all acknowledged. One worker thread.
#include <cstddef>
#include <cstdint>

class SentItemSink;

/// What applying an acknowledgement block did.
enum AckBlockResult : uint8_t
{
    kAckBlockApplied,
    /// Malformed or impossible: the connection is to fail.
    kAckBlockFailConnection,
    /// It acknowledges sequence numbers never sent: dropped, nothing changed.
    kAckBlockForged,
    /// Too old or out of the window: nothing applied.
    kAckBlockIgnored,
};

class SentReliableRing
{
public:
    /// Window W of 32, 64, 96 or 128; false when the storage could not be had ("Znet").
    bool Init(uint16_t window);
    void Release();
    ~SentReliableRing() { Release(); }
    /// Back to the start: every entry empty (their items are the caller's to release first).
    void Reset();

    /// Room for one more reliable block; an all-cost message leaves one entry for the packet's block.
    bool HasRoom(bool allCost) const;
    /// Stores the item of the next sequence number (stored count + 1); false when the window is full.
    bool Store(void* item);
    /// Applies the block of the peer's received ring: its base, then W/8 bytes oldest first.
    AckBlockResult ApplyAckBlock(const uint8_t* block, size_t length, SentItemSink& sink);
    /// Every stored item, for the connection's release; the entries are emptied.
    void ReleaseAll(SentItemSink& sink);

    uint16_t GetWindow() const { return m_Window; }
    uint16_t GetLimit() const { return m_Limit; }
    uint16_t GetStoredCount() const { return m_StoredCount; }
    /// Items stored and not yet acknowledged.
    uint16_t GetInFlight() const { return m_InFlight; }
    void* GetItem(uint16_t sequence) const;
    /// Size of the block that acknowledges this window: the base and W/8 bytes.
    size_t GetAckBlockSize() const { return 2 + size_t(m_Window) / 8; }

private:
    uint16_t m_Window = 0;
    uint16_t m_Limit = 0;
    uint16_t m_StoredCount = 0;
    uint16_t m_InFlight = 0;
    uint16_t m_Head = 0;
    void** m_Items = nullptr;
    uint8_t* m_AckedBits = nullptr;
};
