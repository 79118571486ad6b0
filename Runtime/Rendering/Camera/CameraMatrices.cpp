/*
 * Derives a camera's view, projection, culling, stereo and history matrices from its Transform,
 * its lens settings, an XR device or matrices set explicitly. An implicit flag or mode says who
 * owns a matrix: setters hand it to the caller, resets hand it back. Lens setters store their
 * value and mark the projection dirty, and the next getter rebuilds it. Getters can therefore
 * write members, and the references they return point into the camera, where a later call may
 * change the contents. The device functions at the end save and restore a device's matrices and
 * derive its clip planes from them.
 */
#include "Runtime/Rendering/Camera/CameraMatrices.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/VectorUtilities.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace
{
constexpr float kCameraDefaultFieldOfView = 60.0f;
constexpr float kCameraKeptFieldOfViewEpsilon = 1e-6f;
constexpr float kCameraSingleCullAxisTolerance = 0.001f;
constexpr float kCameraProjectionMinW = 1e-7f;
// The camera types that an XR device's field of view takes over: the game's cameras (while the
// world plays) and the XR preview cameras.
constexpr int32_t kCameraTypeGame = 1;
constexpr int32_t kCameraTypeXRPreview = 8;
constexpr const char* kCameraFieldOfViewUnderXRWarning = "Cannot set field of view on this camera while VR is enabled.";

// The interface is a reference even when no module is installed, so presence has to be asked for;
// null lets callers test for a device with one pointer check.
VRDeviceInterface* InstalledXRDevice()
{
    VRDeviceInterface& device = GetVRDeviceInterface();
    return device.IsModulePresent() ? &device : nullptr;
}

// Row 2 produces clip z. With zeros in its x and y columns, clip z depends on view z alone, which
// an oblique near plane breaks.
bool IsPlainDepthRow(const Matrix4x4f& m)
{
    return m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f;
}

// Clip x may not depend on view y or z, nor clip y on view x or z. An off-centre perspective fails
// too, because its shift sits in column 2.
bool IsAxisAlignedProjection(const Matrix4x4f& m)
{
    return m.Get(0, 1) == 0.0f && m.Get(0, 2) == 0.0f && m.Get(1, 0) == 0.0f && m.Get(1, 2) == 0.0f
        && IsPlainDepthRow(m);
}

// `size` is half the height of an orthographic view: size 5 with aspect 2 spans -10 to 10 across
// and -5 to 5 upwards. `fov` is ignored in that case, as `size` is for a perspective.
void SetImplicitProjection(Matrix4x4f& out, bool orthographic, float size, float aspect, float fov, float zNear,
    float zFar)
{
    if (orthographic)
        out.SetOrtho(-size * aspect, size * aspect, -size, size, zNear, zFar);
    else
        out.SetPerspective(fov, aspect, zNear, zFar);
}

/// The image of `point` under `m` divided by w; false (and the origin) when |w| is too small.
bool TransformPointProjective(const Matrix4x4f& m, const Vector3f& point, Vector3f& out)
{
    const float w = m.Get(3, 0) * point.x + m.Get(3, 1) * point.y + m.Get(3, 2) * point.z + m.Get(3, 3);
    // Written as a negated comparison so that a NaN w is rejected as well.
    if (!(std::fabs(w) > kCameraProjectionMinW))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f projected = m.MultiplyPoint3(point);
    out = projected / w;
    return true;
}

void ReportCameraWarning(const Camera& camera, const char* message)
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeWarning, camera.GetInstanceID());
}

/// An XR device that renders takes over the field of view of the stereo cameras it drives.
bool CameraFieldOfViewIsUnderXR(const Camera& camera)
{
    const VRDeviceInterface* device = InstalledXRDevice();
    if (device == nullptr || !device->IsRendering() || !camera.GetStereoEnabled())
        return false;
    const int32_t type = camera.GetCameraType();
    return (type == kCameraTypeGame && IsWorldPlaying()) || type == kCameraTypeXRPreview;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Projection settings

float Camera::GetFov()
{
    // Reading the field of view can change the camera. With 60 stored and a device answering 100,
    // the first call keeps 60 for RestoreFieldOfViewAfterXR, stores 100 and marks the projection
    // dirty; the next call finds both equal and changes nothing.
    if (CameraFieldOfViewIsUnderXR(*this))
    {
        const float deviceFov = GetVRDeviceInterface().GetFieldOfView();
        if (deviceFov != m_FieldOfView)
        {
            m_FieldOfViewBeforeXR = m_FieldOfView;
            m_FieldOfView = deviceFov;
            MarkProjectionDirty();
        }
    }
    return m_FieldOfView;
}

void Camera::SetFieldOfView(float fov)
{
    if (CameraFieldOfViewIsUnderXR(*this))
    {
        // The value is refused rather than stored, because the next GetFov would replace it with
        // the device's.
        ReportCameraWarning(*this, kCameraFieldOfViewUnderXRWarning);
        return;
    }
    m_FieldOfView = fov;
    MarkProjectionDirty();
}

void Camera::SetNear(float distance)
{
    m_NearClipPlane = distance;
    MarkProjectionDirty();
}

void Camera::SetFar(float distance)
{
    m_FarClipPlane = distance;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    // The given aspect holds until ResetAspect sets the flag again.
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    m_ImplicitAspect = true;
    UpdateImplicitAspect();
}

void Camera::ResetFieldOfView()
{
    m_FieldOfView = kCameraDefaultFieldOfView;
    // Else the implicit projections keep the old field of view until another setting changes.
    MarkProjectionDirty();
}

void Camera::RestoreFieldOfViewAfterXR()
{
    // Zero means that no value is kept, so a call without an earlier XR takeover, or a second call
    // in a row, ends here.
    if (std::fabs(m_FieldOfViewBeforeXR) <= kCameraKeptFieldOfViewEpsilon)
        return;
    if (CameraFieldOfViewIsUnderXR(*this))
        ReportCameraWarning(*this, kCameraFieldOfViewUnderXRWarning);
    else
    {
        m_FieldOfView = m_FieldOfViewBeforeXR;
        MarkProjectionDirty();
    }
    // Marks the slot empty; GetFov fills it again when it next meets a differing device value.
    m_FieldOfViewBeforeXR = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// View and projection

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    // There is no dirty flag for the view: it is rebuilt on each call while implicit, so it
    // follows a moving Transform without being told.
    if (m_ImplicitWorldToCameraMatrix)
    {
        // The camera looks down its Transform's +Z; view space looks down -Z.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = GetTransformOfObject(this);
        // Leaving out the scale keeps a scaled Transform from stretching the view. Without a
        // Transform the view is the flip alone.
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        // The flip stands on the left so that it acts after the move into local space: a point 5
        // units ahead has local z 5 and view z -5.
        m_WorldToCameraMatrix = flip * worldToLocal;
    }
    return m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f inverse;
    GetWorldToCameraMatrix().Invert(inverse);
    return inverse;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    // From here on the view ignores the Transform, until ResetWorldToCameraMatrix.
    m_ImplicitWorldToCameraMatrix = false;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
}

// Reads the Transform even when an explicit view matrix is set. BuildCameraMatrices takes its
// position from the view matrix instead, so the two can differ.
Vector3f Camera::GetPosition() const
{
    const Transform* transform = GetTransformOfObject(this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (!m_ImplicitProjectionMatrix)
        return m_ProjectionMatrix;
    // Asked first: an XR device that changed its field of view marks the projection dirty.
    const float fov = GetFov();
    // The skybox projection has a dirty flag of its own, so rebuilding this matrix does not make
    // that one count as current.
    if (m_DirtyProjectionMatrix)
    {
        SetImplicitProjection(m_ProjectionMatrix, m_Orthographic, m_OrthographicSize, m_Aspect, fov, m_NearClipPlane,
            m_FarClipPlane);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    // An oblique or shifted depth row would clip the skybox; it keeps the projection it had.
    if (IsPlainDepthRow(matrix))
    {
        m_SkyboxProjectionMatrix = matrix;
        m_ImplicitSkyboxProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    // SetProjectionMatrix may have cleared both flags, so both are set again. The dirty mark
    // matters just as much: the members still hold the explicit matrices, which the getters would
    // otherwise go on returning.
    m_ImplicitProjectionMatrix = m_ImplicitSkyboxProjectionMatrix = true;
    MarkProjectionDirty();
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    return m_ExplicitNonJitteredProjectionMatrix ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjectionMatrix = matrix;
    // Lasts until ResetViewProjectionHistory clears the flag; until then changes to the ordinary
    // projection do not reach the non-jittered one.
    m_ExplicitNonJitteredProjectionMatrix = true;
}

void Camera::GetSkyboxProjectionMatrix(Matrix4x4f& out, float skyboxNear)
{
    if (m_ImplicitSkyboxProjectionMatrix)
    {
        const float fov = GetFov();
        if (m_DirtySkyboxProjectionMatrix)
        {
            SetImplicitProjection(m_SkyboxProjectionMatrix, m_Orthographic, m_OrthographicSize, m_Aspect, fov,
                m_NearClipPlane, m_FarClipPlane);
            m_DirtySkyboxProjectionMatrix = false;
        }
    }
    out = m_SkyboxProjectionMatrix;
    // The near distance is changed in the caller's copy only. Adjusting the stored matrix would
    // make repeated calls build on each other.
    out.AdjustDepthRange(m_NearClipPlane, skyboxNear, m_FarClipPlane);
}

void Camera::CalculateProjectionMatrix(Matrix4x4f& out, float zNear, float zFar, float fov, float aspect) const
{
    if (m_Orthographic)
        SetImplicitProjection(out, true, m_OrthographicSize, m_Aspect, fov, zNear, zFar);
    else
        out.SetPerspective(fov, aspect, zNear, zFar);
}

float Camera::GetProjectionNear()
{
    // While the projection is implicit the setting is the answer, and the matrix need not be
    // refreshed.
    if (m_ImplicitProjectionMatrix)
        return m_NearClipPlane;
    const Matrix4x4f& m = GetProjectionMatrix();
    if (!IsAxisAlignedProjection(m))
        return m_NearClipPlane;
    // The near plane is row 3 + row 2 of the projection.
    const Vector3f normal(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    // Worked example: an OpenGL-style perspective with near 1 and far 3 has row 2 = (0, 0, -2, -3)
    // and row 3 = (0, 0, -1, 0). The sum gives normal z -3 and distance -3, and 3 / 3 returns near
    // 1.
    const float distance = m.Get(3, 3) + m.Get(2, 3);
    return -distance / Magnitude(normal);
}

float Camera::GetProjectionFar()
{
    if (m_ImplicitProjectionMatrix)
        return m_FarClipPlane;
    const Matrix4x4f& m = GetProjectionMatrix();
    if (!IsAxisAlignedProjection(m))
        return m_FarClipPlane;
    // The far plane is row 3 - row 2 of the projection.
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    // With the same example matrix the difference gives normal z 1 and distance 3, so the result
    // is far 3.
    const float distance = m.Get(3, 3) - m.Get(2, 3);
    return distance / Magnitude(normal);
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    const Matrix4x4f& projection = GetProjectionMatrix();
    const Matrix4x4f& view = GetWorldToCameraMatrix();
    // The product goes into a member that the next call overwrites; a caller that needs to keep it
    // must copy it.
    MultiplyMatrices4x4(projection, view, m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

const Matrix4x4f& Camera::GetCullingMatrix()
{
    // Copied afresh on each call while implicit, so culling follows what is drawn. An explicit
    // matrix separates the two until ResetCullingMatrix.
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix()
{
    m_ImplicitCullingMatrix = true;
}

void Camera::CalculateFrustumCorners(const Rectf& viewportRect, int32_t eye, float distance, Vector3f out[4])
{
    // Eye 2 selects the camera's own projection; other values go to the stereo one.
    const Matrix4x4f& projection = eye == 2 ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye);
    Matrix4x4f inverse;
    projection.Invert(inverse);
    const float x0 = viewportRect.x;
    const float y0 = viewportRect.y;
    const float x1 = viewportRect.x + viewportRect.width;
    const float y1 = viewportRect.y + viewportRect.height;
    // `out` keeps this order, going round the rectangle from (x0, y0) by way of (x0, y1).
    const Vector3f corners[4] = {Vector3f(x0, y0, 0.0f), Vector3f(x0, y1, 0.0f), Vector3f(x1, y1, 0.0f), Vector3f(x1, y0, 0.0f)};
    for (int32_t k = 0; k < 4; ++k)
    {
        // Maps viewport 0 to 1 onto device -1 to 1, so 0.25 becomes -0.5. In a perspective the
        // depth 0.95 merely picks a point on the corner's ray, since the scaling below moves it to
        // the wanted distance.
        const Vector3f device(2.0f * corners[k].x - 1.0f, 2.0f * corners[k].y - 1.0f, 0.95f);
        Vector3f corner;
        TransformPointProjective(inverse, device, corner);
        // A corner that could not be unprojected stays at the origin.
        if (corner.z != 0.0f)
            corner *= distance / -corner.z;
        // View space has negative z ahead of the camera, but the result carries the distance as
        // positive z. A corner (2, 1, -4) at distance 8 is scaled by 2 to (4, 2, -8) and stored as
        // (4, 2, 8).
        corner.z = distance;
        out[k] = corner;
    }
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point)
{
    const Vector3f device(2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f,
        2.0f * (point.z - m_NearClipPlane) / m_FarClipPlane - 1.0f);
    Matrix4x4f inverse;
    GetProjectionMatrix().Invert(inverse);
    Vector3f out;
    TransformPointProjective(inverse, device, out);
    // The caller's depth is handed back unchanged; only x and y come from the unprojection.
    out.z = point.z;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Stereo

bool Camera::GetStereoEnabled() const
{
    const VRDeviceInterface* device = InstalledXRDevice();
    // A target eye of 0 takes the camera out of the XR device's output, but not out of a
    // stereoscopic screen's.
    const bool stereoOutput = GetFrameScreenServices().IsStereoscopic()
        || (device != nullptr && device->IsActive() && m_TargetEye != 0);
    if (!stereoOutput)
        return false;
    if (m_CameraType == kCameraTypeXRPreview && !IsWorldPlayingThisFrame())
        return true;
    // A camera without a target texture follows the stereo output. One that draws into a texture
    // counts as stereo only while m_IsRenderingStereo is set.
    return GetTargetTexture() == nullptr ? true : m_IsRenderingStereo;
}

const Matrix4x4f& Camera::GetStereoViewMatrix(int32_t eye)
{
    // Any value other than 1 selects entry 0, which keeps the index within the array.
    const int32_t index = eye == 1 ? 1 : 0;
    // The device is asked again on each call while the matrices are implicit. Without stereo or a
    // device the last stored matrix is returned as it is.
    if (m_StereoViewMatrixMode == 0 && GetStereoEnabled())
    {
        if (const VRDeviceInterface* device = InstalledXRDevice())
            device->GetEyeViewMatrix(*this, index, m_StereoViewMatrices[index]);
    }
    return m_StereoViewMatrices[index];
}

void Camera::SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    m_StereoViewMatrices[eye == 1 ? 1 : 0] = matrix;
    // The mode covers both eyes: setting one matrix also stops the device from refreshing the
    // other, so a caller normally has to set both.
    m_StereoViewMatrixMode = 1;
}

void Camera::ResetStereoViewMatrices()
{
    m_StereoViewMatrixMode = 0;
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int32_t eye)
{
    const int32_t index = eye == 1 ? 1 : 0;
    if (m_ImplicitStereoProjectionMatrices && GetStereoEnabled())
    {
        if (const VRDeviceInterface* device = InstalledXRDevice())
            device->GetEyeProjectionMatrix(*this, index, m_StereoProjectionMatrices[index]);
    }
    return m_StereoProjectionMatrices[index];
}

void Camera::SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    m_StereoProjectionMatrices[eye == 1 ? 1 : 0] = matrix;
    // One flag serves both eyes here too, so the other eye keeps its last stored projection.
    m_ImplicitStereoProjectionMatrices = false;
}

void Camera::ResetStereoProjectionMatrices()
{
    m_ImplicitStereoProjectionMatrices = true;
}

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int32_t eye)
{
    const int32_t index = eye == 1 ? 1 : 0;
    const Matrix4x4f& view = GetStereoViewMatrix(index);
    const Matrix4x4f& projection = GetStereoProjectionMatrix(index);
    MultiplyMatrices4x4(projection, view, m_StereoWorldToClipMatrices[index]);
    return m_StereoWorldToClipMatrices[index];
}

float Camera::GetStereoSeparation() const
{
    const VRDeviceInterface* device = InstalledXRDevice();
    // With explicit eye views the device's separation no longer describes them, so the camera's
    // own setting is used.
    if (m_StereoViewMatrixMode != 1 && device != nullptr && device->HasStereoSeparation())
        return device->GetStereoSeparation();
    return m_StereoSeparation;
}

// Tells whether both eye views lie close enough to the device's view for eye 2: nearly parallel
// axes, and an offset of about half the eye separation at most.
bool Camera::GetAreVRStereoViewMatricesWithinSingleCullTolerance() const
{
    const VRDeviceInterface* device = InstalledXRDevice();
    if (device == nullptr)
        return false;
    const float separation = device->HasStereoSeparation() ? device->GetStereoSeparation() : m_StereoSeparation;
    // Squared because it is compared with a squared length. A separation of 0.064 gives 0.032 +
    // 0.001 = 0.033, squared 0.001089.
    const float tolerance = (separation * 0.5f + 0.001f) * (separation * 0.5f + 0.001f);
    Matrix4x4f reference = Matrix4x4f::identity;
    device->GetEyeViewMatrix(*this, 2, reference);
    const Transform* transform = GetTransformOfObject(this);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // Compares the stored matrices without asking the device for new ones, so they are as recent
    // as the last GetStereoViewMatrix call for each eye.
    for (const Matrix4x4f& eyeView : m_StereoViewMatrices)
    {
        // Each of the nine rotation elements must match within the tolerance, so eyes turned away
        // from the reference view fail here whatever their offset.
        for (int32_t column = 0; column < 3; ++column)
            for (int32_t row = 0; row < 3; ++row)
                if (!(std::fabs(eyeView.Get(row, column) - reference.Get(row, column)) < kCameraSingleCullAxisTolerance))
                    return false;
        const Vector3f offset(
            (eyeView.Get(0, 3) - reference.Get(0, 3)) / scale.x,
            (eyeView.Get(1, 3) - reference.Get(1, 3)) / scale.y,
            (eyeView.Get(2, 3) - reference.Get(2, 3)) / scale.z);
        // A zero scale component makes the offset infinite or NaN; the negated comparison counts
        // both as out of tolerance.
        if (!(SqrMagnitude(offset) <= tolerance))
            return false;
    }
    return true;
}

bool Camera::GetUseSingleStereoCull() const
{
    // Explicit eye matrices may put the eyes anywhere, so sharing one cull is refused for explicit
    // views here and for explicit projections below.
    if (!GetStereoEnabled() || m_StereoViewMatrixMode == 1)
        return false;
    if (!m_ImplicitStereoProjectionMatrices)
        return false;
    const VRDeviceInterface* device = InstalledXRDevice();
    return m_TargetEye == 3 || (device != nullptr && device->GetSinglePassStereoMode() != 0);
}

bool Camera::IsSinglePassStereo() const
{
    const VRDeviceInterface* device = InstalledXRDevice();
    return device != nullptr && GetStereoEnabled() && device->GetSinglePassStereoMode() != 0;
}

// ---------------------------------------------------------------------------------------------
// View-projection history

namespace
{
Matrix4x4f GpuViewProjection(const Matrix4x4f& projection, const Matrix4x4f& view)
{
    // A copy, because the device call rewrites the matrix it is given. Without a device the
    // projection is used unconverted.
    Matrix4x4f gpuProjection = projection;
    if (GfxDevice* device = GetGfxDevice())
    {
        // In the convention of the target the device draws into now, as its own projection is:
        // devices without the OpenGL clip space need not flip every target alike (the Vulkan
        // device inverts its back buffer and draws its render textures upright).
        device->GetGPUProjectionMatrix(gpuProjection, GetGpuCapabilities().usesOpenGLClipSpace, device->GetInvertProjectionMatrix());
    }
    return gpuProjection * view;
}
} // namespace

void Camera::ResetViewProjectionHistory()
{
    m_CurrentViewProjectionMatrix = GpuViewProjection(GetProjectionMatrix(), GetWorldToCameraMatrix());
    // With previous equal to current, motion worked out from the pair is zero until a new current
    // matrix is stored.
    m_PreviousViewProjectionMatrix = m_CurrentViewProjectionMatrix;
    if (GetStereoEnabled())
    {
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            const Matrix4x4f& view = GetStereoViewMatrix(eye);
            m_CurrentStereoViewProjectionMatrices[eye] = GpuViewProjection(GetStereoProjectionMatrix(eye), view);
            m_PreviousStereoViewProjectionMatrices[eye] = m_CurrentStereoViewProjectionMatrices[eye];
        }
    }
    // Ends the explicit non-jittered projection, so ComputeNonJitteredViewProjection must run
    // before this to use it.
    m_ExplicitNonJitteredProjectionMatrix = false;
}

Matrix4x4f Camera::ComputeNonJitteredViewProjection()
{
    return GpuViewProjection(GetNonJitteredProjectionMatrix(), GetWorldToCameraMatrix());
}

void Camera::SetCurrentStereoViewProjectionMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    m_CurrentStereoViewProjectionMatrices[eye == 1 ? 1 : 0] = matrix;
}

void Camera::CopyCurrentViewProjectionToPrevious()
{
    // Only the set in use is moved on: both eyes for a stereo camera, otherwise the single matrix.
    // This has to happen before the new current matrices are stored, or the previous ones would be
    // lost.
    if (GetStereoEnabled())
    {
        m_PreviousStereoViewProjectionMatrices[0] = m_CurrentStereoViewProjectionMatrices[0];
        m_PreviousStereoViewProjectionMatrices[1] = m_CurrentStereoViewProjectionMatrices[1];
    }
    else
        m_PreviousViewProjectionMatrix = m_CurrentViewProjectionMatrix;
}

// ---------------------------------------------------------------------------------------------
// Matrix state

void Camera::SaveMatricesState(CameraMatricesState& out) const
{
    // Culling, stereo and non-jittered matrices are not part of the state; a pass that changes
    // those must put them back itself.
    out.m_WorldToCameraMatrix = m_WorldToCameraMatrix;
    out.m_ProjectionMatrix = m_ProjectionMatrix;
    out.m_SkyboxProjectionMatrix = m_SkyboxProjectionMatrix;
    out.m_ImplicitWorldToCameraMatrix = m_ImplicitWorldToCameraMatrix;
    out.m_ImplicitProjectionMatrix = m_ImplicitProjectionMatrix;
    out.m_ImplicitSkyboxProjectionMatrix = m_ImplicitSkyboxProjectionMatrix;
}

void Camera::RestoreMatricesState(const CameraMatricesState& state)
{
    m_WorldToCameraMatrix = state.m_WorldToCameraMatrix;
    m_ProjectionMatrix = state.m_ProjectionMatrix;
    m_SkyboxProjectionMatrix = state.m_SkyboxProjectionMatrix;
    m_ImplicitWorldToCameraMatrix = state.m_ImplicitWorldToCameraMatrix;
    m_ImplicitProjectionMatrix = state.m_ImplicitProjectionMatrix;
    m_ImplicitSkyboxProjectionMatrix = state.m_ImplicitSkyboxProjectionMatrix;
    // Lens settings are not saved and may have changed in between, so implicit projections are
    // rebuilt from the present ones. Explicit matrices are unaffected, because their getters do
    // not look at the dirty flag.
    MarkProjectionDirty();
}

void BuildCameraMatrices(CameraMatrices& out, Camera& camera)
{
    out.viewMatrix = camera.GetWorldToCameraMatrix();
    out.projectionMatrix = camera.GetProjectionMatrix();
    Matrix4x4f cameraToWorld;
    out.viewMatrix.Invert(cameraToWorld);
    // Taken from the inverted view, so the position agrees with the matrix even when that was set
    // explicitly.
    out.worldPosition = cameraToWorld.GetPosition();
}

// ---------------------------------------------------------------------------------------------
// Device matrices

void SaveDeviceViewProjection(DeviceViewProjectionState& out, GfxDevice& device)
{
    out.device = &device;
    out.viewMatrix = device.GetViewMatrix();
    out.projectionMatrix = device.GetProjectionMatrix();
}

void RestoreDeviceViewProjection(const DeviceViewProjectionState& state)
{
    if (state.device == nullptr)
        return;
    state.device->SetProjectionMatrix(state.projectionMatrix);
    state.device->SetViewMatrix(state.viewMatrix);
    // Comes last because the planes are computed from both matrices just restored.
    UpdateDeviceCameraClipPlanes(*state.device);
}

void UpdateDeviceCameraClipPlanes(GfxDevice& device)
{
    Matrix4x4f worldToClip;
    // With the view in the product the planes come out in world space, so world positions can be
    // tested against them directly.
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), worldToClip);
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(worldToClip, planes);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // Each vector holds the unit normal in xyz and the distance in w, so a dot product with
    // (position, 1) gives the signed distance to the plane.
    for (int32_t i = 0; i < kFrustumPlaneCount; ++i)
        params.GetWritableVectorParam(kShaderVecCameraWorldClipPlanes0 + i) =
            Vector4f(planes[i].m_Normal.x, planes[i].m_Normal.y, planes[i].m_Normal.z, planes[i].m_Distance);
    params.SetDirty();
}

void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6])
{
    // Fills all six planes; only the far one is replaced below.
    ExtractProjectionPlanes(m, planes);
    // The far plane again, normalised robustly: with an infinite far plane its normal is (nearly) zero.
    constexpr float kFarPlaneComponentTolerance = 1e-16f;
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    float inverseLength = 0.0f;
    const Vector3f unit = NormalizeRobust(normal, inverseLength, kFarPlaneComponentTolerance);
    // The distance is scaled by the same factor as the normal, or the plane would move: normal (0,
    // 0, 2) with distance 6 becomes (0, 0, 1) with distance 3.
    planes[kFrustumPlaneFar] = Plane(unit, (m.Get(3, 3) - m.Get(2, 3)) * inverseLength);
}
