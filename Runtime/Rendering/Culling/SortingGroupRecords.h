#pragma once
// The sorting groups' records as a view's culling takes them: one per registered group, indexed by
// the group IDs the renderers' sorting words carry, each with the bounds and the key its members
// sort at. The groups belong to a subsystem above rendering, which installs the copy while its
// manager lives; without one no renderer is in a group and the list stays empty. Main thread, at
// culling, after the frame's group update.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// A sorting group's bounds and key, replacing those of the nodes in it. Only a root group's
/// record is kept current; a nested group's holds whatever it held.
struct RenderSortingGroup
{
    AABB bounds;
    uint32_t sortingKey = 0;
};

/// Resizes `destination` to the registered count and fills it with the groups' records.
using SortingGroupRecordsCopy = void (*)(dynamic_array<RenderSortingGroup>& destination);

/// Installs the copy (null removes it).
void SetSortingGroupRecordsCopy(SortingGroupRecordsCopy copy);
/// The records of the installed copy, or an empty list when none is installed.
void CopySortingGroupRecords(dynamic_array<RenderSortingGroup>& destination);
