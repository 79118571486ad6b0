/*
 * Treats up to four words as one big number whose lowest bit, in the last word used, is the newest
 * sequence. Shift discards the oldest bits, so LeavingBitsNotAllSet has to be asked first, with
 * the same distance. FromBlock reads back what Write produces.
 */
#include "Runtime/Networking/Transport/Reliability/AckWindow.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Networking/Transport/Packets/WireBytes.h"

AckWindow::AckWindow(uint32_t words) : m_WordCount(words < 1 ? 1 : (words > 4 ? 4 : words))
{
    Reset();
}

AckWindow AckWindow::FromBlock(const uint8_t* bytes, uint32_t words)
{
    AckWindow window(words);
    // Loops over the clamped count, so `bytes` must hold at least one word even when `words` is 0.
    for (uint32_t w = 0; w < window.m_WordCount; ++w)
        window.m_Words[w] = LoadBigEndian32(bytes + 4 * w);
    return window;
}

bool AckWindow::Test(uint32_t i) const
{
    if (i >= SizeInBits())
        return false;
    // With two words, i = 40 is bit 8 of word 0.
    return (m_Words[m_WordCount - 1 - i / 32] >> (i % 32)) & 1u;
}

void AckWindow::Set(uint32_t i)
{
    if (i < SizeInBits())
        m_Words[m_WordCount - 1 - i / 32] |= 1u << (i % 32);
}

bool AckWindow::LeavingBitsNotAllSet(uint32_t d) const
{
    const uint32_t size = SizeInBits();
    // Capped so that the loop's start cannot wrap below 0.
    const uint32_t count = d > size ? size : d;
    for (uint32_t i = size - count; i < size; ++i)
    {
        if (!Test(i))
            return true;
    }
    return false;
}

void AckWindow::Shift(uint32_t d)
{
    if (d >= SizeInBits())
    {
        for (uint32_t w = 0; w < m_WordCount; ++w)
            m_Words[w] = 0;
    }
    else if (d != 0)
    {
        // Word 0 is the most significant: the whole window is one big number shifted left.
        const uint32_t wordShift = d / 32;
        const uint32_t bitShift = d % 32;
        // Works in place because word w reads only itself or later words, which are not yet
        // overwritten. With two words and d = 36, word 0 becomes the old word 1 shifted left by 4.
        for (uint32_t w = 0; w < m_WordCount; ++w)
        {
            const uint32_t from = w + wordShift;
            uint32_t value = 0;
            if (from < m_WordCount)
            {
                value = m_Words[from] << bitShift;
                // Without a bit shift there is no carry, and shifting a 32-bit word by 32 would be
                // undefined.
                if (bitShift != 0 && from + 1 < m_WordCount)
                    value |= m_Words[from + 1] >> (32 - bitShift);
            }
            m_Words[w] = value;
        }
    }
    Set(0);
}

void AckWindow::Write(uint8_t* out) const
{
    for (uint32_t w = 0; w < m_WordCount; ++w)
        StoreBigEndian32(out + 4 * w, m_Words[w]);
}

void AckWindow::Reset()
{
    // Set bits make sequences from before the start count as received, so they are not reported as
    // missing when they leave.
    for (uint32_t& word : m_Words)
        word = 0xFFFFFFFFu;
}

void AckWindow::Log() const
{
    uint32_t shown[4] = {};
    for (uint32_t w = 0; w < m_WordCount; ++w)
        shown[w] = m_Words[w];
    PrintConsole("acks: {%x} {%x} {%x} {%x}\n", shown[3], shown[2], shown[1], shown[0]);
}

bool AckWindowWordsForAcksType(uint32_t acksType, uint32_t* words)
{
    // Refuses what the constructor would clamp, and leaves `words` untouched.
    if (acksType < 1 || acksType > 4)
        return false;
    *words = acksType;
    return true;
}
