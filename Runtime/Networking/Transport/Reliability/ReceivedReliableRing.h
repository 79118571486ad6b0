#pragma once
// The current revision's record of received reliable sequence numbers: the newest number it
// covers (base, a multiple of 8) and 8L bits below it. A number is accepted once; the window
// slides only past numbers that all arrived, so an item is never skipped. One worker thread.
#include <cstddef>
#include <cstdint>

class ReceivedReliableRing
{
public:
    /// Window W of 32 to 128 (L = W/8 bytes, base W); false for another size.
    bool Init(uint16_t window);
    void Reset();

    /// True for a new number (recorded), false for a duplicate, one too old or one so far ahead
    /// that the window would pass a missing number.
    bool Accept(uint16_t sequence);
    /// Writes the acknowledgement block: the base, then the bytes oldest first; its size.
    size_t WriteAckBlock(uint8_t* out) const;

    uint16_t GetBase() const { return m_Base; }
    size_t GetAckBlockSize() const { return 2 + size_t(m_ByteCount); }

private:
    uint8_t& ByteBack(uint16_t back) { return m_Bits[(m_Head + m_ByteCount - 1 - back) % m_ByteCount]; }

    uint16_t m_ByteCount = 0;
    uint16_t m_Base = 0;
    uint8_t m_Head = 0;
    uint8_t m_Bits[16] = {};
};
