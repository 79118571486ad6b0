#pragma once
// The stable exchange sort of gradient keys and breakpoint times: at most sixteen entries, so the
// simplest stable sort that keeps entries of equal time in their given order is the right one.

/// Sorts entries 0 … count-1: `outOfOrder(j)` tells whether entry j+1 must come before entry j
/// (strictly), `swap(j)` exchanges entries j and j+1. A swap steps back one place, so an entry
/// sinks past every larger one before the sort moves on.
template<class OutOfOrder, class Swap>
void ExchangeSort(int count, OutOfOrder&& outOfOrder, Swap&& swap)
{
    int j = 0;
    while (j + 1 < count)
    {
        if (outOfOrder(j))
        {
            swap(j);
            j = j > 0 ? j - 1 : 1;
        }
        else
        {
            ++j;
        }
    }
}
