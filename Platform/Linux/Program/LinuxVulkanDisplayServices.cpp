#include "Platform/Linux/Program/LinuxVulkanDisplayServices.h"

#include <cstdint>

#include "Platform/Linux/Display/ScreenDeviceServices.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
bool QueryNativeWindow(void* window, void** outDisplay, unsigned long* outWindow)
{
    const NativeWindowInfo info = GetNativeWindowInfo(static_cast<PlatformWindow*>(window));
    if (!info.valid)
        return false;
    *outDisplay = info.display;
    *outWindow = info.window;
    return true;
}

// The screen manager's device services with the swap-chain reset of the Vulkan device, and the
// render textures' release when the resolution changes (every device).
class LinuxVulkanScreenDeviceServices final : public ScreenDeviceServices
{
public:
    void ReleaseAllRenderTextures() override { RenderTexture::ReleaseAll(); }
    void ResetSwapChain(SDL_Window* window, int32_t width, int32_t height, bool fullscreen, int32_t refreshRate,
        int32_t vSyncCount) override
    {
        VulkanSwapChainParameters parameters;
        parameters.window = window;
        parameters.firstWidth = width;
        parameters.firstHeight = height;
        parameters.width = width;
        parameters.height = height;
        parameters.refreshRate = refreshRate;
        parameters.fullscreen = fullscreen;
        parameters.vSyncCount = vSyncCount;
        InitializeOrResetSwapChain(parameters);
    }
};

LinuxVulkanScreenDeviceServices g_ScreenDeviceServices;
} // namespace

void InstallLinuxVulkanDisplayServices(bool installed)
{
    RegisterVulkanGfxDevice(installed);
    SetVulkanNativeWindowQuery(installed ? &QueryNativeWindow : nullptr);
    SetScreenDeviceServices(installed ? &g_ScreenDeviceServices : nullptr);
}
