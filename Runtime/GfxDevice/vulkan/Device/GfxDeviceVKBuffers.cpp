// Buffer operations of the Vulkan devices: creation, updates and deletion under the core
// device's resource mutex, the compute-buffer ids, vertex declarations and the transient geometry
// buffer. A job device creates through the core device (its initial upload going into the job's
// upload command buffer) and forwards deletion, declarations and the dynamic vertex buffer.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKVertexDeclarationCache.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

namespace
{
// Counts nothing unless the frame statistics are timing. The vertex and index tests are
// independent, so a buffer carrying both target bits is counted twice: a 1000-byte upload adds
// 1000 to each byte counter. A buffer with neither bit is not counted.
void CountBufferUploadVK(GfxDeviceStats& stats, const GfxBuffer& buffer, uint64_t bytes)
{
    if (!stats.IsTiming())
        return;
    GfxDeviceStatCounters& counters = stats.GetCounters();
    if (buffer.m_Desc.m_Target & kVKBufferTargetVertex)
    {
        counters.m_VertexBufferUploads += 1;
        counters.m_VertexBufferUploadBytes += int64_t(bytes);
    }
    if (buffer.m_Desc.m_Target & kVKBufferTargetIndex)
    {
        counters.m_IndexBufferUploads += 1;
        counters.m_IndexBufferUploadBytes += int64_t(bytes);
    }
}

// The id a compute buffer is known by (the description's flags word, as the buffer layer sets it).
uint32_t ComputeBufferIdOf(const GfxBufferDesc& desc)
{
    // Zero means "no id" to the callers: creation and deletion then leave the id table alone, and
    // FindGpuBuffer answers null for it without a lookup.
    return (desc.m_Target & kVKBufferTargetComputeKinds) != 0 ? desc.m_Flags : 0u;
}
} // namespace

GfxBuffer* VulkanCoreDevice::CreateGpuBuffer(VKCommandBuffer* commandBuffer, const GfxBufferDesc& desc, const void* initialData)
{
    if (m_BufferAllocator == nullptr)
        return nullptr;
    MutexAutoLock lock(m_ResourceMutex);
    // A job's own upload command buffer, when passed in, is kept. Without one, the core's is
    // fetched only if device memory is separate; otherwise the buffer is constructed with a null
    // command buffer.
    if (commandBuffer == nullptr && GetVulkanCapabilities().hasSeparateDeviceMemory)
        commandBuffer = GetUploadCommandBuffer();
    VKBuffer* buffer = new VKBuffer(*m_BufferAllocator, desc, initialData, commandBuffer);
    if (initialData != nullptr)
        CountBufferUploadVK(m_FrameStats, *buffer, desc.m_Size);
    // Registered under the same mutex DeleteBuffer holds while removing the entry, so the two
    // cannot interleave on the id table.
    if (const uint32_t id = ComputeBufferIdOf(desc); id != 0)
        RegisterGpuBuffer(id, buffer);
    RegisterBuffer(buffer);
    return buffer;
}

// Takes no lock itself: CreateGpuBuffer calls it with the resource mutex already held, as
// DeleteBuffer does for the counterpart below.
void VulkanCoreDevice::RegisterGpuBuffer(uint32_t id, VKBuffer* buffer)
{
    if (m_ImageManager != nullptr)
        m_ImageManager->GetComputeBuffers().Register(id, buffer);
}

void VulkanCoreDevice::UnregisterGpuBuffer(uint32_t id)
{
    if (m_ImageManager != nullptr)
        m_ImageManager->GetComputeBuffers().Unregister(id);
}

VKBuffer* GfxDeviceVK::FindGpuBuffer(ComputeBufferID id) const
{
    return id != 0 && m_ImageManager != nullptr ? m_ImageManager->GetComputeBuffers().Find(id) : nullptr;
}

// The last parameter, the creation flags, is ignored. The core device builds the buffer even for a
// job device, so registration happens in one place.
GfxBuffer* GfxDeviceVK::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (core == nullptr)
        return nullptr;
    return core->CreateGpuBuffer(m_IsJobDevice ? m_UploadCommandBuffer : nullptr, desc, initialData);
}

void GfxDeviceVK::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (m_IsJobDevice || buffer == nullptr || data == nullptr || core == nullptr)
        return;
    MutexAutoLock lock(core->GetResourceMutex());
    VKCommandBuffer* commandBuffer = GetVulkanCapabilities().hasSeparateDeviceMemory ? core->GetUploadCommandBuffer() : nullptr;
    // The upload is counted at the buffer's full described size, and only when SetData reports
    // success.
    if (static_cast<VKBuffer*>(buffer)->SetData(data, commandBuffer, 0, 0))
        CountBufferUploadVK(m_FrameStats, *buffer, buffer->m_Desc.m_Size);
}

void* GfxDeviceVK::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t)
{
    if (buffer == nullptr)
        return nullptr;
    VKBuffer* vkBuffer = static_cast<VKBuffer*>(buffer);
    // The write may replace a version the GPU still reads; the new one starts in this command buffer.
    vkBuffer->TransitionForWrite(m_CurrentCommandBuffer);
    return vkBuffer->BeginWrite(offset);
}

void GfxDeviceVK::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<VKBuffer*>(buffer)->EndWrite();
    // Counts what the caller says it wrote, not the buffer's size: 256 bytes written into a
    // 4096-byte buffer add 256.
    CountBufferUploadVK(m_FrameStats, *buffer, bytesWritten);
}

void GfxDeviceVK::DeleteBuffer(GfxBuffer* buffer)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (buffer == nullptr || core == nullptr)
        return;
    // Forwarded before any locking, because the core's own DeleteBuffer takes the resource mutex.
    if (m_IsJobDevice)
    {
        core->DeleteBuffer(buffer);
        return;
    }
    MutexAutoLock lock(core->GetResourceMutex());
    // The entry is removed only while it still names this buffer. If id 7 now finds buffer B,
    // deleting an older buffer A that was also created with id 7 leaves B reachable.
    if (const uint32_t id = ComputeBufferIdOf(buffer->m_Desc); id != 0 && FindGpuBuffer(id) == buffer)
        core->UnregisterGpuBuffer(id);
    // Every record of the buffer is dropped before the delete below, while the pointer is still
    // valid.
    UnregisterBuffer(buffer);
    // A random-write slot still naming the buffer would bind the freed record at the next draw.
    if (m_RenderState != nullptr)
        m_RenderState->ForgetRandomWriteTarget(static_cast<VKBuffer*>(buffer));
    delete static_cast<VKBuffer*>(buffer);
}

VertexDeclaration* GfxDeviceVK::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (core == nullptr || core->GetVertexDeclarationCache() == nullptr)
        return nullptr;
    return core->GetVertexDeclarationCache()->GetVertexDeclaration(layout);
}

// Allocates nothing: the caller gets the transient geometry buffer the core device holds, or null
// when there is no core.
TransientGeometryBuffer* GfxDeviceVK::CreateDynamicVBO()
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    return core != nullptr ? core->GetTransientGeometry() : nullptr;
}

// The result is the Vulkan buffer handle itself cast to a pointer, not an address of the buffer's
// contents, so it must not be dereferenced as data.
void* GfxDeviceVK::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? reinterpret_cast<void*>(static_cast<VKBuffer*>(buffer)->GetVkBuffer()) : nullptr;
}

void* GfxDeviceVK::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    // Vertex and index buffers are both VKBuffer objects, so one conversion serves both, null
    // included.
    return GetNativeVertexBufferPointer(buffer);
}

void* GfxDeviceVK::GetNativeComputeBufferPointer(ComputeBufferID id)
{
    // A job device answers null even for an id that has a buffer; elsewhere an unknown id or 0
    // gives null through FindGpuBuffer.
    if (m_IsJobDevice)
        return nullptr;
    VKBuffer* buffer = FindGpuBuffer(id);
    return buffer != nullptr ? reinterpret_cast<void*>(buffer->GetVkBuffer()) : nullptr;
}

// Each call makes a new cache and keeps no reference to it, so its lifetime is up to the caller.
VertexDeclarationCache* CreateVulkanVertexDeclarationCache()
{
    return new VKVertexDeclarationCache();
}
