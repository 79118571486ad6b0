// The target state of one context's framebuffer state: requests recorded by SetActive and applied
// once by PrepareTargets (bind, viewport and scissor, owed mipmaps, load actions), store actions
// applied when a set is left, invalidation, the clear, discards and context activation.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/GLClearWithState.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/PendingMipmapsGLES.h"

namespace
{
// Two zero names match whatever context they carry; other handles must be equal in full.
bool SameHandle(const GLObjectHandle& a, const GLObjectHandle& b)
{
    return (a.name == 0 && b.name == 0) || a == b;
}

bool HasFormatFlag(uint32_t format, uint32_t flag)
{
    return (GetGraphicsFormatDesc(GraphicsFormat(format)).flags & flag) != 0;
}

void SetRect(int32_t (&rect)[4], int32_t x, int32_t y, int32_t width, int32_t height)
{
    rect[0] = x;
    rect[1] = y;
    rect[2] = width;
    rect[3] = height;
}

// Reads a surface action and resets it: consumed once.
uint8_t TakeAction(uint8_t& action)
{
    const uint8_t value = action;
    action = 0;
    return value;
}
} // namespace

// A window surface handed in by a caller may be another record than this state's own, so it is
// swapped for m_BackBufferColor or m_BackBufferDepth. For colour only slot 0 is looked at.
void FrameBufferGLES::UseOwnBackBufferSurfaces(RenderTargetSetup& setup)
{
    if (setup.color[0] != nullptr && setup.color[0]->m_BackBuffer)
        setup.color[0] = &m_BackBufferColor;
    if (setup.depth != nullptr && setup.depth->m_BackBuffer)
        setup.depth = &m_BackBufferDepth;
}

// Records a request and leaves m_BoundTargets and the draw binding to PrepareTargets. After two
// calls in a row only the second set gets bound.
void FrameBufferGLES::SetActive(const RenderTargetSetup& setup)
{
    if (!m_Initialised)
        Initialise();
    // Has to come before the next set is bound, because the invalidation acts on the framebuffer
    // still bound, the one of the set being left.
    ApplyStoreActions();
    // Copied first: the request may be one of this state's own sets.
    RenderTargetSetup request = setup;
    UseOwnBackBufferSurfaces(request);
    m_ActiveTargets = request;
    m_ActiveValid = true;
    m_TargetsPending = true;
    // A depth-only set (shadow maps) takes its depth surface's size rather than an empty rectangle.
    const RenderSurface* sized = m_ActiveTargets.color[0] != nullptr ? m_ActiveTargets.color[0] : m_ActiveTargets.depth;
    // Each new set resets both requested rectangles to the full target, for instance {0, 0, 64,
    // 32} for a 64 x 32 colour surface, so a caller's own viewport or scissor must be set after
    // this call.
    SetRect(m_RequestedViewport, 0, 0, sized != nullptr ? sized->m_Width : 0, sized != nullptr ? sized->m_Height : 0);
    std::memcpy(m_RequestedScissor, m_RequestedViewport, sizeof(m_RequestedScissor));
    m_ActiveFramebuffer = GetFramebuffer(m_ActiveTargets);
}

void FrameBufferGLES::ActivateTargets(FrameBufferTargetsGLES which, bool dontCare)
{
    RenderTargetSetup& setup = which == kTargetsBackBuffer ? m_BackBufferTargets : which == kTargetsActive ? m_ActiveTargets : m_BoundTargets;
    if (dontCare)
    {
        // The action goes into the surfaces as well as the setup, since PrepareTargets reads
        // m_LoadAction from the surface.
        setup.colorLoadAction[0] = kSurfaceLoadDontCare;
        if (setup.color[0] != nullptr)
            setup.color[0]->m_LoadAction = kSurfaceLoadDontCare;
        setup.depthLoadAction = kSurfaceLoadDontCare;
        if (setup.depth != nullptr)
            setup.depth->m_LoadAction = kSurfaceLoadDontCare;
    }
    SetActive(setup);
}

void FrameBufferGLES::BindTargets(FrameBufferTargetsGLES which)
{
    if (which == kTargetsBackBuffer)
    {
        m_BoundTargets = m_BackBufferTargets;
        m_BoundFramebuffer = m_BackBufferFramebuffer;
    }
    else if (which == kTargetsActive)
    {
        m_BoundTargets = m_ActiveTargets;
        m_BoundFramebuffer = m_ActiveFramebuffer;
    }
    m_Api.BindFramebuffer(kGLDrawFramebuffer, m_BoundFramebuffer);
    m_BoundValid = true;
    // The rectangles reach GL only now, together with their framebuffer; SetViewport and
    // SetScissor hold them back while a set is pending.
    ApplyRect(m_RequestedViewport, m_GLViewport, false);
    ApplyRect(m_RequestedScissor, m_GLScissor, true);
}

void FrameBufferGLES::ApplyRect(const int32_t requested[4], int32_t applied[4], bool scissor)
{
    // A rectangle equal to the last one sent costs no GL call. This relies on the cache matching
    // GL, so code that changes GL's viewport or scissor directly must be followed by
    // InvalidateCachedState.
    if (std::equal(requested, requested + 4, applied))
        return;
    std::copy(requested, requested + 4, applied);
    if (scissor)
        m_Api.glScissor(applied[0], applied[1], applied[2], applied[3]);
    else
        m_Api.glViewport(applied[0], applied[1], applied[2], applied[3]);
}

void FrameBufferGLES::PrepareTargets()
{
    if (!m_TargetsPending)
        return;
    const GpuCapabilities& caps = GetGpuCapabilities();
    BindTargets(kTargetsActive);
    DeviceStateGLES* device = GetDeviceStateGLES();
    PendingMipmapsGLES* mipmaps = device != nullptr ? device->m_PendingMipmaps : nullptr;
    // Mipmaps owed from earlier sets are generated before this set's surfaces are appended below,
    // so a surface's chain is built after it was drawn to and not at the moment it is bound.
    if (mipmaps != nullptr)
        mipmaps->Generate(m_Api);

    bool discard[kMaxColorRenderTargets] = {};
    bool depthDontCare = false;
    // The load action is consumed here, so preparing the same surface again without a new request
    // keeps its contents.
    if (m_BoundTargets.depth != nullptr)
        depthDontCare = TakeAction(m_BoundTargets.depth->m_LoadAction) == kSurfaceLoadDontCare;
    const int32_t count = std::clamp(m_BoundTargets.colorCount, 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurface* color = m_BoundTargets.color[i];
        if (color == nullptr)
            continue;
        discard[i] = TakeAction(color->m_LoadAction) == kSurfaceLoadDontCare;
        const uint32_t automatic = kSurfaceAutoMipmaps | kSurfaceMipmapped;
        // Both bits must be set: flags 0x82 queue the surface, 0x80 alone does not.
        if ((color->m_Flags & automatic) == automatic && mipmaps != nullptr)
            mipmaps->Append(color);
    }
    if (caps.gles.invalidateOnTargetSwitch && caps.gles.hasInvalidateFramebuffer)
        Invalidate(discard, depthDontCare, caps.gles.invalidateStencilSeparately);
    // With this capability, contents that need not be loaded are cleared. Colour slot 0 or depth
    // decides; a don't-care in slot 1 alone starts no clear. Depth and stencil go together, to 1.0
    // and 0.
    if (caps.gles.clearOnTargetSwitch && device != nullptr && device->m_RenderStates != nullptr && (discard[0] || depthDontCare))
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        ClearWithState(m_Api, *device->m_RenderStates, discard[0], depthDontCare, depthDontCare, black, 0, 1.0f);
    }
    m_TargetsPending = false;
}

// Works on the bound set, not the requested one. Since TakeAction resets each action, a second
// SetActive before the next PrepareTargets finds nothing left to discard.
void FrameBufferGLES::ApplyStoreActions()
{
    bool discard[kMaxColorRenderTargets] = {};
    bool any = false;
    const int32_t count = std::clamp(m_BoundTargets.colorCount, 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < count; ++i)
    {
        if (RenderSurface* color = m_BoundTargets.color[i])
        {
            discard[i] = TakeAction(color->m_StoreAction) == kSurfaceStoreDontCare;
            any = any || discard[i];
        }
    }
    bool depth = false;
    if (m_BoundTargets.depth != nullptr)
        depth = TakeAction(m_BoundTargets.depth->m_StoreAction) == kSurfaceStoreDontCare;
    if (any || depth)
        InvalidateIfSupported(discard, depth, GetGpuCapabilities().gles.invalidateStencilSeparately);
}

void FrameBufferGLES::Invalidate(const bool discardColor[kMaxColorRenderTargets], bool depth, bool separateStencil)
{
    GLApiWrapper& gl = m_Api;
    if (gl.glInvalidateFramebuffer == nullptr)
        return;
    // GL names the default framebuffer's buffers GL_COLOR, GL_DEPTH and GL_STENCIL and takes
    // attachment points only for framebuffer objects, so the kind of framebuffer picks the enums.
    const bool window = gl.NameInThisContext(m_BoundFramebuffer) == 0;
    GLenum list[kMaxColorRenderTargets + 2];
    GLsizei count = 0;
    const int32_t colors = std::clamp(m_BoundTargets.colorCount, 0, kMaxColorRenderTargets);
    // For a framebuffer object, discards {true, false, true} give GL_COLOR_ATTACHMENT0 and
    // GL_COLOR_ATTACHMENT2 with a count of 2. The two extra places in the list are for depth and
    // stencil.
    for (int32_t i = 0; i < colors; ++i)
        if (discardColor[i])
            list[count++] = window ? GL_COLOR : GL_COLOR_ATTACHMENT0 + uint32_t(i);
    // The window's depth entries only go with a depth surface that has a depth format.
    const RenderSurfaceGLES* depthSurface = AsSurfaceGLES(m_BoundTargets.depth);
    if (depth && window && (depthSurface == nullptr || !HasFormatFlag(depthSurface->format, kFormatFlagDepth)))
        depth = false;
    if (!depth)
    {
        if (count != 0)
            gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
        return;
    }
    list[count++] = window ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    const GLenum stencil = window ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    if (separateStencil)
        gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencil);
    else
        list[count++] = stencil;
    gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

void FrameBufferGLES::InvalidateIfSupported(const bool discardColor[kMaxColorRenderTargets], bool depth, bool separateStencil)
{
    if (GetGpuCapabilities().gles.hasInvalidateFramebuffer)
        Invalidate(discardColor, depth, separateStencil);
}

void FrameBufferGLES::InvalidateBackBufferDepthStencil(bool onlyWhenBound, bool separateStencil)
{
    if (!GetGpuCapabilities().gles.hasInvalidateFramebuffer)
        return;
    if (onlyWhenBound && !SameHandle(m_BoundFramebuffer, m_BackBufferFramebuffer))
        return;
    const bool none[kMaxColorRenderTargets] = {};
    Invalidate(none, true, separateStencil);
}

void FrameBufferGLES::DiscardContents(RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    bool inUse = false;
    if (surface->m_ColorSurface)
    {
        // Membership is tested against the requested set, which may not be bound yet.
        const int32_t count = std::clamp(m_ActiveTargets.colorCount, 0, kMaxColorRenderTargets);
        inUse = std::find(m_ActiveTargets.color, m_ActiveTargets.color + count, surface) != m_ActiveTargets.color + count;
    }
    else
        inUse = m_ActiveTargets.depth == surface;
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Only a surface in the active set gets a store discard, carried out when that set is left;
    // for others the action is reset to 0.
    surface->m_StoreAction = caps.gles.hasInvalidateFramebuffer && inUse ? kSurfaceStoreDontCare : 0;
    surface->m_LoadAction = caps.isTileBasedGpu ? kSurfaceLoadDontCare : 0;
}

// Stencil comes before depth here; int and float convert into each other silently, so swapped
// arguments still compile.
void FrameBufferGLES::Clear(uint32_t flags, const float color[4], int32_t stencil, float depth)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    RenderSurface* activeColor = m_ActiveTargets.color[0];
    // This has to run before PrepareTargets, which consumes the load actions and would clear once
    // more. A viewport of {0, 0, 64, 32} on a 64 x 32 target passes the test; {0, 0, 32, 32}
    // leaves the actions in place.
    if (caps.gles.clearOnTargetSwitch && m_TargetsPending && activeColor != nullptr && m_RequestedViewport[0] == 0 &&
        m_RequestedViewport[1] == 0 && m_RequestedViewport[2] == activeColor->m_Width &&
        m_RequestedViewport[3] == activeColor->m_Height)
    {
        // This clear covers the whole target: the emulated don't-care clear is not needed.
        activeColor->m_LoadAction = 0;
        if (m_ActiveTargets.depth != nullptr)
            m_ActiveTargets.depth->m_LoadAction = 0;
    }
    PrepareTargets();
    const RenderSurface* boundColor = m_BoundTargets.color[0];
    const RenderSurfaceGLES* boundDepth = AsSurfaceGLES(m_BoundTargets.depth);
    // Flag bits are 1 for colour, 2 for depth and 4 for stencil, and each is dropped when its
    // surface is absent or carries flag 0x40. Stencil also needs a format with stencil, except on
    // a window surface, whose format is not asked.
    const bool depthStored = boundDepth != nullptr && !IsSurfaceWithoutStorage(boundDepth);
    const bool clearColor = (flags & 1) != 0 && boundColor != nullptr && !IsSurfaceWithoutStorage(boundColor);
    const bool clearDepth = (flags & 2) != 0 && depthStored;
    const bool clearStencil = (flags & 4) != 0 && depthStored &&
                              (boundDepth->m_BackBuffer || HasFormatFlag(boundDepth->format, kFormatFlagStencil));
    DeviceStateGLES* device = GetDeviceStateGLES();
    if (device == nullptr || device->m_RenderStates == nullptr)
        return;
    ClearWithState(m_Api, *device->m_RenderStates, clearColor, clearDepth, clearStencil, color, stencil, depth);
}

void FrameBufferGLES::SetViewport(const int32_t rect[4])
{
    std::copy(rect, rect + 4, m_RequestedViewport);
    if (!m_TargetsPending)
        ApplyRect(m_RequestedViewport, m_GLViewport, false);
}

void FrameBufferGLES::SetScissor(const int32_t rect[4])
{
    std::copy(rect, rect + 4, m_RequestedScissor);
    if (!m_TargetsPending)
        ApplyRect(m_RequestedScissor, m_GLScissor, true);
}

void FrameBufferGLES::InvalidateCachedState()
{
    m_TargetsPending = true;
    m_BoundFramebuffer = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
    // Zeros make the next non-empty rectangle differ from the cache, so it is sent to GL again.
    std::fill(m_GLViewport, m_GLViewport + 4, 0);
    std::fill(m_GLScissor, m_GLScissor + 4, 0);
}

void FrameBufferGLES::ActivateContext(RenderSurface** outColor, RenderSurface** outDepth)
{
    InitBackBuffer(outColor, outDepth, m_BackBufferFramebuffer);
    InvalidateCachedState();
    if (!m_BoundValid)
    {
        // A set recorded earlier is bound as it is and stays pending, so PrepareTargets still
        // applies its load actions.
        if (m_ActiveValid)
            BindTargets(kTargetsActive);
        else
        {
            // The back buffer is bound before SetActive records it, so the store actions applied
            // inside SetActive already work on a filled bound set.
            BindTargets(kTargetsBackBuffer);
            SetActive(m_BackBufferTargets);
        }
    }
    else if (!m_ActiveValid)
        SetActive(m_BackBufferTargets);
    ProcessDeferredReleases();
}
