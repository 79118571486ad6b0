/*
 * Maps bytes to digit pairs and back through one digit table and one nibble decoder. The string
 * builders share a helper that sizes the string first and then lets the raw encoder fill it in
 * place.
 */
#include "Runtime/Memory/Text/HexText.h"

#include "Runtime/Memory/Containers/String.h"

namespace
{
constexpr char kHexTextDigits[] = "0123456789abcdef";

// The value of one hex digit; any other character reads as 0, as callers rely on the decoder
// never failing.
inline uint8_t HexTextNibble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

core::string HexTextFromBytes(const void* data, size_t length)
{
    core::string text(kMemString);
    // The encoder writes without growing anything, so the string must already have its full
    // length.
    text.resize(2 * length);
    BytesToHexString(data, length, text.data());
    return text;
}
}

void BytesToHexString(const void* data, size_t length, char* chars)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        // High nibble first: 0x3F gives '3', then 'f'.
        chars[2 * i] = kHexTextDigits[bytes[i] >> 4];
        chars[2 * i + 1] = kHexTextDigits[bytes[i] & 0x0F];
    }
}

core::string HexStringFromBytes(const void* data, size_t length)
{
    return HexTextFromBytes(data, length);
}

// The caller guarantees 2 × byteCount readable characters, since a NUL does not stop the loop but
// decodes as 0.
size_t HexStringToBytes(const char* hex, size_t byteCount, void* bytes)
{
    uint8_t* out = static_cast<uint8_t*>(bytes);
    for (size_t i = 0; i < byteCount; ++i)
    {
        // "a7" becomes 10 << 4 | 7 = 167, and "g5" becomes 5.
        out[i] = static_cast<uint8_t>((HexTextNibble(hex[2 * i]) << 4) | HexTextNibble(hex[2 * i + 1]));
    }
    return byteCount;
}

core::string DigestToHexString(const uint8_t digest[16])
{
    return HexTextFromBytes(digest, 16);
}

core::string Digest20ToHexString(const uint8_t digest[20])
{
    return HexTextFromBytes(digest, 20);
}
