#pragma once
// Drawing a run of render nodes that share a material pass with as few draws as possible: nodes
// of one static batch as one multi-range draw from the batch's shared buffers, small meshes joined
// into one transient chunk whose vertices job workers transform to world space, and the rest one
// by one through their own callbacks. Runs on the thread that renders the pass, against that
// thread's device.
#include <cstddef>
#include <cstdint>

class Matrix4x4f;
struct MeshDrawBuffers;
struct MeshSubMeshInfo;
struct MeshVertexDataInfo;
struct RenderNode;
struct RenderNodeList;
struct RenderNodeQueueEntry;
struct SharedMeshData;
struct BatchChannelFormats;
struct BatchSpriteShape;
struct BatchVertexTransform;
struct DynamicBatchSprite;
struct DrawBuffersRange;

/// Vertices one mesh may have to be batched dynamically.
constexpr uint32_t kDynamicBatchMaxVertices = 300;
/// Vertices x channels read one mesh may have to be batched dynamically.
constexpr uint32_t kDynamicBatchMaxAttributes = 900;
/// Indices of one dynamic batch (16-bit indices).
constexpr uint32_t kDynamicBatchMaxIndices = 32000;
constexpr uint32_t kDynamicBatchMaxBatchVertices = 65535;
/// Indices of one static-batch draw.
constexpr uint32_t kStaticBatchMaxIndices = 0x60000;
constexpr uint32_t kDynamicBatchMeshesPerJob = 64;
/// Queue entries whose job records are prepared at once.
constexpr uint32_t kDynamicBatchItemsPerBlock = 88;
/// Ranges a static-batch draw keeps on the stack.
constexpr uint32_t kStaticBatchStackRanges = 62;

/// A sub-mesh index from a script, a command buffer or a queue entry clamped into [0, count - 1]
/// (count above 0): a negative one draws the first sub-mesh on every path, past the end the last.
inline uint32_t ClampSubMeshIndex(int32_t index, uint32_t count)
{
    return index < 0 ? 0u : static_cast<uint32_t>(index) < count ? static_cast<uint32_t>(index) : count - 1;
}

/// The batched draw callback of mesh renderers and intermediate mesh renderers.
void RenderMeshNodesBatched(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);
/// The mesh set-up RenderInstancedBatches calls for mesh nodes: the node's buffers and its sub-mesh's range.
bool GetInstancedMeshBuffers(const RenderNode& node, uint32_t channelMask, int32_t subMeshIndex, MeshDrawBuffers& buffers,
    DrawBuffersRange& range);
/// Draws the entries' sub-meshes of one static batch with one DrawBuffers call, joining sub-meshes
/// that follow each other in the index buffer. The device is told of the draw with `mesh` (the
/// batch's shared mesh data) and the ranges it gets.
void DrawStaticBatchRanges(const SharedMeshData* mesh, const MeshSubMeshInfo* subMeshes, uint32_t subMeshCount,
    const MeshDrawBuffers& buffers, const RenderNodeQueueEntry* entries, uint32_t count, uint32_t channelMask, const Matrix4x4f& worldMatrix);
/// Draws the entries' meshes as dynamic batches: job workers write world-space vertices and
/// re-based indices into transient chunks, drawn with the identity world matrix.
void DrawDynamicBatchWithJobs(const RenderNode* nodes, const RenderNodeQueueEntry* entries, uint32_t count,
    uint32_t channelMask, uint32_t intersectionMask, const BatchChannelFormats& formats, int32_t topology);
/// The index total after which a job record of a dynamic batch is closed: max(4000, 32000 / workers).
uint32_t GetDynamicBatchIndicesPerJob(int32_t workerCount);

/// The transform of `vertexCount` vertices from `firstVertex` of the vertex data into `destination`
/// for a channel mask, with the caller's flags and colour handed on as they are; returns the vertex
/// count written.
uint32_t TransformBatchVertices(void* destination, const Matrix4x4f& worldMatrix, const MeshVertexDataInfo& vertexData,
    uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, uint32_t flags, uint32_t color, uint32_t outputStride);
/// The transforms' vertices, each into its own destination (the arguments filled as
/// TransformBatchVertices fills them), in one call of the meshes' run transform when it has one;
/// returns the vertex count written.
uint32_t TransformBatchVertexRun(const BatchVertexTransform* transforms, uint32_t count);
/// Where a sprite's positions and copied block lie from the start of its vertex data
/// (`m_Data`); the same for every vertex data of one layout.
struct BatchSpriteSourceOffsets
{
    size_t m_Positions = 0;
    /// -1 when the batch copies nothing of the vertex.
    ptrdiff_t m_CopiedBlock = -1;
};
/// The run shape of a dynamic batch of sprites with this vertex data's layout for a channel mask,
/// with the synthesis bits of `flags` and the batch's output stride, and the source offsets of
/// each sprite of the layout.
void FillBatchSpriteShape(BatchSpriteShape& shape, BatchSpriteSourceOffsets& offsets, const MeshVertexDataInfo& vertexData,
    uint32_t channelMask, uint32_t flags, uint32_t outputStride);
/// The sprites' vertices one after the other at `destination`, in one call of the meshes' sprite
/// run transform when it has one (else one transform per sprite); returns the vertex count written.
uint32_t TransformBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count,
    void* destination);
/// Fills the vertex transform's arguments for the vertex data (see TransformBatchVertices).
void FillBatchVertexTransform(BatchVertexTransform& out, const MeshVertexDataInfo& vertexData, uint32_t firstVertex,
    uint32_t vertexCount, uint32_t channelMask);
