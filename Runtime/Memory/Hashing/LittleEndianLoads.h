#pragma once

// Reads of little-endian words from byte buffers at any alignment. Checksums and hashes are stored
// and compared across runs and machines, so they must not depend on the host's byte order or on
// where the input happens to start. Pure functions, any thread.
#include <cstdint>
#include <cstring>

/// The 64-bit little-endian word at p (any alignment).
inline uint64_t LoadLittleEndian64(const void* p)
{
    uint64_t value;
    std::memcpy(&value, p, sizeof(value));
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
        value = __builtin_bswap64(value);
    return value;
}

/// The 32-bit little-endian word at p (any alignment).
inline uint32_t LoadLittleEndian32(const void* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
        value = __builtin_bswap32(value);
    return value;
}
