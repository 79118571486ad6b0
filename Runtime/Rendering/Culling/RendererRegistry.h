#pragma once
// The one scene of renderers that culling works on. Every renderer that is enabled, visible and on
// an active GameObject holds one node; the node's index is the renderer's scene handle, rewritten
// whenever the registry moves the node. Nodes the baked occlusion data knows ("static") sit at the
// front in the data's object order, all others behind them. Changes come from the main thread
// only; while a walk over the nodes runs (the busy count) every structural change is queued and
// applied afterwards. Culling jobs read the arrays while the registry is held unchanged.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/CullingNode.h"

class Renderer;
class RendererInterface;
struct CullingOutput;
struct SceneNodeList;

/// Visibility byte of a node.
enum RendererVisibilityBits : uint8_t
{
    kVisibleThisFrame = 1 << 0,
    kVisibleLastFrame = 1 << 1,
    kBecameVisibleSent = 1 << 2,
};

class RendererRegistry
{
public:
    /// Empty arrays, not busy, no occlusion data; registers the visibility update in the
    /// culling-output list.
    RendererRegistry();
    /// Drops the intermediate renderers and the occlusion data and unregisters the visibility update.
    ~RendererRegistry();
    RendererRegistry(const RendererRegistry&) = delete;
    RendererRegistry& operator=(const RendererRegistry&) = delete;

    /// Not busy: appends a node with the renderer's layer and returns its index. Busy: queues the
    /// renderer and returns -1 (its handle stays -1 until the queue is applied).
    int32_t AddRenderer(Renderer& renderer);
    /// Appends a new node and a visibility byte 0; `bounds` grows by one entry left for the renderer
    /// update to write. Returns the node's index.
    int32_t AddNode(RendererInterface* renderer, int32_t layer);
    /// Removes the node at `handle` (queued while busy) and returns its renderer interface; an
    /// out-of-range handle reports "Invalid SceneHandle" and returns null.
    RendererInterface* RemoveRenderer(int32_t handle);
    /// The queued addition of `renderer`, if any, forgets it.
    void CancelPendingAdd(Renderer& renderer);
    /// +1 for true, -1 for false; answers the change.
    int32_t SetBusy(bool busy);
    bool IsBusy() const { return m_BusyCount > 0; }
    void ApplyPendingChanges();
    /// ApplyPendingChanges, then the static rebuild when the occlusion data changed.
    void ApplyPendingChangesAndRebuild();
    /// Forgets the occlusion data; the static part is rebuilt at the next ApplyPendingChangesAndRebuild.
    void InvalidateOcclusionData();
    /// Forgets the occlusion data and its portal state; former static nodes become dynamic and
    /// placeholders go.
    void ClearOcclusionData();
    /// Puts the nodes of the renderers the active scene's occlusion data knows at the front, in
    /// the data's object order, with placeholders for the objects without a renderer.
    void RebuildStaticScene();
    /// Marks one view's visible nodes and sends BecameVisible to those not visible before.
    void UpdateVisibilityAfterCulling(const CullingOutput& output);
    /// Sends BecameInvisible to nodes no view saw this frame, ages the bytes, applies the queue.
    void UpdateEndOfFrameVisibility();
    void SetPortalOpen(int32_t portalIndex, bool open);
    /// KeepPreviousFrameTransform on every renderer whose transform stamp is `stamp`.
    void KeepPreviousFrameTransforms(int32_t stamp);
    /// Empties the list of intermediate renderers every camera sees, destroying them.
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Resize(0); }

    const dynamic_array<CullingNode>& GetNodes() const { return m_Nodes; }
    dynamic_array<CullingNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    dynamic_array<AABB>& GetBounds() { return m_Bounds; }
    const dynamic_array<uint8_t>& GetVisibility() const { return m_Visibility; }
    dynamic_array<uint8_t>& GetVisibility() { return m_Visibility; }
    int32_t GetNodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    /// N: the occlusion data's object count while it is loaded, else 0.
    int32_t GetStaticNodeCount() const;
    const CullingNode* GetDynamicNodes() const { return m_Nodes.data() + GetStaticNodeCount(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticNodeCount(); }
    int32_t GetDynamicNodeCount() const { return GetNodeCount() - GetStaticNodeCount(); }
    /// The intermediate renderers every camera sees this frame.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    const IntermediateRenderers& GetIntermediateRenderers() const { return m_IntermediateRenderers; }
    const dynamic_array<CullingNode>& GetIntermediateNodes() const { return m_IntermediateRenderers.GetNodes(); }
    const dynamic_array<AABB>& GetIntermediateBounds() const { return m_IntermediateRenderers.GetBounds(); }
    int32_t GetIntermediateNodeCount() const { return static_cast<int32_t>(m_IntermediateRenderers.GetCount()); }
    const void* GetOcclusionData() const { return m_OcclusionData; }
    void* GetPortalState() const { return m_PortalState; }
    int32_t GetPendingRemovalCount() const { return static_cast<int32_t>(m_PendingRemovals.size()); }
    /// The handles of the nodes queued for removal, in the order queued.
    const dynamic_array<int32_t>& GetPendingRemovals() const { return m_PendingRemovals; }

private:
    struct PendingAdd
    {
        Renderer* m_Renderer;
        /// 1: applied before the removals; 0: the renderer also owns a node queued for removal.
        uint8_t m_AddBeforeRemovals;
    };

    RendererInterface* RemoveNow(int32_t handle);
    void SwapNodes(int32_t a, int32_t b);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<PendingAdd> m_PendingAdds;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<CullingNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    void* m_PortalState = nullptr;
    const void* m_OcclusionData = nullptr;
    int32_t m_BusyCount = 0;
    uint8_t m_StaticSceneDirty = 0;
};

/// The one registry, created at runtime initialisation and destroyed at clean-up; null outside.
RendererRegistry& GetRendererRegistry();
/// Whether the registry exists (between runtime initialisation and clean-up).
bool HasRendererRegistry();
