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

    /// Queues the surface's GL names (its texture id when it has one): the framebuffers of this
    /// context that use them go when the context is next current. No GL call.
    void DeferSurfaceRelease(RenderSurface* surface);
    /// Forgets every cached framebuffer without a GL call: they belonged to a lost context.
    void Reset();
    /// Frees both pending-release lists.
    void FreePendingReleases();

    const dynamic_array<uint32_t>& GetPendingTextureReleases() const { return m_PendingTextureReleases; }
    const dynamic_array<uint32_t>& GetPendingRenderbufferReleases() const { return m_PendingRenderbufferReleases; }

    GLApiWrapper& m_Api;
    ContextStateGLES* m_Owner;
    /// The framebuffer that stands for the back buffer in this context; framebuffer 0 at first.
    GLObjectHandle m_BackBufferFramebuffer;

private:
    /// Texture ids and renderbuffer names of surfaces destroyed while this context was not current.
    dynamic_array<uint32_t> m_PendingTextureReleases;
    dynamic_array<uint32_t> m_PendingRenderbufferReleases;
};
