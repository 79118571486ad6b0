#pragma once
// One GL context's framebuffer state. Framebuffers are not shared between contexts, so each context
// keeps its own cache from the attachments of a target set (FramebufferDescGLES) to the GL
// framebuffer made for them, its own back-buffer surfaces, and two target sets: the active one
// (what the renderer last asked for) and the bound one (what GL has bound). A request is cheap:
//
//     frameBuffer.SetActive(setup);      // records it and finds its framebuffer, no GL call
//     frameBuffer.SetActive(other);      // replaces it
//     frameBuffer.PrepareTargets();      // before a draw: bind, viewport, scissor, load actions
//
// Load actions are consumed by the bind that applies them, store actions when the set is left.
// Surfaces destroyed while another context is current are queued and their framebuffers released
// when that context is current again. Device thread; no lock.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/FramebufferDescGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTypes.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureBlitterGLES.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GLApiWrapper;
class ContextStateMapGLES;
struct ContextStateGLES;
struct RenderSurface;
struct ImageView;

/// The target set an operation takes: the back buffer's, the active or the bound one.
enum FrameBufferTargetsGLES : int32_t
{
    kTargetsBackBuffer = 0,
    kTargetsActive = 1,
    kTargetsBound = 2,
};

class FrameBufferGLES
{
public:
    FrameBufferGLES(GLApiWrapper& api, ContextStateGLES* owner);
    ~FrameBufferGLES();
    FrameBufferGLES(const FrameBufferGLES&) = delete;
    FrameBufferGLES& operator=(const FrameBufferGLES&) = delete;

    // [SECTION] The framebuffer cache (FrameBufferGLES.cpp)

    /// The cached framebuffer of the set's attachments, made and attached on first use.
    GLObjectHandle GetFramebuffer(const RenderTargetSetup& setup);
    /// The framebuffer of one colour surface (none for null) / one depth surface.
    GLObjectHandle GetColorFramebuffer(RenderSurface* surface);
    GLObjectHandle GetDepthFramebuffer(RenderSurface* surface);
    /// Puts the back-buffer entries into the cache.
    void Initialise();
    /// Forgets every entry without a GL call (their context is gone) and initialises again.
    void Reset();
    /// Rebuilds the context's window surfaces and back-buffer set for `framebuffer`; the surfaces'
    /// addresses go to the out pointers when given.
    void InitBackBuffer(RenderSurface** outColor, RenderSurface** outDepth, GLObjectHandle framebuffer);
    /// Copies of the two records (their shared count untouched) become the back buffer.
    void SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth);
    /// The window's current size for both back-buffer surfaces.
    void UpdateBackBufferSize();
    /// A surface being destroyed leaves this context's cache and target sets (falling back to the
    /// back buffer when it was active), is queued for every other context of `contexts`, and its
    /// storage is destroyed.
    void ReleaseSurface(RenderSurface* surface, ContextStateMapGLES* contexts);
    /// On a context that is not current: the surface leaves the target sets and its GL names are
    /// queued. No GL call.
    void DeferSurfaceRelease(RenderSurface* surface);
    /// The GL texture behind a texture id changed (a plug-in's registered over it, storage of
    /// another shape): the framebuffers that attach it go, and a set still active gets one of the
    /// new texture, bound at the next draw. Context current.
    void ReleaseTextureFramebuffers(uint32_t textureID);
    /// The same queued for a context that is not current; no GL call.
    void DeferTextureRelease(uint32_t textureID);
    /// Releases the cached framebuffers that use a queued texture or renderbuffer.
    void ProcessDeferredReleases();
    /// Frees both pending-release lists.
    void FreePendingReleases();

    // [SECTION] Target state (RenderTargetStateGLES.cpp)

    /// Records a new active set and finds its framebuffer; binds nothing.
    void SetActive(const RenderTargetSetup& setup);
    /// SetActive of one of the three sets, with the colour-0 and depth load actions made don't
    /// care first when asked.
    void ActivateTargets(FrameBufferTargetsGLES which, bool dontCare);
    /// Makes that set the bound one (kTargetsBound keeps it) and binds its framebuffer, viewport
    /// and scissor.
    void BindTargets(FrameBufferTargetsGLES which);
    /// Applies a pending request: bind, owed mipmaps, load actions.
    void PrepareTargets();
    /// Invalidates the bound attachments whose store action is don't care.
    void ApplyStoreActions();
    void Invalidate(const bool discardColor[kMaxColorRenderTargets], bool depth, bool separateStencil);
    void InvalidateIfSupported(const bool discardColor[kMaxColorRenderTargets], bool depth, bool separateStencil);
    void InvalidateBackBufferDepthStencil(bool onlyWhenBound, bool separateStencil);
    /// The surface's contents are not needed any more.
    void DiscardContents(RenderSurface* surface);
    /// Clears the bound targets: bit 0 colour, bit 1 depth, bit 2 stencil.
    void Clear(uint32_t flags, const float color[4], int32_t stencil, float depth);
    void SetViewport(const int32_t rect[4]);
    void SetScissor(const int32_t rect[4]);
    /// Forgets what GL has bound, so the next PrepareTargets applies everything again.
    void InvalidateCachedState();
    /// The context became current: window surfaces rebuilt, queued releases processed, targets
    /// pending again.
    void ActivateContext(RenderSurface** outColor, RenderSurface** outDepth);

    // [SECTION] Resolves, grabs and read-back (FrameBufferResolveGLES.cpp)

    /// Whether copying the multisampled source needs an explicit resolve blit (never where GL
    /// resolves on its own); with a destination, also when exactly one of the two is floating point.
    bool RequiresResolveBlit(RenderSurface* source, RenderSurface* destination);
    /// Resolves the source, found among the bound colour surfaces, into the destination's texture.
    void ResolveByBlit(RenderSurface* destination, RenderSurface* source);
    void ResolveColor(RenderSurface* destination, RenderSurface* source);
    /// The bound depth into the destination, where framebuffer blits exist.
    void ResolveDepth(RenderSurface* destination);
    /// A single-sampled copy of the source in the destination's format, bound for reading; null
    /// when none is needed. The caller releases it.
    RenderSurfaceGLES* CreateResolveTarget(RenderSurface* source, RenderSurface* destination);
    /// The rectangle of bound colour target 0 into level 0 of the destination's texture at (0, 0).
    void GrabIntoRenderTexture(RenderSurface* destination, int32_t x, int32_t y, int32_t width, int32_t height);
    /// The rectangle of bound colour target 0 into the image at the destination position; false
    /// (reported) when the rectangle does not fit the image or the target, or nothing was read.
    bool ReadbackImage(const ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX,
        int32_t destinationY);
    /// The blitter of this context (its program is built on first use).
    TextureBlitterGLES& GetBlitter() { return m_Blitter; }

    // [SECTION] Queries

    const RenderTargetSetup& GetActiveTargets() const { return m_ActiveTargets; }
    const RenderTargetSetup& GetBoundTargets() const { return m_BoundTargets; }
    const RenderTargetSetup& GetBackBufferTargets() const { return m_BackBufferTargets; }
    GLObjectHandle GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    GLObjectHandle GetBoundFramebuffer() const { return m_BoundFramebuffer; }
    RenderSurfaceGLES& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceGLES& GetBackBufferDepth() { return m_BackBufferDepth; }
    bool IsActiveValid() const { return m_ActiveValid; }
    bool IsBoundValid() const { return m_BoundValid; }
    bool AreTargetsPending() const { return m_TargetsPending; }
    bool IsInitialised() const { return m_Initialised; }
    size_t GetCachedFramebufferCount() const { return m_Framebuffers.size(); }
    const dynamic_array<uint32_t>& GetPendingTextureReleases() const { return m_PendingTextureReleases; }
    const dynamic_array<uint32_t>& GetPendingRenderbufferReleases() const { return m_PendingRenderbufferReleases; }

    GLApiWrapper& m_Api;
    ContextStateGLES* m_Owner;
    /// The framebuffer that stands for the back buffer in this context; framebuffer 0 at first.
    GLObjectHandle m_BackBufferFramebuffer;

private:
    using FramebufferMap = std::map<FramebufferDescGLES, GLObjectHandle>;

    void AttachSurface(const RenderTargetSetup& setup, RenderSurfaceGLES& surface, uint32_t attachment,
        uint32_t framebufferTarget, bool multiview);
    void LabelFramebuffer(const RenderTargetSetup& setup, const GLObjectHandle& framebuffer);
    /// Binds, detaches and deletes an entry's framebuffer (the back-buffer framebuffer takes over
    /// its bindings); answers the next entry.
    FramebufferMap::iterator ReleaseEntry(FramebufferMap::iterator entry);
    void ApplyRect(const int32_t requested[4], int32_t applied[4], bool scissor);
    /// The set's surface pointers to the window surfaces of this context.
    void UseOwnBackBufferSurfaces(RenderTargetSetup& setup);
    void RebuildBackBufferTargets();

    FramebufferMap m_Framebuffers;
    RenderTargetSetup m_BackBufferTargets;
    RenderTargetSetup m_BoundTargets;
    GLObjectHandle m_BoundFramebuffer;
    int32_t m_GLViewport[4] = {};
    int32_t m_GLScissor[4] = {};
    bool m_BoundValid = false;
    RenderTargetSetup m_ActiveTargets;
    GLObjectHandle m_ActiveFramebuffer;
    int32_t m_RequestedViewport[4] = {};
    int32_t m_RequestedScissor[4] = {};
    bool m_ActiveValid = false;
    bool m_TargetsPending = true;
    RenderSurfaceGLES m_BackBufferColor = {};
    RenderSurfaceGLES m_BackBufferDepth = {};
    /// Texture ids and renderbuffer names of surfaces destroyed while this context was not current.
    dynamic_array<uint32_t> m_PendingTextureReleases;
    dynamic_array<uint32_t> m_PendingRenderbufferReleases;
    bool m_Initialised = false;
    TextureBlitterGLES m_Blitter;
};
