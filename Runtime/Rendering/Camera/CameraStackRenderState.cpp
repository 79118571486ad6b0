/*
 * Decides where the cameras of one stack draw and manages the temporary textures this takes. Setup
 * or SetupForCamera copies the flags and key and picks one target type; the target queries then
 * switch on that type, using the current camera and eye. GetCurrentTarget takes the intermediate
 * texture from the pool on first need, and GetImageEffectTarget routes the last camera's final
 * pass out of it. FinishStack has to run before ReleaseTemporaryTextures, because it may still
 * read the intermediate texture. StandaloneCameraRenderState wraps the same state for a single
 * camera and then restores the render manager's previous one.
 */
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr float kFullViewTolerance = 1e-6f;
constexpr int32_t kTargetEyeLeft = 1;
constexpr int32_t kTargetEyeRight = 2;
constexpr int32_t kClearFlagsDepthOnly = 3;
constexpr int32_t kClearFlagsNothing = 4;
constexpr int32_t kIntermediateDepthFormat = 2;
// 134 already contains the bit of value 4 that kIntermediateFlagSRGB adds to the eye variants. 386
// and 258 differ only by 128, the bit kEyeDescriptorFlagBit7 tests.
constexpr uint32_t kIntermediateFlagsScreen = 134;
constexpr uint32_t kIntermediateFlagsEyes = 130;
constexpr uint32_t kIntermediateFlagsMultisampledEyes = 386;
constexpr uint32_t kIntermediateFlagsMultisampledEyesWithoutResolve = 258;
constexpr uint32_t kIntermediateFlagSRGB = 4;
constexpr uint32_t kEyeDescriptorFlagBit7 = 0x80;
constexpr int32_t kBuiltinFlag2DArray = 0x20;
constexpr int32_t kCameraTargetHDRModeHalf = 1;
constexpr int32_t kCameraTargetHDRModeR11G11B10 = 2;

// A NaN in the rectangle fails the comparisons and counts as not full, which sends a stereo stack
// to the intermediate texture.
bool IsFullView(const Rectf& rect)
{
    return std::fabs(rect.x) <= kFullViewTolerance && std::fabs(rect.y) <= kFullViewTolerance
        && std::fabs(rect.width - 1.0f) <= kFullViewTolerance && std::fabs(rect.height - 1.0f) <= kFullViewTolerance;
}

// Rounds to the nearest pixel: with a viewport share of 0.5, a side of 1001 gives 501 and a side
// of 1000 gives 500.
int32_t ScaledEyeSide(int32_t eyeSide, float viewportSide)
{
    // A stored viewport may be far off any size: the share saturates instead of leaving the
    // integer range (where it would wrap to a negative, screen-relative request).
    const double side = std::floor(static_cast<double>(eyeSide) * static_cast<double>(viewportSide) + 0.5);
    // Written as a negated test so that NaN, which fails comparisons, gives 0 along with the
    // negative sides.
    if (!(side >= 0.0))
        return 0;
    return side >= static_cast<double>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                             : static_cast<int32_t>(side);
}

int32_t IntermediateSampleCount(bool msaa)
{
    return msaa && GetGpuCapabilities().supportsMultisampleRenderTextures ? GetClampedQualityAntiAliasing() : 1;
}

RenderTexture* GetXREyeTexture(int32_t eye)
{
    return GetVRDeviceInterface().GetEyeTexture(eye == 1 ? 1 : 0);
}

RenderTextureDescriptor GetXREyeTextureDesc()
{
    RenderTextureDescriptor desc;
    if (!GetVRDeviceInterface().GetEyeTextureDescriptor(desc))
        desc.width = desc.height = 0;
    return desc;
}

// The eye textures cannot take a multisampled stack directly: it renders into intermediate
// textures that are resolved into them.
bool XREyeTexturesNeedMultisampledIntermediate()
{
    return GetVRDeviceInterface().NeedsMultisampleResolve() || !GetGpuCapabilities().supportsMultisampleAutoResolve;
}

void ResolveIntoXREyeTexture(RenderTexture& intermediate, int32_t eye)
{
    RenderTexture::SetActive(&intermediate);
    RenderTexture* target = GetXREyeTexture(eye);
    GfxDevice* device = GetGfxDevice();
    if (target == nullptr || device == nullptr || intermediate.GetColorSurface() == nullptr)
        return;
    // A multisampled eye texture is read through its resolved surface (its samples live in a
    // surface that cannot be resolved into): the stack's samples go there.
    RenderSurface* into = target->GetResolvedColorSurface() != nullptr ? target->GetResolvedColorSurface()
                                                                        : target->GetColorSurface();
    if (into != nullptr)
        device->ResolveColorSurface(intermediate.GetColorSurface(), into);
}

// The camera can be null when it was destroyed during the stack; the device is still told that the
// stereo output is done.
void FinishXRStack(Camera* camera)
{
    VRDeviceInterface& device = GetVRDeviceInterface();
    if (camera != nullptr)
        device.CameraStackFinished(*camera);
    device.StereoOutputDone();
}

bool IsXRType(uint32_t type)
{
    return type == kStereoTargetXRIntermediate || type == kStereoTargetXREyes
        || type == kStereoTargetXRMultisampledIntermediate;
}
} // namespace

// Candidates are tried in order, and an HDR request that finds no supported format falls through
// to the non-HDR ones. The support table is indexed directly, so a new candidate has to be a valid
// index into it.
int32_t GetCameraTargetFormat(bool hdr, bool forbidHDROnDeviceKind8, bool forbid10Bit)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const auto supported = [&caps](int32_t format) { return caps.supportsRenderTextureFormat[format]; };
    const GfxDevice* device = GetGfxDevice();
    const bool deviceKind8 = device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20;
    if (hdr && CurrentGraphicsTierAllowsHDR() && !(forbidHDROnDeviceKind8 && deviceKind8))
    {
        const int32_t mode = GetActiveTierHDRMode();
        if (mode == kCameraTargetHDRModeHalf && supported(kRTFormatColorHalf4))
            return kRTFormatColorHalf4;
        if (mode == kCameraTargetHDRModeR11G11B10 && supported(kRTFormatColorFloat111110))
            return kRTFormatColorFloat111110;
        if (supported(kRTFormatColorHalf4))
            return kRTFormatColorHalf4;
    }
    if (!forbid10Bit && supported(kRTFormatColor2101010))
        return kRTFormatColor2101010;
    int32_t eyeFormat = 0;
    if (GetVRDeviceInterface().GetEyeTextureFormat(eyeFormat))
        return eyeFormat;
    return kRTFormatDefaultColor;
}

void CameraStackRenderState::Init()
{
    *this = CameraStackRenderState();
}

// Works from the stack's combined flags, which already have the limits applied. The current camera
// and eye are left alone; they are set through SetCamera and SetCurrentEye.
void CameraStackRenderState::Setup(const CameraStack& stack, bool isFirstStack)
{
    m_NeedsIntermediateTexture = stack.needsIntermediateTexture;
    m_HDR = stack.hdr;
    m_Deferred = stack.deferred;
    m_MSAA = stack.msaa;
    m_HasCommandBuffers = stack.hasCommandBuffers;
    m_Key = stack.key;
    // The stacks are cut before any camera renders: an earlier camera's scripts may have destroyed
    // this stack's target since.
    m_Key.targetTexture = LiveTargetTexture();
    m_IsFirstStack = isFirstStack;

    // Looked up again by ID for the same reason as the target; a role is null when its ID no
    // longer resolves to a camera.
    m_FirstCamera = stack.cameraIDs.empty() ? nullptr : FindCameraForInstanceID(stack.cameraIDs.front());
    m_LastCamera = stack.cameraIDs.empty() ? nullptr : FindCameraForInstanceID(stack.cameraIDs.back());
    // A stereo pair can end in two cameras that finish one eye each. With IDs {7, 9}, where 9
    // targets the right eye and 7 is stereo, 9 takes the right role and 7 the left. If the last
    // camera targets neither eye alone, both roles stay null.
    m_LastLeftEyeCamera = m_LastRightEyeCamera = nullptr;
    if (Camera* last = m_LastCamera)
    {
        if (last->GetStereoTargetEye() == kTargetEyeRight)
            m_LastRightEyeCamera = last;
        if (last->GetStereoTargetEye() == kTargetEyeLeft)
            m_LastLeftEyeCamera = last;
        Camera* previous = stack.cameraIDs.size() >= 2 ? FindCameraForInstanceID(stack.cameraIDs[stack.cameraIDs.size() - 2]) : nullptr;
        if (previous != nullptr && previous->GetStereoEnabled())
        {
            if (m_LastLeftEyeCamera == last)
                m_LastRightEyeCamera = previous;
            else if (m_LastRightEyeCamera == last)
                m_LastLeftEyeCamera = previous;
        }
    }
    ChooseStereoTargetType();
}

// Applies the HDR and MSAA limits itself, as BuildCameraStacks does for a real stack. The per-eye
// last cameras and the current eye are not touched here; StandaloneCameraRenderState::Begin clears
// them through Init beforehand.
void CameraStackRenderState::SetupForCamera(Camera& camera)
{
    const CameraStackFlags flags = GetCameraStackFlags(camera);
    m_IsFirstStack = true;
    m_NeedsIntermediateTexture = flags.needsIntermediateTexture;
    m_HDR = flags.hdr && CurrentGraphicsTierAllowsHDR();
    m_Deferred = flags.deferred;
    m_MSAA = flags.msaa && CameraStackAllowsMSAA(flags.deferred);
    m_HasCommandBuffers = flags.hasCommandBuffers;
    GetCameraStackKey(camera, m_Key);
    m_FirstCamera = m_CurrentCamera = m_LastCamera = &camera;
    ChooseStereoTargetType();
    // May already allocate the intermediate texture, so the target type, key and current camera
    // have to be in place.
    camera.SetCurrentTargetTexture(GetCurrentTarget());
}

// Pointer and ID change together, because LiveTargetTexture accepts a texture only when both
// agree. The target type is not chosen again, so the decision made in setup stands.
void CameraStackRenderState::SetTargetTexture(RenderTexture* texture)
{
    m_Key.targetTexture = texture;
    m_Key.targetTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
}

// Without a target the stored pointer is null, so the result is null whatever the ID finds.
RenderTexture* CameraStackRenderState::LiveTargetTexture() const
{
    // Compared, never followed: the pointer may name freed memory, the ID cannot.
    RenderTexture* live = dynamic_cast<RenderTexture*>(FindRegisteredObject(m_Key.targetTextureID));
    return live != nullptr && live == m_Key.targetTexture ? live : nullptr;
}

// The cases are tested in order: stereo, a live target texture, own colour buffers, then the
// screen. Stereo decides alone, so a target texture on a stereo camera has no influence here.
void CameraStackRenderState::ChooseStereoTargetType()
{
    if (m_Key.stereo)
    {
        // These cases work in a texture apart from the eye textures, and MSAA then only sets its
        // sample count. A later stack lands here even when no flag asks for it.
        if (!IsFullView(m_Key.viewportRect) || m_NeedsIntermediateTexture || m_HDR || m_Deferred || m_HasCommandBuffers
            || !m_IsFirstStack)
            m_StereoTargetType = kStereoTargetXRIntermediate;
        else if (!m_MSAA || !XREyeTexturesNeedMultisampledIntermediate())
            m_StereoTargetType = kStereoTargetXREyes;
        else
            m_StereoTargetType = kStereoTargetXRMultisampledIntermediate;
        return;
    }
    // Image filters and MSAA play no part once a live target exists. An HDR stack whose target has
    // no float, high-range or depth format goes through the intermediate texture, and so does a
    // deferred stack on a 4x target; a non-HDR forward stack draws into that same target directly.
    if (const RenderTexture* target = LiveTargetTexture())
    {
        const int32_t format = target->GetColorFormat();
        const bool drawsHDRDirectly = RenderFormatIsFloat(format) || format == kRTFormatDefaultHighRange
            || RenderFormatIsDepth(format);
        if (m_HDR && !drawsHDRDirectly)
            m_StereoTargetType = kStereoTargetIntermediate;
        else if (m_Deferred && target->GetAntiAliasing() > 1)
            m_StereoTargetType = kStereoTargetIntermediate;
        else
            m_StereoTargetType = kStereoTargetDirect;
        return;
    }
    // A deferred camera with its own buffers skips this case and ends in the intermediate texture.
    // On the screen, MSAA alone is enough for an intermediate texture; with the flags off the back
    // buffer is used.
    if (m_Key.ownColorBufferCount > 0 && !m_Deferred)
        m_StereoTargetType = kStereoTargetDirect;
    else if (m_NeedsIntermediateTexture || m_HDR || m_Deferred)
        m_StereoTargetType = kStereoTargetIntermediate;
    else
        m_StereoTargetType = m_MSAA ? kStereoTargetIntermediate : kStereoTargetBackBuffer;
}

// Only pointer values are compared, so the camera is not read. The target type and textures stay
// as they are, and the target queries have to cope with a null current camera.
void CameraStackRenderState::ForgetCamera(const Camera* camera)
{
    for (Camera** role : {&m_CurrentCamera, &m_FirstCamera, &m_LastCamera, &m_LastLeftEyeCamera, &m_LastRightEyeCamera})
        if (*role == camera)
            *role = nullptr;
}

RenderTexture* CameraStackRenderState::IntermediateForCurrentEye() const
{
    // Outside a stereo pass the current eye is not 0 or 1: the first texture then.
    return m_IntermediateTexture.GetTexture(m_CurrentEye == 1 ? 1 : 0);
}

// Null does not only stand for the back buffer: a destroyed target or an unavailable eye texture
// gives null too.
RenderTexture* CameraStackRenderState::GetCurrentTarget()
{
    switch (m_StereoTargetType)
    {
        case kStereoTargetBackBuffer:
            return nullptr;
        case kStereoTargetXREyes:
            return GetXREyeTexture(m_CurrentEye);
        case kStereoTargetDirect:
            return LiveTargetTexture();
        default:
            break;
    }
    // Taken once and kept until the temporary textures are released, so the stack's cameras build
    // up their image in the same texture. Size and format come from the first request.
    if (!m_IntermediateTexture.allocated)
    {
        RenderTextureDescriptor desc;
        desc.antiAliasing = IntermediateSampleCount(m_MSAA);
        // Passing m_Deferred as the second argument turns HDR off for a deferred stack on OpenGL
        // ES 2.0. The 10-bit format is ruled out.
        desc.colorFormat = GetCameraTargetFormat(m_HDR, m_Deferred, true);
        desc.depthFormat = kIntermediateDepthFormat;
        if (m_StereoTargetType == kStereoTargetIntermediate)
        {
            // Screen-relative: the pool sizes it to the current camera's pixel rect.
            desc.width = desc.height = -1;
            desc.volumeDepth = 1;
            desc.dimension = kRTDimension2D;
            desc.flags = kIntermediateFlagsScreen;
        }
        else
        {
            // Only the viewport's share of the eye is requested: an eye 1440 wide with a viewport
            // width of 0.5 gives 720.
            const RenderTextureDescriptor eye = GetXREyeTextureDesc();
            desc.width = ScaledEyeSide(eye.width, m_Key.viewportRect.width);
            desc.height = ScaledEyeSide(eye.height, m_Key.viewportRect.height);
            desc.volumeDepth = eye.volumeDepth;
            desc.dimension = eye.dimension;
            desc.vrUsage = eye.vrUsage;
            if (m_StereoTargetType == kStereoTargetXRMultisampledIntermediate)
                desc.flags = GetGpuCapabilities().supportsMultisampleAutoResolve || (eye.flags & kEyeDescriptorFlagBit7) != 0
                    ? kIntermediateFlagsMultisampledEyes
                    : kIntermediateFlagsMultisampledEyesWithoutResolve;
            else
                desc.flags = kIntermediateFlagsEyes;
            desc.flags |= kIntermediateFlagSRGB;
        }
        m_IntermediateTexture.Allocate(desc);
    }
    return IntermediateForCurrentEye();
}

// Does not allocate, so GetCurrentTarget has to run first for the intermediate types. Cameras
// before the last read and write the intermediate texture; the last reads it and writes to the
// real target, which is how the image leaves the stack. The multisampled XR type instead stays in
// the intermediate texture until FinishStack resolves it.
RenderTexture* CameraStackRenderState::GetImageEffectTarget(bool isSource) const
{
    switch (m_StereoTargetType)
    {
        case kStereoTargetDirect:
            if (RenderTexture* target = LiveTargetTexture())
                return target;
            // Without a live target texture, the texture behind the camera's own colour buffer 0
            // is used; the stack's last camera gets null.
            return m_CurrentCamera != nullptr && m_CurrentCamera != m_LastCamera ? m_CurrentCamera->GetTargetBufferTexture(0)
                                                                                  : nullptr;
        case kStereoTargetBackBuffer:
            return nullptr;
        case kStereoTargetIntermediate:
            // Current and last can both be null after ForgetCamera and still compare equal, hence
            // the second null test.
            if (!isSource && m_CurrentCamera == m_LastCamera)
                return m_CurrentCamera != nullptr ? m_CurrentCamera->GetTargetTexture() : nullptr;
            return IntermediateForCurrentEye();
        case kStereoTargetXREyes:
            return GetXREyeTexture(m_CurrentEye);
        case kStereoTargetXRIntermediate:
            // The per-eye roles matter when two cameras serve one eye each: the first of them is
            // not the last of the stack, yet its final pass has to reach its eye texture.
            if (!isSource
                && (m_CurrentCamera == m_LastCamera || m_CurrentCamera == m_LastLeftEyeCamera
                    || m_CurrentCamera == m_LastRightEyeCamera))
                return GetXREyeTexture(m_CurrentEye);
            return IntermediateForCurrentEye();
        default:
            return IntermediateForCurrentEye();
    }
}

RenderTexture* CameraStackRenderState::GetFinalTarget() const
{
    if (m_StereoTargetType == kStereoTargetBackBuffer)
        return nullptr;
    if (IsXRType(m_StereoTargetType))
        return GetXREyeTexture(m_CurrentEye);
    return m_CurrentCamera != nullptr ? m_CurrentCamera->GetTargetTexture() : nullptr;
}

bool CameraStackRenderState::FirstCameraKeepsContent() const
{
    // These types draw without an intermediate texture, so there is no separate texture to fill
    // with the earlier content.
    if (m_StereoTargetType == kStereoTargetDirect || m_StereoTargetType == kStereoTargetBackBuffer)
        return false;
    if (m_CurrentCamera == nullptr || m_CurrentCamera != m_FirstCamera)
        return false;
    const int32_t clearFlags = m_CurrentCamera->GetClearFlags();
    return clearFlags == kClearFlagsDepthOnly || clearFlags == kClearFlagsNothing;
}

// Holds one texture per type: once a slot is filled, later calls get it back and their size,
// format and flags are ignored.
RenderTexture* CameraStackRenderState::GetBuiltinRenderTexture(int32_t type, int32_t width, int32_t height,
    int32_t depthFormat, int32_t colorFormat, uint32_t flags, int32_t readWrite, int32_t ignored, int32_t antiAliasing)
{
    if (type == kBuiltinRenderTextureCurrentActive)
        return RenderTexture::GetActive();
    // The type comes from command buffers, which scripts fill.
    if (type < 0 || type >= kBuiltinRenderTextureTypeCount)
    {
        ReportLogEntry(FormatString("Built-in render texture type %i is out of range", type).c_str(), 0, __FILE__,
            __LINE__, kLogModeWarning);
        return nullptr;
    }
    if (m_BuiltinTextures[type] != nullptr)
        return m_BuiltinTextures[type];

    int32_t requestWidth = width;
    int32_t requestHeight = height;
    int32_t slices = 1;
    // Only a side of -1 is replaced by the eye's share; explicit sizes pass through. Array eye
    // textures get two slices.
    if (m_StereoTargetType == kStereoTargetXRIntermediate)
    {
        const RenderTextureDescriptor eye = GetXREyeTextureDesc();
        if (requestWidth == -1)
            requestWidth = ScaledEyeSide(eye.width, m_Key.viewportRect.width);
        if (requestHeight == -1)
            requestHeight = ScaledEyeSide(eye.height, m_Key.viewportRect.height);
        if (eye.dimension == kRTDimension2DArray)
        {
            slices = 2;
            flags |= kBuiltinFlag2DArray;
        }
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBufferWithFlags(requestWidth, requestHeight, depthFormat,
                                                   colorFormat, flags, slices, readWrite, antiAliasing, ignored)
                                             : nullptr;
    // A failed request leaves the slot null, so the next call for this type asks the pool again.
    m_BuiltinTextures[type] = texture;
    if (texture == nullptr)
        ReportLogEntry(FormatString("Failed to create temporary builtin render texture (type %i size %ix%i color format "
                                        "%i depth format %i)",
                           type, width, height, colorFormat, depthFormat)
                           .c_str(),
            0, __FILE__, __LINE__, kLogModeWarning);
    return texture;
}

RenderTexture* CameraStackRenderState::GetBuiltinTexture(int32_t type) const
{
    if (type == kBuiltinRenderTextureCurrentActive)
        return RenderTexture::GetActive();
    if (type < 0 || type >= kBuiltinRenderTextureTypeCount)
        return nullptr;
    return m_BuiltinTextures[type];
}

void CameraStackRenderState::FinishStack()
{
    if (m_StereoTargetType == kStereoTargetXRMultisampledIntermediate)
    {
        RenderTexture* first = m_IntermediateTexture.eyes[0];
        RenderTexture* second = m_IntermediateTexture.eyes[1];
        if (first != nullptr)
            ResolveIntoXREyeTexture(*first, 0);
        // Both entries can be the same texture, which is then resolved once, for eye 0.
        if (second != nullptr && second != first)
            ResolveIntoXREyeTexture(*second, 1);
    }
    // Comes after the resolves, so the eye textures have received their samples before the device
    // is told that the output is done.
    if (IsXRType(m_StereoTargetType))
        FinishXRStack(m_CurrentCamera);
}

// Clearing the slots means a second call finds nothing to release in them, and a later request
// takes a new texture.
void CameraStackRenderState::ReleaseTemporaryTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (RenderTexture*& texture : m_BuiltinTextures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    m_IntermediateTexture.ReleaseIfAllocated();
}

// The manager holds a pointer to m_State until End, so this object has to stay alive until then.
// Pairs can nest when they use separate objects: the inner End brings back the outer state.
void StandaloneCameraRenderState::Begin(Camera& camera)
{
    m_State.Init();
    RenderManager* manager = GetRenderManager();
    if (manager != nullptr)
    {
        m_SavedCameraID = manager->GetCurrentCameraID();
        m_SavedStackState = manager->GetCurrentStackState();
        // Set before SetupForCamera, which may request a screen-relative texture whose size
        // depends on the current camera.
        manager->SetCurrentCameraOnly(&camera);
        manager->SetCurrentStackState(&m_State);
    }
    m_State.SetupForCamera(camera);
}

void StandaloneCameraRenderState::End()
{
    m_State.ReleaseTemporaryTextures();
    if (RenderManager* manager = GetRenderManager())
    {
        // Restored by ID, so no pointer to a camera destroyed in the meantime is handed back.
        manager->SetCurrentCameraID(m_SavedCameraID);
        manager->SetCurrentStackState(m_SavedStackState);
    }
    m_SavedCameraID = 0;
    m_SavedStackState = nullptr;
}
