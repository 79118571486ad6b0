/*
 * Forwards requests for group records to the copy function held in one static slot.
 */
#include "Runtime/Rendering/Culling/SortingGroupRecords.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<SortingGroupRecordsCopy> s_SortingGroupRecordsCopy;
} // namespace

void SetSortingGroupRecordsCopy(SortingGroupRecordsCopy copy)
{
    s_SortingGroupRecordsCopy.Set(copy);
}

void CopySortingGroupRecords(dynamic_array<RenderSortingGroup>& destination)
{
    // The slot is read once, so the pointer tested is the one called.
    if (SortingGroupRecordsCopy copy = s_SortingGroupRecordsCopy.Get())
        copy(destination);
    else
        destination.clear();
}
