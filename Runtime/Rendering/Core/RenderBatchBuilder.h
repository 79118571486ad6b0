#pragma once
// The context a renderer type's flatten callback works in while the render-node queue is built:
// the queue's nodes from the job's first node on, the job's page cursor, the visible items, the
// current item position, the nodes written so far, the queue's option bits and the items deferred
// to the main thread. One builder per job; a job writes only its own nodes and its own cursor.
// After the jobs, the main-thread flatten callback runs once per deferred item with the context
// limited to that item. The per-type callback table lives here too.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class RendererInterface;
class RenderNodeQueue;
struct LightProbeContext;
struct PageAllocatorCursor;
struct RenderNode;

/// Item flag: the item gets no node.
constexpr uint8_t kRenderBatchItemNoNode = 1u << 5;
/// Option bit: per-node light probes wanted (FillRenderNodeLightProbes with the builder's context).
constexpr uint32_t kRenderBatchOptionLightProbes = 1u << 1;
/// Bits of an item's LOD-group word that hold the LOD group index.
constexpr uint32_t kRenderBatchLODGroupIndexMask = 0x0FFFFFFFu;

/// One visible renderer of the culling results.
struct RenderBatchItem
{
    RendererInterface* m_Renderer = nullptr;
    /// Bits 0-27: LOD group index (0: no group).
    uint32_t m_LODGroupWord = 0;
    uint8_t m_LODDataSet = 0;
    /// LOD membership mask of the item.
    uint8_t m_LODMask = 0;
    /// kRenderBatchItemNoNode and culling's own bits.
    uint8_t m_Flags = 0;
    /// The shader's LOD fade of the item, from its group's active mask and fade for the view.
    float m_LODFadeValue = 0.0f;
    /// The renderer's layer as its culling node holds it (the renderer keeps it current); -1: not
    /// known, the renderer is asked.
    int32_t m_Layer = -1;
};

// A cache line or more of its own: the jobs' builders sit side by side in an array, and each job
// advances its position and node count per item.
class alignas(64) RenderBatchBuilder
{
public:
    RenderBatchBuilder() : m_Deferred(kMemRenderer) {}

    /// The queue whose nodes are written, from m_FirstNode on; grown beforehand by the builder's
    /// owner to hold one node per item, whose slots may be unconstructed (StartNextNode).
    RenderNodeQueue* m_Queue = nullptr;
    uint32_t m_FirstNode = 0;
    PageAllocatorCursor* m_PageCursor = nullptr;
    const RenderBatchItem* m_Items = nullptr;
    uint32_t m_ItemCount = 0;
    /// The item a callback starts at; a callback leaves it at the first item it did not handle.
    uint32_t m_Position = 0;
    /// Nodes written so far (the next node is m_FirstNode + m_NodeCount).
    uint32_t m_NodeCount = 0;
    /// Nodes this builder may write from m_FirstNode; 0: as many as it has items. A handler that
    /// writes several nodes for one item defers the item when they do not fit.
    uint32_t m_NodeCapacity = 0;
    uint32_t m_Options = 0;
    /// Shared light-probe context for kRenderBatchOptionLightProbes; may be null otherwise.
    const LightProbeContext* m_LightProbes = nullptr;
    /// Item indices for the main-thread pass.
    dynamic_array<uint32_t> m_Deferred;

    /// Defers the current item to the main thread.
    void AppendNode() { m_Deferred.push_back(m_Position); }
    /// The node the next flattened item writes into, constructed afresh: its slot may hold the
    /// bytes of an earlier node or of none. Once per node.
    RenderNode& StartNextNode() const;
    /// StartNextNode followed by CopyRendererDataToRenderNode, the data block written once.
    RenderNode& StartNextNode(const RendererInterface& renderer, float lodFade) const;
    /// The index of that node in the queue.
    uint32_t GetNextNodeIndex() const { return m_FirstNode + m_NodeCount; }
    const RenderBatchItem& GetCurrentItem() const { return m_Items[m_Position]; }
    bool HasItem() const { return m_Position < m_ItemCount; }
    /// Whether `count` more nodes fit.
    bool HasNodeRoom(uint32_t count) const
    {
        const uint32_t capacity = m_NodeCapacity != 0 ? m_NodeCapacity : m_ItemCount;
        return m_NodeCount <= capacity && count <= capacity - m_NodeCount;
    }
};

/// A flatten callback: handles items from m_Position while they are of its type.
using RenderNodeFlattenCallback = void (*)(RenderBatchBuilder& builder);
/// An optional per-type callback of the queue builder.
using RenderNodeTypeCallback = void (*)(RenderBatchBuilder& builder);

struct RenderNodeCallbacks
{
    RenderNodeFlattenCallback m_MainThread = nullptr;
    RenderNodeFlattenCallback m_Job = nullptr;
    RenderNodeTypeCallback m_Extra[2] = {nullptr, nullptr};
};

/// Fills the type's entry (types 0 to 11; others are ignored). Class initialisation.
void RegisterRenderNodeCallbacks(uint32_t type, RenderNodeFlattenCallback mainThread, RenderNodeFlattenCallback job,
    RenderNodeTypeCallback extra0 = nullptr, RenderNodeTypeCallback extra1 = nullptr);
/// The type's entry; all null for an unregistered or out-of-range type.
const RenderNodeCallbacks& GetRenderNodeCallbacks(uint32_t type);
