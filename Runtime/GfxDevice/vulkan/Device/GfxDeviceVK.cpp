/*
 * Holds what the core device and the job devices share: ownership of the render state and choice
 * of the command buffer to record into. EnsureCommandBuffer is the centre: it keeps the current
 * buffer when the mode fits, and otherwise closes the pass, ends a secondary, prepares the render
 * pass and begins the buffer again. Job devices borrow caches and allocators from the core device,
 * which must outlive their use. GetVulkanRecordingDevice picks the device for the calling thread.
 */
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"

#include <new>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"

#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Memory/Allocation.h"

// [construction]

void* GfxDeviceVK::operator new(size_t size)
{
    // Throws instead of returning null, because a new-expression with an ordinary operator new
    // would go on to construct at that address.
    void* block = AllocateMemory(size, 16, kMemGfxDevice);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void GfxDeviceVK::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

// The compute binding state is a member made here, while the graphics one lives in m_RenderState
// and exists only after InitRenderState.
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
    {
        m_TransientGeometry.store(nullptr, std::memory_order_release);
        // Its default vertex buffers are made and deleted through the core device, which
        // releases them before its release queue's last flush; at shutdown none is left here.
        ReleaseSharedResources();
    }
    // The render state goes first because it was built on a reference to the constant buffers.
    // Both were made by placement new, so each needs its destructor called before its memory is
    // freed.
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

// A second call does nothing and ignores its arguments. The constant buffer set must be
// constructed first, as the render state block is given a reference to it.
void GfxDeviceVK::InitRenderState(VKScratchBufferAllocator& constantScratch, uint32_t uniformAlignment)
{
    if (m_RenderState != nullptr)
        return;
    void* setBlock = AllocateMemory(sizeof(VKConstantBufferSet), 16, kMemGfxDevice);
    void* blockBlock = AllocateMemory(sizeof(VKRenderStateBlock), 16, kMemGfxDevice);
    if (setBlock == nullptr || blockBlock == nullptr)
        throw std::bad_alloc();
    m_ConstantBuffers = new (setBlock) VKConstantBufferSet(constantScratch, uniformAlignment);
    m_RenderState = new (blockBlock) VKRenderStateBlock(*m_ConstantBuffers);
}

// A one-time copy: if the core device later replaces one of these members, this device keeps the
// old value until it is called again.
void GfxDeviceVK::CopySharedReferences(const GfxDeviceVK& core)
{
    m_StateCaches = core.m_StateCaches;
    m_DefaultVertexBuffer = core.m_DefaultVertexBuffer;
    m_BlankTexture = core.m_BlankTexture;
    m_BufferAllocator = core.m_BufferAllocator;
    m_RenderPassCache = core.m_RenderPassCache;
    m_ImageManager = core.m_ImageManager;
    m_VertexScratch = core.m_VertexScratch;
}

// Drops the bindings as well as the sets, so what a draw needs must be written again;
// RebindDescriptorSets keeps the bindings. Neither one reaches m_ComputeDescriptors.
void GfxDeviceVK::InvalidateBoundDescriptorSets()
{
    if (m_RenderState == nullptr)
        return;
    VKDescriptorState& descriptors = m_RenderState->GetDescriptorState();
    for (uint32_t set = 0; set < 4; ++set)
        descriptors.ResetSet(set);
}

void GfxDeviceVK::RebindDescriptorSets()
{
    if (m_RenderState != nullptr)
        m_RenderState->GetDescriptorState().RebindSets();
}

// [recording]

namespace
{
// A command buffer object can exist without a Vulkan handle; having one is what counts as begun
// here.
bool IsBegun(const VKCommandBuffer* commandBuffer)
{
    return commandBuffer != nullptr && commandBuffer->GetCommandBuffer() != VK_NULL_HANDLE;
}
} // namespace

// Returns a begun buffer suited to the mode, or null when none can be had. Going from outside to
// inside a pass, a primary stays open and only gets the pass begun in it, while a secondary is
// ended and begun again with the pass to inherit.
VKCommandBuffer* GfxDeviceVK::EnsureCommandBuffer(int32_t mode)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (m_CurrentCommandBuffer != nullptr)
    {
        if (m_RecordingMode == mode && IsBegun(m_CurrentCommandBuffer))
            return m_CurrentCommandBuffer;
        if (m_RecordingMode == kVKRecordingInsidePass)
            CloseRenderPass();
        // A secondary begun for one mode is begun again for the other (inside a pass it inherits
        // the pass, outside it must not).
        if (m_CurrentCommandBuffer->GetMode() != kVKCommandBufferPrimary && IsBegun(m_CurrentCommandBuffer))
            m_CurrentCommandBuffer->End();
    }
    else if (core != nullptr)
    {
        // A device other than the core takes the frame's primary only while the core has no
        // current buffer; otherwise it gets none and the call returns null. When it is taken, both
        // devices point at the same primary.
        if (core->RecordsSecondaries())
            m_CurrentCommandBuffer = GetSecondaryCommandBuffer();
        else if (core->GetCurrentCommandBuffer() == nullptr || core == this)
        {
            VKCommandBuffer* primary = core->GetFramePrimaryCommandBuffer();
            if (primary != nullptr && !IsBegun(primary))
                primary->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
            core->m_CurrentCommandBuffer = primary;
            m_CurrentCommandBuffer = primary;
        }
    }
    if (m_CurrentCommandBuffer == nullptr)
        return nullptr;

    m_AppliedDrawState.ResetSentState();
    // The pass comes before the buffer's begin because a secondary needs the render pass,
    // framebuffer and subpass as its inheritance.
    if (mode == kVKRecordingInsidePass)
        PrepareRenderPass();
    if (!IsBegun(m_CurrentCommandBuffer))
        BeginCommandBuffer(mode);
    m_RecordingMode = mode;
    return m_CurrentCommandBuffer;
}

// Needs a current command buffer if a pass is begun. EnsureCommandBuffer calls it before ending a
// secondary, and with no pass begun it does nothing.
void GfxDeviceVK::CloseRenderPass()
{
    if (m_RenderPassSwitcher == nullptr || !m_RenderPassSwitcher->IsBegun())
        return;
    // The pass continues, loading what it drew, at the next draw.
    m_RenderPassSwitcher->End(*m_CurrentCommandBuffer, false, -1, 0);
    m_RenderPassSwitcher->Resume(m_ImageIndex, kRenderLoadActionLoad);
}

void GfxDeviceVK::PrepareRenderPass()
{
    if (m_RenderPassSwitcher == nullptr)
        return;
    // The cast relies on every device that is not a job device being the core device. A job device
    // without a setup gets no default pass.
    if (!m_RenderPassSwitcher->HasSetup() && !m_IsJobDevice)
        static_cast<VulkanCoreDevice*>(this)->SetupDefaultRenderPassForRecording();
    if (m_RenderPassSwitcher->IsPending())
    {
        m_RenderPassSwitcher->Begin(*m_CurrentCommandBuffer);
        // State sent before the pass began is forgotten, so the next draw sends it again.
        m_AppliedDrawState.ResetSentState();
    }
}

// A primary inherits nothing, so the mode matters only for a secondary. If the inside mode is
// asked for but no pass has begun, the secondary is begun without one.
void GfxDeviceVK::BeginCommandBuffer(int32_t mode)
{
    if (m_CurrentCommandBuffer->GetMode() == kVKCommandBufferPrimary)
    {
        m_CurrentCommandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        return;
    }
    const bool inPass = mode == kVKRecordingInsidePass && m_RenderPassSwitcher != nullptr && m_RenderPassSwitcher->IsBegun();
    if (inPass)
    {
        const FramebufferSetup& binding = m_RenderPassSwitcher->GetFramebufferBinding();
        m_CurrentCommandBuffer->Begin(kVKCommandBufferSecondaryRecorded, m_RenderPassSwitcher->GetRenderPass(),
            binding.framebuffer, uint32_t(m_RenderPassSwitcher->GetSubpassIndex()));
    }
    else
        m_CurrentCommandBuffer->Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
}

void GfxDeviceVK::DestroyRenderPassSwitcher()
{
    if (m_RenderPassSwitcher == nullptr)
        return;
    m_RenderPassSwitcher->~RenderPassSwitcher();
    FreeMemory(m_RenderPassSwitcher, kMemGfxDevice);
    m_RenderPassSwitcher = nullptr;
}

// Supplies no secondary here, in which case EnsureCommandBuffer returns null when the core records
// secondaries.
VKCommandBuffer* GfxDeviceVK::GetSecondaryCommandBuffer()
{
    return nullptr;
}

VKCommandBuffer* GfxDeviceVK::BeginRenderPassRecording()
{
    // A job device records inside the pass its job continues, into the secondary its job was
    // handed; it begins no pass of its own.
    return m_RecordingMode == kVKRecordingInsidePass ? m_CurrentCommandBuffer : nullptr;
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
    // Without native graphics jobs the core device is the answer on any thread, and null if there
    // is none.
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (core == nullptr || !core->UsesNativeGraphicsJobs())
        return core;
    // With native graphics jobs no client stands in front of a Vulkan device: the thread's
    // device is the core device or the job device its job runs on.
    GfxDevice* device = GetGfxDevice();
    // This test also guards the cast below: the constructor of GfxDeviceVK sets the Vulkan
    // renderer value, so a device of another kind falls back to the core.
    if (device == nullptr || device->GetRenderer() != kGfxRendererVulkan)
        return core;
    return static_cast<GfxDeviceVK*>(device);
}
