#pragma once
// One render job of a loop's sorted list: its range of entries, its own copy of the pass context
// and a reference on the list, since a device that records jobs on workers runs them after
// ExecuteRenderJobs returned. Counted: the device's run and the scheduling loop each hold one, and
// the last release frees it under "TempJobAlloc" on whatever thread that is. `List` is counted
// too (AddReference, Release). Made on the main thread with placement new in a "TempJobAlloc"
// block.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"

template <class List>
class RangeRenderJob final : public RenderJobContext
{
public:
    RangeRenderJob(List& list, const GlobalShaderState& context, uint32_t first, uint32_t count)
        : m_Context(GlobalShaderState::WorkingCopy {}), m_First(first), m_Count(count), m_List(list)
    {
        m_Context.CopyFrom(context);
        m_List.AddReference();
    }
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        this->~RangeRenderJob();
        FreeMemory(this, kMemTempJobAlloc);
    }

    GlobalShaderState m_Context;
    uint32_t m_First;
    uint32_t m_Count;

private:
    ~RangeRenderJob() override { m_List.Release(); }
    List& m_List;
    std::atomic<int32_t> m_RefCount {1};
};
