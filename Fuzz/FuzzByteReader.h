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

/// One record of an input laid out as records: a kind byte, a 16-bit little-endian length and that
/// many bytes.
struct FuzzRecord
{
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
};

/// Walks the records from `offset` on; a record whose length runs past the input's end ends the
/// walk, as a header cut short does.
class FuzzRecordReader
{
public:
    FuzzRecordReader(const uint8_t* data, size_t size, size_t offset) : m_Data(data), m_Size(size), m_Offset(offset) {}

    bool Next(FuzzRecord& record)
    {
        if (m_Offset > m_Size || m_Size - m_Offset < 3)
            return false;
        const size_t length = m_Data[m_Offset + 1] | (size_t(m_Data[m_Offset + 2]) << 8);
        if (length > m_Size - m_Offset - 3)
            return false;
        record.kind = m_Data[m_Offset];
        record.bytes = m_Data + m_Offset + 3;
        record.length = length;
        m_Offset += 3 + length;
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset;
};
