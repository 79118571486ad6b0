// The renderer registry: node storage, busy deferral, the static rebuild and the per-frame
// visibility bytes. Sections: [creation] [adding and removing] [pending changes] [occlusion data]
// [visibility] [other frame upkeep].
#include "Runtime/Rendering/Culling/RendererRegistry.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortalState.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// [creation]

RendererRegistry* s_RendererRegistry = nullptr;

void UpdateRegistryVisibilityAfterCulling(const CullingOutput& output, const SceneNodeList* lists)
{
    (void)lists;
    if (s_RendererRegistry != nullptr)
        s_RendererRegistry->UpdateVisibilityAfterCulling(output);
}

void CreateRendererRegistry(void*)
{
    if (s_RendererRegistry != nullptr)
        return;
    void* block = AllocateMemory(sizeof(RendererRegistry), 16, kMemRenderer);
    s_RendererRegistry = new (block) RendererRegistry();
}

void DestroyRendererRegistry(void*)
{
    if (s_RendererRegistry == nullptr)
        return;
    s_RendererRegistry->~RendererRegistry();
    FreeMemory(s_RendererRegistry, kMemRenderer);
    s_RendererRegistry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RendererRegistryRegistration(&CreateRendererRegistry, &DestroyRendererRegistry, 0);

// Every node of the scene proper belongs to a renderer component (intermediate renderers live in
// their own arrays), so a node's interface is a Renderer's second base.
Renderer* RendererOfNode(const CullingNode& node)
{
    return node.m_Renderer != nullptr ? static_cast<Renderer*>(node.m_Renderer) : nullptr;
}

void WriteHandle(const CullingNode& node, int32_t handle)
{
    if (Renderer* renderer = RendererOfNode(node))
        renderer->SetSceneHandle(handle);
}
} // namespace

RendererRegistry& GetRendererRegistry()
{
    QUELT_ASSERT(s_RendererRegistry != nullptr, "the renderer registry exists between runtime initialisation and clean-up");
    return *s_RendererRegistry;
}

bool HasRendererRegistry()
{
    return s_RendererRegistry != nullptr;
}

RendererRegistry::RendererRegistry()
{
    GetCallbackRegistry().cullingOutput.Register(&UpdateRegistryVisibilityAfterCulling);
}

RendererRegistry::~RendererRegistry()
{
    ClearIntermediateRenderers();
    ClearOcclusionData();
    GetCallbackRegistry().cullingOutput.Unregister(&UpdateRegistryVisibilityAfterCulling);
}

// [adding and removing]

int32_t RendererRegistry::AddRenderer(Renderer& renderer)
{
    RendererInterface& rendererInterface = renderer;
    if (m_BusyCount <= 0)
        return AddNode(&rendererInterface, rendererInterface.GetLayer());

    PendingAdd* entry = nullptr;
    for (PendingAdd& pending : m_PendingAdds)
        if (pending.m_Renderer == &renderer)
            entry = &pending;
    if (entry == nullptr)
    {
        m_PendingAdds.push_back(PendingAdd{&renderer, 1});
        entry = &m_PendingAdds.back();
    }
    entry->m_Renderer = &renderer;
    entry->m_AddBeforeRemovals = 1;
    // A renderer that left while busy and comes back keeps its old node until the removals run;
    // its new node must be made after that, or the removal would take the new one.
    for (int32_t handle : m_PendingRemovals)
        if (m_Nodes[static_cast<size_t>(handle)].m_Renderer == &rendererInterface)
            entry->m_AddBeforeRemovals = 0;
    return -1;
}

int32_t RendererRegistry::AddNode(RendererInterface* renderer, int32_t layer)
{
    const int32_t index = GetNodeCount();
    m_Nodes.push_back(CullingNode(renderer, layer));
    m_Visibility.push_back(0);
    m_Bounds.reserve_for_append(m_Bounds.size() + 1);
    m_Bounds.resize_uninitialized(m_Bounds.size() + 1);
    return index;
}

RendererInterface* RendererRegistry::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ReportError("Invalid SceneHandle");
        return nullptr;
    }
    if (m_BusyCount <= 0)
        return RemoveNow(handle);

    CullingNode& node = m_Nodes[static_cast<size_t>(handle)];
    for (PendingAdd& pending : m_PendingAdds)
    {
        if (pending.m_Renderer != nullptr && pending.m_Renderer->GetSceneHandle() == handle)
        {
            pending.m_Renderer = nullptr;
            break;
        }
    }
    node.SetPendingRemoval(true);
    if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
        m_PendingRemovals.push_back(handle);
    return node.m_Renderer;
}

RendererInterface* RendererRegistry::RemoveNow(int32_t handle)
{
    const size_t slot = static_cast<size_t>(handle);
    RendererInterface* removed = m_Nodes[slot].m_Renderer;
    if (m_OcclusionData != nullptr && handle < GetStaticNodeCount())
    {
        m_Visibility[slot] = 0;
        m_Nodes[slot].m_Renderer = nullptr;
        m_Nodes[slot].SetPendingRemoval(false);
        return removed;
    }
    const size_t last = m_Nodes.size() - 1;
    if (slot != last)
    {
        m_Nodes[slot] = m_Nodes[last];
        m_Bounds[slot] = m_Bounds[last];
        m_Visibility[slot] = m_Visibility[last];
        // A node queued in an earlier busy window belongs to a renderer that has left (or is
        // gone): its queue entry follows the node, the renderer is not told.
        if (m_Nodes[slot].IsPendingRemoval())
            std::replace(m_PendingRemovals.begin(), m_PendingRemovals.end(), int32_t(last), handle);
        else
            WriteHandle(m_Nodes[slot], handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return removed;
}

void RendererRegistry::CancelPendingAdd(Renderer& renderer)
{
    for (PendingAdd& pending : m_PendingAdds)
        if (pending.m_Renderer == &renderer)
            pending.m_Renderer = nullptr;
}

int32_t RendererRegistry::SetBusy(bool busy)
{
    const int32_t change = busy ? 1 : -1;
    m_BusyCount += change;
    return change;
}

// [pending changes]

void RendererRegistry::ApplyPendingChanges()
{
    // Membership re-evaluation may queue again only while busy; callers apply when not busy, so
    // each pass below adds directly. Entries are read by index: a re-evaluation may append.
    for (size_t i = 0; i < m_PendingAdds.size(); ++i)
        if (m_PendingAdds[i].m_AddBeforeRemovals == 1 && m_PendingAdds[i].m_Renderer != nullptr)
            m_PendingAdds[i].m_Renderer->RefreshSceneMembership();

    if (!m_PendingRemovals.empty())
    {
        // Highest first, so each swap-remove only moves nodes that are not queued themselves.
        std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
        for (size_t i = m_PendingRemovals.size(); i-- > 0;)
        {
            const int32_t handle = m_PendingRemovals[i];
            if (handle < GetNodeCount())
                RemoveNow(handle);
        }
        m_PendingRemovals = dynamic_array<int32_t>();
    }

    for (size_t i = 0; i < m_PendingAdds.size(); ++i)
        if (m_PendingAdds[i].m_AddBeforeRemovals == 0 && m_PendingAdds[i].m_Renderer != nullptr)
            m_PendingAdds[i].m_Renderer->RefreshSceneMembership();
    m_PendingAdds = dynamic_array<PendingAdd>();
}

void RendererRegistry::ApplyPendingChangesAndRebuild()
{
    ApplyPendingChanges();
    if (m_StaticSceneDirty != 0)
    {
        m_StaticSceneDirty = 0;
        RebuildStaticScene();
    }
}

// [occlusion data]

int32_t RendererRegistry::GetStaticNodeCount() const
{
    return m_OcclusionData != nullptr ? GetOcclusionCullingInterface().GetObjectCount(m_OcclusionData) : 0;
}

void RendererRegistry::InvalidateOcclusionData()
{
    ClearOcclusionData();
    m_StaticSceneDirty = 1;
}

void RendererRegistry::ClearOcclusionData()
{
    m_OcclusionData = nullptr;
    FreeMemory(m_PortalState, kMemCulling);
    m_PortalState = nullptr;
    for (CullingNode& node : m_Nodes)
        node.m_OcclusionObjectIndex = -1;
    UnbindActivePortals();
    for (int32_t i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[static_cast<size_t>(i)].m_Renderer == nullptr)
            RemoveNow(i);
        else
            ++i;
    }
}

void RendererRegistry::SwapNodes(int32_t a, int32_t b)
{
    const size_t first = static_cast<size_t>(a);
    const size_t second = static_cast<size_t>(b);
    std::swap(m_Nodes[first], m_Nodes[second]);
    std::swap(m_Bounds[first], m_Bounds[second]);
    std::swap(m_Visibility[first], m_Visibility[second]);
    WriteHandle(m_Nodes[first], a);
    WriteHandle(m_Nodes[second], b);
}

void RendererRegistry::RebuildStaticScene()
{
    ClearOcclusionData();
    OcclusionCullingInterface& backEnd = GetOcclusionCullingInterface();
    // One renderer instance ID per data object, already mapped through its user index.
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    const void* data = CollectOcclusionRendererTable(instanceIDs);
    if (data == nullptr)
        return;

    const int32_t objectCount = std::max(backEnd.GetObjectCount(data), 0);
    // Every object gets exactly one node, its renderer's or a placeholder, so that the nodes past
    // the object count are exactly the dynamic ones.
    for (int32_t object = 0; object < objectCount; ++object)
    {
        int32_t handle = -1;
        if (static_cast<size_t>(object) < instanceIDs.size())
        {
            Object* found = FindRegisteredObject(instanceIDs[static_cast<size_t>(object)]);
            if (found != nullptr && found->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
                handle = static_cast<Renderer*>(found)->GetSceneHandle();
        }
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[static_cast<size_t>(handle)].m_OcclusionObjectIndex == -1)
        {
            m_Nodes[static_cast<size_t>(handle)].m_OcclusionObjectIndex = object;
            continue;
        }
        const int32_t placeholder = AddNode(nullptr, 0);
        m_Bounds[static_cast<size_t>(placeholder)] = AABB::zero;
        m_Nodes[static_cast<size_t>(placeholder)].m_OcclusionObjectIndex = object;
    }
    QUELT_ASSERT(GetNodeCount() >= objectCount, "every occlusion object has a node");

    for (int32_t i = 0; i < GetNodeCount(); ++i)
    {
        for (;;)
        {
            const int32_t target = m_Nodes[static_cast<size_t>(i)].m_OcclusionObjectIndex;
            if (target == -1 || target == i)
                break;
            SwapNodes(i, target);
        }
    }
    m_OcclusionData = data;
    m_PortalState = backEnd.CreatePortalState(data);
}

void RendererRegistry::SetPortalOpen(int32_t portalIndex, bool open)
{
    GetOcclusionCullingInterface().SetPortalOpen(m_OcclusionData, m_PortalState, portalIndex, open);
}

// [visibility]

void RendererRegistry::UpdateVisibilityAfterCulling(const CullingOutput& output)
{
    const size_t staticCount = static_cast<size_t>(GetStaticNodeCount());
    const size_t nodeCount = m_Nodes.size();
    const IndexList& staticVisible = output.m_Visible[kSceneNodeListStatic];
    for (int32_t i = 0; i < staticVisible.m_Size; ++i)
    {
        const size_t index = static_cast<size_t>(staticVisible.m_Indices[i]);
        if (index < staticCount)
            m_Visibility[index] |= kVisibleThisFrame;
    }
    const IndexList& dynamicVisible = output.m_Visible[kSceneNodeListDynamic];
    for (int32_t i = 0; i < dynamicVisible.m_Size; ++i)
    {
        const size_t index = staticCount + static_cast<size_t>(dynamicVisible.m_Indices[i]);
        if (index < nodeCount)
            m_Visibility[index] |= kVisibleThisFrame;
    }

    // A handler may take other renderers out (disable or destroy them): their nodes wait for
    // removal and their renderers must hear nothing more through them.
    ++m_BusyCount;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // A node queued for removal (by a callback earlier in this walk) belongs to a renderer
        // that has left the scene; it may even be gone.
        if (m_Visibility[i] != kVisibleThisFrame || m_Nodes[i].m_Renderer == nullptr || m_Nodes[i].IsPendingRemoval())
            continue;
        m_Nodes[i].m_Renderer->BecameVisible();
        m_Visibility[i] |= kBecameVisibleSent;
    }
    --m_BusyCount;
}

void RendererRegistry::UpdateEndOfFrameVisibility()
{
    ++m_BusyCount;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] == kVisibleLastFrame && m_Nodes[i].m_Renderer != nullptr && !m_Nodes[i].IsPendingRemoval())
            m_Nodes[i].m_Renderer->BecameInvisible();
        m_Visibility[i] = (m_Visibility[i] & kVisibleThisFrame) != 0 ? kVisibleLastFrame : 0;
    }
    --m_BusyCount;
    ApplyPendingChanges();
}

// [other frame upkeep]

void RendererRegistry::KeepPreviousFrameTransforms(int32_t stamp)
{
    for (const CullingNode& node : m_Nodes)
        if (node.m_Renderer != nullptr && !node.IsPendingRemoval() && node.m_Renderer->GetTransformStamp() == stamp)
            node.m_Renderer->KeepPreviousFrameTransform();
}

