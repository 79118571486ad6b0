#include "Runtime/Rendering/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Materials/Material.h"

namespace
{
RenderManager* s_RenderManager = nullptr;
HaloList* s_HaloList = nullptr;

constexpr int32_t kProjectorQueueWithoutMaterial = 2501;
constexpr int32_t kGeometryQueue = 2000;
} // namespace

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
}

RenderManager::~RenderManager()
{
    // The listeners outlive the manager: each is left unlinked, not pointing into freed memory.
    while (m_Listeners.m_Next != &m_Listeners)
        m_Listeners.m_Next->Unlink();
    m_Listeners.m_Previous = m_Listeners.m_Next = nullptr;
    m_Projectors.clear();
    for (CameraList& list : m_CameraLists)
        list.clear();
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
    // The start-up registers no per-frame hook until camera rendering brings one, so there is
    // none to take out of a callback list yet.
    if (s_HaloList != nullptr)
    {
        s_HaloList->~HaloList();
        FreeMemory(s_HaloList, kMemRenderer);
        s_HaloList = nullptr;
    }
    if (s_RenderManager != nullptr)
    {
        s_RenderManager->~RenderManager();
        FreeMemory(s_RenderManager, kMemRenderer);
        s_RenderManager = nullptr;
    }
}

RenderManager* GetRenderManager()
{
    return s_RenderManager;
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
