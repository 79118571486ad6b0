/*
 * Publishes the core Vulkan device through one global pointer, which the constructor sets and the
 * destructor clears. GetVulkanCoreDevice therefore gives null before construction and after
 * destruction. The frame, swap chain and command buffer methods here have empty bodies or return a
 * fixed null, false or 1, so a caller has to cope with those results.
 */
#include "Runtime/GfxDevice/vulkan/VulkanCoreDevice.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

namespace
{
// Not owned and not locked. It holds one device: constructing a second one would replace the
// first, and destroying either would clear it.
VulkanCoreDevice* g_CoreDevice = nullptr;
} // namespace

VulkanCoreDevice* GetVulkanCoreDevice()
{
    return g_CoreDevice;
}

VulkanCoreDevice::VulkanCoreDevice(int32_t memLabel, VKContext& context, bool graphicsJobs)
    : GfxDeviceVK(memLabel, context), m_GraphicsJobs(graphicsJobs), m_RecordsSecondaries(graphicsJobs)
{
    // Published from inside the constructor body, so the base class and the members in the
    // initialiser list are already built by then.
    g_CoreDevice = this;
    m_IsJobDevice = false;
}

VulkanCoreDevice::~VulkanCoreDevice()
{
    g_CoreDevice = nullptr;
}

void VulkanCoreDevice::SubmitRecordedWork() {}
void VulkanCoreDevice::AcquireNextFrame() {}
void VulkanCoreDevice::AcquireIfNeeded() {}
void VulkanCoreDevice::PresentFrame() {}
void VulkanCoreDevice::Flush() {}
void VulkanCoreDevice::FinishRendering() {}
void VulkanCoreDevice::RecycleRetiredObjects() {}
bool VulkanCoreDevice::RecreateSwapChain(const VKSwapChainDescription&) { return false; }
int32_t VulkanCoreDevice::ChooseSampleCount(int32_t, VkSampleCountFlags) { return 1; }
bool VulkanCoreDevice::ResetSwapChain(const VulkanSwapChainParameters&, int) { return false; }
void VulkanCoreDevice::ResizeSwapChain(int, int) {}
void VulkanCoreDevice::SavePipelineCache() {}
VKCommandBuffer* VulkanCoreDevice::GetSecondaryCommandBuffer() { return nullptr; }
VKCommandBuffer* VulkanCoreDevice::BeginRenderPassRecording() { return nullptr; }
VKCommandBuffer* VulkanCoreDevice::GetUploadCommandBuffer() { return nullptr; }
void VulkanCoreDevice::CopyContextDataFrom(GfxDevice&)
{
    // The call is refused with a log line; neither device is changed.
    PrintConsole("vulkan: CopyContextDataFrom call is invalid on core device.\n");
}
VKCommandBuffer* VulkanCoreDevice::TakePrimaryCommandBuffer() { return nullptr; }
void VulkanCoreDevice::RetirePrimaryCommandBuffer(VKCommandBuffer*, uint64_t) {}
void VulkanCoreDevice::RetireSecondaryCommandBuffer(VKCommandBuffer*, uint64_t) {}
JobCompletionSemaphore* VulkanCoreDevice::TakeJobCompletionSemaphore() { return nullptr; }
void VulkanCoreDevice::RetireJobCompletionSemaphore(JobCompletionSemaphore*, uint64_t) {}
Thread* VulkanCoreDevice::GetSubmissionThread() const { return nullptr; }
void VulkanCoreDevice::AcquireImage() {}
void VulkanCoreDevice::CreateJobDevices() {}
void VulkanCoreDevice::DestroyJobDevices() {}
void VulkanCoreDevice::TransitionAcquiredImage() {}

GfxDevice* CreateVulkanGfxDevice() { return nullptr; }
void RegisterVulkanGfxDevice(bool) {}
