#pragma once
// Drawing billboard render nodes (those of billboard renderers, and of the terrain's trees, which
// build the same node data): every vertex of the asset's shape is generated into the device's
// transient geometry each time, all carrying the billboard's world position, and the billboard
// shader places and textures them from the asset's and the camera's properties. A run of nodes
// is grouped by asset block and written by geometry jobs, one draw per group of at most
// 65535 / vertex count billboards, so every batched index fits 16 bits.
//
// A block is drawn only when its shape is sound: 1 to 65535 vertices, whole triangles (at least one), every index
// inside the vertices; others are skipped, once per block and draw.
//
// The callbacks and both draws run on the thread that executes the render loop, with its device;
// the jobs on workers, reading only the blocks they hold references to.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class BillboardAsset;
class RenderNodeQueue;
struct BillboardAssetData;
struct RenderNode;
struct RenderNodeList;
struct RenderNodeQueueEntry;

/// The custom data of a billboard node, from the frame's node pages.
struct BillboardNodeData
{
    /// One reference, dropped by CleanupBillboardNode.
    BillboardAssetData* data = nullptr;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    /// Yaw in radians.
    float rotation = 0.0f;
    /// Handed to the shader unchanged.
    float fourthParameter = 0.0f;
    uint32_t padding[2] = {0, 0};
};
static_assert(sizeof(BillboardNodeData) == 32, "billboard node data takes 32 bytes of the node page");

/// One billboard of a draw.
struct BillboardInstance
{
    /// No reference of its own: the node or the group's job holds one.
    const BillboardAssetData* data = nullptr;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f, rotation = 0.0f, fourthParameter = 0.0f;
};

/// The instances of one batch, shared by the batch and its jobs.
struct BillboardInstanceBlock
{
    BillboardInstanceBlock() : instances(kMemTempJobAlloc) {}

    std::atomic<int32_t> refCount{1};
    dynamic_array<BillboardInstance> instances;

    /// A block of `count` instances under "TempJobAlloc"; null without memory.
    static BillboardInstanceBlock* Create(uint32_t count);
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    /// The one that reaches 0 frees the block. Any thread.
    void Release();
};

/// What one geometry job writes: instances [first, end) of a group, their indices starting at
/// baseVertex. Holds a reference on each block until the job ran.
struct BillboardGeometryJob
{
    BillboardAssetData* data = nullptr;
    BillboardInstanceBlock* instances = nullptr;
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t baseVertex = 0;
};

/// Bytes of one billboard vertex: position, TexCoord0 (shape vertex), TexCoord1 (scale x, scale y,
/// rotation, fourth parameter).
constexpr uint32_t kBillboardVertexStride = 36;
/// Vertex, TexCoord0 and TexCoord1.
constexpr uint32_t kBillboardVertexChannels = 25;
/// Billboards per job before a group is split among more jobs.
constexpr uint32_t kBillboardInstancesPerJob = 512;

/// Whether a block may be drawn: 1 to 65535 vertices, one or more whole triangles (no more indices
/// than one draw's 32-bit byte count holds), every index below the vertex count.
bool IsBillboardShapeDrawable(const BillboardAssetData& data);
/// Billboards one draw of this block may hold: 65535 / vertex count, fewer when the group's indices
/// would pass a draw's 32-bit byte count (0 for a block not drawable).
uint32_t GetBillboardGroupLimit(const BillboardAssetData& data);
/// Writes instances [first, end) of `instances`: first the asset's indices of each, increased by
/// baseVertex and then by one shape more per instance, then each instance's vertices.
void FillBillboardGeometry(void* vertices, uint16_t* indices, const BillboardAssetData& data,
    const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseVertex);

/// How a group of `count` billboards is split among jobs: max(1, count / 512) jobs of equal share,
/// the last taking the remainder. `first` of job `job` (0-based).
uint32_t GetBillboardJobCount(uint32_t count);
uint32_t GetBillboardJobFirst(uint32_t count, uint32_t job);

/// The draws of billboard nodes, stateless.
class BillboardBatchManager
{
public:
    /// One billboard: nothing for a non-positive scale, a shape not drawable, or no chunk.
    void DrawSingle(const RenderNode& node, uint32_t channelMask) const;
    /// The billboards of `entries`, grouped by asset block in the order of each group's first
    /// entry; entries with a non-positive scale or a shape not drawable join no group.
    void DrawBatch(const RenderNode* nodes, const RenderNodeQueueEntry* entries, uint32_t count, uint32_t channelMask) const;
};
BillboardBatchManager& GetBillboardBatchManager();

/// Fills a node's billboard data (one reference on the asset's block; null `data` draws nothing)
/// and its callbacks: what billboard renderers and tree billboards flatten into.
void AttachBillboardNodeData(const BillboardAsset& asset, float scaleX, float scaleY, float rotation,
    float fourthParameter, BillboardNodeData* data, RenderNode& node);
/// The node callbacks: one node, a run of nodes, and the clean-up that drops the node's reference.
void DrawBillboardNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void DrawBillboardNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);
void CleanupBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex);

/// The job of record `index` of a group's job block, and the release that runs once after all of
/// them (or at once when none ran).
void RunBillboardGeometryJob(void* jobs, uint32_t index);
void ReleaseBillboardJobData(void* jobs);
