/*
 * Prepares what a renderer needs before its device is made and reports whether it can be used.
 * OpenGL core ends with a master context in place, Vulkan relies on an installed probe, and the
 * null renderer needs nothing.
 */
#include "Platform/Linux/Display/RendererChoice.h"

#include "Platform/Linux/Display/GLContexts.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Startup/GfxRenderer.h"

namespace
{
// Starts as null, so Vulkan is refused until a probe is installed.
constinit SeamSlot<VulkanDetectionHook> s_VulkanDetectionHook{nullptr};
} // namespace

void SetVulkanDetectionHook(VulkanDetectionHook hook)
{
    s_VulkanDetectionHook.Set(hook);
}

bool CreateGfxDeviceForRenderer(int32_t renderer, int32_t glContextVersionIndex, PlatformWindow* window)
{
    switch (renderer)
    {
        case kGfxRendererOpenGLCore:
        {
            // An existing master context is reused as it is; the version index and window of a
            // later call then have no effect.
            if (!HasMasterGraphicsContext())
            {
                const int32_t index = glContextVersionIndex == 0 ? kGLCoreVersionLast : glContextVersionIndex;
                // The version attributes must be set before the context is created, because
                // creation reads them.
                SetGLCoreProfileVersion(index);
                InitializeMasterGraphicsContext(index, window);
            }
            // Initialisation returns no result, so success is read from the master context itself;
            // in batch mode none is made and this fails.
            if (HasMasterGraphicsContext())
                return true;
            PrintConsole("Failed to create valid graphics context: please ensure you meet the minimum requirements\n"
                         "E.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n");
            return false;
        }
        case kGfxRendererVulkan:
        {
            const VulkanDetectionHook detect = s_VulkanDetectionHook.Get();
            return detect != nullptr && detect() == 2;
        }
        case kGfxRendererNull:
            return true;
        default:
        {
            const core::string message = FormatString("Unknown renderer %d", renderer);
            ReportFixedPlace(message.c_str(), kLogModeError, __FILE__, __LINE__);
            return false;
        }
    }
}
