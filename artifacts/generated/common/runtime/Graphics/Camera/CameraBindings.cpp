// The internal calls of the managed Camera: its settings, matrices, stereo matrices, the point
// and ray conversions, rendering on demand, the camera lists, event command buffers and picking.
// Every instance call but the fixed answers raises an empty NullReferenceException for a missing
// camera; the arguments that a call checks (arrays, cubemaps, the camera to copy, command
// buffers) are checked before that.
#include <cmath>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/RenderToCubemap.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// The highest layer index of a 32-bit layer mask, the one that bit 31 selects.
constexpr int32_t kCameraPreviewCullingLayer = 31;
// The answer when neither eye is being drawn; it follows the eye indices 0 (left) and 1 (right).
constexpr int32_t kCameraMonoEye = 2;
constexpr int32_t kCameraFrustumCornerCount = 4;

// The way from a managed wrapper to its native camera for the instance calls below. It returns a
// reference, so callers go on without a null test. Each call looks the camera up again, and no
// binding keeps the reference after it returns.
Camera& CameraOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Camera>(self);
}

// Scalar settings

float Camera_get_fieldOfView(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetFov();
}
// Like the other scalar setters here, this hands the value over as it came. Limits on the range,
// where there are any, are the camera's matter and not the binding's.
void Camera_set_fieldOfView(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetFieldOfView(value);
}
float Camera_get_nearClipPlane(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetNear();
}
void Camera_set_nearClipPlane(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetNear(value);
}
float Camera_get_farClipPlane(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetFar();
}
void Camera_set_farClipPlane(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetFar(value);
}
int32_t Camera_get_renderingPath(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetRenderingPath();
}
void Camera_set_renderingPath(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetRenderingPath(value);
}
int32_t Camera_get_actualRenderingPath(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetActualRenderingPath();
}
// hdr and allowHDR are two names of one setting.
bool Camera_get_allowHDR(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetHDR();
}
// A managed bool arrives as one byte that need not be 0 or 1.
void Camera_set_allowHDR(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetHDR(value != 0);
}
bool Camera_get_hdr(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetHDR();
}
void Camera_set_hdr(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetHDR(value != 0);
}
bool Camera_get_forceIntoRenderTexture(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetForceIntoRT();
}
void Camera_set_forceIntoRenderTexture(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetForceIntoRT(value != 0);
}
bool Camera_get_allowMSAA(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetAllowMSAA();
}
void Camera_set_allowMSAA(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetAllowMSAA(value != 0);
}
float Camera_get_orthographicSize(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetOrthographicSize();
}
void Camera_set_orthographicSize(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetOrthographicSize(value);
}
bool Camera_get_orthographic(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetOrthographic();
}
void Camera_set_orthographic(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetOrthographic(value != 0);
}
int32_t Camera_get_opaqueSortMode(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetOpaqueSortMode();
}
void Camera_set_opaqueSortMode(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetOpaqueSortMode(value);
}

// Transparency sorting: an explicit mode or axis stops the camera following the graphics settings.

int32_t Camera_get_transparencySortMode(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetTransparencySortMode();
}
void Camera_set_transparencySortMode(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetTransparencySortMode(value);
}
void Camera_INTERNAL_get_transparencySortAxis(ScriptingObjectPtr self, Vector3f* value)
{
    *value = CameraOrRaise(self).GetTransparencySortAxis();
}
void Camera_INTERNAL_set_transparencySortAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    // The stored axis has length 1: (0, 3, 0) becomes (0, 1, 0). A vector too short to normalize
    // falls back to the z axis, so a zero axis cannot put NaN into the sorting.
    CameraOrRaise(self).SetTransparencySortAxis(NormalizeSafe(*value, Vector3f::zAxis));
}
void Camera_ResetTransparencySortSettings(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetTransparencySortSettings();
}

float Camera_get_depth(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetDepth();
}
void Camera_set_depth(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetDepth(value);
}
float Camera_get_aspect(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetAspect();
}
void Camera_set_aspect(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetAspect(value);
}
int32_t Camera_get_cullingMask(ScriptingObjectPtr self)
{
    // The mask is 32 unsigned bits but crosses as a signed int, so a mask with layer 31 set reads
    // as a negative number in scripts.
    return static_cast<int32_t>(CameraOrRaise(self).GetCullingMask());
}
void Camera_set_cullingMask(ScriptingObjectPtr self, int32_t value)
{
    // The cast keeps the bit pattern: -1 from a script becomes 0xFFFFFFFF, which is every layer.
    CameraOrRaise(self).SetCullingMask(static_cast<uint32_t>(value));
}
int32_t Camera_get_PreviewCullingLayer()
{
    // A constant of the class, so it needs no camera and cannot raise.
    return kCameraPreviewCullingLayer;
}

// The scene the camera renders, crossing as the scene's handle: a handle of no scene the manager
// lists, or of a scene since unloaded, reads as none.

void Camera_INTERNAL_get_scene(ScriptingObjectPtr self, int32_t* handle)
{
    const SceneRecord* scene = CameraOrRaise(self).GetScene();
    *handle = scene != nullptr ? scene->GetHandle() : 0;
}
void Camera_INTERNAL_set_scene(ScriptingObjectPtr self, const int32_t* handle)
{
    // The camera is looked up before the scene manager is asked, so a missing camera raises
    // whatever the handle is.
    Camera& camera = CameraOrRaise(self);
    NativeSceneManager* manager = GetNativeSceneManager();
    // Handle 0 clears the scene without a search, which matches the getter's 0 for no scene.
    // Without a scene manager the scene is cleared as well.
    camera.SetScene(*handle != 0 && manager != nullptr ? manager->GetSceneByHandle(*handle) : nullptr);
}

int32_t Camera_get_eventMask(ScriptingObjectPtr self)
{
    // Crosses as a signed int with the same bits, as the culling mask does. CameraPick joins the
    // two masks, so a layer has to be in both to be picked.
    return static_cast<int32_t>(CameraOrRaise(self).GetEventMask());
}
void Camera_set_eventMask(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetEventMask(static_cast<uint32_t>(value));
}
void Camera_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = CameraOrRaise(self).GetBackgroundColor();
}
void Camera_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    CameraOrRaise(self).SetBackgroundColor(*value);
}

// Viewport and targets

void Camera_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = CameraOrRaise(self).GetNormalizedViewportRect();
}
void Camera_INTERNAL_set_rect(ScriptingObjectPtr self, const Rectf* value)
{
    CameraOrRaise(self).SetNormalizedViewportRect(*value);
}
void Camera_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value)
{
    *value = CameraOrRaise(self).GetPixelRect();
}
void Camera_INTERNAL_set_pixelRect(ScriptingObjectPtr self, const Rectf* value)
{
    CameraOrRaise(self).SetPixelRect(*value);
}
ScriptingObjectPtr Camera_get_targetTexture(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(CameraOrRaise(self).GetTargetTexture());
}
// Null renders to the screen again.
void Camera_set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // A missing texture is a valid argument here, hence NativeOrNull; a missing camera still
    // raises.
    CameraOrRaise(self).SetTargetTexture(NativeOrNull<RenderTexture>(texture));
}
ScriptingObjectPtr Camera_get_activeTexture(ScriptingObjectPtr self)
{
    // Asks for the current target, whereas targetTexture above returns the assigned one.
    return GetOrCreateManagedWrapper(CameraOrRaise(self).GetCurrentTargetTexture());
}
int32_t Camera_get_pixelWidth(ScriptingObjectPtr self)
{
    // Taken from the integer rectangle, so the width is in whole pixels and may differ from the
    // float width that pixelRect gives.
    return CameraOrRaise(self).GetPixelRectInt().width;
}
int32_t Camera_get_pixelHeight(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetPixelRectInt().height;
}

// Matrices

void Camera_INTERNAL_get_cameraToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetCameraToWorldMatrix();
}
void Camera_INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetWorldToCameraMatrix();
}
void Camera_INTERNAL_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    CameraOrRaise(self).SetWorldToCameraMatrix(*value);
}
void Camera_INTERNAL_CALL_ResetWorldToCameraMatrix(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetWorldToCameraMatrix();
}
void Camera_INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetProjectionMatrix();
}
void Camera_INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    CameraOrRaise(self).SetProjectionMatrix(*value);
}
void Camera_INTERNAL_get_nonJitteredProjectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetNonJitteredProjectionMatrix();
}
void Camera_INTERNAL_set_nonJitteredProjectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    CameraOrRaise(self).SetNonJitteredProjectionMatrix(*value);
}
bool Camera_get_useJitteredProjectionMatrixForTransparentRendering(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetUseJitteredProjectionMatrixForTransparentRendering();
}
void Camera_set_useJitteredProjectionMatrixForTransparentRendering(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetUseJitteredProjectionMatrixForTransparentRendering(value != 0);
}
void Camera_INTERNAL_get_previousViewProjectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetPreviousViewProjectionMatrix();
}
void Camera_INTERNAL_CALL_ResetProjectionMatrix(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetProjectionMatrix();
}
void Camera_INTERNAL_CALL_ResetAspect(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetAspect();
}
void Camera_INTERNAL_CALL_ResetFieldOfView(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetFieldOfView();
}
void Camera_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = CameraOrRaise(self).GetVelocity();
}
int32_t Camera_get_clearFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CameraOrRaise(self).GetClearFlags());
}
void Camera_set_clearFlags(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetClearFlags(static_cast<uint32_t>(value));
}

// Stereo

bool Camera_get_stereoEnabled(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetStereoEnabled();
}
float Camera_get_stereoSeparation(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetStereoSeparation();
}
void Camera_set_stereoSeparation(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetStereoSeparation(value);
}
float Camera_get_stereoConvergence(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetStereoConvergence();
}
void Camera_set_stereoConvergence(ScriptingObjectPtr self, float value)
{
    CameraOrRaise(self).SetStereoConvergence(value);
}
int32_t Camera_get_cameraType(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetCameraType();
}
void Camera_set_cameraType(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetCameraType(value);
}
// Mirror mode is not supported: always off, and setting it is no error even without a camera.
bool Camera_get_stereoMirrorMode(ScriptingObjectPtr)
{
    return false;
}
void Camera_set_stereoMirrorMode(ScriptingObjectPtr, uint8_t)
{
}

using CameraEyeMatrixGetter = const Matrix4x4f& (Camera::*)(int32_t);
using CameraEyeMatrixSetter = void (Camera::*)(int32_t, const Matrix4x4f&);

// The array comes first, so a missing camera raises after it was made.
ScriptingArrayPtr CameraEyeMatrixArray(ScriptingObjectPtr self, CameraEyeMatrixGetter get)
{
    // Made at its full size of two, one matrix for each eye. The element size must agree with the
    // native matrix, because the loop below writes native matrices straight into the array's
    // storage.
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowMatrix4x4),
        sizeof(Matrix4x4f), 2);
    Camera& camera = CameraOrRaise(self);
    // Element 0 gets eye 0 and element 1 gets eye 1, the same left-then-right order that
    // CameraSetEyeMatrices uses. The getter is a member pointer, so one loop serves both view and
    // projection matrices.
    for (int32_t eye = 0; eye < 2; ++eye)
        *static_cast<Matrix4x4f*>(GetScriptingArrayElementPtr(array, eye, sizeof(Matrix4x4f))) = (camera.*get)(eye);
    return array;
}
// Eye 0, then the camera looked up again, then eye 1.
void CameraSetEyeMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right,
    CameraEyeMatrixSetter set)
{
    (CameraOrRaise(self).*set)(0, *left);
    (CameraOrRaise(self).*set)(1, *right);
}

ScriptingArrayPtr Camera_GetStereoViewMatrices(ScriptingObjectPtr self)
{
    return CameraEyeMatrixArray(self, &Camera::GetStereoViewMatrix);
}
void Camera_INTERNAL_CALL_GetStereoViewMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetStereoViewMatrix(eye);
}
int32_t Camera_get_stereoTargetEye(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetStereoTargetEye();
}
void Camera_set_stereoTargetEye(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetStereoTargetEye(value);
}
bool Camera_get_areVRStereoViewMatricesWithinSingleCullTolerance(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetAreVRStereoViewMatricesWithinSingleCullTolerance();
}
void Camera_INTERNAL_CALL_SetStereoViewMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    CameraSetEyeMatrices(self, left, right, &Camera::SetStereoViewMatrix);
}
void Camera_INTERNAL_CALL_SetStereoViewMatrix(ScriptingObjectPtr self, int32_t eye, const Matrix4x4f* matrix)
{
    CameraOrRaise(self).SetStereoViewMatrix(eye, *matrix);
}
void Camera_ResetStereoViewMatrices(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetStereoViewMatrices();
}
ScriptingArrayPtr Camera_GetStereoProjectionMatrices(ScriptingObjectPtr self)
{
    return CameraEyeMatrixArray(self, &Camera::GetStereoProjectionMatrix);
}
void Camera_INTERNAL_CALL_GetStereoProjectionMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetStereoProjectionMatrix(eye);
}
void Camera_INTERNAL_CALL_SetStereoProjectionMatrix(ScriptingObjectPtr self, int32_t eye, const Matrix4x4f* matrix)
{
    CameraOrRaise(self).SetStereoProjectionMatrix(eye, *matrix);
}
void Camera_INTERNAL_CALL_SetStereoProjectionMatrices(ScriptingObjectPtr self, const Matrix4x4f* left,
    const Matrix4x4f* right)
{
    CameraSetEyeMatrices(self, left, right, &Camera::SetStereoProjectionMatrix);
}
// The eye the calling thread's device is drawing while the camera renders in stereo; mono else.
int32_t Camera_get_stereoActiveEye(ScriptingObjectPtr self)
{
    // The camera is checked before the device, so a missing camera raises even when the thread has
    // no device.
    if (!CameraOrRaise(self).GetStereoEnabled())
        return kCameraMonoEye;
    GfxDevice* device = GetGfxDevice();
    // A thread without a graphics device has no eye in progress, so it gets the mono value instead
    // of a null dereference.
    return device != nullptr ? GetActiveStereoEye(*device) : kCameraMonoEye;
}
// The computation writes four corners: a shorter array would be written past its end.
void Camera_INTERNAL_CALL_CalculateFrustumCornersInternal(ScriptingObjectPtr self, const Rectf* viewport, float z,
    int32_t eye, ScriptingArrayPtr corners)
{
    // The array is checked before the camera, so a short array raises its own exception even when
    // the camera is missing too. A longer array is accepted, and its elements from index 4 on are
    // not part of the request.
    if (GetScriptingArrayLength(corners) < kCameraFrustumCornerCount)
        RaiseArgumentException("frustum corners array must hold at least 4 elements");
    Camera& camera = CameraOrRaise(self);
    // The camera takes the eye before the distance, the other way round from this binding's
    // parameters. Both are numbers, so a swap would still compile.
    camera.CalculateFrustumCorners(*viewport, eye, z,
        static_cast<Vector3f*>(GetScriptingArrayElementPtr(corners, 0, sizeof(Vector3f))));
}
void Camera_ResetStereoProjectionMatrices(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetStereoProjectionMatrices();
}
int32_t Camera_get_targetDisplay(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetTargetDisplay();
}
void Camera_set_targetDisplay(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetTargetDisplay(value);
}

// Conversions between world, screen and viewport points

void Camera_INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = CameraOrRaise(self).WorldToScreenPoint(*position);
}
void Camera_INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = CameraOrRaise(self).WorldToViewportPoint(*position);
}
void Camera_INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = CameraOrRaise(self).ViewportToWorldPoint(*position);
}
void Camera_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = CameraOrRaise(self).ScreenToWorldPoint(*position);
}
void Camera_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = CameraOrRaise(self).ScreenToViewportPoint(*position);
}
void Camera_INTERNAL_CALL_ViewportToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = CameraOrRaise(self).ViewportToScreenPoint(*position);
}
// Rays start from x and y alone; the point's z is not handed on.
void Camera_INTERNAL_CALL_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* value)
{
    *value = CameraOrRaise(self).ViewportPointToRay(Vector3f(position->x, position->y, 0.0f));
}
void Camera_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* value)
{
    *value = CameraOrRaise(self).ScreenPointToRay(Vector3f(position->x, position->y, 0.0f));
}

void Camera_INTERNAL_CALL_ResetReplacementShader(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetReplacementShader();
}
bool Camera_get_useOcclusionCulling(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetUseOcclusionCulling();
}
void Camera_set_useOcclusionCulling(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetUseOcclusionCulling(value != 0);
}
void Camera_INTERNAL_get_cullingMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetCullingMatrix();
}
void Camera_INTERNAL_set_cullingMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    CameraOrRaise(self).SetCullingMatrix(*value);
}
void Camera_INTERNAL_CALL_ResetCullingMatrix(ScriptingObjectPtr self)
{
    CameraOrRaise(self).ResetCullingMatrix();
}

// Per-layer cull distances: exactly one float per layer, the array checked before the camera.

ScriptingArrayPtr Camera_get_layerCullDistances(ScriptingObjectPtr self)
{
    // Returns one float for each layer, so the array a script gets here already has the length
    // that the setter below demands.
    return NewScriptingArrayFrom(GetCommonScriptingClasses().single, CameraOrRaise(self).GetLayerCullDistances(),
        Camera::kLayerCount);
}
void Camera_set_layerCullDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    // Comes before the length is read, so a null array raises a NullReferenceException and not the
    // length message.
    RaiseNullReferenceIfNull(distances);
    // The camera gets a bare pointer with no length, so the count must be settled here: 31 floats
    // would be read past their end, and 33 are refused as well. The message spells out 32 and has
    // to change together with kLayerCount.
    if (GetScriptingArrayLength(distances) != Camera::kLayerCount)
        RaiseQueltException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    CameraOrRaise(self).SetLayerCullDistances(
        static_cast<const float*>(GetScriptingArrayElementPtr(distances, 0, sizeof(float))));
}
bool Camera_get_layerCullSpherical(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetLayerCullSpherical();
}
void Camera_set_layerCullSpherical(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetLayerCullSpherical(value != 0);
}
int32_t Camera_get_depthTextureMode(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetDepthTextureMode();
}
void Camera_set_depthTextureMode(ScriptingObjectPtr self, int32_t value)
{
    CameraOrRaise(self).SetDepthTextureMode(value);
}
bool Camera_get_clearStencilAfterLightingPass(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetClearStencilAfterLightingPass();
}
void Camera_set_clearStencilAfterLightingPass(ScriptingObjectPtr self, uint8_t value)
{
    CameraOrRaise(self).SetClearStencilAfterLightingPass(value != 0);
}
// No filter exists here: every GameObject passes.
bool Camera_IsFiltered(ScriptingObjectPtr, ScriptingObjectPtr)
{
    return true;
}

// The projection with its near plane moved onto `clipPlane` (camera space): the depth row becomes
// the plane, scaled so that the far corner opposite the plane stays on the far plane.
float CameraObliqueSign(float value)
{
    // Zero gives 0, and so does NaN, because both comparisons fail. A plane with no x part
    // therefore takes the middle of the far plane on that axis instead of a side.
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}
void Camera_INTERNAL_CALL_CalculateObliqueMatrix(ScriptingObjectPtr self, const Vector4f* clipPlane, Matrix4x4f* value)
{
    // A copy, since the inversion, the depth row and the rows that stay unchanged all have to come
    // from the same matrix.
    const Matrix4x4f projection = CameraOrRaise(self).GetProjectionMatrix();
    Matrix4x4f inverse;
    projection.Invert(inverse); // a singular projection leaves what the inversion produced
    // The corner in clip space: z and w of 1 put it on the far plane, and the signs pick the side
    // that the plane's normal leans to. A normal with x 0.3 and y -0.2 gives (1, -1, 1, 1).
    const float corner[4] = {CameraObliqueSign(clipPlane->x), CameraObliqueSign(clipPlane->y), 1.0f, 1.0f};
    float q[4];
    // Multiplies the inverse projection by the corner, which takes the corner back from clip space
    // to camera space, where the plane is given.
    for (int32_t row = 0; row < 4; ++row)
    {
        q[row] = 0.0f;
        for (int32_t column = 0; column < 4; ++column)
            q[row] += inverse.Get(row, column) * corner[column];
    }
    const float plane[4] = {clipPlane->x, clipPlane->y, clipPlane->z, clipPlane->w};
    // The plane's value at that corner. With an orthographic depth row (0, 0, -0.2, -1), near 0
    // and far 10, the plane (0, 0, -1, -2) has q = (0, 0, -10, 1) and dot = 10 - 2 = 8.
    const float dot = plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3] * q[3];
    // The corner has clip w = 1, so the scaled plane must give 2 there for z to come out as 2 - 1
    // = 1, which is the far plane. With dot = 8 the scale is 0.25. The formula needs a corner that
    // does not lie on the plane, where dot would be 0.
    const float scale = 2.0f / dot;
    Matrix4x4f result = projection;
    // Only the depth row changes, so x, y and w, and with them the place on the screen, stay as
    // they were. Subtracting row 3 makes z equal -w for points on the plane, which is the near
    // limit. In the example the row becomes (0, 0, -0.25, -1.5): z = -2 gives -1 and z = -10 gives
    // 1.
    for (int32_t column = 0; column < 4; ++column)
        result.Set(2, column, plane[column] * scale - projection.Get(3, column));
    *value = result;
}
// Rendering on demand

constexpr uint32_t kCameraRenderFlagsOnDemand = 4;
/// On demand, without saving and restoring the render state around the render.
constexpr uint32_t kCameraRenderFlagsDontRestore = kCameraRenderFlagsOnDemand | 16;
// The most color buffers one SetTargetBuffers call accepts; Camera_SetTargetBuffersMRTImpl refuses
// a larger array.
constexpr int32_t kCameraMaxTargetBuffers = 8;
/// Picking never hits the layer that ignores rays.
constexpr uint32_t kCameraIgnoreRaycastLayerBit = 1u << 2;
// CameraPick answers null for a ray shorter than this, which covers zero and negative distances.
constexpr float kCameraPickMinDistance = 1.1920929e-7f;
// A direction must be longer than this before CameraPick divides by its length.
constexpr float kCameraPickMinDirectionLength = 1e-5f;

// A null tag becomes an empty string, the same value that a plain Camera_Render passes for no tag.
core::string CameraReplacementTag(ScriptingStringPtr tag)
{
    return tag != nullptr ? ScriptingStringToUTF8(tag) : core::string();
}
void Camera_Render(ScriptingObjectPtr self)
{
    // Null shader and empty tag: the camera renders with no replacement asked for.
    CameraOrRaise(self).Render(kCameraRenderFlagsOnDemand, nullptr, core::string());
}
void Camera_RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
{
    const core::string replacementTag = CameraReplacementTag(tag);
    // A missing shader is no error: it reaches the camera as null, just as Camera_Render passes
    // it.
    CameraOrRaise(self).Render(kCameraRenderFlagsOnDemand, NativeOrNull<Shader>(shader), replacementTag);
}
void Camera_RenderDontRestore(ScriptingObjectPtr self)
{
    // Differs from Camera_Render in the flags alone. The caller has to cope with the render state
    // that the render leaves behind.
    CameraOrRaise(self).Render(kCameraRenderFlagsDontRestore, nullptr, core::string());
}
void Camera_SetReplacementShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
{
    const core::string replacementTag = CameraReplacementTag(tag);
    // A missing shader is passed on as null here too; nothing is reported to the script.
    CameraOrRaise(self).SetReplacementShader(NativeOrNull<Shader>(shader), replacementTag);
}
// The common body of the two cubemap bindings below. Both kinds of target are looked up as their
// base class Texture, so one path serves a render texture and a plain cubemap.
bool CameraRenderToCubemap(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask)
{
    Texture* target = NativeOrNull<Texture>(cubemap);
    // A missing target is logged and answered with false instead of an exception. This comes
    // before the camera look-up, so with both missing the script sees the log entry and nothing is
    // raised.
    if (target == nullptr)
    {
        ReportError("Cubemap must not be null");
        return false;
    }
    return RenderToCubemap(CameraOrRaise(self), *target, faceMask);
}
bool Camera_Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask)
{
    return CameraRenderToCubemap(self, cubemap, faceMask);
}
bool Camera_Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask)
{
    return CameraRenderToCubemap(self, cubemap, faceMask);
}
// The argument may be missing, and that has a meaning of its own: no camera is current any more.
// This is why the look-up is NativeOrNull and does not raise.
void Camera_SetupCurrent(ScriptingObjectPtr current)
{
    if (Camera* camera = NativeOrNull<Camera>(current))
    {
        // Setting up writes the camera's values into the global shader state, so what is drawn
        // after this call sees this camera.
        camera->SetupCurrent(GetGlobalShaderState());
        return;
    }
    // Without a render manager there is no current camera to clear, but the active render texture
    // below is still reset.
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(nullptr, nullptr);
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}
void Camera_CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    const Camera* source = NativeOrNull<Camera>(other);
    // The source is checked first and its absence only logged, so the target camera keeps its
    // settings, and a missing target goes unnoticed in that case.
    if (source == nullptr)
    {
        ReportError("Camera to copy from must not be null");
        return;
    }
    CameraOrRaise(self).CopyFrom(*source);
}
ScriptingArrayPtr Camera_GetCameraBufferWarnings(ScriptingObjectPtr self)
{
    // The warnings are gathered natively first, so that the managed array can be made with the
    // exact count. No warnings gives an empty array, not null.
    dynamic_array<core::string> warnings;
    CameraOrRaise(self).GetCameraBufferWarnings(warnings);
    const int32_t count = static_cast<int32_t>(warnings.size());
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(ScriptingStringPtr), count);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementString(array, i, EngineStringToScriptingString(warnings[i]));
    return array;
}

// Target buffers

void Camera_SetTargetBuffersImpl(ScriptingObjectPtr self, const RenderBuffer* color, const RenderBuffer* depth)
{
    // One color buffer is passed as an array of length 1, so this and the multiple-target call end
    // in the same camera method.
    CameraOrRaise(self).SetTargetBuffers(1, color, *depth);
}
void Camera_SetTargetBuffersMRTImpl(ScriptingObjectPtr self, ScriptingArrayPtr colors, const RenderBuffer* depth)
{
    // Filled in by ScriptingArrayElements below; it is the length of the color array.
    int32_t count = 0;
    const RenderBuffer* buffers = ScriptingArrayElements<RenderBuffer>(colors, count);
    // An empty array and one of nine buffers are both refused with a logged error. The camera is
    // not touched, so it keeps the targets it had.
    if (count < 1 || count > kCameraMaxTargetBuffers)
    {
        ReportError("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    CameraOrRaise(self).SetTargetBuffers(count, buffers, *depth);
}

// The camera lists: the screen cameras, then those with a target texture, each in depth order.

int32_t CameraListLength()
{
    const RenderManager* manager = GetRenderManager();
    // Agrees with CameraListWrappers, which stores nothing without a manager, so the arrays sized
    // by this count come out empty instead of holding unset elements.
    if (manager == nullptr)
        return 0;
    return static_cast<int32_t>(manager->GetOnScreenCameras().size() + manager->GetOffScreenCameras().size());
}
/// Stores the wrapper of every listed camera from element 0 on; the array holds CameraListLength().
void CameraListWrappers(ScriptingArrayPtr array)
{
    const RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return;
    // One index runs through both lists, so the second continues where the first stopped: with two
    // screen cameras and three with a target texture, elements 0 and 1 are filled first, then 2 to
    // 4.
    int32_t index = 0;
    // Walks pointers to the manager's own lists, so neither list is copied. Nothing in the loop
    // compares the index with the array's length; the callers have to size the array first.
    for (const CameraIDList* list : {&manager->GetOnScreenCameras(), &manager->GetOffScreenCameras()})
        for (int32_t instanceID : *list)
            SetScriptingArrayElementObject(array, index++, GetManagedWrapperForInstanceID(instanceID));
}
ScriptingObjectPtr Camera_get_main()
{
    return GetOrCreateManagedWrapper(GetMainCamera());
}
ScriptingObjectPtr Camera_get_current()
{
    const RenderManager* manager = GetRenderManager();
    // No render manager means no current camera, so scripts get null and no exception.
    return manager != nullptr ? GetOrCreateManagedWrapper(manager->GetCurrentCamera()) : nullptr;
}
int32_t Camera_get_allCamerasCount()
{
    return CameraListLength();
}
ScriptingArrayPtr Camera_get_allCameras()
{
    // The count is taken here and the lists are walked again on the next line, so no camera may
    // join or leave them in between.
    ScriptingArrayPtr array = NewScriptingArray(FindQueltEngineClass("Camera"), sizeof(ScriptingObjectPtr), CameraListLength());
    CameraListWrappers(array);
    return array;
}
int32_t Camera_GetAllCameras(ScriptingArrayPtr cameras)
{
    // Tested before the count is taken or the length is read, so nothing has been touched when
    // this raises.
    if (cameras == nullptr)
        RaiseNullReferenceExceptionMessage("(null)");
    const int32_t count = CameraListLength();
    // An array with room to spare is accepted. With three cameras and five elements, elements 3
    // and 4 keep what they held, so scripts must go by the returned count and not by the array's
    // length.
    if (GetScriptingArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    // An array of a script class derived from Camera passes as a Camera array, but the Camera
    // wrappers stored here bypass the runtime's store check and would be read as that class.
    if (GetScriptingArrayElementClass(cameras) != FindQueltEngineClass("Camera"))
        RaiseSystemException("ArrayTypeMismatchException", "Attempted to access an element as a type incompatible with the array.");
    // Runs after every check, so a call that raises leaves the script's array as it was.
    CameraListWrappers(cameras);
    return count;
}

// Command buffers on camera events: each list entry owns one reference, each wrapper another.

RenderingCommandBuffer& CameraCommandBufferArgument(ScriptingObjectPtr buffer)
{
    return CommandBufferOrRaise(buffer);
}
void Camera_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    // The buffer is resolved before the camera, so when both are missing the buffer's exception is
    // the one raised. Removing follows the same order.
    RenderingCommandBuffer& commands = CameraCommandBufferArgument(buffer);
    CameraOrRaise(self).AddCommandBuffer(event, &commands);
}
void Camera_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& commands = CameraCommandBufferArgument(buffer);
    // The camera is given the address of the native buffer, not the managed wrapper that the
    // script passed.
    CameraOrRaise(self).RemoveCommandBuffer(event, &commands);
}
void Camera_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    CameraOrRaise(self).RemoveCommandBuffers(event);
}
void Camera_RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    CameraOrRaise(self).RemoveAllCommandBuffers();
}
ScriptingArrayPtr Camera_GetCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    const dynamic_array<RenderingCommandBuffer*>* buffers = CameraOrRaise(self).GetCommandBuffers().GetCommandBuffers(event);
    // No list for this event is an ordinary case, answered with an empty array so that scripts can
    // loop over the result without a null test.
    if (buffers == nullptr)
        return NewCommandBufferWrapperArray(nullptr, 0);
    return NewCommandBufferWrapperArray(buffers->data(), static_cast<int32_t>(buffers->size()));
}
int32_t Camera_get_commandBufferCount(ScriptingObjectPtr self)
{
    return CameraOrRaise(self).GetCommandBufferCount();
}

// Picking for the mouse events: the nearest collider under the ray on the layers the camera both
// renders and sends events to.

ScriptingObjectPtr CameraPick(ScriptingObjectPtr self, const Ray* ray, float distance, bool twoDimensional)
{
    PhysicsQueryInterface& physics = GetPhysicsQueryInterface();
    // Picking needs the physics module and the matching half of it: a 2D pick looks for 2D physics
    // and a 3D pick for 3D. Otherwise the answer is null, the same as for a ray that hits nothing.
    if (!physics.IsModulePresent() || !(twoDimensional ? physics.HasPhysics2D() : physics.HasPhysics3D()))
        return nullptr;
    // Written as a negated comparison so that a NaN distance is refused too; distance < minimum
    // would let it through.
    if (!(distance >= kCameraPickMinDistance))
        return nullptr;
    const Vector3f& direction = ray->m_Direction;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Also negated, to stop a NaN length. A zero direction ends here, before the division below
    // could turn it into NaN.
    if (!(length > kCameraPickMinDirectionLength))
        return nullptr;
    const float origin[3] = {ray->m_Origin.x, ray->m_Origin.y, ray->m_Origin.z};
    // The query measures its distance along this vector, so it has to have length 1. A direction
    // of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    const float unit[3] = {direction.x / length, direction.y / length, direction.z / length};
    // The camera is looked up only now, so the early exits above answer null even for a missing
    // camera, and the exception comes only for a ray that would be cast.
    const Camera& camera = CameraOrRaise(self);
    // A layer must be in both masks. With an event mask of all bits and a culling mask of 0x25
    // (layers 0, 2 and 5), taking out layer 2 leaves 0x21, which is layers 0 and 5.
    const uint32_t mask = camera.GetEventMask() & camera.GetCullingMask() & ~kCameraIgnoreRaycastLayerBit;
    // Zeroed at the start, so the object ID reads as 0 unless the query fills it in.
    PhysicsRayHit hit{};
    const bool found = twoDimensional ? physics.GetRayIntersection2D(origin, unit, mask, &hit, distance)
                                      : physics.Raycast(origin, unit, mask, 0, &hit, distance);
    // A reported hit that names no GameObject counts as a miss, because there is no wrapper to
    // return for ID 0.
    if (!found || hit.gameObjectInstanceID == 0)
        return nullptr;
    return GetManagedWrapperForInstanceID(hit.gameObjectInstanceID);
}
ScriptingObjectPtr Camera_INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance)
{
    // The last argument picks the physics world: false casts against 3D colliders, and the 2D
    // binding below passes true.
    return CameraPick(self, ray, distance, false);
}
ScriptingObjectPtr Camera_INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance)
{
    return CameraPick(self, ray, distance, true);
}
} // namespace

#include "CameraBindings.gen.h"
