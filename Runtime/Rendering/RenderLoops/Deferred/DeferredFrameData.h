#pragma once
// What the deferred shading path's jobs share for one camera's call: the copy of its opaque items,
// which the sort job reorders, and the preparation job's output (the items' flags, the receiver
// bounds, the light-layer map and the items handed back to the forward loop). The preparation runs
// after the sort; the main thread waits for it before it reads any of this, and until then the
// jobs alone write the record. The handed-back items are collected in the record's own list and
// appended to the caller's by the wait, on the caller's thread: the caller's list may live in the
// calling thread's temporary memory, which a job must not grow. The record is counted: the caller
// holds one reference, each scheduled job another until it has run, and the G-buffer's render jobs
// theirs, so a caller that leaves early (an event's callbacks destroyed the camera) never frees
// what a job still reads or writes. It lives in "TempJobAlloc".
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

class DeferredFrameData
{
public:
    /// A record with one reference holding a copy of `opaque`.
    static DeferredFrameData* Create(const dynamic_array<RenderObjectData>& opaque);
    DeferredFrameData(const DeferredFrameData&) = delete;
    DeferredFrameData& operator=(const DeferredFrameData&) = delete;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the record. Any thread.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    /// Schedules the sort with `sort` and, after it, the preparation with `preparation` (the
    /// copies are the jobs' own). Without a job queue both run now, on the calling thread.
    void ScheduleItemJobs(const DeferredSortState& sort, const DeferredPreparationInput& preparation);
    /// Waits for the preparation and so for the sort, then appends the items it handed back to
    /// `forward` in order: afterwards the calling thread reads the items and the preparation.
    void SyncItemJobs(dynamic_array<RenderObjectData>& forward);

    dynamic_array<RenderObjectData>& GetItems() { return m_Items; }
    const DeferredPreparedItems& GetPrepared() const { return m_Prepared; }

private:
    explicit DeferredFrameData(const dynamic_array<RenderObjectData>& opaque);
    ~DeferredFrameData() = default;
    static void SortJob(void* userData);
    static void PrepareJob(void* userData);

    std::atomic<int32_t> m_ReferenceCount {1};
    dynamic_array<RenderObjectData> m_Items;
    dynamic_array<RenderObjectData> m_HandedBack;
    DeferredSortState m_Sort;
    DeferredPreparationInput m_Preparation;
    DeferredPreparedItems m_Prepared;
    JobFence m_SortFence;
    JobFence m_PrepareFence;
};

/// Releases the record it holds when it goes out of scope.
class DeferredFrameDataReference
{
public:
    explicit DeferredFrameDataReference(DeferredFrameData* frame) : m_Frame(frame) {}
    ~DeferredFrameDataReference()
    {
        if (m_Frame != nullptr)
            m_Frame->Release();
    }
    DeferredFrameDataReference(const DeferredFrameDataReference&) = delete;
    DeferredFrameDataReference& operator=(const DeferredFrameDataReference&) = delete;
    DeferredFrameData* operator->() const { return m_Frame; }
    DeferredFrameData& operator*() const { return *m_Frame; }

private:
    DeferredFrameData* m_Frame;
};
