#pragma once
// The client's copy of the bound render targets, so that target getters answer on the owning
// thread without asking the worker, and the content state of client surfaces (kept for the frame
// statistics) follows binds, clears and draws. Owning thread only.
#include <cstdint>

struct RenderSurface;
struct RenderTargetSetup;

struct ClientRenderTargets
{
    /// Binds the setup's surfaces. With `timing` (frame statistics being timed), a written surface
    /// that loses its binding becomes "stored". Reports, and binds anyway, a colour surface whose
    /// size differs from the depth surface's (back-buffer colour surfaces excepted).
    void Bind(const RenderTargetSetup& setup, bool timing);
    /// Forgets every bound surface.
    void Unbind();
    /// Sets the content state of the bound colour surfaces and/or of the bound depth surface.
    void SetBoundContent(int32_t state, bool colors, bool depth);

    /// The first bound colour surface's width or height, that of its real surface when its own
    /// is 0; 0 without a colour surface.
    int32_t GetCurrentTargetWidth() const;
    int32_t GetCurrentTargetHeight() const;
    /// The back-buffer flag of the first bound colour surface; false without one.
    bool IsRenderingToBackBuffer() const;

    RenderSurface* m_ActiveColorSurfaces[8] = {};
    RenderSurface* m_ActiveDepthSurface = nullptr;
    int32_t m_ActiveColorCount = 0;
};
