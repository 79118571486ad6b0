#pragma once
// A byte pattern seeded by a block's address, written into allocator blocks by tests: two blocks
// that overlap, or a block that an allocator handed out twice or wrote into, no longer hold it.
#include <cstddef>
#include <cstdint>

inline uint8_t BlockPatternByte(const void* block, size_t offset)
{
    return static_cast<uint8_t>((reinterpret_cast<uintptr_t>(block) >> 4) * 131 + offset * 7);
}

inline void FillBlockPattern(void* block, size_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = BlockPatternByte(block, i);
}

inline bool HasBlockPattern(const void* block, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != BlockPatternByte(block, i))
            return false;
    }
    return true;
}
