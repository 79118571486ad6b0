#pragma once
// A stable sort by a 32-bit key: three passes of 11 bits, least significant first, linear in the
// count where a comparison sort grows by its logarithm. Items of equal keys keep their order, so
// an array built in some order sorts as if that order broke ties. The dynamic_array form takes its
// scratch from the calling thread's temporary allocator; the pointer form works in buffers the
// caller owns and allocates nothing. Any thread, on items it owns.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"

constexpr uint32_t kRadixSortDigitBits = 11;
constexpr uint32_t kRadixSortDigitValues = 1u << kRadixSortDigitBits;
constexpr uint32_t kRadixSortPasses = 3;
/// The words of the counts a pointer-form sort works in.
constexpr size_t kRadixSortCountWords = kRadixSortPasses * kRadixSortDigitValues;

/// Sorts the `count` items at `items` by keyOf(item), a uint32_t, ascending and stable, moving
/// them between `items` and `scratch` (as many items; never overlapping) with `counts`
/// (kRadixSortCountWords words). Returns where the sorted items are: `items` or `scratch`.
template<typename T, typename KeyOf>
T* RadixSortByKeyInto(T* items, T* scratch, size_t count, uint32_t* counts, KeyOf keyOf)
{
    if (count < 2)
        return items;
    // The three digits' counts in one read of the keys.
    std::memset(counts, 0, kRadixSortCountWords * sizeof(uint32_t));
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t key = keyOf(items[i]);
        for (uint32_t pass = 0; pass < kRadixSortPasses; ++pass)
            ++counts[pass * kRadixSortDigitValues + ((key >> (pass * kRadixSortDigitBits)) & (kRadixSortDigitValues - 1))];
    }
    T* from = items;
    T* to = scratch;
    for (uint32_t pass = 0; pass < kRadixSortPasses; ++pass)
    {
        const uint32_t shift = pass * kRadixSortDigitBits;
        uint32_t* digitStart = counts + pass * kRadixSortDigitValues;
        // A digit every item shares would move nothing.
        if (digitStart[(keyOf(from[0]) >> shift) & (kRadixSortDigitValues - 1)] == count)
            continue;
        uint32_t start = 0;
        for (uint32_t d = 0; d < kRadixSortDigitValues; ++d)
        {
            const uint32_t next = start + digitStart[d];
            digitStart[d] = start;
            start = next;
        }
        for (size_t i = 0; i < count; ++i)
            to[digitStart[(keyOf(from[i]) >> shift) & (kRadixSortDigitValues - 1)]++] = from[i];
        T* const sorted = to;
        to = from;
        from = sorted;
    }
    return from;
}

/// Sorts `items` by keyOf(item), a uint32_t, ascending and stable.
template<typename T, typename KeyOf>
void RadixSortByKey(dynamic_array<T>& items, KeyOf keyOf)
{
    if (items.size() < 2)
        return;
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    counts.resize_uninitialized(kRadixSortCountWords);
    dynamic_array<T> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(items.size());
    if (RadixSortByKeyInto(items.data(), scratch.data(), items.size(), counts.data(), keyOf) != items.data())
        items.swap(scratch);
}
