// The Vulkan devices as the recorders of the transient geometry buffer: the core device makes its
// buffer here, and every draw of a chunk goes to the device that records on the calling thread
// (GetVulkanRecordingDevice: a job device inside a graphics job, else the main device).
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Memory/TransientGeometryBufferVK.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKVertexDeclarationCache.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

namespace
{
class RecordingDeviceTransientRecorder final : public VKTransientGeometryRecorder
{
public:
    void SetDevice(GfxDeviceVK& device) { m_Device = &device; }

    VkBuffer GetDefaultAttributeBuffer(int32_t kind, uint32_t vertexCount, uint32_t& stride) override
    {
        GfxBuffer* buffer = m_Device->GfxDevice::GetDefaultVertexBuffer(kind, vertexCount, stride);
        if (buffer == nullptr)
            return VK_NULL_HANDLE;
        // The draw that follows records into this command buffer: stamping the buffer with it keeps
        // the buffer alive until the GPU is done with the frame.
        VKCommandBuffer* commandBuffer = m_Device->EnsureCommandBuffer(kVKRecordingInsidePass);
        VKBuffer* vulkanBuffer = static_cast<VKBuffer*>(buffer);
        return commandBuffer != nullptr ? vulkanBuffer->GetBufferForUse(*commandBuffer) : vulkanBuffer->GetVkBuffer();
    }

    void DrawBufferRanges(const VKTransientDraw& draw) override
    {
        const VertexDeclarationVK* record = VKVertexDeclarationCache::GetRecord(draw.declaration);
        const VertexChannelLayout* layout = record != nullptr ? &record->m_Layout : nullptr;
        m_Device->DrawBufferRanges(draw.indexBuffer, draw.indexOffset, draw.vertexBuffers, draw.vertexStrides,
            draw.vertexOffsets, draw.streamCount, draw.ranges, draw.rangeCount, layout, draw.channelMask);
    }

    GfxDeviceStats& GetTransientGeometryStats() override { return m_Device->GetFrameStats(); }

private:
    GfxDeviceVK* m_Device = nullptr;
};

VKTransientGeometryRecorder* FindRecordingDeviceRecorder()
{
    GfxDeviceVK* device = GetVulkanRecordingDevice();
    if (device == nullptr)
        return nullptr;
    // One per thread: a job thread's draws go to its own job device.
    thread_local RecordingDeviceTransientRecorder recorder;
    recorder.SetDevice(*device);
    return &recorder;
}
} // namespace

TransientGeometryBuffer* CreateVulkanTransientGeometryBuffer(VKScratchBufferAllocator& scratch, uint64_t fenceValue)
{
    return new TransientGeometryBufferVK(scratch, fenceValue, &FindRecordingDeviceRecorder);
}

void SetVulkanTransientGeometryFence(TransientGeometryBuffer& buffer, uint64_t fenceValue)
{
    static_cast<TransientGeometryBufferVK&>(buffer).SetFrameNumber(fenceValue);
}
