#pragma once
// The only path by which finished command buffers reach the graphics queue. The driving thread
// hands it small tasks (make this the current command buffer, wait for these jobs, replay their
// command buffers, submit with this fence, submit and present) and they run in order:
// - mode 0: at once, on the calling thread;
// - mode 1: written to the task stream and run by the caller in WaitUntilIdle and Stop;
// - mode 2: written to the task stream and run by the "Vulkan Submission Thread".
// One producer (the driving thread) and one consumer share only the 64 KiB task stream; every
// other field belongs to the consumer while tasks are pending.
//
//     VKTaskExecutor executor(context, 2, flusher);
//     executor.Start();
//     executor.SetCurrentCommandBuffer(&primary);
//     executor.ExecuteCommandBuffers(jobs, count);
//     executor.Submit(VK_NULL_HANDLE);
//     executor.WaitUntilIdle();
//     executor.Stop();
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class BlockingRingBuffer;
class RefCountedObject;
class Semaphore;
class Thread;
class VKCommandBuffer;
class VKMappedRangeFlusher;
class VKSwapChain;
struct VKContext;

/// One pipeline barrier collected during replay; the barriers stay in the recorded stream.
struct VKPendingBarrierBatch
{
    uint32_t srcStageMask = 0;
    uint32_t dstStageMask = 0;
    uint32_t bufferBarrierCount = 0;
    const VkBufferMemoryBarrier* bufferBarriers = nullptr;
    uint32_t imageBarrierCount = 0;
    const VkImageMemoryBarrier* imageBarriers = nullptr;
};

class VKTaskExecutor
{
public:
    enum TaskKind : uint32_t
    {
        kTaskWaitForSemaphore = 0,
        kTaskSetAcquiredImage = 1,
        kTaskSetCurrentCommandBuffer = 2,
        kTaskClearCurrentCommandBuffer = 3,
        kTaskSubmit = 4,
        kTaskExecuteCommandBuffers = 5,
        kTaskReleaseObject = 6,
        kTaskSubmitAndPresent = 7,
        kTaskSyncPoint = 10,
        kTaskQuit = 11,
    };
    static constexpr uint32_t kTaskStreamSize = 65536;
    /// Command buffers per execute record; larger batches are split into several records so that
    /// one never outgrows the stream.
    static constexpr uint32_t kMaxCommandBuffersPerRecord = 2048;
    /// Line of the submit's error report.
    static constexpr int kSubmitCallSite = 775;

    /// Presents an image of a swap chain, waiting on a semaphore; installed by the swap chain's owner.
    using PresentFunction = void (*)(VKSwapChain* swapChain, VkSemaphore waitSemaphore, int32_t imageIndex);

    VKTaskExecutor(VKContext& context, int32_t mode, VKMappedRangeFlusher& flushList);
    ~VKTaskExecutor();
    VKTaskExecutor(const VKTaskExecutor&) = delete;
    VKTaskExecutor& operator=(const VKTaskExecutor&) = delete;

    void Start();
    void WaitOnSemaphore(Semaphore* semaphore);
    void SetAcquiredImage(int32_t imageIndex, VkSemaphore semaphore);
    void SetCurrentCommandBuffer(VKCommandBuffer* commandBuffer);
    void ClearCurrentCommandBuffer();
    void Submit(VkFence fence);
    /// Queued, the objects must stay alive and unchanged until the task has run.
    void ExecuteCommandBuffers(VKCommandBuffer* const* commandBuffers, uint32_t count);
    void ReleaseObject(RefCountedObject* object);
    void SubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence);
    void WaitUntilIdle();
    void Stop();
    Thread* GetSubmissionThread() const { return m_Thread; }
    void SetPresentFunction(PresentFunction present) { m_Present = present; }

    /// Replays recorded command buffers into the current one (or, for mode-0 objects, collects
    /// their finished command buffers for the next submit). Consumer side.
    void ReplayCommandBuffers(VKCommandBuffer* const* commandBuffers, uint32_t count);

    int32_t GetMode() const { return m_Mode; }
    /// Consumer-side state, for tests once the executor is idle.
    int32_t GetAcquiredImageIndex() const { return m_AcquiredImageIndex; }
    VkSemaphore GetPresentSemaphore() const { return m_PresentSemaphore; }
    VKCommandBuffer* GetCurrentCommandBuffer() const { return m_CurrentCommandBuffer; }
    VkFramebuffer GetLastFramebuffer() const { return m_LastFramebuffer; }
    size_t GetPendingBarrierCount() const { return m_PendingBarriers.size(); }

private:
    static void* SubmissionThreadMain(void* executor);
    /// Runs tasks until the quit task, or until the next sync point with `untilSyncPoint`.
    void ProcessTasks(bool untilSyncPoint);
    void DoSubmit(VkFence fence, VkSemaphore signalSemaphore);
    void FlushSecondaryCommandBuffers(VkCommandBuffer commandBuffer);
    void FlushBarriers(VkCommandBuffer commandBuffer);
    void BeginPendingRenderPass(VkCommandBuffer commandBuffer);
    void ReplayRecorded(const VKCommandBuffer& object, VkCommandBuffer target);
    void BeginCurrentIfNeeded();
    void WriteSimpleTask(TaskKind kind);
    void Present(VKSwapChain* swapChain, int32_t imageIndex);

    VKContext& m_Context;
    int32_t m_Mode;
    VKMappedRangeFlusher& m_FlushList;
    BlockingRingBuffer* m_Stream = nullptr;
    Thread* m_Thread = nullptr;
    Semaphore* m_IdleSemaphore = nullptr;
    int32_t m_AcquiredImageIndex = -1;
    VkSemaphore m_WaitSemaphore = VK_NULL_HANDLE;
    VKCommandBuffer* m_CurrentCommandBuffer = nullptr;
    VkSemaphore m_PresentSemaphore = VK_NULL_HANDLE;
    dynamic_array<VkCommandBuffer> m_SubmitList{kMemGfxDevice};
    dynamic_array<VkCommandBuffer> m_PendingSecondaries{kMemGfxDevice};
    dynamic_array<VKPendingBarrierBatch> m_PendingBarriers{kMemGfxDevice};
    /// The deferred render-pass begin: a copy of the recorded one, its clear values still in the stream.
    VkRenderPassBeginInfo m_PendingRenderPass = {};
    bool m_HasPendingRenderPass = false;
    VkFramebuffer m_LastFramebuffer = VK_NULL_HANDLE;
    PresentFunction m_Present = nullptr;
};
