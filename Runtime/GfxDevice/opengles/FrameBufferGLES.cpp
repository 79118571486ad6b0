/*
 * Queues the texture ids of surfaces and resets the back-buffer handle, all without a GL call.
 */
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

#include "Runtime/GfxDevice/RenderSurface.h"

FrameBufferGLES::FrameBufferGLES(GLApiWrapper& api, ContextStateGLES* owner)
    : m_Api(api)
    , m_Owner(owner)
    , m_BackBufferFramebuffer{0, ~0ull}
{
}

FrameBufferGLES::~FrameBufferGLES() = default;

void FrameBufferGLES::DeferSurfaceRelease(RenderSurface* surface)
{
    // Texture id 0 means there is no texture to queue; an id queued twice stays twice.
    if (surface != nullptr && surface->m_TextureID != 0)
        m_PendingTextureReleases.push_back(surface->m_TextureID);
}

void FrameBufferGLES::Reset()
{
    // Back to the constructor's value; the pending lists are left as they are.
    m_BackBufferFramebuffer = {0, ~0ull};
}

void FrameBufferGLES::FreePendingReleases()
{
    // Freed, not shrunk: a context that queued once rarely queues again.
    dynamic_array<uint32_t>().swap(m_PendingTextureReleases);
    dynamic_array<uint32_t>().swap(m_PendingRenderbufferReleases);
}
