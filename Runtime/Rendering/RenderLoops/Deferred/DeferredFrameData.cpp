/*
 * Carries one set of opaque items through two chained jobs, sorting and then G-buffer preparation,
 * under an atomic reference count. ScheduleItemJobs stores the inputs and starts both;
 * SyncItemJobs waits for them and appends the handed-back items to the forward list. Whoever drops
 * the last reference frees the block.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredFrameData.h"

#include <new>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

DeferredFrameData::DeferredFrameData(const dynamic_array<RenderObjectData>& opaque)
    : m_Items(opaque, kMemTempJobAlloc), m_HandedBack(kMemTempJobAlloc), m_Prepared(kMemTempJobAlloc)
{
}

DeferredFrameData* DeferredFrameData::Create(const dynamic_array<RenderObjectData>& opaque)
{
    void* block = AllocateMemory(sizeof(DeferredFrameData), alignof(DeferredFrameData), kMemTempJobAlloc);
    return block != nullptr ? new (block) DeferredFrameData(opaque) : nullptr;
}

void DeferredFrameData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder;
    // acquire-release ordering makes the other holders' writes visible before destruction.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~DeferredFrameData();
    FreeMemory(this, kMemTempJobAlloc);
}

void DeferredFrameData::SortJob(void* userData)
{
    auto* frame = static_cast<DeferredFrameData*>(userData);
    SortDeferredRenderItems(frame->m_Items.data(), frame->m_Items.size(), frame->m_Sort);
    frame->Release();
}

void DeferredFrameData::PrepareJob(void* userData)
{
    auto* frame = static_cast<DeferredFrameData*>(userData);
    PrepareGBufferItems(frame->m_Preparation, frame->m_Items.data(), frame->m_Items.size(), frame->m_HandedBack, frame->m_Prepared);
    frame->Release();
}

void DeferredFrameData::ScheduleItemJobs(const DeferredSortState& sort, const DeferredPreparationInput& preparation)
{
    // Both inputs must be in place before the first ScheduleJob, since a job may start at once.
    m_Sort = sort;
    m_Preparation = preparation;
    // Each job's reference is dropped by the job itself, once it has written what it writes.
    AddReference();
    ScheduleJob(m_SortFence, &SortJob, this);
    AddReference();
    // Preparation reads the item array that SortJob reorders, hence the dependency.
    ScheduleJobDepends(m_PrepareFence, &PrepareJob, this, m_SortFence);
}

void DeferredFrameData::SyncItemJobs(dynamic_array<RenderObjectData>& forward)
{
    SyncFence(m_PrepareFence);
    SyncFence(m_SortFence);
    forward.reserve(forward.size() + m_HandedBack.size());
    for (const RenderObjectData& item : m_HandedBack)
        forward.push_back(item);
    // Emptied so that a repeated call does not append the same items twice.
    m_HandedBack.clear();
}
