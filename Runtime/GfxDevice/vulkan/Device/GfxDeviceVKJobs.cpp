#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVKJobs.h"

#include <new>
#include <thread>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
template <typename T>
T* NewJobRecord()
{
    void* memory = AllocateMemory(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), kMemTempJobAlloc, kAllocateOptionNone,
        __FILE__, __LINE__);
    return new (memory) T();
}

template <typename T>
void DeleteJobRecord(T* record)
{
    record->~T();
    FreeMemory(record, kMemTempJobAlloc);
}

bool IsCommandBufferBegun(const VKCommandBuffer* commandBuffer)
{
    return commandBuffer != nullptr && commandBuffer->GetMode() != kVKCommandBufferIdle;
}

GfxDeviceVK* TakeJobDevice(VulkanCoreDevice& core)
{
    // The pool holds one device more than the job system runs jobs at once, so a device is always
    // there; yielding only covers the moment another job takes one back.
    AtomicNode* node = core.GetJobDevicePool()->Pop();
    while (node == nullptr)
    {
        std::this_thread::yield();
        node = core.GetJobDevicePool()->Pop();
    }
    GfxDeviceVK* device = static_cast<GfxDeviceVK*>(node->m_Data[0]);
    core.GetFreeJobDeviceNodes()->Push(node);
    return device;
}

void ReturnJobDevice(VulkanCoreDevice& core, GfxDeviceVK& device)
{
    AtomicNode* node = core.GetFreeJobDeviceNodes()->Pop();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode), 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__));
    node->m_Data[0] = &device;
    core.GetJobDevicePool()->Push(node);
}
} // namespace

JobCompletionSemaphore* CreateJobCompletionSemaphore()
{
    void* memory = AllocateMemory(sizeof(JobCompletionSemaphore), 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) JobCompletionSemaphore();
}

void DestroyJobCompletionSemaphore(JobCompletionSemaphore* semaphore)
{
    if (semaphore == nullptr)
        return;
    semaphore->~JobCompletionSemaphore();
    FreeMemory(semaphore, kMemGfxDevice);
}

void ResetJobCompletionSemaphore(JobCompletionSemaphore& semaphore, int32_t jobs)
{
    // A semaphore of an earlier batch may hold a post nobody took: it starts from 0 again.
    semaphore.semaphore.~Semaphore();
    new (&semaphore.semaphore) Semaphore(0);
    semaphore.remaining.store(jobs, std::memory_order_release);
}

void GraphicsJobCallback(void* userData)
{
    GraphicsJobRecord* record = static_cast<GraphicsJobRecord*>(userData);
    JobContextBlock& block = *record->block;
    VulkanCoreDevice& core = *block.core;

    GfxDevice* previous = GetGfxDevice();
    GfxDeviceVK& device = *TakeJobDevice(core);
    record->context->m_Device = &device;
    device.SetAsThreadDevice();
    device.InvalidateState();

    device.SetUploadCommandBuffer(block.uploadCommandBuffer);
    device.SetImageIndex(block.imageIndex);
    device.SetFenceValue(block.fenceValue);
    device.RestoreDeviceState(block.deviceState);
    VKRenderStateBlock& renderState = device.GetRenderState();
    CopyRenderStateBlock(renderState, block.viewport, block.scissor, renderState.GetConstantBuffers(), block.drawState,
        block.descriptors);
    device.CopySharedReferences(core);

    device.GetAppliedDrawState().ResetSentState();
    device.SetCurrentCommandBuffer(block.commandBuffer, kVKRecordingNone);
    if (RenderPassSwitcher* switcher = device.GetRenderPassSwitcher())
        switcher->Restore(block.passState, *block.commandBuffer, block.subpass);
    // A snapshot taken inside the pass begins the secondary inside it: the job draws at once.
    device.SetCurrentCommandBuffer(block.commandBuffer,
        IsCommandBufferBegun(block.commandBuffer) ? kVKRecordingInsidePass : kVKRecordingNone);

    device.BeginFrame();
    record->function(record->context, record->userData);
    device.EndFrame();

    // Ended here, so that the submission thread finds the buffer complete once the batch's
    // semaphore is posted; a job that recorded nothing hands over an empty buffer in its place.
    VKCommandBuffer* commandBuffer = device.GetCurrentCommandBuffer();
    if (commandBuffer != block.commandBuffer && IsCommandBufferBegun(commandBuffer))
        commandBuffer->End();
    if (IsCommandBufferBegun(block.commandBuffer))
        block.commandBuffer->End();
    device.SetCurrentCommandBuffer(nullptr, kVKRecordingNone);
    device.SetUploadCommandBuffer(nullptr);

    // The job that takes the count from 1 (or below) is the batch's last.
    JobCompletionSemaphore* completion = block.completion;
    if (completion->remaining.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        completion->semaphore.Signal();

    SetThreadGfxDevice(previous);
    ReturnJobDevice(core, device);

    record->context->m_Device = nullptr;
    record->context->Release();
    DeleteJobRecord(record->block);
    DeleteJobRecord(record);
}

void VulkanCoreDevice::ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction, RenderJobContext** contexts,
    void* userData, JobFence* fence)
{
    // No item would ever post the batch's semaphore, and the executor would wait for it for ever.
    if (count <= 0 || contexts == nullptr || jobFunction == nullptr)
        return;
    if (!m_GraphicsJobs || m_JobDevicePool == nullptr || m_Executor == nullptr)
    {
        GfxDevice::ExecuteRenderJobs(count, jobFunction, contexts, userData, fence);
        return;
    }

    JobBatchDispatcher dispatcher(kJobScheduleDefault, JobBatchDispatcher::kNeverKick);
    const JobFence dependency = fence != nullptr ? *fence : JobFence();

    // The core's work so far runs first: its pass begun if it waits, its command buffer ended.
    dynamic_array<VKCommandBuffer*> submission(kMemTempAlloc);
    if (m_RenderPassSwitcher != nullptr && m_RenderPassSwitcher->IsPending())
    {
        // A recorder still inside the previous pass is handed back as it is: the waiting pass
        // is begun on it, as a draw begins it, or the jobs would inherit a pass the core never
        // entered and the core's buffer would run inside theirs.
        VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingInsidePass);
        if (recorder != nullptr && m_RenderPassSwitcher->IsPending())
            m_RenderPassSwitcher->Begin(*recorder);
    }
    if (m_CurrentCommandBuffer != nullptr)
    {
        if (IsCommandBufferBegun(m_CurrentCommandBuffer) && m_CurrentCommandBuffer->GetMode() != kVKCommandBufferPrimary)
            m_CurrentCommandBuffer->End();
        submission.push_back(m_CurrentCommandBuffer);
    }
    m_CurrentCommandBuffer = nullptr;
    m_RecordingMode = kVKRecordingNone;
    RenderPassSwitcherSnapshot passState;
    if (m_RenderPassSwitcher != nullptr)
        m_RenderPassSwitcher->Save(passState);
    const int32_t subpass = m_RenderPassSwitcher != nullptr ? m_RenderPassSwitcher->GetSubpassIndex() : 0;

    JobCompletionSemaphore* completion = TakeJobCompletionSemaphore();
    if (completion == nullptr)
        completion = CreateJobCompletionSemaphore();
    ResetJobCompletionSemaphore(*completion, count);

    const bool separateMemory = GetVulkanCapabilities().hasSeparateDeviceMemory;
    dynamic_array<GraphicsJobRecord*> unscheduled(kMemTempAlloc);
    for (int32_t index = 0; index < count; ++index)
    {
        GraphicsJobRecord* record = NewJobRecord<GraphicsJobRecord>();
        record->function = jobFunction;
        record->context = contexts[index];
        record->userData = userData;
        contexts[index]->m_Device = nullptr;

        JobContextBlock* block = NewJobRecord<JobContextBlock>();
        record->block = block;
        block->passState = passState;
        block->commandBuffer = GetSecondaryCommandBuffer();
        block->uploadCommandBuffer = separateMemory ? GetUploadCommandBuffer() : nullptr;
        block->core = this;
        block->completion = completion;
        block->fenceValue = m_FenceValue;
        block->imageIndex = m_ImageIndex;
        block->subpass = subpass;
        if (m_RenderState != nullptr)
        {
            block->viewport = m_RenderState->GetViewport();
            block->scissor = m_RenderState->GetScissor();
            block->drawState = m_RenderState->GetDrawState();
            block->descriptors = m_RenderState->GetDescriptorState();
        }
        SaveDeviceState(block->deviceState);
        submission.push_back(block->commandBuffer);

        JobFence* jobFence = AddRenderJobFence();
        if (jobFence != nullptr)
            dispatcher.ScheduleJob(*jobFence, &GraphicsJobCallback, record, dependency);
        else
            unscheduled.push_back(record);
    }
    // Without room for a fence nothing could wait for the job: it records on this thread, still in
    // its own place in the submission list.
    if (!unscheduled.empty() && fence != nullptr)
        SyncFenceNoClear(*fence);
    for (GraphicsJobRecord* record : unscheduled)
        GraphicsJobCallback(record);
    // Kicked before the executor is told to wait: an executor of mode 0 waits on this thread.
    dispatcher.KickJobs();

    m_Executor->WaitOnSemaphore(&completion->semaphore);
    m_Executor->ExecuteCommandBuffers(submission.data(), uint32_t(submission.size()));

    RetireJobCompletionSemaphore(completion, m_FenceValue);
    for (VKCommandBuffer* commandBuffer : submission)
    {
        if (commandBuffer != m_FramePrimary)
            RetireSecondaryCommandBuffer(commandBuffer, m_FenceValue);
    }

    // The core continues the pass in a fresh secondary after the jobs' buffers.
    VKCommandBuffer* next = GetSecondaryCommandBuffer();
    SetCurrentCommandBuffer(next, kVKRecordingNone);
    if (next != nullptr && m_RenderPassSwitcher != nullptr)
    {
        m_RenderPassSwitcher->Restore(passState, *next, subpass);
        if (IsCommandBufferBegun(next))
            m_RecordingMode = kVKRecordingInsidePass;
    }
    m_AppliedDrawState.ResetSentState();
    if (m_RenderState != nullptr)
        m_RenderState->GetDescriptorState().Reset();
}

void VulkanCoreDevice::EndAsyncJobFrame()
{
    AcquireIfNeeded();
    GfxDevice::EndAsyncJobFrame();
    // With native graphics jobs the present leaves this to the jobs' synchronisation.
    if (m_GraphicsJobs && m_TransientGeometryBuffer != nullptr)
        SetVulkanTransientGeometryFence(*m_TransientGeometryBuffer, m_FenceValue);
}
