#pragma once
// The deferred paths sort their items by keys packed into 32-bit words, most significant word
// first, so that comparing the words in turn is the whole draw order. Long lists go through one
// stable radix sort per word, least significant word first (each pass keeps the order the words
// below it gave); short ones through a comparison sort, where the radix passes' fixed costs would
// dominate. Either way objects of equal keys may come out in any order. Any thread.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/RadixSort.h"

/// Below this many items the comparison sort wins (measured on the deferred items: even near 350).
constexpr size_t kPackedSortKeysRadixMinimum = 384;

/// A distance's bits in an unsigned order matching the float order, both zeros equal.
inline uint32_t AscendingDistanceBits(float distance)
{
    if (distance == 0.0f)
        distance = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

/// Sorts `keyed` ascending by its words. `T` has `static constexpr uint32_t kWords` and
/// `uint32_t Word(uint32_t w) const`, word 0 the most significant.
template<typename T>
void SortByPackedKeys(dynamic_array<T>& keyed)
{
    if (keyed.size() < kPackedSortKeysRadixMinimum)
    {
        // Which word decides is as good as random for the branch predictor: no early exit.
        std::sort(keyed.begin(), keyed.end(), [](const T& a, const T& b) {
            bool less = false;
            bool equal = true;
            for (uint32_t w = 0; w < T::kWords; ++w)
            {
                const uint32_t wa = a.Word(w);
                const uint32_t wb = b.Word(w);
                less |= equal & (wa < wb);
                equal &= wa == wb;
            }
            return less;
        });
        return;
    }
    for (uint32_t w = T::kWords; w-- > 0;)
        RadixSortByKey(keyed, [w](const T& item) { return item.Word(w); });
}
