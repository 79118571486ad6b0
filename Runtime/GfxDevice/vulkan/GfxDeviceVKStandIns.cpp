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
QUELT_VK_STAND_IN void DestroyJobCompletionSemaphore(JobCompletionSemaphore*) {}
