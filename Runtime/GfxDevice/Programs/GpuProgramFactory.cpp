/*
 * Picks the creation hook for a program type by the type's number range and the renderer of the
 * executing device, then hands the data on. The two hooks are atomics stored with release and
 * loaded with acquire, so a creating thread sees what the installer wrote before it. The support
 * query walks the same ranges without calling a hook, so a new type has to be added to both.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"

#include <atomic>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

namespace
{
std::atomic<GpuProgramCreationHook> s_GLGpuProgramCreation {nullptr};
std::atomic<GpuProgramCreationHook> s_VulkanGpuProgramCreation {nullptr};

bool IsGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

GfxDeviceRenderer RendererOf(const GfxDevice* device)
{
    // Without a device the renderer is kGfxRendererNone, which matches neither GL nor Vulkan, so
    // creation gives null.
    return device != nullptr ? device->GetRenderer() : kGfxRendererNone;
}

bool IsListedGLSLType(int32_t type)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    // The count is capped at the array's length so that the loop cannot read past its end.
    const int32_t count = caps.supportedGpuProgramTypeCount < kMaxSupportedGpuProgramTypes ? caps.supportedGpuProgramTypeCount
                                                                                           : kMaxSupportedGpuProgramTypes;
    for (int32_t i = 0; i < count; ++i)
        if (caps.supportedGpuProgramTypes[i] == type)
            return true;
    return false;
}

bool IsGLSLType(int32_t type)
{
    return type >= kGpuProgramTypeFirstGLSL && type <= kGpuProgramTypeLastGLSL;
}
} // namespace

void SetGLGpuProgramCreation(GpuProgramCreationHook hook)
{
    s_GLGpuProgramCreation.store(hook, std::memory_order_release);
}

void SetVulkanGpuProgramCreation(GpuProgramCreationHook hook)
{
    s_VulkanGpuProgramCreation.store(hook, std::memory_order_release);
}

GpuProgram* CreateGpuProgramFromSource(int32_t type, const void* data, GpuProgramParameters* parameters, const char* name,
    size_t size, void* extra)
{
    const GfxDeviceRenderer renderer = RendererOf(GetExecutingGfxDevice());
    if (IsGLSLType(type))
    {
        // Being on a GL device is not enough: the type must also be in the list of its
        // capabilities.
        if (!IsGLRenderer(renderer) || !IsListedGLSLType(type))
            return nullptr;
        const GpuProgramCreationHook create = s_GLGpuProgramCreation.load(std::memory_order_acquire);
        // The hook was loaded once into a local, so the null test and the call see the same
        // pointer. The hook takes size before parameters, unlike this function.
        return create != nullptr ? create(type, data, size, parameters, name, extra) : nullptr;
    }
    if (type == kGpuProgramTypeVulkan)
    {
        if (renderer != kGfxRendererVulkan)
            return nullptr;
        const GpuProgramCreationHook create = s_VulkanGpuProgramCreation.load(std::memory_order_acquire);
        return create != nullptr ? create(type, data, size, parameters, name, extra) : nullptr;
    }
    // Type 1 and types 9 to 24 leave quietly here; numbers such as 0 or 26 go on to the warning.
    if (type == 1 || (type > kGpuProgramTypeLastGLSL && type <= kGpuProgramTypeLastOtherAPI))
        return nullptr;
    ReportWarning("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader "
                  "asset from an old Quelt version.");
    return nullptr;
}

int32_t IsGpuProgramTypeUnsupported(int32_t type)
{
    const GfxDeviceRenderer renderer = RendererOf(GetGfxDevice());
    // Must come before the range checks: on the null device even type 1 and types 9 to 24 count as
    // usable.
    if (renderer == kGfxRendererNull)
        return 0;
    if (type == 1)
        return 1;
    if (IsGLSLType(type))
        return IsGLRenderer(renderer) && IsListedGLSLType(type) ? 0 : 1;
    if (type > kGpuProgramTypeLastGLSL && type <= kGpuProgramTypeLastOtherAPI)
        return 1;
    if (type == kGpuProgramTypeVulkan)
        return renderer == kGfxRendererVulkan ? 0 : 1;
    return 0;
}
