#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

#include "Runtime/GfxDevice/opengles/ContextStateMapGLES.h"

FrameBufferGLES::FrameBufferGLES(GLApiWrapper& api, ContextStateGLES* owner)
    : m_Api(api)
    , m_Owner(owner)
    , m_BackBufferFramebuffer{0, owner != nullptr ? owner->m_Context : kNoGLContext}
{
}

FrameBufferGLES::~FrameBufferGLES() = default;

void FrameBufferGLES::DeferSurfaceRelease(RenderSurface* surface)
{
    if (surface != nullptr)
        m_PendingColorReleases.push_back(surface);
}

void FrameBufferGLES::Reset()
{
    m_BackBufferFramebuffer.name = 0;
}

void FrameBufferGLES::FreePendingReleases()
{
    m_PendingColorReleases.clear();
    m_PendingColorReleases.shrink_to_fit();
    m_PendingDepthReleases.clear();
    m_PendingDepthReleases.shrink_to_fit();
}
