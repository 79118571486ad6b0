// What a camera loads into the device before it draws (matrices, targets, its built-in shader
// values), what it does around the scene draw (the target's content copied into its intermediate
// texture, the post-render notifications, halos and flares) and what it gives back afterwards.
#include <algorithm>
#include <cmath>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Camera/CameraRenderer.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/Lighting/FlareLayer.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Lighting/Sky/HaloRenderer.h"
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Shaders/BuiltinTimeParams.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCapabilities.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Camera event numbers of the steps here.
constexpr int32_t kEventBeforeHaloAndLensFlares = 23;
constexpr int32_t kEventAfterHaloAndLensFlares = 24;

// Built-in store indices, looked up once by name.
struct CameraBuiltinIndices
{
    int32_t worldSpaceCameraPos = -1;
    int32_t projectionParams = -1;
    int32_t screenParams = -1;
    int32_t zBufferParams = -1;
    int32_t orthoParams = -1;
    int32_t worldToCamera = -1;
    int32_t cameraToWorld = -1;
    int32_t cameraProjection = -1;
    int32_t cameraInvProjection = -1;
    // Follows the first name only. While it is false, each call looks all the names up again.
    bool found = false;
};

const CameraBuiltinIndices& GetCameraBuiltinIndices()
{
    static CameraBuiltinIndices indices;
    if (!indices.found)
    {
        // The tables exist once the property names have started; a miss keeps -1, which the
        // store turns into a discarded write.
        indices.found = FindBuiltinVectorParam("_WorldSpaceCameraPos", &indices.worldSpaceCameraPos);
        FindBuiltinVectorParam("_ProjectionParams", &indices.projectionParams);
        FindBuiltinVectorParam("_ScreenParams", &indices.screenParams);
        FindBuiltinVectorParam("_ZBufferParams", &indices.zBufferParams);
        FindBuiltinVectorParam("quelt_OrthoParams", &indices.orthoParams);
        FindBuiltinMatrixParam("quelt_WorldToCamera", &indices.worldToCamera);
        FindBuiltinMatrixParam("quelt_CameraToWorld", &indices.cameraToWorld);
        FindBuiltinMatrixParam("quelt_CameraProjection", &indices.cameraProjection);
        FindBuiltinMatrixParam("quelt_CameraInvProjection", &indices.cameraInvProjection);
    }
    return indices;
}

// Starts at -1 and is resolved through ResolvePropertyName by SetCameraShaderProps, the one place
// that uses it.
int32_t s_ReflectionName = -1;

// Null without quality settings; SetupRender then lets billboards face the camera's plane.
const QualitySetting* CurrentQuality()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? &settings->GetCurrent() : nullptr;
}

// Scaling from the left negates the third row of the view matrix, so a point at view depth -5
// comes out at 5. This also changes the handedness of the space.
Matrix4x4f FlipZ(const Matrix4x4f& view)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    return scale * view;
}
} // namespace

// Tells the temporary pool which kind of texture to hand out: 0 outside stereo, 2 when the device
// reports single-pass stereo, 1 for other stereo rendering, including when there is no device. The
// mode stays until it is set again, and SetupRender puts it back to 0 before returning.
void Camera::SetTempPoolStereoMode() const
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    int32_t mode = 0;
    if (m_IsRenderingStereo)
    {
        const GfxDevice* device = GetGfxDevice();
        mode = device != nullptr && device->GetSinglePassStereo() != 0 ? 2 : 1;
    }
    pool->activeVRUsage = mode;
}

// Loads the given matrices into the device, the shader values and the billboard parameters alike,
// so a caller's replacement matrices take effect in all three. Near and far planes, pixel rect and
// orthographic size still come from the camera itself.
void Camera::SetupRender(GlobalShaderState& renderState, const CameraMatrices& matrices, uint32_t flags)
{
    SetTempPoolStereoMode();
    // A null target counts as not being a float target.
    m_RenderingIntoFloatTarget =
        m_CurrentTargetTexture != nullptr && RenderFormatIsFloat(m_CurrentTargetTexture->GetColorFormat());
    int32_t word = renderState.GetReserved();
    // Changes this one bit and keeps the rest of the word. It has to be cleared as well as set,
    // since a camera rendered earlier may have left it on.
    word = m_RenderingIntoFloatTarget ? (word | kPassFlagFloatTarget) : (word & ~kPassFlagFloatTarget);
    renderState.SetReserved(word);
    // Without this flag the bound target and viewport stay as the caller left them.
    if ((flags & kSetupRenderTargets) != 0)
        SetupTargetViewport();
    if (GfxDevice* device = GetGfxDevice())
    {
        device->SetProjectionMatrix(matrices.projectionMatrix);
        device->SetViewMatrix(matrices.viewMatrix);
    }
    SetCameraShaderProps(renderState, matrices);

    // Billboards turn towards the camera: its plane by default, its position when the quality
    // level asks for it.
    if (GfxDevice* device = GetGfxDevice())
    {
        const QualitySetting* quality = CurrentQuality();
        const bool facePosition = quality != nullptr && quality->billboardsFaceCameraPosition;
        SetBillboardCameraParams(renderState.GetKeywords(), device->GetBuiltinParamValues(), facePosition,
            matrices.viewMatrix, matrices.worldPosition);
    }
    // Temporaries requested after the setup are ordinary ones again unless the caller sets the
    // stereo mode itself, as CustomRender does before the image effects.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->activeVRUsage = 0;
}

// For callers that hold no matrices: they are built from the camera's present state and live only
// for this call.
void Camera::SetupViewProjectionForRendering(GlobalShaderState& renderState, uint32_t flags)
{
    CameraMatrices matrices;
    BuildCameraMatrices(matrices, *this);
    SetupRender(renderState, matrices, flags);
}

void Camera::SetupCurrent(GlobalShaderState& renderState)
{
    // Comes before the setup, so that this camera is already the manager's current one while its
    // values are loaded.
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCameraOnly(this);
    SetupViewProjectionForRendering(renderState, kSetupRenderTargets | kRenderFlagAllowDisabled);
}

void Camera::SetCameraShaderProps(GlobalShaderState& renderState, const CameraMatrices& matrices)
{
    UpdateBuiltinTimeParams(-1.0f);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const CameraBuiltinIndices& indices = GetCameraBuiltinIndices();
    BuiltinShaderParamValues& store = device->GetBuiltinParamValues();

    const Vector3f& position = matrices.worldPosition;
    store.GetWritableVectorParam(indices.worldSpaceCameraPos) = Vector4f(position.x, position.y, position.z, 0.0f);
    const Matrix4x4f worldToCamera = FlipZ(matrices.viewMatrix);
    Matrix4x4f cameraToWorld;
    // Inverted after the flip, so that both matrices follow the same z direction. InvertAffine
    // relies on a view matrix made of rotation, scale and translation, without a projective last
    // row.
    worldToCamera.InvertAffine(cameraToWorld);
    store.GetWritableMatrixParam(indices.worldToCamera) = worldToCamera;
    store.GetWritableMatrixParam(indices.cameraToWorld) = cameraToWorld;

    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    // The sign tells shaders whether the device inverts the projection. Near 0.5 and far 100 give
    // (1, 0.5, 100, 0.01), or -1 first when inverted. A far plane of 0 yields 1 instead of a
    // division by zero.
    store.GetWritableVectorParam(indices.projectionParams) = Vector4f(
        device->GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, farPlane != 0.0f ? 1.0f / farPlane : 1.0f);

    const Rectf pixels = GetPixelRect();
    // A rect of 1000 by 500 gives (1000, 500, 1.001, 1.002), so a shader gets the size of a pixel
    // by subtracting 1. The rect must not be empty, as both sizes are divisors.
    store.GetWritableVectorParam(indices.screenParams) =
        Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height);

    // Lets shaders turn a depth d into linear depth: 1 / (x*d + y) as a fraction of the far plane,
    // 1 / (z*d + w) in world units. Near 0.5 and far 100 give b = 200 and a = 0.01, hence (-199,
    // 200, -1.99, 2): d = 0 yields 0.5 and d = 1 yields 100. With a reversed buffer it is (199, 1,
    // 1.99, 0.01), and d = 1 is the near plane.
    const float b = nearPlane != 0.0f ? farPlane / nearPlane : farPlane;
    const float a = farPlane != 0.0f ? 1.0f / farPlane : 1.0f;
    store.GetWritableVectorParam(indices.zBufferParams) = GetGpuCapabilities().usesReversedZBuffer
        ? Vector4f(b - 1.0f, 1.0f, (b - 1.0f) * a, a)
        : Vector4f(1.0f - b, b, (1.0f - b) * a, b * a);

    const Matrix4x4f& projection = matrices.projectionMatrix;
    // A last row of (0, 0, 0, 1) leaves w at 1, so there is no perspective divide. Testing the
    // matrix and not a camera setting also recognises a projection supplied by the caller.
    const bool orthographic = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f
        && projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    // Written for perspective cameras too, so shaders have to look at w before using the sizes.
    // Size 5 with aspect 1.6 gives (8, 5, 0, 1) for an orthographic projection.
    store.GetWritableVectorParam(indices.orthoParams) =
        Vector4f(m_Aspect * m_OrthographicSize, m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f);
    Matrix4x4f inverseProjection;
    projection.Invert(inverseProjection);
    store.GetWritableMatrixParam(indices.cameraProjection) = projection;
    store.GetWritableMatrixParam(indices.cameraInvProjection) = inverseProjection;
    UpdateDeviceCameraClipPlanes(*device);

    // Drops the translation, so that the matrix acts on directions alone. Multiplying by flipY
    // from the right negates the second column, which means y is flipped before the rotation
    // applies.
    Matrix4x4f reflection = worldToCamera;
    reflection.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    ResolvePropertyName(s_ReflectionName, "_Reflection");
    renderState.GetGlobalSheet().SetMatrix(s_ReflectionName, reflection * flipY);
}

// Types 2 to 4 are answered from this camera, and its depth textures are null again once
// CleanupAfterRendering has run. Other types are looked up in the current stack, with null when
// there is none.
RenderTexture* Camera::GetBuiltinRenderTexture(int32_t type) const
{
    switch (type)
    {
        case 2: return m_CurrentTargetTexture;
        case 3: return m_DepthTexture;
        case 4: return m_DepthNormalsTexture;
        default: break;
    }
    const RenderManager* manager = GetRenderManager();
    const CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    return state != nullptr ? state->GetBuiltinTexture(type) : nullptr;
}

// False is kept for a destroyed camera. One that is merely not valid to render answers true,
// because it still exists and CustomRender has to go on to its clean-up.
bool Camera::DoRender(CullResults& results, GlobalShaderState& renderState, uint32_t flags, CameraRenderer& renderer)
{
    (void)renderState;
    if (!IsValidToRender())
        return true;
    // Must come before the shadow preparation, which works on the same render loop record.
    // CleanupAfterRendering releases the data again.
    CreateRenderLoopData(*m_RenderLoop, this, results.GetOrCreateSharedSceneData());
    PrepareShadowsForCamera(*this, results, *m_RenderLoop);
    const RenderManager* manager = GetRenderManager();
    const CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    // The first camera of the stack draws over what the final target already holds, so that
    // content has to be in the intermediate texture before the scene is drawn.
    if (state != nullptr && state->FirstCameraKeepsContent())
        GrabTargetIntoIntermediate();
    const int32_t id = GetInstanceID();
    renderer.Render(*this, results.m_Parameters.m_RenderPath, results);
    // An image effect after opaque geometry may have destroyed the camera.
    if (!IsStillRegistered(id, *this))
        return false;
    // The answer is held back while the device's scale flag is reset, because that reset is due
    // whether or not the camera survived the notification.
    const bool alive = SendPostRender(flags);
    if (GfxDevice* device = GetGfxDevice())
        device->SetOddNegativeScale(false);
    return alive;
}

// Copies the camera's rect of the final target into the current texture. With equal sample counts
// the device copies straight into it; with different counts, or with no final texture, it copies
// into a temporary one first and a blit carries the result over.
void Camera::GrabTargetIntoIntermediate()
{
    RenderTexture* finalTarget = GetTargetTexture();
    if (m_IsRenderingStereo)
    {
        GfxDevice* stereoDevice = GetGfxDevice();
        // An eye render ends in the eye's texture and not in the camera's target. Without a device
        // eye 0 is taken.
        finalTarget = GetVRDeviceInterface().GetEyeTexture(stereoDevice != nullptr ? GetActiveStereoEye(*stereoDevice) : 0);
    }
    RenderTexture* current = m_CurrentTargetTexture;
    // Nothing to copy when the camera has no current texture or already draws straight into the
    // final one.
    if (current == nullptr || finalTarget == current)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Remembered because both the copy and the clear below change the active target; it is made
    // active again at the end.
    RenderTexture* previous = RenderTexture::GetActive(0);

    RectInt region = RectfToRectInt(GetPixelRect());
    if (GetRenderTextureCaps().textureCoordsStartAtBottom && finalTarget != nullptr)
        region.y = finalTarget->GetHeight() - region.y - region.height;
    const int32_t finalSamples = finalTarget != nullptr ? finalTarget->GetAntiAliasing() : 1;
    RenderTexture* destination = current;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (finalTarget == nullptr || finalSamples != current->GetAntiAliasing())
    {
        // Only as large as the rect and without a depth buffer, with the sample count of the final
        // target so that the device can copy into it.
        destination = pool != nullptr
            ? pool->GetTempBufferWithFlags(region.width, region.height, 0, current->GetColorFormat(), 0, 0, 0, finalSamples, 0)
            : nullptr;
        // If the texture cannot be created, only the copy is given up. The clear and the return to
        // the previous target below still run.
        if (destination != nullptr && !RenderTexture::EnsureCreated(destination))
        {
            pool->ReleaseTempBuffer(destination);
            destination = nullptr;
        }
    }
    if (destination != nullptr)
    {
        // The device copies from the active target, so the final one has to be active first.
        RenderTexture::SetActive(finalTarget);
        // The size is limited to the destination's, since the current texture may be smaller than
        // the rect.
        device->GrabIntoRenderTexture(destination->GetColorSurface(), destination->GetDepthSurface(), region.x, region.y,
            std::min(region.width, destination->GetWidth()), std::min(region.height, destination->GetHeight()));
        // A destination other than `current` can only have come from the pool, so `pool` is not
        // null here.
        if (destination != current)
        {
            destination->SetTexelSizeFlip(false);
            Blit(GetGlobalShaderState(), destination, current, 0);
            pool->ReleaseTempBuffer(destination);
        }
    }
    // Such a camera would otherwise start with whatever depth and stencil the intermediate texture
    // still held. Depth goes to 1 and stencil to 0, while the colour just copied is kept.
    if (m_ClearFlags == kClearNothing)
    {
        RenderTexture::SetActive(current);
        GraphicsClear(kGraphicsClearDepth | kGraphicsClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0,
            GetGlobalShaderState(), 1.0f);
    }
    if (previous != nullptr && previous->GetColorSurface() != nullptr && previous->GetAntiAliasing() > 1)
    {
        device->SetMultisampledSurfaceState(previous->GetColorSurface(), 1);
        device->SetMultisampledSurfaceState(previous->GetDepthSurface(), 1);
    }
    RenderTexture::SetActive(previous);
}

void Camera::RenderGUILayer(GlobalShaderState& renderState)
{
    // The legacy GUI elements draw over the scene of a camera whose GameObject has an enabled
    // GUI layer.
    const GameObject* gameObject = GetGameObjectPtr();
    const auto* layer = gameObject != nullptr
        ? static_cast<const GUILayer*>(FindComponentOfType(*gameObject, *GUILayer::GetClassTypeRecord()))
        : nullptr;
    // The layer only acts as a switch: Render is called on the class and gets the camera's culling
    // mask and pixel rect, not this component.
    if (layer == nullptr || !layer->GetEnabled())
        return;
    GUILayer::Render(*this, GetCullingMask(), renderState, GetPixelRect());
}

// False means that a command buffer callback or an "OnRenderObject" handler destroyed the camera.
// The return after each of these steps keeps the next one from reading it.
bool Camera::RenderHalosAndLensFlares(CullResults& results, GlobalShaderState& renderState, uint32_t flags)
{
    (void)flags;
    if (!ExecuteCommandBuffersForEvent(kEventBeforeHaloAndLensFlares, renderState))
        return false;
    // Halos draw for every camera; the lens flares for a camera whose GameObject carries an
    // enabled FlareLayer. Both with the camera's view matrix.
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    if (ShouldRenderHalos(&results))
        RenderHalos(&results, renderState, worldToCamera);
    if (const GameObject* gameObject = GetGameObjectPtr())
    {
        const FlareLayer* layer =
            static_cast<const FlareLayer*>(FindComponentOfType(*gameObject, *FlareLayer::GetClassTypeRecord()));
        if (layer != nullptr && layer->IsAddedToManager())
            FlareManager::Get().RenderFlares(worldToCamera);
    }
    if (!ExecuteCommandBuffersForEvent(kEventAfterHaloAndLensFlares, renderState))
        return false;
    // Without a manager there is nobody to notify, and the camera is known to have survived the
    // event above.
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return true;
    // Read before the handlers run, because afterwards the camera may no longer exist to be asked.
    const int32_t id = GetInstanceID();
    manager->InvokeOnRenderObject();
    return IsStillRegistered(id, *this);
}

// Gives back what one render collected. It runs only for a camera that still exists, after the
// jobs have finished; `results` may be null, in which case the lights' buffers are skipped.
void Camera::CleanupAfterRendering(CullResults* results)
{
    // The temporaries and material data the buffers kept across this camera's events go back:
    // the visible lights' first, then the camera's own.
    if (results != nullptr)
    {
        for (const VisibleLight& light : results->m_VisibleLights.m_Lights)
        {
            // A visible light may have no shared data, or no command buffers attached to it.
            if (light.m_LightData != nullptr && light.m_LightData->m_CommandBuffers != nullptr)
                light.m_LightData->m_CommandBuffers->CleanupAll();
        }
    }
    m_CommandBuffers->CleanupAll();
    ReleaseRenderLoopData(*m_RenderLoop);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        pool->ReleaseTempBuffer(m_DepthTexture);
        pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    }
    // Set to null even without a pool, or GetBuiltinRenderTexture would go on handing out textures
    // that no longer belong to this camera.
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    if (!m_IsRenderingStereo)
        m_ShadowCache->Clear();
}

// Answers false while there are no build settings to read, so shadows stay off until they exist.
bool Camera::AreShadowsPossible() const
{
    const BuildSettings* build = GetBuildSettingsForReading();
    return build != nullptr && build->HasShadows() && ShadowsEnabled(true);
}

// Movement since the last call times the inverse frame time: x going from 2 to 2.5 at an inverse
// delta of 60 gives 30 per second. A second call in the same frame measures only what moved since
// the first, so a camera at rest then reads zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerForReading();
    // Without a time manager the velocity becomes zero, but the last position is still updated, so
    // the next result does not include this movement.
    const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 0.0f;
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    m_LastPosition = position;
}
