// The framebuffer cache of one GL context: framebuffers made per attachment set, the back-buffer
// entries, and the release of framebuffers whose surfaces die, at once in this context and
// deferred for the others.
#include "Runtime/GfxDevice/opengles/RenderTargets/FrameBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/Context/ContextStateMapGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/PendingMipmapsGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

namespace
{
// Name 0 is GL's default framebuffer. GL neither creates nor deletes it and rejects attachment
// changes on it, which is why code below tests for name != 0 before detaching or comparing.
constexpr GLObjectHandle kWindowFramebuffer {0, ~0ull};
constexpr size_t kLabelLength = 128;

bool HasStencil(uint32_t format)
{
    return (GetGraphicsFormatDesc(GraphicsFormat(format)).flags & kFormatFlagStencil) != 0;
}

// A texture record that can be attached: it exists and has a GL name.
TextureGLES* AttachableTexture(const RenderSurfaceGLES& surface)
{
    // Both conditions matter: GL reads name 0 as a request to detach, so a record without a GL
    // name must not count as attachable.
    TextureGLES* record = FindTextureGLES(surface.m_TextureID);
    return record != nullptr && record->glName != 0 ? record : nullptr;
}

// The debug label of a surface's texture or renderbuffer; empty when it has neither.
void ReadSurfaceLabel(GLApiWrapper& gl, const RenderSurfaceGLES& surface, char (&label)[kLabelLength])
{
    label[0] = '\0';
    int32_t length = 0;
    if (const TextureGLES* record = AttachableTexture(surface))
        gl.GetObjectLabel(kGLObjectTexture, record->glName, int32_t(kLabelLength), &length, label);
    else if (surface.renderbuffer != 0)
        gl.GetObjectLabel(kGLObjectRenderbuffer, surface.renderbuffer, int32_t(kLabelLength), &length, label);
    // The reported length is clamped to a valid index before terminating: 5 ends the string at
    // index 5, -1 gives an empty label, and 200 ends it at 127.
    label[std::min<size_t>(size_t(std::max(length, 0)), kLabelLength - 1)] = '\0';
}

// A surface without storage is in no key, so a set can still point at it after the keys say it is
// gone; the pointer goes too, in place, which leaves the set's key and framebuffer as they were.
void ForgetSurfacePointer(RenderTargetSetup& setup, const RenderSurface* surface)
{
    // Every slot is checked, not just the first colorCount, and the loop variable is a reference
    // to the pointer so that the assignment reaches the set itself. colorCount stays, leaving a
    // hole rather than shifting later colours.
    for (RenderSurface*& color : setup.color)
        if (color == surface)
            color = nullptr;
    if (setup.depth == surface)
        setup.depth = nullptr;
}
} // namespace

FrameBufferGLES::FrameBufferGLES(GLApiWrapper& api, ContextStateGLES* owner)
    : m_Api(api)
    , m_Owner(owner)
    , m_BackBufferFramebuffer(kWindowFramebuffer)
{
}

FrameBufferGLES::~FrameBufferGLES() = default;

// Looks the set up by its attachment key. On a miss it creates a framebuffer, binds it, attaches
// colours, then depth and stencil, sets the draw buffers, and caches the result. This context must
// be current, since a miss issues GL calls.
GLObjectHandle FrameBufferGLES::GetFramebuffer(const RenderTargetSetup& setup)
{
    const FramebufferDescGLES desc = MakeFramebufferDesc(setup);
    const auto found = m_Framebuffers.find(desc);
    if (found != m_Framebuffers.end())
        return found->second;

    const GpuCapabilities& caps = GetGpuCapabilities();
    GLApiWrapper& gl = m_Api;
    const GLObjectHandle framebuffer = gl.CreateFramebuffer();
    // The binding is read before the new framebuffer replaces it and put back at the end, so a
    // cache miss leaves the caller's draw framebuffer as it was.
    const GLObjectHandle previous = gl.GetBoundFramebuffer(kGLDrawFramebuffer);
    gl.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    const uint32_t target = caps.gles.drawFramebufferTarget != 0 ? caps.gles.drawFramebufferTarget : GL_FRAMEBUFFER;

    // Two counts are in play: the key's count drives the attaching, while the clamped count of the
    // set sizes the draw-buffer list. The clamp also keeps that list within its fixed array.
    const int32_t colorCount = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    const int32_t usedColors = int32_t(desc.colorCount);
    bool anyMultiview = false;
    for (int32_t i = 0; i < usedColors; ++i)
    {
        RenderSurfaceGLES* color = AsSurfaceGLES(setup.color[i]);
        if (color == nullptr || IsSurfaceWithoutStorage(color))
            continue;
        const bool multiview = (color->m_Flags & kSurfaceMultiview) != 0;
        // Remembered for the depth attachment below, which follows the colours instead of its own
        // flag: GL wants all attachments of a multiview framebuffer to have the same views.
        anyMultiview = anyMultiview || multiview;
        const uint32_t attachment = GL_COLOR_ATTACHMENT0 + uint32_t(i);
        // A surface with no attachable texture, or with format 0, is attached through its
        // renderbuffer instead.
        if (AttachableTexture(*color) != nullptr && color->format != 0)
            AttachSurface(setup, *color, attachment, target, multiview);
        else
            gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, color->renderbuffer);
    }
    if (desc.hasDepth != 0)
    {
        // The dereference relies on the key: hasDepth is the only thing checked here before the
        // depth pointer is used.
        RenderSurfaceGLES& depth = *AsSurfaceGLES(setup.depth);
        const bool stencil = HasStencil(depth.format);
        if (AttachableTexture(depth) != nullptr)
        {
            AttachSurface(setup, depth, GL_DEPTH_ATTACHMENT, target, anyMultiview);
            // A stencil format has its stencil either in a renderbuffer of its own or packed into
            // the depth texture, in which case the same texture goes to both attachment points.
            // Otherwise the stencil point is explicitly emptied.
            if (stencil && !caps.gles.noDepthCubemap)
            {
                if (depth.stencilRenderbuffer != 0)
                    gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth.stencilRenderbuffer);
                else
                    AttachSurface(setup, depth, GL_STENCIL_ATTACHMENT, target, anyMultiview);
            }
            else
                gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.renderbuffer);
            // With depth renderbuffer 7 and separate stencil renderbuffer 9, the stencil point
            // gets 9. With no separate one it gets 7 again, as packed depth-stencil. A format
            // without stencil gives 0, which detaches.
            const uint32_t stencilBuffer = !stencil ? 0 : depth.stencilRenderbuffer != 0 ? depth.stencilRenderbuffer : depth.renderbuffer;
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
        }
    }

    // Three cases: sets with colours list their draw buffers, depth-only sets switch colour output
    // off where the device demands it, and anything else keeps GL's default.
    if (usedColors > 0 && caps.gles.hasDrawBuffers)
    {
        uint32_t buffers[kMaxColorRenderTargets];
        for (int32_t i = 0; i < colorCount; ++i)
        {
            const RenderSurface* color = setup.color[i];
            // Entry i must name attachment i or nothing, so an empty slot becomes GL_NONE and
            // later ones do not move up. Three slots with the middle one null give attachment 0,
            // GL_NONE, attachment 2.
            buffers[i] = color == nullptr || IsSurfaceWithoutStorage(color) ? GL_NONE : GL_COLOR_ATTACHMENT0 + uint32_t(i);
        }
        gl.SetDrawBuffers(framebuffer, colorCount, buffers);
    }
    else if (usedColors == 0 && caps.gles.requireDrawBufferNone)
    {
        const uint32_t none = GL_NONE;
        gl.SetDrawBuffers(framebuffer, 1, &none);
    }
    if (caps.gles.hasDebugLabels)
        LabelFramebuffer(setup, framebuffer);

    gl.BindFramebuffer(kGLDrawFramebuffer, previous);
    // The entry is stored under the key computed at the start, so later requests with equal
    // attachments return early without touching GL.
    m_Framebuffers.emplace(desc, framebuffer);
    return framebuffer;
}

// Attaches one texture surface to the framebuffer bound at the target, choosing the GL call by the
// surface's dimension, the requested slice and the entry points present. The caller must already
// have found the texture attachable, because the record is dereferenced unchecked.
void FrameBufferGLES::AttachSurface(const RenderTargetSetup& setup, RenderSurfaceGLES& surface, uint32_t attachment,
    uint32_t target, bool multiview)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    GLApiWrapper& gl = m_Api;
    const TextureGLES& record = *AttachableTexture(surface);
    const uint32_t name = record.glName;
    int32_t level = setup.mipLevel;
    // Where rendering to other levels is unsupported, the request is reported and falls back to
    // level 0 instead of failing.
    if (level != 0 && !caps.gles.shaderTextureLodEnabled)
    {
        ReportLogEntry("Warning: Rendering to mipmap levels other than zero is not supported on this device", 0, "", 0,
            kLogModeWarning);
        level = 0;
    }
    // A record with mip count 0 is treated as having one level. With 5 levels a request for level
    // 7 becomes 4, and a negative one becomes 0.
    const int32_t mipCount = std::max(int32_t(record.mipCount), 1);
    level = std::clamp(level, 0, mipCount - 1);

    switch (surface.m_Dimension)
    {
        case 4:
            // A slice of -1 asks for the whole cube as a layered attachment, which needs
            // glFramebufferTexture. Otherwise a single face is attached: the face targets are
            // consecutive, so face 2 is positive X plus 2, and a cubeFace of -1 clamps to positive
            // X.
            if (setup.depthSlice == -1 && gl.glFramebufferTexture != nullptr)
                gl.glFramebufferTexture(target, attachment, name, level);
            else
                gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(std::clamp(setup.cubeFace, 0, 5)),
                    name, level);
            return;
        case 5:
            // Multiview takes all of this: the whole array requested, the caller's flag, the
            // capability and the loaded entry point. If one is absent, the array is attached like
            // the other layered textures below. The views start at layer 0 and number
            // m_VolumeDepth.
            if (setup.depthSlice == -1 && multiview && caps.gles.hasMultiview && gl.glFramebufferTextureMultiviewOVR != nullptr)
            {
                const uint32_t points[2] = {attachment, GL_DEPTH_STENCIL_ATTACHMENT};
                // A stencil request attaches the texture at two points, stencil and then combined
                // depth-stencil; colour and depth requests use just the first entry.
                const int32_t pointCount = attachment == GL_STENCIL_ATTACHMENT ? 2 : 1;
                for (int32_t p = 0; p < pointCount; ++p)
                {
                    if (surface.m_Samples > 1 && caps.hasMultiviewMultisampling && gl.glFramebufferTextureMultisampleMultiviewOVR != nullptr)
                        gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, points[p], name, level, surface.m_Samples, 0,
                            surface.m_VolumeDepth);
                    else
                        gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, points[p], name, level, 0, surface.m_VolumeDepth);
                }
                return;
            }
            [[fallthrough]];
        case 3:
        case 6:
            // A slice of -1 attaches all layers when glFramebufferTexture exists. Without that
            // entry point, max turns -1 into layer 0, so only the first layer is rendered to.
            if (setup.depthSlice == -1 && gl.glFramebufferTexture != nullptr)
                gl.glFramebufferTexture(target, attachment, name, level);
            else
                gl.glFramebufferTextureLayer(target, attachment, name, level, std::max(setup.depthSlice, 0));
            return;
        default:
            // With multisampled render-to-texture the texture itself stays single-sampled: GL
            // keeps the samples internally and resolves them into it, so no separate multisampled
            // surface is attached.
            if (surface.m_Samples > 1 && caps.hasMultisampledRenderToTexture && gl.glFramebufferTexture2DMultisampleEXT != nullptr)
                gl.glFramebufferTexture2DMultisampleEXT(target, attachment, GL_TEXTURE_2D, name, level, surface.m_Samples);
            else
                gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, name, level);
            return;
    }
}

// Names the framebuffer after its attachments, but only when all their labels are identical.
// Colours all labelled "Shadow" with a "Shadow" depth give "Shadow"; one differing label, even an
// empty one, leaves the framebuffer unnamed.
void FrameBufferGLES::LabelFramebuffer(const RenderTargetSetup& setup, const GLObjectHandle& framebuffer)
{
    GLApiWrapper& gl = m_Api;
    char colorLabel[kLabelLength] = {};
    bool haveColorLabel = false;
    for (int32_t i = 0; i < GetUsedColorCount(setup); ++i)
    {
        const RenderSurfaceGLES* color = AsSurfaceGLES(setup.color[i]);
        if (color == nullptr || IsSurfaceWithoutStorage(color))
            continue;
        char label[kLabelLength];
        ReadSurfaceLabel(gl, *color, label);
        if (haveColorLabel && std::strcmp(label, colorLabel) != 0)
            return; // the attachments disagree: no label
        std::memcpy(colorLabel, label, kLabelLength);
        haveColorLabel = true;
    }
    const char* chosen = haveColorLabel ? colorLabel : nullptr;
    // Declared outside the block because the chosen pointer may still refer to it when the label
    // is set below.
    char depthLabel[kLabelLength];
    if (HasUsedDepth(setup))
    {
        ReadSurfaceLabel(gl, *AsSurfaceGLES(setup.depth), depthLabel);
        if (haveColorLabel && std::strcmp(depthLabel, colorLabel) != 0)
            return;
        chosen = depthLabel;
    }
    if (chosen != nullptr && chosen[0] != '\0')
        gl.ObjectLabel(kGLObjectFramebuffer, gl.NameInThisContext(framebuffer), chosen);
}

GLObjectHandle FrameBufferGLES::GetColorFramebuffer(RenderSurface* surface)
{
    RenderTargetSetup setup;
    setup.color[0] = surface;
    // A null surface gives a set with no colours, which is still looked up and cached like any
    // other.
    setup.colorCount = surface != nullptr ? 1 : 0;
    setup.cubeFace = -1;
    return GetFramebuffer(setup);
}

GLObjectHandle FrameBufferGLES::GetDepthFramebuffer(RenderSurface* surface)
{
    RenderTargetSetup setup;
    setup.depth = surface;
    setup.cubeFace = -1;
    return GetFramebuffer(setup);
}

void FrameBufferGLES::Initialise()
{
    // Assigning through the index operator replaces an entry already stored under this key, so
    // calling this again does not leave an old framebuffer behind.
    m_Framebuffers[MakeFramebufferDesc(m_BackBufferTargets)] = m_BackBufferFramebuffer;
    // Once the back buffer has moved to a framebuffer of its own, its key no longer leads to the
    // window, so the window gets a separate entry here.
    if (m_BackBufferFramebuffer.name != 0)
    {
        // The plain window: one colour and one depth attachment of neither texture nor renderbuffer.
        FramebufferDescGLES window;
        std::memset(&window, 0, sizeof(window));
        window.colorCount = 1;
        window.hasDepth = 1;
        window.cubeFace = -1;
        m_Framebuffers[window] = kWindowFramebuffer;
    }
    m_Initialised = true;
}

void FrameBufferGLES::Reset()
{
    // The context's objects went with it: the blitter builds anew on its next use.
    const int32_t colorMode = m_Blitter.m_ColorMode;
    m_Blitter = TextureBlitterGLES {};
    m_Blitter.m_ColorMode = colorMode;
    // The names are dropped, not deleted: they died with the old context, and in a new one the
    // same numbers could belong to other objects.
    m_Framebuffers.clear();
    m_Initialised = false;
    Initialise();
}

// The set points at surfaces held inside this object, so their addresses stay the same when
// InitBackBuffer resets their contents. This is also a reason the class must not be copied.
void FrameBufferGLES::RebuildBackBufferTargets()
{
    m_BackBufferTargets = RenderTargetSetup();
    m_BackBufferTargets.color[0] = &m_BackBufferColor;
    m_BackBufferTargets.depth = &m_BackBufferDepth;
    m_BackBufferTargets.colorCount = 1;
    m_BackBufferTargets.cubeFace = -1;
}

// The order matters: the surfaces are reset first, then the set is rebuilt over them, and only
// then is its key computed for the cache entry. Sizes come last because the reset discards them.
void FrameBufferGLES::InitBackBuffer(RenderSurface** outColor, RenderSurface** outDepth, GLObjectHandle framebuffer)
{
    for (RenderSurfaceGLES* surface : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        *surface = RenderSurfaceGLES {};
        surface->m_Samples = 1;
        surface->m_Dimension = 2;
        surface->m_BackBuffer = true;
    }
    m_BackBufferColor.m_ColorSurface = true;
    RebuildBackBufferTargets();
    m_Framebuffers[MakeFramebufferDesc(m_BackBufferTargets)] = framebuffer;
    m_BackBufferFramebuffer = framebuffer;
    UpdateBackBufferSize();
    if (outColor != nullptr)
        *outColor = &m_BackBufferColor;
    if (outDepth != nullptr)
        *outDepth = &m_BackBufferDepth;
}

// Makes other surfaces stand in for the window. A null argument keeps the current record for that
// half. Since the key is computed after the copy, the lookup finds or makes the framebuffer of the
// copied attachments.
void FrameBufferGLES::SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth)
{
    // Whole records, the shared count's pointer included; the count itself is not raised.
    if (color != nullptr)
        std::memcpy(static_cast<void*>(&m_BackBufferColor), color, sizeof(RenderSurfaceGLES));
    if (depth != nullptr)
        std::memcpy(static_cast<void*>(&m_BackBufferDepth), depth, sizeof(RenderSurfaceGLES));
    RebuildBackBufferTargets();
    const GLObjectHandle framebuffer = GetFramebuffer(m_BackBufferTargets);
    m_Framebuffers[MakeFramebufferDesc(m_BackBufferTargets)] = framebuffer;
    // ReleaseSurface and ProcessDeferredReleases compare against this handle to notice that the
    // back buffer's framebuffer has gone and to return to the window.
    m_BackBufferFramebuffer = framebuffer;
}

void FrameBufferGLES::UpdateBackBufferSize()
{
    int32_t width = 0, height = 0;
    GetGLDisplayServices().GetScreenSize(width, height);
    // Display services without a screen answer no size: the surfaces keep theirs.
    if (width <= 0 || height <= 0)
        return;
    for (RenderSurfaceGLES* surface : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        surface->m_Width = width;
        surface->m_Height = height;
    }
}

// Leaves the draw binding changed, so callers must restore or re-read it afterwards. It returns
// the following iterator, so a caller's loop can erase while walking the map.
FrameBufferGLES::FramebufferMap::iterator FrameBufferGLES::ReleaseEntry(FramebufferMap::iterator entry)
{
    GLApiWrapper& gl = m_Api;
    // This refers into the map's node and is valid only until the erase at the end; the handle is
    // copied instead.
    const FramebufferDescGLES& desc = entry->first;
    GLObjectHandle framebuffer = entry->second;
    gl.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    const uint32_t target = GetGpuCapabilities().gles.drawFramebufferTarget != 0 ? GetGpuCapabilities().gles.drawFramebufferTarget
                                                                               : GL_FRAMEBUFFER;
    if (framebuffer.name != 0)
    {
        for (uint32_t i = 0; i < desc.colorCount; ++i)
            gl.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (desc.hasDepth != 0)
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    }
    gl.DeleteFramebuffer(framebuffer, m_BackBufferFramebuffer);
    return m_Framebuffers.erase(entry);
}

// Cuts every tie to the surface before destroying it: other contexts, pending mipmaps, cached
// framebuffers, then the target sets. Destruction comes last because the keys and the queues are
// built from the names the surface still holds.
void FrameBufferGLES::ReleaseSurface(RenderSurface* surface, ContextStateMapGLES* contexts)
{
    if (surface == nullptr)
        return;
    // Queued while the surface is intact, since DeferSurfaceRelease copies its texture id and
    // renderbuffer names.
    if (contexts != nullptr)
        contexts->DeferSurfaceRelease(surface);
    if (DeviceStateGLES* device = GetDeviceStateGLES(); device != nullptr && device->m_PendingMipmaps != nullptr)
        device->m_PendingMipmaps->Remove(surface);

    GLApiWrapper& gl = m_Api;
    const GLObjectHandle remembered = gl.GetBoundFramebuffer(kGLDrawFramebuffer);
    bool rebind = true;
    bool backBufferReleased = false;
    for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
    {
        if (!FramebufferDescReferences(entry->first, surface))
        {
            ++entry;
            continue;
        }
        const GLObjectHandle handle = entry->second;
        // If the framebuffer bound on entry is itself released, it must not be bound again; the
        // deletion has already handed its binding to the back buffer. Two handles named 0 count as
        // the same here, whatever their other field holds.
        if (handle == remembered || (handle.name == 0 && remembered.name == 0))
            rebind = false;
        // The window is excluded by its name 0: only a back buffer moved to a real framebuffer
        // needs setting up again.
        backBufferReleased = backBufferReleased || (handle.name != 0 && handle == m_BackBufferFramebuffer);
        entry = ReleaseEntry(entry);
    }
    if (rebind)
        gl.BindFramebuffer(kGLDrawFramebuffer, remembered);
    m_BoundFramebuffer = gl.GetBoundFramebuffer(kGLDrawFramebuffer);

    // Both answers are taken before the fallbacks below replace the sets and before the surface
    // loses its names, as either would change the keys.
    const bool activeUsed = FramebufferDescReferences(MakeFramebufferDesc(m_ActiveTargets), surface);
    const bool boundUsed = FramebufferDescReferences(MakeFramebufferDesc(m_BoundTargets), surface);
    m_ActiveValid = !activeUsed;
    m_BoundValid = !boundUsed;
    // The back buffer had been moved to this surface (a downscaled viewport): its framebuffer is
    // gone with it, so the window is the back buffer again.
    if (backBufferReleased)
        InitBackBuffer(nullptr, nullptr, kWindowFramebuffer);
    if (activeUsed)
    {
        ReportLogEntry("RenderTexture warning: Destroying active render texture. Switching to main context.", 0, "", 0,
            kLogModeError);
        // SetActive only records a request, which is enough when the bound set is unaffected. If
        // the bound set used the surface too, the back buffer is bound right away.
        if (!boundUsed)
            SetActive(m_BackBufferTargets);
        else
        {
            BindTargets(kTargetsBackBuffer);
            SetActive(m_BackBufferTargets);
        }
    }
    else if (boundUsed)
        BindTargets(kTargetsActive);
    ForgetSurfacePointer(m_ActiveTargets, surface);
    ForgetSurfacePointer(m_BoundTargets, surface);

    DestroySurfaceGLES(gl, *AsSurfaceGLES(surface));
}

void FrameBufferGLES::DeferSurfaceRelease(RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    // Closes the gaps in the colour list: slots A, S, B with S dying become A, B, null, and the
    // count drops from 3 to 2. The valid flag is only ever cleared here, so a set without the
    // surface keeps its state.
    const auto forget = [surface](RenderTargetSetup& setup, bool& valid) {
        int32_t kept = 0;
        const int32_t count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
        for (int32_t i = 0; i < count; ++i)
            if (setup.color[i] != surface)
                setup.color[kept++] = setup.color[i];
        bool removed = kept != count;
        for (int32_t i = kept; i < count; ++i)
            setup.color[i] = nullptr;
        setup.colorCount = kept;
        if (setup.depth == surface)
        {
            setup.depth = nullptr;
            removed = true;
        }
        if (removed)
            valid = false;
    };
    forget(m_ActiveTargets, m_ActiveValid);
    forget(m_BoundTargets, m_BoundValid);
    // Ids and names are queued rather than the pointer, because the surface may be destroyed
    // before this context is current again. Textures go by texture id, renderbuffers by GL name,
    // hence the two lists.
    const RenderSurfaceGLES* s = AsSurfaceGLES(surface);
    if (s->m_TextureID != 0)
        m_PendingTextureReleases.push_back(s->m_TextureID);
    if (s->renderbuffer != 0)
        m_PendingRenderbufferReleases.push_back(s->renderbuffer);
    if (s->stencilRenderbuffer != 0)
        m_PendingRenderbufferReleases.push_back(s->stencilRenderbuffer);
}

void FrameBufferGLES::DeferTextureRelease(uint32_t textureID)
{
    if (textureID != 0)
        m_PendingTextureReleases.push_back(textureID);
}

// Goes through the queue, so releases already waiting in this context are carried out as well.
void FrameBufferGLES::ReleaseTextureFramebuffers(uint32_t textureID)
{
    DeferTextureRelease(textureID);
    ProcessDeferredReleases();
}

void FrameBufferGLES::ProcessDeferredReleases()
{
    // Kept as a copy because InitBackBuffer overwrites the member, and the last check still needs
    // the old handle.
    const GLObjectHandle backBuffer = m_BackBufferFramebuffer;
    bool backBufferReleased = false;
    bool activeReleased = false;
    bool anyReleased = false;
    // The flags are set before ReleaseEntry, which erases the entry they are read from.
    const auto release = [&](FramebufferMap::iterator entry) {
        backBufferReleased = backBufferReleased || (entry->second.name != 0 && entry->second == backBuffer);
        activeReleased = activeReleased || entry->second == m_ActiveFramebuffer;
        anyReleased = true;
        return ReleaseEntry(entry);
    };
    // An id queued twice does no harm: the second walk finds no entry left that uses it.
    for (const uint32_t texture : m_PendingTextureReleases)
        for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
            entry = FramebufferDescUsesTexture(entry->first, texture) ? release(entry) : std::next(entry);
    for (const uint32_t renderbuffer : m_PendingRenderbufferReleases)
        for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
            entry = entry->second.name != 0 && FramebufferDescUsesRenderbuffer(entry->first, renderbuffer) ? release(entry)
                                                                                                         : std::next(entry);
    // Emptied once both lists have been walked and ahead of the early return below, so no path
    // leaves them to be processed again.
    FreePendingReleases();
    if (anyReleased)
    {
        // Releasing binds each framebuffer to detach it: what GL has bound is no longer the bound
        // set's, so the next draw binds again.
        m_BoundFramebuffer = m_Api.GetBoundFramebuffer(kGLDrawFramebuffer);
        m_TargetsPending = true;
    }
    // The active set is still asked for (its texture got new GL storage): it gets a framebuffer
    // of what its surfaces hold now.
    if (activeReleased && !backBufferReleased && m_Initialised)
        m_ActiveFramebuffer = GetFramebuffer(m_ActiveTargets);
    if (!backBufferReleased)
        return;
    // The back buffer had been moved to a surface that is gone: the window is the back buffer
    // again, and a request for the back buffer now names the window's framebuffer.
    InitBackBuffer(nullptr, nullptr, kWindowFramebuffer);
    // The active request still holds the old back-buffer handle, so it is made again with the set
    // InitBackBuffer just rebuilt.
    if (m_ActiveFramebuffer == backBuffer)
        SetActive(m_BackBufferTargets);
}

// Whatever is queued is dropped without releasing any framebuffer, so the lists must be processed
// first if their entries still matter.
void FrameBufferGLES::FreePendingReleases()
{
    // Freed, not shrunk: a context that queued once rarely queues again.
    dynamic_array<uint32_t>().swap(m_PendingTextureReleases);
    dynamic_array<uint32_t>().swap(m_PendingRenderbufferReleases);
}
