/*
 * Packs values into one growing byte block and unpacks them again, with the write end and the read
 * position kept as 32-bit bit counts. Fixed-size numbers pass through WriteWord and ReadWord,
 * which shift a 64-bit window; byte runs pass through WriteBits and ReadBits, which copy at a byte
 * boundary and shift byte by byte elsewhere. Shifted writes OR their bits in, so they count on new
 * bytes being 0, which PrepareWrite and WriteBit provide as the block grows. No types or lengths
 * are stored, so reads must mirror the writes in order and width.
 */
#include "Runtime/Networking/Kit/KitBitStream.h"

#include <cstring>

namespace NetKit
{
BitStream::BitStream() : m_Bytes(kMemNetwork)
{
}

BitStream::BitStream(const void* data, size_t byteCount) : m_Bytes(kMemNetwork)
{
    // Counts are 32-bit bit counts: a longer buffer is read up to what they can address.
    const size_t limit = 0xFFFFFFFFu / 8;
    // The limit is 536870911 bytes, or 4294967288 bits; one byte more would wrap the bit count to
    // 0.
    const size_t bytes = byteCount < limit ? byteCount : limit;
    m_Bytes.resize_uninitialized(bytes);
    if (bytes != 0)
        memcpy(m_Bytes.data(), data, bytes);
    m_WriteBits = static_cast<uint32_t>(bytes * 8);
}

void BitStream::ReadInPlace(const void* data, size_t byteCount)
{
    const size_t limit = 0xFFFFFFFFu / 8;
    // A null pointer gives an empty stream whatever the count, so a later read of one bit or more
    // fails instead of touching it.
    const size_t bytes = data != nullptr ? (byteCount < limit ? byteCount : limit) : 0;
    m_Bytes.assign_external(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)), bytes);
    m_WriteBits = static_cast<uint32_t>(bytes * 8);
    m_ReadBits = 0;
}

void BitStream::ReadBitsInPlace(const void* data, uint32_t bitCount)
{
    // Rounds up to whole bytes, then trims the end: 13 bits cover 2 bytes, so the end goes from 16
    // back to 13 and the 3 spare bits cannot be read. For null data the end stays 0, as the trim
    // only lowers it.
    ReadInPlace(data, (static_cast<size_t>(bitCount) + 7) / 8);
    if (bitCount < m_WriteBits)
        m_WriteBits = bitCount;
}

bool BitStream::WriteUnreadBitsOf(BitStream& source, uint32_t bitCount)
{
    // Checked for the whole run up front, so ReadBits in the loop cannot come up short and its
    // result is not looked at.
    if (bitCount > source.GetNumberOfUnreadBits())
        return false;
    // Whole bytes first, then the last few bits.
    uint8_t chunk[64];
    while (bitCount > 0)
    {
        // 1000 bits move as 512 and then 488. Only the last chunk can end inside a byte; both
        // calls pass false for the alignment, so its tail stays in the high bits on the way
        // through.
        const uint32_t bits = bitCount < sizeof(chunk) * 8 ? bitCount : static_cast<uint32_t>(sizeof(chunk) * 8);
        source.ReadBits(chunk, bits, false);
        WriteBits(chunk, bits, false);
        bitCount -= bits;
    }
    return true;
}

void BitStream::Reset()
{
    // The bytes must go too, not just the positions: later writes OR into the block, and old bits
    // left there would mix with new ones.
    m_Bytes.clear();
    m_WriteBits = 0;
    m_ReadBits = 0;
}

void BitStream::WriteBit(bool bit)
{
    // Position 10 means byte 1 and mask 0x20. A 0 bit needs no store, because its byte was
    // appended as 0; only the position moves.
    const uint32_t byteIndex = m_WriteBits / 8;
    if (byteIndex >= m_Bytes.size())
        m_Bytes.push_back(0);
    if (bit)
        m_Bytes[byteIndex] |= static_cast<uint8_t>(0x80u >> (m_WriteBits % 8));
    ++m_WriteBits;
}

bool BitStream::ReadBit(bool& bit)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    bit = (m_Bytes[m_ReadBits / 8] & (0x80u >> (m_ReadBits % 8))) != 0;
    ++m_ReadBits;
    return true;
}

namespace
{
// The top `count` bits (1 to 8) of `value` placed at bit `offset`; the bytes there are still 0.
void PutBits(uint8_t* bytes, uint32_t offset, uint8_t value, uint32_t count)
{
    const uint32_t index = offset / 8;
    const uint32_t shift = offset % 8;
    // Bits of the value below the wanted ones are cleared, or they would land in positions that
    // later writes OR into.
    const uint8_t masked = static_cast<uint8_t>(value & (0xFFu << (8 - count)));
    bytes[index] = static_cast<uint8_t>(bytes[index] | (masked >> shift));
    // The next byte is touched only when the bits cross into it, so a write that ends in the
    // block's last byte stays inside. Three bits of 0xA0 at offset 6 put 0x02 here and 0x80 there.
    if (shift + count > 8)
        bytes[index + 1] = static_cast<uint8_t>(bytes[index + 1] | (masked << (8 - shift)));
}

// `count` bits (1 to 8) from bit `offset`, as the top bits of the result; the caller checked
// that they lie inside the bytes.
uint8_t GetBits(const uint8_t* bytes, uint32_t offset, uint32_t count)
{
    const uint32_t index = offset / 8;
    const uint32_t shift = offset % 8;
    // The reverse of PutBits: 3 bits at offset 6 of 0x02 0x80 make the pair 0x0280, which shifted
    // left by 6 is 0xA000 and comes down to 0xA0.
    uint32_t pair = static_cast<uint32_t>(bytes[index]) << 8;
    if (shift + count > 8)
        pair |= bytes[index + 1];
    return static_cast<uint8_t>(((pair << shift) >> 8) & (0xFFu << (8 - count)));
}
}

void BitStream::PrepareWrite(size_t needed)
{
    if (m_Bytes.size() >= needed)
        return;
    // Values arrive a few bits at a time: the block grows by doubling, not to each new size.
    if (m_Bytes.capacity() < needed)
        m_Bytes.reserve(needed < 32 ? 32 : (needed > m_Bytes.capacity() * 2 ? needed : m_Bytes.capacity() * 2));
    m_Bytes.resize_initialized(needed, 0);
}

// A count of 0 is not allowed, since it would shift a 64-bit value by 64, which is undefined. Bits
// of the value above the count fall off the top.
void BitStream::WriteWord(uint32_t value, uint32_t count)
{
    const uint32_t index = m_WriteBits / 8;
    const uint32_t shift = m_WriteBits % 8;
    const uint32_t touched = (shift + count + 7) / 8;
    PrepareWrite(static_cast<size_t>(index) + touched);
    // The bits after the write position are still 0, so the word is ORed in.
    const uint64_t window = (static_cast<uint64_t>(value) << (64 - count)) >> shift;
    // Taken after PrepareWrite, because growing can move the block. The value 5 in 3 bits at shift
    // 6 touches 2 bytes and ORs in 0x02 and 0x80.
    uint8_t* bytes = m_Bytes.data() + index;
    for (uint32_t i = 0; i < touched; ++i)
        bytes[i] = static_cast<uint8_t>(bytes[i] | static_cast<uint8_t>(window >> (56 - 8 * i)));
    m_WriteBits += count;
}

bool BitStream::ReadWord(uint32_t& value, uint32_t count)
{
    if (GetNumberOfUnreadBits() < count)
        return false;
    const uint32_t index = m_ReadBits / 8;
    const uint32_t shift = m_ReadBits % 8;
    // Only the bytes the bits lie in are read: the last is inside the data.
    const uint32_t touched = (shift + count + 7) / 8;
    const uint8_t* bytes = m_Bytes.data() + index;
    uint64_t window = 0;
    for (uint32_t i = 0; i < touched; ++i)
        window |= static_cast<uint64_t>(bytes[i]) << (56 - 8 * i);
    // The left shift drops the bits of the first byte that were read before, the right shift those
    // that belong to the next value.
    value = static_cast<uint32_t>((window << shift) >> (64 - count));
    m_ReadBits += count;
    return true;
}

void BitStream::WriteBits(const uint8_t* input, uint32_t bitCount, bool rightAligned)
{
    if (bitCount == 0)
        return;
    const uint32_t wholeBytes = bitCount / 8;
    const uint32_t tailBits = bitCount % 8;
    PrepareWrite((static_cast<size_t>(m_WriteBits) + bitCount + 7) / 8);
    uint8_t* bytes = m_Bytes.data();
    if (m_WriteBits % 8 == 0)
    {
        // At a byte boundary whole bytes are copied as they are.
        if (wholeBytes != 0)
            memcpy(bytes + m_WriteBits / 8, input, wholeBytes);
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
            PutBits(bytes, m_WriteBits + i * 8, input[i], 8);
    }
    if (tailBits != 0)
    {
        // Eleven bits are one whole byte and a tail of 3. A right-aligned tail of 0x05 is moved up
        // to 0xA0, as PutBits takes its bits from the top.
        const uint8_t last = input[wholeBytes];
        PutBits(bytes, m_WriteBits + wholeBytes * 8, rightAligned ? static_cast<uint8_t>(last << (8 - tailBits)) : last,
            tailBits);
    }
    m_WriteBits += bitCount;
}

bool BitStream::ReadBits(uint8_t* output, uint32_t bitCount, bool rightAligned)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    const uint32_t wholeBytes = bitCount / 8;
    const uint32_t tailBits = bitCount % 8;
    const uint8_t* bytes = m_Bytes.data();
    if (m_ReadBits % 8 == 0)
    {
        if (wholeBytes != 0)
            memcpy(output, bytes + m_ReadBits / 8, wholeBytes);
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
            output[i] = GetBits(bytes, m_ReadBits + i * 8, 8);
    }
    if (tailBits != 0)
    {
        // The tail replaces the whole output byte, with its unused bits 0: 0xA0 stays as it is, or
        // becomes 0x05 when right-aligned.
        const uint8_t value = GetBits(bytes, m_ReadBits + wholeBytes * 8, tailBits);
        output[wholeBytes] = rightAligned ? static_cast<uint8_t>(value >> (8 - tailBits)) : value;
    }
    m_ReadBits += bitCount;
    return true;
}

void BitStream::Write(uint8_t value)
{
    WriteWord(value, 8);
}

void BitStream::Write(uint16_t value)
{
    WriteWord(value, 16);
}

void BitStream::Write(uint32_t value)
{
    WriteWord(value, 32);
}

void BitStream::Write(float value)
{
    // The bit pattern is copied, not converted: 1.0f is written as 0x3F800000.
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    Write(bits);
}

bool BitStream::Read(uint8_t& value)
{
    // Read through a local so that the caller's value is unchanged on failure.
    uint32_t word = 0;
    if (!ReadWord(word, 8))
        return false;
    value = static_cast<uint8_t>(word);
    return true;
}

bool BitStream::Read(uint16_t& value)
{
    uint32_t word = 0;
    if (!ReadWord(word, 16))
        return false;
    value = static_cast<uint16_t>(word);
    return true;
}

bool BitStream::Read(uint32_t& value)
{
    return ReadWord(value, 32);
}

bool BitStream::Read(int32_t& value)
{
    uint32_t bits;
    if (!Read(bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool BitStream::Read(float& value)
{
    uint32_t bits;
    if (!Read(bits))
        return false;
    memcpy(&value, &bits, sizeof(value));
    return true;
}

void BitStream::WriteBytes(const void* data, size_t byteCount)
{
    WriteBits(static_cast<const uint8_t*>(data), static_cast<uint32_t>(byteCount * 8));
}

bool BitStream::ReadBytes(void* data, size_t byteCount)
{
    // Compared in bytes, before the multiplication and the 32-bit cast could lose high bits. With
    // 20 bits unread, at most 2 bytes can be read.
    if (byteCount > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(static_cast<uint8_t*>(data), static_cast<uint32_t>(byteCount * 8));
}

void BitStream::WriteCompressed(uint32_t value)
{
    // The loop stops at byte 0 even when that is zero, so the lowest byte is always sent. 0 takes
    // three 1 bits, the 0 bit and one byte, 12 bits in all; 0x1234 takes 19, and a value with its
    // top byte set 33.
    int byte = 3;
    for (; byte > 0 && ((value >> (byte * 8)) & 0xFFu) == 0; --byte)
        WriteBit(true);
    WriteBit(false);
    for (; byte >= 0; --byte)
        Write(static_cast<uint8_t>(value >> (byte * 8)));
}

bool BitStream::ReadCompressed(uint32_t& value)
{
    // The value is read in several parts, so each failure below returns to this position, and the
    // caller's value is set only at the end.
    const uint32_t start = m_ReadBits;
    int byte = 3;
    bool skipped = true;
    while (byte > 0)
    {
        if (!ReadBit(skipped))
        {
            m_ReadBits = start;
            return false;
        }
        if (!skipped)
            break;
        --byte;
    }
    if (byte == 0)
    {
        // All three high bytes were zero: the terminating 0 bit still follows.
        bool terminator = true;
        // A 1 here would skip a fourth byte, a form WriteCompressed never produces, so it is
        // refused.
        if (!ReadBit(terminator) || terminator)
        {
            m_ReadBits = start;
            return false;
        }
    }
    // By now `byte` is the index of the highest stored byte: 1 for 0x1234, so 16 bits must follow.
    // Checking them together lets the loop ignore the results of Read.
    const uint32_t needed = static_cast<uint32_t>(byte + 1) * 8;
    if (GetNumberOfUnreadBits() < needed)
    {
        m_ReadBits = start;
        return false;
    }
    uint32_t result = 0;
    for (; byte >= 0; --byte)
    {
        uint8_t part = 0;
        Read(part);
        result |= static_cast<uint32_t>(part) << (byte * 8);
    }
    value = result;
    return true;
}
}
