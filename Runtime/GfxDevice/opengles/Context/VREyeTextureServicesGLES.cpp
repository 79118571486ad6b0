/*
 * Routes the GL surface code's requests about VR eye textures to an installable table of function
 * pointers. A slot holds the current table and starts with defaults that decline both requests, so
 * the two entry points can be called before anything is installed.
 */
#include "Runtime/GfxDevice/opengles/Context/VREyeTextureServicesGLES.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
bool ProvideNoEyeTexture(uint32_t&, RenderSurface*, int32_t, TextureGLES*)
{
    return false;
}

bool ReleaseNoEyeTexture(int32_t, RenderSurface*)
{
    return false;
}

constexpr VREyeTextureServicesGLES kNoVRDevice = {ProvideNoEyeTexture, ReleaseNoEyeTexture};
constinit SeamSlot<const VREyeTextureServicesGLES*> g_VREyeTextureServices(&kNoVRDevice);
} // namespace

void SetVREyeTextureServicesGLES(const VREyeTextureServicesGLES* services)
{
    g_VREyeTextureServices.Set(services);
}

bool ProvideVREyeTextureGLES(uint32_t& glName, RenderSurface* surface, TextureGLES* record)
{
    const VREyeTextureServicesGLES* services = g_VREyeTextureServices.Get();
    // A table may leave an entry null, which counts as declined and leaves glName unchanged.
    return services->m_ProvideEyeTexture != nullptr && services->m_ProvideEyeTexture(glName, surface, 0, record);
}

bool ReleaseVREyeTextureGLES(RenderSurface* surface)
{
    const VREyeTextureServicesGLES* services = g_VREyeTextureServices.Get();
    return services->m_ReleaseEyeTexture != nullptr && services->m_ReleaseEyeTexture(0, surface);
}
