#pragma once
// The one Vulkan core device while renderer 21 is active. It owns every shared Vulkan object (the
// memory allocator, image manager, caches, scratch allocators, swap chain, task executor, fences,
// the pools of command buffers and semaphores, the job devices), runs the frame (acquire, submit,
// present, recycle) and implements the operations a job device leaves out. It publishes itself
// as the process-wide core device from early in its construction until late in its destruction.
//
//     GfxDevice* device = CreateVulkanGfxDevice();   // null: no Vulkan loader or device
//
// With graphics jobs off it runs behind the recording client (on "QueltGfxDeviceWorker" when the
// client is threaded); with them on it is the main thread's device and job devices record in
// parallel. The core device never submits itself: every submission and present goes through its
// task executor. Device thread only, except where a member says otherwise.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCacheFile.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKRecyclingContainer.h"

class AtomicStack;
class FramebufferCache;
class Thread;
class VKMappedRangeFlusher;
class VKReleaseQueue;
class VKSwapChain;
class VKTaskExecutor;
class VertexDeclarationCache;
struct AtomicNode;
struct JobCompletionSemaphore;
struct VKSwapChainDescription;

/// Frames in flight: the fence pool's size.
constexpr int kVKFramesInFlight = 3;
/// Pre-allocated nodes of the job-device pool.
constexpr int kVKJobDevicePoolNodes = 64;

class VulkanCoreDevice : public GfxDeviceVK, public VulkanSwapChainTarget
{
    friend class GfxDeviceVK;

public:
    VulkanCoreDevice(int32_t memLabel, VKContext& context, bool graphicsJobs);
    /// The teardown in twelve steps: plug-in event 1, the last submission, the default vertex
    /// buffer, the pipeline cache, the executor, every frame in flight waited for, the base
    /// device's clean-up, released objects, recycled objects, job devices, the shared objects.
    ~VulkanCoreDevice() override;

    // [SECTION] Frame machinery (VulkanCoreDevice.cpp)

    /// Hands the recorded secondary and upload command buffers to the executor; mode 3 after.
    void SubmitRecordedWork();
    /// Waits for the executor, retires the frame's primary, waits for the oldest frame when
    /// three are in flight, recycles, takes a new primary and acquires the next image.
    void AcquireNextFrame();
    void AcquireIfNeeded() override;
    void PresentFrame() override;
    void Flush() override;
    /// Submits everything recorded with a fence of the pool and waits for the queue: the fence
    /// value moves on by one and everything stamped before has completed and is recycled.
    void FinishRendering() override;
    /// What FinishRendering does after acquiring, for every submission that waits for the GPU
    /// (a present without an image, read-backs): submits everything recorded with a fence of the
    /// pool, waits for the queue, retires every fence and recycles what has completed. No command
    /// buffer is current afterwards: the caller ensures the one it records into next.
    void SubmitAndCompleteRecordedWork();
    /// Resource events, released objects, new vertex declarations, then the retired lists whose
    /// fence value has completed.
    void RecycleRetiredObjects();
    /// Rebuilds the swap chain from the description and the back-buffer surfaces with the sample
    /// count the swap-chain format supports; false when the swap chain could not be made.
    bool RecreateSwapChain(const VKSwapChainDescription& description);
    /// The sample count for a request, given the counts the format supports (VkSampleCountFlags):
    /// a supported request stays, 2 becomes 4 when 4 is supported, else the first supported half,
    /// quarter, ... at least 2; 1 when none is.
    static int32_t ChooseSampleCount(int32_t requested, VkSampleCountFlags supported);

    // [SECTION] The swap-chain forwarders of the context

    bool ResetSwapChain(const VulkanSwapChainParameters& parameters, int samples) override;
    void ResizeSwapChain(int width, int height) override;
    void SavePipelineCache() override;

    // [SECTION] Operations the job device leaves out (VulkanCoreDevice.cpp and the family files)

    VKCommandBuffer* GetSecondaryCommandBuffer() override;
    VKCommandBuffer* BeginRenderPassRecording() override;
    VKCommandBuffer* GetUploadCommandBuffer() override;
    /// Under the resource mutex; a null command buffer takes the upload command buffer when the
    /// device has separate device memory.
    GfxBuffer* CreateGpuBuffer(VKCommandBuffer* commandBuffer, const GfxBufferDesc& desc, const void* initialData);
    /// Enter or remove a compute buffer's id in the image manager's compute-buffer table.
    void RegisterGpuBuffer(uint32_t id, VKBuffer* buffer);
    void UnregisterGpuBuffer(uint32_t id);
    /// Refused on the core device: logs "vulkan: CopyContextDataFrom call is invalid on core device.".
    void CopyContextDataFrom(GfxDevice& other) override;
    bool UsesNativeGraphicsJobs() const override { return m_GraphicsJobs; }
    bool PresentEndsFrame() const override { return !m_GraphicsJobs; }

    // [SECTION] Native graphics jobs (GfxDeviceVKJobs.cpp)

    /// RunGraphicsJobs: with graphics jobs on, each item on a job device of the pool recording a
    /// secondary command buffer, queued to the executor in item order; else the base operation.
    void ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction, RenderJobContext** contexts, void* userData,
        JobFence* fence) override;
    /// SyncGraphicsJobs: acquires when the image index is -2, waits for the scheduled jobs and,
    /// with native graphics jobs, hands the fence value to the transient geometry buffer.
    void EndAsyncJobFrame() override;

    // [SECTION] Retiring and recycling (also used by the graphics jobs)

    /// A primary command buffer from the free stack, or a new one; stamped with the fence value.
    VKCommandBuffer* TakePrimaryCommandBuffer();
    void RetirePrimaryCommandBuffer(VKCommandBuffer* commandBuffer, uint64_t fenceValue);
    void RetireSecondaryCommandBuffer(VKCommandBuffer* commandBuffer, uint64_t fenceValue);
    /// A job-completion semaphore from the free stack, or null (the jobs code makes one).
    JobCompletionSemaphore* TakeJobCompletionSemaphore();
    void RetireJobCompletionSemaphore(JobCompletionSemaphore* semaphore, uint64_t fenceValue);

    /// The back buffer as the pass of the coming draws, when nothing else was set up.
    void SetupDefaultRenderPassForRecording() { SetupDefaultRenderPass(); }

    // [SECTION] What the other parts of the back end read

    bool HasGraphicsJobs() const { return m_GraphicsJobs; }
    bool RecordsSecondaries() const { return m_RecordsSecondaries; }
    VKCommandBuffer* GetFramePrimaryCommandBuffer() const { return m_FramePrimary; }
    VKSwapChain* GetSwapChain() const { return m_SwapChain; }
    VKTaskExecutor* GetTaskExecutor() const { return m_Executor; }
    VKReleaseQueue* GetReleaseQueue() const { return m_ReleaseQueue; }
    FramebufferCache* GetFramebufferCache() const { return m_FramebufferCache; }
    VKScratchBufferAllocator* GetConstantScratch() const { return m_ConstantScratch; }
    VKMappedRangeFlusher* GetFlushList() const { return m_FlushList; }
    TransientGeometryBuffer* GetTransientGeometry() const { return m_TransientGeometryBuffer; }
    RenderSurface* GetBackBufferColor() const { return m_BackBufferColorSurface; }
    RenderSurface* GetBackBufferDepth() const { return m_BackBufferDepthSurface; }
    Mutex& GetResourceMutex() { return m_ResourceMutex; }
    Mutex& GetSecondaryListMutex() { return m_SecondaryListMutex; }
    VertexDeclarationCache* GetVertexDeclarationCache() const { return m_VertexDeclarations; }
    const VKPipelineCacheFile& GetPipelineCacheFile() const { return m_PipelineCache; }
    /// The executor's submission thread; null without an executor or in an immediate mode.
    Thread* GetSubmissionThread() const;
    /// The job-device pool and the free nodes that carry its entries (lock-free; any thread).
    AtomicStack* GetJobDevicePool() const { return m_JobDevicePool; }
    AtomicStack* GetFreeJobDeviceNodes() const { return m_FreeNodes; }
    size_t GetJobDeviceCount() const { return m_JobDeviceCount; }

    /// The containers, for the graphics jobs and the tests.
    VKRecyclingContainer<VKCommandBuffer*>& GetPrimaryCommandBuffers() { return m_PrimaryCommandBuffers; }
    VKRecyclingContainer<VKCommandBuffer*>& GetSecondaryCommandBuffers() { return m_SecondaryCommandBuffers; }
    VKRecyclingContainer<VkSemaphore>& GetAcquireSemaphores() { return m_AcquireSemaphores; }
    VKRecyclingContainer<JobCompletionSemaphore*>& GetJobCompletionSemaphores() { return m_JobSemaphores; }

private:
    // Step 5 of AcquireNextFrame: an acquire semaphore, the next image, the executor told.
    void AcquireImage();
    // The back buffer's colour and depth as the switcher's and the render-state block's setup,
    // for the current image index.
    void SetupDefaultRenderPass();
    // The texture sampler slots bind for an id without an image (GetBlankTexture).
    void CreateBlankTexture();
    // Step 16 of the construction: CPU count + 1 job devices.
    void CreateJobDevices();
    // Step 7 of the teardown: what the job devices made for themselves, while releases still
    // reach the release queue before its last flush.
    void ReleaseJobDeviceResources();
    // Step 10 of the teardown.
    void DestroyJobDevices();
    // The back-buffer barrier of an acquired image.
    void TransitionAcquiredImage();

    bool m_GraphicsJobs;
    bool m_RecordsSecondaries;
    VKMappedRangeFlusher* m_FlushList = nullptr;
    VKCommandBuffer* m_FramePrimary = nullptr;
    VKSwapChain* m_SwapChain = nullptr;

    AtomicStack* m_JobDevicePool = nullptr;
    AtomicStack* m_FreeNodes = nullptr;
    /// The 64 pre-allocated nodes of m_FreeNodes (one block).
    AtomicNode* m_NodeBlock = nullptr;
    size_t m_JobDeviceCount = 0;
    uint32_t m_UniformAlignment = 16;

    VKRecyclingContainer<VKCommandBuffer*> m_PrimaryCommandBuffers;
    /// Its free stack is guarded by m_SecondaryListMutex.
    VKRecyclingContainer<VKCommandBuffer*> m_SecondaryCommandBuffers;
    VKRecyclingContainer<VkSemaphore> m_AcquireSemaphores{8};
    VKRecyclingContainer<JobCompletionSemaphore*> m_JobSemaphores{8};

    Mutex m_SecondaryListMutex;
    /// Serialises GPU-buffer creation, texture uploads and every recording into the upload
    /// command buffer.
    Mutex m_ResourceMutex;
    VertexDeclarationCache* m_VertexDeclarations = nullptr;
    VkQueue m_GraphicsQueue = VK_NULL_HANDLE;
    VKReleaseQueue* m_ReleaseQueue = nullptr;
    RenderSurface* m_BackBufferColorSurface = nullptr;
    RenderSurface* m_BackBufferDepthSurface = nullptr;
    FramebufferCache* m_FramebufferCache = nullptr;
    VKScratchBufferAllocator* m_ConstantScratch = nullptr;
    /// Handed out by CreateDynamicVBO; the base device destroys it (DestroyDynamicVBO).
    TransientGeometryBuffer* m_TransientGeometryBuffer = nullptr;
    VKPipelineCacheFile m_PipelineCache;
    VKTaskExecutor* m_Executor = nullptr;
    /// The owned objects the base references point at.
    VKBufferAllocator* m_OwnBufferAllocator = nullptr;
    VKImageManager* m_OwnImageManager = nullptr;
    DeviceStateCacheSet* m_OwnStateCaches = nullptr;
    VKScratchBufferAllocator* m_OwnVertexScratch = nullptr;
    RenderPassCache* m_OwnRenderPassCache = nullptr;
};

/// Where the job-device count comes from (CPU count + 1 devices); null restores the usable
/// processor count. For tests that fake a machine.
using VulkanProcessorCountQuery = int32_t (*)();
void SetVulkanProcessorCountQuery(VulkanProcessorCountQuery query);

/// Renderer 21's factory: the context, the device description, "graphicsJobs" from the player
/// settings, the core device. Null when the loader or a device is missing.
GfxDevice* CreateVulkanGfxDevice();
/// Registers (or removes) the factory of renderer 21 with the device creation.
void RegisterVulkanGfxDevice(bool registered);

// What the other families of the back end provide to the core device.

/// The transient geometry buffer over the vertex-and-index scratch allocator (TransientGeometryBufferVK).
TransientGeometryBuffer* CreateVulkanTransientGeometryBuffer(VKScratchBufferAllocator& scratch, uint64_t fenceValue);
/// The fence value of the frame the buffer's writes belong to from now on.
void SetVulkanTransientGeometryFence(TransientGeometryBuffer& buffer, uint64_t fenceValue);
/// The vertex-declaration cache of the core device (GfxDeviceVKBuffers.cpp).
VertexDeclarationCache* CreateVulkanVertexDeclarationCache();
/// Destroys a job-completion semaphore the jobs code made (GfxDeviceVKJobs.cpp).
void DestroyJobCompletionSemaphore(JobCompletionSemaphore* semaphore);
