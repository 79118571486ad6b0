#pragma once
// What the deferred shading path's jobs share for one camera's call: the copy of its opaque items,
// which the sort job reorders, and the preparation job's output (the items' flags, the receiver
// bounds, the light-layer map and the items handed to the forward list). The preparation runs
// after the sort; the main thread waits for it before it reads any of this, and until then the
// jobs alone write the record and the forward list. The record is counted: the caller holds one
// reference and each scheduled job another until it has run, so a caller that leaves early (an
// event's callbacks destroyed the camera) never frees what a job still writes. It lives in
// "TempJobAlloc".
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

class DeferredFrameData
{
public:
    /// A record with one reference holding a copy of `opaque`, whose preparation appends to
    /// `forward` (which must outlive the preparation's fence).
    static DeferredFrameData* Create(const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& forward);
    DeferredFrameData(const DeferredFrameData&) = delete;
    DeferredFrameData& operator=(const DeferredFrameData&) = delete;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the record. Any thread.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    /// Schedules the sort with `sort` and, after it, the preparation with `preparation` (the
    /// copies are the jobs' own). Without a job queue both run now, on the calling thread.
    void ScheduleItemJobs(const DeferredSortState& sort, const DeferredPreparationInput& preparation);
    /// Waits for the preparation and so for the sort: afterwards the main thread reads the items,
    /// the preparation and the forward list.
    void SyncItemJobs();

    dynamic_array<RenderObjectData>& GetItems() { return m_Items; }
    const DeferredPreparedItems& GetPrepared() const { return m_Prepared; }

private:
    DeferredFrameData(const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& forward);
    ~DeferredFrameData() = default;
    static void SortJob(void* userData);
    static void PrepareJob(void* userData);

    std::atomic<int32_t> m_ReferenceCount {1};
    dynamic_array<RenderObjectData> m_Items;
    dynamic_array<RenderObjectData>* m_Forward;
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
