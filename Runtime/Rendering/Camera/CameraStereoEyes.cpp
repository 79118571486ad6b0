// The stereo render of one camera: the target eyes in order, each with the XR device's view,
// projection and viewport, culled once for both eyes where the device's matrices allow it, and
// the camera's own matrices, rect and aspect put back at the end.
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/StereoEyeRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/CullResults.h"

namespace
{
constexpr uint32_t kStereoEyesSingleCullFlag = 8;
constexpr int32_t kStereoEyesBothEyes = 3;
constexpr int32_t kStereoEyesExplicitViews = 1;
constexpr int32_t kStereoEyesExplicitViewsWithinTolerance = 2;
} // namespace

bool StereoEyeRenderer::RenderEye(Camera& camera, CullResults& results, uint32_t renderFlags)
{
    if (results.m_Culled == 0 || !camera.IsValidToRender())
        return false;
    CameraMatrices matrices;
    BuildCameraMatrices(matrices, camera);
    camera.RenderWithCullResultsAndMatrices(results, GetGlobalShaderState(), matrices, renderFlags);
    return true;
}

void Camera::RenderStereoEyes(uint32_t renderFlags, uint32_t cullingFlags, StereoEyeRenderer* renderer)
{
    VRDeviceInterface& device = GetVRDeviceInterface();
    if (renderer == nullptr || !device.IsModulePresent())
        return;
    const int32_t id = GetInstanceID();
    m_IsRenderingStereo = true;
    CameraMatricesState savedMatrices;
    SaveMatricesState(savedMatrices);
    const Rectf savedRect = m_NormalizedViewPortRect;
    // The aspect is put back as it was: an explicit one stays explicit.
    const bool savedImplicitAspect = m_ImplicitAspect;
    const float savedAspect = m_Aspect;

    if (m_StereoViewMatrixMode == kStereoEyesExplicitViews && GetAreVRStereoViewMatricesWithinSingleCullTolerance())
        m_StereoViewMatrixMode = kStereoEyesExplicitViewsWithinTolerance;

    Rectf eyeViewport;
    float eyeAspect = 1.0f;
    const bool hasEyeViewport =
        device.GetEyeViewportAndAspect(*this, m_NormalizedViewPortRect, (m_TargetEye & 1) == 0, eyeViewport, eyeAspect);
    if (hasEyeViewport)
    {
        m_NormalizedViewPortRect = eyeViewport;
        SetAspect(eyeAspect);
    }

    // The eyes' views are taken once, from the camera's own view: a device that derives them from
    // it would otherwise see the culling view or the other eye's, which the loop loads meanwhile.
    const Matrix4x4f eyeViews[2] = {GetStereoViewMatrix(0), GetStereoViewMatrix(1)};
    const auto loadEye = [this, &eyeViews](int32_t eye, bool withProjection) {
        m_WorldToCameraMatrix = eyeViews[eye == 1 ? 1 : 0];
        m_ImplicitWorldToCameraMatrix = false;
        if (withProjection)
        {
            m_ProjectionMatrix = GetStereoProjectionMatrix(eye);
            m_ImplicitProjectionMatrix = false;
        }
    };
    const int32_t firstEye = (m_TargetEye & 1) != 0 ? 0 : 1;
    const int32_t endEye = (m_TargetEye & 2) != 0 ? 2 : 1;

    CullResults results[2];
    const bool singleCullAllowed = m_TargetEye == kStereoEyesBothEyes || device.CanCullSingleEyeForPartialTarget();
    const bool singleCull = GetStereoEnabled() && m_StereoViewMatrixMode != kStereoEyesExplicitViews
        && m_ImplicitStereoProjectionMatrices && singleCullAllowed;
    if (singleCull)
    {
        device.BeginStereoRender(*this, true);
        Matrix4x4f view;
        Matrix4x4f projection;
        if (device.GetCullingMatrices(*this, view, projection))
        {
            m_WorldToCameraMatrix = view;
            m_ImplicitWorldToCameraMatrix = false;
            m_ProjectionMatrix = projection;
            m_ImplicitProjectionMatrix = false;
            if (projection.m_Data[2] == 0.0f)
            {
                m_SkyboxProjectionMatrix = projection;
                m_ImplicitSkyboxProjectionMatrix = false;
            }
        }
        Cull(results[0], cullingFlags | kStereoEyesSingleCullFlag);
        // The culling notifications ran scripts, which may have destroyed the camera.
        if (!IsStillRegistered(id, *this))
            return;
    }
    else
    {
        device.BeginStereoRender(*this, false);
        m_IsRenderingStereo = false;
        for (int32_t eye = firstEye; eye < endEye; ++eye)
        {
            loadEye(eye, GetStereoEnabled());
            Cull(results[eye], cullingFlags);
            if (!IsStillRegistered(id, *this))
                return;
        }
    }

    UpdateVelocity();
    for (int32_t eye = firstEye; eye < endEye; ++eye)
    {
        if (GfxDevice* gfx = GetGfxDevice())
            gfx->SetStereoActiveEye(eye);
        // The stack being drawn targets this eye's texture.
        if (RenderManager* manager = GetRenderManager())
            if (CameraStackRenderState* state = manager->GetCurrentStackState())
                state->SetCurrentEye(eye);
        // Every eye draws in the device's viewport: the rect put back after the eye before must
        // not reach this one, whose aspect is still the device's.
        if (hasEyeViewport)
            m_NormalizedViewPortRect = eyeViewport;
        device.BeginEye(*this, eye);
        loadEye(eye, true);
        const bool rendered = renderer->RenderEye(*this, singleCull ? results[0] : results[eye], renderFlags);
        // The eye's render ran scripts; a camera they destroyed is not touched again.
        if (!IsStillRegistered(id, *this))
            return;
        device.EndEye(*this, eye, rendered);
        m_NormalizedViewPortRect = savedRect;
        UpdateImplicitAspect();
    }

    m_IsRenderingStereo = false;
    ClearCameraIntermediateDraws(id);
    // Drops a target the eyes' render left on the camera; explicit buffers that scripts gave the
    // camera are its own and stay.
    if (!m_KeepExplicitTargetBuffers)
        SetTargetTexture(nullptr);
    m_CurrentTargetTexture = GetTargetTexture();
    BindTargets();
    m_ShadowCache->Clear();

    RestoreMatricesState(savedMatrices);
    m_NormalizedViewPortRect = savedRect;
    m_ImplicitAspect = savedImplicitAspect;
    m_Aspect = savedAspect;
    UpdateImplicitAspect();
    MarkProjectionDirty();
}
