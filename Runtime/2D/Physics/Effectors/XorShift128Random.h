#pragma once
// The effectors' variation values: a small generator whose state every new instance takes from
// the same seed, so a scene replays the same sequence; not stored with the component.
#include <cstdint>
#include <cstring>

class XorShift128Random
{
public:
    explicit XorShift128Random(uint32_t seed = 0) { Seed(seed); }

    void Seed(uint32_t seed)
    {
        m_X = seed;
        m_Y = m_X * 1812433253u + 1u;
        m_Z = m_Y * 1812433253u + 1u;
        m_W = m_Z * 1812433253u + 1u;
    }

    uint32_t NextWord()
    {
        const uint32_t t = m_X ^ (m_X << 11);
        m_X = m_Y;
        m_Y = m_Z;
        m_Z = m_W;
        m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
        return m_W;
    }

    /// In [0, 1], both ends included: the low 23 bits over 2^23 - 1.
    float NextUnit()
    {
        const uint32_t inverseBits = 0x34000001u;
        float inverse;
        std::memcpy(&inverse, &inverseBits, sizeof(inverse));
        return float(NextWord() & 0x7FFFFFu) * inverse;
    }

    uint32_t GetX() const { return m_X; }
    uint32_t GetY() const { return m_Y; }
    uint32_t GetZ() const { return m_Z; }
    uint32_t GetW() const { return m_W; }

private:
    uint32_t m_X, m_Y, m_Z, m_W;
};
