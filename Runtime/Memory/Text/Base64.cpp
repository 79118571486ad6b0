#include "Runtime/Memory/Text/Base64.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"

namespace
{
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kBase64Skip = 0xFF;
constexpr uint8_t kBase64Stop = 0xFE;

struct Base64DecodingTable
{
    uint8_t m_Codes[256];

    constexpr Base64DecodingTable() : m_Codes()
    {
        for (int i = 0; i < 256; ++i)
            m_Codes[i] = kBase64Skip;
        for (int i = 0; i < 64; ++i)
            m_Codes[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
        m_Codes[static_cast<uint8_t>('=')] = kBase64Stop;
    }
};

constexpr Base64DecodingTable kBase64Decoding;

inline size_t Base64DivideRoundingUp(size_t value, size_t divisor)
{
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}
}

void EncodeBase64(const uint8_t* data, size_t length, core::string& out, size_t lineLength, const char* separator)
{
    if (separator == nullptr)
        separator = "";
    const size_t separatorLength = std::strlen(separator);

    // Emptying frees an owned block, so that the reservation below takes exactly the estimate.
    out.clear();
    out.reserve(0);
    const size_t base = 4 * Base64DivideRoundingUp(length, 3);
    size_t estimate = base;
    if (base != 0 && lineLength != 0)
        estimate += Base64DivideRoundingUp(base, lineLength) * separatorLength;
    else if (base != 0)
        estimate += separatorLength;  // the one separator that closes the output
    out.reserve(estimate);

    // Fewer than four characters per line cannot hold a group; such lines hold one group each.
    size_t groupsPerLine = lineLength / 4;
    if (lineLength != 0 && groupsPerLine == 0)
        groupsPerLine = 1;

    size_t groupsOnLine = 0;
    size_t index = 0;
    while (index < length)
    {
        if (lineLength != 0 && groupsOnLine == groupsPerLine)
        {
            if (separatorLength != 0)
                out.append(separator, separatorLength);
            groupsOnLine = 0;
        }
        const size_t remaining = length - index;
        const uint32_t b0 = data[index];
        const uint32_t b1 = remaining > 1 ? data[index + 1] : 0;
        const uint32_t b2 = remaining > 2 ? data[index + 2] : 0;
        const uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
        char group[4];
        group[0] = kBase64Alphabet[(bits >> 18) & 0x3F];
        group[1] = kBase64Alphabet[(bits >> 12) & 0x3F];
        group[2] = remaining > 1 ? kBase64Alphabet[(bits >> 6) & 0x3F] : '=';
        group[3] = remaining > 2 ? kBase64Alphabet[bits & 0x3F] : '=';
        out.append(group, 4);
        ++groupsOnLine;
        index += remaining > 3 ? 3 : remaining;
    }
    if (!out.empty() && separatorLength != 0)
        out.append(separator, separatorLength);
}

size_t DecodeBase64(const char* text, size_t length, uint8_t* bytes, size_t capacity)
{
    size_t written = 0;
    size_t position = 0;
    while (written < capacity && position < length)
    {
        uint8_t digits[4];
        size_t digitCount = 0;
        while (digitCount < 4 && position < length)
        {
            const uint8_t code = kBase64Decoding.m_Codes[static_cast<uint8_t>(text[position++])];
            if (code == kBase64Stop)
                break;
            if (code != kBase64Skip)
                digits[digitCount++] = code;
        }
        const size_t room = capacity - written;
        if (digitCount == 4 && room >= 3)
        {
            bytes[written++] = static_cast<uint8_t>((digits[0] << 2) | (digits[1] >> 4));
            bytes[written++] = static_cast<uint8_t>((digits[1] << 4) | (digits[2] >> 2));
            bytes[written++] = static_cast<uint8_t>((digits[2] << 6) | digits[3]);
            continue;
        }
        // Fewer than two digits: the group was cut by '=' (or the text ended), which ends the
        // decoding like any other cut group; nothing after a '=' is data.
        if (digitCount < 2)
            return written;
        // A short group, or a full one that no longer fits, ends the decoding with what fits.
        bytes[written++] = static_cast<uint8_t>((digits[0] << 2) | (digits[1] >> 4));
        if (digitCount >= 3 && room >= 2)
            bytes[written++] = static_cast<uint8_t>((digits[1] << 4) | (digits[2] >> 2));
        return written;
    }
    return written;
}

size_t DecodeBase64(const core::string& text, uint8_t* bytes, size_t capacity)
{
    return DecodeBase64(text.c_str(), text.size(), bytes, capacity);
}
