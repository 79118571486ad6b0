// The GL device's frames, render targets and render surfaces. Nearly everything hands over to the
// framebuffer state of the current context (FrameBufferGLES): the device compares requests with
// the active set, counts target changes, and turns render-texture formats into graphics formats.
#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/FramebufferDescGLES.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Math/Color.h"

namespace
{
/// The setup flag that binds the targets at once instead of at the next draw.
constexpr uint32_t kRenderTargetBindNow = 0x10;

// The bit and the index name the same barrier: 0x400 is 1 shifted left by 10. The bit goes to GL,
// the index picks the matching entry of m_BarrierSerials, so the two have to change together.
constexpr uint32_t kFramebufferBarrierBit = 0x400; // GL_FRAMEBUFFER_BARRIER_BIT
constexpr int32_t kFramebufferBarrierIndex = 10;

// The statistics of the device that is executing now, which need not be the one a method was
// called on. The result is null when none is executing, so callers test it before use.
GfxDeviceStats* ExecutingFrameStats()
{
    GfxDevice* executing = GetExecutingGfxDevice();
    return executing != nullptr ? &executing->GetFrameStats() : nullptr;
}

// A GPU write into the texture (image store) must be visible before the framebuffer reads it.
void IssueFramebufferBarrierIfNeeded(GLApiWrapper& gl, DeviceStateGLES& state, const TextureGLES* record)
{
    // Serials order writes and barriers. A texture written at serial 12 needs a barrier if the
    // last one was at 9, and none if it was at 12 or later. A texture without a record has no
    // write to wait for.
    if (record == nullptr || record->lastWriteSerial <= state.m_BarrierSerials[kFramebufferBarrierIndex])
        return;
    if (gl.glMemoryBarrier != nullptr)
        gl.glMemoryBarrier(kFramebufferBarrierBit);
    // The serial is kept per barrier kind, not per texture: one glMemoryBarrier covers the image
    // writes made before it, so other textures written earlier then return at the test above.
    state.m_BarrierSerials[kFramebufferBarrierIndex] = state.m_CommandSerial;
}
} // namespace

FrameBufferGLES& GetCurrentFrameBufferGLES()
{
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(GetExecutingGfxDevice());
    return device->GetFrameBuffer();
}

void GfxDeviceGLES::BeginFrame()
{
    SetInsideFrame(true);
    SetStateDirty(true);
    // Every frame starts on the window, whose previous contents are not loaded.
    GetFrameBuffer().ActivateTargets(kTargetsBackBuffer, true);
}

void GfxDeviceGLES::EndFrame()
{
    // The window's depth and stencil are not needed once the frame is drawn, and telling GL so
    // spares tile-based GPUs from storing them. This comes while the device still counts as inside
    // the frame.
    GetFrameBuffer().InvalidateBackBufferDepthStencil(true, GetGpuCapabilities().gles.invalidateStencilSeparately);
    SetInsideFrame(false);
    SetStateDirty(true);
}

void GfxDeviceGLES::PresentFrame()
{
    PresentDisplayWindows();
    GetGLDisplayServices().PresentMainWindow();
}

// Makes the setup active but normally leaves the GL binding to PrepareTargets, which
// BeforeDrawCall runs, so targets replaced before a draw are not bound for nothing.
void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    const bool bindNow = (setup.flags & kRenderTargetBindNow) != 0;
    // A repeated request is dropped only when nothing has to be bound now and the frame buffer
    // state is initialised; before that, its active set is no basis for comparison.
    if (!bindNow && frameBuffer.IsInitialised() && SameRenderTargets(setup, frameBuffer.GetActiveTargets()))
        return;
    // Counted after the early return, so asking again for the active targets adds no change.
    if (GfxDeviceStats* stats = ExecutingFrameStats(); stats != nullptr && stats->IsTiming())
        ++stats->GetCounters().m_RenderTextureChanges;
    frameBuffer.SetActive(setup);
    if (bindNow)
        frameBuffer.PrepareTargets();
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    // The frame buffer takes stencil before depth, the reverse of this method's order. GL's
    // stencil clear value is a signed integer, hence the cast.
    GetFrameBuffer().Clear(clearFlags, rgba, int32_t(stencil), depth);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurface* source, RenderSurface* destination)
{
    if (source == nullptr || destination == nullptr || !source->m_ColorSurface || !destination->m_ColorSurface)
    {
        ReportLogEntry("RenderTexture: Resolving non-color surfaces.", 0, "", 0, kLogModeWarning | 0x200);
        return;
    }
    const TextureGLES* record = FindTextureGLES(destination->m_TextureID);
    // The source is read through its renderbuffer and the destination written through its texture,
    // so both GL names must exist before any framebuffer is asked for.
    if (record == nullptr || AsSurfaceGLES(source)->renderbuffer == 0 || record->glName == 0)
    {
        ReportLogEntry("RenderTexture: Resolving NULL buffers.", 0, "", 0, kLogModeWarning | 0x200);
        return;
    }
    IssueFramebufferBarrierIfNeeded(m_GLApi, m_State, record);
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    // Targets that SetRenderTargets left pending are settled before the resolve works with
    // framebuffers of its own.
    frameBuffer.PrepareTargets();
    // The multisampled renderbuffer's samples resolve into the destination texture.
    const GLObjectHandle from = frameBuffer.GetColorFramebuffer(source);
    const GLObjectHandle to = frameBuffer.GetColorFramebuffer(destination);
    // The region is the part both surfaces have: a 1024x512 source and a 512x1024 destination
    // resolve 512x512.
    m_GLApi.ResolveFramebuffer(from, 1, to, std::min(source->m_Width, destination->m_Width),
        std::min(source->m_Height, destination->m_Height), 0);
}

// The source is ignored: the frame buffer state is given the destination alone. A destination
// whose texture has no record merely skips the barrier.
void GfxDeviceGLES::ResolveDepthSurface(RenderSurface*, RenderSurface* destination)
{
    if (destination == nullptr)
        return;
    IssueFramebufferBarrierIfNeeded(m_GLApi, m_State, FindTextureGLES(destination->m_TextureID));
    GetFrameBuffer().ResolveDepth(destination);
}

void GfxDeviceGLES::DiscardContents(RenderSurface* surface)
{
    if (surface != nullptr)
        GetFrameBuffer().DiscardContents(surface);
}

RenderSurface* GfxDeviceGLES::GetActiveRenderColorSurface(int32_t index)
{
    // Valid indices run from 0 to kMaxColorRenderTargets - 1; others give null instead of reading
    // past the colour array.
    if (index < 0 || index >= kMaxColorRenderTargets)
        return nullptr;
    return GetFrameBuffer().GetActiveTargets().color[index];
}

RenderSurface* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return GetFrameBuffer().GetActiveTargets().depth;
}

int32_t GfxDeviceGLES::GetActiveRenderColorSurfaceCount()
{
    return GetFrameBuffer().GetActiveTargets().colorCount;
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    // The frame buffer state and the base class each get the pair, so both must be told whenever
    // it changes.
    GetFrameBuffer().SetBackBufferSurfaces(color, depth);
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

size_t GfxDeviceGLES::GetRenderSurfaceSize(bool)
{
    // The GL type's size, not the base's: the methods here cast a RenderSurface with AsSurfaceGLES
    // and use fields such as renderbuffer that need the larger object.
    return sizeof(RenderSurfaceGLES);
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurface* surface, int32_t colorFormat)
{
    // A format outside the table has no graphics format, so no storage is made for it.
    const bool sRGB = (surface->m_Flags & kSurfaceSRGB) != 0;
    // The format number alone does not settle the storage: the surface's sRGB flag takes part, so
    // the flags must be set before this call.
    const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(colorFormat, sRGB);
    return CreateColorSurfaceGLES(m_GLApi, *AsSurfaceGLES(surface), format);
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurface* surface, int32_t depthFormat)
{
    const GraphicsFormat format = GetGraphicsFormatForDepthBufferFormat(depthFormat);
    return CreateDepthSurfaceGLES(m_GLApi, *AsSurfaceGLES(surface), format);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurface* surface)
{
    // GL does not share framebuffer objects between contexts, so the registry goes along for those
    // that other contexts may hold for this surface.
    GetFrameBuffer().ReleaseSurface(surface, m_ContextRegistry.get());
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurface* surface, TextureID sourceTexture)
{
    AliasSurfaceTexture(*AsSurfaceGLES(surface), sourceTexture);
}

bool GfxDeviceGLES::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outRGBA)
{
    // 8-bit RGBA through the read-back, which resolves a multisampled window first.
    return ReadbackImage(left, bottom, width, height, outRGBA, GetGraphicsFormatDesc(kFormatR8G8B8A8_UNorm).textureFormat);
}

int32_t GfxDeviceGLES::GetDefaultRTFormat()
{
    return GetGpuCapabilities().gles.backBufferFormat;
}

int32_t GfxDeviceGLES::GetDefaultHDRRTFormat()
{
    // Half-float colour is chosen only if that exact format can be rendered to; otherwise HDR
    // targets fall back to the window's format.
    if (IsFormatUsageSupported(GetGpuCapabilities(), kFormatR16G16B16A16_SFloat, kFormatUsageRender, kFormatQueryExact))
        return 2;
    return GetDefaultRTFormat();
}

void GfxDeviceGLES::SetStereoTarget(int32_t eye)
{
    // Eye 0 is the left buffer and every other value the right. The choice is made on the window's
    // framebuffer, so render textures keep their draw buffers.
    const uint32_t buffer = eye != 0 ? GL_BACK_RIGHT : GL_BACK_LEFT;
    m_GLApi.SetDrawBuffers(GetFrameBuffer().m_BackBufferFramebuffer, 1, &buffer);
}

void GfxDeviceGLES::DiscardDepthStencil()
{
    GetFrameBuffer().InvalidateBackBufferDepthStencil(false, true);
}
