#pragma once
// The render lists' sort: an introspective quicksort (Hoare partitions around a median of three,
// or of nine medians past 65 entries) whose depth budget starts at the entry count and shrinks to
// three quarters per partition level, heap sort for a range whose budget runs out, insertion sort
// below 32 entries. Not stable; `less` must be a strict weak ordering. Any thread, on its own range.
#include <algorithm>
#include <cstdint>
#include <utility>

constexpr int32_t kRenderObjectSmallRange = 32;
constexpr int32_t kRenderObjectNintherRange = 65;


template<class T, class Less>
void RenderObjectInsertionSort(T* first, T* last, Less less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = *i;
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}

template<class T, class Less>
T* RenderObjectMedian(T* a, T* b, T* c, Less less)
{
    if (less(*a, *b))
        return less(*b, *c) ? b : (less(*a, *c) ? c : a);
    return less(*a, *c) ? a : (less(*b, *c) ? c : b);
}

template<class T, class Less>
void RenderObjectIntroSort(T* first, T* last, int64_t budget, Less less)
{
    while (last - first >= kRenderObjectSmallRange)
    {
        if (budget <= 0)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        const int64_t count = last - first;
        T* middle = first + count / 2;
        T* pivot;
        if (count > kRenderObjectNintherRange)
        {
            const int64_t eighth = count / 8;
            T* low = RenderObjectMedian(first, first + eighth, first + 2 * eighth, less);
            T* mid = RenderObjectMedian(middle - eighth, middle, middle + eighth, less);
            T* high = RenderObjectMedian(last - 1 - 2 * eighth, last - 1 - eighth, last - 1, less);
            pivot = RenderObjectMedian(low, mid, high, less);
        }
        else
            pivot = RenderObjectMedian(first, middle, last - 1, less);
        // The pivot at the front makes the split fall strictly inside the range (Hoare).
        std::swap(*first, *pivot);
        const T value = *first;
        T* i = first - 1;
        T* j = last;
        for (;;)
        {
            do
                ++i;
            while (less(*i, value));
            do
                --j;
            while (less(value, *j));
            if (i >= j)
                break;
            std::swap(*i, *j);
        }
        T* split = j + 1;
        budget = budget / 2 + budget / 4;
        if (split - first < last - split)
        {
            RenderObjectIntroSort(first, split, budget, less);
            first = split;
        }
        else
        {
            RenderObjectIntroSort(split, last, budget, less);
            last = split;
        }
    }
    RenderObjectInsertionSort(first, last, less);
}
