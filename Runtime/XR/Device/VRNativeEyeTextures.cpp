#include "Runtime/XR/Device/VRNativeEyeTextures.h"

#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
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
} // namespace

void InstallVRNativeEyeTextureServices(bool install)
{
    SetVREyeTextureServicesGLES(install ? &kVRNativeEyeTextureServices : nullptr);
}
