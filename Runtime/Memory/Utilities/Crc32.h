#pragma once
// The standard reflected CRC-32 (polynomial 0xEDB88320, the checksum of PNG and zip), split into
// begin, update and end so that data arriving in pieces can be checksummed as it comes. The
// tables are fixed when the program is built; every function may be called from any thread.
#include <cstddef>
#include <cstdint>

/// The running value before any byte.
constexpr uint32_t Crc32Begin()
{
    return 0xFFFFFFFFu;
}

/// The running value after `length` more bytes at `data` (null is allowed when length is 0).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

/// The checksum of everything passed to Crc32Update since Crc32Begin.
constexpr uint32_t Crc32End(uint32_t crc)
{
    return ~crc;
}
