/*
 * Works out which pixels a camera covers on its target, binds that target, chooses the render path
 * and clears. The target's size scales the normalized rect into the pixel rect, from which come
 * the implicit aspect, the device viewport and the scissor of the clear. m_CurrentTargetTexture is
 * the state shared by binding, the current target rect and the eye slice. SetupTargetViewport
 * therefore creates the texture first, binds second and sets the viewport last, because binding
 * may change that pointer.
 */
#include "Runtime/Rendering/Camera/CameraViewport.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// The plug-in query a camera makes before drawing into an XR texture; "any" answers true when
// one plug-in does.
constexpr int kCameraTargetPluginEvent = 8;
constexpr int kPluginQueryAny = 1;
constexpr uint32_t kRenderTextureFlagNoXRViewport = 8;
constexpr int32_t kLinearColorSpace = 1;
constexpr int32_t kRenderPathForward = 1;
constexpr int32_t kRenderPathDeferredLighting = 2;
constexpr int32_t kRenderPathDeferredShading = 3;

/// The pixel size and origin of the target a camera draws on.
struct CameraTargetSize
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Pixel coordinates a rect is rounded within: far beyond any target, and exact in float.
constexpr float kCameraLargestPixelCoordinate = 16777216.0f;

// Limits a coordinate to plus or minus 2^24, infinities included. A NaN fails both range tests and
// then the comparison with itself, and becomes 0.
float SaturatePixelCoordinate(float value)
{
    if (value >= kCameraLargestPixelCoordinate)
        return kCameraLargestPixelCoordinate;
    if (value <= -kCameraLargestPixelCoordinate)
        return -kCameraLargestPixelCoordinate;
    return value == value ? value : 0.0f;
}

/// RectfToRectInt of a camera rect, whose edges may lie far off the target (an empty pixel rect
/// keeps the unclipped corner): edges beyond the integer range would not round to an int.
RectInt CameraRectToRectInt(const Rectf& rect)
{
    // The edges are limited, not the width, so a rect wholly beyond the bound collapses: x = 1e9
    // with width 100 puts both edges at 16777216 and leaves width 0.
    const float x0 = SaturatePixelCoordinate(rect.x);
    const float y0 = SaturatePixelCoordinate(rect.y);
    const float x1 = SaturatePixelCoordinate(rect.x + rect.width);
    const float y1 = SaturatePixelCoordinate(rect.y + rect.height);
    return RectfToRectInt(Rectf(x0, y0, x1 - x0, y1 - y0));
}

// Null unless the module is both present and active, so callers need a single test.
VRDeviceInterface* ActiveXRDevice()
{
    VRDeviceInterface& device = GetVRDeviceInterface();
    return device.IsModulePresent() && device.IsActive() ? &device : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Target size and pixel rect

namespace
{
// The first source that applies wins: target texture, first explicit colour buffer, XR eye
// texture, secondary display, then the screen. The origin stays at 0 in each case, though the rect
// arithmetic below still adds it.
CameraTargetSize GetCameraTargetSize(const Camera& camera)
{
    CameraTargetSize size;
    if (const RenderTexture* texture = camera.GetTargetTexture())
    {
        size.width = float(texture->GetWidth());
        size.height = float(texture->GetHeight());
        return size;
    }
    // Buffer 0 can speak for the whole set because SetTargetBuffers refuses buffers of differing
    // sizes. A null or back-buffer surface has its size decided by the cases below.
    const RenderSurface* color = camera.GetTargetColorBuffer(0);
    if (color != nullptr && !color->m_BackBuffer)
    {
        size.width = float(color->m_Width);
        size.height = float(color->m_Height);
        return size;
    }
    // A stereo camera without an active device falls through to the display sizes.
    if (camera.GetStereoEnabled())
    {
        if (const VRDeviceInterface* device = ActiveXRDevice())
        {
            size.width = float(device->GetEyeTextureWidth());
            size.height = float(device->GetEyeTextureHeight());
            return size;
        }
    }
    // A display past the display list falls back to the screen's size; the render manager never
    // renders such a camera.
    const FrameScreenServices& screen = GetFrameScreenServices();
    const int32_t display = camera.GetTargetDisplay();
    int32_t width = 0;
    int32_t height = 0;
    if (display > 0 && display < screen.GetDisplayCount()
        && screen.GetDisplayRenderingSize(display, width, height))
    {
        size.width = float(width);
        size.height = float(height);
        return size;
    }
    // Also reached for display 0 and when the display's size query fails; width and height are
    // then taken afresh from the screen.
    GetRenderTargetScreenSize(width, height);
    size.width = float(width);
    size.height = float(height);
    return size;
}
} // namespace

// Scales the normalized rect to the target and clips it there. On a 1920x1080 target, the rect
// (0.5, 0, 1, 1) has its left edge at 960 and its right edge at 2880, clipped to 1920, so the
// result is 960 wide and 1080 high.
Rectf Camera::GetPixelRect() const
{
    const CameraTargetSize target = GetCameraTargetSize(*this);
    const Rectf& r = m_NormalizedViewPortRect;
    // A stored rect that is not finite covers nothing (min and max would quietly drop a NaN edge).
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return Rectf(target.x, target.y, 0.0f, 0.0f);
    const float x0 = std::max(target.x, target.x + r.x * target.width);
    const float y0 = std::max(target.y, target.y + r.y * target.height);
    const float x1 = std::min(target.x + target.width, target.x + r.x * target.width + r.width * target.width);
    const float y1 = std::min(target.y + target.height, target.y + r.y * target.height + r.height * target.height);
    // Negative when the rect lies off the target: x = 1.5 on a width of 1000 gives x0 = 1500 and
    // x1 = 1000. The size is then returned as 0 while the corner stays at 1500.
    const float width = x1 - x0;
    const float height = y1 - y0;
    return Rectf(x0, y0, width > 0.0f ? width : 0.0f, height > 0.0f ? height : 0.0f);
}

RectInt Camera::GetPixelRectInt() const
{
    return CameraRectToRectInt(GetPixelRect());
}

// The inverse of GetPixelRect, but without its clipping: x = 480 and width 960 on a 1920 wide
// target store 0.25 and 0.5. A target with no area stores an empty rect, which avoids dividing by
// zero.
void Camera::SetPixelRect(const Rectf& rect)
{
    const CameraTargetSize target = GetCameraTargetSize(*this);
    if (target.width > 0.0f && target.height > 0.0f)
        m_NormalizedViewPortRect = Rectf((rect.x - target.x) / target.width, (rect.y - target.y) / target.height,
            rect.width / target.width, rect.height / target.height);
    else
        m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    UpdateImplicitAspect();
}

// The device's rect replaces the stored one only if XR is asked for, the texture exists without
// the opt-out flag, and the device supplies a rect. A null texture gives the stored rect even with
// useXR set.
Rectf Camera::GetNormalizedViewportRect(const RenderTexture* texture, bool useXR) const
{
    if (useXR && texture != nullptr && (texture->GetFlags() & kRenderTextureFlagNoXRViewport) == 0)
    {
        Rectf deviceRect;
        const VRDeviceInterface& device = GetVRDeviceInterface();
        if (device.IsModulePresent() && device.GetViewportRect(1, deviceRect))
            return deviceRect;
    }
    return m_NormalizedViewPortRect;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    UpdateImplicitAspect();
}

void Camera::SetTargetDisplay(int32_t display)
{
    m_TargetDisplay = display;
    // Another display may have another size, which changes the pixel rect and so the aspect.
    UpdateImplicitAspect();
}

// Must follow a change to the rect or the target, since both feed GetPixelRect. An explicit aspect
// is left alone, and the projection is then not marked dirty here.
void Camera::UpdateImplicitAspect()
{
    if (!m_ImplicitAspect)
        return;
    const Rectf rect = GetPixelRect();
    // A 960x1080 rect gives about 0.89; a rect of zero height gives 1 instead of a division by
    // zero.
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
}

// The area to draw in on the texture now bound: the camera's pixel rect on the back buffer or on
// its own target, the full extent on some other texture, such as an intermediate one.
Rectf Camera::GetCurrentTargetRect() const
{
    if (m_CurrentTargetTexture == nullptr)
        return GetPixelRect();
    // Plug-ins are called whenever there is a current texture, even where the answer goes unused;
    // moving this call into the condition below would change when they run.
    const bool asked = InvokePluginEventCallbacks(kCameraTargetPluginEvent, kPluginQueryAny);
    // A yes from a plug-in does not decide the rect by itself; it only passes the choice on to the
    // comparison below.
    if (m_CurrentTargetTexture->GetVRUsage() != 0 && m_IsRenderingStereo && !asked)
        return GetPixelRect();
    if (m_CurrentTargetTexture == m_TargetBufferTextures[0] || m_CurrentTargetTexture == GetTargetTexture())
        return GetPixelRect();
    return Rectf(0.0f, 0.0f, float(m_CurrentTargetTexture->GetWidth()), float(m_CurrentTargetTexture->GetHeight()));
}

// ---------------------------------------------------------------------------------------------
// Targets

bool Camera::BindTargets()
{
    // The result tells the caller whether the first colour surface is a back buffer; without a
    // device nothing is bound and it is false.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // At least one slot is used, because a camera with no explicit buffers still draws to the back
    // buffer through slot 0.
    int32_t count = std::clamp(m_TargetColorBufferCount, 1, kMaxTargetColorBuffers);
    RenderSurface* colors[kMaxTargetColorBuffers] = {};
    RenderTexture* textures[kMaxTargetColorBuffers] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        colors[i] = m_TargetColorBuffers[i];
        textures[i] = m_TargetBufferTextures[i];
    }
    if (colors[0] == nullptr)
        colors[0] = device->GetBackBufferColorSurface();
    RenderSurface* depth = m_TargetDepthBuffer != nullptr ? m_TargetDepthBuffer : device->GetBackBufferDepthSurface();
    if (m_CurrentTargetTexture != nullptr)
    {
        // A current texture replaces the whole colour set, so several explicit buffers shrink to
        // one. Its depth is used too, unless explicit buffers are being kept, in which case the
        // depth chosen above stands.
        count = 1;
        colors[0] = m_CurrentTargetTexture->GetColorSurface();
        textures[0] = m_CurrentTargetTexture;
        if (!m_KeepExplicitTargetBuffers)
            depth = m_CurrentTargetTexture->GetDepthSurface();
    }
    else if (!m_KeepExplicitTargetBuffers)
        m_CurrentTargetTexture = m_TargetBufferTextures[0];
    // GetStereoEyeSlice reads m_CurrentTargetTexture, so the call has to come after the branches
    // above have settled it.
    RenderTexture::BindRenderTargets(count, colors, depth, textures, 0, -1, GetStereoEyeSlice(), 1);
    return colors[0] != nullptr && colors[0]->m_BackBuffer;
}

int32_t Camera::GetStereoEyeSlice() const
{
    // Only the XR eye textures and their intermediates are arrays with an XR usage; a mono render
    // into one (eye 0, or the centre eye) draws into its first slice.
    const RenderTexture* target = m_CurrentTargetTexture;
    if (target == nullptr || target->GetDimension() != kRTDimension2DArray || target->GetVRUsage() == 0)
        return 0;
    // The eye comes from the stack state, where RenderStereoEyes records it before each eye draws.
    // No manager, no current stack or an eye other than 1 means slice 0.
    const RenderManager* manager = GetRenderManager();
    const CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    return state != nullptr && state->GetCurrentEye() == 1 ? 1 : 0;
}

void Camera::SetupTargetViewport()
{
    // BindTargets reads the texture's surfaces, so they have to exist by then. If this yields
    // null, binding falls back to the camera's own buffers or the back buffer.
    m_CurrentTargetTexture = RenderTexture::EnsureCreatedOrNull(m_CurrentTargetTexture);
    const bool backBuffer = BindTargets();
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewport(CameraRectToRectInt(backBuffer ? GetPixelRect() : GetCurrentTargetRect()));
}

// ---------------------------------------------------------------------------------------------
// Render path

int32_t Camera::GetActualRenderingPath() const
{
    // A stored -1 defers to the active graphics tier. Only the two deferred paths are checked
    // further; another value is returned unchanged.
    const int32_t path = m_RenderingPath == -1 ? GetActiveTierRenderingPath() : m_RenderingPath;
    if (path != kRenderPathDeferredLighting && path != kRenderPathDeferredShading)
        return path;
    const GpuCapabilities& caps = GetGpuCapabilities();
    const bool supported = path == kRenderPathDeferredLighting ? caps.hasPrePassRenderLoop : caps.hasDeferredRenderLoop;
    if (!supported || m_Orthographic)
        return kRenderPathForward;
    // An oblique projection breaks the deferred passes' depth reconstruction; the implicit
    // projections never have one.
    const Matrix4x4f& projection = m_ProjectionMatrix;
    // These two terms make clip depth vary with view x and y. The eye matrices loaded by
    // RenderStereoEyes count as explicit, so they are tested here as well.
    if (!m_ImplicitProjectionMatrix && (projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f))
        return kRenderPathForward;
    return path;
}

// ---------------------------------------------------------------------------------------------
// Clearing

Material* Camera::GetSkyboxMaterial() const
{
    // The camera's own skybox takes precedence over the scene's. The result is null when neither
    // exists, which callers must handle.
    if (Material* own = FindCustomSkyboxMaterial(*this))
        return own;
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

ColorRGBAf Camera::GetClearBackgroundColor() const
{
    ColorRGBAf color = m_BackGroundColor;
    // Only the colour channels are converted, so a stored 0.5 becomes about 0.21 while alpha keeps
    // its value.
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    return color;
}

void Camera::SetupClearColor(bool colorOnly)
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    // Transparent black is used only when a skybox will really be drawn; skybox mode without a
    // material clears to the background colour.
    const ColorRGBAf color = m_ClearFlags == kClearSkybox && hasSkybox ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)
                                                                       : GetClearBackgroundColor();
    ClearCameraTarget(m_ClearFlags, color, hasSkybox, colorOnly, GetCurrentTargetRect());
}

void ClearCameraTarget(uint32_t clearFlags, const ColorRGBAf& color, bool hasSkybox, bool colorOnly, const Rectf& rect)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    constexpr uint32_t kAll = kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil;
    constexpr uint32_t kDepthStencil = kGraphicsClearDepth | kGraphicsClearStencil;
    // Clearing everything is the default, and it also serves skybox mode when there is no material
    // to cover the old colour.
    uint32_t bits = kAll;
    if (clearFlags == Camera::kClearNothing)
        return;
    if (clearFlags == Camera::kClearDepthOnly)
        bits = kDepthStencil;
    else if (clearFlags == Camera::kClearSkybox && hasSkybox)
        bits = GetGpuCapabilities().clearsColorUnderSkybox ? kAll : kDepthStencil;
    // Can leave nothing to clear: depth-only mode combined with colorOnly gives 0 bits, and the
    // test below then returns.
    if (colorOnly)
        bits &= ~kDepthStencil;
    // A clear of nothing would still draw the clear shader's first pass on the quad path, and an
    // empty rect (a viewport outside the target) must leave the target alone.
    const RectInt scissor = CameraRectToRectInt(rect);
    if (bits == 0 || scissor.width <= 0 || scissor.height <= 0)
        return;
    GfxDeviceStats& stats = device->GetFrameStats();
    const bool timing = stats.IsTiming();
    const auto start = timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    // The scissor confines the clear to the camera's rect, so other cameras' areas of a shared
    // target survive. It is switched off afterwards so that later draws are not cut to this rect.
    device->SetScissorRect(scissor);
    GraphicsClear(bits, color, 0, GetGlobalShaderState(), 1.0f);
    device->DisableScissor();
    if (timing)
        stats.GetCounters().m_ClearTime +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}
