#include "Runtime/Rendering/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/StereoEyeRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineExecution.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"

namespace
{
RenderManager* s_RenderManager = nullptr;
HaloList* s_HaloList = nullptr;

constexpr int32_t kProjectorQueueWithoutMaterial = 2501;
constexpr int32_t kGeometryQueue = 2000;
constexpr int32_t kDepthTextureModeMotionVectors = 4;

CameraRenderSeam s_DefaultCameraRenderSeam;
CameraRenderSeam* s_CameraRenderSeam = &s_DefaultCameraRenderSeam;

void RemoveAll(CameraIDList& list, int32_t id)
{
    list.remove(id);
}

int32_t CameraInstanceID(const Camera* camera)
{
    return camera != nullptr ? camera->GetInstanceID() : 0;
}

void ApplyRegistryChangesAndRebuild()
{
    if (HasRendererRegistry())
        GetRendererRegistry().ApplyPendingChangesAndRebuild();
}

void ApplyRegistryChanges()
{
    if (HasRendererRegistry())
        GetRendererRegistry().ApplyPendingChanges();
}

// The screen manager's new mode: the implicit aspects follow the new pixel rects.
void UpdateImplicitAspectsOnResolutionChange(int32_t, int32_t, bool)
{
    if (RenderManager* manager = GetRenderManager())
        manager->UpdateImplicitAspects();
}

// A scene that was just activated starts without the draws queued for the scenes before it.
void ClearIntermediateRenderersOnSceneLoad()
{
    if (HasRendererRegistry())
        GetRendererRegistry().ClearIntermediateRenderers();
    if (RenderManager* manager = GetRenderManager())
        manager->ClearCameraIntermediateRenderers();
}

template<typename Function>
void ForEachListedCamera(const CameraIDList& first, const CameraIDList& second, Function&& function)
{
    for (const CameraIDList* list : {&first, &second})
        for (int32_t id : *list)
            if (Camera* camera = FindCameraForInstanceID(id))
                function(*camera);
}
} // namespace

void CameraRenderSeam::RenderCamera(Camera& camera, CameraStackRenderState& state)
{
    (void)state;
    // The stack state is current in the render manager, where the camera's render reads its
    // targets from.
    const int32_t id = camera.GetInstanceID();
    {
        CullResults results;
        camera.Cull(results);
        // Its own culling notifications may have disabled the camera, or destroyed it.
        if (IsStillRegistered(id, camera) && camera.GetEnabled())
        {
            camera.UpdateVelocity();
            camera.RenderWithCullResults(results, GetGlobalShaderState(), Camera::kRenderFlagInStack);
        }
    }
}

bool CameraRenderSeam::IsRenderPipelineActive() const
{
    return ::IsRenderPipelineActive();
}

void CameraRenderSeam::ExecuteRenderPipeline(const std::vector<Camera*>& cameras)
{
    ScriptableRenderContext::Execute(cameras, nullptr, nullptr);
}

void CameraRenderSeam::RenderStereoCamera(Camera& camera, CameraStackRenderState& state)
{
    (void)state;
    StereoEyeRenderer renderer;
    camera.RenderStereoEyes(Camera::kRenderFlagInStack, 0, &renderer);
}

void SetCameraRenderSeam(CameraRenderSeam* seam)
{
    s_CameraRenderSeam = seam != nullptr ? seam : &s_DefaultCameraRenderSeam;
}

CameraRenderSeam& GetCameraRenderSeam()
{
    return *s_CameraRenderSeam;
}

void UpdateCullingSceneAndLights()
{
    // Particle bounds and render data come from their systems' finished updates.
    GetParticleSystemModuleInterface().SyncAllParticleSystems();
    if (HasRendererRegistry())
    {
        RendererRegistry& registry = GetRendererRegistry();
        UpdateAllRendererTypes(registry);
        DispatchTransformChanges(registry);
    }
    // Lights moved this frame get their new matrices before any camera culls them.
    if (LightManager* lights = GetLightManager())
        lights->RefreshChangedLights();
    // The proxy volumes follow their renderers' new bounds, and render nodes name this frame's records.
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
        volumes->Update();
}

void RenderManagerListener::Unlink()
{
    if (m_Next == nullptr)
        return;
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
}

RenderManager::RenderManager()
{
    m_Listeners.m_Previous = m_Listeners.m_Next = &m_Listeners;
    CircularListLinks::MakeEmpty(m_RenderObjectBehaviours);
}

RenderManager::~RenderManager()
{
    // The listeners outlive the manager: each is left unlinked, not pointing into freed memory.
    while (m_Listeners.m_Next != &m_Listeners)
        m_Listeners.m_Next->Unlink();
    m_Listeners.m_Previous = m_Listeners.m_Next = nullptr;
    // The behaviours outlive the manager too: their nodes must not unlink into the freed head.
    CircularListLinks::CutLoose(m_RenderObjectBehaviours);
    m_Projectors.clear();
}

void RenderManager::AddCamera(Camera* camera)
{
    const int32_t id = CameraInstanceID(camera);
    if (m_Busy)
    {
        RemoveAll(m_PendingRemoves, id);
        m_PendingAdds.push_back(id);
        return;
    }
    for (CameraIDList* list : {&m_PendingAdds, &m_PendingRemoves, &m_OnScreenCameras, &m_OffScreenCameras})
        RemoveAll(*list, id);
    if (camera == nullptr)
        return;
    CameraIDList& list = camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_OnScreenCameras;
    const float depth = camera->GetDepth();
    auto position = list.begin();
    for (; position != list.end(); ++position)
    {
        // An ordered comparison: a NaN on either side is never greater, so it files at the end.
        const Camera* listed = FindCameraForInstanceID(*position);
        if (listed != nullptr && listed->GetDepth() > depth)
            break;
    }
    list.insert(position, id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    RemoveCameraID(CameraInstanceID(camera));
}

void RenderManager::RemoveCameraID(int32_t id)
{
    RemoveAll(m_PendingAdds, id);
    RemoveAll(m_PendingRemoves, id);
    if (m_Busy)
    {
        m_PendingRemoves.push_back(id);
        return;
    }
    RemoveAll(m_OnScreenCameras, id);
    RemoveAll(m_OffScreenCameras, id);
    // The draws queued for a camera that will not render again would wait for the frame's end.
    if (id != 0)
        ClearCameraIntermediateDraws(id);
    if (id != 0 && m_CurrentCameraID == id)
        m_CurrentCameraID = m_OnScreenCameras.empty() ? 0 : m_OnScreenCameras.front();
}

void RenderManager::ApplyPendingCameraChanges()
{
    CameraIDList removes;
    removes.swap(m_PendingRemoves);
    // By ID: a camera destroyed during the pass no longer resolves, and its entries go all the same.
    for (int32_t id : removes)
        RemoveCameraID(id);
    CameraIDList adds;
    adds.swap(m_PendingAdds);
    for (int32_t id : adds)
        AddCamera(FindCameraForInstanceID(id));
}

bool RenderManager::RenderCamerasWithScriptablePipeline(int32_t displayIndex)
{
    CameraRenderSeam& seam = GetCameraRenderSeam();
    if (!seam.IsRenderPipelineActive())
        return false;
    const FrameScreenServices& screen = GetFrameScreenServices();
    std::vector<Camera*> cameras;
    for (int32_t id : m_OnScreenCameras)
    {
        Camera* camera = FindCameraForInstanceID(id);
        if (camera != nullptr && camera->GetTargetDisplay() == displayIndex && screen.IsDisplayActive(displayIndex))
            cameras.push_back(camera);
    }
    ApplyRegistryChangesAndRebuild();
    seam.ExecuteRenderPipeline(cameras);
    ApplyRegistryChanges();
    return true;
}

void RenderManager::RenderCameras(int32_t displayIndex)
{
    if (RenderCamerasWithScriptablePipeline(displayIndex))
        return;
    RenderStacks(m_OnScreenCameras, false, displayIndex);
}

void RenderManager::RenderOffscreenCameras()
{
    RenderStacks(m_OffScreenCameras, true, 0);
}

void RenderManager::RenderStacks(const CameraIDList& list, bool offscreen, int32_t displayIndex)
{
    m_Busy = true;
    CameraStackArray stacks;
    BuildCameraStacks(list, stacks);
    const FrameScreenServices& screen = GetFrameScreenServices();
    CameraRenderSeam& seam = GetCameraRenderSeam();
    for (size_t stackIndex = 0; stackIndex < stacks.size(); ++stackIndex)
    {
        CameraStackRenderState state;
        state.Init();
        m_CurrentStackState = &state;
        state.Setup(stacks[stackIndex], stackIndex == 0);
        for (int32_t id : stacks[stackIndex].cameraIDs)
        {
            Camera* camera = FindCameraForInstanceID(id);
            if (offscreen)
                state.SetCamera(camera);
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            if (!offscreen
                && (camera->GetTargetDisplay() != displayIndex || !screen.IsDisplayActive(displayIndex)))
                continue;
            ApplyRegistryChangesAndRebuild();
            state.SetCamera(camera);
            m_CurrentCameraID = id;
            if (!offscreen && camera->GetStereoEnabled())
            {
                // Without an XR device that renders, a stereo camera is not drawn this frame.
                if (GetVRDeviceInterface().IsRendering())
                    seam.RenderStereoCamera(*camera, state);
            }
            else
                seam.RenderCamera(*camera, state);
            // The draws queued for this camera alone had their turn, drawn or not, whichever
            // render the seam runs.
            ClearCameraIntermediateDraws(id);
            // A camera destroyed by its own render must not be reached through the state again
            // (the XR device hears of the stack's current camera when the stack ends).
            if (!IsStillRegistered(id, *camera))
                state.ForgetCamera(camera);
            ApplyRegistryChanges();
        }
        state.FinishStack();
        state.ReleaseTemporaryTextures();
        m_CurrentStackState = nullptr;
    }
    m_Busy = false;
    ApplyPendingCameraChanges();
}

void RenderManager::StorePreviousFrameMatrices()
{
    ForEachListedCamera(m_OnScreenCameras, m_OffScreenCameras,
        [](Camera& camera) { camera.CopyCurrentViewProjectionToPrevious(); });
}

bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    bool any = false;
    ForEachListedCamera(m_OnScreenCameras, m_OffScreenCameras, [&any](Camera& camera) {
        any = any || (camera.GetEnabled() && (camera.GetDepthTextureMode() & kDepthTextureModeMotionVectors) != 0);
    });
    return any;
}

void RenderManager::ClearCameraIntermediateRenderers()
{
    if (IntermediateRendererCameraMap* lists = FindIntermediateRendererCameraMap())
        lists->ClearAll();
    // The device layer's instanced and indirect renderers wait in a frame list of their own.
    ClearFrameIntermediateRenderers();
}

void RenderManager::InvokeOnRenderObject()
{
    if (CircularListLinks::IsEmpty(m_RenderObjectBehaviours))
        return;
    // The list is moved aside and each behaviour put back just before its call, so a call may
    // unlink any behaviour (itself included) or link a new one without disturbing the walk: an
    // unlinked behaviour is not reached, a new one waits for the next walk.
    BehaviourListNode pending(nullptr);
    CircularListLinks::MakeEmpty(pending);
    CircularListLinks::Splice(pending, m_RenderObjectBehaviours);
    while (!CircularListLinks::IsEmpty(pending))
    {
        BehaviourListNode& node = *pending.next;
        CircularListLinks::Unlink(node);
        CircularListLinks::Append(m_RenderObjectBehaviours, node);
        if (node.owner != nullptr)
            static_cast<MonoBehaviour*>(node.owner)->CallOnRenderObject();
    }
}

void RenderManager::UpdateImplicitAspects()
{
    for (int32_t id : m_OnScreenCameras)
        if (Camera* camera = FindCameraForInstanceID(id))
            camera->UpdateImplicitAspect();
}

void RenderManager::SetCurrentCamera(Object* camera, const CullingContext* context)
{
    m_CurrentCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentCullingContext = context;
}

void RenderManager::SetCurrentCameraOnly(Object* camera)
{
    m_CurrentCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
}

Object* RenderManager::GetCurrentCamera() const
{
    if (m_CurrentCameraID == 0)
        return nullptr;
    if (Object* camera = FindRegisteredObject(m_CurrentCameraID))
        return camera;
    return LoadObjectForInstanceID(m_CurrentCameraID);
}

Camera* RenderManager::GetCurrentCameraComponent() const
{
    Object* object = GetCurrentCamera();
    return object != nullptr && object->IsDerivedFrom(*Camera::GetClassTypeRecord()) ? static_cast<Camera*>(object) : nullptr;
}

void RenderManager::AddProjector(Projector* projector, int32_t renderQueue)
{
    // A multimap inserts behind the equal keys it holds, which keeps insertion order among them.
    m_Projectors.insert(ProjectorMap::value_type(renderQueue, projector));
}

void RenderManager::RemoveProjector(Projector* projector)
{
    std::erase_if(m_Projectors, [projector](const ProjectorMap::value_type& entry) { return entry.second == projector; });
}

void RenderManager::AddListener(RenderManagerListener& listener)
{
    listener.Unlink();
    listener.m_Previous = m_Listeners.m_Previous;
    listener.m_Next = &m_Listeners;
    m_Listeners.m_Previous->m_Next = &listener;
    m_Listeners.m_Previous = &listener;
}

void RenderManager::Shutdown()
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.resolutionChanged.Unregister(&UpdateImplicitAspectsOnResolutionChange);
    callbacks.afterSceneActivation.Unregister(&ClearIntermediateRenderersOnSceneLoad);
    if (s_HaloList != nullptr)
    {
        s_HaloList->~HaloList();
        FreeMemory(s_HaloList, kMemRenderer);
        s_HaloList = nullptr;
    }
    if (s_RenderManager != nullptr)
    {
        // No camera renders the draws still queued once the manager is gone.
        ClearIntermediateRenderersOnSceneLoad();
        s_RenderManager->~RenderManager();
        FreeMemory(s_RenderManager, kMemRenderer);
        s_RenderManager = nullptr;
    }
}

RenderManager* GetRenderManager()
{
    return s_RenderManager;
}

BehaviourListNode* GetRenderObjectBehaviourList()
{
    return s_RenderManager != nullptr ? &s_RenderManager->GetRenderObjectBehaviours() : nullptr;
}

HaloList* GetHaloList()
{
    return s_HaloList;
}

void CreateRenderManager()
{
    if (s_RenderManager == nullptr)
    {
        void* memory = AllocateMemory(sizeof(RenderManager), alignof(RenderManager), kMemRenderer);
        s_RenderManager = new (memory) RenderManager();
        // A full list reports the failure itself and refuses the entry: the aspects then follow no
        // mode change, or a scene load keeps the queued draws until the frame ends.
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.resolutionChanged.Register(&UpdateImplicitAspectsOnResolutionChange);
        callbacks.afterSceneActivation.Register(&ClearIntermediateRenderersOnSceneLoad);
    }
    if (s_HaloList == nullptr)
    {
        void* memory = AllocateMemory(sizeof(HaloList), alignof(HaloList), kMemRenderer);
        s_HaloList = new (memory) HaloList();
    }
}

int32_t GetProjectorRenderQueue(bool hasMaterial, int32_t materialQueue)
{
    if (!hasMaterial || materialQueue == kGeometryQueue)
        return kProjectorQueueWithoutMaterial;
    return materialQueue;
}

int32_t GetProjectorRenderQueue(const Material* material)
{
    return GetProjectorRenderQueue(material != nullptr, material != nullptr ? material->GetActualRenderQueue() : 0);
}
