#include "Runtime/GfxDevice/opengles/Textures/PendingMipmapsGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

void PendingMipmapsGLES::Append(RenderSurface* surface)
{
    m_Surfaces.push_back(surface);
}

void PendingMipmapsGLES::Remove(RenderSurface* surface)
{
    RenderSurface** kept = std::remove(m_Surfaces.begin(), m_Surfaces.end(), surface);
    m_Surfaces.resize_initialized(size_t(kept - m_Surfaces.begin()));
}

void PendingMipmapsGLES::Generate(GLApiWrapper& gl)
{
    // Each texture is bound on the active unit for the call and the unit's texture put back.
    for (RenderSurface* surface : m_Surfaces)
        GenerateTextureMipmapsGLES(gl, surface->m_TextureID);
    Clear();
}

void PendingMipmapsGLES::Clear()
{
    dynamic_array<RenderSurface*>().swap(m_Surfaces);
}
