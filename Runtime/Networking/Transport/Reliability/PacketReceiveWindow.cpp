/*
 * Keeps one bit per packet id, counted back from the newest. A newer id shifts the bits and counts
 * the clear ones that fall out as lost; an older id inside the window only tests and sets its own
 * bit.
 */
#include "Runtime/Networking/Transport/Reliability/PacketReceiveWindow.h"

namespace
{
constexpr uint32_t kPacketWindowBits = 512;
}

void PacketReceiveWindow::Invalidate()
{
    for (uint64_t& word : m_Bits)
        word = ~0ull;
    m_Newest = 0;
    m_Valid = false;
}

void PacketReceiveWindow::Start(uint16_t firstPacketId)
{
    // Ids from before the first packet count as received, so they are not reported lost when they
    // leave the window.
    for (uint64_t& word : m_Bits)
        word = ~0ull;
    m_Newest = firstPacketId;
    m_Valid = true;
}

PacketWindowUpdate PacketReceiveWindow::Update(uint16_t packetId)
{
    PacketWindowUpdate result;
    if (!m_Valid)
        return result;
    const uint16_t diff = uint16_t(packetId - m_Newest);
    if (diff >= 1 && diff <= 32766)
    {
        if (diff > kPacketWindowBits)
        {
            result.lost = -1;
            return result;
        }
        int32_t lost = 0;
        // These are the diff oldest bits, about to be shifted out: a diff of 3 tests bits 509 to
        // 511.
        for (uint32_t k = kPacketWindowBits - diff; k < kPacketWindowBits; ++k)
            lost += TestBit(k) ? 0 : 1;
        result.lost = lost;
        // Shift the 512 bits diff places towards the older end.
        if (diff == kPacketWindowBits)
        {
            for (uint64_t& word : m_Bits)
                word = 0;
        }
        else
        {
            const uint32_t wordShift = diff / 64;
            const uint32_t bitShift = diff % 64;
            // The words go from oldest to newest because each reads lower words that must not be
            // overwritten yet. With diff 70, word 7 takes word 6 shifted by 6 and the top 6 bits
            // of word 5.
            for (int w = 7; w >= 0; --w)
            {
                const int from = w - int(wordShift);
                uint64_t value = 0;
                if (from >= 0)
                {
                    value = m_Bits[from] << bitShift;
                    // Without the bitShift test a whole-word shift would shift by 64, which is
                    // undefined.
                    if (bitShift != 0 && from >= 1)
                        value |= m_Bits[from - 1] >> (64 - bitShift);
                }
                m_Bits[w] = value;
            }
        }
        m_Bits[0] |= 1u;
        m_Newest = packetId;
        return result;
    }
    const uint16_t k = uint16_t(m_Newest - packetId);
    if (k < kPacketWindowBits)
    {
        result.duplicate = TestBit(k);
        m_Bits[k / 64] |= 1ull << (k % 64);
    }
    return result;
}
