#pragma once
// A forward list's draw items split into render jobs: consecutive chunks, one per job, each drawn
// with its own copy of the pass context by the loop's chunk function. One chunk runs on the
// calling thread; more go to the graphics device, which records them on job threads where it
// offers graphics jobs (and runs them one after the other after the fence otherwise). The items,
// their lights and the shadow records the chunks read live in the loop's buffers, reused by the
// next list: the call returns once the device has released every chunk's record, so nothing of
// the list is touched after it.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GfxDevice;

/// The render queues of the two forward lists: opaque [0, 2501), transparent [2501, 5000).
constexpr int32_t kForwardOpaqueRangeFirstQueue = 0;
constexpr int32_t kForwardTransparentRangeFirstQueue = 2501;
constexpr int32_t kForwardTransparentRangeEndQueue = 5000;

/// One job's share of the items: [first, end), the callback position the pre-pass found at its
/// first item and the render queue reached there.
struct ForwardChunk
{
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t callbackStart = 0;
    int32_t startQueue = 0;
};

/// How many jobs draw a list: one when the loop asks for a single job, else the device's render
/// job count (at least one).
int32_t ForwardRenderJobCount(bool singleJob, int32_t deviceJobs);
/// Items per job: max(items / jobs + 1, the device's minimum).
uint32_t ForwardItemsPerJob(uint32_t itemCount, int32_t jobCount, int32_t minItemsPerJob);
/// Consecutive chunks of `perJob` items covering the list, the last one shorter; one empty chunk
/// for an empty list. Their queue starts at `firstQueue`.
void SplitForwardChunks(uint32_t itemCount, uint32_t perJob, int32_t firstQueue, dynamic_array<ForwardChunk>& chunks);

class ForwardRenderJobBatch;

/// What a chunk's job is handed: its chunk, the pass context it draws with and whether it is the
/// list's last. A job on another thread draws with a copy of the loop's context; the one chunk of
/// a list that runs on the loop's thread with the loop's context itself, as a list drawn without
/// jobs would. Counted: the device releases it after the job ran, the caller after handing it over.
class ForwardRenderJobRecord final : public RenderJobContext
{
public:
    ForwardRenderJobRecord(ForwardRenderJobBatch& batch, GlobalShaderState& context, bool copyContext,
        const ForwardChunk& chunk, bool lastChunk);
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last reference frees the record and tells the batch. Any thread.
    void Release() override;
    GlobalShaderState& GetContext() { return *m_Context; }

    ForwardChunk m_Chunk;
    bool m_LastChunk;

private:
    ~ForwardRenderJobRecord() override;
    GlobalShaderState m_OwnContext;
    GlobalShaderState* m_Context;
    ForwardRenderJobBatch& m_Batch;
    std::atomic<int32_t> m_RefCount{1};
};

/// The records of one list's jobs still held; the caller waits until none is.
class ForwardRenderJobBatch
{
public:
    void Add() { m_Pending.fetch_add(1, std::memory_order_relaxed); }
    /// A record went. Any thread.
    void Done();
    /// Returns once every record went, running the job queue's ready jobs meanwhile.
    void Wait();

private:
    std::atomic<int32_t> m_Pending{0};
    Semaphore m_AllDone;
};

/// Draws `chunks` with `function` (called with the chunk's record and `userData`): a single chunk
/// on the calling thread with `device` (may be null) as its device, more through the device's
/// render jobs (a device is needed then). Returns once every record was released; false, drawing
/// nothing, when the records could not be made.
bool ExecuteForwardRenderJobs(GfxDevice* device, const dynamic_array<ForwardChunk>& chunks,
    GlobalShaderState& context, RenderJobFunction* function, void* userData);
