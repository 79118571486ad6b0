#pragma once
// One GL context's framebuffer state: the framebuffer that stands for the window's back buffer in
// that context, and the render surfaces whose GL objects wait to be released until the context is
// current again (framebuffers are not shared between contexts). Device thread.
#include "Runtime/GfxDevice/opengles/GLTypes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GLApiWrapper;
struct ContextStateGLES;
struct RenderSurface;

class FrameBufferGLES
{
public:
    FrameBufferGLES(GLApiWrapper& api, ContextStateGLES* owner);
    ~FrameBufferGLES();
    FrameBufferGLES(const FrameBufferGLES&) = delete;
    FrameBufferGLES& operator=(const FrameBufferGLES&) = delete;

    /// Queues the surface: its GL objects in this context go when the context is next current.
    void DeferSurfaceRelease(RenderSurface* surface);
    /// Forgets every cached framebuffer without a GL call: they belonged to a lost context.
    void Reset();
    /// Frees both pending-release lists.
    void FreePendingReleases();

    const dynamic_array<RenderSurface*>& GetPendingColorReleases() const { return m_PendingColorReleases; }
    const dynamic_array<RenderSurface*>& GetPendingDepthReleases() const { return m_PendingDepthReleases; }

    GLApiWrapper& m_Api;
    ContextStateGLES* m_Owner;
    /// The window's own framebuffer in this context.
    GLObjectHandle m_BackBufferFramebuffer;

private:
    dynamic_array<RenderSurface*> m_PendingColorReleases;
    dynamic_array<RenderSurface*> m_PendingDepthReleases;
};
