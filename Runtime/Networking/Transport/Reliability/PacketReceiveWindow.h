#pragma once
// The last 512 packet ids a connection received: tells duplicates from new packets and counts the
// ids that left the window unreceived. One worker thread.
#include <cstdint>

struct PacketWindowUpdate
{
    bool duplicate = false;
    /// Ids lost by this update, 0 to 512, or -1 for a jump of more than 512 (nothing changed).
    int32_t lost = 0;
};

class PacketReceiveWindow
{
public:
    /// Not started: every update is new and nothing is counted.
    void Invalidate();
    /// Starts at the peer's first packet id with every bit set.
    void Start(uint16_t firstPacketId);
    PacketWindowUpdate Update(uint16_t packetId);
    bool IsValid() const { return m_Valid; }
    uint16_t GetNewest() const { return m_Newest; }

private:
    bool TestBit(uint32_t k) const { return (m_Bits[k / 64] >> (k % 64)) & 1u; }

    /// Bit k (0 = the newest id) in word k / 64.
    uint64_t m_Bits[8] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
    uint16_t m_Newest = 0;
    bool m_Valid = false;
};
