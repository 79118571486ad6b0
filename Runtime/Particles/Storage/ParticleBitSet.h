#pragma once
// A bit per particle slot (which particles carry a light, which were inside a trigger), kept in
// 32-bit words with the bit count beside them. One writer at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class ParticleBitSet
{
public:
    explicit ParticleBitSet(MemLabelIdentifier label) : m_Label(label) {}
    ~ParticleBitSet() { Resize(0); }
    ParticleBitSet(const ParticleBitSet&) = delete;
    ParticleBitSet& operator=(const ParticleBitSet&) = delete;

    /// n bits: the kept bits stay, added bits are clear, and bits past n in the last word are
    /// cleared. 0 frees the words.
    void Resize(size_t bits);

    bool Test(size_t index) const { return (m_Words[index / 32] >> (index % 32) & 1u) != 0; }
    void Assign(size_t index, bool value);

    size_t GetBitCount() const { return m_BitCount; }
    size_t GetWordCount() const { return m_WordCount; }
    const uint32_t* GetWords() const { return m_Words; }

private:
    uint32_t* m_Words = nullptr;
    size_t m_BitCount = 0;
    size_t m_WordCount = 0;
    MemLabelIdentifier m_Label;
};
