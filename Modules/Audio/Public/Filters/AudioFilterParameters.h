#pragma once
// A built-in filter's float parameters as one table: the stored name, the kit unit's parameter
// index, the default and the range CheckConsistency holds it to. A filter keeps its values in the
// table's order (the kit's index order) and stores them in an order of its own.
#include <cstddef>

#include "Modules/Audio/Public/Filters/AudioFilter.h"

struct AudioFilterParameter
{
    const char* name;
    int kitIndex;
    float defaultValue;
    float low;
    float high;
    /// False for a value the filter never clamps.
    bool clamped = true;
};

template<size_t N>
void ResetAudioFilterParameters(const AudioFilterParameter (&table)[N], float (&values)[N])
{
    for (size_t index = 0; index < N; ++index)
        values[index] = table[index].defaultValue;
}

template<size_t N>
void ClampAudioFilterParameters(const AudioFilterParameter (&table)[N], float (&values)[N])
{
    for (size_t index = 0; index < N; ++index)
    {
        if (table[index].clamped)
            values[index] = ClampAudioFilterValue(values[index], table[index].low, table[index].high);
    }
}

/// The values in `storedOrder` (indices into the table), each under its table name.
template<class TransferFunction, size_t N>
void TransferAudioFilterParameters(TransferFunction& transfer, const AudioFilterParameter (&table)[N],
    const int (&storedOrder)[N], float (&values)[N])
{
    for (const int index : storedOrder)
        transfer.Transfer(values[index], table[index].name);
}
