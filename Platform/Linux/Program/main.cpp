// The player program: the Linux platform services, the managed runtime and the graphics device
// layer, then the player's own main.
#include <cstdint>

#include "Platform/Linux/Display/RendererChoice.h"
#include "Platform/Linux/LinuxPlayerPlatformServices.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/Mono/MonoRuntimeServices.h"
#include "Runtime/Player/Startup/PlayerMain.h"

namespace
{
LinuxPlayerPlatformServices g_LinuxPlayerPlatformServices;
MonoRuntimeServices g_MonoRuntimeServices;

// Whether the window can take the renderer: the platform makes the OpenGL core context, probes
// Vulkan (an instance with a physical device) and always accepts the null device.
bool LinuxPrepareRenderer(int32_t renderer, int32_t glContextLevel, void* window)
{
    return CreateGfxDeviceForRenderer(renderer, glContextLevel, static_cast<PlatformWindow*>(window));
}

// The program has no OpenGL core device yet: a window whose context could be made runs on the
// null device, which draws nothing, so that a windowed game still starts and runs its frames.
GfxDevice* CreateWindowStandInGfxDevice(int32_t, uint32_t)
{
    return CreateNullGfxDevice();
}
} // namespace

int main(int argc, char** argv)
{
    SetPlayerPlatformServices(&g_LinuxPlayerPlatformServices);
    SetManagedRuntimeServices(&g_MonoRuntimeServices);
    InstallGfxDevicePlayerServices(&LinuxPrepareRenderer);
    SetVulkanDetectionHook(&VKContext::DetectVulkan);
    SetRealGfxDeviceFactory(17, &CreateWindowStandInGfxDevice);
    const int status = PlayerMain(argc, argv);
    SetRealGfxDeviceFactory(17, nullptr);
    SetVulkanDetectionHook(nullptr);
    UninstallGfxDevicePlayerServices();
    SetManagedRuntimeServices(nullptr);
    SetPlayerPlatformServices(nullptr);
    return status;
}
