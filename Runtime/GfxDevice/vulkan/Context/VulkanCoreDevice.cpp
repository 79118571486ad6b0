#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Services/VulkanExtensionRequestServices.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKEyeTextureHandOff.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Programs/GpuProgramsVK.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/DeviceStateCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDeviceBindingServices.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKFence.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Context/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKVertexDeclarationCache.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/Player/Plugins/NativePluginEvents.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
// Written only by the core device's constructor and destructor.
VulkanCoreDevice* g_CoreDevice = nullptr;
VulkanProcessorCountQuery g_ProcessorCount = &GetUsableProcessorCount;

constexpr uint32_t kVertexScratchFirstChunk = 4u << 20;
constexpr uint32_t kConstantScratchFirstChunk = 8u << 20;
// Engine depth kinds of the back buffer's depth surface.
constexpr int32_t kBackBufferDepthNone = 0;
constexpr int32_t kBackBufferDepth24Stencil8 = 2;

template <typename T, typename... Args>
T* NewDeviceObject(Args&&... args)
{
    void* block = AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemGfxDevice);
    if (block == nullptr)
        throw std::bad_alloc();
    return new (block) T(static_cast<Args&&>(args)...);
}

template <typename T>
void DeleteDeviceObject(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemGfxDevice);
    object = nullptr;
}

bool DepthAndStencilDisabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_DisableDepthAndStencilBuffers;
}

bool IsBegun(const VKCommandBuffer* commandBuffer)
{
    return commandBuffer != nullptr && commandBuffer->GetCommandBuffer() != VK_NULL_HANDLE;
}

// The finish-rendering step read-backs of the buffer allocator run.
void FinishCoreRendering(void* device)
{
    static_cast<VulkanCoreDevice*>(device)->FinishRendering();
}

// A setup with attachments, none of them the back buffer's.
bool SetupNamesOnlyTextures(const RenderPassSetup& setup)
{
    for (const RenderPassAttachment& attachment : setup.attachments)
        if (attachment.surface == nullptr || attachment.surface->m_BackBuffer)
            return false;
    return !setup.attachments.empty();
}
} // namespace

VulkanCoreDevice* GetVulkanCoreDevice()
{
    return g_CoreDevice;
}

void SetVulkanProcessorCountQuery(VulkanProcessorCountQuery query)
{
    g_ProcessorCount = query != nullptr ? query : &GetUsableProcessorCount;
}

// [construction]

VulkanCoreDevice::VulkanCoreDevice(int32_t memLabel, VKContext& context, bool graphicsJobs)
    : GfxDeviceVK(memLabel, context), m_GraphicsJobs(graphicsJobs),
      m_RecordsSecondaries(graphicsJobs || GetVulkanCapabilities().recordIntoSecondaryCommandBuffers)
{
    const VkDevice device = context.device;
    m_FlushList = NewDeviceObject<VKMappedRangeFlusher>(graphicsJobs ? 1 : 0, device);

    m_VertexDeclarations = NewDeviceObject<VKVertexDeclarationCache>();
    m_VertexDeclarationCache = m_VertexDeclarations;
    m_GraphicsQueue = context.graphicsQueue;
    m_ReleaseQueue = NewDeviceObject<VKReleaseQueue>(device, &VKFence::GetCompletedCount);
    m_BackBufferColorSurface = NewDeviceObject<RenderSurfaceVK>();
    m_BackBufferDepthSurface = NewDeviceObject<RenderSurfaceVK>();

    g_CoreDevice = this;

    m_FenceValue = VKFence::Initialize(device, kVKFramesInFlight);
    m_IsJobDevice = false;

    m_OwnRenderPassCache = NewDeviceObject<RenderPassCache>(device);
    m_RenderPassCache = m_OwnRenderPassCache;
    m_FramebufferCache = NewDeviceObject<FramebufferCache>(device);
    m_FreeNodes = CreateAtomicStack();
    m_JobDevicePool = CreateAtomicStack();
    m_NodeBlock = static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode) * kVKJobDevicePoolNodes, 16, kMemGfxDevice));
    for (int i = 0; i < kVKJobDevicePoolNodes && m_NodeBlock != nullptr && m_FreeNodes != nullptr; ++i)
        m_FreeNodes->Push(&m_NodeBlock[i]);
    m_OwnBufferAllocator = NewDeviceObject<VKBufferAllocator>();
    m_OwnBufferAllocator->Initialize(context.physicalDevice, device, m_ReleaseQueue);
    m_OwnBufferAllocator->SetFinishRendering(&FinishCoreRendering, this);
    m_BufferAllocator = m_OwnBufferAllocator;
    m_OwnImageManager = NewDeviceObject<VKImageManager>(context.physicalDevice, device, *m_OwnBufferAllocator,
        m_FramebufferCache, *m_ReleaseQueue);
    m_ImageManager = m_OwnImageManager;
    m_OwnStateCaches = NewDeviceObject<DeviceStateCacheSet>();
    m_StateCaches = m_OwnStateCaches;
    m_SwapChain = NewDeviceObject<VKSwapChain>(context, m_FramebufferCache, m_ReleaseQueue);
    m_SwapChain->SetImageManager(m_OwnImageManager);

    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    const uint32_t atom = static_cast<uint32_t>(std::max<VkDeviceSize>(properties.limits.nonCoherentAtomSize, 16));
    const uint32_t uniformAlignment =
        static_cast<uint32_t>(std::max<VkDeviceSize>(properties.limits.minUniformBufferOffsetAlignment, 1));
    m_OwnVertexScratch = NewDeviceObject<VKScratchBufferAllocator>(*m_OwnBufferAllocator,
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kVertexScratchFirstChunk, false, atom, 0u,
        *m_FlushList);
    m_VertexScratch = m_OwnVertexScratch;
    m_ConstantScratch = NewDeviceObject<VKScratchBufferAllocator>(*m_OwnBufferAllocator,
        VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kConstantScratchFirstChunk, false, uniformAlignment, 1u, *m_FlushList);

    m_TransientGeometryBuffer = CreateVulkanTransientGeometryBuffer(*m_OwnVertexScratch, m_FenceValue);
    // Behind a threaded client the worker draws the immediate-mode and client chunks while the
    // main thread has already begun its next frame: checked against the main thread's frame, a
    // chunk begun before that frame start and drawn after it would be dropped.
    if (GetGfxThreadingMode() == kGfxThreadingMultiThreaded)
        m_TransientGeometryBuffer->SetRenderThreadBuffer(true);
    m_UniformAlignment = uniformAlignment;
    InitRenderState(*m_ConstantScratch, uniformAlignment);
    // The switcher reads the dynamic state of the render-state block, which needs the constant
    // allocator: it is made once the block exists.
    m_RenderPassSwitcher = NewDeviceObject<RenderPassSwitcher>(m_RenderState->GetDrawState(), *m_FramebufferCache,
        *m_OwnRenderPassCache, m_RecordsSecondaries);

    // Draws before the engine sets any state use the default states, as on every device.
    SetBlendState(CreateBlendState(GfxBlendState()));
    SetDepthState(CreateDepthState(GfxDepthState()));
    SetStencilState(CreateStencilState(GfxStencilState()), 0);
    SetRasterState(CreateRasterState(GfxRasterState()));

    LoadPipelineCacheFile(m_PipelineCache, device);
    SetPipelineCacheHandle(m_PipelineCache.cache);
    // Pipeline tables outgrown while frames may still read them retire with the frame's fence.
    SetPipelineTableReleaseQueue(m_ReleaseQueue);

    RenderSurfaceVK& color = *static_cast<RenderSurfaceVK*>(m_BackBufferColorSurface);
    RenderSurfaceVK& depth = *static_cast<RenderSurfaceVK*>(m_BackBufferDepthSurface);
    MakeBackBufferColor(color, m_SwapChain);
    MakeBackBufferDepth(depth);
    // The base device hands these records out as its back buffer.
    m_BackBufferColor = m_BackBufferColorSurface;
    m_BackBufferDepth = m_BackBufferDepthSurface;

    m_FramePrimary = TakePrimaryCommandBuffer();

    m_Executor = NewDeviceObject<VKTaskExecutor>(context, graphicsJobs ? 2 : 0, *m_FlushList);
    m_Executor->SetPresentFunction(&VKSwapChain::PresentThroughExecutor);
    m_Executor->Start();
    m_Executor->SetCurrentCommandBuffer(m_FramePrimary);

    if (!m_RecordsSecondaries)
    {
        m_CurrentCommandBuffer = m_FramePrimary;
        m_FramePrimary->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    }
    EnsureCommandBuffer(kVKRecordingOutsidePass);

    GfxBufferDesc desc;
    desc.m_Size = kVKDefaultVertexBufferSize;
    desc.m_Target = 1;
    desc.m_Mode = 0;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_DefaultVertexBuffer = CreateGpuBuffer(nullptr, desc, ones);
    CreateBlankTexture();

    SetVulkanSwapChainTarget(this);
    InstallVKDeviceBindingServices(true);
    SetVulkanGpuProgramCreation(&CreateVulkanGpuProgramFromSource);
    SendGfxDeviceEventToPlugins(GetNativeGfxDevice(), kGfxRendererVulkan, kVKDeviceEventInitialize);

    if (m_GraphicsJobs)
        CreateJobDevices();
}

void VulkanCoreDevice::CreateBlankTexture()
{
    VKCommandBuffer* recorder = GetUploadCommandBuffer();
    if (recorder == nullptr || m_ImageManager == nullptr)
        return;
    constexpr int32_t kBlankTextureFormatRGBA32 = 4;
    static const uint8_t kOpaqueBlack[4] = {0, 0, 0, 255};
    auto* blank = NewDeviceObject<TextureVK>(*m_ImageManager);
    const VKTextureSourceData source = {kOpaqueBlack, sizeof(kOpaqueBlack), 1};
    MutexAutoLock lock(m_ResourceMutex);
    if (!blank->CreateFromData(*recorder, kVKImageDimension2D, source, {1, 1, 1}, kBlankTextureFormatRGBA32, 0, 1))
    {
        DeleteDeviceObject(blank);
        return;
    }
    m_BlankTexture = blank;
}

void VulkanCoreDevice::CreateJobDevices()
{
    const int32_t count = g_ProcessorCount() + 1;
    for (int32_t i = 0; i < count; ++i)
    {
        GfxDeviceVK* job = new GfxDeviceVK(kMemGfxDevice, GetContext());
        job->InitRenderState(*m_ConstantScratch, m_UniformAlignment);
        job->SetRenderPassSwitcher(NewDeviceObject<RenderPassSwitcher>(job->GetRenderState().GetDrawState(),
            *m_FramebufferCache, *m_OwnRenderPassCache, true));
        AtomicNode* node = m_FreeNodes != nullptr ? m_FreeNodes->Pop() : nullptr;
        if (node == nullptr)
            node = static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode), 16, kMemGfxDevice));
        node->m_Data[0] = job;
        m_JobDevicePool->Push(node);
        ++m_JobDeviceCount;
    }
}

void VulkanCoreDevice::ReleaseJobDeviceResources()
{
    if (m_JobDevicePool == nullptr)
        return;
    // A job that draws a mesh lacking a channel the shader reads makes that default vertex
    // buffer on its own job device, which keeps it for later jobs.
    dynamic_array<AtomicNode*> nodes(kMemTempAlloc);
    while (AtomicNode* node = m_JobDevicePool->Pop())
    {
        static_cast<GfxDeviceVK*>(node->m_Data[0])->ReleaseSharedResources();
        nodes.push_back(node);
    }
    for (AtomicNode* node : nodes)
        m_JobDevicePool->Push(node);
}

void VulkanCoreDevice::DestroyJobDevices()
{
    if (m_JobDevicePool == nullptr)
        return;
    while (AtomicNode* node = m_JobDevicePool->Pop())
    {
        delete static_cast<GfxDeviceVK*>(node->m_Data[0]);
        const bool fromBlock = m_NodeBlock != nullptr && node >= m_NodeBlock && node < m_NodeBlock + kVKJobDevicePoolNodes;
        if (fromBlock)
            m_FreeNodes->Push(node);
        else
            FreeMemory(node, kMemGfxDevice);
    }
    m_JobDeviceCount = 0;
}

VulkanCoreDevice::~VulkanCoreDevice()
{
    const VkDevice device = GetContext().device;
    // 1: plug-ins hear the shutdown while the device still works.
    SendGfxDeviceEventToPlugins(GetNativeGfxDevice(), kGfxRendererVulkan, kVKDeviceEventShutdown);
    SetVulkanSwapChainTarget(nullptr);
    InstallVKDeviceBindingServices(false);
    SetVulkanGpuProgramCreation(nullptr);

    // 2: the last recorded work.
    if (m_RenderPassSwitcher != nullptr && m_CurrentCommandBuffer != nullptr)
        m_RenderPassSwitcher->Finish(*m_CurrentCommandBuffer, false, -1, 0, true);
    SubmitRecordedWork();
    m_Executor->Submit(VK_NULL_HANDLE);

    // 3: the default vertex buffer.
    {
        MutexAutoLock lock(m_ResourceMutex);
        if (m_DefaultVertexBuffer != nullptr)
            DeleteBuffer(m_DefaultVertexBuffer);
        m_DefaultVertexBuffer = nullptr;
        if (m_BlankTexture != nullptr)
            DeleteDeviceObject(m_BlankTexture);
        m_BlankTexture = nullptr;
    }

    // 4: the pipeline cache goes to disk once the GPU is idle.
    if (m_PipelineCache.cache != VK_NULL_HANDLE)
    {
        m_Executor->WaitUntilIdle();
        SavePipelineCacheFile(m_PipelineCache);
        DestroyPipelineCacheFile(m_PipelineCache);
        SetPipelineCacheHandle(VK_NULL_HANDLE);
    }
    // Tables retired from now on stay with their program until it is freed.
    SetPipelineTableReleaseQueue(nullptr);

    // 5: the executor. Its present semaphore may still be waited on by the last present, so the
    // queue drains before the executor destroys it.
    m_Executor->Stop();
    vkQueueWaitIdle(m_GraphicsQueue);
    DeleteDeviceObject(m_Executor);

    // 6: every frame in flight.
    VKFence::Shutdown(device);
    RecycleRetiredObjects();

    // 7: what the base device keeps that still needs the device.
    ReleaseSharedResources();
    ReleaseJobDeviceResources();
    const bool baseHoldsGeometry = GetTransientGeometryBufferIfCreated() == m_TransientGeometryBuffer;
    DestroyDynamicVBO();

    // 8: declarations, back-buffer surfaces, everything released. A transient geometry buffer
    // nobody asked for never reached the base device.
    if (!baseHoldsGeometry)
        delete m_TransientGeometryBuffer;
    m_TransientGeometryBuffer = nullptr;
    m_VertexDeclarations->DestroyAll();
    DestroySurface(*static_cast<RenderSurfaceVK*>(m_BackBufferColorSurface));
    DestroySurface(*static_cast<RenderSurfaceVK*>(m_BackBufferDepthSurface));
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    m_SwapChain->Destroy();
    m_ReleaseQueue->FlushAll();

    // 9: the recycled command buffers and semaphores (all free now that every fence completed).
    m_PrimaryCommandBuffers.Recycle(UINT64_MAX);
    m_SecondaryCommandBuffers.Recycle(UINT64_MAX);
    m_AcquireSemaphores.Recycle(UINT64_MAX);
    m_JobSemaphores.Recycle(UINT64_MAX);
    if (m_UploadCommandBuffer != nullptr)
        m_PrimaryCommandBuffers.PushFree(m_UploadCommandBuffer);
    m_UploadCommandBuffer = nullptr;
    if (m_FramePrimary != nullptr)
        m_PrimaryCommandBuffers.PushFree(m_FramePrimary);
    m_FramePrimary = nullptr;
    m_CurrentCommandBuffer = nullptr;
    auto destroyCommandBuffer = [](VKCommandBuffer*& commandBuffer) { DeleteDeviceObject(commandBuffer); };
    m_PrimaryCommandBuffers.DestroyFree(destroyCommandBuffer);
    m_SecondaryCommandBuffers.DestroyFree(destroyCommandBuffer);
    m_JobSemaphores.DestroyFree([](JobCompletionSemaphore*& semaphore) { DestroyJobCompletionSemaphore(semaphore); });
    m_AcquireSemaphores.DestroyFree([device](VkSemaphore& semaphore) { vkDestroySemaphore(device, semaphore, nullptr); });

    // 10: the job devices.
    DestroyJobDevices();

    // 11: the shared objects, in this order.
    DeleteDeviceObject(m_ConstantScratch);
    DeleteDeviceObject(m_OwnVertexScratch);
    m_VertexScratch = nullptr;
    DeleteDeviceObject(m_OwnStateCaches);
    m_StateCaches = nullptr;
    DestroyRenderPassSwitcher();
    m_OwnImageManager->Shutdown();
    DeleteDeviceObject(m_OwnImageManager);
    m_ImageManager = nullptr;
    m_OwnBufferAllocator->Destroy();
    DeleteDeviceObject(m_OwnBufferAllocator);
    m_BufferAllocator = nullptr;
    DeleteDeviceObject(m_SwapChain);
    DestroyAtomicStack(m_JobDevicePool);
    m_JobDevicePool = nullptr;
    // Nodes move between the pool and the free-node stack: those made beyond the first 64 may
    // end up on either.
    while (AtomicNode* node = m_FreeNodes != nullptr ? m_FreeNodes->Pop() : nullptr)
    {
        if (m_NodeBlock == nullptr || node < m_NodeBlock || node >= m_NodeBlock + kVKJobDevicePoolNodes)
            FreeMemory(node, kMemGfxDevice);
    }
    DestroyAtomicStack(m_FreeNodes);
    m_FreeNodes = nullptr;
    FreeMemory(m_NodeBlock, kMemGfxDevice);
    m_NodeBlock = nullptr;
    DeleteDeviceObject(m_FramebufferCache);
    DeleteDeviceObject(m_OwnRenderPassCache);
    m_RenderPassCache = nullptr;

    // 12: the rest, then the recording device.
    m_VertexDeclarations->DestroyAll();
    g_CoreDevice = nullptr;
    DeleteDeviceObject(m_ReleaseQueue);
    m_VertexDeclarationCache = nullptr;
    DeleteDeviceObject(m_VertexDeclarations);
    DeleteDeviceObject(m_FlushList);
    RenderSurfaceVK* color = static_cast<RenderSurfaceVK*>(m_BackBufferColorSurface);
    RenderSurfaceVK* depth = static_cast<RenderSurfaceVK*>(m_BackBufferDepthSurface);
    DeleteDeviceObject(color);
    DeleteDeviceObject(depth);
    m_BackBufferColorSurface = nullptr;
    m_BackBufferDepthSurface = nullptr;
}

// [frame machinery]

void VulkanCoreDevice::SubmitRecordedWork()
{
    // Sets bound in the command buffer that goes now are not bound in the next one, and what they
    // name was stamped with its fence value only: both states start again, so each dispatch and
    // draw binds (and stamps) its resources in the command buffer it is recorded in.
    m_RenderState->GetDescriptorState().Reset();
    m_ComputeDescriptors.Reset();
    m_ConstantScratch->FlushLocked();
    m_ConstantScratch->CopyToDeviceLocalLocked(m_UploadCommandBuffer);
    m_OwnVertexScratch->FlushLocked();
    m_OwnVertexScratch->CopyToDeviceLocalLocked(m_UploadCommandBuffer);

    if (m_UploadCommandBuffer != nullptr)
    {
        MutexAutoLock lock(m_ResourceMutex);
        m_Executor->ExecuteCommandBuffers(&m_UploadCommandBuffer, 1);
        RetirePrimaryCommandBuffer(m_UploadCommandBuffer, m_FenceValue);
        m_UploadCommandBuffer = nullptr;
    }
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer != m_FramePrimary)
    {
        if (IsBegun(m_CurrentCommandBuffer))
            m_CurrentCommandBuffer->End();
        m_Executor->ExecuteCommandBuffers(&m_CurrentCommandBuffer, 1);
        RetireSecondaryCommandBuffer(m_CurrentCommandBuffer, m_FenceValue);
    }
    m_CurrentCommandBuffer = nullptr;
    m_RecordingMode = kVKRecordingNone;
}

void VulkanCoreDevice::AcquireIfNeeded()
{
    if (m_ImageIndex == kVKImageIndexPresented)
        AcquireNextFrame();
}

void VulkanCoreDevice::AcquireNextFrame()
{
    // The acquire comes with the frame's first clear or draw, after its target was set: a target
    // other than the back buffer (a camera's intermediate texture) stays the one drawn into.
    RenderPassSetup keptTarget;
    if (m_RenderState != nullptr && SetupNamesOnlyTextures(m_RenderState->GetDrawState().renderTargets.setup))
        keptTarget = m_RenderState->GetDrawState().renderTargets.setup;
    const VkDevice device = GetContext().device;
    m_Executor->WaitUntilIdle();
    if (m_GraphicsJobs)
        m_FlushList->Reset();
    m_Executor->ClearCurrentCommandBuffer();

    RetirePrimaryCommandBuffer(m_FramePrimary, m_FenceValue);
    m_FramePrimary = nullptr;

    VKFence::Update(device, m_FenceValue);
    RecycleRetiredObjects();

    m_FramePrimary = TakePrimaryCommandBuffer();
    m_Executor->SetCurrentCommandBuffer(m_FramePrimary);
    if (!m_RecordsSecondaries && m_CurrentCommandBuffer == nullptr)
    {
        m_CurrentCommandBuffer = m_FramePrimary;
        m_FramePrimary->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    }

    AcquireImage();
    EnsureCommandBuffer(kVKRecordingOutsidePass);
    TransitionAcquiredImage();

    m_BackBufferColorSurface->m_LoadAction = kRenderLoadActionDontCare;
    m_BackBufferDepthSurface->m_LoadAction = kRenderLoadActionDontCare;
    SetupDefaultRenderPass();
    if (!keptTarget.attachments.empty())
        ApplyRenderPassSetup(keptTarget);
}

void VulkanCoreDevice::AcquireImage()
{
    VkSemaphore semaphore = VK_NULL_HANDLE;
    if (!m_AcquireSemaphores.TakeFree(semaphore))
    {
        VkSemaphoreCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        vkCreateSemaphore(GetContext().device, &info, nullptr, &semaphore);
    }
    int32_t index = kVKImageIndexNotAcquired;
    const VkExtent2D before = m_SwapChain->GetExtent();
    m_SwapChain->AcquireNextImage(semaphore, index, nullptr);
    const VkExtent2D after = m_SwapChain->GetExtent();
    if (before.width != after.width || before.height != after.height)
    {
        m_BackBufferColorSurface->m_Width = int32_t(after.width);
        m_BackBufferColorSurface->m_Height = int32_t(after.height);
    }
    m_ImageIndex = index;
    // The pass switcher names the back buffer's view by this index. A swap-chain reset keeps the
    // switcher's setup when it has one (made before the first acquire, when the threaded device's
    // worker ran a command before the reset), so the index is handed on at every acquire, not
    // only when the default pass is set up again: a stale one fails every back-buffer pass.
    if (m_RenderPassSwitcher != nullptr)
        m_RenderPassSwitcher->SetBackBufferIndex(index);
    if (index < 0)
    {
        // A failed acquire signals nothing: no submission may wait on the semaphore, which is free
        // again at once.
        m_Executor->SetAcquiredImage(index, VK_NULL_HANDLE);
        m_AcquireSemaphores.PushFree(semaphore);
        return;
    }
    m_Executor->SetAcquiredImage(index, semaphore);
    m_AcquireSemaphores.Retire(m_FenceValue, semaphore);
}

void VulkanCoreDevice::TransitionAcquiredImage()
{
    VKImage* image = m_SwapChain->GetBackBufferImage(m_ImageIndex);
    if (image == nullptr || m_CurrentCommandBuffer == nullptr)
        return;
    if (image->m_Layout != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
        image->TransitionTo(*m_CurrentCommandBuffer, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
}

void VulkanCoreDevice::SetupDefaultRenderPass()
{
    if (m_RenderPassSwitcher == nullptr)
        return;
    VKCommandBuffer* recorder = m_CurrentCommandBuffer != nullptr ? m_CurrentCommandBuffer
                                                                  : EnsureCommandBuffer(kVKRecordingOutsidePass);
    RenderTargetSetup targets;
    targets.color[0] = m_BackBufferColorSurface;
    targets.colorCount = 1;
    targets.colorLoadAction[0] = m_BackBufferColorSurface->m_LoadAction;
    targets.colorStoreAction[0] = m_BackBufferColorSurface->m_StoreAction;
    if (!DepthAndStencilDisabled() && m_BackBufferDepthSurface->m_Width > 0)
    {
        targets.depth = m_BackBufferDepthSurface;
        targets.depthLoadAction = m_BackBufferDepthSurface->m_LoadAction;
        targets.depthStoreAction = m_BackBufferDepthSurface->m_StoreAction;
    }
    RenderPassSetupFromRenderTargets(m_TargetsPass, targets);
    m_RenderPassSwitcher->SetBackBufferIndex(m_ImageIndex);
    if (recorder != nullptr)
        m_RenderPassSwitcher->SetSetup(*recorder, m_TargetsPass);
    m_RenderState->UpdateRenderTargetState(m_TargetsPass, kVKEveryAttachmentFlipped);
}

void VulkanCoreDevice::PresentFrame()
{
    // Nothing touched the back buffer since the last present (or no image was ever acquired):
    // there is no image to present. The work recorded meanwhile still goes to the GPU.
    if (m_ImageIndex < 0)
    {
        EnsureCommandBuffer(kVKRecordingOutsidePass);
        if (m_RenderPassSwitcher != nullptr && m_CurrentCommandBuffer != nullptr)
            m_RenderPassSwitcher->Finish(*m_CurrentCommandBuffer, true, -1, 0, false);
        // A frame without an image still completes what it submitted when no swap chain could
        // give one (no window, or a surface that has none, as a minimised window): such a device
        // never acquires, and nothing else would retire its frame or recycle what it released.
        // After a present (-2) the next acquire does that, after the next fenced submission.
        if (m_ImageIndex == kVKImageIndexNotAcquired)
            SubmitAndCompleteRecordedWork();
        else
        {
            SubmitRecordedWork();
            m_Executor->Submit(VK_NULL_HANDLE);
        }
        // A swap chain whose acquire failed is tried again by the next frame.
        if (m_ImageIndex == kVKImageIndexNotAcquired && m_SwapChain->HasSwapChain())
        {
            m_ImageIndex = kVKImageIndexPresented;
            if (!m_GraphicsJobs && !m_RecordsSecondaries)
                AcquireNextFrame();
        }
        return;
    }

    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    RenderSurfaceVK& color = *static_cast<RenderSurfaceVK*>(m_BackBufferColorSurface);
    if (m_RenderPassSwitcher != nullptr && recorder != nullptr)
    {
        m_RenderPassSwitcher->Finish(*recorder, true, -1, 0, false);
        // The switcher ended the secondary around its pass; the barriers below need it begun.
        m_RecordingMode = kVKRecordingNone;
        recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    }
    if (recorder != nullptr)
    {
        VKImage* target = m_SwapChain->GetBackBufferImage(m_ImageIndex);
        if (color.m_Samples >= 2 && !RenderSurfaceHasResolve(color) && target != nullptr)
        {
            VKImage* multisampled = SurfaceImage(color, *recorder, m_ImageIndex);
            if (multisampled != nullptr && multisampled != target)
                VKImage::ResolveMip(*recorder, *multisampled, *target, 0, 0);
        }
        VKImage* present = m_SwapChain->GetPresentImage(*recorder, m_ImageIndex);
        if (present != nullptr && present->m_Layout != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
            present->TransitionTo(*recorder, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    }
    SubmitRecordedWork();

    const VkFence fence = VKFence::Acquire(GetContext().device, &m_FenceValue);
    m_Executor->SubmitAndPresent(m_SwapChain, m_ImageIndex, fence);
    m_ImageIndex = kVKImageIndexPresented;

    if (!m_GraphicsJobs)
    {
        if (m_TransientGeometryBuffer != nullptr)
            SetVulkanTransientGeometryFence(*m_TransientGeometryBuffer, m_FenceValue);
        if (!m_RecordsSecondaries)
            AcquireNextFrame();
    }
}

void VulkanCoreDevice::Flush()
{
    if (!m_RecordsSecondaries)
        return;
    if (m_CurrentCommandBuffer != nullptr)
    {
        const int32_t mode = m_RecordingMode;
        EnsureCommandBuffer(kVKRecordingOutsidePass);
        SubmitRecordedWork();
        m_Executor->Submit(VK_NULL_HANDLE);
        if (mode == kVKRecordingInsidePass || mode == kVKRecordingOutsidePass)
            EnsureCommandBuffer(mode);
        return;
    }
    SubmitRecordedWork();
    m_Executor->Submit(VK_NULL_HANDLE);
}

void VulkanCoreDevice::FinishRendering()
{
    AcquireIfNeeded();
    EnsureCommandBuffer(kVKRecordingOutsidePass);
    SubmitAndCompleteRecordedWork();
    EnsureCommandBuffer(kVKRecordingOutsidePass);
}

void VulkanCoreDevice::SubmitAndCompleteRecordedWork()
{
    const VkDevice device = GetContext().device;
    SubmitRecordedWork();
    // The submission takes a fence of the pool like a present does: everything stamped with the
    // current fence value has been handed to the executor by now (graphics jobs included: their
    // command buffers wait in the executor for the jobs' completion), so once the queue is idle
    // that value has completed. Without it a device that never presents (offscreen, frames with
    // no back buffer, read-backs) would never see its fence value complete, and no staging
    // buffer, command buffer or released image would ever come back.
    const VkFence fence = VKFence::Acquire(device, &m_FenceValue);
    m_Executor->Submit(fence);
    m_Executor->WaitUntilIdle();
    vkQueueWaitIdle(m_GraphicsQueue);
    // Every fence in flight has signalled: all of them retire and the completed count reaches the
    // value of the submission above.
    VKFence::Update(device, m_FenceValue);
    // Work recorded from now on completes with the new value: the frame's primary command buffer
    // (all of its handles ran) and the transient geometry are stamped with it before anything is
    // recorded, so nothing recorded later counts as complete already.
    if (m_FramePrimary != nullptr)
        m_FramePrimary->Reset(m_FenceValue);
    if (m_TransientGeometryBuffer != nullptr)
        SetVulkanTransientGeometryFence(*m_TransientGeometryBuffer, m_FenceValue);
    RecycleRetiredObjects();
}

void VulkanCoreDevice::RecycleRetiredObjects()
{
    GetResourceEventRegistry().SendFrameAdvanced();
    m_ReleaseQueue->Collect();
    // Graphics jobs look declarations up without the cache's lock: new ones are merged only while
    // none is scheduled (the next recycle merges what this one leaves).
    if (GetRenderJobFenceCount() == 0)
        m_VertexDeclarations->CommitPending();

    const uint64_t completed = VKFence::GetCompletedCount();
    m_AcquireSemaphores.Recycle(completed);
    m_JobSemaphores.Recycle(completed);
    m_PrimaryCommandBuffers.Recycle(completed);
    MutexAutoLock lock(m_SecondaryListMutex);
    m_SecondaryCommandBuffers.Recycle(completed);
}

// [swap chain]

int32_t VulkanCoreDevice::ChooseSampleCount(int32_t requested, VkSampleCountFlags supported)
{
    if (requested < 2)
        return 1;
    if ((supported & VkSampleCountFlags(requested)) != 0)
        return requested;
    if (requested == 2 && (supported & VK_SAMPLE_COUNT_4_BIT) != 0)
        return 4;
    for (int32_t candidate = requested / 2; candidate >= 2; candidate /= 2)
    {
        if ((supported & VkSampleCountFlags(candidate)) != 0)
            return candidate;
    }
    return 1;
}

bool VulkanCoreDevice::RecreateSwapChain(const VKSwapChainDescription& description)
{
    const VkDevice device = GetContext().device;
    const bool onBackBuffer = m_RenderPassSwitcher != nullptr && m_RenderPassSwitcher->HasSetup()
        && !m_RenderPassSwitcher->GetSetup().attachments.empty()
        && m_RenderPassSwitcher->GetSetup().attachments[0].surface == m_BackBufferColorSurface;
    bool endedPass = false;
    if (onBackBuffer && m_CurrentCommandBuffer != nullptr)
    {
        m_RenderPassSwitcher->Finish(*m_CurrentCommandBuffer, true, -1, 0, false);
        m_RecordingMode = kVKRecordingNone;
        endedPass = true;
    }

    SubmitRecordedWork();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->WaitUntilIdle();
    if (m_ImageIndex == kVKImageIndexPresented)
        VKFence::Update(device, m_FenceValue);
    vkQueueWaitIdle(m_GraphicsQueue);

    const bool created = m_SwapChain->Reset(description, nullptr);
    if (!created)
    {
        m_ImageIndex = kVKImageIndexNotAcquired;
        EnsureCommandBuffer(kVKRecordingOutsidePass);
        return false;
    }
    AcquireImage();

    int32_t samples = 1;
    if (description.samples >= 2 && !GetVulkanCapabilities().noMultisampledBackBuffer)
    {
        VkImageFormatProperties properties = {};
        if (vkGetPhysicalDeviceImageFormatProperties(GetContext().physicalDevice, m_SwapChain->GetFormat(),
                VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties)
            == VK_SUCCESS)
            samples = ChooseSampleCount(description.samples, properties.sampleCounts);
    }

    const VkExtent2D extent = m_SwapChain->GetExtent();
    m_BackBufferColorSurface->m_Width = int32_t(extent.width);
    m_BackBufferColorSurface->m_Height = int32_t(extent.height);
    if (m_FramePrimary != nullptr)
        m_FramePrimary->Reset(m_FenceValue);
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    TransitionAcquiredImage();

    if (recorder != nullptr)
    {
        RenderSurfaceVK& color = *static_cast<RenderSurfaceVK*>(m_BackBufferColorSurface);
        RenderSurfaceVK& depth = *static_cast<RenderSurfaceVK*>(m_BackBufferDepthSurface);
        const int32_t depthKind = DepthAndStencilDisabled() ? kBackBufferDepthNone : kBackBufferDepth24Stencil8;
        RecreateDepthSurface(depth, *recorder, *m_OwnImageManager, int32_t(extent.width), int32_t(extent.height),
            depthKind, samples);
        SetBackBufferSamples(color, *recorder, *m_OwnImageManager, m_ImageIndex, samples);
    }
    m_BackBufferColorSurface->m_LoadAction = kRenderLoadActionDontCare;
    m_BackBufferDepthSurface->m_LoadAction = kRenderLoadActionDontCare;
    // A setup on the back buffer names the old images and size, whether or not a pass was open
    // (the engine may have bound the back buffer between frames, as releasing every render texture
    // before a resize does): it is made again for the new swap chain.
    if (endedPass || onBackBuffer || !m_RenderPassSwitcher->HasSetup())
    {
        SetupDefaultRenderPass();
        m_RenderState->ReapplyViewportAndScissor();
    }
    // Until the engine sets one, the viewport is the whole back buffer, as a window system's
    // default viewport is the window: clears and draws before then cover the target.
    const RectInt viewport = m_RenderState->GetViewport();
    if (viewport.width <= 0 || viewport.height <= 0)
        m_RenderState->SetViewport(RectInt{0, 0, int32_t(extent.width), int32_t(extent.height)});
    return true;
}

bool VulkanCoreDevice::ResetSwapChain(const VulkanSwapChainParameters& parameters, int samples)
{
    VKSwapChainDescription description;
    description.window = parameters.window;
    description.width = parameters.width;
    description.height = parameters.height;
    description.vSyncCount = parameters.vSyncCount;
    description.samples = samples;
    description.fullscreen = parameters.fullscreen;
    return RecreateSwapChain(description);
}

void VulkanCoreDevice::ResizeSwapChain(int width, int height)
{
    if (!m_SwapChain->HasSurface())
        return;
    VKSwapChainDescription description = m_SwapChain->GetDescription();
    description.width = width;
    description.height = height;
    RecreateSwapChain(description);
}

void VulkanCoreDevice::SavePipelineCache()
{
    if (m_PipelineCache.cache == VK_NULL_HANDLE)
        return;
    m_Executor->WaitUntilIdle();
    SavePipelineCacheFile(m_PipelineCache);
}

// [command buffers and semaphores]

VKCommandBuffer* VulkanCoreDevice::TakePrimaryCommandBuffer()
{
    VKCommandBuffer* commandBuffer = nullptr;
    if (!m_PrimaryCommandBuffers.TakeFree(commandBuffer))
        commandBuffer = NewDeviceObject<VKCommandBuffer>(GetContext().device, GetContext().queueFamilyIndex);
    commandBuffer->Reset(m_FenceValue);
    return commandBuffer;
}

void VulkanCoreDevice::RetirePrimaryCommandBuffer(VKCommandBuffer* commandBuffer, uint64_t fenceValue)
{
    if (commandBuffer != nullptr)
        m_PrimaryCommandBuffers.Retire(fenceValue, commandBuffer);
}

void VulkanCoreDevice::RetireSecondaryCommandBuffer(VKCommandBuffer* commandBuffer, uint64_t fenceValue)
{
    if (commandBuffer == nullptr)
        return;
    MutexAutoLock lock(m_SecondaryListMutex);
    m_SecondaryCommandBuffers.Retire(fenceValue, commandBuffer);
}

JobCompletionSemaphore* VulkanCoreDevice::TakeJobCompletionSemaphore()
{
    JobCompletionSemaphore* semaphore = nullptr;
    return m_JobSemaphores.TakeFree(semaphore) ? semaphore : nullptr;
}

void VulkanCoreDevice::RetireJobCompletionSemaphore(JobCompletionSemaphore* semaphore, uint64_t fenceValue)
{
    if (semaphore != nullptr)
        m_JobSemaphores.Retire(fenceValue, semaphore);
}

VKCommandBuffer* VulkanCoreDevice::GetSecondaryCommandBuffer()
{
    VKCommandBuffer* commandBuffer = nullptr;
    {
        MutexAutoLock lock(m_SecondaryListMutex);
        if (!m_SecondaryCommandBuffers.TakeFree(commandBuffer))
            commandBuffer = nullptr;
    }
    if (commandBuffer == nullptr)
        commandBuffer = NewDeviceObject<VKCommandBuffer>(GetContext().device, GetContext().queueFamilyIndex);
    commandBuffer->Reset(m_FenceValue);
    return commandBuffer;
}

VKCommandBuffer* VulkanCoreDevice::BeginRenderPassRecording()
{
    AcquireIfNeeded();
    return EnsureCommandBuffer(kVKRecordingInsidePass);
}

VKCommandBuffer* VulkanCoreDevice::GetUploadCommandBuffer()
{
    MutexAutoLock lock(m_ResourceMutex);
    if (m_UploadCommandBuffer == nullptr)
        m_UploadCommandBuffer = TakePrimaryCommandBuffer();
    if (!IsBegun(m_UploadCommandBuffer))
        m_UploadCommandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    return m_UploadCommandBuffer;
}

void VulkanCoreDevice::CopyContextDataFrom(GfxDevice&)
{
    ReportFixedPlace("vulkan: CopyContextDataFrom call is invalid on core device.", kLogModeError, __FILE__, __LINE__);
}

Thread* VulkanCoreDevice::GetSubmissionThread() const
{
    return m_Executor != nullptr ? m_Executor->GetSubmissionThread() : nullptr;
}

// [creation]

GfxDevice* CreateVulkanGfxDevice()
{
    VKContext* context = CreateVulkanContext();
    if (context == nullptr)
        return nullptr;
    LogVulkanPhysicalDevice(GetGpuCapabilities(), *context);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool graphicsJobs = settings != nullptr && settings->m_GraphicsJobs;
    InstallVKRenderSurfaceServices();
    VulkanCoreDevice* device = new VulkanCoreDevice(kMemGfxDevice, *context, graphicsJobs);
    SetVulkanDeviceHandle(context->device);
    return device;
}

namespace
{
GfxDevice* CreateVulkanGfxDeviceForType(int32_t, uint32_t)
{
    return CreateVulkanGfxDevice();
}

constexpr VulkanExtensionRequestServices kVulkanExtensionRequests = {&VKContext::AddInstanceExtension, &VKContext::AddDeviceExtension};
} // namespace

void RegisterVulkanGfxDevice(bool registered)
{
    SetRealGfxDeviceFactory(kGfxRendererVulkan, registered ? &CreateVulkanGfxDeviceForType : nullptr);
    SetVulkanExtensionRequestServices(registered ? &kVulkanExtensionRequests : nullptr);
    InstallVulkanEyeHandOffServices(registered);
}
