/*
 * Keeps a canvas's entry array and the handles that point into it in step. Adding appends to both
 * arrays and stores the two indices in the handle. Removing erases nothing, so the indices held by
 * other handles stay right and the dead record lingers until the list is cleared. A counted
 * geometry reference is given back once, by removal or by clearing, because both null the pointer
 * afterwards.
 */
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

#include <cmath>

#include "Runtime/Core/Jobs/JobFence.h"

void CanvasRenderEntryHandle::Reset()
{
    m_List = nullptr;
    m_EntryIndex = -1;
    m_HandleIndex = -1;
    m_AbsoluteDepth = -1;
}

void CanvasRenderEntry::SetCanvasBounds(const MinMaxAABB& bounds)
{
    m_CanvasBounds = bounds;
    // With the maxima negated, one comparison covers both ends. For x ranges 0 to 10 (A) and 5 to
    // 20 (B), 0 < 20 and -10 < -5 both hold, so they overlap; if B began at 12, -10 < -12 would
    // fail.
    m_SortingRectA = Vector4f(bounds.m_Min.x, bounds.m_Min.y, -bounds.m_Max.x, -bounds.m_Max.y);
    m_SortingRectB = Vector4f(bounds.m_Max.x, bounds.m_Max.y, -bounds.m_Min.x, -bounds.m_Min.y);
    m_Coplanar = std::fabs(bounds.m_Min.z) <= kCanvasCoplanarEpsilon && std::fabs(bounds.m_Max.z) <= kCanvasCoplanarEpsilon;
}

CanvasRenderEntryList::CanvasRenderEntryList(MemLabelIdentifier label) : m_Handles(label), m_Entries(label)
{
}

CanvasRenderEntryList::~CanvasRenderEntryList()
{
    JobFence none;
    DestroyEntries(none);
}

void CanvasRenderEntryList::AddEntry(CanvasRenderEntryHandle& handle)
{
    if (handle.HasEntry())
        RemoveCanvasRenderEntry(handle);
    handle.m_List = this;
    handle.m_EntryIndex = int32_t(m_Entries.size());
    handle.m_HandleIndex = int32_t(m_Handles.size());
    m_Entries.push_back(CanvasRenderEntry());
    m_Handles.push_back(&handle);
    m_Flags |= kGeometryChanged | kOrderChanged;
}

CanvasRenderEntry* CanvasRenderEntryList::GetEntry(const CanvasRenderEntryHandle& handle)
{
    if (handle.m_List != this || handle.m_EntryIndex < 0 || size_t(handle.m_EntryIndex) >= m_Entries.size())
        return nullptr;
    return &m_Entries[size_t(handle.m_EntryIndex)];
}

void RemoveCanvasRenderEntry(CanvasRenderEntryHandle& handle)
{
    CanvasRenderEntryList* list = handle.m_List;
    if (list == nullptr)
        return;
    if (CanvasRenderEntry* entry = list->GetEntry(handle))
    {
        if (entry->m_SharedGeometry != nullptr && !entry->m_NestedCanvas)
            entry->m_SharedGeometry->Release();
        entry->m_SharedGeometry = nullptr;
    }
    if (handle.m_HandleIndex >= 0 && size_t(handle.m_HandleIndex) < list->m_Handles.size())
        list->m_Handles[size_t(handle.m_HandleIndex)] = nullptr;
    handle.Reset();
    list->m_Flags |= CanvasRenderEntryList::kGeometryChanged | CanvasRenderEntryList::kOrderChanged;
}

void CanvasRenderEntryList::ClearEntries(JobFence& fence)
{
    // Jobs may still be reading the entries, so the wait comes before any handle is reset or
    // geometry released.
    if (!fence.IsEmpty())
        SyncFence(fence);
    for (CanvasRenderEntryHandle* handle : m_Handles)
    {
        if (handle != nullptr && handle->m_List == this)
            handle->Reset();
    }
    m_Handles.clear();
    for (CanvasRenderEntry& entry : m_Entries)
    {
        if (entry.m_SharedGeometry != nullptr && !entry.m_NestedCanvas)
            entry.m_SharedGeometry->Release();
        entry.m_SharedGeometry = nullptr;
    }
    m_Entries.clear();
    m_VertexTotal = 0;
    m_IndexTotal = 0;
    m_Flags = 0;
}

void CanvasRenderEntryList::DestroyEntries(JobFence& fence)
{
    ClearEntries(fence);
    m_Handles.shrink_to_fit();
    m_Entries.shrink_to_fit();
}
