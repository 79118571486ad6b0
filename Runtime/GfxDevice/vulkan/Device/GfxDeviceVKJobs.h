#pragma once
// Native graphics jobs of the Vulkan core device: ExecuteRenderJobs hands every item to a job
// device of the pool on a job thread, each recording one secondary command buffer that continues
// the core device's render pass; the buffers go to the task executor in item order, between the
// core device's work before and after the batch, once every job has posted the batch's completion
// semaphore. These are the records that travel with each job.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Transforms/GfxDeviceTransformContext.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"

class VKCommandBuffer;
class VulkanCoreDevice;
struct RenderJobContext;

/// Posted once every job of a batch has ended its command buffer; the executor waits on it before
/// it runs the batch's command buffers. Reused batch after batch (the core device's free stack and
/// retired list).
struct JobCompletionSemaphore
{
    Semaphore semaphore;
    /// Jobs of the batch still running.
    std::atomic<int32_t> remaining{0};
};

/// Makes a semaphore for a batch (label "GfxDevice").
JobCompletionSemaphore* CreateJobCompletionSemaphore();
/// Back to a count of 0 and `jobs` jobs to wait for: the semaphore is destroyed and opened again.
void ResetJobCompletionSemaphore(JobCompletionSemaphore& semaphore, int32_t jobs);

/// What one job is handed of the core device's state, filled before it is scheduled; private to
/// the job from then on.
struct JobContextBlock
{
    /// What the job's secondary needs to continue the core's render pass.
    RenderPassSwitcherSnapshot passState;
    VKCommandBuffer* commandBuffer = nullptr;
    /// The core's upload command buffer when the device has separate device memory, else null.
    VKCommandBuffer* uploadCommandBuffer = nullptr;
    VulkanCoreDevice* core = nullptr;
    JobCompletionSemaphore* completion = nullptr;
    uint64_t fenceValue = 0;
    int32_t imageIndex = -1;
    int32_t subpass = 0;
    RectInt viewport;
    RectInt scissor;
    /// The render-state block's draw state (render targets, bindings, flags) and descriptors.
    VKDrawState drawState;
    VKDescriptorState descriptors{VK_PIPELINE_BIND_POINT_GRAPHICS};
    /// The base device's shareable state (SaveDeviceState of the core).
    GfxDeviceTransformContext deviceState;
};

/// One scheduled job.
struct GraphicsJobRecord
{
    RenderJobFunction* function = nullptr;
    RenderJobContext* context = nullptr;
    void* userData = nullptr;
    JobContextBlock* block = nullptr;
};

/// The job: takes a job device from the pool, loads it from the block, runs the item on it,
/// ends its command buffer, counts the batch down (the last job posts the semaphore), gives the
/// device back and frees the records. A job thread (or the calling thread when a job could not
/// be scheduled).
void GraphicsJobCallback(void* record);
