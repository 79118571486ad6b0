/*
 * Records received sequence numbers in a ring of bytes, where m_Head is the oldest byte and the
 * one before it the newest. Accept slides the ring if needed, then tests and sets one bit;
 * WriteAckBlock copies the same state out for the sender.
 */
#include "Runtime/Networking/Transport/Reliability/ReceivedReliableRing.h"

#include <cstring>

#include "Runtime/Networking/Transport/Packets/WireBytes.h"
#include "Runtime/Networking/Transport/Reliability/SerialNumbers.h"

bool ReceivedReliableRing::Init(uint16_t window)
{
    if (window < 32 || window > 128 || window % 32 != 0)
        return false;
    m_ByteCount = window / 8;
    Reset();
    return true;
}

void ReceivedReliableRing::Reset()
{
    // The window starts over numbers 1 to W, all missing; number 0 is already too old.
    m_Base = uint16_t(8 * m_ByteCount);
    m_Head = 0;
    memset(m_Bits, 0, sizeof(m_Bits));
}

bool ReceivedReliableRing::Accept(uint16_t sequence)
{
    if (m_ByteCount == 0)
        return false;
    const uint32_t bitsInWindow = 8u * m_ByteCount;
    if (IsNewerSequence16(sequence, m_Base))
    {
        const uint16_t d = uint16_t(sequence - m_Base);
        if (d > bitsInWindow)
            return false;
        // Rounding up to whole bytes keeps the base a multiple of 8: one number past the base
        // slides 8.
        const uint16_t slide = uint16_t((d + 7) / 8);
        // All leaving bytes are checked before one is cleared, so a refusal changes nothing.
        for (uint16_t i = 0; i < slide; ++i)
        {
            if (m_Bits[(m_Head + i) % m_ByteCount] != 0xFF)
                return false;
        }
        for (uint16_t i = 0; i < slide; ++i)
        {
            m_Bits[m_Head] = 0;
            m_Head = uint8_t((m_Head + 1) % m_ByteCount);
        }
        m_Base = uint16_t(m_Base + 8 * slide);
    }
    else
    {
        const uint16_t d = uint16_t(m_Base - sequence);
        if (d >= bitsInWindow)
            return false;
    }
    const uint16_t back = uint16_t(m_Base - sequence);
    uint8_t& byte = ByteBack(back / 8);
    // Bit 0 is the highest number of its byte: with base 40, number 35 is bit 5 of the newest
    // byte.
    const uint8_t bit = uint8_t(1u << (back % 8));
    if (byte & bit)
        return false;
    byte |= bit;
    return true;
}

size_t ReceivedReliableRing::WriteAckBlock(uint8_t* out) const
{
    StoreBigEndian16(out, m_Base);
    for (uint16_t i = 0; i < m_ByteCount; ++i)
        out[2 + i] = m_Bits[(m_Head + i) % m_ByteCount];
    return GetAckBlockSize();
}
