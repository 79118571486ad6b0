#pragma once
// The render nodes of particle renderers (type 8) and their draws: each node carries a copy of its
// renderer's ParticleRenderData and draws the billboards of the last camera batch from its chunk,
// in runs of at most 16384 quads over the shared quad index list. Material 0 draws the particles;
// the trail material's pass draws nothing here. Nodes of one batch key draw as one chunk draw. A
// renderer shown inside or outside sprite masks draws with the masks' stencil test.
#include <cstdint>

class ParticleSystemRenderer;
class RenderBatchBuilder;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeFlattenContext;
struct RenderNodeList;

/// The renderer's own AddAsRenderNode: the flattened node with its data attached, or kNoRenderNode
/// when the last batch gave it nothing to draw.
uint32_t AddParticleRenderNode(ParticleSystemRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFlattenContext& context);
/// The node builders of type 8 (main thread with shared materials, jobs without).
void BuildParticleRenderNodesMainThread(RenderBatchBuilder& builder);
void BuildParticleRenderNodesJob(RenderBatchBuilder& builder);
void DrawParticleRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void DrawParticleRenderNodes(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask);

/// Class set-up and clean-up: the node builders, the transform update and the mask stencil states.
void RegisterParticleRendererCallbacks();
void UnregisterParticleRendererCallbacks();
