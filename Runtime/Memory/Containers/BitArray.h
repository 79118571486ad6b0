#pragma once
// Plain bit sets stored as 32-bit words under a memory label. Bit i lives in word i / 32 at bit
// i % 32 (least significant bit first). The words do not record their length: every operation
// takes the bit count. Any thread, on words it owns.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Allocation.h"

namespace BitArray
{
/// The number of 32-bit words that hold `bits` bits.
constexpr size_t WordCount(size_t bits)
{
    return bits / 32 + (bits % 32 != 0 ? 1 : 0);
}

/// Words for `bits` bits, all cleared, under `label` (16-byte aligned); null when the memory
/// cannot be obtained (the manager reports it).
inline uint32_t* Create(size_t bits, MemLabelIdentifier label)
{
    // A count whose byte size wraps is passed on as the largest size, which the manager refuses.
    const size_t count = WordCount(bits);
    const size_t bytes = count > SIZE_MAX / sizeof(uint32_t) ? SIZE_MAX : count * sizeof(uint32_t);
    uint32_t* words = static_cast<uint32_t*>(AllocateMemory(bytes, 16, label, kAllocateOptionNone));
    if (words != nullptr)
        memset(words, 0, bytes);
    return words;
}

/// Frees words made by Create under the same label and sets the reference to null.
inline void Free(uint32_t*& words, MemLabelIdentifier label)
{
    FreeMemory(words, label);
    words = nullptr;
}

/// Clears every bit.
inline void Clear(uint32_t* words, size_t bits)
{
    memset(words, 0, WordCount(bits) * sizeof(uint32_t));
}

/// Copies every word of `source` into `destination`.
inline void Copy(const uint32_t* source, size_t bits, uint32_t* destination)
{
    memmove(destination, source, WordCount(bits) * sizeof(uint32_t));
}

/// Clears in `destination` every bit that is set in `source`.
inline void AndNot(const uint32_t* source, size_t bits, uint32_t* destination)
{
    const size_t count = WordCount(bits);
    for (size_t i = 0; i < count; ++i)
        destination[i] &= ~source[i];
}

/// Whether bit `index` is set.
inline bool Test(const uint32_t* words, size_t index)
{
    return ((words[index / 32] >> (index % 32)) & 1u) != 0;
}

/// Sets bit `index`.
inline void Set(uint32_t* words, size_t index)
{
    words[index / 32] |= 1u << (index % 32);
}

/// Clears bit `index`.
inline void Reset(uint32_t* words, size_t index)
{
    words[index / 32] &= ~(1u << (index % 32));
}
}
