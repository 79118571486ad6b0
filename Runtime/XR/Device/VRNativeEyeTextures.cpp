#include "Runtime/XR/Device/VRNativeEyeTextures.h"

#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Services/VulkanEyeTextureServices.h"
#include "Runtime/GfxDevice/opengles/Context/VREyeTextureServicesGLES.h"

namespace
{
bool ProvideVRNativeEyeTexture(uint32_t& glName, RenderSurface* surface, int32_t, TextureGLES*)
{
    if (surface == nullptr)
        return false;
    // The device hears the surface's own texture; it may answer another.
    uint64_t native = glName;
    if (!GetVRDeviceInterface().CreateNativeEyeTexture(surface->m_TextureID, surface->m_Width, surface->m_Height,
            surface->m_Flags, surface, native))
        return false;
    glName = static_cast<uint32_t>(native);
    return true;
}

bool ReleaseVRNativeEyeTexture(int32_t, RenderSurface* surface)
{
    return surface != nullptr && GetVRDeviceInterface().DestroyNativeEyeTexture(surface->m_Flags, surface);
}

constexpr VREyeTextureServicesGLES kVRNativeEyeTextureServices = {&ProvideVRNativeEyeTexture, &ReleaseVRNativeEyeTexture};

// The Vulkan device always makes its eye textures: the device hears the engine image that holds
// each one's pixels, as the GL device's name, and answers nothing back.
void VulkanEyeSurfaceMade(RenderSurface* surface, const void* engineImage)
{
    uint64_t native = reinterpret_cast<uint64_t>(engineImage);
    GetVRDeviceInterface().CreateNativeEyeTexture(surface->m_TextureID, surface->m_Width, surface->m_Height,
        surface->m_Flags, surface, native);
}

void VulkanEyeSurfaceDestroyed(RenderSurface* surface)
{
    GetVRDeviceInterface().DestroyNativeEyeTexture(surface->m_Flags, surface);
}

constexpr VREyeTextureServicesVulkan kVulkanEyeTextureServices = {&VulkanEyeSurfaceMade, &VulkanEyeSurfaceDestroyed};
} // namespace

void InstallVRNativeEyeTextureServices(bool install)
{
    SetVREyeTextureServicesGLES(install ? &kVRNativeEyeTextureServices : nullptr);
    SetVREyeTextureServicesVulkan(install ? &kVulkanEyeTextureServices : nullptr);
}
