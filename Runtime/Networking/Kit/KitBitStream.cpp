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
    const size_t bytes = byteCount < limit ? byteCount : limit;
    m_Bytes.resize_uninitialized(bytes);
    if (bytes != 0)
        memcpy(m_Bytes.data(), data, bytes);
    m_WriteBits = static_cast<uint32_t>(bytes * 8);
}

void BitStream::Reset()
{
    m_Bytes.clear();
    m_WriteBits = 0;
    m_ReadBits = 0;
}

void BitStream::WriteBit(bool bit)
{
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

void BitStream::WriteBits(const uint8_t* input, uint32_t bitCount, bool rightAligned)
{
    const uint32_t wholeBytes = bitCount / 8;
    const uint32_t tailBits = bitCount % 8;
    if (m_WriteBits % 8 == 0)
    {
        // At a byte boundary whole bytes are copied as they are.
        const size_t start = m_Bytes.size();
        m_Bytes.resize_initialized(start + wholeBytes, 0);
        if (wholeBytes != 0)
            memcpy(m_Bytes.data() + start, input, wholeBytes);
        m_WriteBits += wholeBytes * 8;
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
            for (int bit = 7; bit >= 0; --bit)
                WriteBit(((input[i] >> bit) & 1u) != 0);
    }
    if (tailBits != 0)
    {
        const uint8_t last = input[wholeBytes];
        for (uint32_t i = 0; i < tailBits; ++i)
        {
            const uint32_t shift = rightAligned ? tailBits - 1 - i : 7 - i;
            WriteBit(((last >> shift) & 1u) != 0);
        }
    }
}

bool BitStream::ReadBits(uint8_t* output, uint32_t bitCount, bool rightAligned)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    const uint32_t wholeBytes = bitCount / 8;
    const uint32_t tailBits = bitCount % 8;
    if (m_ReadBits % 8 == 0)
    {
        if (wholeBytes != 0)
            memcpy(output, m_Bytes.data() + m_ReadBits / 8, wholeBytes);
        m_ReadBits += wholeBytes * 8;
    }
    else
    {
        for (uint32_t i = 0; i < wholeBytes; ++i)
        {
            uint8_t value = 0;
            for (int bit = 0; bit < 8; ++bit)
            {
                bool set = false;
                ReadBit(set);
                value = static_cast<uint8_t>((value << 1) | (set ? 1u : 0u));
            }
            output[i] = value;
        }
    }
    if (tailBits != 0)
    {
        uint8_t value = 0;
        for (uint32_t i = 0; i < tailBits; ++i)
        {
            bool set = false;
            ReadBit(set);
            value = static_cast<uint8_t>((value << 1) | (set ? 1u : 0u));
        }
        output[wholeBytes] = rightAligned ? value : static_cast<uint8_t>(value << (8 - tailBits));
    }
    return true;
}

void BitStream::Write(uint8_t value)
{
    WriteBits(&value, 8);
}

void BitStream::Write(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    WriteBits(bytes, 16);
}

void BitStream::Write(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    WriteBits(bytes, 32);
}

void BitStream::Write(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    Write(bits);
}

bool BitStream::Read(uint8_t& value)
{
    return ReadBits(&value, 8);
}

bool BitStream::Read(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadBits(bytes, 16))
        return false;
    value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool BitStream::Read(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBits(bytes, 32))
        return false;
    value = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
        (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
    return true;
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
    if (byteCount > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(static_cast<uint8_t*>(data), static_cast<uint32_t>(byteCount * 8));
}

void BitStream::WriteCompressed(uint32_t value)
{
    int byte = 3;
    for (; byte > 0 && ((value >> (byte * 8)) & 0xFFu) == 0; --byte)
        WriteBit(true);
    WriteBit(false);
    for (; byte >= 0; --byte)
        Write(static_cast<uint8_t>(value >> (byte * 8)));
}

bool BitStream::ReadCompressed(uint32_t& value)
{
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
        if (!ReadBit(terminator) || terminator)
        {
            m_ReadBits = start;
            return false;
        }
    }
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
