#include "Platform/Linux/Program/LinuxPlayerProgram.h"

#include <cstdint>

#include "Modules/AudioVideo/AudioVideoSources.h"
#include "Platform/Linux/Display/RendererChoice.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Platform/Linux/LinuxPlayerPlatformServices.h"
#include "Platform/Linux/Program/LinuxGLDisplayServices.h"
#include "Platform/Linux/Program/LinuxConnectPlatformServices.h"
#include "Platform/Linux/Program/LinuxScriptPlatformServices.h"
#include "Platform/Linux/Program/LinuxVulkanDisplayServices.h"
#include "Platform/Linux/ProxyFromEnvironment.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/Mono/MonoRuntimeServices.h"
#include "Runtime/Player/Startup/PlayerMain.h"
#include "Runtime/Rendering/Images/LoadImage.h"
#include "Runtime/Web/Transport/CurlSetup.h"

namespace
{
LinuxPlayerPlatformServices g_LinuxPlayerPlatformServices;
MonoRuntimeServices g_MonoRuntimeServices;
LinuxGLDisplayServices g_GLDisplayServices;
LinuxScriptPlatformServices g_ScriptPlatformServices;
LinuxConnectPlatformServices g_ConnectPlatformServices;

// Whether the window can take the renderer: the platform makes the OpenGL core context, probes
// Vulkan (an instance with a physical device) and always accepts the null device.
bool LinuxPrepareRenderer(int32_t renderer, int32_t glContextLevel, void* window)
{
    return CreateGfxDeviceForRenderer(renderer, glContextLevel, static_cast<PlatformWindow*>(window));
}

// The window icon comes through the images subsystem's PNG decoder.
bool DecodeWindowIcon(const char* path, PlatformIconImage& image)
{
    return DecodePNGFileToRGBA32(path, image.width, image.height, image.pixels);
}
} // namespace

int RunLinuxPlayerProgram(int argc, char** argv)
{
    SetPlayerPlatformServices(&g_LinuxPlayerPlatformServices);
    SetManagedRuntimeServices(&g_MonoRuntimeServices);
    SetGLDisplayServices(&g_GLDisplayServices);
    SetScriptPlatformServices(&g_ScriptPlatformServices);
    SetConnectPlatformServices(&g_ConnectPlatformServices);
    InstallGfxDevicePlayerServices(&LinuxPrepareRenderer);
    // Renderers 8, 11 and 17 run on the GL device over the display seam installed above.
    RegisterGfxDeviceGLES(true);
    // Renderer 21 runs on the Vulkan device over the window's X11 display and window.
    InstallLinuxVulkanDisplayServices(true);
    SetVulkanDetectionHook(&VKContext::DetectVulkan);
    SetWindowIconDecoderHook(&DecodeWindowIcon);
    // Web requests take the standard proxy variables' proxy; the lookup only reads the environment,
    // so the request workers may call it.
    SetProxyFromEnvironmentHook(&GetProxyFromEnvironment);
    // A video's audio tracks play through the audio sources the video player names.
    InstallAudioVideoSources(true);
    const int status = PlayerMain(argc, argv);
    InstallAudioVideoSources(false);
    SetProxyFromEnvironmentHook(nullptr);
    SetWindowIconDecoderHook(nullptr);
    SetVulkanDetectionHook(nullptr);
    InstallLinuxVulkanDisplayServices(false);
    RegisterGfxDeviceGLES(false);
    UninstallGfxDevicePlayerServices();
    SetConnectPlatformServices(nullptr);
    SetScriptPlatformServices(nullptr);
    SetGLDisplayServices(nullptr);
    SetManagedRuntimeServices(nullptr);
    SetPlayerPlatformServices(nullptr);
    return status;
}
