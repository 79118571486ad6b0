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

// Read-back

QUELT_VK_STAND_IN bool GfxDeviceVK::CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*) { return false; }
QUELT_VK_STAND_IN bool GfxDeviceVK::ReadbackImage(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t) { return false; }
QUELT_VK_STAND_IN void GfxDeviceVK::GrabIntoRenderTexture(RenderSurface*, RenderSurface*, int32_t, int32_t, int32_t, int32_t) {}

// Render targets, render passes and surfaces

QUELT_VK_STAND_IN void GfxDeviceVK::SetRenderTargets(const RenderTargetSetup&) {}
QUELT_VK_STAND_IN void GfxDeviceVK::BeginRenderPass(int32_t, int32_t, int32_t, const RenderPassAttachment*, int32_t, int32_t, const RenderSubPass*, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::NextSubPass() {}
QUELT_VK_STAND_IN void GfxDeviceVK::EndRenderPass() {}
QUELT_VK_STAND_IN void GfxDeviceVK::ResolveColorSurface(RenderSurface*, RenderSurface*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::ResolveDepthSurface(RenderSurface*, RenderSurface*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DiscardContents(RenderSurface*) {}
QUELT_VK_STAND_IN RenderSurface* GfxDeviceVK::GetActiveRenderColorSurface(int32_t) { return nullptr; }
QUELT_VK_STAND_IN RenderSurface* GfxDeviceVK::GetActiveRenderDepthSurface() { return nullptr; }
QUELT_VK_STAND_IN int32_t GfxDeviceVK::GetActiveRenderColorSurfaceCount() { return 0; }
QUELT_VK_STAND_IN int32_t GfxDeviceVK::GetCurrentTargetWidth() { return 0; }
QUELT_VK_STAND_IN int32_t GfxDeviceVK::GetCurrentTargetHeight() { return 0; }
QUELT_VK_STAND_IN size_t GfxDeviceVK::GetRenderSurfaceSize(bool) { return sizeof(RenderSurface); }
QUELT_VK_STAND_IN bool GfxDeviceVK::CreateColorSurfacePlatform(RenderSurface*, int32_t) { return false; }
QUELT_VK_STAND_IN bool GfxDeviceVK::CreateDepthSurfacePlatform(RenderSurface*, int32_t) { return false; }
QUELT_VK_STAND_IN void GfxDeviceVK::DestroyRenderSurfacePlatform(RenderSurface*) {}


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
