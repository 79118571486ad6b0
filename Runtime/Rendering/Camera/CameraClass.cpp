// The Camera class as a whole: its registration, the process-wide camera list, the release of a
// destroyed camera, the render-texture release hooks, the script messages and the native
// render-event callbacks.
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraEvents.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCameraHooks.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Camera, 20, &Camera::InitializeClass, nullptr, &Camera::CleanupClass)

namespace
{
const RenderTextureCameraHooks s_CameraReleaseHooks = {&Camera::DetachSurfaceFromAllCameras,
    &Camera::DetachTextureFromAllCameras};

/// False when the scripts destroyed the camera while they heard it; the camera must then not be
/// touched again.
bool SendCameraMessage(Camera& camera, MessageDescriptor& message, CameraScriptEvent event)
{
    const int32_t id = camera.GetInstanceID();
    MessageData data;
    camera.SendMessage(message, data);
    if (!IsStillRegistered(id, camera))
        return false;
    InvokeCameraScriptEvent(camera, event);
    return IsStillRegistered(id, camera);
}

Component* FindCameraOfGameObject(GameObject& gameObject)
{
    return FindComponentOfType(gameObject, *Camera::GetClassTypeRecord());
}

void AddCameraImageEffect(Component& camera, const ScriptImageEffect& effect)
{
    static_cast<Camera&>(camera).AddImageFilter(effect);
}

void RemoveCameraImageEffect(Component& camera, const ScriptImageEffect& effect)
{
    static_cast<Camera&>(camera).RemoveImageFilter(effect);
}

/// The scripting layer's render services: the cameras' image effects and the render manager's
/// "OnRenderObject" list.
const ScriptRenderServices s_CameraScriptRenderServices = {&FindCameraOfGameObject, &AddCameraImageEffect,
    &RemoveCameraImageEffect, &GetRenderObjectBehaviourList};

bool SameRenderEventCallback(const CameraRenderEventCallbackEntry& entry, CameraRenderEventCallback callback,
    void* userData, int32_t event)
{
    return entry.callback == callback && entry.userData == userData && entry.event == event;
}
} // namespace

dynamic_array<Camera*>& GetAllCameras()
{
    static dynamic_array<Camera*> s_AllCameras(kMemRenderer);
    return s_AllCameras;
}

void Camera::InitializeClass()
{
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    AddRenderTextureCameraHooks(&s_CameraReleaseHooks);
    SetScriptRenderServices(&s_CameraScriptRenderServices);
}

void Camera::CleanupClass()
{
    RemoveRenderTextureCameraHooks(&s_CameraReleaseHooks);
    if (GetScriptRenderServices() == &s_CameraScriptRenderServices)
        SetScriptRenderServices(nullptr);
}

void Camera::ReleaseBeforeDestroy()
{
    // Destroyed during its own render, the camera never reaches the clean-up at the render's end:
    // its buffers give back what they kept now. Another camera's render keeps what it shares.
    if (const RenderManager* manager = GetRenderManager(); manager != nullptr && manager->GetCurrentCameraID() == GetInstanceID())
        m_CommandBuffers->CleanupAll();
    m_CommandBuffers->RemoveAll();
    if (Object* target = FindRegisteredObject(m_TargetTexture);
        target != nullptr && target->IsDerivedFrom(*RenderTexture::GetClassTypeRecord()))
        RenderTexture::Release(static_cast<RenderTexture*>(target));
    m_ShadowCache->Clear();
    // A camera destroyed during its own render (by its callbacks or scripts) still holds the
    // depth textures of that render; the render stops without touching it again.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        pool->ReleaseTempBuffer(m_DepthTexture);
        pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    }
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
    // A later camera may come back with this instance ID (a scene loaded again): it must not
    // inherit these renderers.
    if (IntermediateRendererCameraMap* lists = FindIntermediateRendererCameraMap())
        lists->Erase(GetInstanceID());
    // Nor its LOD selection: a new camera with this ID starts from zero masks.
    {
        const LODCameraContext context = {GetInstanceID(), false};
        dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
        CollectLODGroupManagers(context, managers, false);
        for (LODGroupManager* manager : managers)
        {
            if (manager != nullptr)
                manager->RemoveCameraLODData(GetInstanceID());
        }
    }
    dynamic_array<Camera*>& cameras = GetAllCameras();
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        if (cameras[i] == this)
        {
            cameras[i] = cameras.back();
            cameras.pop_back();
            break;
        }
    }
    Super::ReleaseBeforeDestroy();
}

void Camera::DetachSurfaceFromAllCameras(RenderSurface* surface, RenderTexture* texture)
{
    for (Camera* camera : GetAllCameras())
        camera->DetachSurface(surface, texture);
}

void Camera::DetachTextureFromAllCameras(RenderTexture* texture)
{
    for (Camera* camera : GetAllCameras())
        if (texture != nullptr)
            camera->OnRenderTextureReleased(*texture);
    // The stack being rendered keeps its target in its key: the cameras after this one would draw
    // into the destroyed texture.
    RenderManager* manager = GetRenderManager();
    CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    if (texture != nullptr && state != nullptr && state->GetKey().targetTexture == texture)
        state->SetTargetTexture(nullptr);
}

void Camera::DetachSurface(RenderSurface* surface, RenderTexture* texture)
{
    const bool targetsTexture = texture != nullptr && m_TargetTexture == texture->GetInstanceID();
    bool bufferMatched = surface != nullptr && surface == m_TargetDepthBuffer;
    const int32_t colorCount = m_TargetColorBufferCount < kMaxTargetColorBuffers ? m_TargetColorBufferCount : kMaxTargetColorBuffers;
    for (int32_t i = 0; i < colorCount && !bufferMatched; ++i)
        bufferMatched = surface != nullptr && m_TargetColorBuffers[i] == surface;
    if (targetsTexture || bufferMatched)
    {
        m_TargetColorBuffers[0] = nullptr;
        m_TargetDepthBuffer = nullptr;
        m_TargetColorBufferCount = 1;
    }
    if (texture != nullptr && m_CurrentTargetTexture == texture)
        m_CurrentTargetTexture = nullptr;
    if (m_TargetTexture == 0 && bufferMatched && GetEnabled())
        ReportLogEntry("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!",
            0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

bool Camera::SendPreCull(uint32_t renderFlags)
{
    RenderManager* manager = GetRenderManager();
    const int32_t savedCameraID = manager != nullptr ? manager->GetCurrentCameraID() : 0;
    const CullingContext* savedContext = manager != nullptr ? manager->GetCurrentCullingContext() : nullptr;
    CameraStackRenderState* savedStackState = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    if (!SendCameraMessage(*this, g_OnPreCullMessage, kCameraScriptEventPreCull))
        return false;
    const GameObject* gameObject = GetGameObjectPtr();
    const bool activeAndEnabled = gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
    if (!activeAndEnabled && (renderFlags & kRenderFlagAllowDisabled) == 0)
        return false;
    if (manager != nullptr
        && (manager->GetCurrentCameraID() != savedCameraID || manager->GetCurrentCullingContext() != savedContext
            || manager->GetCurrentStackState() != savedStackState))
    {
        manager->SetCurrentCamera(nullptr, savedContext);
        manager->SetCurrentCameraID(savedCameraID);
        manager->SetCurrentStackState(savedStackState);
    }
    return true;
}

bool Camera::SendPreRender()
{
    return SendCameraMessage(*this, g_OnPreRenderMessage, kCameraScriptEventPreRender);
}

bool Camera::SendPostRender(uint32_t renderFlags)
{
    return (renderFlags & kRenderFlagNoPostRenderMessage) != 0
        || SendCameraMessage(*this, g_OnPostRenderMessage, kCameraScriptEventPostRender);
}

/// One walk of the render-event callbacks: the next entry to visit and the end of those present
/// when it began.
struct Camera::RenderEventCallbackWalk
{
    size_t next;
    size_t end;
    RenderEventCallbackWalk* outer;
};

void Camera::AddRenderEventCallback(CameraRenderEventCallback callback, void* userData, int32_t event)
{
    if (callback == nullptr)
        return;
    for (const CameraRenderEventCallbackEntry& entry : m_RenderEventCallbacks)
    {
        if (SameRenderEventCallback(entry, callback, userData, event))
            return;
    }
    m_RenderEventCallbacks.push_back(CameraRenderEventCallbackEntry{callback, userData, event});
}

int32_t Camera::GetRenderCallbackEvent(int32_t kind)
{
    // Before the opaque objects, before the transparent ones, after them.
    constexpr int32_t kEvents[3] = {16, 10, 17};
    return kind >= 0 && kind < 3 ? kEvents[kind] : -1;
}

void Camera::AddRenderCallback(CameraRenderEventCallback callback, void* userData, int32_t kind)
{
    const int32_t event = GetRenderCallbackEvent(kind);
    if (event >= 0)
        AddRenderEventCallback(callback, userData, event);
}

void Camera::RemoveRenderCallback(CameraRenderEventCallback callback, void* userData, int32_t kind)
{
    const int32_t event = GetRenderCallbackEvent(kind);
    if (event >= 0)
        RemoveRenderEventCallback(callback, userData, event);
}

void Camera::RemoveRenderEventCallback(CameraRenderEventCallback callback, void* userData, int32_t event)
{
    for (size_t i = 0; i < m_RenderEventCallbacks.size(); ++i)
    {
        if (SameRenderEventCallback(m_RenderEventCallbacks[i], callback, userData, event))
        {
            EraseArrayElement(m_RenderEventCallbacks, i);
            // The entries after it moved down one place, under every walk in progress.
            for (RenderEventCallbackWalk* walk = m_RenderEventCallbackWalks; walk != nullptr; walk = walk->outer)
            {
                if (i < walk->next)
                    --walk->next;
                if (i < walk->end)
                    --walk->end;
            }
            return;
        }
    }
}

bool Camera::InvokeRenderEventCallbacks(int32_t event)
{
    // By index: a callback may add another to this camera, which can move the array; entries added
    // go past `end`. One that destroys the camera takes the array and the walk list with it, so
    // the walk ends there without unlinking.
    const int32_t id = GetInstanceID();
    RenderEventCallbackWalk walk{0, m_RenderEventCallbacks.size(), m_RenderEventCallbackWalks};
    m_RenderEventCallbackWalks = &walk;
    while (walk.next < walk.end)
    {
        const CameraRenderEventCallbackEntry entry = m_RenderEventCallbacks[walk.next++];
        if (entry.event != event)
            continue;
        entry.callback(*this, entry.userData);
        if (!IsStillRegistered(id, *this))
            return false;
    }
    m_RenderEventCallbackWalks = walk.outer;
    return true;
}
