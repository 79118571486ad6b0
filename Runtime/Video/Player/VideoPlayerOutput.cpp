// The player's output: the texture its playback presents into, and how that texture reaches a
// render-texture target (fitted and composited before the frame renders) or a renderer's material
// property. Main thread.
#include "Runtime/Video/Player/VideoPlayer.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Output/VideoDecodePasses.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Video/Player/VideoAspectFitting.h"

namespace
{
// The camera planes sit behind everything (far) or in front of everything (near, the float
// nearest 0.9999989867); a render-texture target is drawn flat.
constexpr float kFarPlaneDepth = -100.0f;
constexpr float kNearPlaneDepth = 0.999999f;

// Objects are held by instance ID and looked up again on each use, so a camera, texture or
// renderer destroyed in the meantime comes back as null and not as a dangling pointer. Callers
// check the result before they use it. The class record passed here is what makes the downcast
// valid.
RenderTexture* ResolveRenderTexture(int32_t instanceID)
{
    return static_cast<RenderTexture*>(ResolveReferenceOfClass(instanceID, RenderTexture::GetClassTypeRecord()));
}

Camera* ResolveCamera(int32_t instanceID)
{
    return static_cast<Camera*>(ResolveReferenceOfClass(instanceID, Camera::GetClassTypeRecord()));
}

Renderer* ResolveRenderer(int32_t instanceID)
{
    return static_cast<Renderer*>(ResolveReferenceOfClass(instanceID, Renderer::GetClassTypeRecord()));
}
}

RenderTexture* VideoPlayer::GetOutputTexture() const
{
    return ResolveRenderTexture(m_OutputTexture);
}

// Each early return comes before the release below, so a refresh that cannot go ahead leaves the
// earlier output texture and its flag as they were.
void VideoPlayer::RefreshOutputTexture()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy() || m_Playback == nullptr)
        return;
    const bool usableSource = m_DataSource == kSourceVideoClip ? GetClip() != nullptr : !m_Url.empty();
    if (!usableSource)
        return;
    const int32_t width = m_Playback->GetWidth();
    const int32_t height = m_Playback->GetHeight();
    if (width == 0 || height == 0)
        return;
    RenderTexture* direct = nullptr;
    // Both dimensions must match exactly. A 1280x720 video with a 1280x720 target is presented
    // straight into it; with a 1920x1080 target it gets a 1280x720 pooled texture, which
    // RenderToTargetTexture later fits into the target.
    if (m_RenderMode == kRenderTexture)
    {
        RenderTexture* target = ResolveRenderTexture(m_TargetTexture.m_InstanceID);
        if (target != nullptr && target->GetWidth() == width && target->GetHeight() == height)
            direct = target;
    }
    // This has to run before m_PresentsIntoTarget is written: the release reads the old flag to
    // tell whether the old texture belongs to the pool or to the caller.
    ReleaseOutputTexture();
    m_PresentsIntoTarget = direct != nullptr;
    RenderTexture* output = direct;
    if (output == nullptr)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            output = pool->GetTempBufferForEye(width, height, 0, 0, 0, 2, 1, 0);
    }
    // Without a pool the output is null and the stored ID is 0, which GetOutputTexture reports as
    // no texture.
    m_OutputTexture = InstanceIDOrZero(output);
}

void VideoPlayer::ReleaseOutputTexture()
{
    if (!m_PresentsIntoTarget)
    {
        RenderTexture* output = GetOutputTexture();
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        if (output != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(output);
    }
    m_OutputTexture = 0;
    m_PresentsIntoTarget = false;
}

// The mode comes in as an argument and is not read from m_RenderMode, so passing any mode other
// than 3 only undoes the present override. The undo uses the remembered renderer and property,
// because the target settings may have changed since the texture was given out.
void VideoPlayer::ApplyMaterialOverride(int32_t mode)
{
    if (m_OverriddenRenderer != 0 && m_OverriddenProperty != -1)
    {
        if (Renderer* renderer = ResolveRenderer(m_OverriddenRenderer))
        {
            // The property's earlier value is not kept: it names no texture afterwards.
            ShaderParameterSheet& block = renderer->GetWritablePropertyBlock();
            SetPropertyBlockTexture(block, m_OverriddenProperty, nullptr);
            // The hash is computed again after the texture changes, so that it matches the block's
            // new contents.
            block.ComputeHash();
        }
    }
    m_OverriddenRenderer = 0;
    m_OverriddenProperty = -1;
    RenderTexture* output = GetOutputTexture();
    if (output == nullptr || mode != kMaterialOverride)
        return;
    Renderer* renderer = ResolveRenderer(m_TargetMaterialRenderer.m_InstanceID);
    if (renderer == nullptr)
    {
        if (GameObject* gameObject = GetGameObjectPtr())
            renderer = static_cast<Renderer*>(FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord()));
    }
    if (renderer == nullptr)
        return;
    ShaderParameterSheet& block = renderer->GetWritablePropertyBlock();
    SetPropertyBlockTexture(block, m_TargetMaterialProperty, output);
    block.ComputeHash();
    m_OverriddenRenderer = InstanceIDOrZero(renderer);
    m_OverriddenProperty = m_TargetMaterialProperty;
}

void VideoPlayer::ApplyCameraTarget(int32_t mode)
{
    if (m_HookedCamera != 0)
    {
        if (Camera* hooked = ResolveCamera(m_HookedCamera))
            hooked->RemoveRenderCallback(&VideoPlayer::OnCameraRender, this, m_HookedCameraKind);
    }
    m_HookedCamera = 0;
    m_HookedCameraKind = 3;
    Camera* camera = ResolveCamera(m_TargetCamera.m_InstanceID);
    // The camera plane modes are 0 and 1, so one comparison rules out all the others. The old hook
    // is already gone by now, and kind 3 stays recorded when no new one is added.
    if (camera == nullptr || mode > kCameraNearPlane)
        return;
    int32_t kind = 0;
    if (mode == kCameraNearPlane)
    {
        // The kind is 0 for the far plane whatever its alpha. For the near plane, alpha 1 with
        // alpha mode 0 gives 1, while alpha 0.5, or alpha mode 1 or 3, gives 2. Without a playback
        // the video counts as opaque.
        const int32_t alphaMode = m_Playback != nullptr ? m_Playback->GetAlphaMode() : 0;
        // A near plane that shows through waits for everything behind it.
        kind = m_TargetCameraAlpha < 1.0f || alphaMode == 1 || alphaMode == 3 ? 2 : 1;
    }
    camera->AddRenderCallback(&VideoPlayer::OnCameraRender, this, kind);
    m_HookedCamera = InstanceIDOrZero(camera);
    // The kind is kept because the removal must name the same callback, player and kind as the add
    // did.
    m_HookedCameraKind = kind;
}

// The data pointer is the player that ApplyCameraTarget registered. Its enabled and active state
// is tested at each render, since the hook can still be on the camera when the player is switched
// off.
void VideoPlayer::OnCameraRender(Camera& camera, void* data)
{
    VideoPlayer& player = *static_cast<VideoPlayer*>(data);
    GameObject* gameObject = player.GetGameObjectPtr();
    if (!player.GetEnabled() || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    const Rectf rect = camera.GetCurrentTargetRect();
    player.DrawVideo(int32_t(rect.width), int32_t(rect.height));
}

void VideoPlayer::RenderToTargetTexture()
{
    // When the playback presents into the target, the frame is already there. Drawing would use
    // that one texture as source and destination, and DrawVideo would clear the frame before
    // reading it.
    if (m_RenderMode != kRenderTexture || m_PresentsIntoTarget)
        return;
    if (RenderTexture* target = ResolveRenderTexture(m_TargetTexture.m_InstanceID))
        DrawVideo(target->GetWidth(), target->GetHeight());
}

// The size passed in counts only when no render-texture target resolves; otherwise the target
// becomes active and its own size replaces it. Nothing is drawn until a first frame has been
// presented.
void VideoPlayer::DrawVideo(int32_t width, int32_t height)
{
    if (m_Playback == nullptr || !m_Playback->IsActive() || !m_FirstFramePresented)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive();
    RenderTexture* target = m_RenderMode == kRenderTexture ? ResolveRenderTexture(m_TargetTexture.m_InstanceID) : nullptr;
    if (target != nullptr)
    {
        RenderTexture::SetActive(target, 0, -1, 0);
        width = target->GetWidth();
        height = target->GetHeight();
    }
    float vw = float(m_Playback->GetWidth());
    const float vh = float(m_Playback->GetHeight());
    const bool cameraPlane = m_RenderMode == kCameraFarPlane || m_RenderMode == kCameraNearPlane;
    const int32_t aspectDenominator = m_Playback->GetPixelAspectRatioDenominator();
    // Non-square pixels are corrected for the camera planes only. A 720x480 video with a pixel
    // aspect of 8:9 is fitted as 640x480 there, but as 720x480 into a render texture. A
    // denominator of 0 leaves the width alone.
    if (cameraPlane && aspectDenominator != 0)
        vw = vw * float(m_Playback->GetPixelAspectRatioNumerator()) / float(aspectDenominator);
    const VideoDrawRect rect = FitVideoRect(m_AspectRatio, vw, vh, float(width), float(height));

    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    RenderTexture* output = GetOutputTexture();
    if (m_Prepared && output != nullptr)
    {
        // The fitted rectangle may not cover the whole target, so it is cleared to transparent
        // black first and no old pixels stay around the video. A camera's image is not cleared,
        // because the video is laid over or behind it.
        if (target != nullptr)
            device->Clear(kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        const float depth = m_RenderMode == kCameraFarPlane ? kFarPlaneDepth : (m_RenderMode == kCameraNearPlane ? kNearPlaneDepth : 0.0f);
        const float alpha = cameraPlane ? m_TargetCameraAlpha : 1.0f;
        DrawVideoComposite(output, rect.x0, rect.y0, rect.x1, rect.y1, depth, 0.0f, 0.0f, 1.0f, 1.0f, alpha);
    }
    // The restore stands outside the condition because the target was made active and the matrices
    // replaced even when there was nothing to draw.
    RenderTexture::SetActive(previous, 0, -1, 0);
    RestoreDeviceMatrices(saved);
}
