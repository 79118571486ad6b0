#pragma once
// How a tilemap renderer's visible chunks reach the screen: the node data (the chunk blocks the
// node holds, one reference each, and the mask interaction), the node builders of renderer type 4
// and the draw callbacks. Drawing groups the chunk meshes by texture into draw groups; each group
// is copied, moved into world space, by one device geometry job into the transient geometry
// buffer and drawn with its texture, flushed early whenever its vertices would pass the 16-bit
// limit. Node building: main thread, or the job form that only reads; drawing: the thread that
// renders the pass.
#include <atomic>
#include <cstdint>

class RenderBatchBuilder;
class RenderNodeQueue;
struct MaskInteractionStencilStates;
struct RenderNode;
struct RenderNodeList;
struct TilemapChunkData;

/// What a tilemap node draws; in the queue's page memory, the chunk array too unless it is too
/// long for a page (then under "TempJobAlloc").
struct TilemapRenderNodeData
{
    int32_t m_ChunkCount = 0;
    int32_t m_MaskInteraction = 0;
    TilemapChunkData** m_Chunks = nullptr;
    bool m_ChunksOnHeap = false;
};

/// Nodes made and draw groups drawn since the last reset, over every tilemap renderer (the frame
/// statistics read and reset them). Any thread.
struct TilemapDrawCounters
{
    std::atomic<int32_t> nodes{0};
    std::atomic<int32_t> drawGroups{0};
};
TilemapDrawCounters& GetTilemapDrawCounters();
void ResetTilemapDrawCounters();

/// The node builders of type 4: the main-thread form makes every node and trims each renderer's
/// cache afterwards; the job form defers a renderer whose cache holds more than its maximum.
void BuildTilemapRenderNodesMainThread(RenderBatchBuilder& builder);
void BuildTilemapRenderNodesJob(RenderBatchBuilder& builder);

void DrawTilemapNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
/// A run of tilemap nodes; groups are drawn and emptied where the mask interaction changes.
void DrawTilemapNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);
/// Drops the node's chunk references and frees its chunk array.
void ReleaseTilemapNode(RenderNodeQueue& queue, uint32_t nodeIndex);

/// Frees the draws' pooled copy blocks (renderer class clean-up).
void FreeTilemapCopyBlocks();

/// The tilemaps' stencil states by mask interaction (made with the graphics, forgotten with the
/// device's objects).
MaskInteractionStencilStates& GetTilemapMaskInteractionStencilStates();
