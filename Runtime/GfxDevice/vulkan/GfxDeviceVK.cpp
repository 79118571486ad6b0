/*
 * Builds, tears down and records for a Vulkan device, whether it is the core device or a job
 * device borrowing the core's shared objects. InitRenderState gives a device its own constant
 * buffers and render state, while CopySharedReferences hands it the core's caches and allocators.
 * Recording goes through EnsureCommandBuffer, which keeps the current command buffer while the
 * recording mode stays the same and otherwise ends, picks or begins one. GetVulkanRecordingDevice
 * tells callers which device the current thread should record on.
 */
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"

#include <new>

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"

#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/VulkanCoreDevice.h"
#include "Runtime/Memory/Allocation.h"

// [construction]

void* GfxDeviceVK::operator new(size_t size)
{
    void* block = AllocateMemory(size, 16, kMemGfxDevice);
    // A throwing operator new must not return null, because the new expression would then
    // construct the object at address zero.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void GfxDeviceVK::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

GfxDeviceVK::GfxDeviceVK(int32_t memLabel, VKContext& context)
    : ThreadCapableGfxDevice(memLabel), m_VKContext(&context), m_ComputeDescriptors(VK_PIPELINE_BIND_POINT_COMPUTE)
{
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererVulkan;
    m_Context.m_GlobalDepthBias = 0.0f;
    m_Context.m_GlobalSlopeDepthBias = 0.0f;
    m_Context.m_UserBackfaceMode = false;
    m_MaxBufferedFrames = -1;
    m_Context.m_StateDirty = true;
}

GfxDeviceVK::~GfxDeviceVK()
{
    DestroyRenderPassSwitcher();
    // A job device borrows the core device's transient geometry buffer as its dynamic vertex
    // buffer; the core device destroys it.
    if (m_IsJobDevice)
        m_TransientGeometry.store(nullptr, std::memory_order_release);
    // The render state goes first because it was constructed on a reference to the constant buffer
    // set. Both live in blocks from AllocateMemory, so each needs an explicit destructor call
    // before its memory is freed.
    if (m_RenderState != nullptr)
    {
        m_RenderState->~VKRenderStateBlock();
        FreeMemory(m_RenderState, kMemGfxDevice);
        m_RenderState = nullptr;
    }
    if (m_ConstantBuffers != nullptr)
    {
        m_ConstantBuffers->~VKConstantBufferSet();
        FreeMemory(m_ConstantBuffers, kMemGfxDevice);
        m_ConstantBuffers = nullptr;
    }
}

void GfxDeviceVK::InitRenderState(VKScratchBufferAllocator& constantScratch, uint32_t uniformAlignment)
{
    // A repeated call changes nothing: the scratch allocator and alignment of the first call stay
    // in force.
    if (m_RenderState != nullptr)
        return;
    void* setBlock = AllocateMemory(sizeof(VKConstantBufferSet), 16, kMemGfxDevice);
    void* blockBlock = AllocateMemory(sizeof(VKRenderStateBlock), 16, kMemGfxDevice);
    if (setBlock == nullptr || blockBlock == nullptr)
        throw std::bad_alloc();
    m_ConstantBuffers = new (setBlock) VKConstantBufferSet(constantScratch, uniformAlignment);
    m_RenderState = new (blockBlock) VKRenderStateBlock(*m_ConstantBuffers);
}

// Render state and constant buffers are not copied, so a device needs its own InitRenderState call
// as well. The destructor body releases none of the members taken over here.
void GfxDeviceVK::CopySharedReferences(const GfxDeviceVK& core)
{
    m_StateCaches = core.m_StateCaches;
    m_DefaultVertexBuffer = core.m_DefaultVertexBuffer;
    m_BufferAllocator = core.m_BufferAllocator;
    m_RenderPassCache = core.m_RenderPassCache;
    m_ImageManager = core.m_ImageManager;
    m_VertexScratch = core.m_VertexScratch;
}

void GfxDeviceVK::InvalidateBoundDescriptorSets()
{
    // Before InitRenderState there are no descriptor sets to reset.
    if (m_RenderState == nullptr)
        return;
    VKDescriptorState& descriptors = m_RenderState->GetDescriptorState();
    for (uint32_t set = 0; set < 4; ++set)
        descriptors.ResetSet(set);
}

// [recording]

VKCommandBuffer* GfxDeviceVK::EnsureCommandBuffer(int32_t mode)
{
    // Returns null when no command buffer can be had, so callers must check the result;
    // m_RecordingMode then keeps its old value.
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (m_CurrentCommandBuffer != nullptr)
    {
        if (m_RecordingMode == mode)
            return m_CurrentCommandBuffer;
        if (m_RecordingMode == kVKRecordingInsidePass)
            CloseRenderPass();
        // A primary stays open across a change of mode, and an idle buffer has nothing to end.
        if (m_CurrentCommandBuffer->GetMode() != kVKCommandBufferPrimary
            && m_CurrentCommandBuffer->GetMode() != kVKCommandBufferIdle)
            m_CurrentCommandBuffer->End();
    }
    else if (core != nullptr)
    {
        if (core->RecordsSecondaries())
            m_CurrentCommandBuffer = GetSecondaryCommandBuffer();
        else if (core->GetCurrentCommandBuffer() == nullptr || core == this)
        {
            // A device other than the core gets here only while the core has no current buffer. It
            // sets up the primary on the core but does not take it, so its own call ends in null.
            VKCommandBuffer* primary = core->GetFramePrimaryCommandBuffer();
            core->SetCurrentCommandBuffer(primary, kVKRecordingNone);
            // A primary that is already recording must not be begun again, as that would discard
            // its commands or be invalid.
            if (primary != nullptr && primary->GetMode() == kVKCommandBufferIdle)
                primary->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
            if (core == this)
                m_CurrentCommandBuffer = primary;
        }
    }
    if (m_CurrentCommandBuffer == nullptr)
        return nullptr;

    // Bindings and dynamic state do not carry over into a newly begun command buffer, so the
    // record of what was sent is cleared. The early return above skips this, since there the
    // buffer goes on unchanged.
    m_AppliedDrawState.ResetSentState();
    if (mode == kVKRecordingInsidePass)
        PrepareRenderPass();
    if (m_CurrentCommandBuffer->GetMode() == kVKCommandBufferIdle)
        BeginCommandBuffer(mode);
    m_RecordingMode = mode;
    return m_CurrentCommandBuffer;
}

void GfxDeviceVK::CloseRenderPass() {}

void GfxDeviceVK::PrepareRenderPass() {}

void GfxDeviceVK::BeginCommandBuffer(int32_t mode)
{
    const bool primary = m_CurrentCommandBuffer->GetMode() == kVKCommandBufferPrimary && !m_IsJobDevice
        && GetVulkanCoreDevice() != nullptr && !GetVulkanCoreDevice()->RecordsSecondaries();
    (void)mode;
    m_CurrentCommandBuffer->Begin(primary ? kVKCommandBufferPrimary : kVKCommandBufferSecondaryRecorded,
        VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
}

void GfxDeviceVK::DestroyRenderPassSwitcher() {}

VKCommandBuffer* GfxDeviceVK::GetSecondaryCommandBuffer()
{
    return nullptr;
}

VKCommandBuffer* GfxDeviceVK::BeginRenderPassRecording()
{
    return nullptr;
}

VKCommandBuffer* GfxDeviceVK::GetUploadCommandBuffer()
{
    return m_UploadCommandBuffer;
}

// [frames]

void GfxDeviceVK::BeginFrame()
{
    SetInsideFrame(true);
}

void GfxDeviceVK::EndFrame()
{
    SetInsideFrame(false);
}

void GfxDeviceVK::PresentFrame() {}

void GfxDeviceVK::Flush() {}

void GfxDeviceVK::FinishRendering() {}

// [process-wide access]

GfxDeviceVK* GetVulkanRecordingDevice()
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    // Also covers a missing core device, in which case the result is null.
    if (core == nullptr || !core->UsesNativeGraphicsJobs())
        return core;
    // With native graphics jobs no client stands in front of a Vulkan device: the thread's
    // device is the core device or the job device its job runs on.
    GfxDevice* device = GetGfxDevice();
    // A thread with no device, or with one of another renderer, falls back to the core device. The
    // renderer check is also what the cast below relies on.
    if (device == nullptr || device->GetRenderer() != kGfxRendererVulkan)
        return core;
    return static_cast<GfxDeviceVK*>(device);
}
