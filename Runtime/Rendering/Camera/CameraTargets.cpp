// Where a camera draws, outside the per-frame road: a target render texture, explicit colour and
// depth buffers, the render manager list the target calls for, and the loss of a target whose
// render texture is released. A null surface stands for the device's back-buffer one throughout,
// which BindTargets resolves on the device current at the render.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
constexpr const char* kCameraTargetsMixedColorError =
    "You're trying to mix color buffers from RenderTexture and from screen.";
constexpr const char* kCameraTargetsMixedColorDepthError =
    "You're trying to mix color and depth buffers from RenderTexture and from screen.";
constexpr const char* kCameraTargetsSizeError = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
constexpr const char* kCameraTargetsReleasedError = "Releasing render texture that is set as Camera.targetTexture!";
constexpr const char* kCameraTargetsStaleBufferError =
    "Camera.SetTargetBuffers called with a RenderBuffer of a released or destroyed RenderTexture.";

void ReportCameraTargetsError(const char* message, const Camera& camera)
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, camera.GetInstanceID());
}

RenderTexture* ResolveCameraTargetsTexture(int32_t instanceID)
{
    return static_cast<RenderTexture*>(ResolveReferenceOfClass(instanceID, RenderTexture::GetClassTypeRecord()));
}

/// The surface whose size a buffer has: the given one, else the current device's back buffer.
const RenderSurface* CameraTargetsSizedSurface(RenderSurface* surface, bool color)
{
    if (surface != nullptr)
        return surface;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    return color ? device->GetBackBufferColorSurface() : device->GetBackBufferDepthSurface();
}

bool CameraTargetsSameSize(const RenderSurface* a, const RenderSurface* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->m_Width == b->m_Width && a->m_Height == b->m_Height;
}
} // namespace

void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
    if (texture != nullptr)
    {
        RenderTexture::EnsureCreated(texture);
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    RenderTexture* const owners[1] = {texture};
    SetTargetBuffersInternal(texture, 1, &color, depth, owners);
    m_KeepExplicitTargetBuffers = false;
}

void Camera::SetTargetBuffers(int32_t count, const RenderBuffer* colors, const RenderBuffer& depth)
{
    // The script side gives one array of at most 8 buffers; anything else has no buffer to bind.
    count = colors != nullptr ? std::clamp(count, 0, kMaxTargetColorBuffers) : 0;
    if (count == 0)
        return;
    // A buffer kept past its texture's release points at freed surfaces: refuse it before any is read.
    RenderSurface* surfaces[kMaxTargetColorBuffers] = {};
    RenderTexture* owners[kMaxTargetColorBuffers] = {};
    RenderSurface* depthSurface = nullptr;
    bool live = ResolveLiveRenderBufferSurface(depth.instanceID, depth.surface, &depthSurface);
    for (int32_t i = 0; i < count; ++i)
    {
        live = ResolveLiveRenderBufferSurface(colors[i].instanceID, colors[i].surface, &surfaces[i]) && live;
        owners[i] = ResolveCameraTargetsTexture(colors[i].instanceID);
    }
    if (!live)
    {
        ReportCameraTargetsError(kCameraTargetsStaleBufferError, *this);
        return;
    }
    RenderTexture* depthOwner = ResolveCameraTargetsTexture(depth.instanceID);

    if (count > 1)
        for (int32_t i = 1; i < count; ++i)
            if ((owners[i] != nullptr) != (owners[0] != nullptr))
            {
                ReportCameraTargetsError(kCameraTargetsMixedColorError, *this);
                return;
            }
    if ((owners[0] != nullptr) != (depthOwner != nullptr))
    {
        ReportCameraTargetsError(kCameraTargetsMixedColorDepthError, *this);
        return;
    }
    const RenderSurface* first = CameraTargetsSizedSurface(surfaces[0], true);
    bool sameSize = CameraTargetsSameSize(first, CameraTargetsSizedSurface(depthSurface, false));
    for (int32_t i = 1; i < count && sameSize; ++i)
        sameSize = CameraTargetsSameSize(first, CameraTargetsSizedSurface(surfaces[i], true));
    if (!sameSize)
    {
        ReportCameraTargetsError(kCameraTargetsSizeError, *this);
        return;
    }
    SetTargetBuffersInternal(nullptr, count, surfaces, depthSurface, owners);
    m_KeepExplicitTargetBuffers = true;
}

void Camera::SetTargetBuffersInternal(RenderTexture* texture, int32_t count, RenderSurface* const* colors,
    RenderSurface* depth, RenderTexture* const* owners)
{
    count = std::clamp(count, 0, kMaxTargetColorBuffers);
    const int32_t textureID = InstanceIDOrZero(texture);
    if (textureID == m_TargetTexture)
    {
        if (texture != nullptr)
            return;
        if (count == m_TargetColorBufferCount && depth == m_TargetDepthBuffer
            && (count == 0 || std::memcmp(colors, m_TargetColorBuffers, sizeof(RenderSurface*) * size_t(count)) == 0))
            return;
    }

    const bool added = IsAddedToManager();
    RenderManager* manager = GetRenderManager();
    bool wasCurrent = false;
    bool hadOffscreenTarget = false;
    if (added)
    {
        wasCurrent = manager != nullptr && manager->GetCurrentCameraID() == GetInstanceID();
        hadOffscreenTarget = GetTargetTexture() != nullptr || m_TargetBufferTextures[0] != nullptr;
    }

    m_TargetTexture = textureID;
    m_CurrentTargetTexture = GetTargetTexture();
    for (int32_t i = 0; i < kMaxTargetColorBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_TargetBufferTextures[i] = i < count && owners != nullptr ? owners[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    UpdateImplicitAspect();

    if (!added || manager == nullptr)
        return;
    RenderTexture* newTarget = texture != nullptr ? texture : m_TargetBufferTextures[0];
    if (m_IsRendering && wasCurrent && hadOffscreenTarget && newTarget != nullptr)
    {
        // The stack being drawn takes the new target for the rest of this render; the camera
        // moves lists when it is added again.
        if (CameraStackRenderState* state = manager->GetCurrentStackState())
            state->SetTargetTexture(newTarget);
        return;
    }
    manager->RemoveCamera(this);
    manager->AddCamera(this);
}

void Camera::OnRenderTextureReleased(RenderTexture& texture)
{
    // Pointers to the texture that its surfaces' release does not reach: a texture that was never
    // created has no surfaces, and the explicit buffers keep their owner past them.
    if (m_CurrentTargetTexture == &texture)
        m_CurrentTargetTexture = nullptr;
    for (RenderTexture*& owner : m_TargetBufferTextures)
        if (owner == &texture)
            owner = nullptr;
    if (m_TargetTexture != texture.GetInstanceID())
        return;
    SetTargetTexture(nullptr);
    if (GetEnabled())
        ReportCameraTargetsError(kCameraTargetsReleasedError, *this);
}
