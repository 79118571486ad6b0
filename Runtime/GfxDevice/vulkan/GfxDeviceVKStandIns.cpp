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

// State

QUELT_VK_STAND_IN void GfxDeviceVK::Clear(uint32_t, const ColorRGBAf&, float, uint32_t) {}
QUELT_VK_STAND_IN const DeviceBlendState* GfxDeviceVK::CreateBlendState(const GfxBlendState&) { return nullptr; }
QUELT_VK_STAND_IN const DeviceDepthState* GfxDeviceVK::CreateDepthState(const GfxDepthState&) { return nullptr; }
QUELT_VK_STAND_IN const DeviceStencilState* GfxDeviceVK::CreateStencilState(const GfxStencilState&) { return nullptr; }
QUELT_VK_STAND_IN const DeviceRasterState* GfxDeviceVK::CreateRasterState(const GfxRasterState&) { return nullptr; }
QUELT_VK_STAND_IN void GfxDeviceVK::SetBlendState(const DeviceBlendState*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetRasterState(const DeviceRasterState*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetDepthState(const DeviceDepthState*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetStencilState(const DeviceStencilState*, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetSRGBWrite(bool) {}
QUELT_VK_STAND_IN bool GfxDeviceVK::GetSRGBWrite() { return false; }
QUELT_VK_STAND_IN void GfxDeviceVK::SetUserBackfaceMode(bool) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetForceCullMode(int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetWireframe(bool) {}
QUELT_VK_STAND_IN bool GfxDeviceVK::GetWireframe() { return false; }
QUELT_VK_STAND_IN void GfxDeviceVK::SetOddNegativeScale(bool) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetViewport(const RectInt&) {}
QUELT_VK_STAND_IN RectInt GfxDeviceVK::GetViewport() { return {}; }
QUELT_VK_STAND_IN void GfxDeviceVK::SetScissorRect(const RectInt&) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DisableScissor() {}
QUELT_VK_STAND_IN bool GfxDeviceVK::IsScissorEnabled() { return false; }
QUELT_VK_STAND_IN RectInt GfxDeviceVK::GetScissorRect() { return {}; }
QUELT_VK_STAND_IN void GfxDeviceVK::SetGlobalDepthBias(float, float) {}
QUELT_VK_STAND_IN void GfxDeviceVK::ApplyPropertiesToCurrentProgram(const ShaderParameterSheet&) {}
QUELT_VK_STAND_IN bool GfxDeviceVK::IsShaderActive(int32_t) { return false; }
QUELT_VK_STAND_IN void GfxDeviceVK::DestroySubProgram(ShaderSubProgram*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DestroyGpuProgram(GpuProgram*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UpdateConstantBuffer(int32_t, uint32_t, const void*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetShadersThreadable(const ShaderStagePrograms&, const PreparedShaderValues&) {}
QUELT_VK_STAND_IN void GfxDeviceVK::BeforeDrawCall() {}
QUELT_VK_STAND_IN int32_t GfxDeviceVK::GetPresentTiming() { return 0; }
QUELT_VK_STAND_IN bool GfxDeviceVK::IsValidState() { return false; }
QUELT_VK_STAND_IN int32_t GfxDeviceVK::GetDefaultRTFormat() { return 0; }
QUELT_VK_STAND_IN int32_t GfxDeviceVK::GetDefaultHDRRTFormat() { return 0; }

// Textures

QUELT_VK_STAND_IN void GfxDeviceVK::SetTextures(int32_t, int32_t, const GfxTextureBinding*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetTextureParams(TextureID, int32_t, const GfxTextureSamplerSettings&) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UploadTexture2D(TextureID, int32_t, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int32_t, int32_t, int32_t, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UploadTexture3D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UploadTexture2DArray(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DeleteTexture(TextureID) {}
QUELT_VK_STAND_IN void GfxDeviceVK::GenerateMips(RenderSurface*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::CopyTexture(TextureID, TextureID) {}
QUELT_VK_STAND_IN void GfxDeviceVK::CopyTexture(TextureID, int32_t, int32_t, TextureID, int32_t, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::CopyTexture(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TextureID, int32_t, int32_t, int32_t, int32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetTextureName(TextureID, const char*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetRenderSurfaceName(RenderSurface*, const char*) {}
QUELT_VK_STAND_IN intptr_t GfxDeviceVK::GetNativeTexturePointer(TextureID) { return 0; }

// Buffers and vertex declarations

QUELT_VK_STAND_IN GfxBuffer* GfxDeviceVK::CreateBuffer(const GfxBufferDesc&, const void*, uint32_t) { return nullptr; }
QUELT_VK_STAND_IN void GfxDeviceVK::UpdateBuffer(GfxBuffer*, const void*, uint32_t) {}
QUELT_VK_STAND_IN void* GfxDeviceVK::BeginBufferWrite(GfxBuffer*, size_t, size_t) { return nullptr; }
QUELT_VK_STAND_IN void GfxDeviceVK::EndBufferWrite(GfxBuffer*, size_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DeleteBuffer(GfxBuffer*) {}
QUELT_VK_STAND_IN VertexDeclaration* GfxDeviceVK::GetVertexDeclaration(const VertexChannelLayout&) { return nullptr; }
QUELT_VK_STAND_IN TransientGeometryBuffer* GfxDeviceVK::CreateDynamicVBO() { return nullptr; }
QUELT_VK_STAND_IN void* GfxDeviceVK::GetNativeVertexBufferPointer(GfxBuffer*) { return nullptr; }
QUELT_VK_STAND_IN void* GfxDeviceVK::GetNativeIndexBufferPointer(GfxBuffer*) { return nullptr; }
QUELT_VK_STAND_IN void* GfxDeviceVK::GetNativeComputeBufferPointer(ComputeBufferID) { return nullptr; }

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

// Compute

QUELT_VK_STAND_IN void GfxDeviceVK::SetComputeBufferData(ComputeBufferID, const void*, size_t, size_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::GetComputeBufferData(ComputeBufferID, void*, size_t, size_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetComputeBufferCounterValue(ComputeBufferID, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetRandomWriteTargetTexture(int32_t, TextureID) {}
QUELT_VK_STAND_IN void GfxDeviceVK::SetRandomWriteTargetBuffer(int32_t, ComputeBufferID) {}
QUELT_VK_STAND_IN void GfxDeviceVK::ClearRandomWriteTargets() {}
QUELT_VK_STAND_IN bool GfxDeviceVK::HasActiveRandomWriteTarget() { return false; }
QUELT_VK_STAND_IN ComputeProgramHandle GfxDeviceVK::CreateComputeProgram(const uint8_t*, size_t) { return 0; }
QUELT_VK_STAND_IN void GfxDeviceVK::DestroyComputeProgram(ComputeProgramHandle&) {}
QUELT_VK_STAND_IN void GfxDeviceVK::CreateComputeConstantBuffers(uint32_t, const uint32_t*, ConstantBufferHandle*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DestroyComputeConstantBuffers(uint32_t, ConstantBufferHandle*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UpdateComputeConstantBuffers(uint32_t, ConstantBufferHandle*, uint32_t, size_t, const uint8_t*, const uint32_t*, const uint32_t*, const int32_t*) {}
QUELT_VK_STAND_IN void GfxDeviceVK::UpdateComputeResources(const ComputeKernelResources&) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DispatchComputeProgram(ComputeProgramHandle, uint32_t, uint32_t, uint32_t) {}
QUELT_VK_STAND_IN void GfxDeviceVK::DispatchComputeProgramIndirect(ComputeProgramHandle, ComputeBufferID, uint32_t) {}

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
QUELT_VK_STAND_IN GfxBuffer* VulkanCoreDevice::CreateGpuBuffer(VKCommandBuffer*, const GfxBufferDesc&, const void*) { return nullptr; }
QUELT_VK_STAND_IN TransientGeometryBuffer* CreateVulkanTransientGeometryBuffer(VKScratchBufferAllocator&, uint64_t) { return nullptr; }
QUELT_VK_STAND_IN void SetVulkanTransientGeometryFence(TransientGeometryBuffer&, uint64_t) {}
QUELT_VK_STAND_IN void DestroyJobCompletionSemaphore(JobCompletionSemaphore*) {}
