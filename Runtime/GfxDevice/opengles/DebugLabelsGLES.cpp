// Debug labels of the GL objects behind textures and render surfaces, for GL debugging tools. They
// go through the wrapper's object labels, which make no GL call while the driver has none.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureGLES* record = FindTextureGLES(texture))
        m_GLApi.ObjectLabel(kGLObjectTexture, record->glName, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    // A window surface has no GL object of its own.
    if (surface == nullptr || !GetGpuCapabilities().gles.hasDebugLabels || IsSurfaceWithoutStorage(surface))
        return;
    if (surface->m_TextureID != 0)
    {
        if (const TextureGLES* record = FindTextureGLES(surface->m_TextureID))
            m_GLApi.ObjectLabel(kGLObjectTexture, record->glName, name);
        return;
    }
    // Name 0 is no renderbuffer: GL would refuse the label.
    if (const uint32_t renderbuffer = AsSurfaceGLES(surface)->renderbuffer; renderbuffer != 0)
        m_GLApi.ObjectLabel(kGLObjectRenderbuffer, renderbuffer, name);
}
