/*
 * Keeps track of the bound colour and depth surfaces and answers size and back-buffer queries from
 * that record. Bind replaces all slots at once, and Unbind empties them. The content state lives
 * on the client surfaces themselves, so it outlasts a binding. SetBoundContent reaches only what
 * is bound at the time of the call, so it has to follow the Bind it refers to.
 */
#include "Runtime/GfxDevice/threaded/ClientRenderTargets.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/threaded/ClientResourceRecords.h"

namespace
{
// A surface without content stays that way: there is nothing to store.
void StoreIfWritten(RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    ClientRenderSurface* client = AsClientSurface(surface);
    if (client->m_ContentState != kClientSurfaceNoContent)
        client->m_ContentState = kClientSurfaceStored;
}

// Width and height are resolved separately: a surface with width 640 and height 0 answers the
// width itself and leaves the height to its real surface.
const RenderSurface* GetSizedSurface(const RenderSurface* surface, bool width)
{
    if (surface == nullptr)
        return nullptr;
    const int32_t own = width ? surface->m_Width : surface->m_Height;
    if (own != 0)
        return surface;
    return GetRealSurface(surface);
}
} // namespace

void ClientRenderTargets::Bind(const RenderTargetSetup& setup, bool timing)
{
    // Counts outside the array are cut to fit, so 10 becomes 8 and -1 becomes 0.
    const int32_t count = std::clamp(setup.colorCount, 0, 8);
    RenderSurface* colors[8] = {};
    for (int32_t i = 0; i < count; ++i)
        colors[i] = setup.color[i];

    if (timing)
    {
        // Compares slot by slot and must run before the slots are overwritten below. A surface
        // that moves from slot 0 to slot 1 therefore counts as losing its binding.
        for (int32_t i = 0; i < 8; ++i)
            if (i >= count || m_ActiveColorSurfaces[i] != colors[i])
                StoreIfWritten(m_ActiveColorSurfaces[i]);
        if (m_ActiveDepthSurface != setup.depth)
            StoreIfWritten(m_ActiveDepthSurface);
    }

    // Copies all eight entries, so slots past count become null instead of keeping old surfaces.
    std::copy(colors, colors + 8, m_ActiveColorSurfaces);
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = count;

    const RenderSurface* color = colors[0];
    const RenderSurface* depth = setup.depth;
    if (color != nullptr && !color->m_BackBuffer && depth != nullptr &&
        (color->m_Width != depth->m_Width || color->m_Height != depth->m_Height))
        ReportError("Dimensions of color surface does not match dimensions of depth surface");
}

// Unlike a timed Bind, this leaves the content states alone.
void ClientRenderTargets::Unbind()
{
    std::fill(m_ActiveColorSurfaces, m_ActiveColorSurfaces + 8, nullptr);
    m_ActiveDepthSurface = nullptr;
    m_ActiveColorCount = 0;
}

void ClientRenderTargets::SetBoundContent(int32_t state, bool colors, bool depth)
{
    if (colors)
        for (int32_t i = 0; i < m_ActiveColorCount; ++i)
            if (m_ActiveColorSurfaces[i] != nullptr)
                AsClientSurface(m_ActiveColorSurfaces[i])->m_ContentState = state;
    if (depth && m_ActiveDepthSurface != nullptr)
        AsClientSurface(m_ActiveDepthSurface)->m_ContentState = state;
}

int32_t ClientRenderTargets::GetCurrentTargetWidth() const
{
    const RenderSurface* sized = GetSizedSurface(m_ActiveColorSurfaces[0], true);
    return sized != nullptr ? sized->m_Width : 0;
}

int32_t ClientRenderTargets::GetCurrentTargetHeight() const
{
    const RenderSurface* sized = GetSizedSurface(m_ActiveColorSurfaces[0], false);
    return sized != nullptr ? sized->m_Height : 0;
}

bool ClientRenderTargets::IsRenderingToBackBuffer() const
{
    return m_ActiveColorSurfaces[0] != nullptr && m_ActiveColorSurfaces[0]->m_BackBuffer;
}
