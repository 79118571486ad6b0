#pragma once
// The registered sorting groups (a group's index is its place here), the list of groups whose
// members must be re-ordered, and one record per registered group, written for the root groups
// once a frame (player-loop entry 91, after the scripts' late update, before rendering) for the
// culling results to copy. Made at run-time initialisation. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/SortingGroupRecords.h"
#include "Runtime/2D/Sorting/SortingGroup.h"

/// What the render queue reads of a root group: its place and a unit extent as the bounds, and
/// its sort key. The culling copies them through SetSortingGroupRecordsCopy while the manager lives.
using SortingGroupRecord = RenderSortingGroup;

class SortingGroupsManager
{
public:
    SortingGroupsManager();
    ~SortingGroupsManager();

    /// The manager; null before run-time initialisation and after clean-up.
    static SortingGroupsManager* Get();
    /// Makes the manager and installs the per-frame update; the clean-up undoes both.
    static void Create();
    static void Destroy();

    /// The group's index becomes the current count.
    void Register(SortingGroup& group);
    /// The last group takes the freed place (and re-orders when active); the group's index
    /// becomes none. An unregistered group is ignored.
    void Unregister(SortingGroup& group);
    /// Runs the update hook of every listed group, then writes the root groups' records.
    void Update();
    /// The records, resized to the registered count.
    void CopyRecords(dynamic_array<SortingGroupRecord>& destination) const;

    uint32_t GetGroupCount() const { return uint32_t(m_Groups.size()); }
    SortingGroup* GetGroup(uint32_t index) const { return index < m_Groups.size() ? m_Groups[index] : nullptr; }
    /// Puts the link first in the update list (unlinking it from where it was).
    void MoveToFront(SortingGroup::UpdateLink& link);
    bool IsFirstInUpdateList(const SortingGroup::UpdateLink& link) const { return m_UpdateList.next == &link; }

private:
    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupRecord> m_Records;
    SortingGroup::UpdateLink m_UpdateList;
};
