#pragma once
// Reads a fuzz input front to back as little-endian values; past its end every value is 0, so a
// short input still drives a whole run.
#include <cstddef>
#include <cstdint>

class FuzzByteReader
{
public:
    FuzzByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool AtEnd() const { return m_Offset >= m_Size; }
    uint8_t Byte() { return m_Offset < m_Size ? m_Data[m_Offset++] : 0; }
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    int32_t I32() { return int32_t(U32()); }
    uint64_t U64() { return uint64_t(U32()) | (uint64_t(U32()) << 32); }
    uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : U32() % limit; }
    void Fill(void* destination, size_t size)
    {
        uint8_t* bytes = static_cast<uint8_t*>(destination);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = Byte();
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};
