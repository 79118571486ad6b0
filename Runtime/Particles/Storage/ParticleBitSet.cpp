/*
 * Resizes and writes a bit set held in 32-bit words. Resize builds a new word block, carries the
 * kept words over and then frees the old block, so a pointer taken from GetWords does not outlive
 * a change of size.
 */
#include "Runtime/Particles/Storage/ParticleBitSet.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/BitArray.h"

void ParticleBitSet::Resize(size_t bits)
{
    if (bits == m_BitCount)
        return;
    if (bits == 0)
    {
        BitArray::Free(m_Words, m_Label);
        m_BitCount = 0;
        m_WordCount = 0;
        return;
    }
    const size_t wordCount = BitArray::WordCount(bits);
    uint32_t* words = BitArray::Create(bits, m_Label);
    if (m_Words != nullptr)
    {
        const size_t kept = wordCount < m_WordCount ? wordCount : m_WordCount;
        memcpy(words, m_Words, kept * sizeof(uint32_t));
        // Bits past the old count in its last word may hold stale values: a grown set starts them clear.
        if (bits > m_BitCount && m_BitCount % 32 != 0)
            words[m_BitCount / 32] &= (1u << (m_BitCount % 32)) - 1u;
        FreeMemory(m_Words, m_Label);
    }
    // At 40 bits the second word keeps its low 8 bits, a mask of 0xFF.
    if (bits % 32 != 0)
        words[wordCount - 1] &= (1u << (bits % 32)) - 1u;
    m_Words = words;
    m_BitCount = bits;
    m_WordCount = wordCount;
}

// Index 37 is bit 5 of word 1; the index is not checked against the bit count.
void ParticleBitSet::Assign(size_t index, bool value)
{
    const uint32_t mask = 1u << (index % 32);
    if (value)
        m_Words[index / 32] |= mask;
    else
        m_Words[index / 32] &= ~mask;
}
