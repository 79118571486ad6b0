/*
 * Queues render surfaces, then builds the mip chains of their textures in one pass that empties
 * the queue. The queue holds bare pointers that Generate dereferences, so a surface must be
 * removed before it is destroyed.
 */
#include "Runtime/GfxDevice/opengles/PendingMipmapsGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

void PendingMipmapsGLES::Append(RenderSurface* surface)
{
    m_Surfaces.push_back(surface);
}

void PendingMipmapsGLES::Remove(RenderSurface* surface)
{
    // Takes out every occurrence, as Append does not check for duplicates.
    RenderSurface** kept = std::remove(m_Surfaces.begin(), m_Surfaces.end(), surface);
    m_Surfaces.resize_initialized(size_t(kept - m_Surfaces.begin()));
}

void PendingMipmapsGLES::Generate(GLApiWrapper& gl)
{
    for (RenderSurface* surface : m_Surfaces)
    {
        // A surface without a usable GL texture is skipped, yet still leaves the queue.
        const TextureGLES* record = FindTextureGLES(surface->m_TextureID);
        if (record == nullptr || !IsValidGLName(record->glName))
            continue;
        // Bound on the active unit for the call, the unit's texture put back after.
        const uint32_t unit = gl.m_ActiveTextureUnit;
        const uint32_t previousName = gl.m_TextureNames[unit];
        const uint32_t previousTarget = gl.m_TextureTargets[unit];
        gl.BindTexture(record->glName, record->target);
        gl.glGenerateMipmap(record->target);
        // A recorded target of 0 is no GL target, so GL_TEXTURE_2D stands in for it.
        if (previousName != record->glName)
            gl.BindTexture(previousName, previousTarget != 0 ? previousTarget : GL_TEXTURE_2D);
    }
    Clear();
}

void PendingMipmapsGLES::Clear()
{
    // Swapping with an empty array also gives up the storage.
    dynamic_array<RenderSurface*>(kMemGfxDevice).swap(m_Surfaces);
}
