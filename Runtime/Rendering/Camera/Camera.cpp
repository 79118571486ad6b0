// The camera's construction, reset, repairs of loaded settings, validity, manager membership and
// the setters with rules.
#include "Runtime/Rendering/Camera/Camera.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Lower limits that CheckConsistency enforces on the clip planes; the two size limits after them
// are used by IsValidToRender, which rejects a camera instead of repairing it.
constexpr float kCameraMinimumNear = 0.01f;
constexpr float kCameraMinimumDepthRange = 0.01f;
constexpr float kCameraMinimumViewportSize = 0.00001f;
constexpr float kCameraMinimumProjectionSize = 0.000001f;
constexpr int32_t kCameraLastRenderingPath = 3;
// Bits of the `mode` that ApplyLoadedState receives. This one, when set, skips the re-sort in the
// render manager; the next one, when set, asks for the image effects to be registered again.
constexpr int32_t kCameraKeepManagerOrderMode = 1;
constexpr int32_t kCameraReregisterImageEffectsMode = 4;

// Builds a record in the engine's heap under `label`. It must be released through
// DeleteCameraRecord with the same label, not with `delete`.
template<class T, class... Args>
T* NewCameraRecord(MemLabelIdentifier label, Args&&... args)
{
    void* memory = AllocateMemory(sizeof(T), alignof(T), label);
    return new (memory) T(static_cast<Args&&>(args)...);
}

template<class T>
void DeleteCameraRecord(T*& record, MemLabelIdentifier label)
{
    // Null is accepted, and the pointer is taken by reference so that it is cleared below: a
    // second call on the same member does nothing.
    if (record == nullptr)
        return;
    // The memory did not come from `new`, so the destructor is run by hand, before the block is
    // given back.
    record->~T();
    FreeMemory(record, label);
    record = nullptr;
}

/// The graphics settings' transparency sorting; before they load, what a fresh manager answers.
void TakeGraphicsSortSettings(int32_t& mode, Vector3f& axis)
{
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        mode = settings->GetTransparencySortMode();
        axis = settings->GetTransparencySortAxis();
        return;
    }
    mode = GraphicsSettings::kDefaultTransparencySortMode;
    axis = GraphicsSettings::kDefaultTransparencySortAxis;
}

bool IsCameraActiveAndEnabled(const Camera& camera)
{
    // A camera without a GameObject counts as inactive, whatever its enabled flag says.
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && camera.GetEnabled();
}
} // namespace

// Field of view, clear flags, depth and the clip planes get no value here; Reset assigns them, so
// nothing in this constructor may read them.
Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_WorldToCameraMatrix(Matrix4x4f::identity),
      m_ProjectionMatrix(Matrix4x4f::identity),
      m_WorldToClipMatrix(Matrix4x4f::identity),
      m_SkyboxProjectionMatrix(Matrix4x4f::identity),
      m_StereoViewMatrices{Matrix4x4f::identity, Matrix4x4f::identity},
      m_StereoProjectionMatrices{Matrix4x4f::identity, Matrix4x4f::identity},
      m_CullingMatrix(Matrix4x4f::identity),
      m_ReplacementTag(label),
      m_RenderEventCallbacks(label)
{
    TakeGraphicsSortSettings(m_TransparencySortMode, m_TransparencySortAxis);
    // The first `label` is the one the memory is allocated under, the second is the RenderLoop
    // constructor's own argument.
    m_RenderLoop = NewCameraRecord<RenderLoop>(label, label);
    m_ShadowCache = NewCameraRecord<CameraShadowCache>(label);
    m_CommandBuffers =
        NewCameraRecord<RenderEventCommandBuffers>(label, label, RenderEventCommandBuffers::kCameraEventCount);
    // Done last, so that a walk over the list finds the three owned records already made.
    GetAllCameras().push_back(this);
}

// Does not take the camera out of GetAllCameras: ReleaseBeforeDestroy does that and has to run
// first, or the list would keep a dangling pointer.
Camera::~Camera()
{
    const MemLabelIdentifier label = GetMemoryLabel();
    DeleteCameraRecord(m_RenderLoop, label);
    DeleteCameraRecord(m_ShadowCache, label);
    DeleteCameraRecord(m_CommandBuffers, label);
}

// Culling mask, target texture, occlusion culling and explicit matrices with their flags are not
// touched here.
void Camera::Reset()
{
    Super::Reset();
    m_FieldOfView = 60.0f;
    m_FieldOfViewBeforeXR = 0.0f;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_ClearFlags = kClearSkybox;
    // About (0.192, 0.302, 0.475) with alpha 0.
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Depth = 0.0f;
    m_OrthographicSize = 5.0f;
    m_NearClipPlane = 0.3f;
    m_FarClipPlane = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_OpaqueSortMode = 0;
    TakeGraphicsSortSettings(m_TransparencySortMode, m_TransparencySortAxis);
    // The mode and axis just copied count as followed, not chosen; either explicit setter clears
    // this flag.
    m_ImplicitTransparencySortSettings = true;
    m_DirtyProjectionMatrix = true;
    m_DirtySkyboxProjectionMatrix = true;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_SceneHandle = 0;
}

// The near plane is repaired before the far plane, whose limit depends on it. A perspective camera
// loaded with near 0.001 and far 0 ends with near 0.01 and far 0.02. An orthographic camera may
// keep a zero or negative near plane.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_RenderingPath < 0)
        m_RenderingPath = -1;
    else if (m_RenderingPath > kCameraLastRenderingPath)
        m_RenderingPath = kCameraLastRenderingPath;
    // Written so that a NaN plane (every comparison false) is repaired too.
    if (!m_Orthographic && !(m_NearClipPlane >= kCameraMinimumNear))
        m_NearClipPlane = kCameraMinimumNear;
    if (!(m_FarClipPlane >= m_NearClipPlane + kCameraMinimumDepthRange))
        m_FarClipPlane = m_NearClipPlane + kCameraMinimumDepthRange;
}

bool Camera::IsValidToRender() const
{
    const Rectf& rect = m_NormalizedViewPortRect;
    // Each test is written so that NaN fails it.
    if (!(rect.width > kCameraMinimumViewportSize) || !(rect.height > kCameraMinimumViewportSize))
        return false;
    if (!(rect.x < 1.0f) || !(rect.y < 1.0f))
        return false;
    // The right and top edges must lie beyond 0: x = -0.5 with width 0.5 ends exactly at 0 and is
    // refused, while width 0.75 leaves a visible strip of 0.25.
    if (!(rect.x + rect.width > 0.0f) || !(rect.y + rect.height > 0.0f))
        return false;
    if (!(m_NearClipPlane < m_FarClipPlane))
        return false;
    // The magnitude is tested, so a negative size such as -5 is valid; only values next to zero,
    // which would make the projection degenerate, are refused.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= kCameraMinimumProjectionSize;
    return m_NearClipPlane > 0.0f && std::fabs(m_FieldOfView) >= kCameraMinimumProjectionSize;
}

void Camera::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // The manager places a camera by depth when it is added, so a loaded depth takes effect only
    // by leaving and joining again.
    if ((mode & kCameraKeepManagerOrderMode) == 0 && IsAddedToManager())
    {
        RemoveFromManager();
        AddToManager();
    }
    if ((mode & kCameraReregisterImageEffectsMode) != 0)
    {
        if (GameObject* gameObject = GetGameObjectPtr())
        {
            for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Component* component = &gameObject->GetComponentAtIndex(i);
                // This test is what makes the static_cast below valid.
                if (!component->IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord()))
                    continue;
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
                if (behaviour->GetEnabled() && behaviour->IsAddedToManager())
                    behaviour->AddImageEffect();
            }
        }
    }
    if (GetStereoEnabled())
        GetVRDeviceInterface().AddCamera(*this);
    m_DirtyProjectionMatrix = true;
    m_DirtySkyboxProjectionMatrix = true;
    // AddToManager refreshes the aspect too, but it ran above only for a re-sorted camera; this
    // call covers the other cases.
    UpdateImplicitAspect();
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->AddCamera(this);
    UpdateImplicitAspect();
    // Motion starts afresh: a camera moved 50 units while it was unregistered would otherwise show
    // that jump as velocity in its next update.
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    m_LastPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    ResetViewProjectionHistory();
}

void Camera::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveCamera(this);
}

void Camera::SetDepth(float depth)
{
    // Stored before rejoining, because the manager sorts by it. An inactive camera is sorted when
    // it next joins. Rejoining runs all of AddToManager, so a depth change also zeroes the
    // velocity and restarts the view-projection history.
    m_Depth = depth;
    if (IsCameraActiveAndEnabled(*this))
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetDepthTextureMode(int32_t mode)
{
    // Mode 4 becomes 5 and mode 6 becomes 7; modes 5 and 7 pass without a warning.
    if ((mode & kDepthTextureMotionVectors) != 0 && (mode & kDepthTextureDepth) == 0)
    {
        ReportLogEntry("Motion vectors require depth texture. Adding this flag to depthTexureMode", 0, __FILE__, __LINE__,
            kLogModeWarning, GetInstanceID());
        mode |= kDepthTextureDepth;
    }
    m_DepthTextureMode = mode;
}

void Camera::SetStereoTargetEye(int32_t eye)
{
    if (eye == m_TargetEye)
        return;
    // Kept even when no XR module is present. With one, a change between two non-zero masks, such
    // as 3 to 1, calls AddCamera again.
    m_TargetEye = eye;
    VRDeviceInterface& device = GetVRDeviceInterface();
    if (!device.IsModulePresent())
        return;
    if (eye != 0)
        device.AddCamera(*this);
    else
        device.RemoveCamera(*this);
}

void Camera::SetScene(const SceneRecord* scene)
{
    m_SceneHandle = scene != nullptr ? scene->GetHandle() : 0;
}

SceneRecord* Camera::GetScene() const
{
    NativeSceneManager* manager = GetNativeSceneManager();
    if (m_SceneHandle == 0 || manager == nullptr)
        return nullptr;
    // Looked up on each call, so callers should ask again instead of holding the pointer across a
    // scene unload.
    return manager->GetSceneByHandle(m_SceneHandle);
}

void Camera::SetLayerCullDistances(const float* distances)
{
    // Reads all 32 entries without a null check, so the caller must pass a full array.
    for (int32_t i = 0; i < kLayerCount; ++i)
        m_LayerCullDistances[i] = distances[i];
}

RenderTexture* Camera::GetTargetTexture() const
{
    // The member holds an instance ID, not a pointer; asking for the RenderTexture class is what
    // allows the downcast.
    return static_cast<RenderTexture*>(ResolveReferenceOfClass(m_TargetTexture, RenderTexture::GetClassTypeRecord()));
}

void Camera::AddImageFilter(const ScriptImageEffect& filter)
{
    m_RenderLoop->GetImageFilters().AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ScriptImageEffect& filter)
{
    m_RenderLoop->GetImageFilters().RemoveImageFilter(filter);
}

bool Camera::HasImageFilters() const
{
    return !m_RenderLoop->GetImageFilters().IsEmpty();
}

bool Camera::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    return m_CommandBuffers->AddCommandBuffer(event, buffer, -1);
}

bool Camera::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    return m_CommandBuffers->RemoveCommandBuffer(event, buffer);
}

bool Camera::RemoveCommandBuffers(int32_t event)
{
    return m_CommandBuffers->RemoveCommandBuffers(event);
}

void Camera::RemoveAllCommandBuffers()
{
    m_CommandBuffers->RemoveAll();
}

int32_t Camera::GetCommandBufferCount() const
{
    return m_CommandBuffers->Count();
}

// The buffers run before the native callbacks, and the callbacks run even when the event has no
// buffers.
bool Camera::ExecuteCommandBuffersForEvent(int32_t event, GlobalShaderState& context)
{
    const dynamic_array<RenderingCommandBuffer*>* buffers = m_CommandBuffers->GetCommandBuffers(event);
    if (buffers != nullptr && !buffers->empty())
    {
        RenderNodeQueue queue;
        m_CommandBuffers->ExecuteForEvent(event, -1, context, queue);
        // Cleaned up before the callbacks start, so the queue is finished with if one of them
        // destroys the camera.
        queue.Cleanup();
    }
    // Must stay the last step: after a false result `this` may be gone, so no member may be read
    // here.
    return InvokeRenderEventCallbacks(event);
}
