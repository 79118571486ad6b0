/*
 * Carries out submission work either directly in the caller or from a stream of task records. In
 * mode 0 the public methods act at once; in modes 1 and 2 they append a record, and ProcessTasks
 * replays the records in the order written. Mode 2 has a submission thread do that from Start
 * until the quit task, while in mode 1 the caller does it inside WaitUntilIdle. Both routes end in
 * the same private steps, with DoSubmit gathering the pending barriers, secondaries and command
 * buffers into one vkQueueSubmit.
 */
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <new>
#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/RefCountedObject.h"

namespace
{
constexpr const char* kExecutorUnit = "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor";

template<typename T>
T* NewExecutorObject(MemLabelIdentifier label)
{
    // Placement new needs storage aligned for T, so the 16-byte minimum is raised for types that
    // ask for more.
    void* memory = AllocateMemoryForLabel(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), label, __FILE__, __LINE__);
    return new (memory) T();
}

template<typename T>
void DeleteExecutorObject(T* object, MemLabelIdentifier label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, label);
}

// A record is a uint32_t task kind followed by its fields, with no description of their layout.
// ProcessTasks must therefore read the same types in the same order as the writer used; a change
// on one side has to be made on the other.
template<typename T>
void WriteField(BlockingRingBuffer& stream, const T& value)
{
    *static_cast<T*>(stream.GetWriteDataPointer(sizeof(T), alignof(T))) = value;
}

template<typename T>
T ReadField(BlockingRingBuffer& stream)
{
    // Returns a copy, so the value stays usable after ReleaseReadData gives the record's space
    // back.
    return *static_cast<const T*>(stream.GetReadDataPointer(sizeof(T), alignof(T)));
}
} // namespace

VKTaskExecutor::VKTaskExecutor(VKContext& context, int32_t mode, VKMappedRangeFlusher& flushList)
    : m_Context(context), m_Mode(mode), m_FlushList(flushList)
{
    // Mode 0 has no stream, which is why the public methods test for it before they write
    // anything.
    if (m_Mode == 1 || m_Mode == 2)
    {
        void* memory = AllocateMemoryForLabel(sizeof(BlockingRingBuffer), 64, kMemUtility, __FILE__, __LINE__);
        m_Stream = new (memory) BlockingRingBuffer(BlockingRingBuffer::kModeBlockingRing, kTaskStreamSize, kMemUtility);
    }
    if (m_Mode == 2)
    {
        // The thread object is only prepared here; nothing reads the stream on it until Start.
        m_Thread = NewExecutorObject<Thread>(kMemGfxDevice);
        m_Thread->SetName("Vulkan Submission Thread");
        m_IdleSemaphore = NewExecutorObject<Semaphore>(kMemGfxDevice);
    }
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    vkCreateSemaphore(m_Context.device, &info, nullptr, &m_PresentSemaphore);
}

VKTaskExecutor::~VKTaskExecutor()
{
    if (m_Mode == 2)
    {
        // The thread ends only at its quit task, never at the thread's quit flag.
        Stop();
        m_Thread->WaitForExit(true);
        // The submission thread signals this semaphore at a sync point, so it may go only after
        // that thread has ended.
        DeleteExecutorObject(m_IdleSemaphore, kMemGfxDevice);
        DeleteExecutorObject(m_Thread, kMemGfxDevice);
    }
    if (m_Stream != nullptr)
    {
        m_Stream->~BlockingRingBuffer();
        FreeMemory(m_Stream, kMemUtility);
    }
    vkDestroySemaphore(m_Context.device, m_PresentSemaphore, nullptr);
}

void VKTaskExecutor::Start()
{
    // Does nothing in the other modes, where the caller runs the tasks itself.
    if (m_Mode == 2)
        m_Thread->Run(&SubmissionThreadMain, this, 0, -1);
}

void* VKTaskExecutor::SubmissionThreadMain(void* executor)
{
    // The system keeps 15 characters of a thread's name: tools listing the process's threads
    // show "Vulkan Submissi".
    VKTaskExecutor* self = static_cast<VKTaskExecutor*>(executor);
    char systemName[16] = {};
    // strncpy does not terminate a name it cuts, so the copy stops one byte short and the zero
    // from the initialiser stays at the end. pthread_setname_np refuses a longer name instead of
    // shortening it.
    std::strncpy(systemName, self->m_Thread->GetName(), sizeof(systemName) - 1);
    pthread_setname_np(pthread_self(), systemName);
    self->ProcessTasks(false);
    return nullptr;
}

void VKTaskExecutor::WriteSimpleTask(TaskKind kind)
{
    WriteField<uint32_t>(*m_Stream, kind);
    m_Stream->SubmitData();
}

// Makes the work that follows wait for a CPU-side semaphore. Mode 0 blocks the caller here; with a
// stream the block happens when the record is replayed, so the semaphore has to live until then.
void VKTaskExecutor::WaitOnSemaphore(Semaphore* semaphore)
{
    if (m_Mode == 0)
    {
        semaphore->WaitForSignal();
        return;
    }
    WriteField<uint32_t>(*m_Stream, kTaskWaitForSemaphore);
    WriteField<Semaphore*>(*m_Stream, semaphore);
    m_Stream->SubmitData();
}

// Sets the semaphore that the next DoSubmit waits on. Going through the stream keeps it in order
// with the submissions around it: a direct write to the members could attach it to an earlier
// submission that is not replayed yet.
void VKTaskExecutor::SetAcquiredImage(int32_t imageIndex, VkSemaphore semaphore)
{
    if (m_Mode == 0)
    {
        m_AcquiredImageIndex = imageIndex;
        m_WaitSemaphore = semaphore;
        return;
    }
    WriteField<uint32_t>(*m_Stream, kTaskSetAcquiredImage);
    WriteField<int32_t>(*m_Stream, imageIndex);
    WriteField<VkSemaphore>(*m_Stream, semaphore);
    m_Stream->SubmitData();
}

void VKTaskExecutor::SetCurrentCommandBuffer(VKCommandBuffer* commandBuffer)
{
    if (m_Mode == 0)
    {
        m_CurrentCommandBuffer = commandBuffer;
        return;
    }
    WriteField<uint32_t>(*m_Stream, kTaskSetCurrentCommandBuffer);
    WriteField<VKCommandBuffer*>(*m_Stream, commandBuffer);
    m_Stream->SubmitData();
}

void VKTaskExecutor::ClearCurrentCommandBuffer()
{
    if (m_Mode == 0)
    {
        m_CurrentCommandBuffer = nullptr;
        return;
    }
    WriteSimpleTask(kTaskClearCurrentCommandBuffer);
}

void VKTaskExecutor::Submit(VkFence fence)
{
    if (m_Mode == 0)
    {
        DoSubmit(fence, VK_NULL_HANDLE);
        return;
    }
    WriteField<uint32_t>(*m_Stream, kTaskSubmit);
    WriteField<VkFence>(*m_Stream, fence);
    m_Stream->SubmitData();
}

void VKTaskExecutor::ExecuteCommandBuffers(VKCommandBuffer* const* commandBuffers, uint32_t count)
{
    if (m_Mode == 0)
    {
        ReplayCommandBuffers(commandBuffers, count);
        return;
    }
    // Each record carries at most kMaxCommandBuffersPerRecord pointers, so a record never
    // outgrows the stream and the producer never waits for room that cannot come. The replay's
    // state lives in the executor, so pieces replayed one after another record what the whole
    // batch would; only the direct-or-recorded choice is made per piece, by its first object
    // (the device passes batches of one kind).
    uint32_t done = 0;
    // The body runs at least once, so an empty batch still writes a record, with a count of 0 and
    // no pointer block. With a limit of M, a batch of 2M + 1 becomes records of M, M and 1.
    do
    {
        const uint32_t n = count - done < kMaxCommandBuffersPerRecord ? count - done : kMaxCommandBuffersPerRecord;
        WriteField<uint32_t>(*m_Stream, kTaskExecuteCommandBuffers);
        WriteField<uint32_t>(*m_Stream, n);
        if (n > 0)
        {
            // The pointers are copied into the record, so the caller's array may go after the
            // return, but the command buffers themselves must outlive the replay.
            auto* pointers = static_cast<VKCommandBuffer**>(m_Stream->GetWriteDataPointer(n * sizeof(VKCommandBuffer*), 8));
            for (uint32_t i = 0; i < n; ++i)
                pointers[i] = commandBuffers[done + i];
        }
        m_Stream->SubmitData();
        done += n;
    } while (done < count);
}

// Drops one reference after the tasks written earlier have been replayed, so those tasks can still
// use the object.
void VKTaskExecutor::ReleaseObject(RefCountedObject* object)
{
    if (m_Mode == 0)
    {
        object->Release();
        return;
    }
    WriteField<uint32_t>(*m_Stream, kTaskReleaseObject);
    WriteField<RefCountedObject*>(*m_Stream, object);
    m_Stream->SubmitData();
}

void VKTaskExecutor::SubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence)
{
    if (m_Mode == 0)
    {
        // The submission signals m_PresentSemaphore and the present callback receives the same
        // semaphore, so the submit has to come first.
        DoSubmit(fence, m_PresentSemaphore);
        Present(swapChain, imageIndex);
        return;
    }
    WriteField<uint32_t>(*m_Stream, kTaskSubmitAndPresent);
    WriteField<VKSwapChain*>(*m_Stream, swapChain);
    WriteField<int32_t>(*m_Stream, imageIndex);
    WriteField<VkFence>(*m_Stream, fence);
    m_Stream->SubmitData();
}

void VKTaskExecutor::Present(VKSwapChain* swapChain, int32_t imageIndex)
{
    // Without a callback the present step is skipped; the submission before it has still been
    // made.
    if (m_Present != nullptr)
        m_Present(swapChain, m_PresentSemaphore, imageIndex);
}

// Returns once the tasks written before the call have been replayed. That covers the calls to
// vkQueueSubmit, not the GPU's work, which is tracked by the fences.
void VKTaskExecutor::WaitUntilIdle()
{
    if (m_Mode == 2 && m_Thread->IsRunning())
    {
        // The new semaphore must be in place before the sync point is written, because the
        // submission thread reads m_IdleSemaphore as soon as it reaches that task.
        DeleteExecutorObject(m_IdleSemaphore, kMemGfxDevice);
        m_IdleSemaphore = NewExecutorObject<Semaphore>(kMemGfxDevice);
        WriteSimpleTask(kTaskSyncPoint);
        m_IdleSemaphore->WaitForSignal();
    }
    else if (m_Mode == 1 || m_Mode == 2)
    {
        // Before Start, after Stop or when the thread could not be started nobody else reads the
        // stream: the caller runs what was written, as the caller-run mode does.
        WriteSimpleTask(kTaskSyncPoint);
        // The sync point just written is what ends this call: ProcessTasks has no test for an
        // empty stream and returns only at a marker or a quit task.
        ProcessTasks(true);
    }
}

void VKTaskExecutor::Stop()
{
    if (m_Mode == 2)
    {
        if (m_Thread->IsRunning())
        {
            // The quit task goes behind the tasks already written, so these are replayed before
            // the thread ends. Once it is no longer running, a second Stop, such as the
            // destructor's, writes nothing.
            WriteSimpleTask(kTaskQuit);
            m_Thread->WaitForExit(true);
        }
    }
    else if (m_Mode == 1)
        WaitUntilIdle();
}

// Replays records until a quit task, or until a sync point when `untilSyncPoint` is set. Most
// cases copy their fields out and release the record before acting, so the stream space is free
// again while a slow step runs.
void VKTaskExecutor::ProcessTasks(bool untilSyncPoint)
{
    BlockingRingBuffer& stream = *m_Stream;
    for (;;)
    {
        const uint32_t kind = ReadField<uint32_t>(stream);
        switch (kind)
        {
            case kTaskWaitForSemaphore:
            {
                Semaphore* semaphore = ReadField<Semaphore*>(stream);
                // Released before the wait, which may be long, so that the record does not hold
                // stream space meanwhile.
                stream.ReleaseReadData();
                semaphore->WaitForSignal();
                break;
            }
            case kTaskSetAcquiredImage:
            {
                const int32_t index = ReadField<int32_t>(stream);
                const VkSemaphore semaphore = ReadField<VkSemaphore>(stream);
                stream.ReleaseReadData();
                m_AcquiredImageIndex = index;
                m_WaitSemaphore = semaphore;
                break;
            }
            case kTaskSetCurrentCommandBuffer:
                m_CurrentCommandBuffer = ReadField<VKCommandBuffer*>(stream);
                stream.ReleaseReadData();
                break;
            case kTaskClearCurrentCommandBuffer:
                stream.ReleaseReadData();
                m_CurrentCommandBuffer = nullptr;
                break;
            case kTaskSubmit:
            {
                const VkFence fence = ReadField<VkFence>(stream);
                stream.ReleaseReadData();
                DoSubmit(fence, VK_NULL_HANDLE);
                break;
            }
            case kTaskExecuteCommandBuffers:
            {
                const uint32_t count = ReadField<uint32_t>(stream);
                // A count of 0 was written without a pointer block, so reading one here would run
                // into the next record.
                VKCommandBuffer* const* pointers = count > 0
                    ? static_cast<VKCommandBuffer* const*>(stream.GetReadDataPointer(count * sizeof(VKCommandBuffer*), 8))
                    : nullptr;
                // Here the release comes after the work, because `pointers` refers to memory
                // inside the stream that the producer could otherwise overwrite during the replay.
                ReplayCommandBuffers(pointers, count);
                stream.ReleaseReadData();
                break;
            }
            case kTaskReleaseObject:
            {
                RefCountedObject* object = ReadField<RefCountedObject*>(stream);
                stream.ReleaseReadData();
                object->Release();
                break;
            }
            case kTaskSubmitAndPresent:
            {
                VKSwapChain* swapChain = ReadField<VKSwapChain*>(stream);
                const int32_t index = ReadField<int32_t>(stream);
                const VkFence fence = ReadField<VkFence>(stream);
                stream.ReleaseReadData();
                DoSubmit(fence, m_PresentSemaphore);
                Present(swapChain, index);
                break;
            }
            case kTaskSyncPoint:
                stream.ReleaseReadData();
                // With `untilSyncPoint` the waiting caller is the one running this loop, so
                // returning is enough; on the submission thread the waiter must be signalled and
                // the loop goes on.
                if (untilSyncPoint)
                    return;
                m_IdleSemaphore->Signal();
                break;
            case kTaskQuit:
            // An unknown kind ends the loop as quit does: the length of its fields is not known,
            // so the next record could not be found.
            default:
                stream.ReleaseReadData();
                return;
        }
    }
}

// Begins the current command buffer as a primary on first need. A null Vulkan handle marks one
// that is not begun, and DoSubmit leaves such a buffer out, so a buffer that receives no commands
// is not submitted.
void VKTaskExecutor::BeginCurrentIfNeeded()
{
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer->GetCommandBuffer() == VK_NULL_HANDLE)
        m_CurrentCommandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
}

void VKTaskExecutor::FlushBarriers(VkCommandBuffer commandBuffer)
{
    // Each batch gets a call of its own, which keeps its stage masks apart from those of the
    // others; merging them would widen the dependencies.
    for (const VKPendingBarrierBatch& batch : m_PendingBarriers)
        vkCmdPipelineBarrier(commandBuffer, batch.srcStageMask, batch.dstStageMask, 0, 0, nullptr, batch.bufferBarrierCount,
            batch.bufferBarriers, batch.imageBarrierCount, batch.imageBarriers);
    m_PendingBarriers.clear();
}

void VKTaskExecutor::FlushSecondaryCommandBuffers(VkCommandBuffer commandBuffer)
{
    // vkCmdExecuteCommands requires a count above zero.
    if (m_PendingSecondaries.empty())
        return;
    vkCmdExecuteCommands(commandBuffer, static_cast<uint32_t>(m_PendingSecondaries.size()), m_PendingSecondaries.data());
    m_PendingSecondaries.clear();
}

// Closes the current command buffer and submits the gathered list. `fence` is signalled when the
// work completes; `signalSemaphore` may be null, as it is for a submission that is not presented.
void VKTaskExecutor::DoSubmit(VkFence fence, VkSemaphore signalSemaphore)
{
    if ((!m_PendingSecondaries.empty() || !m_PendingBarriers.empty()) && m_CurrentCommandBuffer != nullptr)
    {
        BeginCurrentIfNeeded();
        // Barriers are recorded ahead of the secondaries, so that they take effect before the
        // commands in them. Without a current command buffer both lists stay pending.
        FlushBarriers(m_CurrentCommandBuffer->GetCommandBuffer());
        FlushSecondaryCommandBuffers(m_CurrentCommandBuffer->GetCommandBuffer());
    }
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer->GetCommandBuffer() != VK_NULL_HANDLE)
        m_SubmitList.push_back(m_CurrentCommandBuffer->End());
    // Flushing mapped memory has to precede vkQueueSubmit, which makes host writes flushed by then
    // visible to the submitted work.
    m_FlushList.Flush();

    // Only colour output waits for the acquired image; earlier stages, such as vertex work, may
    // start before it is available.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    if (m_WaitSemaphore != VK_NULL_HANDLE)
    {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &m_WaitSemaphore;
        submit.pWaitDstStageMask = &waitStage;
    }
    // An empty list is still submitted: vkQueueSubmit accepts zero command buffers and signals the
    // fence and the semaphore all the same.
    submit.commandBufferCount = static_cast<uint32_t>(m_SubmitList.size());
    submit.pCommandBuffers = m_SubmitList.empty() ? nullptr : m_SubmitList.data();
    if (signalSemaphore != VK_NULL_HANDLE)
    {
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &signalSemaphore;
    }
    const VkResult result = vkQueueSubmit(m_Context.graphicsQueue, 1, &submit, fence);
    if (result != VK_SUCCESS)
        ReportVkError(result, kExecutorUnit, kSubmitCallSite);
    // A binary semaphore's signal is used up by one wait, so the next submission must not wait on
    // it again unless SetAcquiredImage supplies one. The resets also run when the submission
    // failed.
    m_WaitSemaphore = VK_NULL_HANDLE;
    m_SubmitList.clear();
    m_LastFramebuffer = VK_NULL_HANDLE;
}
