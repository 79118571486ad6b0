#pragma once
// A projector's node in a render-node queue: made after the renderers' nodes when a queue is
// built with the projector option, it lists the queue's renderer nodes inside the projector's
// frustum and draws each of them again with every pass of the projector's material. The forward
// loop calls it before the first draw at or past its render queue; the queue's clean-up releases
// it. Main thread (the draw on the thread that issues device calls).
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

class GlobalShaderState;
class Material;
class MaterialSharedState;
class Projector;
class RenderNodeQueue;
struct PageAllocatorCursor;

/// The per-frame record a projector node points to, in the queue's page memory.
struct ProjectorNodeData
{
    /// One counted reference, dropped by ReleaseProjectorNode.
    MaterialSharedState* sharedMaterialState;
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f cullingMatrix;
    Material* material;
    /// Always 0: the first sub-shader of the material's shader.
    int32_t subShaderIndex;
    int32_t passCount;
    int32_t targetCount;
    /// Indices of the target nodes in the queue, in the queue's page memory too.
    int32_t* targetNodes;
};

/// Writes `projector`'s node at `index` (an existing slot of `queue`) when it has something to
/// draw: a material, a current camera that renders the projector's layer without a replacement
/// shader, and a renderer node before `index` inside its frustum and not on an ignored layer. The
/// node's layer is `renderQueue`. True when the node was written; false leaves the slot as it was.
bool AddProjectorRenderNode(int32_t renderQueue, uint32_t index, const Projector& projector, RenderNodeQueue& queue,
    PageAllocatorCursor& cursor);
/// After the `nodeCount` nodes of `queue` (its node count, the renderers' nodes): one node per
/// registered projector that has something to draw, in the registry's key order, from the main
/// page cursor. Returns the new node count.
uint32_t AppendProjectorRenderNodes(RenderNodeQueue& queue, uint32_t nodeCount);
/// The draw of a projector node: each target again with every pass of the material, the three
/// projector matrices set for it. The device's view and world matrices are put back.
void RenderProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, GlobalShaderState& context);
/// Drops the node's material-state reference (the last one destroys the state).
void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex);
