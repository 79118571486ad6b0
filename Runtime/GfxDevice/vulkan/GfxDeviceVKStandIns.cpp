// Empty bodies for the device operations whose families are still being written, so that the
// device links and runs meanwhile. Each is a weak definition: the family file's own definition
// replaces it at link time, and the entry here is then deleted. Compiled on its own (a batch
// holding a family file would see two definitions).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VulkanCoreDevice.h"

#define QUELT_VK_STAND_IN __attribute__((weak))

// Draws

QUELT_VK_STAND_IN void GfxDeviceVK::DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t, int32_t, ComputeBufferID, uint32_t, VertexDeclaration*, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DrawNullGeometry(int32_t, int32_t, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DrawNullGeometryIndirect(int32_t, ComputeBufferID, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DrawNullGeometryIndexed(int32_t, GfxBuffer*, int32_t, int32_t, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DrawNullGeometryIndexedIndirect(int32_t, GfxBuffer*, ComputeBufferID, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DrawBufferRanges(VkBuffer, uint64_t, const VkBuffer*, const uint32_t*, const uint64_t*, int32_t, const DrawBuffersRange*, int32_t, const VertexChannelLayout*, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::PrepareDraw() {}

// Native graphics jobs and transient geometry

QUELT_VK_STAND_IN void VulkanCoreDevice::ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction,
    RenderJobContext** contexts, void* userData, JobFence* fence)
{
    GfxDevice::ExecuteRenderJobs(count, jobFunction, contexts, userData, fence);
}
QUELT_VK_STAND_IN void VulkanCoreDevice::EndAsyncJobFrame()
{
    AcquireIfNeeded();
    GfxDevice::EndAsyncJobFrame();
}
QUELT_VK_STAND_IN TransientGeometryBuffer* CreateVulkanTransientGeometryBuffer(VKScratchBufferAllocator&, uint64_t) { return nullptr; }
QUELT_VK_STAND_IN void SetVulkanTransientGeometryFence(TransientGeometryBuffer&, uint64_t) {}
QUELT_VK_STAND_IN void DestroyJobCompletionSemaphore(JobCompletionSemaphore*) {}
