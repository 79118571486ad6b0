#include "Runtime/Rendering/RenderLoops/ForwardRenderJobs.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Freed before the list's call returns: the label is at 0 again after every frame.
constexpr MemLabelIdentifier kForwardJobLabel = kMemTempJobAlloc;
} // namespace

int32_t ForwardRenderJobCount(bool singleJob, int32_t deviceJobs)
{
    return singleJob ? 1 : std::max(deviceJobs, 1);
}

uint32_t ForwardItemsPerJob(uint32_t itemCount, int32_t jobCount, int32_t minItemsPerJob)
{
    const uint32_t share = itemCount / uint32_t(std::max(jobCount, 1)) + 1;
    return std::max(share, uint32_t(std::max(minItemsPerJob, 1)));
}

void SplitForwardChunks(uint32_t itemCount, uint32_t perJob, int32_t firstQueue, dynamic_array<ForwardChunk>& chunks)
{
    chunks.clear();
    perJob = std::max(perJob, 1u);
    uint32_t first = 0;
    do
    {
        ForwardChunk chunk;
        chunk.first = first;
        chunk.end = itemCount - first > perJob ? first + perJob : itemCount;
        chunk.startQueue = firstQueue;
        chunks.push_back(chunk);
        first = chunk.end;
    } while (first < itemCount);
}

ForwardRenderJobRecord::ForwardRenderJobRecord(ForwardRenderJobBatch& batch, GlobalShaderState& context,
    bool copyContext, const ForwardChunk& chunk, bool lastChunk)
    : m_Chunk(chunk)
    , m_LastChunk(lastChunk)
    , m_OwnContext(GlobalShaderState::WorkingCopy {})
    , m_Context(copyContext ? &m_OwnContext : &context)
    , m_Batch(batch)
{
    if (copyContext)
        m_OwnContext.CopyFrom(context);
    m_Batch.Add();
}

ForwardRenderJobRecord::~ForwardRenderJobRecord()
{
    m_Batch.Done();
}

void ForwardRenderJobRecord::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~ForwardRenderJobRecord();
    FreeMemory(this, kForwardJobLabel);
}

void ForwardRenderJobBatch::Done()
{
    if (m_Pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
        m_AllDone.Signal();
}

void ForwardRenderJobBatch::Wait()
{
    // A queue without workers runs the jobs here; with workers this thread helps until none is
    // ready and then sleeps until the last record goes.
    JobQueue* queue = GetJobQueue();
    while (m_Pending.load(std::memory_order_acquire) > 0)
    {
        if (queue != nullptr && queue->ExecuteOneJob())
            continue;
        if (m_Pending.load(std::memory_order_acquire) > 0)
        {
            m_AllDone.WaitForSignal();
            return;
        }
    }
    // The last record signalled while this thread was running jobs: take the signal back, so that
    // the semaphore is destroyed with nobody to wake.
    m_AllDone.WaitForSignal();
}

bool ExecuteForwardRenderJobs(GfxDevice* device, const dynamic_array<ForwardChunk>& chunks,
    GlobalShaderState& context, RenderJobFunction* function, void* userData)
{
    const size_t count = chunks.size();
    if (count == 0)
        return true;
    ForwardRenderJobBatch batch;
    dynamic_array<RenderJobContext*> records(kForwardJobLabel);
    records.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        void* block = AllocateMemory(sizeof(ForwardRenderJobRecord), 16, kForwardJobLabel, kAllocateOptionNone, __FILE__,
            __LINE__);
        if (block == nullptr)
            break;
        ForwardRenderJobRecord* record =
            new (block) ForwardRenderJobRecord(batch, context, count > 1, chunks[i], i + 1 == count);
        // One reference for the device's run, one for the release below.
        record->AddReference();
        records.push_back(record);
    }
    const bool complete = records.size() == count && (count == 1 || device != nullptr);
    if (!complete)
    {
        // Without every record the list is left undrawn rather than drawn in part.
        for (RenderJobContext* record : records)
            record->Release();
    }
    else if (count == 1)
    {
        records[0]->m_Device = device;
        function(records[0], userData);
        records[0]->Release();
    }
    else
        device->ExecuteRenderJobs(int32_t(count), function, records.data(), userData, nullptr);
    for (RenderJobContext* record : records)
        record->Release();
    if (!records.empty())
        batch.Wait();
    return complete;
}
