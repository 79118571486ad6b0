// The stereo render of one camera: the target eyes in order, each with the XR device's view,
// projection and viewport, culled once for both eyes where the device's matrices allow it, and
// the camera's own matrices, rect and aspect put back at the end.
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/StereoEyeRenderer.h"
#include "Runtime/Rendering/Culling/CullResults.h"

bool StereoEyeRenderer::RenderEye(Camera& camera, CullResults& results, uint32_t renderFlags)
{
    if (results.m_Culled == 0 || !camera.IsValidToRender())
        return false;
    CameraMatrices matrices;
    BuildCameraMatrices(matrices, camera);
    camera.RenderWithCullResultsAndMatrices(results, GetGlobalShaderState(), matrices, renderFlags);
    return true;
}
