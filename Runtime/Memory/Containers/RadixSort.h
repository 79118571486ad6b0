#pragma once
// A stable sort of a dynamic_array by a 32-bit key: three passes of 11 bits, least significant
// first, linear in the count where a comparison sort grows by its logarithm. Items of equal keys
// keep their order, so an array built in some order sorts as if that order broke ties. Scratch
// comes from the calling thread's temporary allocator. Any thread, on an array it owns.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Sorts `items` by keyOf(item), a uint32_t, ascending and stable.
template<typename T, typename KeyOf>
void RadixSortByKey(dynamic_array<T>& items, KeyOf keyOf)
{
    constexpr uint32_t kDigitBits = 11;
    constexpr uint32_t kDigitValues = 1u << kDigitBits;
    constexpr uint32_t kPasses = 3;
    if (items.size() < 2)
        return;
    // The three digits' counts in one read of the keys.
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    counts.resize_initialized(kPasses * kDigitValues, 0);
    for (const T& item : items)
    {
        const uint32_t key = keyOf(item);
        for (uint32_t pass = 0; pass < kPasses; ++pass)
            ++counts[pass * kDigitValues + ((key >> (pass * kDigitBits)) & (kDigitValues - 1))];
    }
    dynamic_array<T> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(items.size());
    for (uint32_t pass = 0; pass < kPasses; ++pass)
    {
        const uint32_t shift = pass * kDigitBits;
        uint32_t* digitStart = counts.data() + pass * kDigitValues;
        // A digit every item shares would move nothing.
        if (digitStart[(keyOf(items[0]) >> shift) & (kDigitValues - 1)] == items.size())
            continue;
        uint32_t start = 0;
        for (uint32_t d = 0; d < kDigitValues; ++d)
        {
            const uint32_t next = start + digitStart[d];
            digitStart[d] = start;
            start = next;
        }
        for (const T& item : items)
            scratch[digitStart[(keyOf(item) >> shift) & (kDigitValues - 1)]++] = item;
        items.swap(scratch);
    }
}
