#pragma once
// The process-wide set of GUI elements the GUI layers draw and pick: element instance IDs in
// ascending order, and the adds and removes the elements asked for since the last GUI layer
// render, in call order. Elements enter and leave the set only when a GUI layer renders, so that a
// frame's GUI does not change halfway through. It exists from the GUI layer's class start-up to its
// clean-up; without it, joining and leaving change nothing. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class GUIElementRegistry
{
public:
    GUIElementRegistry();

    /// The registry, or null outside the GUI layer's class start-up and clean-up.
    static GUIElementRegistry* Get();
    static void Create();
    static void Destroy();

    void QueueAdd(int32_t instanceID) { m_Pending.push_back(Change {true, instanceID}); }
    void QueueRemove(int32_t instanceID) { m_Pending.push_back(Change {false, instanceID}); }
    /// The queued changes in order: an add inserts the ID once, a remove erases it.
    void ApplyPendingChanges();
    /// Ascending.
    const dynamic_array<int32_t>& GetElementIDs() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct Change
    {
        bool add;
        int32_t instanceID;
    };
    dynamic_array<int32_t> m_Elements;
    dynamic_array<Change> m_Pending;
};
