#pragma once
// Bytes as lower-case hexadecimal text and back, two digits per byte, high nibble first. The
// decoder trusts its input: it reads exactly the digits asked for and does not validate them.
// Pure functions: any thread.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/Containers/StringFwd.h"

/// True for 0-9, a-f and A-F.
inline bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
/// Writes 2 × length lower-case digits into `chars` (no terminator).
void BytesToHexString(const void* data, size_t length, char* chars);
/// The digits of the bytes in a new string under label String.
core::string HexStringFromBytes(const void* data, size_t length);
/// Reads 2 × byteCount characters into byteCount bytes and returns byteCount. Digits are 0-9,
/// a-f and A-F; any other character gives the nibble 0.
size_t HexStringToBytes(const char* hex, size_t byteCount, void* bytes);
/// 16 bytes as 32 lower-case digits under label String.
core::string DigestToHexString(const uint8_t digest[16]);
/// 20 bytes as 40 lower-case digits under label String.
core::string Digest20ToHexString(const uint8_t digest[20]);
