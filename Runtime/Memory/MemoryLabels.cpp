/*
 * Builds the name table from the list that declares the labels, so a label's value is its index;
 * values outside the table share one name.
 */
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
const char* const kMemLabelNames[kMemLabelCount] = {
#define QUELT_LABEL_NAME(value, name) #name,
    QUELT_MEMORY_LABELS(QUELT_LABEL_NAME)
#undef QUELT_LABEL_NAME
};
static_assert(sizeof(kMemLabelNames) / sizeof(kMemLabelNames[0]) == kMemLabelCount);
}

const char* GetLabelName(MemLabelIdentifier label)
{
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemLabelNames[label];
}
