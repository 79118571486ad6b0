#pragma once
// One render job of a pipeline command (a draw command's range, a shadow split's range): its index
// and a pass context of its own, holding a reference on the command's record while the device may
// still run it. Whoever drops the job's last reference frees it (under "TempJobAlloc") and drops
// the record's; a worker thread included.
#include <atomic>
#include <cstdint>
#include <new>

#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"

/// `Record` has an atomic `references`; `ReleaseRecord` drops one of them.
template<typename Record, void (*ReleaseRecord)(Record*)>
struct PipelineRenderJob final : RenderJobContext
{
    /// A job with one reference for the device, under a copy of `context`. Main thread.
    static PipelineRenderJob* Create(Record& record, int32_t index, const GlobalShaderState& context)
    {
        void* block = AllocateMemory(sizeof(PipelineRenderJob), alignof(PipelineRenderJob), kMemTempJobAlloc, kAllocateOptionNone,
            __FILE__, __LINE__);
        PipelineRenderJob* job = new (block) PipelineRenderJob(record, index);
        job->passContext.CopyFrom(context);
        return job;
    }
    void Release() override
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        Record* owner = record;
        this->~PipelineRenderJob();
        FreeMemory(this, kMemTempJobAlloc);
        ReleaseRecord(owner);
    }

    std::atomic<int32_t> references{1};
    Record* record;
    int32_t jobIndex;
    GlobalShaderState passContext{GlobalShaderState::WorkingCopy(), kMemTempJobAlloc};

private:
    PipelineRenderJob(Record& owner, int32_t index) : record(&owner), jobIndex(index)
    {
        record->references.fetch_add(1, std::memory_order_relaxed);
    }
    ~PipelineRenderJob() override = default;
};
