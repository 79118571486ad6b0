#pragma once
// The networking kit's bit stream: values appended bit by bit, most significant bit first within
// each byte and with no alignment between values; multi-byte numbers go most significant byte
// first (network order). A read that asks for more bits than remain fails without consuming any.
// One thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

namespace NetKit
{
class BitStream
{
public:
    /// An empty stream to write into.
    BitStream();
    /// A stream that reads a copy of the bytes (all of their bits).
    BitStream(const void* data, size_t byteCount);

    /// Appends the low `bitCount` bits of the bytes; with `rightAligned`, the last byte's bits are
    /// its low ones (a field), else its high ones (a run of bits as they lie in memory).
    void WriteBits(const uint8_t* input, uint32_t bitCount, bool rightAligned = true);
    /// Reads `bitCount` bits into the bytes in the same layout; false (nothing consumed) when fewer
    /// remain.
    bool ReadBits(uint8_t* output, uint32_t bitCount, bool rightAligned = true);

    void WriteBit(bool bit);
    bool ReadBit(bool& bit);

    void Write(uint8_t value);
    void Write(uint16_t value);
    void Write(uint32_t value);
    void Write(int32_t value) { Write(static_cast<uint32_t>(value)); }
    void Write(float value);
    bool Read(uint8_t& value);
    bool Read(uint16_t& value);
    bool Read(uint32_t& value);
    bool Read(int32_t& value);
    bool Read(float& value);

    /// Appends whole bytes in order.
    void WriteBytes(const void* data, size_t byteCount);
    bool ReadBytes(void* data, size_t byteCount);

    /// The compressed-integer form of an unsigned 32-bit count: its high zero bytes as single 1
    /// bits, the first non-zero byte (from the top) as a 0 bit, then the rest in network order.
    void WriteCompressed(uint32_t value);
    bool ReadCompressed(uint32_t& value);

    uint32_t GetNumberOfBitsUsed() const { return m_WriteBits; }
    uint32_t GetNumberOfBytesUsed() const { return (m_WriteBits + 7) / 8; }
    uint32_t GetNumberOfUnreadBits() const { return m_WriteBits - m_ReadBits; }
    uint32_t GetReadOffset() const { return m_ReadBits; }
    const uint8_t* GetData() const { return m_Bytes.data(); }

    /// Reads `byteCount` bytes in place, without a copy: they must stay unchanged while the stream
    /// reads them. A later write moves the stream into a block of its own first.
    void ReadInPlace(const void* data, size_t byteCount);
    /// The same for exactly `bitCount` bits (a call's parameters end inside their last byte).
    void ReadBitsInPlace(const void* data, uint32_t bitCount);
    /// Appends the next `bitCount` unread bits of `source` unchanged, consuming them; false
    /// (nothing written or consumed) when fewer remain.
    bool WriteUnreadBitsOf(BitStream& source, uint32_t bitCount);

    void ResetReadPointer() { m_ReadBits = 0; }
    /// Moves the read position (a failed read of several parts undoes itself); at most the end.
    void SetReadOffset(uint32_t offset) { m_ReadBits = offset <= m_WriteBits ? offset : m_WriteBits; }
    void Reset();

private:
    /// Makes the block hold `needed` bytes (new bytes 0), doubling its capacity as it grows.
    void PrepareWrite(size_t needed);
    /// The low `count` bits (1 to 32) of `value`, most significant first, in one pass over the at
    /// most five bytes they touch.
    void WriteWord(uint32_t value, uint32_t count);
    bool ReadWord(uint32_t& value, uint32_t count);

    dynamic_array<uint8_t> m_Bytes;
    uint32_t m_WriteBits = 0;
    uint32_t m_ReadBits = 0;
};
}
