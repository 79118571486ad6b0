#pragma once
// How sprite renderers (type 3) reach the screen as render nodes: the two node builders of the
// render-node queue (the main-thread one uploads what is stale, the job one defers a renderer
// whose device data is not current), the node data they attach (colour, flips, mask interaction
// and counted references on the geometry and device buffers), and the node callbacks: one node
// drawn from a transient chunk, a run drawn instanced or joined into dynamic batches, and the
// clean-up that drops the references. Colour and flips are baked into copied vertices, so batches
// get the neutral "_RendererColor" (1, 1, 1, 1) and "_Flip" (1, 1, 0, 0).
#include <cstdint>

class RenderBatchBuilder;
class RenderNodeQueue;
class SpriteRenderData;
class SpriteRenderer;
struct PageAllocatorCursor;
struct RenderNode;
struct RenderNodeList;
struct SharedMeshGeometry;
struct MaskInteractionStencilStates;

/// Node kinds (the node's renderer word): a node of the queue builders, and one a single
/// renderer flattened through AddAsRenderNode.
constexpr uint32_t kSpriteRenderNodeKindPrepared = 3;
constexpr uint32_t kSpriteRenderNodeKindSingle = 1;

/// What a dynamic batch may hold: the node starting it at most 300 vertices, 900 vertex-channel
/// values and 31999 indices; the whole batch at most 65535 vertices and 32000 indices.
constexpr uint32_t kSpriteBatchStartMaxVertices = 300;
constexpr uint32_t kSpriteBatchStartMaxChannelValues = 900;
constexpr uint32_t kSpriteBatchStartMaxIndices = 31999;
constexpr uint32_t kSpriteBatchMaxVertices = 65535;
constexpr uint32_t kSpriteBatchMaxIndices = 32000;

/// Exactly one sub-mesh, a vertex at least and an index (two bytes) at least.
bool IsDrawableSpriteGeometry(const SharedMeshGeometry& geometry);

/// Gives `node` the sprite node data (from `cursor`), its instancing key and callbacks. Takes over
/// the caller's reference on `geometry` and adds one on the render data's buffers. False when no
/// page could be had: the geometry reference is dropped and the node keeps no data (its draw
/// callbacks draw nothing).
bool AttachSpriteNodeData(const SpriteRenderer& renderer, const SpriteRenderData& data, SharedMeshGeometry* geometry,
    PageAllocatorCursor& cursor, RenderNode& node);

/// The node builders of type 3.
void BuildSpriteRenderNodesMainThread(RenderBatchBuilder& builder);
void BuildSpriteRenderNodesJob(RenderBatchBuilder& builder);

/// Draws one node from a transient chunk; the caller has set its world matrix.
void DrawSpriteRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
/// Draws a run: instanced when the list carries an instancing layout, else in dynamic batches.
void DrawSpriteRenderNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);
/// Drops the node data's geometry and buffers references.
void ReleaseSpriteRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);

/// The sprite renderers' stencil states by mask interaction: made when the graphics are
/// initialised and when the device recreates its objects, forgotten when it releases them.
MaskInteractionStencilStates& GetSpriteMaskInteractionStencilStates();

/// Registers the builders of type 3 (sprite renderer class initialisation).
void RegisterSpriteRenderNodeCallbacks();
/// Drops the batches' neutral sheet (sprite renderer class clean-up); a threaded device's pending
/// reference keeps it until its worker has applied it, and the next batch makes it again.
void ReleaseSpriteBatchProperties();
