#pragma once
// The engine's 128-bit hash value: 16 bytes, all zero by default. Hashing code reads it as two
// little-endian 64-bit words, hash tables as four 32-bit words. A plain value: any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>  // memcmp for the comparisons

/// A 128-bit hash value.
struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    } hashData = {};

    /// The XOR of the four 32-bit words: the value a hash table uses for a Hash128 key.
    uint32_t GetHash32() const { return hashData.u32[0] ^ hashData.u32[1] ^ hashData.u32[2] ^ hashData.u32[3]; }
    /// True when any byte is not zero.
    bool IsValid() const { return (hashData.u64[0] | hashData.u64[1]) != 0; }

    friend bool operator==(const Hash128& left, const Hash128& right)
    {
        return std::memcmp(left.hashData.bytes, right.hashData.bytes, sizeof(left.hashData.bytes)) == 0;
    }
    /// Byte order, so that ordered containers list hashes as their text forms sort.
    friend bool operator<(const Hash128& left, const Hash128& right)
    {
        return std::memcmp(left.hashData.bytes, right.hashData.bytes, sizeof(left.hashData.bytes)) < 0;
    }
};

static_assert(sizeof(Hash128) == 16, "a Hash128 is stored as exactly 16 bytes");

/// A hash holding the first min(length, 16) bytes, the rest zero. Any thread.
Hash128 Hash128FromBytes(const void* bytes, size_t length);
