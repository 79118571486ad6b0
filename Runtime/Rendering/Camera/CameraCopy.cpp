// Copying one camera's settings onto another (Camera.CopyFrom): the placement of its Transform,
// its layer and every copiable setting, raw, so the copy sees what the other one sees. Nothing is
// re-derived: the matrices travel with their implicit and dirty flags, and the target with the
// buffers, without moving the camera between the render manager's lists.
#include <algorithm>
#include <iterator>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"

// Placement and layer go first, through their setters, so whatever those change in the fields
// below is overwritten by the other camera's values. Fields are assigned one by one, so a new
// copiable setting has to be added here by hand.
void Camera::CopyFrom(const Camera& other)
{
    Transform* transform = GetTransformOfObject(this);
    const Transform* otherTransform = GetTransformOfObject(&other);
    // The transforms are the same when a camera copies itself or shares its GameObject with the
    // other. A missing Transform skips only the placement; the settings are still copied.
    if (transform != nullptr && otherTransform != nullptr && transform != otherTransform)
    {
        // Scale is copied in local space but position and rotation in world space, so under
        // different parents the poses match while the world scales may differ.
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPositionAndRotation(otherTransform->GetPosition(), NormalizeSafe(otherTransform->GetRotation()));
    }
    GameObject* gameObject = GetGameObjectPtr();
    const GameObject* otherGameObject = other.GetGameObjectPtr();
    if (gameObject != nullptr && otherGameObject != nullptr && gameObject != otherGameObject)
        gameObject->SetLayer(otherGameObject->GetLayer());
    // std::copy does not allow the destination to start inside the source range, so a self-copy
    // has to stop before the array copies.
    if (&other == this)
        return;

    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_SkyboxProjectionMatrix = other.m_SkyboxProjectionMatrix;
    m_FieldOfView = other.m_FieldOfView;
    m_FieldOfViewBeforeXR = other.m_FieldOfViewBeforeXR;
    std::copy(std::begin(other.m_StereoViewMatrices), std::end(other.m_StereoViewMatrices), m_StereoViewMatrices);
    std::copy(std::begin(other.m_StereoProjectionMatrices), std::end(other.m_StereoProjectionMatrices),
        m_StereoProjectionMatrices);
    std::copy(std::begin(other.m_StereoWorldToClipMatrices), std::end(other.m_StereoWorldToClipMatrices),
        m_StereoWorldToClipMatrices);
    m_CullingMatrix = other.m_CullingMatrix;
    m_TargetTexture = other.m_TargetTexture;
    std::copy(std::begin(other.m_TargetColorBuffers), std::end(other.m_TargetColorBuffers), m_TargetColorBuffers);
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    std::copy(std::begin(other.m_TargetBufferTextures), std::end(other.m_TargetBufferTextures), m_TargetBufferTextures);
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    // An instance ID, 0 for none, which GetReplacementShader looks up on each call, so neither
    // camera owns the shader through it. The tag stays text until CustomCull turns it into a tag
    // ID.
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_NearClipPlane = other.m_NearClipPlane;
    m_FarClipPlane = other.m_FarClipPlane;
    m_RenderingPath = other.m_RenderingPath;
    std::copy(std::begin(other.m_LayerCullDistances), std::end(other.m_LayerCullDistances), m_LayerCullDistances);
    m_Aspect = other.m_Aspect;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_TransparencySortAxis = other.m_TransparencySortAxis;
    m_ImplicitTransparencySortSettings = other.m_ImplicitTransparencySortSettings;
    m_DepthTextureMode = other.m_DepthTextureMode;
    // The dirty and implicit flags describe the matrices copied above and have to come from the
    // same camera: with this camera's old flags, a stale matrix could pass as current or an
    // explicitly set one be replaced.
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_DirtySkyboxProjectionMatrix = other.m_DirtySkyboxProjectionMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitProjectionMatrix = other.m_ImplicitProjectionMatrix;
    m_ImplicitSkyboxProjectionMatrix = other.m_ImplicitSkyboxProjectionMatrix;
    m_StereoViewMatrixMode = other.m_StereoViewMatrixMode;
    m_ImplicitStereoProjectionMatrices = other.m_ImplicitStereoProjectionMatrices;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    // ScreenPointToRay chooses parallel rays by this flag while CameraUnProject judges by the
    // matrix, so the flag and the projection matrix have to travel together.
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_RenderingIntoFloatTarget = other.m_RenderingIntoFloatTarget;
    m_AllowMSAA = other.m_AllowMSAA;
    m_ForceIntoRT = other.m_ForceIntoRT;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_CameraType = other.m_CameraType;
    // m_IsCulling is left out because it marks a culling in progress on one particular camera;
    // copying it would make the recursion guard refuse to cull this one.
    m_SceneHandle = other.m_SceneHandle;
}
