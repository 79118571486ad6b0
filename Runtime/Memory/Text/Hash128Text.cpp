/*
 * Converts Hash128 values to and from hex by running their 16 bytes through the HexText functions.
 * The word form first fills a hash, and the string overload of the parser forwards to the pointer
 * form.
 */
#include "Runtime/Memory/Text/Hash128Text.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/HexText.h"

core::string Hash128ToString(const Hash128& hash)
{
    return HexStringFromBytes(hash.hashData.bytes, sizeof(hash.hashData.bytes));
}

core::string Hash128WordsToString(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3)
{
    // Digits follow memory order, so on a little-endian machine word0 = 0x01020304 prints as
    // "04030201".
    Hash128 hash;
    hash.hashData.u32[0] = word0;
    hash.hashData.u32[1] = word1;
    hash.hashData.u32[2] = word2;
    hash.hashData.u32[3] = word3;
    return Hash128ToString(hash);
}

Hash128 StringToHash128(const char* text, size_t length)
{
    Hash128 hash;
    if (length < 2)
        return hash;
    // An odd last digit is dropped: 7 characters give 3 bytes. Characters after the 32nd are
    // ignored.
    size_t byteCount = length / 2;
    if (byteCount > sizeof(hash.hashData.bytes))
        byteCount = sizeof(hash.hashData.bytes);
    HexStringToBytes(text, byteCount, hash.hashData.bytes);
    return hash;
}

Hash128 StringToHash128(const core::string& text)
{
    return StringToHash128(text.c_str(), text.size());
}
