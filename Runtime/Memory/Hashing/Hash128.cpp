/*
 * Copies at most 16 bytes over a zeroed value, so shorter input is zero-padded.
 */
#include "Runtime/Memory/Hashing/Hash128.h"

Hash128 Hash128FromBytes(const void* bytes, size_t length)
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, bytes, length < sizeof(hash.hashData.bytes) ? length : sizeof(hash.hashData.bytes));
    return hash;
}
